/*
 * Drives the configuration page of a real main window and checks that widgets, stored
 * configuration, logger record and graph agree. Data goes both ways: readConfigPage takes the
 * widgets into the configuration, UpdateConfigPage puts the configuration back, and
 * showLoggerConfig fills the page from a logger's record. Other tests change a combo box or the
 * unit button and look at what follows in the alarm lines, the real-time timer and the visible
 * fields. Each test builds its own window, but the model code in BKHID and the pinned clock
 * outlive it, so init and cleanup reset them.
 */
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "config/alarmscales.h"
#include "device/bkhid.h"
#include "view/plotterwidget.h"
#include "windowharness.h"

namespace {

QCheckBox *check(const MainWindow &w, const char *name)
{
    return child<QCheckBox>(w, name);
}
QDateTimeEdit *editor(const MainWindow &w, const char *name)
{
    return child<QDateTimeEdit>(w, name);
}

} // namespace

class ConfigPageTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void defaultsAfterConstruction();
    void roundTripRestoresEveryWidgetButTheYear();
    void unparsableTimeLeavesTheEditor_data();
    void unparsableTimeLeavesTheEditor();
    void startModeAdaptsThePage_data();
    void startModeAdaptsThePage();
    void leavingRealTimeStopsLogging();
    void intervalOutOfScaleHasNoItem();
    void temperatureOnlyModelReadsBackItsChannels();
    void loggerRecordOntoThePage_data();
    void loggerRecordOntoThePage();
    void deviceNameFromTargetId_data();
    void deviceNameFromTargetId();
    void combosDriveTheAlarmLines();
    void unitToggleCarriesThresholds();
    void storedIndexOffTheScaleCountsAsDisabled();
    void displayWindowSetsTheSlidingWindow_data();
    void displayWindowSetsTheSlidingWindow();
};

void ConfigPageTest::init()
{
    BKHID.modelCode = 0;
}

// A failing QCOMPARE returns from the test at once, so the clock and model are put back here,
// where Qt Test still comes after a failure, rather than at the end of the tests that set them.
void ConfigPageTest::cleanup()
{
    unpinPcTime();
    BKHID.modelCode = 0;
}

void ConfigPageTest::defaultsAfterConstruction()
{
    MainWindow w;
    MainWindowTestAccess a(w);
    QCOMPARE(child<QLineEdit>(w, "deviceIdLineEdit")->text(), QString("New Device"));
    QCOMPARE(combo(w, "loggingStartComboBox")->currentIndex(), 0);
    QCOMPARE(combo(w, "loggingIntervalMaskComboBox")->currentIndex(), 1);
    QVERIFY(check(w, "logTempEnableCheckBox")->isChecked());
    QVERIFY(check(w, "logHumidityEnableCheckBox")->isChecked());
    QVERIFY(!child<QPushButton>(w, "p2_MetricButton")->isChecked());
    for (const char *name : {"tempAlarmHighComboBox", "tempAlarmLowComboBox"}) {
        // 112 items fit "disabled" at index 0 plus one item per degree from 80 C down to -30 C,
        // which makes 111. A threshold's index is therefore not its value.
        QCOMPARE(combo(w, name)->count(), 112);
        QCOMPARE(combo(w, name)->currentText(), QString("disabled"));
        QCOMPARE(combo(w, name)->itemText(1), QString("80 C"));
    }
    for (const char *name : {"humiAlarmHighComboBox", "humiAlarmLowComboBox"}) {
        // Likewise "disabled" plus the 101 whole percentages from 0 to 100.
        QCOMPARE(combo(w, name)->count(), 102);
        QCOMPARE(combo(w, name)->currentIndex(), 0);
    }
    QVERIFY(!a.temperatureLines().highEnabled && !a.temperatureLines().lowEnabled);
    QVERIFY(!a.humidityLines().highEnabled && !a.humidityLines().lowEnabled);
    QCOMPARE(child<PlotterWidget>(w, "TempHumiGraph")->unitLabel(false), QString("[C]"));
    QCOMPARE(a.configuration().loggingStart, 0);
    QCOMPARE(a.configuration().loggingInterval, 1);
}

// Saves the page, overwrites it with defaults, restores it and compares. The stored times are text
// without a year, so the year 2023 set here cannot come back.
void ConfigPageTest::roundTripRestoresEveryWidgetButTheYear()
{
    MainWindow w;
    MainWindowTestAccess a(w);
    const QDateTime start(QDate(2023, 3, 14), QTime(15, 9, 26));
    const QDateTime mask(QDate(2023, 7, 1), QTime(2, 3, 4));

    child<QLineEdit>(w, "deviceIdLineEdit")->setText("Cellar");
    combo(w, "loggingStartComboBox")->setCurrentIndex(1);
    editor(w, "loggingStartDateTimeEdit")->setDateTime(start);
    combo(w, "loggingIntervalMaskComboBox")->setCurrentIndex(5);
    editor(w, "loggingIntervalMaskDateTimeEdit")->setDateTime(mask);
    check(w, "logTempEnableCheckBox")->setChecked(false);
    combo(w, "tempAlarmHighComboBox")->setCurrentIndex(20);
    combo(w, "tempAlarmLowComboBox")->setCurrentIndex(90);
    combo(w, "humiAlarmHighComboBox")->setCurrentIndex(11);
    combo(w, "humiAlarmLowComboBox")->setCurrentIndex(71);
    a.readConfigPage();
    const Configuration saved = a.configuration();
    QCOMPARE(saved.loggingStartTime, QString("03.14 15:09:26"));

    // Shows a default configuration first, so that the widgets leave the saved values. Without
    // this step they would still hold them, and the checks below would pass even if the second
    // update did nothing.
    a.configuration() = Configuration();
    invoke(w, "UpdateConfigPage");
    a.configuration() = saved;
    invoke(w, "UpdateConfigPage");

    QCOMPARE(child<QLineEdit>(w, "deviceIdLineEdit")->text(), QString("Cellar"));
    QCOMPARE(combo(w, "loggingStartComboBox")->currentIndex(), 1);
    QCOMPARE(combo(w, "loggingIntervalMaskComboBox")->currentIndex(), 5);
    QVERIFY(!check(w, "logTempEnableCheckBox")->isChecked());
    QVERIFY(check(w, "logHumidityEnableCheckBox")->isChecked());
    QCOMPARE(combo(w, "tempAlarmHighComboBox")->currentIndex(), 20);
    QCOMPARE(combo(w, "tempAlarmLowComboBox")->currentIndex(), 90);
    QCOMPARE(combo(w, "humiAlarmHighComboBox")->currentIndex(), 11);
    QCOMPARE(combo(w, "humiAlarmLowComboBox")->currentIndex(), 71);
    // 1900 is the year Qt assumes when it parses a date whose format has none; month, day and time
    // survive.
    QCOMPARE(editor(w, "loggingStartDateTimeEdit")->dateTime(), QDateTime(QDate(1900, 3, 14), QTime(15, 9, 26)));
    QCOMPARE(editor(w, "loggingIntervalMaskDateTimeEdit")->dateTime(), QDateTime(QDate(1900, 7, 1), QTime(2, 3, 4)));
    a.readConfigPage();
    // The configurations match although the editor's year went from 2023 to 1900, because the year
    // never enters the stored text.
    QCOMPARE(a.configuration(), saved);
}

void ConfigPageTest::unparsableTimeLeavesTheEditor_data()
{
    QTest::addColumn<QString>("text");
    // Without a year the text is read as 1900, which was not a leap year, so 29 February is no
    // valid date and the parse fails.
    QTest::newRow("29 February") << "02.29 10:00:00";
    QTest::newRow("empty") << "";
}

void ConfigPageTest::unparsableTimeLeavesTheEditor()
{
    QFETCH(QString, text);
    MainWindow w;
    MainWindowTestAccess a(w);
    // A date unlike anything a parse could yield, so the comparison at the end shows that the
    // editor was left alone rather than set to some fallback.
    const QDateTime before(QDate(2024, 2, 28), QTime(9, 0));
    editor(w, "loggingStartDateTimeEdit")->setDateTime(before);
    a.configuration().loggingStartTime = text;
    invoke(w, "UpdateConfigPage");
    QCOMPARE(editor(w, "loggingStartDateTimeEdit")->dateTime(), before);
}

void ConfigPageTest::startModeAdaptsThePage_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("startTime"); // editor and hint
    QTest::addColumn<bool>("realTime"); // display window, start/stop, live temperature
    QTest::addColumn<bool>("liveHumidity"); // live humidity and dew point
    QTest::newRow("on disconnection") << 1 << 0 << false << false << false;
    QTest::newRow("at specified time") << 1 << 1 << true << false << false;
    QTest::newRow("button press") << 3 << 2 << false << false << false;
    QTest::newRow("real time, model 1") << 1 << 3 << false << true << true;
    QTest::newRow("real time, model 3") << 3 << 3 << false << true << true;
    QTest::newRow("real time, model 2") << 2 << 3 << false << true << false;
}

// Switches to the start mode under test and checks which widgets remain. Humidity and dew point
// need both real-time mode and a model that measures them, so model 2 in mode 3 shows the
// temperature alone.
void ConfigPageTest::startModeAdaptsThePage()
{
    QFETCH(int, model);
    QFETCH(int, mode);
    QFETCH(bool, startTime);
    QFETCH(bool, realTime);
    QFETCH(bool, liveHumidity);
    // The seconds are deliberately not zero: 14:05:37 must become 15:05:00 in the start editor,
    // one hour ahead with the seconds dropped. The editor is preset this way in every mode, even
    // where it is hidden.
    pinPcTime(QDateTime(QDate(2024, 5, 6), QTime(14, 5, 37)));
    MainWindow w;
    BKHID.modelCode = model; // the window starts without a model
    child<QLineEdit>(w, "p2_RTTemp")->setText("21.0");
    // From another mode, so that every row changes the index.
    combo(w, "loggingStartComboBox")->setCurrentIndex(mode == 2 ? 1 : 2);

    // Capturing begins after the preparatory change, so the message checked below belongs to the
    // mode under test.
    DebugCapture debug;
    combo(w, "loggingStartComboBox")->setCurrentIndex(mode);

    QCOMPARE(editor(w, "loggingStartDateTimeEdit")->dateTime(), QDateTime(QDate(2024, 5, 6), QTime(15, 5, 0)));
    // The window is never shown, so isVisible would be false for every widget. isHidden tells
    // whether the widget itself was hidden.
    QCOMPARE(!editor(w, "loggingStartDateTimeEdit")->isHidden(), startTime);
    QCOMPARE(!child<QLabel>(w, "timeFormat")->isHidden(), startTime);
    QCOMPARE(!combo(w, "displayWindowComboBox")->isHidden(), realTime);
    QCOMPARE(!child<QLabel>(w, "p2_DisplayWindowLabel")->isHidden(), realTime);
    QCOMPARE(!child<QPushButton>(w, "startStopPushButton")->isHidden(), realTime);
    QCOMPARE(!child<QLineEdit>(w, "p2_RTTemp")->isHidden(), realTime);
    QCOMPARE(!child<QLabel>(w, "p2_label_RTTemp")->isHidden(), realTime);
    for (const char *name : {"p2_RTHum", "p2_label_RTHum", "p2_RTDew", "p2_label_RTDew"})
        QCOMPARE(!child<QWidget>(w, name)->isHidden(), liveHumidity);
    // The old live reading of 21.0 is cleared by the mode change, also when real-time mode is
    // entered.
    QVERIFY(child<QLineEdit>(w, "p2_RTTemp")->text().isEmpty());
    QVERIFY(debug.lines().contains(QString("---------- Start condition %1 -------------------------").arg(mode)));
}

void ConfigPageTest::leavingRealTimeStopsLogging()
{
    MainWindow w;
    MainWindowTestAccess a(w);
    QPushButton *startStop = child<QPushButton>(w, "startStopPushButton");
    combo(w, "loggingStartComboBox")->setCurrentIndex(3);
    // The timer can start because a new window has interval index 1 selected; with no interval it
    // would stay off.
    startStop->click();
    QVERIFY(startStop->isChecked());
    QVERIFY(a.realTimeTimer()->isActive());

    // Leaving the mode must do what a second click on the button would: release it, restore its
    // text and stop the timer. The button is hidden by then, so the user could no longer stop
    // logging.
    combo(w, "loggingStartComboBox")->setCurrentIndex(2);
    QVERIFY(!startStop->isChecked());
    QVERIFY(startStop->isHidden());
    QCOMPARE(startStop->text(), QString("Start"));
    QVERIFY(!a.realTimeTimer()->isActive());
}

void ConfigPageTest::intervalOutOfScaleHasNoItem()
{
    MainWindow w;
    MainWindowTestAccess a(w);
    // No item stands for mask 7, so the combo box ends at -1, no selection, and the interval in
    // seconds is 0.
    a.loggerConfig().alarm_time.alarm_mask = 7;
    a.showLoggerConfig();
    QCOMPARE(combo(w, "loggingIntervalMaskComboBox")->currentIndex(), -1);
    QCOMPARE(a.intervalSeconds(), 0);

    // Real-time logging has no interval to run at then: the timer stays off.
    combo(w, "loggingStartComboBox")->setCurrentIndex(3);
    child<QPushButton>(w, "startStopPushButton")->click();
    QVERIFY(!a.realTimeTimer()->isActive());
}

// For model 2 the channels follow from the model, not from the check boxes.
void ConfigPageTest::temperatureOnlyModelReadsBackItsChannels()
{
    MainWindow w;
    MainWindowTestAccess a(w);
    BKHID.modelCode = 2;
    invoke(w, "InitialiseConfiguration");
    QVERIFY(a.configuration().temperatureLoggingEnable);
    QVERIFY(!a.configuration().humidityLoggingEnable);
    // Sets both boxes the wrong way round, so that reading the page has to override them instead
    // of merely agreeing.
    check(w, "logTempEnableCheckBox")->setChecked(false);
    check(w, "logHumidityEnableCheckBox")->setChecked(true);
    a.readConfigPage();
    QVERIFY(a.configuration().temperatureLoggingEnable);
    QVERIFY(!a.configuration().humidityLoggingEnable);
}

void ConfigPageTest::loggerRecordOntoThePage_data()
{
    QTest::addColumn<bool>("fahrenheit");
    QTest::addColumn<float>("tempHigh");
    QTest::addColumn<float>("humiLow");
    QTest::addColumn<QString>("tempHighItem");
    QTest::addColumn<QString>("humiLowItem");
    QTest::newRow("25.4 C") << false << 25.4f << 49.5f << "25 C"
                            << "50 %";
    // The conversion comes before the rounding: 25.4 C is 77.72 F and shows as 78 F. Rounding to
    // 25 C first would give 77 F.
    QTest::newRow("25.4 C on a F page") << true << 25.4f << 49.5f << "78 F"
                                        << "50 %";
    // Halves round away from zero: -0.5 becomes -1, just as 49.5 becomes 50 in the rows above.
    QTest::newRow("-0.5 C") << false << -0.5f << 0.0f << "-1 C"
                            << "0 %";
    // Both values round to one step past the top of their scale, 81 C and 101 %, and so find no
    // item.
    QTest::newRow("off the scales") << false << 80.6f << 100.6f << "disabled"
                                    << "disabled";
}

void ConfigPageTest::loggerRecordOntoThePage()
{
    QFETCH(bool, fahrenheit);
    QFETCH(float, tempHigh);
    QFETCH(float, humiLow);
    QFETCH(QString, tempHighItem);
    QFETCH(QString, humiLowItem);
    MainWindow w;
    MainWindowTestAccess a(w);
    BKHID.modelCode = 1;
    if (fahrenheit)
        child<QPushButton>(w, "p2_MetricButton")->setChecked(true);

    // A reference into the window's own record, so the writes below are what showLoggerConfig
    // reads.
    LoggerConfig &r = a.loggerConfig();
    r.logging_start = 2;
    r.rtc_time = rtcTimeFromDateTime(QDateTime(QDate(2024, 1, 31), QTime(23, 59, 58)));
    setAlarmDateTime(r.log_start_time, QDateTime(QDate(2024, 2, 1), QTime(8, 30, 0)));
    r.alarm_time.alarm_mask = 4;
    // This value shows as temperature on and humidity off, as the check boxes are tested for
    // below.
    r.mask_log_type = 0x03;
    // A threshold counts only if its bit is set here. The low temperature and high humidity bits
    // are clear, so those two combo boxes must stand at index 0 whatever the record holds.
    r.mask_temp_humi_alarm = 0x02 | 0x04; // temperature high, humidity low
    r.temp_alarm_high = tempHigh;
    r.temp_alarm_low = 10.0f; // its bit is clear: "disabled"
    r.humi_alarm_low = humiLow;
    a.showLoggerConfig();

    QCOMPARE(combo(w, "loggingStartComboBox")->currentIndex(), 2);
    QCOMPARE(child<QLineEdit>(w, "loggerTimeLineEdit")->text(), QString("2024.01.31 23:59:58"));
    // Unlike the text in the configuration, this path keeps the year.
    QCOMPARE(editor(w, "loggingStartDateTimeEdit")->dateTime(), QDateTime(QDate(2024, 2, 1), QTime(8, 30, 0)));
    QCOMPARE(combo(w, "loggingIntervalMaskComboBox")->currentIndex(), 4);
    QVERIFY(check(w, "logTempEnableCheckBox")->isChecked());
    QVERIFY(!check(w, "logHumidityEnableCheckBox")->isChecked());
    QCOMPARE(combo(w, "tempAlarmHighComboBox")->currentText(), tempHighItem);
    QCOMPARE(combo(w, "tempAlarmLowComboBox")->currentIndex(), 0);
    QCOMPARE(combo(w, "humiAlarmLowComboBox")->currentText(), humiLowItem);
    QCOMPARE(combo(w, "humiAlarmHighComboBox")->currentIndex(), 0);
}

void ConfigPageTest::deviceNameFromTargetId_data()
{
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QString>("name");
    QTest::newRow("padded") << QByteArray("Fridge 3").leftJustified(16, '\0') << "Fridge 3";
    // A name that fills all sixteen bytes has no terminating zero, so reading must stop at the
    // field's end and not look for one.
    QTest::newRow("sixteen bytes") << QByteArray("ABCDEFGHIJKLMNOP") << "ABCDEFGHIJKLMNOP";
    QTest::newRow("all zero") << QByteArray(16, '\0') << "";
}

void ConfigPageTest::deviceNameFromTargetId()
{
    QFETCH(QByteArray, id);
    QFETCH(QString, name);
    MainWindow w;
    MainWindowTestAccess a(w);
    // Copies as many bytes as the id has, with no check against the target's size; each row
    // therefore supplies exactly sixteen.
    std::copy(id.begin(), id.end(), a.loggerConfig().target_id.begin());
    a.showLoggerConfig();
    QCOMPARE(child<QLineEdit>(w, "deviceIdLineEdit")->text(), name);
}

// Picks thresholds in Fahrenheit and checks the lines in Celsius, since the alarm lines keep
// Celsius whatever unit the page shows: 77 F gives 25 and 32 F gives 0.
void ConfigPageTest::combosDriveTheAlarmLines()
{
    MainWindow w;
    MainWindowTestAccess a(w);
    PlotterWidget *graph = child<PlotterWidget>(w, "TempHumiGraph");
    child<QPushButton>(w, "p2_MetricButton")->setChecked(true);
    // 198 items fit "disabled" plus one per degree from 176 F, which is 80 C, down to -20 F.
    QCOMPARE(combo(w, "tempAlarmHighComboBox")->count(), 198);

    combo(w, "tempAlarmHighComboBox")->setCurrentText("77 F");
    combo(w, "tempAlarmLowComboBox")->setCurrentText("32 F");
    combo(w, "humiAlarmHighComboBox")->setCurrentText("80 %");
    QCOMPARE(a.temperatureLines().high, 25.0f);
    QVERIFY(a.temperatureLines().highEnabled);
    QCOMPARE(a.temperatureLines().low, 0.0f);
    QVERIFY(a.temperatureLines().lowEnabled);
    QCOMPARE(a.humidityLines().high, 80.0f);
    QVERIFY(a.humidityLines().highEnabled);
    // The graph must hold the same lines as the window; false asks for the temperature plot and
    // true for the humidity plot.
    QCOMPARE(graph->alarmLines(false).at(0).high, 25.0f);
    QCOMPARE(graph->alarmLines(true).at(0).high, 80.0f);

    // Disabling one line resets its value to 0 and must leave the other line of the pair enabled.
    combo(w, "tempAlarmHighComboBox")->setCurrentIndex(0);
    QVERIFY(!a.temperatureLines().highEnabled);
    QCOMPARE(a.temperatureLines().high, 0.0f);
    QVERIFY(a.temperatureLines().lowEnabled);
    QVERIFY(!graph->alarmLines(false).at(0).highEnabled);
}

// A unit change carries the thresholds over by value, not by index, and the way there and back can
// lose a degree at the cold end.
void ConfigPageTest::unitToggleCarriesThresholds()
{
    MainWindow w;
    MainWindowTestAccess a(w);
    BKHID.modelCode = 1;
    a.adaptWindowToModel(1);
    QPushButton *unit = child<QPushButton>(w, "p2_MetricButton");
    QTableWidget *table = child<QTableWidget>(w, "SpreadSheetTable");
    combo(w, "tempAlarmLowComboBox")->setCurrentText("-30 C");
    combo(w, "tempAlarmHighComboBox")->setCurrentText("25 C");
    child<QLineEdit>(w, "p2_RTHum")->setText("50");

    unit->setChecked(true);
    // -30 C is -22 F, below the Fahrenheit scale, so the nearest end, -20 F, is taken. Going back,
    // -20 F is -28.9 C and rounds to -29 C, while 25 C returns unchanged through 77 F.
    QCOMPARE(combo(w, "tempAlarmLowComboBox")->currentText(), QString("-20 F"));
    QCOMPARE(combo(w, "tempAlarmHighComboBox")->currentText(), QString("77 F"));
    QVERIFY(PlotterWidget::showFahrenheit);
    QCOMPARE(child<PlotterWidget>(w, "TempHumiGraph")->unitLabel(false), QString("[F]"));
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QString("Temp [F]"));
    QCOMPARE(table->horizontalHeaderItem(3)->text(), QString("DewPt [F]"));
    QVERIFY(child<QLineEdit>(w, "p2_RTHum")->text().isEmpty());

    unit->setChecked(false);
    QCOMPARE(combo(w, "tempAlarmLowComboBox")->currentText(), QString("-29 C"));
    QCOMPARE(combo(w, "tempAlarmHighComboBox")->currentText(), QString("25 C"));
    QCOMPARE(a.temperatureLines().low, -29.0f);
    QVERIFY(!PlotterWidget::showFahrenheit);
    QCOMPARE(table->horizontalHeaderItem(3)->text(), QString("DewPt [C]"));
}

void ConfigPageTest::storedIndexOffTheScaleCountsAsDisabled()
{
    MainWindow w;
    MainWindowTestAccess a(w);
    // Enables the line first, so that the checks below show it being switched off and not just
    // never set.
    combo(w, "tempAlarmHighComboBox")->setCurrentIndex(5);
    QVERIFY(a.temperatureLines().highEnabled);
    // A °F index carried by a data file onto the °C scale.
    a.configuration().temperatureAlarmThresholdHigh = 150;
    // Index 150 exists among the 198 Fahrenheit items but not among the 112 Celsius ones. The
    // combo box is left without a selection, and that has to count as disabled.
    a.fillTemperatureAlarmCombos(false);
    QCOMPARE(combo(w, "tempAlarmHighComboBox")->currentIndex(), -1);
    QVERIFY(!a.temperatureLines().highEnabled);
    QCOMPARE(a.temperatureLines().high, 0.0f);
}

void ConfigPageTest::displayWindowSetsTheSlidingWindow_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("sliding");
    QTest::addColumn<int>("size");
    QTest::newRow("5") << 1 << true << 5;
    QTest::newRow("10") << 2 << true << 10;
    QTest::newRow("100") << 4 << true << 100;
    // The size is a placeholder: without a sliding window it is not compared.
    QTest::newRow("all data") << 0 << false << -1;
}

void ConfigPageTest::displayWindowSetsTheSlidingWindow()
{
    QFETCH(int, index);
    QFETCH(bool, sliding);
    QFETCH(int, size);
    MainWindow w;
    PlotterWidget *graph = child<PlotterWidget>(w, "TempHumiGraph");
    // Starts from an index that no row uses. Setting a combo box to the index it already has emits
    // no signal, and the graph would then not be told.
    combo(w, "displayWindowComboBox")->setCurrentIndex(3);
    combo(w, "displayWindowComboBox")->setCurrentIndex(index);
    QCOMPARE(graph->isSlidingWindow(), sliding);
    if (sliding)
        QCOMPARE(graph->windowSize(), size);
}

QTEST_MAIN(ConfigPageTest)
#include "tst_configpage.moc"
