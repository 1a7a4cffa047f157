/*
 * Checks the conversions between alarm combo indices, temperatures, humidities and thresholds,
 * with many cases held in data tables that Qt Test feeds row by row to the slot of the matching
 * name. The scales run downwards from index 1, index 0 being a disabled alarm, and two small
 * helpers turn a degree into its index so that expectations can be read in degrees. The tests that
 * look up a measured value also capture the debug output, because the messages are part of the
 * expected result.
 */
#include <QtTest>

#include "config/alarmscales.h"
#include "debugcapture.h"

namespace {

int celsiusIndex(int celsius)
{
    // Index 0 is "disabled" and the scale falls one degree per item, so 80 C is 81 - 80 = 1 and
    // -30 C is 81 + 30 = 111, the last of 112 items. There is no range check: 81 C would give 0,
    // the disabled item.
    return 81 - celsius;
}

int fahrenheitIndex(int fahrenheit)
{
    // The °F page starts at 176 F, so 176 gives 1 and -20 gives 197, the last of 198 items.
    return 177 - fahrenheit;
}

} // namespace

class AlarmScalesTest : public QObject
{
    Q_OBJECT

private slots:
    void scaleItems_data();
    void scaleItems();
    void unitChangeRows_data();
    void unitChangeRows();
    void celsiusThereAndBack();
    void outOfScaleIndicesConvertToDisabled();
    void temperatureToIndex_data();
    void temperatureToIndex();
    void humidityToIndex_data();
    void humidityToIndex();
    void itemThreshold_data();
    void itemThreshold();
    void alarmLines();
};

void AlarmScalesTest::scaleItems_data()
{
    QTest::addColumn<int>("scale"); // 0 °C, 1 °F, 2 humidity
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<int>("top");

    QTest::newRow("celsius") << 0 << 112 << "80 C"
                             << "-30 C" << 80;
    QTest::newRow("fahrenheit") << 1 << 198 << "176 F"
                                << "-20 F" << 176;
    QTest::newRow("humidity") << 2 << 102 << "100 %"
                              << "0 %" << 100;
}

void AlarmScalesTest::scaleItems()
{
    QFETCH(int, scale);
    QFETCH(int, count);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(int, top);

    const QStringList items = scale == 2 ? humidityAlarmItems() : temperatureAlarmItems(scale == 1);
    QCOMPARE(items.size(), count);
    QCOMPARE(items.at(0), QStringLiteral("disabled"));
    QCOMPARE(items.at(1), first);
    QCOMPARE(items.last(), last);
    if (scale == 0)
        QCOMPARE(items.at(82), QStringLiteral("-1 C"));

    // Every item stands for the value its index stands for.
    for (int index = 1; index < count; ++index) {
        // The optional keeps "no value" apart from a real 0: index 81 has to give 0 C, while index
        // 0 and the index one past the end have to give nothing.
        const std::optional<int> value =
            scale == 2 ? humidityIndexValue(index) : temperatureIndexValue(index, scale == 1);
        QVERIFY(value);
        QCOMPARE(*value, top + 1 - index);
        QCOMPARE(alarmItemNumber(items.at(index)), double(*value));
    }
    QVERIFY(!(scale == 2 ? humidityIndexValue(count) : temperatureIndexValue(count, scale == 1)));
    QVERIFY(!(scale == 2 ? humidityIndexValue(0) : temperatureIndexValue(0, scale == 1)));
}

void AlarmScalesTest::unitChangeRows_data()
{
    QTest::addColumn<int>("celsius");
    QTest::addColumn<int>("toFahrenheit");
    QTest::addColumn<int>("fahrenheit");
    QTest::addColumn<int>("toCelsius");

    QTest::newRow("top") << 80 << 176 << 176 << 80;
    // 77 C is 170.6 F and goes to 170, the fraction dropped, while 170 F is 76.7 C and is rounded
    // up to 77.
    QTest::newRow("77") << 77 << 170 << 170 << 77;
    QTest::newRow("25") << 25 << 77 << 77 << 25;
    QTest::newRow("freezing") << 0 << 32 << 33 << 1;
    QTest::newRow("below freezing") << -29 << -20 << 31 << -1;
    // -30 C is -22 F, below the °F scale, and is held at its lowest item, -20 F. That is -28.9 C,
    // which comes back as -29.
    QTest::newRow("bottom") << -30 << -20 << -20 << -29;
}

void AlarmScalesTest::unitChangeRows()
{
    QFETCH(int, celsius);
    QFETCH(int, toFahrenheit);
    QFETCH(int, fahrenheit);
    QFETCH(int, toCelsius);

    QCOMPARE(celsiusIndexToFahrenheitIndex(celsiusIndex(celsius)), fahrenheitIndex(toFahrenheit));
    QCOMPARE(fahrenheitIndexToCelsiusIndex(fahrenheitIndex(fahrenheit)), celsiusIndex(toCelsius));
}

void AlarmScalesTest::celsiusThereAndBack()
{
    // A dropped fraction is at most 0.8 °F, or 0.44 °C, so rounding on the way back still lands on
    // the degree it started from.
    for (int index = 1; index < AlarmScale::CelsiusCount; ++index) {
        const int back = fahrenheitIndexToCelsiusIndex(celsiusIndexToFahrenheitIndex(index));
        // Only -30 C has no °F item of its own: it comes back as -29 C.
        QCOMPARE(back, index == celsiusIndex(-30) ? celsiusIndex(-29) : index);
    }
    // Every °F item lands inside the °C scale.
    for (int index = 1; index < AlarmScale::FahrenheitCount; ++index) {
        const int c = fahrenheitIndexToCelsiusIndex(index);
        // The lower bound is 1 and not 0, because index 0 is a valid combo row that would turn the
        // alarm off.
        QVERIFY(c >= 1 && c < AlarmScale::CelsiusCount);
    }
}

void AlarmScalesTest::outOfScaleIndicesConvertToDisabled()
{
    // 112 and 198 are the item counts, so they are the first index past each scale; -1 is what a
    // QComboBox reports when it has no current item.
    for (int index : {0, -1, 112, 500})
        QCOMPARE(celsiusIndexToFahrenheitIndex(index), 0);
    for (int index : {0, -1, 198, 500})
        QCOMPARE(fahrenheitIndexToCelsiusIndex(index), 0);
}

void AlarmScalesTest::temperatureToIndex_data()
{
    QTest::addColumn<float>("celsius");
    QTest::addColumn<bool>("fahrenheit");
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("25.4 C") << 25.4f << false << 56 << QStringList{"--- Temp=25.400000"};
    // 25.4 C is 77.72 F, which rounds to 78 and gives 177 - 78 = 99. A measured value is rounded
    // here, whereas the change of an item from °C to °F drops the fraction.
    QTest::newRow("25.4 C on a F page") << 25.4f << true << 99 << QStringList{"--- Temp=25.400000"};
    QTest::newRow("-0.5 C rounds away from zero")
        << -0.5f << false << celsiusIndex(-1) << QStringList{"--- Temp=-0.500000"};
    QTest::newRow("80.4 C") << 80.4f << false << 1 << QStringList{"--- Temp=80.400002"};
    // 80.6 rounds to 81, one degree above the scale, so the result is the disabled index and a
    // second message follows. The text prints the nearest float to six decimals, hence 80.599998.
    QTest::newRow("80.6 C") << 80.6f << false << 0
                            << QStringList{"--- Temp=80.599998",
                                           "Error could not match the Temp to Index. Temp=80.599998"};
    QTest::newRow("-30.4 C") << -30.4f << false << 111 << QStringList{"--- Temp=-30.400000"};
    QTest::newRow("-30.5 C") << -30.5f << false << 0
                             << QStringList{"--- Temp=-30.500000",
                                            "Error could not match the Temp to Index. Temp=-30.500000"};
    QTest::newRow("-28.9 C is -20 F") << -28.9f << true << 197 << QStringList{"--- Temp=-28.900000"};
    QTest::newRow("-29.2 C is below -20 F")
        << -29.2f << true << 0
        << QStringList{"--- Temp=-29.200001", "Error could not match the Temp to Index. Temp=-29.200001"};
    QTest::newRow("80.2 C is 176 F") << 80.2f << true << 1 << QStringList{"--- Temp=80.199997"};
    QTest::newRow("80.3 C is above 176 F")
        << 80.3f << true << 0
        << QStringList{"--- Temp=80.300003", "Error could not match the Temp to Index. Temp=80.300003"};
    QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << false << 0
                                  << QStringList{"--- Temp=nan", "Error could not match the Temp to Index. Temp=nan"};
}

void AlarmScalesTest::temperatureToIndex()
{
    QFETCH(float, celsius);
    QFETCH(bool, fahrenheit);
    QFETCH(int, index);
    QFETCH(QStringList, messages);

    DebugCapture capture;
    // The leading :: is needed because the test slot has the same name and would hide the free
    // function inside the class.
    QCOMPARE(::temperatureToIndex(celsius, fahrenheit), index);
    QCOMPARE(capture.lines(), messages);
}

void AlarmScalesTest::humidityToIndex_data()
{
    QTest::addColumn<float>("percent");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("error");

    // 49.5 rounds to 50, and 101 - 50 = 51. A humidity that fits logs nothing, unlike a
    // temperature, which logs its value even when it fits.
    QTest::newRow("49.5") << 49.5f << 51 << QString();
    QTest::newRow("100.4") << 100.4f << 1 << QString();
    QTest::newRow("0") << 0.0f << 101 << QString();
    QTest::newRow("100.6") << 100.6f << 0 << "Error could not match the Humidity to Index. Humi=100.599998";
    QTest::newRow("-1.5") << -1.5f << 0 << "Error could not match the Humidity to Index. Humi=-1.500000";
}

void AlarmScalesTest::humidityToIndex()
{
    QFETCH(float, percent);
    QFETCH(int, index);
    QFETCH(QString, error);

    DebugCapture capture;
    QCOMPARE(::humidityToIndex(percent), index);
    QCOMPARE(capture.lines(), error.isEmpty() ? QStringList() : QStringList{error});
}

void AlarmScalesTest::itemThreshold_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fahrenheitItem");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<float>("threshold");

    QTest::newRow("77 F") << fahrenheitIndex(77) << "77 F" << true << true << 25.0f;
    QTest::newRow("-20 F") << fahrenheitIndex(-20) << "-20 F" << true << true << float((-20 - 32) * 5.0 / 9.0);
    QTest::newRow("-1 C") << celsiusIndex(-1) << "-1 C" << false << true << -1.0f;
    QTest::newRow("55 %") << 46 << "55 %" << false << true << 55.0f;
    QTest::newRow("disabled") << 0 << "disabled" << false << false << 0.0f;
    QTest::newRow("no current item") << -1 << "" << false << false << 0.0f;
    // The index alone decides whether the alarm is enabled. Text without a number still gives an
    // enabled threshold, of 0.
    QTest::newRow("not a number reads as 0") << 5 << "abc C" << false << true << 0.0f;
}

void AlarmScalesTest::itemThreshold()
{
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(bool, fahrenheitItem);
    QFETCH(bool, enabled);
    QFETCH(float, threshold);

    const std::optional<float> value = alarmItemThreshold(index, text, fahrenheitItem);
    QCOMPARE(value.has_value(), enabled);
    if (enabled)
        QCOMPARE(*value, threshold);
    // The record holds the threshold less the offset; a disabled alarm holds 0.
    QCOMPARE(recordThreshold(index, text, fahrenheitItem, 0.5f), enabled ? threshold - 0.5f : 0.0f);
}

void AlarmScalesTest::alarmLines()
{
    AlarmLines lines;
    // Both lines are kept in °C whatever the unit of the item, so "77 F" is stored as 25.
    setAlarmLine(lines, AlarmSide::Low, celsiusIndex(-5), "-5 C", false);
    setAlarmLine(lines, AlarmSide::High, fahrenheitIndex(77), "77 F", true);
    QCOMPARE(lines.high, 25.0f);
    QVERIFY(lines.highEnabled);
    QCOMPARE(lines.low, -5.0f);
    QVERIFY(lines.lowEnabled);

    // "disabled" removes one line and leaves the other.
    setAlarmLine(lines, AlarmSide::High, 0, "disabled", true);
    QCOMPARE(lines.high, 0.0f);
    QVERIFY(!lines.highEnabled);
    QCOMPARE(lines.low, -5.0f);
    QVERIFY(lines.lowEnabled);

    // An out-of-scale stored index leaves the combo without a current item: no line at 0.
    setAlarmLine(lines, AlarmSide::Low, -1, QString(), false);
    QCOMPARE(lines.low, 0.0f);
    QVERIFY(!lines.lowEnabled);
}

QTEST_GUILESS_MAIN(AlarmScalesTest)
#include "tst_alarmscales.moc"
