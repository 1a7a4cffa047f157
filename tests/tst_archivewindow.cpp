#include <QtTest>

#include <QAbstractButton>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSemaphore>
#include <QSettings>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QThread>
#include <QToolButton>
#include <QTreeWidgetItem>

#include <cstdio>
#include <pwd.h>
#include <unistd.h>

#include "app/archivedialog.h"
#include "app/archivelink.h"
#include "app/archivenotice.h"
#include "app/startuparguments.h"
#include "archive/archivetesthook.h"
#include "archive/archivetrail.h"
#include "archivetesting.h"
#include "cli/commandline.h"
#include "data/attestations.h"
#include "data/conversions.h"
#include "data/datafile.h"
#include "data/samplesdigest.h"
#include "demorecording.h"
#include "device/bkhid.h"
#include "recordencoder.h"
#include "sensorraw.h"
#include "signingtesting.h"
#include "testfiles.h"
#include "view/cell.h"
#include "view/loggercomparison.h"
#include "view/plotterwidget.h"
#include "view/spreadsheet.h"
#include "view/statisticspanel.h"
#include "windowharness.h"

using namespace ArchiveTesting;

Q_DECLARE_METATYPE(ImportCounts)

namespace {

const QDateTime Now(QDate(2026, 3, 2), QTime(9, 0, 0), Qt::UTC);
const QDateTime RecordingStart(QDate(2026, 3, 1), QTime(8, 0, 0), Qt::UTC);

// The status bar's notice, and whether it is shown as a failure (red, where the bar's own text is not).
QString notice(const MainWindow &w)
{
    return child<QLabel>(w, "statusNotice")->text();
}

bool noticeIsFailure(const MainWindow &w)
{
    const QColor text = child<QLabel>(w, "statusNotice")->palette().color(QPalette::WindowText);
    return text.red() > 150 && text.green() < 60 && text.blue() < 60;
}

// Runs the event loop until the archive's work is done and shown; at once without its thread.
void settleArchive(MainWindow &w)
{
    while (w.archiveBusy())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

// Records every 10 minutes from RecordingStart, samples first..first+count-1, with values that
// depend on the time alone, so that two downloads agree where they overlap. They lie within the
// alarm limits (10/30 °C, 30/80 %RH), so that the status bar tells of the archive alone.
void plantRecording(SimulatedLogger &logger, int first, int count)
{
    logger.setConfigurationImage(DemoRecording::configurationImage(1, RecordingStart));
    QList<RecordEncoder::Sample> samples;
    for (int i = first; i < first + count; ++i) {
        RecordEncoder::Sample s;
        s.time = RecordingStart.addSecs(600 * i);
        s.temperatureRaw = SensorRaw::fromCelsius(10.1 + (i % 50) / 5.0);
        s.humidityRaw = SensorRaw::fromHumidity(40.0 + (i % 30));
        samples << s;
    }
    logger.plantSamples(RecordEncoder::records(samples));
}

void download(MainWindow &w)
{
    MainWindowTestAccess a(w);
    invoke(w, "on_readDevicePushButton_clicked");
    for (int i = 0; i < 100 && a.downloadPending(); ++i)
        invoke(w, "checkUSBdevice");
    QVERIFY(!a.downloadPending());
    settleArchive(w);
}

ArchiveLocationResult locationResult(const ArchiveLocation &location)
{
    ArchiveLocationResult result;
    result.location = location;
    return result;
}

ArchivedLogger onlyLogger(const ArchiveLocation &location)
{
    QString error;
    std::unique_ptr<Archive> archive = Archive::open(location, &error);
    if (!archive) {
        qWarning("%s", qPrintable(error));
        return {};
    }
    const ArchiveList<ArchivedLogger> list = archive->loggers();
    return list.items.size() == 1 ? list.items.first() : ArchivedLogger();
}

QString tableText(QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

class ArchiveWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data() { addEngineRows(); }

    // The report's signing choice is a setting: kept out of the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        QFETCH_GLOBAL(QString, engine);
        this->engine = engine;
        QString why;
        if (engine == PostgreSQL && postgresSocketFolder(&why).isEmpty())
            QSKIP(qPrintable(why));
        pinned = std::make_unique<PinnedWindowTime>(Now);
    }

    void cleanup() { pinned.reset(); }

    void countsAreGroupedAndNameWhatIsUnusual_data()
    {
        QTest::addColumn<ImportCounts>("counts");
        QTest::addColumn<QString>("text");
        ImportCounts plain;
        plain.newSamples = 1200;
        plain.duplicates = 64320;
        QTest::newRow("new and duplicates") << plain << "65,520 samples: 1,200 new, 64,320 already there";
        ImportCounts unusual = plain;
        unusual.filled = 3;
        unusual.conflicts = 2;
        unusual.invalid = 1;
        QTest::newRow("filled, conflicts, invalid")
            << unusual
            << "65,526 samples: 1,200 new, 64,320 already there, 3 filled, 2 in conflict (kept the archived "
               "values), 1 without a valid time (not stored)";
    }

    void countsAreGroupedAndNameWhatIsUnusual()
    {
        QFETCH(ImportCounts, counts);
        QFETCH(QString, text);
        QCOMPARE(archivedCountsText(counts), text);
    }

    // A download goes in by itself; a second one of the same logger adds only what is new.
    void downloadsAreArchivedAndOverlapsMerged()
    {
        const ArchiveLocation location = scratch.fresh(engine);
        LoggerFixture bus;
        SimulatedLogger &logger = bus.plug(1);
        plantRecording(logger, 0, 100);
        MainWindow w;
        w.useArchive(locationResult(location));
        invoke(w, "checkUSBdevice");
        download(w);
        QCOMPARE(notice(w), QStringLiteral("Archived 100 samples: 100 new, 0 already there"));
        QVERIFY(!noticeIsFailure(w));

        plantRecording(logger, 30, 100);
        download(w);
        QCOMPARE(notice(w), QStringLiteral("Archived 100 samples: 30 new, 70 already there"));

        const ArchivedLogger archived = onlyLogger(location);
        QCOMPARE(archived.model, 1);
        QCOMPARE(archived.name, QStringLiteral("Greenhouse"));
        QCOMPARE(archived.samples, qint64(130));
        QCOMPARE(archived.downloads, qint64(2));
        QCOMPARE(archived.first, RecordingStart);
        QCOMPARE(archived.last, RecordingStart.addSecs(600 * 129));
        // Archiving is no saving: the window still asks before the download is lost.
        QCOMPARE(MainWindowTestAccess(w).loggedData().size(), 100);
    }

    // A download is filed under the window's site, with the logger's clock as read beside the PC's.
    void downloadKeepsItsSiteAndItsClock()
    {
        const ArchiveLocation location = scratch.fresh(engine);
        LoggerFixture bus;
        SimulatedLogger &logger = bus.plug(1);
        plantRecording(logger, 0, 10);
        logger.pcClock = [] { return currentPcTime(); };
        logger.setClock(currentPcTime().toUTC().addSecs(3605));
        MainWindow w;
        w.useArchive(locationResult(location), QStringLiteral("Lyon"));
        invoke(w, "checkUSBdevice");
        download(w);
        QCOMPARE(notice(w), QStringLiteral("Archived 10 samples: 10 new, 0 already there"));
        QCOMPARE(onlyLogger(location).site, QStringLiteral("Lyon"));
        QString error;
        std::unique_ptr<Archive> archive = Archive::open(location, &error);
        QVERIFY2(archive, qPrintable(error));
        const DownloadRecord record = archive->downloads().items.value(0);
        QVERIFY(record.clockMeasured);
        QCOMPARE(record.clockOffset, 3605);
        QCOMPARE(record.clockDrift, 5);
    }

    // A download keeps the offsets the logger holds, and the window's report of it prints the
    // logger's register with them.
    void reportOfADownloadNamesItsInstrument()
    {
        const ArchiveLocation location = scratch.fresh(engine);
        QString error;
        {
            std::unique_ptr<Archive> archive = Archive::open(location, &error);
            QVERIFY2(archive, qPrintable(error));
            const RangeQuery greenhouse{QStringLiteral("Greenhouse"), 1, {}, {}};
            QVERIFY(!archive->setInstrument(greenhouse, {QStringLiteral("A-0017"), QStringLiteral("Bench 4"), {}})
                         .isError());
            CalibrationCertificate certificate;
            certificate.date = QDate(2023, 6, 1);
            certificate.due = QDate(2024, 6, 1);
            certificate.laboratory = QStringLiteral("Metrology Nord");
            certificate.number = QStringLiteral("C-117");
            certificate.uncertainty = QStringLiteral("0.2 K");
            QVERIFY(!archive->addCalibration(greenhouse, certificate, QString()).isError());
        }
        LoggerFixture bus;
        SimulatedLogger &logger = bus.plug(1);
        plantRecording(logger, 0, 10);
        logger.setCalibration(-5, 20);
        MainWindow w;
        w.useArchive(locationResult(location));
        invoke(w, "checkUSBdevice");
        download(w);
        std::unique_ptr<Archive> archive = Archive::open(location, &error);
        QVERIFY2(archive, qPrintable(error));
        const std::optional<CalibrationOffsets> read = archive->downloads().items.value(0).provenance.calibration;
        QVERIFY(read);
        QCOMPARE(read->temperature, -0.5f);
        QCOMPARE(read->humidity, 2.0f);

        QTemporaryDir dir;
        const QString path = dir.filePath("report.svg");
        w.dialogs.reportFileName = [path](QWidget *, const QString &, const QString &) { return path; };
        child<QPushButton>(w, "p2_ReportButton")->click();
        QCoreApplication::processEvents();
        while (MainWindowTestAccess(w).backgroundJobs() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        QCoreApplication::processEvents();
        QCOMPARE(notice(w), QStringLiteral("Report written to %1").arg(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString drawn = QString::fromUtf8(file.readAll());
        for (const char *text : {"Asset A-0017", "location Bench 4", "calibrated 2023-06-01 (C-117, Metrology Nord)",
                                 "due 2024-06-01", "offsets temperature -0.5 °C, humidity +2.0 %RH"})
            QVERIFY2(drawn.contains(QString::fromUtf8(text)), text);
    }

    // Live samples go in at most a minute after they are taken, and the rest when sampling stops.
    void liveSamplesWithinAMinuteAndAtStop()
    {
        const ArchiveLocation location = scratch.fresh(engine);
        LoggerFixture bus;
        SimulatedLogger &logger = bus.plug(1);
        logger.setConfigurationImage(DemoRecording::configurationImage(1, RecordingStart));
        logger.rawTemperature = SensorRaw::fromCelsius(21.5);
        logger.rawHumidity = SensorRaw::fromHumidity(45.0);
        MainWindow w;
        w.useArchive(locationResult(location));
        invoke(w, "checkUSBdevice");
        QVERIFY(MainWindowTestAccess(w).connected());

        const auto sampleAt = [&w](int seconds) {
            pinPcTime(Now.addSecs(seconds));
            invoke(w, "realTimeLogging");
            settleArchive(w);
        };
        sampleAt(0);
        sampleAt(30);
        // A second reading within the same second is no conflict: the archive keeps the first.
        logger.rawTemperature = SensorRaw::fromCelsius(23.0);
        sampleAt(30);
        QCOMPARE(onlyLogger(location).samples, qint64(0));
        // No sample comes at the minute: the clock tick sends what waits.
        pinPcTime(Now.addSecs(60));
        invoke(w, "update_pc_time");
        settleArchive(w);
        QCOMPARE(onlyLogger(location).samples, qint64(2));
        QCOMPARE(notice(w), QStringLiteral("Archived 2 samples: 2 new, 0 already there"));

        sampleAt(70);
        sampleAt(100);
        QCOMPARE(onlyLogger(location).samples, qint64(2));
        invoke(w, "on_startStopPushButton_clicked", false);
        settleArchive(w);
        const ArchivedLogger archived = onlyLogger(location);
        QCOMPARE(archived.samples, qint64(4));
        QCOMPARE(archived.last, Now.addSecs(100));
        // One record for the whole session, however many times it went in.
        QCOMPARE(archived.downloads, qint64(1));
        QCOMPARE(archived.conflicts, qint64(0));
    }

    // Samples taken but not yet sent go in when the window goes.
    void liveSamplesAtClose()
    {
        const ArchiveLocation location = scratch.fresh(engine);
        LoggerFixture bus;
        SimulatedLogger &logger = bus.plug(1);
        logger.setConfigurationImage(DemoRecording::configurationImage(1, RecordingStart));
        {
            MainWindow w;
            w.dialogs.message = [](QWidget *, QMessageBox::Icon, const QString &, const QString &,
                                   QMessageBox::StandardButtons) { return QMessageBox::Discard; };
            w.startArchiveThread();
            w.useArchive(locationResult(location));
            invoke(w, "checkUSBdevice");
            invoke(w, "realTimeLogging");
            QVERIFY(w.close());
        }
        QCOMPARE(onlyLogger(location).samples, qint64(1));
    }

    // An archive that cannot be opened is said once, in red; the download stays on screen and
    // can be saved; the next download that does go in clears the failure.
    void failureIsRedAndTheDataStays()
    {
        ArchiveLocation location = scratch.fresh(engine);
        if (engine == SQLite) {
            QVERIFY(QDir().mkpath(QFileInfo(location.path).path()));
            QFile corrupt(location.path);
            QVERIFY(corrupt.open(QIODevice::WriteOnly));
            corrupt.write(QByteArray(8192, 'x'));
        } else {
            location.database += QStringLiteral("_later");
        }
        LoggerFixture bus;
        SimulatedLogger &logger = bus.plug(1);
        plantRecording(logger, 0, 40);
        MainWindow w;
        QList<QString> boxes;
        w.dialogs.message = [&boxes](QWidget *, QMessageBox::Icon, const QString &, const QString &text,
                                     QMessageBox::StandardButtons) {
            boxes << text;
            return QMessageBox::Ok;
        };
        w.useArchive(locationResult(location));
        QVERIFY2(notice(w).startsWith(QLatin1String("The archive cannot be opened: ")), qPrintable(notice(w)));
        QVERIFY(noticeIsFailure(w));

        invoke(w, "checkUSBdevice");
        download(w);
        QVERIFY2(notice(w).startsWith(QLatin1String("Not archived: ")), qPrintable(notice(w)));
        QVERIFY(noticeIsFailure(w));
        QCOMPARE(MainWindowTestAccess(w).loggedData().size(), 40);
        QCOMPARE(child<QTableWidget>(w, "SpreadSheetTable")->rowCount(), 40);

        QTemporaryDir folder;
        const QString saved = folder.filePath(QStringLiteral("kept.csv"));
        w.dialogs.saveFileName = [&saved](QWidget *, const QString &, const QString &) { return saved; };
        invoke(w, "on_p2_SaveButton_clicked");
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(readDataFile(file.readAll(), false, 0).samples.timeStamps.size(), 40);
        QVERIFY(boxes.isEmpty());

        if (engine == SQLite) {
            QVERIFY(QFile::remove(location.path));
        } else {
            QString error;
            QVERIFY2(runAsSuperuser(QStringLiteral("postgres"), {"CREATE DATABASE " + location.database}, &error),
                     qPrintable(error));
        }
        download(w);
        QCOMPARE(notice(w), QStringLiteral("Archived 40 samples: 40 new, 0 already there"));
        QVERIFY(!noticeIsFailure(w));
    }

    // The archive file deleted (a user starting afresh) or replaced (a backup moved in) while the
    // window runs: the next download goes into the file now at the path, and the window says so once.
    void fileDeletedOrReplacedBetweenDownloads_data()
    {
        QTest::addColumn<bool>("replaced");
        QTest::newRow("deleted") << false;
        QTest::newRow("replaced") << true;
    }

    void fileDeletedOrReplacedBetweenDownloads()
    {
        if (engine != SQLite)
            QSKIP("a server's archive has no file");
        QFETCH(bool, replaced);
        const ArchiveLocation location = scratch.fresh(engine);
        LoggerFixture bus;
        SimulatedLogger &logger = bus.plug(1);
        plantRecording(logger, 0, 100);
        MainWindow w;
        w.startArchiveThread();
        w.useArchive(locationResult(location));
        invoke(w, "checkUSBdevice");
        download(w);
        QCOMPARE(notice(w), QStringLiteral("Archived 100 samples: 100 new, 0 already there"));

        if (replaced) {
            const ArchiveLocation backup = scratch.fresh(engine);
            {
                QString error;
                std::unique_ptr<Archive> archive = Archive::open(backup, &error);
                QVERIFY2(archive, qPrintable(error));
                QVERIFY(archive->importDataSet(2, "Backup", steadyDataSet(RecordingStart, 10), {}, {}).ok());
            }
            QCOMPARE(
                std::rename(QFile::encodeName(backup.path).constData(), QFile::encodeName(location.path).constData()),
                0);
        } else {
            QVERIFY(QFile::remove(location.path));
        }
        plantRecording(logger, 30, 100);
        download(w);
        QCOMPARE(notice(w), QStringLiteral("The archive %1 was %2: opened it anew. Archived 100 samples: 100 new, 0 "
                                           "already there")
                                .arg(location.path, replaced ? "replaced" : "deleted"));
        QVERIFY(!noticeIsFailure(w));
        QStringList loggers;
        for (const QString &row :
             selectRows(location, "SELECT l.name, COUNT(*) FROM logger l JOIN sample s ON s.logger_id = l.id "
                                  "GROUP BY l.name ORDER BY l.name"))
            loggers << row;
        QCOMPARE(loggers, replaced ? QStringList({"Backup|10", "Greenhouse|100"}) : QStringList({"Greenhouse|100"}));

        // Said once: the next download goes into the same file without a word about it.
        download(w);
        QCOMPARE(notice(w), QStringLiteral("Archived 100 samples: 0 new, 100 already there"));
    }

    // A server that stops answering in the middle of a download's import: the window says so in
    // red within the bound, and the download stays on screen.
    void frozenServerFailsTheImportInRed()
    {
        if (engine == SQLite)
            QSKIP("a SQLite archive has no server");
        OwnServer server;
        QVERIFY(server.started());
        const ArchiveTimeout timeout(1);
        LoggerFixture bus;
        SimulatedLogger &logger = bus.plug(1);
        plantRecording(logger, 0, 100);
        MainWindow w;
        w.startArchiveThread();
        w.useArchive(locationResult(server.location()));
        invoke(w, "checkUSBdevice");
        bool frozen = false;
        setImportStepHook([&](ImportStep step) {
            if (step == ImportStep::Staged && !frozen)
                frozen = server.run("freeze", {"20"});
        });
        QElapsedTimer clock;
        clock.start();
        download(w);
        setImportStepHook({});
        QVERIFY(frozen);
        QVERIFY2(notice(w).startsWith(QStringLiteral("Not archived: The archive %1 did not answer within ")
                                          .arg(server.location().displayName())),
                 qPrintable(notice(w)));
        QVERIFY(noticeIsFailure(w));
        QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(MainWindowTestAccess(w).loggedData().size(), 100);
    }

    // Closed while its archive job waits on a server that does not answer, the window asks about the
    // unsaved download as always and is gone within ten seconds, long before the job's own bound.
    void closesWhileTheServerIsFrozen()
    {
        if (engine == SQLite)
            QSKIP("a SQLite archive has no server");
        OwnServer server;
        QVERIFY(server.started());
        const ArchiveTimeout timeout(60);
        LoggerFixture bus;
        SimulatedLogger &logger = bus.plug(1);
        plantRecording(logger, 0, 100);
        auto w = std::make_unique<MainWindow>();
        QStringList asked;
        w->dialogs.message = [&asked](QWidget *, QMessageBox::Icon, const QString &, const QString &text,
                                      QMessageBox::StandardButtons) {
            asked << text;
            return QMessageBox::Discard;
        };
        w->startArchiveThread();
        w->useArchive(locationResult(server.location()));
        invoke(*w, "checkUSBdevice");
        QSemaphore stuck;
        std::atomic<bool> once{false};
        setImportStepHook([&](ImportStep step) {
            if (step == ImportStep::Staged && !once.exchange(true) && server.run("freeze", {"30"}))
                stuck.release();
        });
        MainWindowTestAccess a(*w);
        invoke(*w, "on_readDevicePushButton_clicked");
        for (int i = 0; i < 100 && a.downloadPending(); ++i)
            invoke(*w, "checkUSBdevice");
        QVERIFY(!a.downloadPending());
        const bool frozen = stuck.tryAcquire(1, 30000);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(w->close());
        w.reset();
        const qint64 closing = clock.elapsed();
        setImportStepHook({});
        QVERIFY(frozen);
        QVERIFY2(closing < 10000, qPrintable(QString::number(closing)));
        QCOMPARE(asked, QStringList({"The logged data have not been saved. Save them first?"}));
    }

    // An archived range on screen: the panel names the drifted clock of its download, "Sign…"
    // signs what the chart shows and a right-click acknowledges an excursion; both land in the
    // trail and the panel lists them. A file's data offer neither.
    void signAndAcknowledgeInThePanel()
    {
        const ArchiveLocation location = scratch.fresh(engine);
        {
            QString error;
            std::unique_ptr<Archive> archive = Archive::open(location, &error);
            QVERIFY2(archive, qPrintable(error));
            Configuration freezer;
            initialiseConfiguration(freezer, 2);
            freezer.deviceId = QStringLiteral("Freezer");
            freezer.loggingInterval = 4;
            freezer.temperatureAlarmThresholdHigh = 81 - 25; // 25 °C
            LoggedData data;
            const QVector<float> values{20, 21, 30, 31, 20, 20};
            for (int i = 0; i < values.size(); ++i)
                data.appendSample(RecordingStart.addSecs(600 * i), values.at(i), missingValue, missingValue);
            Provenance provenance;
            provenance.kind = ProvenanceKind::WindowDownload;
            // Read at its last sample, the logger's clock 130 s ahead of the PC's.
            provenance.clock = {data.timeStamps().last(), RecordingStart.addSecs(3000 - 130)};
            QVERIFY(archive->importDataSet(2, "Freezer", data, freezer, provenance).ok());
        }
        LoggerFixture bus;
        MainWindow w;
        w.useArchive(locationResult(location));
        child<QPushButton>(w, "p2_StatisticsButton")->setChecked(true);
        auto *panel = child<StatisticsPanel>(w, "statisticsPanel");
        QVERIFY(panel->signButton()->isHidden());
        w.dialogs.exec = [&](QDialog &dialog) {
            dialog.findChild<QTableWidget *>(QStringLiteral("archiveLoggers"))->selectRow(0);
            dialog.findChild<QPushButton *>(QStringLiteral("archiveShowButton"))->click();
            settleArchive(w);
            return dialog.result();
        };
        child<QPushButton>(w, "p2_ArchiveButton")->click();
        settleArchive(w);
        QCoreApplication::processEvents();
        QVERIFY(!panel->signButton()->isHidden());
        const QString drift =
            "The logger's clock was 2 min 10 s ahead of the PC's at the download of 2026-03-02 09:00 UTC";
        QCOMPARE(panel->recordLines(), QStringList{drift});

        const passwd *entry = ::getpwuid(::geteuid());
        const QString account = QString::fromLocal8Bit(entry->pw_name);
        w.dialogs.exec = [&](QDialog &dialog) {
            dialog.findChild<QComboBox *>(QStringLiteral("signMeaning"))->setCurrentIndex(1);
            dialog.findChild<QLineEdit *>(QStringLiteral("signComment"))->setText(QStringLiteral("released"));
            dialog.findChild<QLineEdit *>(QStringLiteral("signName"))->setText(QStringLiteral("Dana Reyes"));
            return int(QDialog::Accepted);
        };
        panel->signButton()->click();
        settleArchive(w);
        const QString signature =
            QStringLiteral("Approved by Dana Reyes (%1) on 2026-03-02 09:00 UTC: released").arg(account);
        QCOMPARE(panel->recordLines(), (QStringList{signature, drift}));

        // The comment is required: OK stays off until there is one.
        bool okWithoutComment = true;
        w.dialogs.exec = [&](QDialog &dialog) {
            QPushButton *ok = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
            okWithoutComment = ok->isEnabled();
            dialog.findChild<QLineEdit *>(QStringLiteral("acknowledgeComment"))->setText(QStringLiteral("door open"));
            return ok->isEnabled() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        std::unique_ptr<QMenu> menu(panel->excursionMenu(panel->excursionItem(0, 0)));
        QVERIFY(menu);
        menu->findChild<QAction *>(QStringLiteral("acknowledgeExcursion"))->trigger();
        settleArchive(w);
        QVERIFY(!okWithoutComment);
        const QString who = accountFullName() == account ? account : accountFullName() + " (" + account + ")";
        const QString acknowledgement = QStringLiteral("temperature above from 2026-03-01 08:20:00 to 2026-03-01 "
                                                       "08:40:00 acknowledged by %1 on 2026-03-02 09:00 UTC: door open")
                                            .arg(who);
        QCOMPARE(panel->recordLines(), (QStringList{signature, acknowledgement, drift}));
        QVERIFY2(panel->excursionItem(0, 0)->text(1).endsWith(", acknowledged: door open"),
                 qPrintable(panel->excursionItem(0, 0)->text(1)));

        QString error;
        std::unique_ptr<Archive> archive = Archive::open(location, &error);
        QStringList kinds;
        for (const AuditEvent &event : archive->auditTrail().items)
            kinds << event.kind;
        QCOMPARE(kinds, (QStringList{"migration", "download", "signature", "acknowledgement"}));
    }

    // The dialog lists the loggers; "Show" puts a range on screen as a file would, and Save then
    // writes an ordinary data file of it. The range is longer than the rows formulas can name: the
    // rows below hold what the data set holds all the same, in the unit switched to.
    void dialogShowsARangeAsAFile()
    {
        const ArchiveLocation location = scratch.fresh(engine);
        {
            QString error;
            std::unique_ptr<Archive> archive = Archive::open(location, &error);
            QVERIFY2(archive, qPrintable(error));
            Configuration fridge;
            fridge.deviceId = QStringLiteral("Fridge");
            fridge.loggingInterval = 3;
            fridge.temperatureAlarmThresholdHigh = 5;
            Provenance provenance;
            provenance.kind = ProvenanceKind::WindowDownload;
            QVERIFY(archive->importDataSet(1, "Fridge", steadyDataSet(RecordingStart, 2500), fridge, provenance).ok());
            Configuration cellar;
            cellar.deviceId = QStringLiteral("Cellar");
            QVERIFY(archive->importDataSet(2, "Cellar", steadyDataSet(RecordingStart, 10), cellar, provenance).ok());
        }
        LoggerFixture bus; // no logger connected: the window takes the range's model
        MainWindow w;
        w.useArchive(locationResult(location));
        auto *button = child<QPushButton>(w, "p2_ArchiveButton");
        QVERIFY(button->isEnabled());

        const QDateTime from = RecordingStart.addSecs(60 * 100);
        QStringList listed;
        w.dialogs.exec = [&](QDialog &dialog) {
            auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("archiveLoggers"));
            for (int row = 0; row < table->rowCount(); ++row) {
                QStringList cells;
                for (int column = 0; column < table->columnCount(); ++column)
                    cells << tableText(table, row, column);
                listed << cells.join(QLatin1Char('|'));
            }
            const int fridgeRow = tableText(table, 0, 1) == QLatin1String("Fridge") ? 0 : 1;
            table->selectRow(fridgeRow);
            // The whole history by default.
            auto *fromEdit = dialog.findChild<QDateTimeEdit *>(QStringLiteral("archiveFrom"));
            auto *toEdit = dialog.findChild<QDateTimeEdit *>(QStringLiteral("archiveTo"));
            if (fromEdit->dateTime() != RecordingStart || toEdit->dateTime() != RecordingStart.addSecs(60 * 2499))
                return int(QDialog::Rejected);
            fromEdit->setDateTime(from);
            dialog.findChild<QPushButton *>(QStringLiteral("archiveShowButton"))->click();
            settleArchive(w);
            return dialog.result();
        };
        button->click();
        settleArchive(w);

        listed.sort();
        QCOMPARE(listed, QStringList({"1 (PX-REC-Q1.0TH)|Fridge|2026-03-01 08:00:00|2026-03-03 01:39:00|2,500|1|0",
                                      "2 (PX-REC-Q1.0T)|Cellar|2026-03-01 08:00:00|2026-03-01 08:09:00|10|1|0"}));
        MainWindowTestAccess a(w);
        QCOMPARE(a.loggedData().size(), 2400);
        QCOMPARE(a.loggedData().timeStamps().first(), from);
        auto *table = child<Spreadsheet>(w, "SpreadSheetTable");
        QCOMPARE(table->rowCount(), 2400);
        QCOMPARE(BKHID.modelCode, 1);
        QCOMPARE(child<QLineEdit>(w, "deviceIdLineEdit")->text(), QStringLiteral("Fridge"));
        QCOMPARE(combo(w, "loggingIntervalMaskComboBox")->currentIndex(), 3);
        QCOMPARE(combo(w, "tempAlarmHighComboBox")->currentIndex(), 5);

        QTemporaryDir folder;
        const QString saved = folder.filePath(QStringLiteral("range.csv"));
        w.dialogs.saveFileName = [&saved](QWidget *, const QString &, const QString &) { return saved; };
        invoke(w, "on_p2_SaveButton_clicked");
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const DataFileContents read = readDataFile(file.readAll(), false, 0);
        QCOMPARE(read.error, DataFileError::None);
        QCOMPARE(read.model, 1);
        LoggedData back;
        back.replaceSamples(read.samples.timeStamps, read.samples.temperatures, read.samples.humidities,
                            read.samples.dewPoints);
        QCOMPARE(rowsOf(back), rowsOf(a.loggedData()));

        const LoggedData &shown = a.loggedData();
        const int last = shown.size() - 1;
        QCOMPARE(table->cellAt(last, 0)->formula(), Spreadsheet::timeText(shown.timeStamps().at(last)));
        QCOMPARE(table->cellAt(last, 1)->formula(), Spreadsheet::valueText(shown.temperatures().at(last), false));
        child<QPushButton>(w, "p2_MetricButton")->setChecked(true);
        for (const int row : {0, Spreadsheet::formulaRows - 1, Spreadsheet::formulaRows + 5, last}) {
            QCOMPARE(table->cellAt(row, 1)->formula(), Spreadsheet::valueText(shown.temperatures().at(row), true));
            QCOMPARE(table->cellAt(row, 2)->formula(), Spreadsheet::valueText(shown.humidities().at(row), false));
            QCOMPARE(table->cellAt(row, 3)->formula(), Spreadsheet::valueText(shown.dewPoints().at(row), true));
        }
        // The unit is the views' shared flag: the next window starts in °C.
        child<QPushButton>(w, "p2_MetricButton")->setChecked(false);
    }

    // A range shown counts each sample with its own download's interval: two samples ten minutes
    // apart (too few for their spacing to tell) beside a later hour at one minute.
    void shownRangeCountsEachSampleWithItsInterval()
    {
        const ArchiveLocation location = scratch.fresh(engine);
        {
            QString error;
            std::unique_ptr<Archive> archive = Archive::open(location, &error);
            QVERIFY2(archive, qPrintable(error));
            Configuration store;
            store.deviceId = QStringLiteral("Store");
            store.temperatureAlarmThresholdHigh = 81 - 25;
            Provenance provenance;
            provenance.kind = ProvenanceKind::WindowDownload;
            store.loggingInterval = 4;
            QVERIFY(
                archive->importDataSet(2, "Store", steadyDataSet(RecordingStart, 2, 600, 10), store, provenance).ok());
            store.loggingInterval = 3;
            QVERIFY(archive
                        ->importDataSet(2, "Store", steadyDataSet(RecordingStart.addSecs(7200), 61, 60, 10), store,
                                        provenance)
                        .ok());
        }
        LoggerFixture bus;
        MainWindow w;
        w.useArchive(locationResult(location));
        w.dialogs.exec = [&](QDialog &dialog) {
            dialog.findChild<QTableWidget *>(QStringLiteral("archiveLoggers"))->selectRow(0);
            dialog.findChild<QPushButton *>(QStringLiteral("archiveShowButton"))->click();
            settleArchive(w);
            return dialog.result();
        };
        child<QPushButton>(w, "p2_ArchiveButton")->click();
        settleArchive(w);
        MainWindowTestAccess a(w);
        QCOMPARE(a.loggedData().size(), 63);
        QCOMPARE(a.loggedData().recordedIntervals(), (IntervalRuns{{0, 600}, {2, 60}}));

        invoke(w, "on_p1_GraphButton_clicked");
        child<QPushButton>(w, "p2_StatisticsButton")->click();
        QCoreApplication::processEvents();
        while (a.backgroundJobs() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        QCoreApplication::processEvents();
        // 10 min, 20 min for the history's last sample before the gap, 60 x 1 min.
        const QStringList lines = child<StatisticsPanel>(w, "statisticsPanel")->shownLines();
        QVERIFY2(lines.contains("  high limit: 25.00, time above 01:30:00"), qPrintable(lines.join('\n')));
    }

    // A logger's range shown from the archive is judged by the profiles the archive assigns to it,
    // until the panel chooses others.
    void shownRangeJudgedByItsAssignedProfiles()
    {
        const ArchiveLocation location = scratch.fresh(engine);
        {
            QString error;
            std::unique_ptr<Archive> archive = Archive::open(location, &error);
            QVERIFY2(archive, qPrintable(error));
            Configuration store;
            store.deviceId = QStringLiteral("Store");
            store.loggingInterval = 3;
            Provenance provenance;
            provenance.kind = ProvenanceKind::WindowDownload;
            // Ten hours at 30 °C and more: above the refrigerator's 8 °C all along.
            QVERIFY(
                archive->importDataSet(2, "Store", steadyDataSet(RecordingStart, 600, 60, 10), store, provenance).ok());
            RangeQuery logger;
            logger.loggerName = QStringLiteral("Store");
            QVERIFY(!archive->assignProfiles(logger, {{QStringLiteral("refrigerator"), QString()}}).isError());
        }
        LoggerFixture bus;
        MainWindow w;
        w.useArchive(locationResult(location));
        w.dialogs.exec = [&](QDialog &dialog) {
            dialog.findChild<QTableWidget *>(QStringLiteral("archiveLoggers"))->selectRow(0);
            dialog.findChild<QPushButton *>(QStringLiteral("archiveShowButton"))->click();
            settleArchive(w);
            return dialog.result();
        };
        invoke(w, "on_p1_GraphButton_clicked");
        child<QPushButton>(w, "p2_StatisticsButton")->click();
        child<QPushButton>(w, "p2_ArchiveButton")->click();
        settleArchive(w);
        MainWindowTestAccess a(w);
        QCOMPARE(a.loggedData().size(), 600);
        QCoreApplication::processEvents();
        while (a.backgroundJobs() > 0 || w.archiveBusy())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        QCoreApplication::processEvents();
        auto *panel = child<StatisticsPanel>(w, "statisticsPanel");
        const QStringList lines = panel->shownLines();
        QVERIFY2(lines.contains("profile refrigerator: fail"), qPrintable(lines.join('\n')));
    }

    void downloadJudgedByItsAssignedProfiles_data()
    {
        QTest::addColumn<bool>("threaded");
        QTest::newRow("jobs at once") << false;
        QTest::newRow("archive thread") << true;
    }

    // A download is judged by the profiles the archive assigns to its logger, by the page's alarm
    // limits only without any: the archive's answer is waited for, so that the limits are not told
    // first.
    void downloadJudgedByItsAssignedProfiles()
    {
        QFETCH(bool, threaded);
        const ArchiveLocation location = scratch.fresh(engine);
        LoggerFixture bus;
        SimulatedLogger &logger = bus.plug(1);
        // Twelve hours beyond the high alarm limit, 30 °C.
        logger.setConfigurationImage(DemoRecording::configurationImage(1, RecordingStart));
        QList<RecordEncoder::Sample> samples;
        for (int i = 0; i < 72; ++i) {
            RecordEncoder::Sample s;
            s.time = RecordingStart.addSecs(600 * i);
            s.temperatureRaw = SensorRaw::fromCelsius(31 + (i % 3));
            s.humidityRaw = SensorRaw::fromHumidity(50);
            samples << s;
        }
        logger.plantSamples(RecordEncoder::records(samples));
        MainWindow w;
        QStringList notified;
        w.notifier.notify = [&notified](const QString &, const QString &body) { notified << body; };
        w.useArchive(locationResult(location));
        if (threaded)
            w.startArchiveThread();
        invoke(w, "checkUSBdevice");
        download(w);
        QCOMPARE(notified.size(), 1);
        QVERIFY2(notified.first().startsWith("Temperature above the high alarm limit 30 °C at 2026-03-01 08:00:00: 3"),
                 qPrintable(notified.first()));

        {
            QString error;
            std::unique_ptr<Archive> archive = Archive::open(location, &error);
            QVERIFY2(archive, qPrintable(error));
            RangeQuery greenhouse;
            greenhouse.loggerName = QStringLiteral("Greenhouse");
            QVERIFY(!archive->assignProfiles(greenhouse, {{QStringLiteral("refrigerator"), QString()}}).isError());
        }
        download(w);
        // Above 8 °C all along: the rule's hour is up an hour after the first sample.
        const QString breach = "Profile refrigerator: temperature > 8 °C for 1 h at a stretch at 2026-03-01 09:00:00: ";
        QCOMPARE(notified.size(), 2);
        QVERIFY2(notified.last().startsWith(breach) && !notified.last().contains('\n'), qPrintable(notified.last()));
        QVERIFY2(notice(w).startsWith(breach), qPrintable(notice(w)));
        QVERIFY(noticeIsFailure(w));
    }

    // The dialog shows the selected logger's trail, and "Verify" recomputes it: intact, then a sample
    // changed in the database itself is named in red; another logger's samples stay intact.
    void dialogShowsTheTrailAndVerifies()
    {
        const ArchiveLocation location = scratch.fresh(engine);
        {
            QString error;
            std::unique_ptr<Archive> archive = Archive::open(location, &error);
            QVERIFY2(archive, qPrintable(error));
            Provenance provenance;
            provenance.kind = ProvenanceKind::WindowDownload;
            Configuration fridge;
            fridge.deviceId = QStringLiteral("Fridge");
            QVERIFY(archive->importDataSet(1, "Fridge", steadyDataSet(RecordingStart, 30), fridge, provenance).ok());
            QVERIFY(archive->importDataSet(1, "Fridge", steadyDataSet(RecordingStart, 40), fridge, provenance).ok());
            Configuration cellar;
            cellar.deviceId = QStringLiteral("Cellar");
            QVERIFY(archive->importDataSet(2, "Cellar", steadyDataSet(RecordingStart, 10), cellar, provenance).ok());
            RangeQuery cellarRange;
            cellarRange.loggerName = QStringLiteral("Cellar");
            ArchiveError signError;
            archive->sign(cellarRange, "approved", "released", "Dana Reyes", &signError);
            QVERIFY2(!signError.isError(), qPrintable(signError.text()));
        }
        LoggerFixture bus;
        MainWindow w;
        w.useArchive(locationResult(location));
        QStringList trails;
        QStringList verifications;
        QList<bool> red;
        bool clearedForAnother = false;
        QStringList changed{"not run"};
        w.dialogs.exec = [&](QDialog &dialog) {
            auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("archiveLoggers"));
            auto *view = dialog.findChild<QTableView *>(QStringLiteral("archiveTrail"));
            auto *verify = dialog.findChild<QPushButton *>(QStringLiteral("archiveVerifyButton"));
            auto *result = dialog.findChild<QPlainTextEdit *>(QStringLiteral("archiveVerification"));
            const auto select = [&](const QString &name) {
                for (int row = 0; row < table->rowCount(); ++row) {
                    if (tableText(table, row, 1) == name)
                        table->selectRow(row);
                }
                settleArchive(w);
                QStringList rows;
                const QAbstractItemModel *model = view->model();
                for (int row = 0; row < model->rowCount(); ++row) {
                    QStringList cells;
                    for (int column = 0; column < model->columnCount(); ++column)
                        cells << model->index(row, column).data().toString();
                    rows << cells.join(QLatin1Char('|'));
                }
                trails << rows.join(QLatin1Char('\n'));
            };
            const auto verified = [&] {
                verify->click();
                settleArchive(w);
                verifications << result->toPlainText();
                red << (result->palette().color(QPalette::Text) == QColor(0xc0, 0x00, 0x00));
            };
            select(QStringLiteral("Fridge"));
            verified();
            changed = selectRows(location, "UPDATE sample SET temperature = temperature + 1"
                                           " WHERE logger_id = (SELECT id FROM logger WHERE name = 'Fridge')"
                                           " AND time_stamp = (SELECT MIN(time_stamp) FROM sample)");
            verified();
            select(QStringLiteral("Cellar"));
            clearedForAnother = result->isHidden();
            verified();
            return int(QDialog::Rejected);
        };
        child<QPushButton>(w, "p2_ArchiveButton")->click();
        settleArchive(w);

        // Sequence, time, account, kind and details: event 1 is the archive's creation.
        QCOMPARE(trails.size(), 2);
        QStringList fridge = trails.first().split('\n');
        QCOMPARE(fridge.size(), 2);
        for (QString &row : fridge) {
            QStringList cells = row.split('|');
            QCOMPARE(cells.size(), 5);
            // user@host, and on PostgreSQL the database role
            QVERIFY2(cells.at(2).indexOf('@') > 0, qPrintable(cells.at(2)));
            QCOMPARE(cells.at(2).endsWith(" as " + location.user), engine == PostgreSQL);
            cells.removeAt(2);
            row = cells.join('|');
        }
        QVERIFY2(fridge.first().startsWith("2|2026-03-02 09:00:00 +00:00|download|download #1 (window download), 30 "
                                           "added, 0 filled, 0 already there, 0 conflicting, clock_offset: 0, "
                                           "samples: 30, samples_sha256: "),
                 qPrintable(fridge.first()));
        QVERIFY2(fridge.last().startsWith("3|2026-03-02 09:00:00 +00:00|download|download #2 (window download), 10 "
                                          "added, 0 filled, 30 already there"),
                 qPrintable(fridge.last()));
        const QStringList cellar = trails.last().split('\n');
        QCOMPARE(cellar.size(), 2);
        QVERIFY2(cellar.first().contains("|download #3 (window download), 10 added"), qPrintable(cellar.first()));
        QVERIFY2(cellar.last().contains("|signature|meaning: approved, name: Dana Reyes, comment: released, "),
                 qPrintable(cellar.last()));

        QCOMPARE(changed, QStringList());
        QCOMPARE(verifications, QStringList({"intact: 5 events, 40 samples",
                                             "sample Fridge 2026-03-01 08:00:00 changed after download #1",
                                             "intact: 5 events, 10 samples"}));
        QCOMPARE(red, QList<bool>({false, true, false}));
        QVERIFY(clearedForAnother);
    }

    // Two loggers of different intervals, one with a gap, and the first one's week before: one chart
    // on the time of their samples, each logger its colour and name, the panel listing each with its
    // verdicts, Save, Open and the table left to the one data set until the comparison is left.
    void compareLoggersAndShiftOneByAWeek()
    {
        const ArchiveLocation location = scratch.fresh(engine);
        {
            QString error;
            std::unique_ptr<Archive> archive = Archive::open(location, &error);
            QVERIFY2(archive, qPrintable(error));
            Provenance provenance;
            provenance.kind = ProvenanceKind::WindowDownload;
            Configuration fridge;
            fridge.deviceId = QStringLiteral("Fridge");
            fridge.loggingInterval = 3; // 1 min
            QVERIFY(archive
                        ->importDataSet(2, "Fridge", steadyDataSet(RecordingStart.addDays(-7), 180, 60, -20), fridge,
                                        provenance)
                        .ok());
            QVERIFY(
                archive->importDataSet(2, "Fridge", steadyDataSet(RecordingStart, 180, 60), fridge, provenance).ok());
            Configuration store;
            store.deviceId = QStringLiteral("Store");
            store.loggingInterval = 4; // 5 min, 30 s after Fridge's, an hour missing after 08:30
            QVERIFY(
                archive
                    ->importDataSet(2, "Store", steadyDataSet(RecordingStart.addSecs(30), 7, 300, 5), store, provenance)
                    .ok());
            QVERIFY(archive
                        ->importDataSet(2, "Store", steadyDataSet(RecordingStart.addSecs(5430), 7, 300, 5), store,
                                        provenance)
                        .ok());
            RangeQuery logger;
            logger.loggerName = QStringLiteral("Fridge");
            QVERIFY(!archive->assignProfiles(logger, {{QStringLiteral("refrigerator"), QString()}}).isError());
        }
        LoggerFixture bus;
        MainWindow w;
        w.useArchive(locationResult(location));
        invoke(w, "on_p1_GraphButton_clicked");
        child<QPushButton>(w, "p2_StatisticsButton")->click();
        MainWindowTestAccess a(w);
        const auto settleAll = [&] {
            QCoreApplication::processEvents();
            while (a.backgroundJobs() > 0 || w.archiveBusy())
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
            QCoreApplication::processEvents();
        };
        // Store on screen first: the one data set, which the comparison leaves as it is.
        w.dialogs.exec = [&](QDialog &dialog) {
            auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("archiveLoggers"));
            table->selectRow(tableText(table, 0, 1) == QLatin1String("Store") ? 0 : 1);
            dialog.findChild<QPushButton *>(QStringLiteral("archiveShowButton"))->click();
            settleArchive(w);
            return dialog.result();
        };
        child<QPushButton>(w, "p2_ArchiveButton")->click();
        settleAll();
        QCOMPARE(a.loggedData().size(), 14);
        auto *panel = child<StatisticsPanel>(w, "statisticsPanel");
        QVERIFY(!panel->signButton()->isHidden());

        const QString saveTip = child<QPushButton>(w, "p2_SaveButton")->toolTip();
        w.dialogs.exec = [&](QDialog &dialog) {
            auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("archiveLoggers"));
            auto *compare = dialog.findChild<QPushButton *>(QStringLiteral("archiveCompareButton"));
            const int fridgeRow = tableText(table, 0, 1) == QLatin1String("Fridge") ? 0 : 1;
            table->selectRow(fridgeRow);
            if (compare->isEnabled()) // one logger without a shift is no comparison
                return int(QDialog::Rejected);
            table->selectionModel()->select(table->model()->index(1 - fridgeRow, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
            table->setCurrentCell(fridgeRow, 0, QItemSelectionModel::NoUpdate);
            // From the first sample of this week on, not the whole history.
            dialog.findChild<QDateTimeEdit *>(QStringLiteral("archiveFrom"))->setDateTime(RecordingStart);
            dialog.findChild<QSpinBox *>(QStringLiteral("archiveShiftBy"))->setValue(-7);
            if (!compare->isEnabled()
                || dialog.findChild<QPushButton *>(QStringLiteral("archiveShowButton"))->isEnabled())
                return int(QDialog::Rejected);
            compare->click();
            settleArchive(w);
            return dialog.result();
        };
        child<QPushButton>(w, "p2_ArchiveButton")->click();
        settleArchive(w);

        auto *graph = child<PlotterWidget>(w, "TempHumiGraph");
        QVERIFY(graph->isComparing());
        const LoggerComparison &comparison = graph->comparison();
        QStringList legends;
        for (const LoggerComparison::Curve &curve : comparison.curves())
            legends << curve.legend;
        QCOMPARE(legends, QStringList({"Fridge", "Store", "Fridge \u22127 d"}));
        QCOMPARE(comparison.timeStamps().size(), 180 + 14);
        QCOMPARE(graph->timeStamps(), comparison.timeStamps());
        QCOMPARE(graph->timeAxis().positions(), comparison.axis().positions());
        const PlotSnapshot shot = graph->snapshot();
        QCOMPARE(shot.leftLegend, legends);
        QCOMPARE(shot.colours.size(), 3);
        for (int k = 0; k < 3; ++k)
            QCOMPARE(shot.colours.at(k).rgb() & 0xffffff, LoggerComparison::palette().at(k));
        // Store's own hour missing breaks its line; Fridge's goes on through it.
        QCOMPARE(shot.leftCurves.value(1).breaks().size(), 1);
        QCOMPARE(shot.leftCurves.value(0).breaks().size(), 0);
        // The week before lies on this week's stamps, 20 °C below.
        const int first = int(comparison.timeStamps().indexOf(RecordingStart));
        QCOMPARE(comparison.valueAt(0, first), 20.0f);
        QCOMPARE(comparison.valueAt(2, first), 0.0f);
        QCOMPARE(comparison.valueAt(1, first), missingValue);

        // The read-out names the logger whose curve is under the mouse.
        const AxisRange range = graph->currentRange(false);
        const int right = PlotMargin::right(graph->width());
        const int bottom = PlotMargin::bottom(graph->height());
        const double x =
            PlotMargin::size
            + (graph->timeAxis().x(first + 1) - range.xMin) * (right - PlotMargin::size) / (range.xMax - range.xMin);
        const double y = bottom - (25.0 - range.yMin) * (bottom - PlotMargin::size) / (range.yMax - range.yMin);
        graph->showReadOutAt(QPoint(int(std::lround(x)), int(std::lround(y))));
        const QStringList readOut = graph->readOut().lines;
        QVERIFY2(readOut.contains("\u25b6 Store: 25.00 C"), qPrintable(readOut.join('\n')));
        QVERIFY2(readOut.contains("Fridge: 20.00 C"), qPrintable(readOut.join('\n')));

        settleAll();
        const QStringList lines = panel->shownLines();
        for (const char *line : {"Fridge: temperature [\u00b0C]", "Store: temperature [\u00b0C]",
                                 "Fridge \u22127 d: temperature [\u00b0C]", "Fridge: profile refrigerator: fail",
                                 "Fridge \u22127 d: profile refrigerator: fail"})
            QVERIFY2(lines.contains(QString::fromUtf8(line)), qPrintable(lines.join('\n')));
        QVERIFY(child<QPushButton>(w, "p2_ReportButton")->isEnabled());
        QVERIFY(child<QPushButton>(w, "p2_SaveButton")->toolTip().contains("While comparing"));
        QVERIFY(panel->signButton()->isHidden());
        QCOMPARE(a.loggedData().size(), 14);
        QCOMPARE(child<Spreadsheet>(w, "SpreadSheetTable")->rowCount(), 14);

        auto *leave = child<QPushButton>(w, "p2_LeaveComparisonButton");
        QVERIFY(!leave->isHidden());
        leave->click();
        QVERIFY(!graph->isComparing());
        QVERIFY(leave->isHidden());
        QVERIFY(child<QPushButton>(w, "p2_ReportButton")->isEnabled());
        QCOMPARE(child<QPushButton>(w, "p2_SaveButton")->toolTip(), saveTip);
        // Store's chart and figures again.
        settleAll();
        QCOMPARE(graph->timeStamps(), a.loggedData().timeStamps());
        QCOMPARE(graph->snapshot().leftCurves.value(0).values(), a.loggedData().temperatures());
        QVERIFY(!panel->signButton()->isHidden());
        QVERIFY(!panel->shownLines().contains("Store: temperature [\u00b0C]"));
    }

    // Report… and Print… while comparing give the mapping report of the curves compared: the command
    // line's of the same loggers and range, and the shifted curve under the name the legend gives it.
    void mappingReportWhileComparing()
    {
        const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
        if (pdftotext.isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        const ArchiveLocation location = scratch.fresh(engine);
        {
            QString error;
            std::unique_ptr<Archive> archive = Archive::open(location, &error);
            QVERIFY2(archive, qPrintable(error));
            archive->setSite(QStringLiteral("Cold room 2"));
            Provenance provenance;
            provenance.kind = ProvenanceKind::WindowDownload;
            Configuration fridge;
            fridge.deviceId = QStringLiteral("Fridge");
            fridge.loggingInterval = 3; // 1 min
            for (const int days : {-7, 0})
                QVERIFY(archive
                            ->importDataSet(2, "Fridge", steadyDataSet(RecordingStart.addDays(days), 180, 60, days),
                                            fridge, provenance)
                            .ok());
            Configuration store;
            store.deviceId = QStringLiteral("Store");
            store.loggingInterval = 4; // 5 min
            QVERIFY(
                archive->importDataSet(2, "Store", steadyDataSet(RecordingStart, 36, 300, 5), store, provenance).ok());
        }
        MainWindow w;
        w.useArchive(locationResult(location));
        invoke(w, "on_p1_GraphButton_clicked");
        MainWindowTestAccess a(w);
        const auto settleAll = [&] {
            QCoreApplication::processEvents();
            while (a.backgroundJobs() > 0 || w.archiveBusy())
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
            QCoreApplication::processEvents();
        };
        const QDateTime to = RecordingStart.addSecs(2 * 3600);
        const auto compare = [&](int shiftDays) {
            w.dialogs.exec = [&, shiftDays](QDialog &dialog) {
                auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("archiveLoggers"));
                const int fridgeRow = tableText(table, 0, 1).startsWith("Fridge") ? 0 : 1;
                table->selectRow(1 - fridgeRow);
                table->selectionModel()->select(table->model()->index(fridgeRow, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
                table->setCurrentCell(fridgeRow, 0, QItemSelectionModel::NoUpdate);
                dialog.findChild<QDateTimeEdit *>(QStringLiteral("archiveFrom"))->setDateTime(RecordingStart);
                dialog.findChild<QDateTimeEdit *>(QStringLiteral("archiveTo"))->setDateTime(to);
                dialog.findChild<QSpinBox *>(QStringLiteral("archiveShiftBy"))->setValue(shiftDays);
                dialog.findChild<QPushButton *>(QStringLiteral("archiveCompareButton"))->click();
                settleArchive(w);
                return dialog.result();
            };
            child<QPushButton>(w, "p2_ArchiveButton")->click();
            settleAll();
        };
        QTemporaryDir folder;
        QString reportPath;
        w.dialogs.reportFileName = [&](QWidget *, const QString &, const QString &) { return reportPath; };
        const auto pdfText = [&](const QString &path) {
            QProcess text;
            text.start(pdftotext, {"-layout", path, "-"});
            return text.waitForFinished(30000) ? QString::fromUtf8(text.readAllStandardOutput()) : QString();
        };

        compare(0);
        auto *graph = child<PlotterWidget>(w, "TempHumiGraph");
        QVERIFY(graph->isComparing());
        QStringList legends;
        for (const LoggerComparison::Curve &curve : graph->comparison().curves())
            legends << curve.legend;
        QCOMPARE(legends.size(), 2);
        auto *report = child<QPushButton>(w, "p2_ReportButton");
        QVERIFY(report->isEnabled());
        QVERIFY(report->toolTip().contains("mapping report"));
        QStringList command{"report",
                            "-o",
                            folder.filePath("cli.svg"),
                            "--archive",
                            location.engine == ArchiveEngine::SQLite ? location.path : location.displayName(),
                            "--from",
                            RecordingStart.toString("yyyy-MM-dd hh:mm:ss"),
                            "--to",
                            to.toString("yyyy-MM-dd hh:mm:ss"),
                            "--site",
                            "Cold room 2"};
        // The legend names the site too; the report's title names it once.
        for (const QString &legend : legends)
            command << "--logger" << legend.section(" (", 0, 0);
        QBuffer out;
        QBuffer err;
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        CommandLine::Environment env;
        env.out = &out;
        env.err = &err;
        // The command line's first, so that both are made from the event the comparison was read after.
        QVERIFY2(CommandLine::run(command, env) == 0, err.data().constData());
        reportPath = folder.filePath("window.svg");
        report->click();
        settleAll();
        const QByteArray svg = readFile(folder.filePath("window.svg"));
        QVERIFY(svg.contains("Store") && svg.contains("Cold room 2"));
        QCOMPARE(svg, readFile(folder.filePath("cli.svg")));

        // The week before beside this one: written and printed alike, named as in the legend.
        compare(-7);
        QCOMPARE(graph->comparison().curves().size(), 3);
        reportPath = folder.filePath("shifted.pdf");
        report->click();
        settleAll();
        const QString printed = folder.filePath("printed.pdf");
        w.dialogs.print = [&](QWidget *, QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(printed);
            return true;
        };
        child<QPushButton>(w, "p2_PrintButton")->click();
        settleAll();
        for (const QString &path : {reportPath, printed}) {
            const QString text = pdfText(path);
            QVERIFY2(text.contains(QString::fromUtf8("Fridge \u22127 d")), qPrintable(path + ":\n" + text));
            QVERIFY2(text.contains("Store") && text.contains("3 loggers"), qPrintable(text));
        }

        // Each report written is one event of every curve's range; the shifted curve's is the
        // logger's own week before, so that its samples verify as the archive holds them.
        QString error;
        const std::unique_ptr<Archive> archive = Archive::open(location, &error);
        QVERIFY2(archive, qPrintable(error));
        const QVector<AuditEvent> trail = archive->auditTrail().items;
        QCOMPARE(trail.last().kind, AuditKind::ReportWritten);
        const QJsonObject details = QJsonDocument::fromJson(trail.last().details.toUtf8()).object();
        QCOMPARE(details["file"].toString(), QString("shifted.pdf"));
        QStringList ranges;
        for (const QJsonValue &range : details["loggers"].toArray())
            ranges << range["logger"].toString() + " " + range["from"].toString();
        const QString stamp = QStringLiteral("yyyy-MM-dd hh:mm:ss");
        QCOMPARE(ranges,
                 QStringList({"Fridge " + RecordingStart.toString(stamp), "Store " + RecordingStart.toString(stamp),
                              "Fridge " + RecordingStart.addDays(-7).toString(stamp)}));
        QCOMPARE(trail.at(trail.size() - 2).kind, AuditKind::ReportWritten); // window.svg
        const auto verify = [&](const QString &path) {
            QBuffer said;
            said.open(QIODevice::WriteOnly);
            CommandLine::Environment verifying;
            verifying.out = &said;
            verifying.err = &err;
            const int code = CommandLine::run(
                {"verify", "--archive",
                 location.engine == ArchiveEngine::SQLite ? location.path : location.displayName(), path},
                verifying);
            return qMakePair(code, QString::fromUtf8(said.data()));
        };
        for (const QString &path : {folder.filePath("window.svg"), reportPath}) {
            const auto verified = verify(path);
            QVERIFY2(verified.first == 0, qPrintable(verified.second));
            QVERIFY2(verified.second.endsWith(", its samples unchanged\n"), qPrintable(verified.second));
        }
        QVERIFY(
            verify(reportPath)
                .second.contains(QStringLiteral(", Fridge %1 to ").arg(RecordingStart.addDays(-7).toString(stamp))));
    }

    // A download not saved yet is asked about before "Show" replaces it, as before an opened file.
    void showAsksBeforeUnsavedDataGoes()
    {
        const ArchiveLocation location = scratch.fresh(engine);
        LoggerFixture bus;
        SimulatedLogger &logger = bus.plug(1);
        plantRecording(logger, 0, 100);
        MainWindow w;
        w.useArchive(locationResult(location));
        invoke(w, "checkUSBdevice");
        download(w);
        QMessageBox::StandardButton answer = QMessageBox::Cancel;
        QStringList asked;
        w.dialogs.message = [&](QWidget *, QMessageBox::Icon, const QString &, const QString &text,
                                QMessageBox::StandardButtons) {
            asked << text;
            return answer;
        };
        w.dialogs.exec = [&](QDialog &dialog) {
            auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("archiveLoggers"));
            table->selectRow(0);
            dialog.findChild<QDateTimeEdit *>(QStringLiteral("archiveFrom"))
                ->setDateTime(RecordingStart.addSecs(600 * 90));
            dialog.findChild<QPushButton *>(QStringLiteral("archiveShowButton"))->click();
            settleArchive(w);
            return dialog.result();
        };
        MainWindowTestAccess a(w);
        auto *button = child<QPushButton>(w, "p2_ArchiveButton");
        button->click();
        QCOMPARE(asked, QStringList({"The logged data have not been saved. Save them first?"}));
        QCOMPARE(a.loggedData().size(), 100);

        answer = QMessageBox::Discard;
        button->click();
        QCOMPARE(asked.size(), 2);
        QCOMPARE(a.loggedData().size(), 10);
        QCOMPARE(a.loggedData().timeStamps().first(), RecordingStart.addSecs(600 * 90));
    }

    // "Import files…" imports each file chosen and says what each did; one that cannot be read
    // does not keep the others out, one cut short by an empty line keeps its rows before it.
    void dialogImportsFiles()
    {
        const ArchiveLocation location = scratch.fresh(engine);
        QTemporaryDir folder;
        const QString good = folder.filePath(QStringLiteral("good.csv"));
        Configuration attic;
        attic.deviceId = QStringLiteral("Attic");
        const LoggedData data = steadyDataSet(RecordingStart, 3);
        QFile file(good);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            writeDataFile(1, attic, data.timeStamps(), data.temperatures(), data.humidities(), data.dewPoints()));
        file.close();
        const QString cut = folder.filePath(QStringLiteral("cut.csv"));
        QList<QByteArray> lines = readFile(good).split('\n');
        lines.insert(18, "\r"); // after the first row
        writeFile(cut, lines.join('\n'));

        MainWindow w;
        w.useArchive(locationResult(location));
        w.dialogs.openFileNames = [&](QWidget *, const QString &, const QString &) {
            return QStringList({good, folder.filePath(QStringLiteral("missing.csv")), cut});
        };
        QString status;
        int rows = 0;
        w.dialogs.exec = [&](QDialog &dialog) {
            dialog.findChild<QPushButton *>(QStringLiteral("archiveImportButton"))->click();
            settleArchive(w);
            status = dialog.findChild<QLabel *>(QStringLiteral("archiveStatus"))->text();
            rows = dialog.findChild<QTableWidget *>(QStringLiteral("archiveLoggers"))->rowCount();
            return int(QDialog::Rejected);
        };
        child<QPushButton>(w, "p2_ArchiveButton")->click();
        QVERIFY2(status.startsWith(QLatin1String("Imported 2 of 3 files, 4 samples: 3 new, 1 already there\n")),
                 qPrintable(status));
        QVERIFY2(status.contains(QLatin1String("missing.csv")), qPrintable(status));
        QVERIFY2(status.endsWith(cut + ": line 19 is not a sample row; the 2 lines after it were not read"),
                 qPrintable(status));
        QCOMPARE(rows, 1);
        QCOMPARE(onlyLogger(location).name, QStringLiteral("Attic"));
        QVERIFY(MainWindowTestAccess(w).loggedData().isEmpty());
    }

    // An archive that is not there yet is neither said to be missing nor made by looking into it;
    // the first download makes it.
    void missingArchiveMadeByTheFirstDownload()
    {
        if (engine != SQLite)
            QSKIP("a server's database is not made by the window");
        QTemporaryDir folder;
        ArchiveLocation location;
        location.engine = ArchiveEngine::SQLite;
        location.path = folder.filePath(QStringLiteral("new/archive.sqlite"));
        LoggerFixture bus;
        SimulatedLogger &logger = bus.plug(1);
        plantRecording(logger, 0, 20);
        MainWindow w;
        w.useArchive(locationResult(location));
        settleArchive(w);
        QCOMPARE(notice(w), QString());
        QString status;
        int rows = -1;
        w.dialogs.exec = [&](QDialog &dialog) {
            settleArchive(w);
            status = dialog.findChild<QLabel *>(QStringLiteral("archiveStatus"))->text();
            rows = dialog.findChild<QTableWidget *>(QStringLiteral("archiveLoggers"))->rowCount();
            return int(QDialog::Rejected);
        };
        child<QPushButton>(w, "p2_ArchiveButton")->click();
        QCOMPARE(status, QStringLiteral("The archive holds no logger yet."));
        QCOMPARE(rows, 0);
        QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("new"))));

        invoke(w, "checkUSBdevice");
        download(w);
        QCOMPARE(notice(w), QStringLiteral("Archived 20 samples: 20 new, 0 already there"));
        QCOMPARE(onlyLogger(location).samples, qint64(20));
    }

    // Without an archive the window is as it was: no notice, the button disabled; a location that
    // cannot be understood is said once, without the password it carried.
    void withoutArchive_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("said");
        QTest::newRow("off") << "off" << false;
        QTest::newRow("password in the URL") << "postgresql://writer:s3cret@db.example/site" << true;
    }

    void withoutArchive()
    {
        QFETCH_GLOBAL(QString, engine);
        if (engine != SQLite)
            QSKIP("no archive is opened: one engine is enough");
        QFETCH(QString, setting);
        QFETCH(bool, said);
        QProcessEnvironment environment;
        environment.insert(ArchiveEnvironmentVariable, setting);
        LoggerFixture bus;
        SimulatedLogger &logger = bus.plug(1);
        plantRecording(logger, 0, 20);
        MainWindow w;
        w.useArchive(resolveArchiveLocation(QString(), environment));
        invoke(w, "checkUSBdevice");
        download(w);
        QCOMPARE(MainWindowTestAccess(w).loggedData().size(), 20);
        QVERIFY(!child<QPushButton>(w, "p2_ArchiveButton")->isEnabled());
        QCOMPARE(!notice(w).isEmpty(), said);
        if (said) {
            QVERIFY(noticeIsFailure(w));
            QVERIFY2(!notice(w).contains(QLatin1String("s3cret")), qPrintable(notice(w)));
        }
    }

    // The window's command line names the archive as the command line's does.
    void archiveOnTheCommandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("wrong");
        QTest::addColumn<QString>("site");
        QTest::newRow("none") << QStringList() << ""
                              << "" << false << QString();
        QTest::newRow("a path") << QStringList{"--archive", "/srv/a.sqlite", "run.csv"} << "/srv/a.sqlite"
                                << "run.csv" << false << QString();
        QTest::newRow("joined") << QStringList{"--archive=off"} << "off"
                                << "" << false << QString();
        QTest::newRow("no value") << QStringList{"--archive"} << ""
                                  << "" << true << QString();
        QTest::newRow("a site") << QStringList{"--site", "lyon-3", "--archive=off"} << "off"
                                << "" << false << "lyon-3";
        QTest::newRow("a site joined") << QStringList{"--site=lyon-3", "run.csv"} << ""
                                       << "run.csv" << false << "lyon-3";
        QTest::newRow("a site without its name") << QStringList{"--site"} << ""
                                                 << "" << true << QString();
    }

    void archiveOnTheCommandLine()
    {
        QFETCH_GLOBAL(QString, engine);
        if (engine != SQLite)
            QSKIP("no archive is opened: one engine is enough");
        QFETCH(QStringList, arguments);
        QFETCH(QString, archive);
        QFETCH(QString, file);
        QFETCH(bool, wrong);
        QFETCH(QString, site);
        const StartupArguments parsed = parseStartupArguments(arguments);
        QCOMPARE(parsed.action == StartupArguments::WrongUsage, wrong);
        QCOMPARE(parsed.archive, archive);
        QCOMPARE(parsed.file, file);
        QCOMPARE(parsed.site, site);
        // The site named wins over DATALOGGER_SITE, which stands in for it when none is.
        QProcessEnvironment environment;
        environment.insert("DATALOGGER_SITE", "oslo-1");
        QCOMPARE(resolveArchiveSite(parsed.site, environment), site.isNull() ? QString("oslo-1") : site);
        QVERIFY(resolveArchiveSite(parsed.site, QProcessEnvironment()) == site);
    }

    // The archive's work runs on a thread of its own, and the window takes the result on its own.
    // What the window writes is an event of the trail: a report of the download on screen names
    // that download's event, a saved file is an export, a configure keeps the settings and clocks.
    void reportSaveAndConfigureRecorded()
    {
        const ArchiveLocation location = scratch.fresh(engine);
        LoggerFixture bus;
        SimulatedLogger &logger = bus.plug(1);
        plantRecording(logger, 0, 12);
        MainWindow w;
        w.dialogs.message = [](QWidget *, QMessageBox::Icon, const QString &, const QString &,
                               QMessageBox::StandardButtons) { return QMessageBox::Ok; };
        w.useArchive(locationResult(location));
        invoke(w, "checkUSBdevice");
        download(w);
        // Of the download as the archive keeps it (six significant digits), whatever the logger gave.
        QString digest;
        {
            QString error;
            const std::unique_ptr<Archive> archive = Archive::open(location, &error);
            QVERIFY2(archive, qPrintable(error));
            RangeQuery greenhouse;
            greenhouse.loggerName = QStringLiteral("Greenhouse");
            digest = samplesDigest(archive->range(greenhouse).data);
        }
        SamplesDigester onScreen;
        onScreen.add(MainWindowTestAccess(w).loggedData());
        QCOMPARE(onScreen.result(), digest);

        QTemporaryDir folder;
        const QString report = folder.filePath(QStringLiteral("greenhouse.pdf"));
        const QString saved = folder.filePath(QStringLiteral("greenhouse.csv"));
        w.dialogs.reportFileName = [&report](QWidget *, const QString &, const QString &) { return report; };
        w.dialogs.saveFileName = [&saved](QWidget *, const QString &, const QString &) { return saved; };
        w.dialogs.exec = [](QDialog &dialog) {
            dialog.findChild<QCheckBox *>(QStringLiteral("reportSignBox"))->setChecked(false);
            return int(QDialog::Accepted);
        };
        child<QPushButton>(w, "p2_ReportButton")->click();
        settleArchive(w);
        QCOMPARE(notice(w), QStringLiteral("Report written to %1").arg(report));
        invoke(w, "on_p2_SaveButton_clicked");
        settleArchive(w);
        invoke(w, "on_configureDevicePushButton_clicked");
        settleArchive(w);

        QString error;
        const std::unique_ptr<Archive> archive = Archive::open(location, &error);
        QVERIFY2(archive, qPrintable(error));
        const QVector<AuditEvent> trail = archive->auditTrail().items;
        QStringList kinds;
        for (const AuditEvent &event : trail)
            kinds << event.kind;
        QCOMPARE(kinds, QStringList({"migration", "download", "report", "export", "configure"}));
        const auto details = [&](int i) { return QJsonDocument::fromJson(trail.at(i).details.toUtf8()).object(); };
        const auto sha256 = [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(
                       QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex())
                                                  : QString();
        };
        for (const auto &[i, path] : {std::pair<int, QString>{2, report}, {3, saved}}) {
            const QJsonObject written = details(i);
            QCOMPARE(written["file"].toString(), QFileInfo(path).fileName());
            QCOMPARE(written["sha256"].toString(), sha256(path));
            QCOMPARE(written["logger"].toString(), QStringLiteral("Greenhouse"));
            QCOMPARE(written["samples"].toInt(), 12);
            QCOMPARE(written["samples_sha256"].toString(), digest);
            QCOMPARE(written["made_from"].toInt(), 2);
            QCOMPARE(written["made_from_hash"].toString(), trail.at(1).hash);
        }
        QCOMPARE(details(2)["from"].toString(), QStringLiteral("2026-03-01 08:00:00"));
        QCOMPARE(details(2)["to"].toString(), QStringLiteral("2026-03-01 09:50:00"));
        const QJsonObject configure = details(4);
        QCOMPARE(configure["logger"].toString(), QStringLiteral("Greenhouse"));
        QCOMPARE(configure["settings"]["device_name"].toString(), QStringLiteral("Greenhouse"));
        QCOMPARE(configure["settings"]["interval"].toString(), combo(w, "loggingIntervalMaskComboBox")->currentText());
        QCOMPARE(configure["clock_after"].toString(), QStringLiteral("2026-03-02 09:00:00"));
        QVERIFY(!configure["clock_before"].toString().isEmpty());
        QVERIFY(archive->verify().intact());
    }

    // The Report dialog signs with a key and certificate chosen once, remembered by their paths;
    // the passphrase is asked for each time and kept nowhere.
    void reportSignedWithTheChosenKey()
    {
        if (QStandardPaths::findExecutable("pdfsig").isEmpty())
            QSKIP("pdfsig (poppler-utils) is not installed");
        QSettings(QSettings::IniFormat, QSettings::UserScope, "datalogger", "datalogger").clear();
        const QTemporaryDir keys;
        const SigningTesting::IdentityFiles identity =
            SigningTesting::writeIdentity(keys, SigningTesting::KeyType::Ec, "cold chain");
        const ArchiveLocation location = scratch.fresh(engine);
        LoggerFixture bus;
        SimulatedLogger &logger = bus.plug(1);
        plantRecording(logger, 0, 12);
        MainWindow w;
        w.useArchive(locationResult(location));
        invoke(w, "checkUSBdevice");
        download(w);

        QTemporaryDir folder;
        QString report;
        w.dialogs.reportFileName = [&report](QWidget *, const QString &, const QString &) { return report; };
        QStringList chosen{identity.key, identity.certificate};
        w.dialogs.openFileName = [&chosen](QWidget *, const QString &, const QString &) { return chosen.takeFirst(); };
        QStringList shownPaths;
        bool sign = true;
        w.dialogs.exec = [&](QDialog &dialog) {
            shownPaths << dialog.findChild<QLineEdit *>(QStringLiteral("reportSigningKey"))->text();
            if (!chosen.isEmpty()) {
                dialog.findChild<QPushButton *>(QStringLiteral("reportChooseKey"))->click();
                dialog.findChild<QPushButton *>(QStringLiteral("reportChooseCertificate"))->click();
            }
            dialog.findChild<QCheckBox *>(QStringLiteral("reportSignBox"))->setChecked(sign);
            return int(QDialog::Accepted);
        };
        QByteArray typed = "cold chain";
        int asked = 0;
        w.dialogs.passphrase = [&](QWidget *, const QString &key, QByteArray &passphrase) {
            ++asked;
            passphrase = typed;
            return key == identity.key;
        };

        report = folder.filePath(QStringLiteral("first.pdf"));
        child<QPushButton>(w, "p2_ReportButton")->click();
        settleArchive(w);
        QCOMPARE(notice(w), QStringLiteral("Report written to %1").arg(report));
        QVERIFY2(SigningTesting::validSignature(SigningTesting::pdfsig(report)),
                 qPrintable(SigningTesting::pdfsig(report).text));
        // The second report finds the files chosen before and asks for the passphrase again.
        const QString second = folder.filePath(QStringLiteral("second.pdf"));
        report = second;
        child<QPushButton>(w, "p2_ReportButton")->click();
        settleArchive(w);
        QVERIFY(SigningTesting::validSignature(SigningTesting::pdfsig(second)));
        QCOMPARE(shownPaths, QStringList({QString(), identity.key}));
        QCOMPARE(asked, 2);
        // A wrong passphrase writes nothing.
        typed = "warm chain";
        report = folder.filePath(QStringLiteral("refused.pdf"));
        child<QPushButton>(w, "p2_ReportButton")->click();
        settleArchive(w);
        QVERIFY2(notice(w).startsWith(QLatin1String("No report written: ")), qPrintable(notice(w)));
        QVERIFY(noticeIsFailure(w));
        QVERIFY(!QFile::exists(report));

        // The settings hold the two paths, nothing of the key or its passphrase.
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, "datalogger", "datalogger");
        QCOMPARE(settings.value("report/signingKey").toString(), identity.key);
        QCOMPARE(settings.value("report/signingCertificate").toString(), identity.certificate);
        QFile stored(settings.fileName());
        QVERIFY(stored.open(QIODevice::ReadOnly));
        const QByteArray text = stored.readAll();
        QVERIFY(!text.contains("cold chain") && !text.contains("PRIVATE KEY"));

        // What the trail recorded is the signed file, byte for byte.
        QString error;
        const std::unique_ptr<Archive> archive = Archive::open(location, &error);
        QVERIFY2(archive, qPrintable(error));
        const QVector<AuditEvent> trail = archive->auditTrail().items;
        QCOMPARE(trail.size(), 4);
        QFile file(second);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(trail.last().details.toUtf8()).object()["sha256"].toString(),
                 QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()));
    }

    void jobsRunOffTheGuiThread()
    {
        ArchiveLink link;
        link.setLocation(scratch.fresh(engine));
        link.startThread();
        QThread *ranOn = nullptr;
        QThread *appliedOn = nullptr;
        QSignalSpy idle(&link, &ArchiveLink::idle);
        link.post([&ranOn, &appliedOn](Archive *archive, const QString &) -> ArchiveLink::Apply {
            ranOn = archive ? QThread::currentThread() : nullptr;
            return [&appliedOn] { appliedOn = QThread::currentThread(); };
        });
        QVERIFY(idle.wait(30000));
        QVERIFY(ranOn != nullptr);
        QVERIFY(ranOn != QThread::currentThread());
        QCOMPARE(appliedOn, QThread::currentThread());
    }

private:
    QString engine;
    ScratchArchives scratch;
    std::unique_ptr<PinnedWindowTime> pinned;
};

QTEST_MAIN(ArchiveWindowTest)
#include "tst_archivewindow.moc"
