#include "app/session/workqueue.h"

#include <chrono>

WorkQueue::WorkQueue(const QString &threadName, QObject *parent) : QObject(parent)
{
    thread.setObjectName(threadName);
}

WorkQueue::~WorkQueue()
{
    finish();
    if (thread.isRunning()) {
        thread.quit();
        thread.wait();
    }
    delete worker; // its thread has ended: nothing runs on it any more
}

void WorkQueue::startThread()
{
    if (thread.isRunning() || stopRequested)
        return;
    worker = new WorkQueueWorker(this);
    worker->moveToThread(&thread);
    thread.start();
}

void WorkQueue::stop()
{
    stopRequested = true;
    {
        std::lock_guard<std::mutex> lock(queues);
        unfinished -= int(jobs.size());
        jobs.clear(); // dropped: no job runs after a stop
    }
    if (thread.isRunning()) {
        thread.quit();
        thread.wait();
    }
    delete worker;
    worker = nullptr;
}

void WorkQueue::finish()
{
    std::unique_lock<std::mutex> lock(queues);
    jobDone.wait(lock, [this] { return unfinished <= 0 || !thread.isRunning(); });
}

bool WorkQueue::finish(int msecs)
{
    std::unique_lock<std::mutex> lock(queues);
    return jobDone.wait_for(lock, std::chrono::milliseconds(msecs),
                            [this] { return unfinished <= 0 || !thread.isRunning(); });
}

void WorkQueue::post(const Job &job)
{
    if (stopRequested)
        return;
    ++pending;
    if (!thread.isRunning()) {
        finished(job());
        return;
    }
    // One thread takes the jobs first in first out, so the exchanges of two jobs never interleave.
    {
        std::lock_guard<std::mutex> lock(queues);
        jobs.push_back(job);
        ++unfinished;
    }
    QMetaObject::invokeMethod(worker, "runNext", Qt::QueuedConnection);
}

void WorkQueueWorker::runNext()
{
    WorkQueue::Job job;
    {
        std::lock_guard<std::mutex> lock(queue->queues);
        if (queue->jobs.empty())
            return;
        job = std::move(queue->jobs.front());
        queue->jobs.pop_front();
    }
    WorkQueue::Apply apply;
    if (!queue->stopRequested)
        apply = job();
    job = nullptr; // what the job holds goes on this thread, before its results are handed over
    {
        std::lock_guard<std::mutex> lock(queue->queues);
        queue->results.push_back(std::move(apply));
        --queue->unfinished;
    }
    queue->jobDone.notify_all();
    QMetaObject::invokeMethod(queue, "applyNext", Qt::QueuedConnection);
}

void WorkQueue::applyNext()
{
    Apply apply;
    {
        std::lock_guard<std::mutex> lock(queues);
        if (results.empty())
            return;
        apply = std::move(results.front());
        results.pop_front();
    }
    // What the stopped job found is as unfinished as the job: it is not applied.
    if (stopRequested)
        return;
    finished(apply);
}

void WorkQueue::finished(const Apply &apply)
{
    --pending;
    if (apply)
        apply();
    if (pending == 0)
        emit idle();
}
