// Every completed download and every live sample kept in the archive, on the archive's own thread;
// what happened said in the status bar; the Archive dialog and a range of it put on screen.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include <QBoxLayout>
#include <QPushButton>

#include <memory>

#include "app/archivedialog.h"
#include "app/archivenotice.h"
#include "app/breachnotices.h"
#include "archive/archivetrail.h"
#include "data/samplesdigest.h"

void MainWindow::setUpArchiveButton()
{
    // The button starts disabled, with the tool tip of an archive that is off; useArchive()
    // changes both once a location is in use.
    archiveButton = new QPushButton(tr("Archive…"), this);
    archiveButton->setObjectName(QStringLiteral("p2_ArchiveButton"));
    archiveButton->setToolTip(tr("The archive is off."));
    archiveButton->setEnabled(false);
    // As tall as the icon buttons beside it, so the row stays even.
    archiveButton->setMinimumHeight(ui->p2_OpenButton->sizeHint().height());
    // Beside Save and Open, in whatever row holds them.
    for (QBoxLayout *row : ui->p2->findChildren<QBoxLayout *>()) {
        // indexOf() gives -1 for a layout that does not hold the Open button. The first one that
        // does gets the new button right after it, and the search ends there.
        const int open = row->indexOf(ui->p2_OpenButton);
        if (open >= 0) {
            row->insertWidget(open + 1, archiveButton);
            break;
        }
    }
    connect(archiveButton, &QPushButton::clicked, this, &MainWindow::openArchiveDialog);
}

// A location that could not be resolved is told and changes nothing else: the link keeps what it
// had and the button stays as it was.
void MainWindow::useArchive(const ArchiveLocationResult &where, const QString &site)
{
    if (!where.ok()) {
        showNotice(tr("No archive: %1").arg(where.error.text()), true);
        return;
    }
    // Location and site are set before the job below is posted, since that job opens the archive
    // with them. An archive that is off is handed over as well: the other methods here ask the
    // link's isOff() before they do anything.
    archiveLink.setLocation(where.location);
    archiveLink.setSite(site);
    if (where.location.isOff())
        return;
    archiveButton->setEnabled(true);
    archiveButton->setToolTip(tr("Archive!\nEvery download kept: show a logger's history, import data files.\n%1")
                                  .arg(where.location.displayName()));
    // Opened now, so that an archive that cannot be opened is said at once, not after a download;
    // one that is not there yet is made by the first download, not here.
    archiveLink.post(
        [this](Archive *archive, const QString &error) -> ArchiveLink::Apply {
            // A null archive without an error means that there is none yet, which is no failure.
            // The empty result leaves nothing to apply.
            if (archive || error.isEmpty())
                return {};
            return [this, error] { showNotice(tr("The archive cannot be opened: %1").arg(error), true); };
        },
        ArchiveLink::Reads);
}

// Queues one data set for import and tells the outcome in the status bar. The calls that belong
// together share the number behind session: each import reads the download number the one before
// left there and then leaves its own. If the first is stored as download 7, the second is marked
// as continuing 7. Jobs run one after another, so the number needs no lock between them.
void MainWindow::archiveDataSet(int model, const QString &name, const LoggedData &data, const Configuration &taken,
                                ProvenanceKind kind, const std::shared_ptr<qint64> &session, const ClockReading &clock,
                                const std::optional<CalibrationOffsets> &calibration)
{
    if (archiveLink.isOff() || data.isEmpty())
        return;
    // The series are shared, not copied: the window's next change to its own set detaches them.
    // A download on screen came from its download's event, while the data set stays as it is.
    const quint64 revision = kind == ProvenanceKind::WindowDownload ? loggedData.revision() : 0;
    const QString site = archiveLink.site() + QStringLiteral("");
    archiveLink.post([this, model, name, data, taken, kind, session, clock, calibration, revision,
                      site](Archive *archive, const QString &error) -> ArchiveLink::Apply {
        auto result = std::make_shared<ImportResult>();
        Provenance provenance;
        provenance.kind = kind;
        provenance.clock = clock;
        provenance.calibration = calibration;
        // Read when the job runs and not when it is posted: the import before it may still have
        // been waiting then.
        if (session)
            provenance.continuesDownload = *session;
        if (archive)
            *result = archive->importDataSet(model, name, data, taken, provenance);
        else
            result->error = ArchiveError::other(error);
        // A failed import leaves the number alone, so the next one continues the last that was
        // stored.
        if (session && result->ok())
            *session = result->downloadId;
        ShownOrigin origin{true, 0, QString(), name, model, site};
        // The revision is 0 for all but a window's download, so other imports skip the search for
        // their event and never become the origin of what is on screen.
        if (revision != 0 && result->ok()) {
            const AuditEvent event = archive->downloadEvent(result->downloadId).items.value(0);
            origin.event = event.sequence;
            origin.eventHash = event.hash;
        }
        return [this, result, origin, revision] {
            // Noted just when an event was found, with a sequence above 0; noteArchivedOrigin()
            // still checks that the data set is the same.
            if (origin.event > 0)
                noteArchivedOrigin(origin, revision);
            // Asked here, on the GUI thread, because taking the sentence also clears it. It goes
            // before a success and a failure alike.
            const QString anew = archiveLink.takeReopening();
            const QString before = anew.isEmpty() ? QString() : anew + QLatin1Char(' ');
            if (result->ok())
                showNotice(before + tr("Archived %1").arg(archivedCountsText(result->counts)), false);
            else
                showNotice(before + tr("Not archived: %1").arg(result->error.text()), true);
        };
    });
}

void MainWindow::archiveDownload()
{
    // The download as the session finished it: its samples, and the logger's configuration as it
    // was read before.
    const LoggerSession::FinishedDownload finished = session.takeFinishedDownload();
    // Asked first: the download's breaches wait for the answer.
    followAssignedProfiles(finished.model, finished.configuration.deviceId);
    // No session number goes along: a download stands alone and continues no earlier one.
    archiveDataSet(finished.model, finished.configuration.deviceId, finished.samples, finished.configuration,
                   ProvenanceKind::WindowDownload, nullptr, {finished.loggerTime, finished.pcTime},
                   finished.calibration);
    // After the import, on the same queue: the register then has this download's offsets.
    followInstrument(finished.model, finished.configuration.deviceId);
}

void MainWindow::followAssignedProfiles(int model, const QString &name)
{
    // Each call outdates the ones before it. With two downloads in quick succession the first
    // answer finds asked = 1 and profilesAsked = 2 and is dropped, so a former logger's profiles
    // do not reach the screen.
    const int asked = ++profilesAsked;
    assignedProfilesOnScreen.clear();
    assignedProfilesPending = false;
    // With the archive off no answer will come, so the pending flag has to be left false, or what
    // waits for it would wait for good.
    if (archiveLink.isOff())
        return;
    assignedProfilesPending = true;
    // The archive files this window's loggers under its site, "" when it names none.
    const QString site = archiveLink.site() + QStringLiteral("");
    archiveLink.post(
        [this, asked, model, name, site](Archive *archive, const QString &) -> ArchiveLink::Apply {
            // Answered even without an archive: what waits for the answer goes by the alarm limits.
            QVector<Profile> profiles;
            if (archive) {
                RangeQuery query;
                query.loggerName = name;
                query.model = model;
                query.site = site;
                const ArchiveList<AssignedProfile> assigned = archive->assignedProfiles(query);
                for (const AssignedProfile &each : assigned.items)
                    profiles.append(each.profile);
            }
            return [this, asked, profiles] {
                // An outdated answer leaves the pending flag set, since the newer question is
                // still open.
                if (asked != profilesAsked)
                    return;
                assignedProfilesOnScreen = profiles;
                assignedProfilesPending = false;
                // Told even when the list is empty, because the breaches were held back for this
                // answer. The statistics are worked out again just when there are profiles to
                // apply.
                breachNotices->profilesChanged(loggedData, pageConfiguration(), session.model());
                if (!profiles.isEmpty())
                    summaries->queueStatisticsUpdate();
            };
        },
        ArchiveLink::Reads);
}

// Works like followAssignedProfiles(), with a counter of its own, but tells nobody when it fails:
// without an archive or a readable record instrumentOnScreen stays empty, as it was reset here.
void MainWindow::followInstrument(int model, const QString &name)
{
    const int asked = ++instrumentAsked;
    instrumentOnScreen.reset();
    if (archiveLink.isOff())
        return;
    const QString site = archiveLink.site() + QStringLiteral("");
    archiveLink.post(
        [this, asked, model, name, site](Archive *archive, const QString &) -> ArchiveLink::Apply {
            if (!archive)
                return {};
            RangeQuery query;
            query.loggerName = name;
            query.model = model;
            query.site = site;
            const ArchivedInstrument instrument = archive->instrument(query);
            if (!instrument.ok())
                return {};
            return [this, asked, record = instrument.record] {
                if (asked == instrumentAsked)
                    instrumentOnScreen = record;
            };
        },
        ArchiveLink::Reads);
}

void MainWindow::collectLiveSample(const QDateTime &time, float temperature, float humidity, float dewPoint)
{
    // Nothing is gathered while the archive is off, so live samples do not pile up for an import
    // that would not take them.
    if (archiveLink.isOff())
        return;
    liveArchive.collect(session.model(), pageConfiguration(), time, temperature, humidity, dewPoint);
}

void MainWindow::flushLiveSamplesWhenDue()
{
    liveArchive.flushWhenDue();
}

void MainWindow::flushLiveSamples()
{
    liveArchive.flush();
}

void MainWindow::endLiveSession()
{
    liveArchive.endSession();
}

void MainWindow::openArchiveDialog()
{
    if (archiveLink.isOff())
        return;
    ArchiveDialog dialog(archiveLink, dialogs, this);
    dialog.refresh();
    if (dialogs.exec(dialog) != QDialog::Accepted)
        return;
    // A comparison is looked for first and ends the method; the range is asked for just when there
    // is none.
    if (std::optional<ComparedRanges> compared = dialog.takeComparison()) {
        showComparison(std::move(*compared));
        return;
    }
    ArchivedRange range = dialog.takeRange();
    // The dialog can be accepted without any samples to show. This check also keeps
    // showArchivedRange() from an empty range, whose first and last time it could not take.
    if (range.data.isEmpty())
        return;
    // A download or live samples not saved yet are asked about, as before any other replacement.
    if (!offerToSaveUnsavedData())
        return;
    showArchivedRange(std::move(range));
}

// Replaces what is on screen with a range of the archive. The old data are cleared and the model
// is set before the samples are taken over; the origin, the query for this range and its
// attestations come after, because they are tied to the revision of the new data set.
void MainWindow::showArchivedRange(ArchivedRange range)
{
    // As a file of another model would be refused, a range of another model is not put under the
    // connected logger's columns.
    if (connected && session.model() != range.model) {
        showNotice(tr("Not shown: the logger connected is of another model than %1.").arg(range.loggerName), true);
        return;
    }
    clearForOpenedData();
    takeOpenedModel(range.model);
    // No file holds what is shown: the title names none.
    dataFilePath.clear();
    DataFileContents taken = rangeAsDataFile(range);
    // Name, site and model are copied out here because the range is emptied a few lines below.
    const QString name = range.loggerName;
    const ShownOrigin origin{true, 0, QString(), name, range.model, range.site};
    const QString site = range.site;
    const int model = range.model;
    // Lets go of the range's own hold on its samples before takeOpenedData(), the step that can
    // run out of memory.
    range = ArchivedRange();
    // The screen has been cleared by now, so a failure leaves it without the earlier data.
    if (!takeOpenedData(taken.configuration, std::move(taken.samples))) {
        showNotice(tr("Not enough memory to show this range."), true);
        return;
    }
    const LoggedData &shown = loggedData;
    // A range on screen is made from the trail as it is now.
    const quint64 revision = loggedData.revision();
    archiveLink.post(
        [this, origin, revision](Archive *archive, const QString &) -> ArchiveLink::Apply {
            if (!archive)
                return {};
            // The origin was built with event 0; the trail's latest event and its hash are filled
            // in here. value(0) keeps an empty list from being read past its end.
            const AuditEvent latest = archive->latestAuditEvent().items.value(0);
            ShownOrigin found = origin;
            found.event = latest.sequence;
            found.eventHash = latest.hash;
            return [this, found, revision] { noteArchivedOrigin(found, revision); };
        },
        ArchiveLink::Reads);
    // The query spans exactly the samples shown, from the first time stamp to the last.
    RangeQuery logger;
    logger.loggerName = name;
    logger.model = model;
    logger.site = site + QStringLiteral("");
    logger.from = shown.timeStamps().constFirst();
    logger.to = shown.timeStamps().constLast();
    // Query and revision must both be set before followAttestations(), which asks
    // archivedLoggerOnScreen() for them and would otherwise find no range, or the former one.
    archivedOnScreen = logger;
    archivedOnScreenRevision = shown.revision();
    followAttestations();
    showNotice(tr("Showing %1 from the archive: %2 samples, %3 to %4")
                   .arg(name, groupedNumber(shown.size()),
                        shown.timeStamps().constFirst().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                        shown.timeStamps().constLast().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
}

// Accepts an origin just for the data set it was asked for. If the job was posted at revision 12
// and the set is at 13 when the answer comes, the answer is dropped.
void MainWindow::noteArchivedOrigin(const ShownOrigin &origin, quint64 revision)
{
    if (revision != loggedData.revision())
        return;
    archivedOrigin = origin;
    archivedOriginRevision = revision;
    // Nothing has to unset this when the data change: shownOrigin() compares the revision as well,
    // and an old origin no longer matches.
    hasArchivedOrigin = true;
}

ShownOrigin MainWindow::shownOrigin() const
{
    if (archiveLink.isOff())
        return ShownOrigin();
    if (hasArchivedOrigin && archivedOriginRevision == loggedData.revision())
        return archivedOrigin;
    // Samples of no archive event: a file, live samples, a changed set. Named as the page names them.
    ShownOrigin origin;
    origin.archiveInUse = true;
    origin.loggerName = configuration.deviceId;
    origin.model = session.model();
    origin.site = archiveLink.site() + QStringLiteral("");
    return origin;
}

void MainWindow::recordSavedFile(const QString &path)
{
    // Taken before the job is posted, so that the record describes the samples as they were saved,
    // whatever the window shows by the time the job runs.
    const ShownOrigin origin = shownOrigin();
    if (!origin.archiveInUse)
        return;
    // The series are shared with the window's set, not copied.
    const LoggedData saved = loggedData;
    archiveLink.post([this, path, origin, saved](Archive *archive, const QString &error) -> ArchiveLink::Apply {
        // The digest goes over all the samples, so it is worked out in the job and does not hold
        // up the window.
        SamplesDigester digest;
        digest.add(saved);
        const SamplesRecord record{digest.result(), digest.count(), origin.event, origin.eventHash};
        const WrittenFile file = writtenFileOf(path, origin, saved.timeStamps(), record);
        const ArchiveError failure =
            archive ? archive->recordWrittenFile(AuditKind::ExportWritten, file) : ArchiveError::other(error);
        // Success is silent; just a failure brings a notice.
        if (!failure.isError())
            return {};
        return [this, failure] { showNotice(tr("Not recorded in the archive: %1").arg(failure.text()), true); };
    });
}

// The short form for a file that holds one logger: it becomes a list of one, under the file's own
// path.
void MainWindow::recordWrittenFile(const QString &kind, const WrittenFile &file)
{
    recordWrittenFile(kind, file.path, {file});
}

void MainWindow::recordWrittenFile(const QString &kind, const QString &path, const QVector<WrittenFile> &loggers)
{
    if (archiveLink.isOff())
        return;
    // Posted with the default use, Writes, so a missing archive is not passed over in silence as
    // it is for a job that only reads.
    archiveLink.post([this, kind, path, loggers](Archive *archive, const QString &error) -> ArchiveLink::Apply {
        const ArchiveError failure =
            archive ? archive->recordWrittenFile(kind, path, loggers) : ArchiveError::other(error);
        if (!failure.isError())
            return {};
        return [this, failure] { showNotice(tr("Not recorded in the archive: %1").arg(failure.text()), true); };
    });
}

// The range counts as on screen just while the data set keeps the revision noted by
// showArchivedRange(). Once the set has changed or is empty there is no such range, though the old
// query is still stored.
std::optional<RangeQuery> MainWindow::archivedLoggerOnScreen() const
{
    if (!archivedOnScreen || loggedData.revision() != archivedOnScreenRevision || loggedData.isEmpty())
        return std::nullopt;
    return archivedOnScreen;
}

void MainWindow::followAttestations()
{
    // Counted before the checks below, so that an answer under way is dropped even when there is
    // nothing new to ask.
    const int asked = ++attestationsAsked;
    const std::optional<RangeQuery> logger = archivedLoggerOnScreen();
    // Cleared at once: the former range's signatures must not stand beside other samples while the
    // answer is awaited.
    attestationsOnScreen = RangeAttestations();
    if (!logger || archiveLink.isOff())
        return;
    archiveLink.post(
        [this, asked, query = *logger](Archive *archive, const QString &) -> ArchiveLink::Apply {
            if (!archive)
                return {};
            ArchiveError error;
            auto record = std::make_shared<RangeAttestations>(archive->attestations(query, &error));
            return [this, asked, record, error] {
                if (asked != attestationsAsked)
                    return;
                if (error.isError())
                    showNotice(tr("The archive's record of review cannot be read: %1").arg(error.text()), true);
                // After an error the notice is shown and the summary is still brought up to date
                // with whatever record came back.
                attestationsOnScreen = *record;
                summaries->showRecordOfReview();
            };
        },
        ArchiveLink::Reads);
}

void MainWindow::signArchivedRange(const RangeQuery &range, const QString &meaning, const QString &comment,
                                   const QString &printedName)
{
    if (archiveLink.isOff())
        return;
    archiveLink.post(
        [this, range, meaning, comment, printedName](Archive *archive, const QString &error) -> ArchiveLink::Apply {
            // Starts as the reason the archive could not be opened, if it could not; otherwise
            // sign() reports its own failure through the pointer.
            ArchiveError failure = archive ? ArchiveError() : ArchiveError::other(error);
            auto signature = std::make_shared<RangeSignature>();
            if (archive)
                *signature = archive->sign(range, meaning, comment, printedName, &failure);
            // No counter guards this answer, unlike those of the reading jobs: whoever signed is
            // told the outcome even if other data are on screen by then.
            return [this, signature, failure] {
                if (failure.isError()) {
                    showNotice(tr("Not signed: %1").arg(failure.text()), true);
                    return;
                }
                showNotice(tr("Signed: %1").arg(signatureText(*signature)), false);
                // Reads the record again, so that the new signature appears with the range. It
                // asks for what is on screen now, which need not be the range just signed.
                followAttestations();
            };
        });
}

void MainWindow::acknowledgeArchivedExcursion(const RangeQuery &logger, const QDateTime &at, const QString &comment)
{
    if (archiveLink.isOff())
        return;
    // Goes the same way as signArchivedRange(): the job writes, its outcome is told in any case,
    // and the attestations are read again just after a success.
    archiveLink.post([this, logger, at, comment](Archive *archive, const QString &error) -> ArchiveLink::Apply {
        ArchiveError failure = archive ? ArchiveError() : ArchiveError::other(error);
        auto acknowledgement = std::make_shared<ExcursionAcknowledgement>();
        if (archive)
            *acknowledgement = archive->acknowledge(logger, at, comment, QString(), &failure);
        return [this, acknowledgement, failure] {
            if (failure.isError()) {
                showNotice(tr("Not acknowledged: %1").arg(failure.text()), true);
                return;
            }
            showNotice(tr("Acknowledged: %1").arg(acknowledgementText(*acknowledgement)), false);
            followAttestations();
        };
    });
}
