// Every completed download and every live sample kept in the archive, on the archive's own thread;
// what happened said in the status bar; the Archive dialog and a range of it put on screen.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include <QBoxLayout>
#include <QPushButton>

#include <memory>

#include "app/archivedialog.h"
#include "app/archivenotice.h"
#include "app/pcclock.h"

namespace {

// A crash in real-time logging loses at most this much.
constexpr qint64 LiveBatchSeconds = 60;

} // namespace

void MainWindow::setUpArchiveButton()
{
    archiveButton = new QPushButton(tr("Archive…"), this);
    archiveButton->setObjectName(QStringLiteral("p2_ArchiveButton"));
    archiveButton->setToolTip(tr("The archive is off."));
    archiveButton->setEnabled(false);
    // As tall as the icon buttons beside it, so the row stays even.
    archiveButton->setMinimumHeight(ui->p2_OpenButton->sizeHint().height());
    // Beside Save and Open, in whatever row holds them.
    for (QBoxLayout *row : ui->p2->findChildren<QBoxLayout *>()) {
        const int open = row->indexOf(ui->p2_OpenButton);
        if (open >= 0) {
            row->insertWidget(open + 1, archiveButton);
            break;
        }
    }
    connect(archiveButton, &QPushButton::clicked, this, &MainWindow::openArchiveDialog);
}

void MainWindow::useArchive(const ArchiveLocationResult &where)
{
    if (!where.ok()) {
        showNotice(tr("No archive: %1").arg(where.error), true);
        return;
    }
    archiveLink.setLocation(where.location);
    if (where.location.isOff())
        return;
    archiveButton->setEnabled(true);
    archiveButton->setToolTip(tr("Archive!\nEvery download kept: show a logger's history, import data files.\n%1")
                                  .arg(where.location.displayName()));
    // Opened now, so that an archive that cannot be opened is said at once, not after a download.
    archiveLink.post([this](Archive *archive, const QString &error) -> ArchiveLink::Apply {
        if (archive)
            return {};
        return [this, error] { showNotice(tr("The archive cannot be opened: %1").arg(error), true); };
    });
}

void MainWindow::archiveDataSet(int model, const QString &name, const LoggedData &data, const Configuration &taken,
                                ProvenanceKind kind, const std::shared_ptr<qint64> &session)
{
    if (archiveLink.isOff() || data.isEmpty())
        return;
    // The series are shared, not copied: the window's next change to its own set detaches them.
    archiveLink.post(
        [this, model, name, data, taken, kind, session](Archive *archive, const QString &error) -> ArchiveLink::Apply {
            auto result = std::make_shared<ImportResult>();
            Provenance provenance;
            provenance.kind = kind;
            if (session)
                provenance.continuesDownload = *session;
            if (archive)
                *result = archive->importDataSet(model, name, data, taken, provenance);
            else
                result->error = error;
            if (session && result->ok())
                *session = result->downloadId;
            return [this, result] {
                if (result->ok())
                    showNotice(tr("Archived %1").arg(archivedCountsText(result->counts)), false);
                else
                    showNotice(tr("Not archived: %1").arg(result->error), true);
            };
        });
}

void MainWindow::archiveDownload()
{
    // The download as the session finished it: its samples, and the logger's configuration as it
    // was read before.
    const LoggerSession::FinishedDownload finished = session.takeFinishedDownload();
    archiveDataSet(finished.model, finished.configuration.deviceId, finished.samples, finished.configuration,
                   ProvenanceKind::WindowDownload);
}

void MainWindow::collectLiveSample(const QDateTime &time, float temperature, float humidity, float dewPoint)
{
    if (archiveLink.isOff())
        return;
    const Configuration page = pageConfiguration();
    // Another logger plugged in meanwhile: what the first one gave goes in under its own name, and
    // the new one's samples make a record of their own.
    if (liveSession && (liveSessionModel != session.model() || liveSessionName != page.deviceId))
        endLiveSession();
    if (!liveSession) {
        liveSession = std::make_shared<qint64>(0);
        liveSessionModel = session.model();
        liveSessionName = page.deviceId;
        liveSessionConfiguration = page;
    }
    // The archive keys a sample by its second: a second reading within the same second cannot go
    // in beside the first, and would only be reported as a conflict with it.
    if (lastLiveTime.isValid() && lastLiveTime.toSecsSinceEpoch() == time.toSecsSinceEpoch())
        return;
    lastLiveTime = time;
    if (liveBatch.isEmpty())
        liveBatchStarted = currentPcTime();
    liveBatch.appendSample(time, temperature, humidity, dewPoint);
    flushLiveSamplesWhenDue();
}

void MainWindow::flushLiveSamplesWhenDue()
{
    if (!liveBatch.isEmpty() && liveBatchStarted.secsTo(currentPcTime()) >= LiveBatchSeconds)
        flushLiveSamples();
}

void MainWindow::flushLiveSamples()
{
    if (liveBatch.isEmpty())
        return;
    archiveDataSet(liveSessionModel, liveSessionName, liveBatch, liveSessionConfiguration, ProvenanceKind::LiveSamples,
                   liveSession);
    liveBatch = LoggedData();
}

void MainWindow::endLiveSession()
{
    flushLiveSamples();
    liveSession.reset();
    lastLiveTime = QDateTime();
}

void MainWindow::openArchiveDialog()
{
    if (archiveLink.isOff())
        return;
    ArchiveDialog dialog(archiveLink, dialogs, this);
    dialog.refresh();
    if (dialogs.exec(dialog) != QDialog::Accepted)
        return;
    ArchivedRange range = dialog.takeRange();
    if (range.data.isEmpty())
        return;
    // A download or live samples not saved yet are asked about, as before any other replacement.
    if (!offerToSaveUnsavedData())
        return;
    showArchivedRange(std::move(range));
}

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
    const QString name = range.loggerName;
    range = ArchivedRange();
    if (!takeOpenedData(taken.configuration, std::move(taken.samples))) {
        showNotice(tr("Not enough memory to show this range."), true);
        return;
    }
    const LoggedData &shown = loggedData;
    showNotice(tr("Showing %1 from the archive: %2 samples, %3 to %4")
                   .arg(name, groupedNumber(shown.size()),
                        shown.timeStamps().constFirst().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                        shown.timeStamps().constLast().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
}
