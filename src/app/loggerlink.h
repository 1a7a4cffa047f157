#pragma once

#include <QObject>
#include <QThread>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

class LoggerLink;

// Lives on the logger thread and runs the jobs queued there.
class LoggerWorker : public QObject
{
    Q_OBJECT

public:
    explicit LoggerWorker(LoggerLink *link) : link(link) {}
    Q_INVOKABLE void runNext();

private:
    LoggerLink *link;
};

// The one way to the logger: jobs run one after another on the logger thread, and what each
// finds is handed back to the GUI thread. A job is a function doing the exchanges that returns
// the function applying its results; only the latter may touch widgets or the data set.
//
// Until startThread() jobs run at once on the calling thread: tests stay deterministic, and a
// window without a running event loop still works.
class LoggerLink : public QObject
{
    Q_OBJECT

public:
    using Apply = std::function<void()>;
    using Job = std::function<Apply()>;

    explicit LoggerLink(QObject *parent = nullptr);
    ~LoggerLink() override;

    void startThread();
    // Asks the running job to end at its next exchange and waits for the thread; later jobs are
    // dropped. Used when the window closes.
    void stop();
    bool threaded() const { return thread.isRunning(); }
    // Polled by long jobs between exchanges.
    bool stopping() const { return stopRequested.load(); }

    void post(const Job &job);
    // Jobs posted whose results have not been applied yet.
    int pendingJobs() const { return pending; }

signals:
    // All posted jobs have run and their results are applied.
    void idle();

private:
    friend class LoggerWorker;
    Q_INVOKABLE void applyNext();
    void finished(const Apply &apply);

    QThread thread;
    LoggerWorker *worker = nullptr;
    int pending = 0;
    std::atomic<bool> stopRequested{false};
    // Jobs and their results cross between the threads in these queues, under our own mutex: Qt's
    // event queue only carries a wake-up with no data, so a race detector that cannot see inside
    // Qt still sees every hand-over.
    std::mutex queues;
    std::deque<Job> jobs;
    std::deque<Apply> results;
};
