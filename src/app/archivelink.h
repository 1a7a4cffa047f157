#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "app/session/workqueue.h"
#include "archive/archive.h"

// The window's way to the archive: jobs run one after another on a thread of their own (never the
// GUI thread nor the logger thread), each with the archive that thread opened, and what a job
// finds is handed back to the GUI thread. Like the logger session, jobs run at once on the calling
// thread until startThread(), so that tests stay deterministic.
class ArchiveLink : public QObject
{
    Q_OBJECT

public:
    using Apply = std::function<void()>;
    // archive is null when it cannot be opened; error then says why.
    using Job = std::function<Apply(Archive *archive, const QString &error)>;

    explicit ArchiveLink(QObject *parent = nullptr);
    ~ArchiveLink() override;

    // Where the archive is; it is opened by the next job, on the thread that runs the jobs. An
    // archive that could not be opened is tried again by the job after.
    void setLocation(const ArchiveLocation &location);
    const ArchiveLocation &location() const { return where; }
    bool isOff() const { return where.isOff(); }

    void startThread();
    bool threaded() const { return work.threaded(); }
    // Runs the jobs already queued (live samples flushed at closing must not be lost), then closes
    // the archive without applying their results; later jobs are dropped.
    void finish();

    void post(const Job &job);
    int pendingJobs() const { return work.pendingJobs(); }

signals:
    // All posted jobs have run and their results are applied.
    void idle();

private:
    // On the thread that runs the jobs.
    Apply run(const Job &job);

    ArchiveLocation where;
    std::unique_ptr<Archive> archive; // touched only by the thread that runs the jobs
    bool finishing = false;
    WorkQueue work{QStringLiteral("archive")}; // last: it waits for its jobs before the members they use go
};
