#include "app/archivelink.h"

#include <QCoreApplication>
#include <QFile>

#include <sys/stat.h>

#include <utility>

namespace {

// How long a closing window waits for the jobs queued before it cuts off the one under way.
constexpr int ClosingGraceMs = 4000;

QString text(const char *source)
{
    return QCoreApplication::translate("MainWindow", source);
}

} // namespace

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
    if (!work.finish(ClosingGraceMs)) {
        givenUp = true;
        const std::lock_guard<std::mutex> lock(runningMutex);
        if (running)
            running->interrupt();
    }
    work.finish();
}

void ArchiveLink::post(const Job &job, Use use)
{
    if (finishing)
        return;
    work.post([this, job, use] {
        QString reopened;
        const Apply apply = run(job, use, &reopened);
        return Apply([this, apply, reopened] {
            if (finishing)
                return;
            if (!reopened.isEmpty())
                reopening = reopened;
            if (apply)
                apply();
            if (work.pendingJobs() == 0)
                emit idle();
        });
    });
}

QString ArchiveLink::takeReopening()
{
    QString said;
    said.swap(reopening);
    return said;
}

bool ArchiveLink::FileId::operator==(const FileId &other) const
{
    return exists == other.exists && device == other.device && inode == other.inode;
}

ArchiveLink::FileId ArchiveLink::idOf(const QString &path)
{
    FileId id;
    struct stat now;
    if (::stat(QFile::encodeName(path).constData(), &now) == 0) {
        id.device = now.st_dev;
        id.inode = now.st_ino;
        id.exists = true;
    }
    return id;
}

bool ArchiveLink::sameFile(QString *reopened) const
{
    const FileId now = idOf(where.path);
    if (now == openFile)
        return true;
    *reopened = now.exists ? text("The archive %1 was replaced: opened it anew.").arg(where.path)
                           : text("The archive %1 was deleted: opened it anew.").arg(where.path);
    return false;
}

void ArchiveLink::noteOpenFiles()
{
    openLog = idOf(where.path + QLatin1String("-wal"));
    openIndex = idOf(where.path + QLatin1String("-shm"));
}

void ArchiveLink::closeLostFile()
{
    archive.reset();
    // Those of a file moved in with its own are that file's, and stay.
    for (const auto &[suffix, ours] : {std::pair{"-wal", openLog}, std::pair{"-shm", openIndex}}) {
        const QString path = where.path + QLatin1String(suffix);
        if (ours.exists && idOf(path) == ours)
            QFile::remove(path);
    }
}

ArchiveLink::Apply ArchiveLink::run(const Job &job, Use use, QString *reopened)
{
    if (where.isOff())
        return job(nullptr, tr("The archive is off."));
    if (givenUp)
        return job(nullptr, text("The window is closing."));
    // A file deleted or moved aside lives on while it is open: what went in would be lost with it.
    const bool sqlite = where.engine == ArchiveEngine::SQLite;
    if (archive && sqlite && !sameFile(&lostFile))
        closeLostFile();
    QString error;
    // Reading makes no archive where there is none: only what writes creates one.
    if (!archive && (use == Writes || archiveExists(where))) {
        archive = Archive::open(where, &error);
        if (archive && sqlite)
            openFile = idOf(where.path);
        // What became of the file before is said once, with the archive opened anew.
        if (archive)
            reopened->swap(lostFile);
        lostFile.clear();
    }
    if (archive)
        archive->setSite(archiveSite + QStringLiteral(""));
    {
        const std::lock_guard<std::mutex> lock(runningMutex);
        running = archive.get();
        // Given up on between the check above and here: cut off before it starts.
        if (running && givenUp)
            running->interrupt();
    }
    const Apply apply = job(archive.get(), error);
    {
        const std::lock_guard<std::mutex> lock(runningMutex);
        running = nullptr;
    }
    if (archive && sqlite)
        noteOpenFiles();
    return apply;
}
