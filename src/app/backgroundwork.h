#pragma once

#include <QObject>
#include <QThreadPool>

#include <functional>

// Work that would stall the window (summaries of large data sets, reports) runs here, one job after
// another on a thread of its own. A job is a function that returns the function applying its
// results; only the latter may touch widgets, and it runs on the thread that posted the job.
//
// Until startThread() jobs run at once on the calling thread: tests stay deterministic.
class BackgroundWork : public QObject
{
    Q_OBJECT

public:
    using Apply = std::function<void()>;
    using Job = std::function<Apply()>;

    explicit BackgroundWork(QObject *parent = nullptr);
    // Waits for every posted job: a report asked for is written even when the window closes.
    ~BackgroundWork() override;

    void startThread();
    bool threaded() const { return onThread; }
    void post(Job job);
    // Jobs posted whose results have not been applied yet.
    int pendingJobs() const { return pending; }
    // Waits until every posted job has run; results not yet applied are then dropped with this object.
    void finish();
    // As finish(), for at most msecs: false when a job still runs then.
    bool finish(int msecs);

private:
    QThreadPool pool;
    bool onThread = false;
    int pending = 0;
};
