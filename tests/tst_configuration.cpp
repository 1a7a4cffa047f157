/*
 * Pins the numbers the configuration helpers hand out: defaults for a model code, the value behind
 * a list index, the bit masks for channels and alarms, and the alarm indices worked out from a
 * logger's record. Model code 2 is the special case wherever a code is passed, as it has no
 * humidity channel. Each slot builds its own input, so the tests share no state.
 */
#include <QtTest>

#include "config/configuration.h"
#include "device/loggerconfig.h"

class ConfigurationTest : public QObject
{
    Q_OBJECT

private slots:
    void defaults_data();
    void defaults();
    void intervalAndDisplayWindow();
    void channelMasks();
    void alarmIndicesOfRecord_data();
    void alarmIndicesOfRecord();
};

void ConfigurationTest::defaults_data()
{
    QTest::addColumn<int>("modelCode");
    QTest::addColumn<bool>("humidity");

    QTest::newRow("none yet") << 0 << true;
    QTest::newRow("small temperature and humidity") << 1 << true;
    QTest::newRow("temperature only") << 2 << false;
    QTest::newRow("large") << 3 << true;
}

void ConfigurationTest::defaults()
{
    QFETCH(int, modelCode);
    QFETCH(bool, humidity);

    // Other values go in first, so a field that the call fails to reset shows up in the comparison
    // below.
    Configuration c;
    c.deviceId = "Fridge 3";
    c.loggingStart = 3;
    c.loggingStartTime = "02.29 10:00:00";
    c.loggingInterval = 6;
    c.loggingIntervalMaskTime = "01.02 03:04:05";
    c.temperatureLoggingEnable = false;
    c.temperatureAlarmThresholdHigh = 5;
    c.temperatureAlarmThresholdLow = 6;
    c.humidityAlarmThresholdHigh = 7;
    c.humidityAlarmThresholdLow = 8;
    c.fahrenheit = true;
    initialiseConfiguration(c, modelCode);

    Configuration expected;
    expected.humidityLoggingEnable = humidity;
    // The interval-mask time is not part of the defaults.
    expected.loggingIntervalMaskTime = "01.02 03:04:05";
    QVERIFY(c == expected);
    // The comparison above would still pass if the struct's defaults and the reset changed
    // together; these literals would not.
    QCOMPARE(c.deviceId, QStringLiteral("New Device"));
    QCOMPARE(c.loggingInterval, 1);
    QVERIFY(c.loggingStartTime.isEmpty());
}

void ConfigurationTest::intervalAndDisplayWindow()
{
    const int seconds[] = {1, 10, 30, 60, 600, 1800, 3600};
    for (int index = 0; index < 7; ++index)
        QCOMPARE(intervalSeconds(index), seconds[index]);
    QCOMPARE(intervalSeconds(7), 0);
    QCOMPARE(intervalSeconds(-1), 0);

    const int sizes[] = {-1, 5, 10, 50, 100};
    for (int index = 0; index < 5; ++index)
        QCOMPARE(displayWindowSize(index), sizes[index]);
    // Index 0 already gives -1, so the result alone can't tell it from an index out of range.
    QCOMPARE(displayWindowSize(5), -1);
    QCOMPARE(displayWindowSize(-1), -1);
}

void ConfigurationTest::channelMasks()
{
    QVERIFY(logsTemperature(0x01));
    QVERIFY(logsTemperature(0x02));
    QVERIFY(!logsTemperature(0x04));
    QVERIFY(logsHumidity(0x04));
    QVERIFY(!logsHumidity(0x03));
    QCOMPARE(logTypeMask(true, true), uint8_t(0x07));
    QCOMPARE(logTypeMask(false, true), uint8_t(0x04));

    QCOMPARE(alarmEnableMask(0, 0, 0, 0), uint8_t(0x00));
    // An index above 0 sets just its own bit, whatever its size: 3 in first place gives 0x01 and 9
    // in last place 0x08, together 0x09. Zero and -1 leave the bit clear.
    QCOMPARE(alarmEnableMask(3, 0, 0, 9), uint8_t(0x09));
    QCOMPARE(alarmEnableMask(0, 1, 1, 0), uint8_t(0x06));
    QCOMPARE(alarmEnableMask(-1, -1, -1, -1), uint8_t(0x00));

    // Model 2 overrides the flag both ways: temperature stays on though false is passed, humidity
    // stays off though true is passed.
    QVERIFY(effectiveTemperatureLogging(false, 2));
    QVERIFY(!effectiveHumidityLogging(true, 2));
    QVERIFY(!effectiveTemperatureLogging(false, 1));
    QVERIFY(effectiveHumidityLogging(true, 3));
}

void ConfigurationTest::alarmIndicesOfRecord_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<bool>("fahrenheit");
    QTest::addColumn<int>("modelCode");
    QTest::addColumn<QList<int>>("indices"); // temperature low, high, humidity low, high

    QTest::newRow("all on") << 0x0F << false << 1 << QList<int>{81 - (-5), 81 - 25, 101 - 20, 101 - 80};
    // -5 °C is 23 °F and 25 °C is 77 °F, so the temperature indices become 154 and 100 while
    // humidity keeps 81 and 21.
    QTest::newRow("all on, F page") << 0x0F << true << 1 << QList<int>{177 - 23, 177 - 77, 101 - 20, 101 - 80};
    QTest::newRow("none on") << 0x00 << false << 1 << QList<int>{0, 0, 0, 0};
    QTest::newRow("high only") << 0x0A << false << 3 << QList<int>{0, 81 - 25, 0, 101 - 80};
    // All four mask bits are set, yet the model code forces both humidity indices to 0.
    QTest::newRow("temperature only model") << 0x0F << false << 2 << QList<int>{81 - (-5), 81 - 25, 0, 0};
}

void ConfigurationTest::alarmIndicesOfRecord()
{
    QFETCH(int, mask);
    QFETCH(bool, fahrenheit);
    QFETCH(int, modelCode);
    QFETCH(QList<int>, indices);

    LoggerConfig c;
    c.mask_temp_humi_alarm = static_cast<uint8_t>(mask);
    c.temp_alarm_low = -5.0f;
    c.temp_alarm_high = 25.0f;
    c.humi_alarm_low = 20.0f;
    c.humi_alarm_high = 80.0f;
    const AlarmIndices got = alarmIndicesOf(c, fahrenheit, modelCode);
    // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
    QCOMPARE((QList<int>{got.temperatureLow, got.temperatureHigh, got.humidityLow, got.humidityHigh}), indices);
}

QTEST_GUILESS_MAIN(ConfigurationTest)
#include "tst_configuration.moc"
