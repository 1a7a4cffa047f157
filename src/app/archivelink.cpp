#include "app/archivelink.h"

ArchiveLink::ArchiveLink(QObject *parent) : QObject(parent)
{
    thread.setObjectName(QStringLiteral("archive"));
}

ArchiveLink::~ArchiveLink()
{
    finish();
}

void ArchiveLink::setLocation(const ArchiveLocation &location)
{
    where = location;
}

void ArchiveLink::startThread()
{
    if (thread.isRunning() || finishing)
        return;
    worker = new ArchiveWorker(this);
    worker->moveToThread(&thread);
    thread.start();
}

void ArchiveLink::finish()
{
    finishing = true;
    if (thread.isRunning()) {
        // Queued behind every job posted so far: they all run first.
        QMetaObject::invokeMethod(worker, "quitThread", Qt::QueuedConnection);
        thread.wait();
    }
    delete worker;
    worker = nullptr;
    archive.reset(); // its connection belongs to the thread that has ended, or to this one
    std::lock_guard<std::mutex> lock(queues);
    jobs.clear();
    results.clear();
}

void ArchiveLink::post(const Job &job)
{
    if (finishing)
        return;
    ++pending;
    if (!thread.isRunning()) {
        finished(run(job));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(queues);
        jobs.push_back(job);
    }
    QMetaObject::invokeMethod(worker, "runNext", Qt::QueuedConnection);
}

ArchiveLink::Apply ArchiveLink::run(const Job &job)
{
    QString error;
    if (!archive && !where.isOff())
        archive = Archive::open(where, &error);
    else if (where.isOff())
        error = tr("The archive is off.");
    return job(archive.get(), error);
}

void ArchiveWorker::runNext()
{
    ArchiveLink::Job job;
    {
        std::lock_guard<std::mutex> lock(link->queues);
        if (link->jobs.empty())
            return;
        job = std::move(link->jobs.front());
        link->jobs.pop_front();
    }
    ArchiveLink::Apply apply = link->run(job);
    job = nullptr; // what the job holds goes on this thread, before its results are handed over
    {
        std::lock_guard<std::mutex> lock(link->queues);
        link->results.push_back(std::move(apply));
    }
    QMetaObject::invokeMethod(link, "applyNext", Qt::QueuedConnection);
}

void ArchiveWorker::quitThread()
{
    // The connection is closed on the thread that opened it.
    link->archive.reset();
    QThread::currentThread()->quit();
}

void ArchiveLink::applyNext()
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

void ArchiveLink::finished(const Apply &apply)
{
    if (finishing)
        return;
    if (apply)
        apply();
    if (--pending == 0)
        emit idle();
}
