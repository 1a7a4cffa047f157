// The workflows the logger thread runs, without a window: flash maintenance, the clock and status
// reads, one live sample. Against the simulated logger, with the PC clock pinned and the waits
// recorded instead of slept.
#include <QtTest>

#include <memory>

#include "app/session/configurationreader.h"
#include "app/session/flashmaintenance.h"
#include "app/session/livesampler.h"
#include "app/session/statusreader.h"
#include "data/conversions.h"
#include "device/bkhid.h"
#include "loggerfixture.h"
#include "windowharness.h"

namespace {

// With the PC clock pinned here, expected times can be written as offsets from this constant, such
// as 11:58:30 for a logger 90 seconds behind.
const QDateTime Now(QDate(2024, 3, 1), QTime(12, 0, 0));
// These two bytes must survive the erase of the sector that holds the calibration copies. The
// erase test pairs this one with the copy at 0x7A and the humidity one with the copy at 0x75.
constexpr quint32 TemperatureBackup = 0x7FFFFF;
constexpr quint32 HumidityBackup = 0x7FFFFE;

// Counts the hid_write entries in the call log, one per exchange. Tests clear the log after
// openDevice() so that the exchanges of opening are not counted.
int writes(const LoggerFixture &bus)
{
    return int(bus.calls().count(QStringLiteral("hid_write")));
}

} // namespace

class LoggerWorkflowsTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and each data row, so every one starts with an empty list of recorded
    // waits.
    void init()
    {
        pinned = std::make_unique<PinnedWindowTime>(Now);
        QLoggingCategory::setFilterRules("default.debug=false");
    }
    void cleanup()
    {
        QLoggingCategory::setFilterRules(QString());
        // QtTest calls cleanup() after a failed check too, so the pin does not outlive its test.
        pinned.reset();
    }

    void eraseKeepsCalibrationAndWaitsForEachSector();
    void interruptedEraseKeepsCalibration();
    void flashBusyForEverEndsAfterItsPolls();
    void unpluggedDuringEraseStopsAtTheFailedPoll();

    void statusReadingsAndTheirTexts_data();
    void statusReadingsAndTheirTexts();
    void clockProbeAndLoggerTime();
    void configurationAloneAndSamplesHeld_data();
    void configurationAloneAndSamplesHeld();

    void liveSample();
    void liveSampleWithoutSensorChip();
    void liveSampleOfALostLogger();

private:
    std::unique_ptr<PinnedWindowTime> pinned;
};

// Covers the undisturbed erase. Sector 7, where the backups go, is erased first and the rest
// follow, so the backups are in place before sector 0 takes the copies with it.
void LoggerWorkflowsTest::eraseKeepsCalibrationAndWaitsForEachSector()
{
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(1);
    logger.setCalibration(3, 15);
    logger.plantSamples(QByteArray(64, char(0x12)));
    logger.eraseBusyPolls = 2;
    // Ten bytes from 0x75 reach to 0x7E, so they include both copies, at 0x75 and 0x7A. They are
    // read before the erase to have something to compare with.
    const QByteArray calibration = logger.readFlash(0x75, 10);
    QVERIFY(BKHID.openDevice());

    FlashMaintenance(BKHID).cleanData();

    QCOMPARE(logger.erasedSectors, QList<int>({7, 0, 1, 2, 3, 4, 5, 6}));
    QCOMPARE(logger.readFlash(0x75, 10), calibration);
    QCOMPARE(logger.flashByte(TemperatureBackup), logger.flashByte(0x7A));
    QCOMPARE(logger.flashByte(HumidityBackup), logger.flashByte(0x75));
    // Erased flash reads as 0xFF.
    QCOMPARE(logger.readFlash(0x80, 64), QByteArray(64, char(0xFF)));
    QCOMPARE(logger.dataPointerResets, 1);
    // Two busy polls and the ready one per sector, each after its wait.
    QCOMPARE(pinned->sleeps.calls, QList<int>(8 * 3, FlashMaintenance::PollMs));
}

void LoggerWorkflowsTest::interruptedEraseKeepsCalibration()
{
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(1);
    logger.setCalibration(3, 15);
    const QByteArray calibration = logger.readFlash(0x75, 10);
    QVERIFY(BKHID.openDevice());

    // Pulled once sector 0, which holds the copies, is erased: only the backups keep the offsets.
    const auto pullAfterSectorZero = [&] {
        // The erase runs sector 7 and then sector 0, so a list of two means both are gone. The
        // callback returns false to let the erase go on; returning true asks it to stop, as the
        // last part of this test does.
        if (logger.erasedSectors.size() == 2)
            bus.unplug(logger);
        return false;
    };
    FlashMaintenance(BKHID, pullAfterSectorZero).cleanData();
    QVERIFY(BKHID.linkFailed());
    QCOMPARE(logger.erasedSectors, QList<int>({7, 0}));
    QVERIFY(logger.readFlash(0x75, 10) != calibration);

    // The next erase finds the backups and restores the copies from them.
    bus.replug(logger);
    QVERIFY(BKHID.openDevice());
    // Emptied so that the list below shows the second run alone.
    logger.erasedSectors.clear();
    FlashMaintenance(BKHID).cleanData();
    // The order differs from a normal run: sector 7 now goes last, because it holds the only good
    // calibration while sector 0 is erased.
    QCOMPARE(logger.erasedSectors, QList<int>({0, 1, 2, 3, 4, 5, 6, 7}));
    QCOMPARE(logger.readFlash(0x75, 10), calibration);

    // Stopped before it starts: not one sector, and the copies stay.
    logger.erasedSectors.clear();
    FlashMaintenance(BKHID, [] { return true; }).eraseFlash();
    QVERIFY(logger.erasedSectors.isEmpty());
    QCOMPARE(logger.readFlash(0x75, 10), calibration);
}

// waitFlashReady() returns the number of polls it made, which lets the test tell a flash that was
// ready at once from one that was given up on.
void LoggerWorkflowsTest::flashBusyForEverEndsAfterItsPolls()
{
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(1);
    logger.eraseBusyPolls = 1000;
    QVERIFY(BKHID.openDevice());
    bus.clearLog();

    FlashMaintenance flash(BKHID);
    QCOMPARE(flash.waitFlashReady(), 1); // no erase asked for: ready at the first poll
    // Makes the flash busy without an erase. The number has to stay above PollRounds, or the wait
    // would end because the flash became ready and not because the polls ran out.
    logger.busyPollsLeft = 1000;
    QCOMPARE(flash.waitFlashReady(), FlashMaintenance::PollRounds);
    // One wait from the first call and PollRounds from the second.
    QCOMPARE(pinned->sleeps.calls.size(), 1 + FlashMaintenance::PollRounds);
}

void LoggerWorkflowsTest::unpluggedDuringEraseStopsAtTheFailedPoll()
{
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(1);
    logger.setCalibration(3, 15);
    logger.eraseBusyPolls = 5;
    QVERIFY(BKHID.openDevice());
    bus.clearLog();
    // Pulled after the second busy poll of the first sector: the third poll fails.
    const auto pullAtSecondPoll = [&] {
        // Each poll is preceded by a recorded wait, so two waits stand for two polls. With five
        // busy polls set, the sector is still busy when the logger goes.
        if (pinned->sleeps.calls.size() == 2)
            bus.unplug(logger);
        return false;
    };

    FlashMaintenance(BKHID, pullAtSecondPoll).cleanData();

    QVERIFY(BKHID.linkFailed());
    QCOMPARE(logger.erasedSectors, QList<int>({7}));
    // The failed write is the last exchange in the log, so nothing was sent after it.
    QCOMPARE(bus.exchanges().last().writeResult, -1);
    // A failed link answers nothing: no wait for the sectors after it.
    QCOMPARE(pinned->sleeps.calls.size(), 3);
}

void LoggerWorkflowsTest::statusReadingsAndTheirTexts_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("charged");
    QTest::addColumn<bool>("lowBattery");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QString>("charger");

    // The firmware text is the major number followed by two digits for each of the other two: 2, 1
    // and 3 give "20103".
    QTest::newRow("model 3, charged, low battery") << 3 << 2 << 1 << true << true << "20103"
                                                   << "Fully Charged";
    QTest::newRow("model 1, charging") << 1 << 5 << 0 << false << true << "50103"
                                       << "Not Fully Charged";
    // Major version 1 reports no status, so the display is not shown and both texts stay empty.
    QTest::newRow("firmware without status") << 1 << 1 << 0 << false << false << ""
                                             << "";
}

void LoggerWorkflowsTest::statusReadingsAndTheirTexts()
{
    QFETCH(int, model);
    QFETCH(int, major);
    QFETCH(int, charged);
    QFETCH(bool, lowBattery);
    QFETCH(bool, shown);
    QFETCH(QString, firmware);
    QFETCH(QString, charger);
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(model);
    logger.firmware[0] = uint8_t(major);
    logger.firmware[1] = 1;
    logger.firmware[2] = 3;
    logger.fullyCharged = uint8_t(charged);
    logger.batteryWord = 0x0C34;
    // The low battery mark is a flash byte: 0x00 sets it, and the erased value 0xFF means no
    // warning.
    logger.setFlash(0x7F, QByteArray(1, lowBattery ? char(0x00) : char(0xFF)));
    QVERIFY(BKHID.openDevice());
    bus.clearLog();

    const StatusReadings status = LoggerStatusReader(BKHID).readStatus();
    // The whole status has to fit in three exchanges.
    QCOMPARE(writes(bus), 3);
    QCOMPARE(int(status.major), major);
    QCOMPARE(status.batteryWord, uint16_t(0x0C34));
    QCOMPARE(int(status.chargeState), charged);

    const StatusDisplay display = LoggerStatusReader::display(status, model);
    QCOMPARE(display.shown, shown);
    QCOMPARE(display.firmware, firmware);
    QCOMPARE(display.charger, charger);
    QCOMPARE(display.lowBattery, shown && lowBattery);
    if (shown) {
        // The expected level comes from the same conversion functions, so this proves that the
        // display uses them with the right model and raw word, not that their figures are right.
        const BatteryDisplay battery = batteryDisplay(model, batteryLevelValue(model, 0x0C34));
        QVERIFY(display.batteryShown);
        QCOMPARE(display.battery.percent, battery.percent);
        QCOMPARE(display.battery.warning, battery.warning);
    }
}

void LoggerWorkflowsTest::clockProbeAndLoggerTime()
{
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(1);
    // The logger is set apart from the pinned PC time, so a reader that returned the PC clock by
    // mistake would fail.
    logger.setClock(Now.addSecs(-90));
    QVERIFY(BKHID.openDevice());

    LoggerStatusReader reader(BKHID);
    QVERIFY(reader.probe());
    QCOMPARE(reader.loggerTime(), Now.addSecs(-90));

    bus.unplug(logger);
    // The device is not closed first: the probe itself has to notice that the logger has gone.
    QVERIFY(!reader.probe());
}

void LoggerWorkflowsTest::configurationAloneAndSamplesHeld_data()
{
    QTest::addColumn<bool>("recorded");
    QTest::newRow("fresh from the factory") << false;
    QTest::newRow("configured and recording") << true;
}

// The command line's read-out: the configuration record without the window's memory dump, and
// whether the sample memory holds anything.
void LoggerWorkflowsTest::configurationAloneAndSamplesHeld()
{
    QFETCH(bool, recorded);
    LoggerFixture bus;
    if (recorded)
        bus.plugWithRecording(1, Now, 1);
    else
        bus.plug(1);
    QVERIFY(BKHID.openDevice());
    bus.clearLog();

    const ConfigurationRead alone = ConfigurationReader(BKHID).read(ConfigurationReader::MemoryDump::None);
    QCOMPARE(alone.decoded, recorded);
    QCOMPARE(alone.erased, !recorded);
    if (recorded)
        QCOMPARE(targetIdText(alone.config), QString("Greenhouse"));
    // Taken before holdsSamples(), which talks to the logger too and would raise the count. It is
    // also the baseline for the dump below.
    const int exchanges = writes(bus);
    QVERIFY2(exchanges <= 7, qPrintable(QString::number(exchanges))); // calibration and three blocks
    QCOMPARE(LoggerStatusReader(BKHID).holdsSamples(), recorded);

    bus.clearLog();
    const ConfigurationRead dumped = ConfigurationReader(BKHID).read();
    QCOMPARE(dumped.decoded, recorded);
    if (recorded)
        QVERIFY(writes(bus) > exchanges + 20); // the dump follows
}

void LoggerWorkflowsTest::liveSample()
{
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(1);
    logger.setCalibration(3, 15);
    // Negative on purpose, to check the sign. The bytes arrive low first, so -128 (0xFF80) is
    // 0x80, 0xFF and 256 (0x0100) is 0x00, 0x01. The z value is not set here and comes from the
    // simulator.
    logger.accel[0] = -128;
    QVERIFY(BKHID.openDevice());
    bus.clearLog();

    const LiveReading reading = LiveSampler(BKHID).take();

    QVERIFY(!reading.failed);
    QCOMPARE(reading.time, Now);
    QCOMPARE(reading.live.temperature, liveTemperature(logger.rawTemperature, BKHID.readTempCalibration()));
    QCOMPARE(reading.live.humidity, liveHumidity(logger.rawHumidity, BKHID.readHumiCalibration()));
    const uchar minus128[2] = {0x80, 0xFF};
    const uchar plus256[2] = {0x00, 0x01};
    QCOMPARE(reading.acceleration.x, accelerationAxis(minus128));
    QCOMPARE(reading.acceleration.z, accelerationAxis(plus256));
    // One wait per measurement of the sensor chip, none for the accelerometer.
    QCOMPARE(pinned->sleeps.calls, QList<int>({LiveSampler::MeasurementWaitMs, LiveSampler::MeasurementWaitMs}));
}

// A missing sensor chip is not a lost link: the sample succeeds with missingValue in both fields,
// and without a measurement there is nothing to wait for.
void LoggerWorkflowsTest::liveSampleWithoutSensorChip()
{
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(1);
    logger.sensorChipPresent = false;
    QVERIFY(BKHID.openDevice());

    const LiveReading reading = LiveSampler(BKHID).take();

    QVERIFY(!reading.failed);
    QCOMPARE(reading.live.temperature, missingValue);
    QCOMPARE(reading.live.humidity, missingValue);
    QVERIFY(pinned->sleeps.calls.isEmpty());
}

void LoggerWorkflowsTest::liveSampleOfALostLogger()
{
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(1);
    QVERIFY(BKHID.openDevice());
    bus.clearLog();
    // An undisturbed sample, taken only to learn how many exchanges one needs.
    LiveSampler(BKHID).take();
    const int exchanges = writes(bus);

    // Pulled at the first, a middle and the last exchange of the sample.
    for (const int k : {0, exchanges / 2, exchanges - 1}) {
        bus.replug(logger);
        QVERIFY(BKHID.openDevice());
        bus.clearLog();
        // The limit is an absolute count, so it is set after openDevice(), whose own exchanges are
        // then already included. With k = 0 the very first write of the sample fails, which is why
        // k + 1 writes are expected.
        logger.unplugAfterExchanges = logger.exchangeCount + k;
        QVERIFY2(LiveSampler(BKHID).take().failed, qPrintable(QString::number(k)));
        QCOMPARE(writes(bus), k + 1);
        // Switches the trigger off, so that it cannot fire while the next round opens the device.
        logger.unplugAfterExchanges = -1;
    }
}

QTEST_MAIN(LoggerWorkflowsTest)
#include "tst_loggerworkflows.moc"
