#include "app/loggerlink.h"

LoggerLink::LoggerLink(QObject *parent) : QObject(parent)
{
    thread.setObjectName(QStringLiteral("logger"));
}

LoggerLink::~LoggerLink()
{
    stop();
}

void LoggerLink::startThread()
{
    if (thread.isRunning())
        return;
    worker = new LoggerWorker(this);
    worker->moveToThread(&thread);
    thread.start();
}

void LoggerLink::stop()
{
    stopRequested = true;
    if (thread.isRunning()) {
        thread.quit();
        thread.wait();
    }
    delete worker; // its thread has ended: nothing runs on it any more
    worker = nullptr;
    std::lock_guard<std::mutex> lock(queues);
    jobs.clear(); // dropped: no job runs after a stop
}

void LoggerLink::post(const Job &job)
{
    if (stopRequested)
        return;
    ++pending;
    if (!thread.isRunning()) {
        finished(job());
        return;
    }
    // One thread takes the jobs first in first out, so exchanges of two jobs never interleave.
    {
        std::lock_guard<std::mutex> lock(queues);
        jobs.push_back(job);
    }
    QMetaObject::invokeMethod(worker, "runNext", Qt::QueuedConnection);
}

void LoggerWorker::runNext()
{
    LoggerLink::Job job;
    {
        std::lock_guard<std::mutex> lock(link->queues);
        if (link->jobs.empty())
            return;
        job = std::move(link->jobs.front());
        link->jobs.pop_front();
    }
    if (link->stopRequested)
        return;
    LoggerLink::Apply apply = job();
    job = nullptr; // what the job holds goes on this thread, before its results are handed over
    {
        std::lock_guard<std::mutex> lock(link->queues);
        link->results.push_back(std::move(apply));
    }
    QMetaObject::invokeMethod(link, "applyNext", Qt::QueuedConnection);
}

void LoggerLink::applyNext()
{
    Apply apply;
    {
        std::lock_guard<std::mutex> lock(queues);
        if (results.empty())
            return;
        apply = std::move(results.front());
        results.pop_front();
    }
    finished(apply);
}

void LoggerLink::finished(const Apply &apply)
{
    if (apply)
        apply();
    if (--pending == 0)
        emit idle();
}
