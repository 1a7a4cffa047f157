/*
 * Runs the main window's real-time sampling against a simulated logger and checks what is stored,
 * shown, waited for and traced. A test typically plugs a logger into the simulated bus, creates
 * the window and invokes checkUSBdevice to connect; values changed on the logger afterwards are
 * what the next sample reads. Slots are invoked by name, so a sample is taken on demand instead of
 * waiting for the timer. The clock is pinned around each test, which makes time stamps exact and
 * records sleeps as a list.
 */
#include <QtTest>

#include <QAbstractButton>
#include <QLineEdit>

#include <cmath>

#include "data/conversions.h"
#include "demorecording.h"
#include "device/bkhid.h"
#include "sensorraw.h"
#include "windowharness.h"

namespace {

QLineEdit *field(const MainWindow &w, const char *name)
{
    return child<QLineEdit>(w, name);
}

const QDateTime Now(QDate(2024, 3, 1), QTime(12, 34, 56));
// Planted in the fields before a sample, this tells a field that was never written from one that
// was written empty.
const QString Untouched = QStringLiteral("untouched");

// Readings pass through raw chip values and come back slightly off, hence the tolerance. A missing
// value matches only another missing value, and NaN matches nothing, so a NaN stored in place of a
// missing value fails.
bool near(float actual, float expected)
{
    if (expected == missingValue || actual == missingValue)
        return actual == expected;
    return std::fabs(actual - expected) < 0.01f;
}

} // namespace

class RealTimeTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void oneSample_data();
    void oneSample();
    void accelerometerIsStored();
    void debugTrace();
    void withoutLoggerNothingHappens();
    void unplugAndReplugWhileRunning();
    void reconnectKeepsSamplingWithStoredStartMode();

private:
    std::unique_ptr<PinnedWindowTime> pinned;
};

// Qt Test calls this before each data row as well, so every row starts with a fresh pin and an
// empty list of sleeps.
void RealTimeTest::init()
{
    pinned = std::make_unique<PinnedWindowTime>(Now);
}

// This also runs after a failed test, so the pin does not outlive the test that needed it.
void RealTimeTest::cleanup()
{
    pinned.reset();
}

void RealTimeTest::oneSample_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("fahrenheit");
    QTest::addColumn<bool>("chipPresent");
    QTest::addColumn<double>("celsius"); // what the chip measures
    QTest::addColumn<double>("percent");
    QTest::addColumn<int>("calibrationTenths"); // temperature offset planted after connecting
    // Stored values are in Celsius whatever the display unit; only the expected texts follow the
    // fahrenheit column.
    QTest::addColumn<float>("storedT");
    QTest::addColumn<float>("storedH");
    QTest::addColumn<float>("storedDew"); // -1: dewPoint(storedT, storedH)
    QTest::addColumn<QString>("tempText");
    QTest::addColumn<QString>("humText"); // Untouched: the field is never written

    // Marks rows whose dew point oneSample computes from the stored values. A row therefore cannot
    // ask for a real dew point of -1.
    const float fromFormula = -1.0f;
    // 25 degrees Celsius shows as 25 * 9 / 5 + 32 = 77.
    QTest::newRow("Fahrenheit") << 1 << true << true << 25.0 << 45.5 << 0 << 25.0f << 45.5f << fromFormula << "77.00 F"
                                << "45.50 %";
    QTest::newRow("Celsius, large model")
        << 3 << false << true << 25.0 << 45.5 << 0 << 25.0f << 45.5f << fromFormula << "25.00 C"
        << "45.50 %";
    // Ten tenths add one degree, 25 + 1 = 26. The offset is planted after connecting, so a value
    // remembered from the connect would still give 25.
    QTest::newRow("calibration read afresh")
        << 1 << false << true << 25.0 << 45.5 << 10 << 26.0f << 45.5f << fromFormula << "26.00 C"
        << "45.50 %";
    // At 100 % the dew point equals the temperature, so 20 is stated outright.
    QTest::newRow("humidity above 100 clamped")
        << 1 << false << true << 20.0 << 101.3 << 0 << 20.0f << 100.0f << 20.0f << "20.00 C"
        << "100.00 %";
    // The dew point follows from the clamped 100 degrees, not from the 120 measured.
    QTest::newRow("temperature clamped to 100")
        << 3 << false << true << 120.0 << 50.0 << 0 << 100.0f << 50.0f << fromFormula << "100.00 C"
        << "50.00 %";
    // The logarithm of zero: no dew point, stored as missing rather than as NaN.
    QTest::newRow("humidity clamped to 0")
        << 1 << false << true << 20.0 << -6.0 << 0 << 20.0f << 0.0f << missingValue << "20.00 C"
        << "0.00 %";
    // A sample is still added, with all three values missing, and the fields are emptied instead
    // of keeping their old text.
    QTest::newRow("absent chip") << 3 << false << false << 25.0 << 45.5 << 0 << missingValue << missingValue
                                 << missingValue << ""
                                 << "";
    // Humidity and dew point are stored for this model too, but their fields are left alone.
    QTest::newRow("temperature-only logger")
        << 2 << false << true << 25.0 << 45.5 << 0 << 25.0f << 45.5f << fromFormula << "25.00 C" << Untouched;
}

void RealTimeTest::oneSample()
{
    QFETCH(int, model);
    QFETCH(bool, fahrenheit);
    QFETCH(bool, chipPresent);
    QFETCH(double, celsius);
    QFETCH(double, percent);
    QFETCH(int, calibrationTenths);
    QFETCH(float, storedT);
    QFETCH(float, storedH);
    QFETCH(float, storedDew);
    QFETCH(QString, tempText);
    QFETCH(QString, humText);
    if (storedDew == -1.0f)
        storedDew = dewPoint(storedT, storedH);

    // The bus is declared before the window and so destroyed after it; the window never outlives
    // the logger it talks to.
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(model);
    MainWindow w;
    MainWindowTestAccess a(w);
    invoke(w, "checkUSBdevice");
    QVERIFY(a.connected());
    logger.setCalibration(calibrationTenths, 0);
    logger.sensorChipPresent = chipPresent;
    logger.rawTemperature = SensorRaw::fromCelsius(celsius);
    logger.rawHumidity = SensorRaw::fromHumidity(percent);
    // Checked means Fahrenheit here.
    w.findChild<QAbstractButton *>("p2_MetricButton")->setChecked(fahrenheit);
    // Real-time samples are added to what the set holds already.
    a.loggedData().appendSample(Now.addDays(-1), 1.0f, 2.0f, 3.0f);
    for (const char *name : {"p2_RTTemp", "p2_RTHum", "p2_RTDew"})
        field(w, name)->setText(Untouched);
    // Drops any waits made while connecting, so that the comparison at the end sees this sample's
    // alone.
    pinned->sleeps.calls.clear();

    invoke(w, "realTimeLogging");

    const LoggedData &data = a.loggedData();
    // Index 0 is the planted sample, index 1 the new one.
    QCOMPARE(data.size(), 2);
    QCOMPARE(data.timeStamps().at(1), Now);
    QVERIFY2(near(data.temperatures().at(1), storedT), qPrintable(QString::number(data.temperatures().at(1))));
    QVERIFY2(near(data.humidities().at(1), storedH), qPrintable(QString::number(data.humidities().at(1))));
    QVERIFY2(near(data.dewPoints().at(1), storedDew), qPrintable(QString::number(data.dewPoints().at(1))));
    QCOMPARE(field(w, "p2_RTTemp")->text(), tempText);
    QCOMPARE(field(w, "p2_RTHum")->text(), humText);
    if (humText == Untouched) {
        QCOMPARE(field(w, "p2_RTDew")->text(), Untouched);
    } else {
        // The expected text is derived from the stored Celsius value: converted only for display,
        // with two decimals, and empty when the value is missing.
        const QString dewText = storedDew == missingValue
                                    ? QString()
                                    : QString::number(fahrenheit ? celsiusToFahrenheit(storedDew) : storedDew, 'f', 2)
                                          + (fahrenheit ? " F" : " C");
        QCOMPARE(field(w, "p2_RTDew")->text(), dewText);
    }
    // A present chip costs exactly two waits of 160; an absent one must not cause any.
    QCOMPARE(pinned->sleeps.calls, chipPresent ? QList<int>({160, 160}) : QList<int>());
}

void RealTimeTest::accelerometerIsStored()
{
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(3);
    MainWindow w;
    MainWindowTestAccess a(w);
    invoke(w, "checkUSBdevice");
    logger.accel[0] = -512;
    logger.accel[1] = 256;
    logger.accel[2] = 1023;

    invoke(w, "slotUpdateDataFromDevice");

    // 256 counts make 1.0, so -512 gives -2 and 1023 gives 1023 / 256 = 3.99609375. These
    // quotients are exact in a float, which allows comparing without a tolerance.
    QCOMPARE(a.loggedData().accelX(), QVector<float>({-2.0f}));
    QCOMPARE(a.loggedData().accelY(), QVector<float>({1.0f}));
    QCOMPARE(a.loggedData().accelZ(), QVector<float>({3.99609375f}));
}

void RealTimeTest::debugTrace()
{
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(1);
    MainWindow w;
    invoke(w, "checkUSBdevice");
    // 0x6A3C is 27196 and 0x7B40 is 31552, the decimal numbers expected in the trace; the humidity
    // bytes 7b and 40 also appear singly, high byte first.
    logger.rawTemperature = 0x6A3C;
    logger.rawHumidity = 0x7B40;

    // Capturing starts after the connect, so the first line belongs to the sample.
    DebugCapture capture;
    invoke(w, "realTimeLogging");

    // Lines are compared whole, so the blank at the end of the TempValues line counts.
    const QStringList expected = {
        "MainWindow::realTimeLogging",
        "MainWindow::readHumiChip",
        "TempValues temp=27196 temp=0x6a3c ",
        "----------- Humidity Value  7b",
        "----------- Humidity Value  40",
        "HumiValues humidity=31552 humidity=0x7b40",
        QString::asprintf("CalcValues temp=%f  humidity=%f", double(rawToCelsius(0x6A3C, 0)),
                          double(rawToHumidity(0x7B40, 0))),
        "MainWindow::readAdxlData",
    };
    // In this order, with the calibration reads' own lines in between.
    int at = 0;
    // Steps forward only when a line equals the next one expected. Other lines are skipped, but a
    // line that is absent or out of order leaves the counter short of the list's end.
    for (const QString &line : capture.lines()) {
        if (at < expected.size() && line == expected.at(at))
            ++at;
    }
    QVERIFY2(at == expected.size(), qPrintable(capture.lines().join('\n')));
    // This line ends in a time, so only its start is compared. The check above has already ensured
    // that a second line exists.
    QVERIFY(capture.lines().at(1).startsWith("slotUpdateDataFromDevice Time= "));
}

void RealTimeTest::withoutLoggerNothingHappens()
{
    LoggerFixture bus;
    MainWindow w;
    MainWindowTestAccess a(w);

    DebugCapture capture;
    invoke(w, "realTimeLogging");

    // The whole trace is compared here: sampling must stop right after noticing that no logger is
    // connected, before any exchange on the bus.
    QCOMPARE(capture.lines(), QStringList({"MainWindow::realTimeLogging", "Device Not Connected"}));
    QCOMPARE(a.loggedData().size(), 0);
    QVERIFY(bus.exchanges().isEmpty());
}

void RealTimeTest::unplugAndReplugWhileRunning()
{
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(1);
    MainWindow w;
    MainWindowTestAccess a(w);
    invoke(w, "checkUSBdevice");
    invoke(w, "on_startStopPushButton_clicked", true);
    QVERIFY(a.realTimeTimer()->isActive());
    invoke(w, "realTimeLogging");
    QCOMPARE(a.loggedData().size(), 1);

    // Pulled between two presence ticks: the sample's exchanges fail, and stale bytes must not
    // become a sample.
    bus.unplug(logger);
    invoke(w, "realTimeLogging");
    QCOMPARE(a.loggedData().size(), 1);
    // Only this presence check makes the window notice the loss; the sample before it was still
    // tried as if connected.
    invoke(w, "checkUSBdevice");
    QVERIFY(!a.connected());
    invoke(w, "realTimeLogging");
    QCOMPARE(a.loggedData().size(), 1);
    // The timer keeps running while the logger is away, which is what lets sampling resume without
    // another click on start.
    QVERIFY(a.realTimeTimer()->isActive());

    bus.replug(logger);
    invoke(w, "checkUSBdevice");
    QVERIFY(a.connected());
    // Live samples exist nowhere else: the reconnect keeps them, and sampling goes on.
    QCOMPARE(a.loggedData().size(), 1);
    invoke(w, "realTimeLogging");
    invoke(w, "realTimeLogging");
    QCOMPARE(a.loggedData().size(), 3);
    QVERIFY(a.realTimeTimer()->isActive());
}

// The re-read configuration of a logger whose stored start mode is not real-time logging must not
// switch sampling off, nor change its interval.
void RealTimeTest::reconnectKeepsSamplingWithStoredStartMode()
{
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(1);
    logger.setConfigurationImage(DemoRecording::configurationImage(1, QDateTime(QDate(2024, 2, 28), QTime(8, 0))));
    MainWindow w;
    MainWindowTestAccess a(w);
    invoke(w, "checkUSBdevice");
    // Guards the setup: if the stored configuration already selected real-time logging, the
    // reconnect could not disturb anything and the test would prove nothing.
    QVERIFY(combo(w, "loggingStartComboBox")->currentIndex() != StartRealTime);
    combo(w, "loggingStartComboBox")->setCurrentIndex(StartRealTime);
    invoke(w, "on_startStopPushButton_clicked", true);
    const int intervalMs = a.realTimeTimer()->interval();
    invoke(w, "realTimeLogging");

    bus.unplug(logger);
    // The check between unplugging and replugging is needed for the window to see the logger gone;
    // without it there would be no reconnect to test.
    invoke(w, "checkUSBdevice");
    bus.replug(logger);
    invoke(w, "checkUSBdevice");
    QVERIFY(a.connected());
    QVERIFY(a.realTimeTimer()->isActive());
    QCOMPARE(a.realTimeTimer()->interval(), intervalMs);
    // The user's choice must survive although the logger still holds a different start mode.
    QCOMPARE(combo(w, "loggingStartComboBox")->currentIndex(), int(StartRealTime));
    invoke(w, "realTimeLogging");
    // One sample from before the unplugging and one from after it.
    QCOMPARE(a.loggedData().size(), 2);

    // A download, on the other hand, starts from an empty set.
    invoke(w, "on_readDevicePushButton_clicked");
    QVERIFY(a.loggedData().isEmpty());
}

// Creates the application object that widgets need before a test builds its window.
QTEST_MAIN(RealTimeTest)
#include "tst_realtime.moc"
