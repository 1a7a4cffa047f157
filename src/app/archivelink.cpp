#include "app/archivelink.h"

ArchiveLink::ArchiveLink(QObject *parent) : QObject(parent) {}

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
    if (!finishing)
        work.startThread();
}

void ArchiveLink::finish()
{
    if (finishing)
        return;
    finishing = true;
    // Queued behind every job posted so far, so they all run first; the connection is closed on
    // the thread that opened it.
    work.post([this] {
        archive.reset();
        return WorkQueue::Apply();
    });
    work.finish();
}

void ArchiveLink::post(const Job &job)
{
    if (finishing)
        return;
    work.post([this, job] {
        const Apply apply = run(job);
        return Apply([this, apply] {
            if (finishing)
                return;
            if (apply)
                apply();
            if (work.pendingJobs() == 0)
                emit idle();
        });
    });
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
