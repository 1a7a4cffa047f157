/*
 * Runs the main window against simulated loggers on a recorded bus and checks what it shows as
 * they appear, fall silent, are unplugged and return. The tests call the window's own slots by
 * name in place of timers: checkUSBdevice finds and sets up the logger, and update_pc_time
 * refreshes the clock and, once connected, the status fields. Order matters, since some labels
 * adapt to the model only on the check after the one that opened it. The PC time is pinned around
 * each test so that clock texts can be compared exactly.
 */
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

#include "device/bkhid.h"
#include "device/loggerconfig.h"
#include "view/displayflags.h"
#include "view/plotterwidget.h"
#include "windowharness.h"

namespace {

// The first entry carries the longest recording time at one reading per second, a text that
// changes with the model and the channels logged.
QString firstIntervalText(const MainWindow &w)
{
    return child<QComboBox>(w, "loggingIntervalMaskComboBox")->itemText(0);
}

// Builds a stored configuration whose values differ from a blank page, so that finding them in the
// widgets shows they were read from the logger. The 2 in logging_start returns as the start box's
// index, and the 4 in alarm_mask as the index of the interval box.
QByteArray plantedImage()
{
    LoggerConfig r;
    r.logging_start = 2;
    r.mask_log_type = 0x07;
    // This is the same moment that init() pins as the PC time.
    r.rtc_time = rtcTimeFromDateTime(QDateTime(QDate(2024, 3, 1), QTime(12, 0, 0)));
    r.alarm_time.alarm_mask = 4;
    r.target_id = targetIdFromText("Fridge 3");
    return encodeConfigImage(r);
}

} // namespace

class PresenceTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void noBusTrafficBeforeTheHomePageIsLeft();
    void newLoggerAdaptsTheWindow_data();
    void newLoggerAdaptsTheWindow();
    void largeModelIntervalsFollowTheChannels();
    void unplugGreysTheIndicatorOnly();
    void silentLoggerIsSeenAsLost();
    void batteryLevels_data();
    void batteryLevels();
    void firmwareWithoutStatusDisplay();
    void unitToggleWithEmptyData();
};

void PresenceTest::init()
{
    pinPcTime(QDateTime(QDate(2024, 3, 1), QTime(12, 0, 0)));
}

void PresenceTest::cleanup()
{
    // Runs after a failed test too, so a pinned clock does not leak into the next one.
    unpinPcTime();
}

void PresenceTest::noBusTrafficBeforeTheHomePageIsLeft()
{
    // The bus is declared before the window here and in the other tests. Locals are destroyed in
    // reverse order, so the bus is still there while the window is being torn down.
    LoggerFixture bus;
    bus.plug(1);
    MainWindow w;
    invoke(w, "update_pc_time");
    QCOMPARE(child<QLineEdit>(w, "pcTimeLineEdit")->text(), QString("2024.03.01 12:00:00"));
    // A logger is plugged in, yet refreshing the clock must not make a single bus call as long as
    // no device check has run.
    QVERIFY(bus.calls().isEmpty());
}

void PresenceTest::newLoggerAdaptsTheWindow_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("humidity"); // humidity widgets, curve boxes, humidityCapable
    QTest::addColumn<bool>("charger");
    // Model 2 records temperature alone, so it has two table columns in place of four and no
    // humidity widgets. Model 3 has an empty label, a shorter recording time and the charger
    // fields.
    QTest::newRow("model 1") << 1 << "PX-REC-Q1.0TH (Temperature & Humidity)"
                             << "  1 sec (max 18 hours)" << 4 << true << false;
    QTest::newRow("model 2") << 2 << "PX-REC Q1.0T (Temperature Only)"
                             << "  1 sec (max 18 hours)" << 2 << false << false;
    QTest::newRow("model 3") << 3 << ""
                             << "  1 sec (max 5 hours)" << 4 << true << true;
}

void PresenceTest::newLoggerAdaptsTheWindow()
{
    QFETCH(int, model);
    QFETCH(QString, label);
    QFETCH(QString, interval);
    QFETCH(int, columns);
    QFETCH(bool, humidity);
    QFETCH(bool, charger);
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(model);
    logger.setConfigurationImage(plantedImage());
    MainWindow w;
    MainWindowTestAccess a(w);
    // Checked before the first device check, so that the enabled button further down is a real
    // change.
    QVERIFY(!child<QPushButton>(w, "p2_connectDisplay")->isEnabled());

    DebugCapture debug;
    invoke(w, "checkUSBdevice"); // opens and sets up
    invoke(w, "checkUSBdevice"); // adapts the labels to the model now known
    // The message is looked up among the captured lines rather than compared with the whole
    // output, so other debug lines do not matter.
    QVERIFY(debug.lines().contains("Device connected"));

    QVERIFY(a.connected());
    QVERIFY(child<QPushButton>(w, "p2_connectDisplay")->isEnabled());
    QCOMPARE(child<QLabel>(w, "p2_label_01")->text(), label);
    QCOMPARE(firstIntervalText(w), interval);
    QTableWidget *table = child<QTableWidget>(w, "SpreadSheetTable");
    QCOMPARE(table->columnCount(), columns);
    // Columns 2 and 3 exist only for models with humidity. Asking for their headers on a
    // two-column table would give a null item.
    if (columns == 4) {
        QCOMPARE(table->horizontalHeaderItem(2)->text(), QString("Humidity"));
        QCOMPARE(table->horizontalHeaderItem(3)->text(), QString("DewPt [C]"));
        // The designed width, or what its header needs in the font.
        QVERIFY(table->columnWidth(3) >= 60);
        QVERIFY(table->horizontalHeader()->sectionSizeHint(3) <= table->columnWidth(3));
    }
    QCOMPARE(humidityCapable, humidity);
    // The temperature check box is in this list as well: it is expected to be visible just where
    // there is humidity to choose besides it. The box that shows the temperature curve is tested
    // separately, as it stays for every model.
    for (const char *name :
         {"p2_HumidityConfigGroupBox", "logTempEnableCheckBox", "p2_label_05", "show_humidity", "show_dewpoint"})
        QCOMPARE(shown(w, name), humidity);
    QVERIFY(shown(w, "show_temp"));
    QCOMPARE(shown(w, "ChargerStage"), charger);
    QCOMPARE(shown(w, "label_charger_state"), charger);
    QVERIFY(shown(w, "label_battery_voltage"));

    // The configuration stored in the logger is on the page, and its clock in the clock field.
    QCOMPARE(child<QLineEdit>(w, "deviceIdLineEdit")->text(), QString("Fridge 3"));
    QCOMPARE(child<QComboBox>(w, "loggingStartComboBox")->currentIndex(), 2);
    QCOMPARE(child<QComboBox>(w, "loggingIntervalMaskComboBox")->currentIndex(), 4);
    QCOMPARE(child<QLineEdit>(w, "loggerTimeLineEdit")->text(), QString("2024.03.01 12:00:00"));
    // The password is expected as eight blanks, not as an empty string.
    QCOMPARE(a.myPassword(), QString(8, ' '));
}

// On model 3 the recording time depends on how many channels are logged: leaving humidity out
// raises it from 5 to 11 hours at one reading per second. The texts are read after another device
// check, which is what brings them up to date.
void PresenceTest::largeModelIntervalsFollowTheChannels()
{
    LoggerFixture bus;
    bus.plug(3);
    MainWindow w;
    invoke(w, "checkUSBdevice");
    child<QCheckBox>(w, "logHumidityEnableCheckBox")->setChecked(false);
    invoke(w, "checkUSBdevice");
    QCOMPARE(firstIntervalText(w), QString("  1 sec (max 11 hours)"));
    // Both texts describe about the same capacity: 11 hours of seconds are 39,600 readings, and
    // 4.6 years of hours are about 40,300.
    QCOMPARE(child<QComboBox>(w, "loggingIntervalMaskComboBox")->itemText(6), QString("  1 hour (max 4.6 yrs)"));
    QCOMPARE(child<QLabel>(w, "p2_label_01")->text(), QString());
    child<QCheckBox>(w, "logHumidityEnableCheckBox")->setChecked(true);
    invoke(w, "checkUSBdevice");
    QCOMPARE(firstIntervalText(w), QString("  1 sec (max 5 hours)"));
}

void PresenceTest::unplugGreysTheIndicatorOnly()
{
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(1);
    logger.setConfigurationImage(plantedImage());
    MainWindow w;
    MainWindowTestAccess a(w);
    invoke(w, "checkUSBdevice");
    // The second check fills in the model label, which must be known before the unplugging to show
    // that it is kept.
    invoke(w, "checkUSBdevice");
    QVERIFY(a.connected());
    const QString label = child<QLabel>(w, "p2_label_01")->text();
    QVERIFY(!label.isEmpty());

    bus.unplug(logger);
    // Cleared here so that the hid_close found below belongs to the check that notices the loss.
    bus.clearLog();
    invoke(w, "checkUSBdevice");
    QVERIFY(!a.connected());
    QVERIFY(!child<QPushButton>(w, "p2_connectDisplay")->isEnabled());
    QVERIFY(bus.calls().contains("hid_close"));
    // The model code, configuration page, label and table columns outlive the connection, so the
    // user keeps seeing the last logger's data. What changes is the connection state and its
    // button.
    QCOMPARE(BKHID.modelCode, 1);
    QCOMPARE(child<QLineEdit>(w, "deviceIdLineEdit")->text(), QString("Fridge 3"));
    QCOMPARE(child<QLabel>(w, "p2_label_01")->text(), label);
    QCOMPARE(child<QTableWidget>(w, "SpreadSheetTable")->columnCount(), 4);

    bus.replug(logger);
    // One check is enough to connect again after the logger returns.
    invoke(w, "checkUSBdevice");
    QVERIFY(a.connected());
    QVERIFY(child<QPushButton>(w, "p2_connectDisplay")->isEnabled());
}

// A logger that is still listed on the bus but does not answer must count as lost, without the
// window waiting for a time-out on each command.
void PresenceTest::silentLoggerIsSeenAsLost()
{
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(1);
    MainWindow w;
    MainWindowTestAccess a(w);
    invoke(w, "checkUSBdevice");
    QVERIFY(a.connected());

    // It stays on the bus but never answers again: one tick costs one time-out, not one per command.
    logger.noAnswer = true;
    bus.clearLog();
    invoke(w, "checkUSBdevice");
    // Belongs to the same tick: with the connection already given up it must add no read of its
    // own, or the count of time-outs below would exceed two.
    invoke(w, "update_pc_time");
    QVERIFY(!a.connected());
    QVERIFY(!child<QPushButton>(w, "p2_connectDisplay")->isEnabled());
    QCOMPARE(bus.calls().count("hid_read_timeout"), 2); // the probe, then the first read of the reopened logger
    // One close is for the connection that fell silent, the other for the reopened one that did
    // not answer either.
    QCOMPARE(bus.calls().count("hid_close"), 2);
}

// The row names give the converted level. For models 1 and 2 they fit 2560000 divided by the word,
// so a larger word means a weaker battery: 2560000 / 900 = 2844 and 2560000 / 1000 = 2560. For
// model 3 the level rises with the word. A bar of 50 or 25 carries the low warning, while 75 and
// 100 leave the coloured text empty.
void PresenceTest::batteryLevels_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("bar");
    QTest::addColumn<QString>("text");
    const QString none = "<font color='red'></font>";
    const QString low = "<font color='red'>Low Battery</font>";
    QTest::newRow("1: 2844") << 1 << 900 << 100 << none;
    QTest::newRow("1: 2666") << 1 << 960 << 75 << none;
    QTest::newRow("1: 2560") << 1 << 1000 << 50 << low;
    QTest::newRow("2: 2438") << 2 << 1050 << 25 << low;
    QTest::newRow("1: 1280") << 1 << 2000 << 0 << "<font color='red'>Replace Battery</font>";
    // Zero cannot serve as a divisor and is reported as not read, which differs from an empty
    // battery.
    QTest::newRow("1: zero") << 1 << 0 << 0 << "<font color='red'>Not Read</font>";
    QTest::newRow("3: 4141") << 3 << 320 << 100 << none;
    QTest::newRow("3: 3999") << 3 << 309 << 50 << low;
    QTest::newRow("3: 3882") << 3 << 300 << 25 << low;
    // The largest 16-bit word checks that the conversion does not overflow and that the bar stops
    // at 100.
    QTest::newRow("3: 64-bit product") << 3 << 0xFFFF << 100 << none;
    QTest::newRow("3: zero") << 3 << 0 << 0 << "<font color='red'>Not Read</font>";
}

void PresenceTest::batteryLevels()
{
    QFETCH(int, model);
    QFETCH(int, word);
    QFETCH(int, bar);
    QFETCH(QString, text);
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(model);
    logger.batteryWord = uint16_t(word);
    // The three numbers are shown as one, with two digits each for the second and third: 2, 1, 7
    // becomes 20107.
    logger.firmware[0] = 2;
    logger.firmware[1] = 1;
    logger.firmware[2] = 7;
    logger.fullyCharged = 1;
    logger.setFlash(0x7F, QByteArray(1, '\x00')); // the logger saw a low battery
    MainWindow w;
    invoke(w, "checkUSBdevice");
    invoke(w, "update_pc_time");
    QCOMPARE(child<QProgressBar>(w, "Battery_Bar")->value(), bar);
    QCOMPARE(child<QLabel>(w, "Battery_Warning")->text(), text);
    QVERIFY(shown(w, "Battery_Warning"));
    QCOMPARE(child<QLineEdit>(w, "FWRevsion")->text(), QString("20107"));
    // The charger text is filled in for every model here, although the field itself is visible for
    // model 3 alone.
    QCOMPARE(child<QLineEdit>(w, "ChargerStage")->text(), QString("Fully Charged"));
    QVERIFY(shown(w, "WarningLoBat"));

    // The status is changed while connected, and a single refresh has to pick it up without
    // another device check.
    logger.fullyCharged = 0;
    logger.setFlash(0x7F, QByteArray(1, '\xFF'));
    invoke(w, "update_pc_time");
    QCOMPARE(child<QLineEdit>(w, "ChargerStage")->text(), QString("Not Fully Charged"));
    QVERIFY(!shown(w, "WarningLoBat"));
}

// Firmware whose first number is 3 still delivers the battery level, while 4.0.1 gets no status
// display. The window then blanks the revision and hides the low-battery sign but leaves the last
// bar and warning in place.
void PresenceTest::firmwareWithoutStatusDisplay()
{
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(1);
    logger.firmware[0] = 3;
    logger.batteryWord = 1000;
    logger.setFlash(0x7F, QByteArray(1, '\x00'));
    MainWindow w;
    invoke(w, "checkUSBdevice");
    invoke(w, "update_pc_time");
    QCOMPARE(child<QProgressBar>(w, "Battery_Bar")->value(), 50);

    logger.firmware[0] = 4;
    logger.firmware[1] = 0;
    logger.firmware[2] = 1;
    // If it were read, this word would move the bar to 100, so a bar still at 50 shows that the
    // status was skipped.
    logger.batteryWord = 900;
    invoke(w, "update_pc_time");
    QVERIFY(child<QLineEdit>(w, "FWRevsion")->text().isEmpty());
    QVERIFY(!shown(w, "WarningLoBat"));
    QCOMPARE(child<QProgressBar>(w, "Battery_Bar")->value(), 50);
    QCOMPARE(child<QLabel>(w, "Battery_Warning")->text(), QString("<font color='red'>Low Battery</font>"));
}

// Switches the unit with no logger and no data loaded, which must work without any readings to
// convert.
void PresenceTest::unitToggleWithEmptyData()
{
    MainWindow w;
    MainWindowTestAccess a(w);
    // The fields start with text so that the later emptiness check proves the switch cleared them.
    for (const char *name : {"p2_RTTemp", "p2_RTHum", "p2_RTDew"})
        child<QLineEdit>(w, name)->setText("1.0");
    child<QPushButton>(w, "p2_MetricButton")->setChecked(true);
    QVERIFY(a.configuration().fahrenheit);
    QVERIFY(PlotterWidget::showFahrenheit);
    // The alarm choices are rewritten in the new unit: 80 °C × 1.8 + 32 = 176 °F.
    QCOMPARE(child<QComboBox>(w, "tempAlarmHighComboBox")->itemText(1), QString("176 F"));
    for (const char *name : {"p2_RTTemp", "p2_RTHum", "p2_RTDew"})
        QVERIFY(child<QLineEdit>(w, name)->text().isEmpty());
    // Switching back also resets the chart's static unit flag, which would otherwise outlast this
    // window.
    child<QPushButton>(w, "p2_MetricButton")->setChecked(false);
    QVERIFY(!PlotterWidget::showFahrenheit);
}

QTEST_MAIN(PresenceTest)
#include "tst_presence.moc"
