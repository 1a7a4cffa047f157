#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class WorkQueue;

// Lives on the queue's thread and runs the jobs queued there.
class WorkQueueWorker : public QObject
{
    Q_OBJECT

public:
    explicit WorkQueueWorker(WorkQueue *queue) : queue(queue) {}
    Q_INVOKABLE void runNext();

private:
    WorkQueue *queue;
};

// Work that must not run on the GUI thread (the exchanges with a logger, the archive, summaries of
// large data sets and reports) runs here, one job after another on a thread of its own. A job is a
// function doing the work that returns the function applying its results; only the latter may
// touch widgets or the data set, and it runs on the thread that posted the job.
//
// Until startThread() jobs run at once on the calling thread: tests stay deterministic, and a
// window without a running event loop still works.
class WorkQueue : public QObject
{
    Q_OBJECT

public:
    using Apply = std::function<void()>;
    using Job = std::function<Apply()>;

    explicit WorkQueue(const QString &threadName, QObject *parent = nullptr);
    // Runs what is queued, then ends the thread.
    ~WorkQueue() override;

    void startThread();
    bool threaded() const { return thread.isRunning(); }
    // Asks the running job to end at its next exchange and waits for the thread; its results are
    // not applied, later jobs are dropped, and so is any job posted after.
    void stop();
    // Polled by long jobs between exchanges.
    bool stopping() const { return stopRequested.load(); }
    // Waits until every job posted so far has run; results not applied yet are applied later, or
    // dropped with this object.
    void finish();
    // The same, waiting at most msecs; false when a job is still under way then.
    bool finish(int msecs);

    void post(const Job &job);
    // Jobs posted whose results have not been applied yet. While a result is applied its own job
    // no longer counts.
    int pendingJobs() const { return pending; }

signals:
    // All posted jobs have run and their results are applied.
    void idle();

private:
    friend class WorkQueueWorker;
    Q_INVOKABLE void applyNext();
    void finished(const Apply &apply);

    QThread thread;
    WorkQueueWorker *worker = nullptr;
    int pending = 0;
    std::atomic<bool> stopRequested{false};
    // Jobs and their results cross between the threads in these queues, under our own mutex: Qt's
    // event queue only carries a wake-up with no data, so a race detector that cannot see inside
    // Qt still sees every hand-over.
    std::mutex queues;
    std::condition_variable jobDone;
    std::deque<Job> jobs;
    int unfinished = 0; // jobs queued or running on the thread, under `queues`
    std::deque<Apply> results;
};
