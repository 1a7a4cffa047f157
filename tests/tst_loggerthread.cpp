// The window with its logger session on its own thread, against loggers that answer after a round
// trip: what the user may do while a job runs, unplugging mid-job and closing while busy. The
// other tests run the same jobs inline.
#include <QtTest>

#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include "data/datafile.h"
#include "demorecording.h"
#include "device/bkhid.h"
#include "device/loggerconfig.h"
#include "recordencoder.h"
#include "sensorraw.h"
#include "windowharness.h"

namespace {

const QDateTime RecordingStart(QDate(2024, 2, 28), QTime(8, 0, 0));
constexpr int PlantedSamples = 2000;

void plantRecords(SimulatedLogger &logger, int count)
{
    QList<RecordEncoder::Sample> samples;
    for (int i = 0; i < count; ++i)
        samples.append({RecordingStart.addSecs(60 * i), SensorRaw::fromCelsius(20.0 + (i % 40) / 10.0),
                        SensorRaw::fromHumidity(50.0 + (i % 30) / 10.0)});
    logger.plantSamples(RecordEncoder::records(samples));
}

// Runs the event loop until `done`, for at most `ms` of wall time.
bool runUntil(const std::function<bool()> &done, int ms = 60000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}

bool enabled(const MainWindow &w, const char *name)
{
    return child(w, name)->isEnabled();
}

// A window on the logger thread, with no timer of its own running: the test drives the ticks.
void startThreaded(MainWindow &w)
{
    w.startLoggerThread();
    child<QTimer>(w, "clockTimer")->stop();
    w.dialogs.message = [](QWidget *, QMessageBox::Icon, const QString &, const QString &,
                           QMessageBox::StandardButtons) { return QMessageBox::Ok; };
}

} // namespace

class LoggerThreadTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QLoggingCategory::setFilterRules("default.debug=false\nqt.core.qmetaobject.connectslotsbyname=false");
    }
    void cleanup() { QLoggingCategory::setFilterRules(QString()); }

    void downloadThenConfigure();
    void unplugMidDownloadRestartsFromTheTop();
    void closeWhileErasing();
    void saveRefusedAndOpenEndsTheDownload();
};

void LoggerThreadTest::downloadThenConfigure()
{
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(1);
    logger.setConfigurationImage(DemoRecording::configurationImage(1, RecordingStart));
    plantRecords(logger, PlantedSamples);
    logger.roundTripMs = 1;
    MainWindow w;
    MainWindowTestAccess a(w);
    startThreaded(w);

    invoke(w, "checkUSBdevice");
    QVERIFY(a.connected());
    QCOMPARE(child<QLineEdit>(w, "deviceIdLineEdit")->text(), QString("Greenhouse"));

    // The click returns at once; Read and Configure wait for the download's end.
    QMetaObject::invokeMethod(&w, "on_readDevicePushButton_clicked");
    QVERIFY(w.loggerBusy());
    QVERIFY(!enabled(w, "readDevicePushButton"));
    QVERIFY(!enabled(w, "configureDevicePushButton"));
    // The download goes on without waiting for the presence timer.
    invoke(w, "checkUSBdevice");
    QCOMPARE(a.loggedData().size(), PlantedSamples);
    QCOMPARE(a.loggedData().timeStamps().last(), RecordingStart.addSecs(60 * (PlantedSamples - 1)));
    QCOMPARE(child<QProgressBar>(w, "progressBar")->value(), 100);
    QVERIFY(enabled(w, "readDevicePushButton"));

    child<QLineEdit>(w, "deviceIdLineEdit")->setText("Threaded");
    QMetaObject::invokeMethod(&w, "on_configureDevicePushButton_clicked");
    QVERIFY(!enabled(w, "configureDevicePushButton"));
    QCOMPARE(child<QProgressBar>(w, "progressBar")->maximum(), 0); // busy
    settle(w);
    QCOMPARE(child<QProgressBar>(w, "progressBar")->maximum(), 100);
    QCOMPARE(logger.erasedSectors.size(), 8);
    QCOMPARE(targetIdText(decodeConfigImage(logger.configurationImage(), 0.0f, 0.0f)), QString("Threaded"));
    QVERIFY(a.loggedData().isEmpty());
    QVERIFY(a.downloadPending());
    invoke(w, "checkUSBdevice");
    QVERIFY(!a.downloadPending());
    QVERIFY(enabled(w, "configureDevicePushButton"));
}

void LoggerThreadTest::unplugMidDownloadRestartsFromTheTop()
{
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(1);
    plantRecords(logger, PlantedSamples);
    logger.roundTripMs = 1;
    MainWindow w;
    MainWindowTestAccess a(w);
    startThreaded(w);
    invoke(w, "checkUSBdevice");
    invoke(w, "on_readDevicePushButton_clicked");

    // Pulled while a tick's block reads are under way.
    QMetaObject::invokeMethod(&w, "checkUSBdevice");
    QVERIFY(runUntil([&] { return bus.exchanges().size() > 100; }));
    bus.unplug(logger);
    settle(w);
    QVERIFY(a.loggedData().size() < PlantedSamples);
    invoke(w, "checkUSBdevice");
    QVERIFY(!a.connected());
    QVERIFY(!enabled(w, "p2_connectDisplay"));

    bus.replug(logger);
    invoke(w, "checkUSBdevice");
    QVERIFY(a.connected());
    invoke(w, "checkUSBdevice");
    QVERIFY(!a.downloadPending());
    QCOMPARE(a.loggedData().size(), PlantedSamples);
    QCOMPARE(a.loggedData().timeStamps().first(), RecordingStart);
}

void LoggerThreadTest::closeWhileErasing()
{
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(1);
    logger.setConfigurationImage(DemoRecording::configurationImage(1, RecordingStart));
    logger.setCalibration(3, 15);
    const QByteArray calibration = logger.readFlash(0x75, 10);
    // Each sector stays busy far longer than the test may take.
    logger.eraseBusyMs = 60000;
    {
        MainWindow w;
        startThreaded(w);
        invoke(w, "checkUSBdevice");
        QMetaObject::invokeMethod(&w, "on_configureDevicePushButton_clicked");
        QVERIFY(runUntil([&] {
            bool erasing = false;
            SimulatedBus::withLoggers([&] { erasing = !logger.erasedSectors.isEmpty(); });
            return erasing;
        }));
    } // closed mid-erase: the worker stops at its next poll
    QCOMPARE(logger.erasedSectors.size(), 1);

    // The next configure finds the interrupted erase and keeps the calibration.
    logger.eraseBusyMs = 0;
    MainWindow w;
    MainWindowTestAccess a(w);
    startThreaded(w);
    invoke(w, "checkUSBdevice");
    invoke(w, "on_configureDevicePushButton_clicked");
    QCOMPARE(logger.readFlash(0x75, 10), calibration);
    QVERIFY(a.connected());
}

// The same rules hold inline; they are about the order of user actions, not about threads.
void LoggerThreadTest::saveRefusedAndOpenEndsTheDownload()
{
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(1);
    plantRecords(logger, PlantedSamples);
    MainWindow w;
    MainWindowTestAccess a(w);
    QTemporaryDir dir;
    const QString savePath = dir.filePath("partial.csv");
    const QString openPath = dir.filePath("three.csv");
    QStringList messages;
    w.dialogs.message = [&](QWidget *, QMessageBox::Icon, const QString &, const QString &text,
                            QMessageBox::StandardButtons) {
        messages << text;
        return QMessageBox::Ok;
    };
    w.dialogs.saveFileName = [&](QWidget *, const QString &, const QString &) { return savePath; };
    w.dialogs.openFileName = [&](QWidget *, const QString &, const QString &) { return openPath; };
    const QVector<QDateTime> times{RecordingStart, RecordingStart.addSecs(60), RecordingStart.addSecs(120)};
    QFile file(openPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(writeDataFile(1, Configuration(), times, {20, 21, 22}, {50, 51, 52}, {9, 10, 11}));
    file.close();

    invoke(w, "checkUSBdevice");
    invoke(w, "on_readDevicePushButton_clicked");
    invoke(w, "checkUSBdevice");
    QVERIFY(a.downloadPending());
    QVERIFY(!a.loggedData().isEmpty());

    invoke(w, "on_p2_SaveButton_clicked");
    QCOMPARE(messages.size(), 1);
    QVERIFY(!QFile::exists(savePath));

    invoke(w, "on_p2_OpenButton_clicked");
    QVERIFY(!a.downloadPending());
    invoke(w, "checkUSBdevice");
    QCOMPARE(a.loggedData().timeStamps(), times);
    invoke(w, "on_p2_SaveButton_clicked");
    QVERIFY(QFile::exists(savePath));
}

QTEST_MAIN(LoggerThreadTest)
#include "tst_loggerthread.moc"
