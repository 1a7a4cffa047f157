#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/types.h>

#include "app/session/workqueue.h"
#include "archive/archive.h"

// The window's way to the archive: jobs run one after another on a thread of their own (never the
// GUI thread nor the logger thread), each with the archive that thread opened, and what a job
// finds is handed back to the GUI thread. Like the logger session, jobs run at once on the calling
// thread until startThread(), so that tests stay deterministic. A SQLite archive whose file was
// deleted or replaced meanwhile is opened anew at its path before the next job.
class ArchiveLink : public QObject
{
    Q_OBJECT

public:
    using Apply = std::function<void()>;
    // archive is null when it cannot be opened; error then says why. A job that only reads gets
    // null and no error when there is no archive yet: it is not created for it.
    using Job = std::function<Apply(Archive *archive, const QString &error)>;

    explicit ArchiveLink(QObject *parent = nullptr);
    ~ArchiveLink() override;

    // Where the archive is; it is opened by the next job, on the thread that runs the jobs. An
    // archive that could not be opened is tried again by the job after.
    void setLocation(const ArchiveLocation &location);
    const ArchiveLocation &location() const { return where; }
    bool isOff() const { return where.isOff(); }
    // The site every job's archive files its loggers under (null: none). Set before the thread starts.
    void setSite(const QString &site) { archiveSite = site; }
    const QString &site() const { return archiveSite; }

    void startThread();
    bool threaded() const { return work.threaded(); }
    // Runs the jobs already queued (live samples flushed at closing must not be lost), then closes
    // the archive without applying their results; later jobs are dropped. A job that is still
    // waiting on a server after a few seconds is cut off, with every job behind it: the window
    // closes however long a server does not answer.
    void finish();

    enum Use { Reads, Writes };
    void post(const Job &job, Use use = Writes);
    int pendingJobs() const { return work.pendingJobs(); }

    // That the archive was opened anew since the last archive notice, said once: the sentence to
    // put before the next notice, or empty. Read while a job's result is applied.
    QString takeReopening();
    bool hasReopening() const { return !reopening.isEmpty(); }

signals:
    // All posted jobs have run and their results are applied.
    void idle();

private:
    // On the thread that runs the jobs; *reopened says when the archive was opened anew.
    Apply run(const Job &job, Use use, QString *reopened);
    // A file's identity: its device and inode, none when there is no file.
    struct FileId
    {
        dev_t device = 0;
        ino_t inode = 0;
        bool exists = false;
        bool operator==(const FileId &other) const;
    };
    static FileId idOf(const QString &path);
    // What became of the archive's file, until it is opened anew.
    QString lostFile;
    // A SQLite archive's file at its path is still the one open; false says what became of it.
    bool sameFile(QString *reopened) const;
    // After a job: which write-ahead log and index at the path are the open archive's.
    void noteOpenFiles();
    // Closes the archive whose file went, and removes its write-ahead log and index: left at the
    // path, SQLite would replay them into whatever file is there now.
    void closeLostFile();

    ArchiveLocation where;
    QString archiveSite;
    std::unique_ptr<Archive> archive; // touched only by the thread that runs the jobs
    FileId openFile; // what that archive has open at its path
    FileId openLog;
    FileId openIndex;
    // The archive of the job under way, for finish() to cut off from the window's thread.
    std::mutex runningMutex;
    Archive *running = nullptr;
    std::atomic<bool> givenUp{false};
    QString reopening; // on the window's thread
    bool finishing = false;
    WorkQueue work{QStringLiteral("archive")}; // last: it waits for its jobs before the members they use go
};
