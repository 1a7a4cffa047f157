/*
 * Checks the arithmetic between a logger's raw words and the readings that are kept, printed and
 * compared later. Plain conversions, ranges and clamps are held against tables of fixed numbers.
 * The comparison tests imitate a value's round trip instead: it is printed, read back, turned into
 * °C and rounded to six digits, and must then match the archived value as closely as the file's
 * printing allows. PrintedPrecision gathers how finely a file was printed, so it has to see the
 * texts before anything is compared. The digest tests at the end check which differences between
 * samples change the hash and which are rounded away.
 */
#include <QtTest>

#include <cmath>

#include "data/conversions.h"
#include "data/datafile.h"
#include "data/loggeddata.h"
#include "data/samereading.h"
#include "data/samplesdigest.h"

class ConversionsTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs slots by name: the one ending in _data fills the table, then its namesake runs
    // once per row.
    void rawWords_data();
    void rawWords();
    void dewPointValues_data();
    void dewPointValues();
    void fahrenheit();
    void accelerometer_data();
    void accelerometer();
    void streamRanges_data();
    void streamRanges();
    void liveClamps_data();
    void liveClamps();
    void printedDigits_data();
    void printedDigits();
    void sameReading_data();
    void sameReading();
    void sameReadingsOverTheRange_data();
    void sameReadingsOverTheRange();
    void samplesDigestOfLines();
};

void ConversionsTest::rawWords_data()
{
    QTest::addColumn<bool>("humidity");
    QTest::addColumn<quint32>("raw");
    QTest::addColumn<float>("offset");
    QTest::addColumn<double>("expected");

    // The temperature rows follow -46.85 + 175.72 * raw / 65536 + offset. Raw 32768 is half the
    // scale, so 87.86 - 46.85 - 0.5 = 40.51.
    QTest::newRow("temperature raw 0") << false << 0u << 0.0f << -46.85;
    QTest::newRow("temperature raw 65535") << false << 65535u << 0.0f << 128.867;
    QTest::newRow("temperature offset added") << false << 0u << 1.2f << -45.65;
    QTest::newRow("temperature negative offset") << false << 32768u << -0.5f << 40.51;
    // The humidity rows follow -6 + 125 * raw / 65536 + offset: raw 32768 with offset -10 gives
    // 62.5 - 6 - 10 = 46.5.
    QTest::newRow("humidity raw 0") << true << 0u << 0.0f << -6.0;
    QTest::newRow("humidity raw 65535") << true << 65535u << 0.0f << 118.998;
    QTest::newRow("humidity offset added") << true << 32768u << -10.0f << 46.5;
    // Packed humidity codes reach past full scale; the value is not clipped here.
    QTest::newRow("humidity beyond full scale") << true << 4095u * 64 << 0.0f << 493.8779;
}

void ConversionsTest::rawWords()
{
    QFETCH(bool, humidity);
    QFETCH(quint32, raw);
    QFETCH(float, offset);
    QFETCH(double, expected);
    const float value = humidity ? rawToHumidity(raw, offset) : rawToCelsius(raw, offset);
    // The expected values are written to three or four decimals, so the tolerance has to cover
    // their rounding as well as float error.
    QVERIFY2(qAbs(double(value) - expected) < 5e-4, qPrintable(QString::number(value, 'f', 5)));
}

void ConversionsTest::dewPointValues_data()
{
    QTest::addColumn<float>("temperature");
    QTest::addColumn<float>("humidity");
    QTest::addColumn<double>("expected");

    QTest::newRow("20 C 50 %") << 20.0f << 50.0f << 9.2611;
    // At 100 % the dew point is the air temperature itself, which gives exact expectations on both
    // sides of zero.
    QTest::newRow("100 % at 20 C") << 20.0f << 100.0f << 20.0;
    QTest::newRow("100 % at -10 C") << -10.0f << 100.0f << -10.0;
    QTest::newRow("100 % at 35.5 C") << 35.5f << 100.0f << 35.5;
}

void ConversionsTest::dewPointValues()
{
    QFETCH(float, temperature);
    QFETCH(float, humidity);
    QFETCH(double, expected);
    QVERIFY(qAbs(double(dewPoint(temperature, humidity)) - expected) < 1e-3);
}

void ConversionsTest::fahrenheit()
{
    QCOMPARE(celsiusToFahrenheit(25.0f), 77.0f);
    QCOMPARE(celsiusToFahrenheit(-40.0f), -40.0f);
    QCOMPARE(fahrenheitToCelsius(212.0f), 100.0f);
    // QCOMPARE is fuzzy for floats, so the round trip may differ in the last bits without failing.
    QCOMPARE(fahrenheitToCelsius(celsiusToFahrenheit(21.37f)), 21.37f);
}

void ConversionsTest::accelerometer_data()
{
    QTest::addColumn<quint16>("word");
    QTest::addColumn<float>("g");

    QTest::newRow("0xFF00 is -256") << quint16(0xFF00) << -1.0f;
    QTest::newRow("256") << quint16(0x0100) << 1.0f;
    QTest::newRow("most negative") << quint16(0x8000) << -128.0f;
    QTest::newRow("zero") << quint16(0) << 0.0f;
}

void ConversionsTest::accelerometer()
{
    QFETCH(quint16, word);
    QFETCH(float, g);
    // The cast gives the word its sign: 0xFF00 becomes -256, and at 256 counts per g that is -1.
    // Left unsigned it would be 65280, or 255 g.
    QCOMPARE(accelCountsToG(qint16(word)), g);
}

void ConversionsTest::streamRanges_data()
{
    QTest::addColumn<bool>("humidity");
    QTest::addColumn<float>("value");
    QTest::addColumn<bool>("stored");

    // The limits are not symmetric: temperature is stored above -30 and up to 80 inclusive,
    // humidity strictly between 0 and 100. Changing a < to <= in either check flips one of the
    // exact rows.
    QTest::newRow("T exactly 80") << false << 80.0f << true;
    QTest::newRow("T above 80") << false << 80.01f << false;
    QTest::newRow("T exactly -30") << false << -30.0f << false;
    QTest::newRow("T just above -30") << false << -29.99f << true;
    QTest::newRow("RH exactly 0") << true << 0.0f << false;
    QTest::newRow("RH exactly 100") << true << 100.0f << false;
    QTest::newRow("RH 0.01") << true << 0.01f << true;
    QTest::newRow("RH 99.99") << true << 99.99f << true;
}

void ConversionsTest::streamRanges()
{
    QFETCH(bool, humidity);
    QFETCH(float, value);
    QFETCH(bool, stored);
    QCOMPARE(humidity ? streamHumidityInRange(value) : streamTemperatureInRange(value), stored);
}

void ConversionsTest::liveClamps_data()
{
    QTest::addColumn<bool>("humidity");
    QTest::addColumn<float>("value");
    QTest::addColumn<float>("clamped");

    // Live values are pulled to the nearest limit, not dropped, and the temperature limits of -40
    // and 100 are wider than the ones for stored stream values.
    QTest::newRow("T 105 -> 100") << false << 105.0f << 100.0f;
    QTest::newRow("T -41 -> -40") << false << -41.0f << -40.0f;
    QTest::newRow("T 22.5 kept") << false << 22.5f << 22.5f;
    QTest::newRow("RH -2 -> 0") << true << -2.0f << 0.0f;
    QTest::newRow("RH 101 -> 100") << true << 101.0f << 100.0f;
    QTest::newRow("RH 55 kept") << true << 55.0f << 55.0f;
}

void ConversionsTest::liveClamps()
{
    QFETCH(bool, humidity);
    QFETCH(float, value);
    QFETCH(float, clamped);
    QCOMPARE(humidity ? clampLiveHumidity(value) : clampLiveTemperature(value), clamped);
}

void ConversionsTest::printedDigits_data()
{
    QTest::addColumn<QByteArrayList>("texts"); // one column of a file
    QTest::addColumn<int>("significantDigits");
    QTest::addColumn<int>("decimals");
    // Each count is the largest found in the column: 21.7849 supplies both the 6 digits and the 4
    // decimals, and nan adds nothing.
    QTest::newRow("our %g") << QByteArrayList{"21.7849", "-3.05", "100", "nan"} << 6 << 4;
    QTest::newRow("fixed decimals keep their zeros") << QByteArrayList{"71.20", "185.00", "-40.00"} << 5 << 2;
    QTest::newRow("leading zeros do not count") << QByteArrayList{"-0.05", "0.5"} << 1 << 2;
    // The exponent shifts the decimals: 1.5e-05 has one decimal plus five from the exponent, so 6,
    // with 2 significant digits. 2E+02 has no decimals and lowers neither count.
    QTest::newRow("exponent form") << QByteArrayList{"1.5e-05", "2E+02"} << 2 << 6;
    // A leading space, a plus sign and a trailing carriage return must be accepted without being
    // counted as digits.
    QTest::newRow("whole numbers") << QByteArrayList{" 46", "+45\r"} << 2 << 0;
    // A text that is not wholly a number leaves both counts at their starting 0, even one with
    // digits in it such as 1.2.3.
    QTest::newRow("no numbers") << QByteArrayList{"nan", "", "-", "1.2.3", "#Plot "} << 0 << 0;
}

void ConversionsTest::printedDigits()
{
    QFETCH(QByteArrayList, texts);
    QFETCH(int, significantDigits);
    QFETCH(int, decimals);
    PrintedPrecision precision;
    // One object takes in the whole column, because a single text may show fewer digits than the
    // file was printed with.
    for (const QByteArray &text : texts)
        precision.include(text.constData(), int(text.size()));
    QCOMPARE(precision.significantDigits, significantDigits);
    QCOMPARE(precision.decimals, decimals);
}

namespace {

// A value as the archive keeps it: six significant digits.
float kept(float value)
{
    return dataFileNumber(value).toFloat();
}

// A printed value as an import keeps it: read, turned into °C, kept.
float keptFromText(const QByteArray &text, bool fahrenheit)
{
    const float value = text.toFloat();
    // The conversion comes before the rounding, so 71.213 °F becomes 21.785 °C and is then cut to
    // six digits. Rounding first would give a different value for some inputs.
    return kept(fahrenheit ? fahrenheitToCelsius(value) : value);
}

} // namespace

void ConversionsTest::sameReading_data()
{
    QTest::addColumn<float>("archived"); // °C as the archive keeps it
    QTest::addColumn<QByteArray>("printed"); // the file's text
    QTest::addColumn<bool>("fahrenheit"); // the file's unit
    QTest::addColumn<QByteArray>("widest"); // the file's value with the most digits
    QTest::addColumn<bool>("same");
    QTest::newRow("°F as we print it") << 21.785f << QByteArray("71.213") << true << QByteArray("71.2128") << true;
    // 71.218 °F is about 21.7878 °C, 0.0028 away from the archived value. That is far more than
    // printing to three or four decimals can explain.
    QTest::newRow("°F, one sensor step off")
        << 21.785f << QByteArray("71.218") << true << QByteArray("71.2128") << false;
    // 71.2 °F reads back as 21.7778 °C, 0.0072 off. One decimal in °F is a step of about 0.056 °C,
    // so the gap is only rounding.
    QTest::newRow("°F to one decimal") << 21.785f << QByteArray("71.2") << true << QByteArray("185.0") << true;
    QTest::newRow("°F to one decimal, 0.1 °C off")
        << 21.785f << QByteArray("71.4") << true << QByteArray("185.0") << false;
    // Both values carry four decimals in °C, so a gap of 0.0003 is a real difference.
    QTest::newRow("°C, last digits off") << 21.7849f << QByteArray("21.7852") << false << QByteArray("21.7852")
                                         << false;
    QTest::newRow("°C to one decimal") << 21.7849f << QByteArray("21.8") << false << QByteArray("-3.1") << true;
    QTest::newRow("°C to one decimal, half a step off")
        << 21.7f << QByteArray("21.8") << false << QByteArray("-3.1") << false;
    QTest::newRow("°C in whole degrees") << 21.4f << QByteArray("21") << false << QByteArray("-40") << true;
    QTest::newRow("values never printed") << 21.785f << QByteArray("21.7849") << false << QByteArray() << false;
}

void ConversionsTest::sameReading()
{
    QFETCH(float, archived);
    QFETCH(QByteArray, printed);
    QFETCH(bool, fahrenheit);
    QFETCH(QByteArray, widest);
    QFETCH(bool, same);
    PrintedPrecision precision;
    // An empty widest text leaves the precision as constructed, with no digits seen. Even the
    // 0.0001 gap of the last row must then count as different.
    if (!widest.isEmpty()) {
        precision.temperature = true;
        precision.fahrenheit = fahrenheit;
        precision.include(printed.constData(), int(printed.size()));
        precision.include(widest.constData(), int(widest.size()));
    }
    // The leading :: is needed because the slot of the same name hides the free function inside
    // the class.
    QCOMPARE(::sameReading(archived, keptFromText(printed, fahrenheit), precision), same);
}

// Readings every 0.1 °C and every 37th sensor word from -40 to 85 °C, archived as a download or
// from one of our files, then offered in a file printed as the row says: each is the same reading,
// and each moved by delta is not.
void ConversionsTest::sameReadingsOverTheRange_data()
{
    QTest::addColumn<QString>("archivedAs"); // "download", "°C file", "°F file"
    QTest::addColumn<bool>("fahrenheit"); // the offered file's unit
    QTest::addColumn<QString>("format"); // the offered file's printing; empty: ours
    QTest::addColumn<float>("delta"); // a real difference in °C

    // The gap between two neighbouring raw words, about 0.0027 °C, is the smallest difference two
    // downloaded readings can have.
    const float sensorStep = 175.72f / 65536;
    for (const char *archivedAs : {"download", "°C file", "°F file"}) {
        QTest::addRow("%s, offered in our °F", archivedAs) << archivedAs << true << "" << sensorStep;
        QTest::addRow("%s, offered in our °C", archivedAs) << archivedAs << false << "" << sensorStep;
        // Each delta is larger than one step of the printing, or the moved value could print as
        // the same text. Here 0.1 °F is about 0.056 °C, so 0.1 °C is enough.
        QTest::addRow("%s, offered in °F to one decimal", archivedAs) << archivedAs << true << "%.1f" << 0.1f;
        QTest::addRow("%s, offered in °F to two decimals", archivedAs) << archivedAs << true << "%.2f" << 0.02f;
        QTest::addRow("%s, offered in °C to three decimals", archivedAs) << archivedAs << false << "%.3f" << 0.003f;
        QTest::addRow("%s, offered in °F to five digits", archivedAs) << archivedAs << true << "%.5g" << 0.01f;
    }
}

void ConversionsTest::sameReadingsOverTheRange()
{
    QFETCH(QString, archivedAs);
    QFETCH(bool, fahrenheit);
    QFETCH(QString, format);
    QFETCH(float, delta);

    QVector<float> readings;
    // Counting in whole tenths keeps rounding errors from piling up over the 1251 values, and both
    // ends, -40 and 85, are hit.
    for (int i = 0; i <= 1250; ++i)
        readings << float(-400 + i) / 10.0f;
    // Raw 2556 is just above -40 °C. Steps of 37 words are about 0.099 °C, so these readings drift
    // against the tenths above and bring in other digits.
    for (quint32 raw = 2556; rawToCelsius(raw, 0) <= 85.0f; raw += 37)
        readings << rawToCelsius(raw, 0);

    auto printed = [&](float celsius) {
        if (format.isEmpty())
            return dataFileNumber(fahrenheit ? celsiusToFahrenheit(celsius) : celsius).toLatin1();
        const double value = fahrenheit ? double(celsius) * 9 / 5 + 32 : double(celsius);
        // The row's format must take exactly one double, since asprintf can't check it against the
        // argument.
        return QString::asprintf(format.toLatin1().constData(), value).toLatin1();
    };
    auto archived = [&](float celsius) {
        if (archivedAs == "download")
            return kept(celsius);
        const bool inFahrenheit = archivedAs == "°F file";
        // A value from a file has been printed and read once before it is archived, so a °F file
        // adds its own rounding before the offered file adds another.
        return keptFromText(dataFileNumber(inFahrenheit ? celsiusToFahrenheit(celsius) : celsius).toLatin1(),
                            inFahrenheit);
    };
    PrintedPrecision precision;
    precision.temperature = true;
    precision.fahrenheit = fahrenheit;
    // The whole column is read before the first comparison. With %.5g trailing zeros are dropped,
    // so a reading may print as 50 although the file carries more digits elsewhere.
    for (float reading : readings) {
        const QByteArray text = printed(reading);
        precision.include(text.constData(), int(text.size()));
    }
    for (float reading : readings) {
        const float offered = keptFromText(printed(reading), fahrenheit);
        QVERIFY2(::sameReading(archived(reading), offered, precision), printed(reading).constData());
        // The moved reading takes the same way through text and back, so the difference has to
        // survive the printing and not just exist in the floats.
        const float moved = keptFromText(printed(reading + delta), fahrenheit);
        QVERIFY2(!::sameReading(archived(reading), moved, precision), printed(reading + delta).constData());
    }
}

// The digest is of lines a person can recompute with sha256sum; any change of a value, a time or
// an empty value shows.
void ConversionsTest::samplesDigestOfLines()
{
    // Only the second sample varies, through its temperature and humidity; its last value is
    // always missing and shows as a dash in the digested line.
    const auto build = [](float t0, float h1) {
        LoggedData data;
        data.appendSample(sampleDateTime(2026, 3, 2, 14, 10, 0), 4.5f, 61.2f, -2.7f);
        data.appendSample(sampleDateTime(2026, 3, 2, 14, 11, 0), t0, h1, missingValue);
        return data;
    };
    // printf '2026-03-02T14:10:00 4.5 61.2 -2.7\n2026-03-02T14:11:00 -0.1 - -\n' | sha256sum
    QCOMPARE(samplesDigest(build(-0.1f, missingValue)),
             QStringLiteral("e4b0db3b617ac76cf7f9e5901064e31d1e563c98903df9537e61f24d8438882a"));
    // A missing value must not hash like a zero.
    QVERIFY(samplesDigest(build(-0.1f, 0.0f)) != samplesDigest(build(-0.1f, missingValue)));
    // The neighbouring float must change the hash, so the digested text has to tell adjacent
    // floats apart while still writing -0.1f as plain -0.1.
    QVERIFY(samplesDigest(build(std::nextafter(-0.1f, 0.0f), missingValue))
            != samplesDigest(build(-0.1f, missingValue)));
    // No samples means no lines, so this is the hash of empty input; nothing like a header or a
    // count is mixed in.
    QCOMPARE(samplesDigest(LoggedData()),
             QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));

    // Taken a chunk at a time, the values as a data file prints them: a logger's 10.094906 is the
    // 10.0949 its file and the archive hold; a file of a model without humidity has no such series.
    SamplesDigester fromLogger;
    fromLogger.add(build(10.094906f, 39.997619f));
    // The rounding happens in the digester's add; samplesDigest hashes the values as they are, so
    // the expected side is built from numbers already rounded.
    QCOMPARE(fromLogger.result(), samplesDigest(build(10.0949f, 39.9976f)));
    QCOMPARE(fromLogger.count(), qint64(2));
    DataFileSamples chunk;
    chunk.timeStamps = {sampleDateTime(2026, 3, 2, 14, 10, 0)};
    chunk.temperatures = {4.5f};
    SamplesDigester temperatureOnly;
    // The chunk carries times and temperatures alone. The digester must fill the other two places
    // of each line as missing, or the line would differ from that of the sample built below.
    temperatureOnly.add(chunk);
    LoggedData same;
    same.appendSample(chunk.timeStamps.first(), 4.5f, missingValue, missingValue);
    QCOMPARE(temperatureOnly.result(), samplesDigest(same));
}

// No application object is created, so a test that needs an event loop would require a different
// main macro.
QTEST_APPLESS_MAIN(ConversionsTest)
#include "tst_conversions.moc"
