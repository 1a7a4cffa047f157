/*
 * Checks the logger data file code by writing configurations and samples to CSV bytes, reading
 * such bytes back and comparing both with fixture files. Small builders supply the input: fixture
 * files, a matching configuration per model, or a model 1 file put together line by line so that a
 * test can spoil one line. The text then goes through the whole-file reader or through the
 * stepwise one, which takes the type line, then the configuration, then the rows. Further tests
 * cover bounded file reading, atomic writing, thinning rows for a chart and the revision counter
 * of the sample store. Rows are counted from the fixed head of a file, so a change in its number
 * of lines moves the indexes used here.
 */
#include <QtTest>

#include <algorithm>

#include "data/atomicfile.h"
#include "data/datafile.h"
#include "data/datafileaccess.h"
#include "data/loggeddata.h"
#include "data/rowdecimator.h"
#include "debugcapture.h"
#include "scopedtimezone.h"

#include <clocale>
#include <cmath>
#include <cstdio>

namespace {

// What the reader gives for a value that is absent, not finite or unreadable. It is an ordinary
// finite float, so it must be compared for and kept out of unit conversions.
constexpr float Missing = 9999.0f;

// Reads one fixture as raw bytes, line ends included, because the writer is compared byte for
// byte. A fixture that cannot be opened aborts the whole run, since an empty array would look like
// a valid "empty file" case.
QByteArray fixture(const QString &name)
{
    // FIXTURE_DIR has to be a string literal: it is joined with the folder name at compile time.
    QFile file(QStringLiteral(FIXTURE_DIR "/datafile/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// The three samples every fixture holds, in °C.
struct Samples
{
    // The four lists run in parallel: index i in each belongs to the same row.
    QVector<QDateTime> timeStamps;
    QVector<float> temperatures;
    QVector<float> humidities;
    QVector<float> dewPoints;
};

// The second row has a temperature but neither humidity nor dew point, so missing values sit
// between good ones. The last dew point has more digits than the file keeps: -12.3456789 is
// written with six significant digits and comes back as -12.3457.
Samples fixtureSamples()
{
    return {{sampleDateTime(2015, 1, 23, 14, 5, 0), sampleDateTime(2015, 1, 23, 14, 6, 0),
             sampleDateTime(2015, 1, 23, 14, 7, 0)},
            {23.45f, -5.25f, 100.125f},
            {55.1f, Missing, 0.5f},
            {13.8f, Missing, -12.3456789f}};
}

// Gives the configuration that the fixture of this model and unit was written from. Thresholds are
// indexes, not degrees: 0 is disabled, and otherwise the index is 81 minus the value in °C or 177
// minus the value in °F. A model outside 0 to 3 leaves the default configuration apart from the
// unit.
Configuration fixtureConfiguration(int model, bool fahrenheit)
{
    Configuration c;
    c.fahrenheit = fahrenheit;
    switch (model) {
    case 0:
        c.deviceId = "New Device";
        c.loggingStart = 2;
        c.loggingStartTime = "07.04 12:00:00";
        c.loggingInterval = 4;
        // Index 1 is the top of either scale: 81 - 1 = 80 °C, or 177 - 1 = 176 °F.
        c.temperatureAlarmThresholdHigh = 1;
        // The bottom of the scale depends on the unit: 81 - 111 = -30 °C, and 177 - 197 = -20 °F.
        c.temperatureAlarmThresholdLow = fahrenheit ? 197 : 111;
        break;
    case 1:
        c.deviceId = "Room 1";
        c.loggingStart = 1;
        c.loggingStartTime = "01.23 14:05:00";
        c.loggingInterval = 3;
        c.temperatureAlarmThresholdHigh = 5;
        // Ties humidity logging to the unit so that the two model 1 fixtures cover both values of
        // the switch.
        c.humidityLoggingEnable = !fahrenheit;
        c.humidityAlarmThresholdHigh = 21;
        c.humidityAlarmThresholdLow = 81;
        break;
    case 2:
        c.deviceId = "Freezer";
        c.loggingStart = 0;
        c.loggingStartTime = "02.01 08:00:00";
        c.loggingInterval = 6;
        c.temperatureAlarmThresholdHigh = 99;
        c.temperatureAlarmThresholdLow = fahrenheit ? 197 : 111;
        c.humidityLoggingEnable = false;
        break;
    case 3:
        // The comma would split the configuration line into three fields, which the reader rejects
        // as corrupted. The writer has to drop it.
        c.deviceId = "Lab,North";
        c.loggingStart = 3;
        c.loggingStartTime = "12.31 23:59:59";
        c.loggingInterval = 0;
        c.temperatureLoggingEnable = false;
        break;
    }
    return c;
}

// A model 1 °C file with the given configuration lines 4 to 14 and rows.
QByteArray model1File(const QStringList &configurationLines, const QStringList &rows = {})
{
    QStringList lines{"# Tervolan PX-REC-Q1.0TH Logger ", "", "# Configuration :"};
    lines << configurationLines << ""
          << ",,# Sample Info :,,,,#Plot "
          << ",,Data No,Date,Time,,Date/Time,Temperature,Humidity,DewPoint" << rows;
    // The join puts no line end after the last line, so one is added. A test can then append
    // another row directly to the result.
    return (lines.join("\r\n") + "\r\n").toLatin1();
}

// Returns the block in file order, and tests replace entries by position: 0 is the device name, 1
// the start, 3 the interval, 4 the temperature switch and 10 the unit. Inserting a line would
// silently redirect those edits.
QStringList model1Configuration(const QString &high = "76", const QString &unit = "Celcius")
{
    return {"DeviceID,Room 1",
            "LoggingStart,At Specified Time",
            "LoggingStartTime,01.23 14:05:00",
            "LoggingInterval,1 min",
            "TemperatureLoggingEnable,true",
            "TemperatureAlarmThresholdHigh," + high,
            "TemperatureAlarmThresholdLow,nan",
            "HumidityLoggingEnable,true",
            "HumidityAlarmThresholdHigh,80",
            "HumidityAlarmThresholdLow,20",
            "Celcius/Fahrenheit," + unit};
}

// Reads a whole file while the reader's debug output is captured. By default no logger is
// connected, so the type line itself has to name a known model.
DataFileContents readQuietly(const QByteArray &contents, bool connected = false, int connectedModel = 0)
{
    // Must be alive during the read, hence a named object and not a temporary.
    DebugCapture capture;
    return readDataFile(contents, connected, connectedModel);
}

} // namespace

// Qt Test runs the private slots in the order declared here and pairs each test with the slot of
// the same name ending in _data, which fills its table. A renamed test therefore needs its data
// slot renamed too, or it runs without rows.
class DataFileTest : public QObject
{
    Q_OBJECT

private slots:
    void numbersAreShortestGeneralNotation_data();
    void numbersAreShortestGeneralNotation();
    void writerMatchesFixtures_data();
    void writerMatchesFixtures();
    void invalidTimeStampKeepsTheColumns();
    void roundTrip_data();
    void roundTrip();
    void readsFixtureFields();
    void fahrenheitFileComesBackInCelsius();
    void debugOutputOfTheConfiguration();
    void thresholds_data();
    void thresholds();
    void startAndIntervalTexts_data();
    void startAndIntervalTexts();
    void typeLine_data();
    void typeLine();
    void corruptedConfiguration_data();
    void corruptedConfiguration();
    void rowsEndAtTheFirstMalformedLine_data();
    void rowsEndAtTheFirstMalformedLine();
    void lineFeedOnlyFile();
    void invalidDateIsStored();
    void rowDateAndTime_data();
    void rowDateAndTime();
    void wallClockTimesInEveryZone_data();
    void wallClockTimesInEveryZone();
    void sampleValueTexts_data();
    void sampleValueTexts();
    void model0FileWithoutLogger();
    void fileBytesWithinTheBound();
    void chunksReadAsTheWholeFile_data();
    void chunksReadAsTheWholeFile();
    void chartRowsOfALongRecording();
    void failedReadsAreNoticed();
    void linesBeyondAsciiAmongAsciiOnes();
    void everySampleChangeMovesTheRevision();
};

// Covers both notations and the switch between them: 100000 stays plain, 1234567 becomes
// 1.23457e+06, 0.0001 stays plain and 0.00001234 becomes 1.234e-05. Among the ties, 42.78125 gives
// 42.7812 and not 42.7813, because the sixth digit goes to the even neighbour.
void DataFileTest::numbersAreShortestGeneralNotation_data()
{
    QTest::addColumn<float>("value");
    for (float v : {23.45f, -5.25f, 0.0f, 100.125f, -12.3456789f, 1234567.0f, 100000.0f, 0.0001f, 0.00001234f, -0.5f,
                    74.21f, 3.0e20f,
                    // Exact ties at the sixth digit: C rounds them to even.
                    42.78125f, -100.0625f, 1234565.0f, 0.000123455f})
        QTest::newRow(qPrintable(QString::number(v))) << v;
}

// Takes C's own %g as the reference for dataFileNumber, so the expected texts need not be listed
// by hand.
void DataFileTest::numbersAreShortestGeneralNotation()
{
    QFETCH(float, value);
    // A German locale must not turn the full stop into a comma.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    char expected[64];
    // With a null pointer setlocale only reports the current setting. The string belongs to the C
    // library and a later call may overwrite it, so it is copied before the locale is changed.
    const char *previous = std::setlocale(LC_NUMERIC, nullptr);
    const QByteArray saved = previous ? QByteArray(previous) : QByteArray("C");
    // snprintf takes its decimal point from LC_NUMERIC. Without the C locale the reference itself
    // could contain a comma.
    std::setlocale(LC_NUMERIC, "C");
    std::snprintf(expected, sizeof expected, "%g", double(value));
    std::setlocale(LC_NUMERIC, saved.constData());
    QCOMPARE(dataFileNumber(value), QString::fromLatin1(expected));
    QLocale::setDefault(QLocale::c());
}

// Each row names the fixture that the writer must reproduce for a model and unit. The last one has
// no samples, which checks that the head of the file is still complete without rows.
void DataFileTest::writerMatchesFixtures_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("fahrenheit");
    QTest::addColumn<bool>("withSamples");
    QTest::addColumn<QString>("file");
    QTest::newRow("model 0 F") << 0 << true << true << "model0_fahrenheit.csv";
    QTest::newRow("model 1 C") << 1 << false << true << "model1_celsius.csv";
    QTest::newRow("model 1 F") << 1 << true << true << "model1_fahrenheit.csv";
    QTest::newRow("model 2 C") << 2 << false << true << "model2_celsius.csv";
    QTest::newRow("model 2 F") << 2 << true << true << "model2_fahrenheit.csv";
    QTest::newRow("model 3 C, comma dropped from the name") << 3 << false << true << "model3_celsius.csv";
    QTest::newRow("model 3 F, no samples") << 3 << true << false << "model3_fahrenheit_empty.csv";
}

// Compares exact bytes, so number format, line ends, blanks at line ends and column count are all
// fixed. A deliberate change of the format needs new fixtures.
void DataFileTest::writerMatchesFixtures()
{
    QFETCH(int, model);
    QFETCH(bool, fahrenheit);
    QFETCH(bool, withSamples);
    QFETCH(QString, file);
    const Samples s = withSamples ? fixtureSamples() : Samples{};
    const QByteArray written = writeDataFile(model, fixtureConfiguration(model, fahrenheit), s.timeStamps,
                                             s.temperatures, s.humidities, s.dewPoints);
    QCOMPARE(written, fixture(file));
}

// A sample with an unusable time must still be written with its full number of fields. If the
// empty time fields were left out, the values would move to other columns, or the reader would
// stop at that row and lose the ones after it.
void DataFileTest::invalidTimeStampKeepsTheColumns()
{
    Samples s = fixtureSamples();
    // Month 13 does not exist, so the stamp is invalid while the values of the row stay good.
    s.timeStamps[1] = sampleDateTime(2015, 13, 23, 14, 6, 0);
    // Model 1 rows carry humidity and dew point and model 2 rows do not, so both row layouts are
    // tried.
    for (int model : {1, 2}) {
        const QByteArray written = writeDataFile(model, fixtureConfiguration(model, false), s.timeStamps,
                                                 s.temperatures, s.humidities, s.dewPoints);
        const DataFileContents read = readQuietly(written);
        QCOMPARE(read.error, DataFileError::None);
        QCOMPARE(read.samples.temperatures, s.temperatures);
        QVERIFY(!read.samples.timeStamps.at(1).isValid());
        // The row after the invalid one proves that reading went on past it.
        QCOMPARE(read.samples.timeStamps.at(2), s.timeStamps.at(2));
    }
}

void DataFileTest::roundTrip_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("fahrenheit");
    for (int model = 0; model <= 3; ++model) {
        QTest::addRow("model %d C", model) << model << false;
        QTest::addRow("model %d F", model) << model << true;
    }
}

// Writes a configuration with samples and reads it back, then compares with what a file can hold
// and not with what was put in. The adjustments to the expected configuration below are the list
// of what a save loses.
void DataFileTest::roundTrip()
{
    QFETCH(int, model);
    QFETCH(bool, fahrenheit);
    Configuration written = fixtureConfiguration(model, fahrenheit);
    // Sets both low thresholds to something other than 0. Otherwise a reader that ignored these
    // lines could pass, since 0 also stands for disabled.
    written.temperatureAlarmThresholdLow = 42;
    written.humidityAlarmThresholdLow = 101;
    const Samples s = fixtureSamples();
    const QByteArray text = writeDataFile(model, written, s.timeStamps, s.temperatures, s.humidities, s.dewPoints);

    const DataFileContents read = readQuietly(text);
    QCOMPARE(read.error, DataFileError::None);
    QCOMPARE(read.model, model);

    Configuration expected = written;
    // Blanks and commas do not survive in the name: "Room 1" comes back as "Room1" and "Lab,North"
    // as "LabNorth".
    expected.deviceId.remove(' ').remove(',');
    // Comes back as this fixed text whatever was set before writing.
    expected.loggingIntervalMaskTime = "01.01 00:00:00";
    // For these two models the temperature switch and the humidity settings come back as
    // constants, not as what was set: the 101 given to the low humidity threshold above returns as
    // 0. Models 1 and 3 keep their values, including model 3's disabled temperature logging.
    if (model == 0 || model == 2) {
        expected.temperatureLoggingEnable = true;
        expected.humidityLoggingEnable = false;
        expected.humidityAlarmThresholdHigh = 0;
        expected.humidityAlarmThresholdLow = 0;
    }
    QCOMPARE(read.configuration, expected);

    QCOMPARE(read.samples.timeStamps, s.timeStamps);
    QCOMPARE(read.samples.temperatures.size(), s.temperatures.size());
    for (int i = 0; i < s.temperatures.size(); ++i) {
        // A °F file stores converted values, for instance 23.45 °C as 74.21, and the reader
        // converts them back. Two conversions in floating point need not hit the same float, so a
        // small tolerance applies. °C values have at most six digits here and must match exactly.
        if (fahrenheit)
            QVERIFY(std::abs(read.samples.temperatures.at(i) - s.temperatures.at(i)) < 1e-4f);
        else
            QCOMPARE(read.samples.temperatures.at(i), s.temperatures.at(i));
    }
    // Model 2 rows have no humidity or dew point columns. The lists are still filled to the row
    // count, so that the four series stay parallel.
    if (model == 2) {
        QCOMPARE(read.samples.humidities, QVector<float>(3, Missing));
        QCOMPARE(read.samples.dewPoints, QVector<float>(3, Missing));
    } else {
        QCOMPARE(read.samples.humidities, s.humidities);
        QCOMPARE(read.samples.dewPoints, (QVector<float>{13.8f, Missing, -12.3457f}));
    }
}

// Checks a stored file field by field against literal values. The round trip alone would miss an
// error that writer and reader share.
void DataFileTest::readsFixtureFields()
{
    const DataFileContents read = readQuietly(fixture("model1_celsius.csv"), true, 1);
    QCOMPARE(read.error, DataFileError::None);
    const Configuration &c = read.configuration;
    QCOMPARE(c.deviceId, QString("Room1"));
    QCOMPARE(c.loggingStart, 1);
    QCOMPARE(c.loggingStartTime, QString("01.23 14:05:00"));
    QCOMPARE(c.loggingInterval, 3);
    QCOMPARE(c.loggingIntervalMaskTime, QString("01.01 00:00:00"));
    QVERIFY(c.temperatureLoggingEnable);
    QCOMPARE(c.temperatureAlarmThresholdHigh, 5);
    // The disabled threshold comes back as index 0.
    QCOMPARE(c.temperatureAlarmThresholdLow, 0);
    QVERIFY(c.humidityLoggingEnable);
    QCOMPARE(c.humidityAlarmThresholdHigh, 21);
    QCOMPARE(c.humidityAlarmThresholdLow, 81);
    QVERIFY(!c.fahrenheit);
    QCOMPARE(read.samples.timeStamps.first(), sampleDateTime(2015, 1, 23, 14, 5, 0));
    QCOMPARE(read.samples.temperatures.first(), 23.45f);
    QCOMPARE(read.samples.humidities.first(), 55.1f);
    QCOMPARE(read.samples.dewPoints.first(), 13.8f);
}

// Temperatures are held in °C in memory whatever the unit of the file. The unit flag stays set,
// and the threshold stays an index on the °F scale: 5 means 177 - 5 = 172 °F.
void DataFileTest::fahrenheitFileComesBackInCelsius()
{
    const DataFileContents read = readQuietly(fixture("model1_fahrenheit.csv"));
    QCOMPARE(read.error, DataFileError::None);
    QVERIFY(read.configuration.fahrenheit);
    QCOMPARE(read.configuration.temperatureAlarmThresholdHigh, 5);
    const QVector<float> celsius{23.45f, -5.25f, 100.125f};
    for (int i = 0; i < celsius.size(); ++i)
        QVERIFY(std::abs(read.samples.temperatures.at(i) - celsius.at(i)) < 1e-4f);
    // Dew points are °C in every file.
    QCOMPARE(read.samples.dewPoints, (QVector<float>{13.8f, Missing, -12.3457f}));
}

// Fixes the exact debug lines that the reader prints for a °F file. They show both steps of a
// threshold: the degrees as read, 172, and the index made from them, 177 - 172 = 5. A disabled
// threshold shows 0 for both.
void DataFileTest::debugOutputOfTheConfiguration()
{
    DebugCapture capture;
    readDataFile(fixture("model1_fahrenheit.csv"), false, 0);
    QCOMPARE(capture.lines(), (QStringList{"xxxxxxxxxx Celcius/Fahrenheit,Fahrenheit", "------------- tmpHi 172",
                                           "------------- tmpLo 0", "------------- posHi 5", "------------- posLo 0"}));
}

// Lists threshold texts with the index they must give. The °C scale runs from 80 down to -30 for
// indexes 1 to 111, the °F scale from 176 down to -20 for indexes 1 to 197.
void DataFileTest::thresholds_data()
{
    QTest::addColumn<QString>("high");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("index");
    QTest::newRow("76 C") << "76"
                          << "Celcius" << 5;
    QTest::newRow("172 F") << "172"
                           << "Fahrenheit" << 5;
    // The coldest value of the °C scale and its highest index: 81 + 30 = 111.
    QTest::newRow("-30 C") << "-30"
                           << "Celcius" << 111;
    QTest::newRow("-20 F") << "-20"
                           << "Fahrenheit" << 197;
    QTest::newRow("nan") << "nan"
                         << "Fahrenheit" << 0;
    // Not a whole number within an int: "disabled", never the 0 degrees of a failed conversion.
    QTest::newRow("not whole, C") << "25.5"
                                  << "Celcius" << 0;
    QTest::newRow("not whole, F") << "25.5"
                                  << "Fahrenheit" << 0;
    QTest::newRow("not a number") << "warm"
                                  << "Celcius" << 0;
    QTest::newRow("empty") << ""
                           << "Celcius" << 0;
    // The text is 2 to the power of 31. It has to fail as a conversion and must not wrap round to
    // a negative number.
    QTest::newRow("one past the largest integer") << "2147483648"
                                                  << "Celcius" << 0;
    QTest::newRow("one below the smallest integer") << "-2147483649"
                                                    << "Fahrenheit" << 0;
    QTest::newRow("twenty digits") << "99999999999999999999"
                                   << "Celcius" << 0;
    // A real 0 gives 81 - 0 = 81. A failed conversion that returned 0 would land on the same index
    // and switch on an alarm at 0 °C, which is why the rows above insist on 0.
    QTest::newRow("zero is a threshold") << "0"
                                         << "Celcius" << 81;
    QTest::newRow("unknown unit reads as C") << "76"
                                             << "Kelvin" << 5;
    // Off the scale of the file's unit: "disabled", never an index outside the combo.
    QTest::newRow("above the C scale") << "81"
                                       << "Celcius" << 0;
    // One step below the scale, the plain subtraction would give 81 + 31 = 112, one past the last
    // index.
    QTest::newRow("below the C scale") << "-31"
                                       << "Celcius" << 0;
    // 176 is the top of the °F scale, but the scale of the file's own unit counts: 81 - 176 would
    // be -95.
    QTest::newRow("F value in a C file") << "176"
                                         << "Celcius" << 0;
    QTest::newRow("above the F scale") << "177"
                                       << "Fahrenheit" << 0;
    QTest::newRow("below the F scale") << "-21"
                                       << "Fahrenheit" << 0;
    QTest::newRow("largest integer") << "2147483647"
                                     << "Celcius" << 0;
    // 177 minus this number does not fit an int, so the range has to be checked before the index
    // is computed.
    QTest::newRow("smallest integer") << "-2147483648"
                                      << "Fahrenheit" << 0;
}

// Passes each text through the high threshold line of an otherwise good file. An unusable
// threshold does not make the configuration corrupted: the read succeeds and the alarm is off.
void DataFileTest::thresholds()
{
    QFETCH(QString, high);
    QFETCH(QString, unit);
    QFETCH(int, index);
    const DataFileContents read = readQuietly(model1File(model1Configuration(high, unit)));
    QCOMPARE(read.error, DataFileError::None);
    QCOMPARE(read.configuration.temperatureAlarmThresholdHigh, index);
    QCOMPARE(read.configuration.fahrenheit, unit == "Fahrenheit");
}

// The indexes are positions in the lists of start modes and intervals. Unknown texts fall back
// differently: the start goes to 3, the interval to 0.
void DataFileTest::startAndIntervalTexts_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<int>("startIndex");
    QTest::addColumn<int>("intervalIndex");
    QTest::newRow("blanks do not matter") << "On  Disconnection "
                                          << " 30 secs" << 0 << 2;
    QTest::newRow("button, hour") << "Button Press"
                                  << "1 hour" << 2 << 6;
    QTest::newRow("unknown texts") << "Sometime"
                                   << "2 secs" << 3 << 0;
}

// Replaces the start and interval lines by their positions in the block. A text that the reader
// does not know is no error.
void DataFileTest::startAndIntervalTexts()
{
    QFETCH(QString, start);
    QFETCH(QString, interval);
    QStringList lines = model1Configuration();
    lines[1] = "LoggingStart," + start;
    lines[3] = "LoggingInterval," + interval;
    const DataFileContents read = readQuietly(model1File(lines));
    QCOMPARE(read.error, DataFileError::None);
    // QTEST compares with the named column of the current data row directly, so the two index
    // columns need no QFETCH.
    QTEST(read.configuration.loggingStart, "startIndex");
    QTEST(read.configuration.loggingInterval, "intervalIndex");
}

// With a logger connected, the line is rejected only where it clearly names another kind of file,
// and an unrecognised line takes the logger's model. Without a logger the line is the only source
// of the model, so an unrecognised one is rejected. The model column means nothing in rejected
// rows.
void DataFileTest::typeLine_data()
{
    QTest::addColumn<QString>("typeLine");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("model");
    const bool Logger = true, NoLogger = false;
    QTest::newRow("model 1 logger, model 1 file") << "# Tervolan PX-REC-Q1.0TH Logger " << Logger << true << 1;
    QTest::newRow("model 1 logger, model 2 file") << "# Tervolan PX-REC-Q1.0T Logger " << Logger << false << 0;
    QTest::newRow("model 1 logger, model 3 file") << "# Tervolan Corvane Logger " << Logger << false << 0;
    QTest::newRow("model 1 logger, no-logger file") << "# No Logger Connected" << Logger << false << 0;
    QTest::newRow("model 1 logger, two words") << "# Tervolan" << Logger << true << 1;
    // The same unknown name is accepted here as model 1 and rejected further down, where no logger
    // can supply a model.
    QTest::newRow("model 1 logger, unknown model") << "# Tervolan XT-9 Logger " << Logger << true << 1;
    QTest::newRow("model 1 logger, empty line") << "" << Logger << true << 1;
    QTest::newRow("no logger, model 1 file") << "# Tervolan PX-REC-Q1.0TH Logger " << NoLogger << true << 1;
    QTest::newRow("no logger, model 2 file") << "# Tervolan PX-REC-Q1.0T Logger " << NoLogger << true << 2;
    QTest::newRow("no logger, model 3 file") << "# Tervolan Corvane Logger " << NoLogger << true << 3;
    QTest::newRow("no logger, no-logger file") << "# No Logger Connected" << NoLogger << true << 0;
    QTest::newRow("no logger, empty line") << "" << NoLogger << false << 0;
    QTest::newRow("no logger, unknown model") << "# Tervolan XT-9 Logger " << NoLogger << false << 0;
    // The line contains a model name that is accepted elsewhere, but the extra blank is not
    // tolerated as it is in the configuration texts.
    QTest::newRow("no logger, double blank") << "#  Tervolan Corvane Logger" << NoLogger << false << 0;
}

// Runs only the first step of the reader, on a file of a single line. The connected model is 1 in
// every row; it must count only when connected is true.
void DataFileTest::typeLine()
{
    QFETCH(QString, typeLine);
    QFETCH(bool, connected);
    QFETCH(bool, accepted);
    QFETCH(int, model);
    DataFileReader reader((typeLine + "\r\n").toLatin1());
    const DataFileError error = reader.readType(connected, 1);
    QCOMPARE(error, accepted ? DataFileError::None : DataFileError::InvalidType);
    // The model is defined only after a successful readType, so it is not looked at for a rejected
    // line.
    if (accepted)
        QCOMPARE(reader.model(), model);
}

void DataFileTest::corruptedConfiguration_data()
{
    QTest::addColumn<QByteArray>("contents");
    const QByteArray whole = fixture("model1_celsius.csv");
    const QList<QByteArray> lines = whole.split('\n');
    // Splitting at the line feed leaves the carriage return on each piece, so adding only the line
    // feed back restores the original bytes.
    auto firstLines = [&](int count) {
        QByteArray cut;
        for (int i = 0; i < count; ++i)
            cut += lines.at(i) + '\n';
        return cut;
    };
    // An empty file gets as far as the configuration because a connected logger accepts an empty
    // type line.
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("ends after the type line") << firstLines(1);
    QTest::newRow("ends before the device name") << firstLines(3);
    QTest::newRow("ends after the start time") << firstLines(6);
    QTest::newRow("ends before the unit line") << firstLines(13);
    // The cut leaves "Celc" without a comma and therefore without a value.
    QTest::newRow("ends inside the unit line") << firstLines(13) + "Celc";

    QStringList comma = model1Configuration();
    comma[0] = "DeviceID,Lab,North";
    QTest::newRow("comma in the device name") << model1File(comma);
    QStringList noComma = model1Configuration();
    noComma[10] = "Celcius/Fahrenheit Celcius";
    QTest::newRow("unit line without a comma") << model1File(noComma);
    QStringList blankLine = model1Configuration();
    blankLine[4] = "";
    QTest::newRow("empty line in the block") << model1File(blankLine);
}

// Reads as if a model 1 logger were connected, so that a weak type line passes and the error comes
// from the configuration step. The samples must stay empty and not hold what was read before the
// fault.
void DataFileTest::corruptedConfiguration()
{
    QFETCH(QByteArray, contents);
    const DataFileContents read = readQuietly(contents, true, 1);
    QCOMPARE(read.error, DataFileError::CorruptedConfiguration);
    QVERIFY(read.samples.timeStamps.isEmpty());
}

// Line numbers count from 1 and 0 means that reading did not stop early. Empty lines at the very
// end are no stop and do not count as unread.
void DataFileTest::rowsEndAtTheFirstMalformedLine_data()
{
    // Lines after the fixture's three rows (lines 18 to 20 of model 1, 14 to 16 of model 2); "row" is
    // a good row. Where reading stops and how many lines after the stop went unread.
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("stoppedAtLine");
    QTest::addColumn<int>("linesNotRead");
    const QString row = "row";
    QTest::newRow("file ends in a line end") << QStringList{} << 1 << 0 << 0;
    // A line of blanks counts as empty.
    QTest::newRow("empty lines end the file") << QStringList{"", "", "  "} << 1 << 0 << 0;
    QTest::newRow("empty line before rows") << QStringList{"", row, row} << 1 << 21 << 2;
    QTest::newRow("empty line before one row") << QStringList{"", row} << 1 << 21 << 1;
    QTest::newRow("empty line in the middle")
        << QStringList{row, "", row, row, row, "", ""} << 1 << 22 << 3; // the empty end not counted
    // Seven fields, where a model 1 row has ten, or nine without the dew point.
    QTest::newRow("too few fields") << QStringList{",,4,2015-01-23,14:08:00,,2015-01-23 14:08:00", row} << 1 << 21 << 1;
    // Eleven fields, one more than a full model 1 row.
    QTest::newRow("too many fields") << QStringList{",,4,2015-01-23,14:08:00,,x,1,2,3,4", row} << 1 << 21 << 1;
    QTest::newRow("model 2 row with humidity") << QStringList{",,4,2015-01-23,14:08:00,,x,1,2,3", row} << 2 << 17 << 1;
    QTest::newRow("garbage") << QStringList{"\x01 garbage \x7f", row, row, row} << 1 << 21 << 3;
    QTest::newRow("garbage as the last line") << QStringList{row, "garbage"} << 1 << 22 << 0;
    QTest::newRow("garbage before empty lines at the end") << QStringList{"garbage", "", ""} << 1 << 21 << 0;
}

// Adds lines to a good fixture and counts alongside how many rows should come back. Rows before
// the stop are kept, a stop is no error, and the shortfall tells the user what is missing.
void DataFileTest::rowsEndAtTheFirstMalformedLine()
{
    QFETCH(QStringList, after);
    QFETCH(int, model);
    QFETCH(int, stoppedAtLine);
    QFETCH(int, linesNotRead);
    const QByteArray good = fixture(model == 2 ? "model2_celsius.csv" : "model1_celsius.csv");
    // The first trim removes the file's last line end, so that the split ends in a row and not in
    // an empty piece. The second one removes a carriage return.
    const QByteArray goodRow = good.trimmed().split('\n').last().trimmed();
    QByteArray contents = good;
    int rows = 3;
    bool stopped = false;
    for (const QString &line : after) {
        const bool isRow = line == QLatin1String("row");
        // Once set it stays set, so good rows after the bad line are not counted. For row, empty,
        // row, row, row the count is 3 + 1 = 4.
        stopped = stopped || !isRow;
        rows += isRow && !stopped;
        contents += (isRow ? goodRow : line.toLatin1()) + "\r\n";
    }
    const DataFileContents read = readQuietly(contents);
    QCOMPARE(read.error, DataFileError::None);
    QCOMPARE(read.samples.timeStamps.size(), rows);
    QCOMPARE(read.samples.temperatures.mid(0, 3), (QVector<float>{23.45f, -5.25f, 100.125f}));
    QCOMPARE(read.shortfall.stoppedAtLine, stoppedAtLine);
    QCOMPARE(read.shortfall.linesNotRead, linesNotRead);
    QCOMPARE(read.shortfall.stopped(), stoppedAtLine > 0);
    if (stoppedAtLine > 0) {
        // The tab in the path must show up as the replacement character, so a file name cannot put
        // control characters into the message. One unread line takes "line" and "was"; 0, 2 and 3
        // take "lines" and "were".
        QCOMPARE(rowsNotReadText("/data/ro\tom.csv", read.shortfall),
                 QStringLiteral("/data/ro\uFFFDom.csv: line %1 is not a sample row; the %2 %3 after it %4 not read")
                     .arg(stoppedAtLine)
                     .arg(linesNotRead)
                     .arg(linesNotRead == 1 ? "line" : "lines", linesNotRead == 1 ? "was" : "were"));
    }

    // The last line may lack its line end and still count.
    if (!after.isEmpty() && !after.last().trimmed().isEmpty() && stoppedAtLine > 0) {
        // Takes off the last carriage return and line feed. This is tried only when the last line
        // has text, since otherwise the cut would change which lines exist.
        contents.chop(2);
        QCOMPARE(readQuietly(contents).shortfall.linesNotRead, linesNotRead);
    }
}

// Line ends with and without a carriage return must give the same result. A carriage return left
// on a line would spoil its last field, which is the dew point in a row and the unit in the
// configuration.
void DataFileTest::lineFeedOnlyFile()
{
    const QByteArray crlf = fixture("model1_celsius.csv");
    QByteArray lf = crlf;
    lf.replace("\r\n", "\n");
    const DataFileContents fromLf = readQuietly(lf);
    const DataFileContents fromCrLf = readQuietly(crlf);
    QCOMPARE(fromLf.error, DataFileError::None);
    QCOMPARE(fromLf.configuration, fromCrLf.configuration);
    QCOMPARE(fromLf.samples.temperatures, fromCrLf.samples.temperatures);
    QCOMPARE(fromLf.samples.dewPoints, fromCrLf.samples.dewPoints);

    // The last row may lack its line end; a row with nine fields has no dew point.
    const DataFileContents nine =
        readQuietly(model1File(model1Configuration()) + ",,1,2015-01-23,14:05:00,,x,23.45,55.1");
    QCOMPARE(nine.samples.humidities, QVector<float>{55.1f});
    QCOMPARE(nine.samples.dewPoints, QVector<float>{Missing});
}

// A row with a date that does not exist keeps its place and its values. Dropping it would lose a
// good measurement.
void DataFileTest::invalidDateIsStored()
{
    const DataFileContents read =
        readQuietly(model1File(model1Configuration(), {",,1,2015-13-23,14:05:00,,2015-13-23 14:05:00,23.45,55.1,13.8",
                                                       ",,2,2015-01-23,14:06:00,,2015-01-23 14:06:00,20,50,9"}));
    QCOMPARE(read.samples.timeStamps.size(), 2);
    QVERIFY(!read.samples.timeStamps.at(0).isValid());
    QCOMPARE(read.samples.temperatures.at(0), 23.45f);
    QCOMPARE(read.samples.timeStamps.at(1), sampleDateTime(2015, 1, 23, 14, 6, 0));
}

// The fields have fixed widths and digits only: yyyy-MM-dd and hh:mm:ss. Signs, blanks and single
// digits are refused although a lenient number parser would take them, so a damaged field does not
// turn into a plausible time.
void DataFileTest::rowDateAndTime_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QDateTime>("stamp"); // invalid: the row's time stamp is invalid
    const QDateTime invalid;
    QTest::newRow("plain") << "2015-01-23"
                           << "14:05:00" << sampleDateTime(2015, 1, 23, 14, 5, 0);
    QTest::newRow("leap day, last second") << "2016-02-29"
                                           << "23:59:59" << sampleDateTime(2016, 2, 29, 23, 59, 59);
    // The earliest date accepted. QDate has no year 0, which a row below checks.
    QTest::newRow("first year") << "0001-01-01"
                                << "00:00:00" << sampleDateTime(1, 1, 1, 0, 0, 0);
    QTest::newRow("month 13") << "2015-13-23"
                              << "14:05:00" << invalid;
    QTest::newRow("no leap day") << "2015-02-29"
                                 << "14:05:00" << invalid;
    QTest::newRow("year 0") << "0000-01-01"
                            << "14:05:00" << invalid;
    QTest::newRow("one-digit month") << "2015-1-23"
                                     << "14:05:00" << invalid;
    QTest::newRow("blank before the date") << " 2015-01-23"
                                           << "14:05:00" << invalid;
    QTest::newRow("slashes") << "2015/01/23"
                             << "14:05:00" << invalid;
    QTest::newRow("sign in the day") << "2015-01-+3"
                                     << "14:05:00" << invalid;
    QTest::newRow("letters for the time") << "2015-01-23"
                                          << "ab:cd:ef" << invalid;
    QTest::newRow("minute 60") << "2015-01-23"
                               << "12:60:00" << invalid;
    QTest::newRow("second 60") << "2015-01-23"
                               << "12:00:60" << invalid;
    QTest::newRow("hour 24") << "2015-01-23"
                             << "24:00:00" << invalid;
    QTest::newRow("one-digit hour") << "2015-01-23"
                                    << "1:02:03" << invalid;
    QTest::newRow("blank after the time") << "2015-01-23"
                                          << "14:05:00 " << invalid;
    QTest::newRow("sign in the hour") << "2015-01-23"
                                      << "+1:02:03" << invalid;
    // This is what the writer leaves for an invalid stamp, so such a file has to be readable
    // again.
    QTest::newRow("both empty") << ""
                                << "" << invalid;
}

// Puts the texts into the first of two rows, reads them, then saves the result again. The second
// row is good, and its presence shows that a bad stamp does not end the reading.
void DataFileTest::rowDateAndTime()
{
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(QDateTime, stamp);
    // The seventh field is just "x" here: the stamp comes from the separate date and time fields,
    // and the combined column is not needed.
    const DataFileContents read =
        readQuietly(model1File(model1Configuration(), {",,1," + date + "," + time + ",,x,23.45,55.1,13.8",
                                                       ",,2,2015-01-23,14:06:00,,2015-01-23 14:06:00,20,50,9"}));
    QCOMPARE(read.samples.timeStamps.size(), 2);
    QCOMPARE(read.samples.timeStamps.at(0).isValid(), stamp.isValid());
    if (stamp.isValid()) {
        QCOMPARE(read.samples.timeStamps.at(0).date(), stamp.date());
        QCOMPARE(read.samples.timeStamps.at(0).time(), stamp.time());
    }
    QCOMPARE(read.samples.temperatures.at(0), 23.45f);

    // An unreadable time stamp is saved as empty fields, never as a made-up time.
    const QByteArray written =
        writeDataFile(1, fixtureConfiguration(1, false), read.samples.timeStamps, read.samples.temperatures,
                      read.samples.humidities, read.samples.dewPoints);
    const QString row = QString::fromLatin1(written.split('\n').at(17)).trimmed();
    // For a good stamp the writer builds the combined column anew, so the "x" is gone. For an
    // invalid one the date, time and combined fields are empty but their commas remain, which
    // keeps 23.45 in the eighth field. Only the start of the row is compared.
    const QString expected = stamp.isValid() ? QString(",,1,%1,%2,,%1 %2,23.45").arg(date, time) : ",,1,,,,,23.45";
    QCOMPARE(row.left(expected.size()), expected);
}

// On these dates Berlin's clock jumps from 02:00 to 03:00 in March and runs through 02:00 to 03:00
// twice in October. The other zones add no offset, a large one and one that is not a whole hour.
void DataFileTest::wallClockTimesInEveryZone_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    const QDate springForward(2026, 3, 29), fallBack(2026, 10, 25);
    for (const char *zone : {"Europe/Berlin", "UTC", "Pacific/Kiritimati", "America/St_Johns"}) {
        QTest::addRow("%s, hour that Berlin skips", zone) << QByteArray(zone) << springForward << QTime(2, 0, 0);
        QTest::addRow("%s, end of that hour", zone) << QByteArray(zone) << springForward << QTime(2, 59, 59);
        QTest::addRow("%s, hour that Berlin repeats", zone) << QByteArray(zone) << fallBack << QTime(2, 30, 0);
        QTest::addRow("%s, just before midnight", zone) << QByteArray(zone) << fallBack << QTime(23, 59, 59);
    }
}

// The logger writes plain wall clock times without a zone. They must pass through stamps, file and
// reader unchanged wherever the program runs, even times that the local clock skips or repeats.
void DataFileTest::wallClockTimesInEveryZone()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    // Set before the first stamp is made and kept to the end of the test, so that creating,
    // writing and reading all take place in this zone.
    ScopedTimeZone inZone(zone.constData());
    // A minute apart on the logger's clock, whatever the zone's clock did in between.
    const QDateTime first =
        sampleDateTime(date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second());
    // Adding seconds must follow the logger's clock: from 02:59:59 to 03:00:59 on the March date,
    // not to an hour later.
    const QDateTime second = first.addSecs(60);
    const QVector<QDateTime> stamps{first, second};
    const QVector<float> values{20.0f, 21.0f};
    QVERIFY(first.isValid());
    QCOMPARE(first.date(), date);
    QCOMPARE(first.time(), time);

    const QByteArray written = writeDataFile(1, fixtureConfiguration(1, false), stamps, values, values, values);
    const QList<QByteArray> lines = written.split('\n');
    const QTime later = time.addSecs(60);
    // QTime wraps at midnight, so a smaller result means the next day: 23:59:59 plus 60 seconds is
    // 00:00:59 on 26 October.
    const QDate laterDate = later < time ? date.addDays(1) : date;
    const QString firstFields = date.toString("yyyy-MM-dd") + ',' + time.toString("hh:mm:ss") + ",,"
                                + date.toString("yyyy-MM-dd") + ' ' + time.toString("hh:mm:ss");
    const QString secondFields = laterDate.toString("yyyy-MM-dd") + ',' + later.toString("hh:mm:ss") + ",,"
                                 + laterDate.toString("yyyy-MM-dd") + ' ' + later.toString("hh:mm:ss");
    // The expected text ends in a carriage return because the split removes only the line feed.
    QCOMPARE(QString::fromLatin1(lines.at(17)), ",,1," + firstFields + ",20,20,20\r");
    QCOMPARE(QString::fromLatin1(lines.at(18)), ",,2," + secondFields + ",21,21,21\r");

    const DataFileContents read = readQuietly(written);
    QCOMPARE(read.samples.timeStamps.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QVERIFY(read.samples.timeStamps.at(i).isValid());
        QCOMPARE(read.samples.timeStamps.at(i).date(), stamps.at(i).date());
        QCOMPARE(read.samples.timeStamps.at(i).time(), stamps.at(i).time());
    }
}

// Separates two reasons for a missing value. Texts that the number parser understands but that
// give no finite float, such as nan, inf or 1e999, are missing without a count. Texts that are no
// number are missing and counted as unreadable.
void DataFileTest::sampleValueTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<float>("temperature");
    QTest::addColumn<bool>("unreadable"); // no number: missing, and counted
    QTest::newRow("number") << "23.5"
                            << "Celcius" << 23.5f << false;
    QTest::newRow("nan") << "nan"
                         << "Celcius" << Missing << false;
    // The marker must not go through the conversion: (9999 - 32) / 1.8 would be about 5537 and
    // would pass for a measurement.
    QTest::newRow("nan in a F file is not converted") << "nan"
                                                      << "Fahrenheit" << Missing << false;
    QTest::newRow("NaN") << "NaN"
                         << "Celcius" << Missing << false;
    QTest::newRow("-nan") << "-nan"
                          << "Celcius" << Missing << false;
    QTest::newRow("inf") << "inf"
                         << "Celcius" << Missing << false;
    QTest::newRow("-inf") << "-inf"
                          << "Fahrenheit" << Missing << false;
    QTest::newRow("beyond double") << "1e999"
                                   << "Celcius" << Missing << false;
    // Fits a double but exceeds the largest float, about 3.4e38, so the check has to follow the
    // narrowing and not only the parsing.
    QTest::newRow("beyond float") << "1e39"
                                  << "Celcius" << Missing << false;
    QTest::newRow("not a number") << "warm"
                                  << "Celcius" << Missing << true;
    QTest::newRow("empty") << ""
                           << "Celcius" << Missing << true;
    // (212 - 32) / 1.8 = 100.
    QTest::newRow("212 F") << "212"
                           << "Fahrenheit" << 100.0f << false;
    // Plain decimals and their near misses read as the general number parser reads them.
    QTest::newRow("negative fraction") << "-0.0625"
                                       << "Celcius" << -0.0625f << false;
    // 16777217 is 2 to the power of 24 plus 1, the first whole number a float cannot hold. It lies
    // halfway between two floats and goes to the even one.
    QTest::newRow("rounded to float") << "16777217"
                                      << "Celcius" << 16777216.0f << false;
    QTest::newRow("long fraction") << "0.30000000000000004"
                                   << "Celcius" << 0.3f << false;
    QTest::newRow("plus sign") << "+3"
                               << "Celcius" << 3.0f << false;
    QTest::newRow("exponent") << "25e-1"
                              << "Celcius" << 2.5f << false;
    QTest::newRow("two points") << "1.2.3"
                                << "Celcius" << Missing << true;
    QTest::newRow("inner minus") << "1-2"
                                 << "Celcius" << Missing << true;
    QTest::newRow("n/a") << "n/a"
                         << "Celcius" << Missing << true;
    QTest::newRow("double point") << "5..1"
                                  << "Fahrenheit" << Missing << true;
    QTest::newRow("minus alone") << "-"
                                 << "Celcius" << Missing << true;
}

// Puts the text into four value fields, to see that it is treated alike in each column and that
// the count is kept per value and not per row.
void DataFileTest::sampleValueTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, unit);
    QFETCH(float, temperature);
    QFETCH(bool, unreadable);
    // The text in every value field of the first row and in the temperature of the second; the
    // third row has no dew point field, which is not a value that failed to read.
    const DataFileContents read =
        readQuietly(model1File(model1Configuration("76", unit),
                               {",,1,2015-01-23,14:05:00,,x," + text + "," + text + "," + text,
                                ",,2,2015-01-23,14:06:00,,x," + text + ",50,9", ",,3,2015-01-23,14:07:00,,x,nan,50"}));
    QCOMPARE(read.samples.temperatures, (QVector<float>{temperature, temperature, Missing}));
    // The unit applies to temperatures only, so a humidity of "212" stays 212 and cannot be
    // compared with the temperature column. What holds for each text is that nothing infinite or
    // nan gets through.
    for (float v : {read.samples.humidities.at(0), read.samples.dewPoints.at(0)}) {
        QVERIFY(std::isfinite(v));
        if (unreadable)
            QCOMPARE(v, Missing);
    }
    // Three fields in the first row and one in the second make 4. The nan and the absent dew point
    // of the third row add nothing. Unreadable values do not stop the reading either.
    QCOMPARE(read.shortfall.unreadableValues, unreadable ? 4 : 0);
    QVERIFY(!read.shortfall.stopped());
}

// A file saved without a logger can be opened without one: its type line stands for model 0. Index
// 1 is 176 °F and index 197 is -20 °F.
void DataFileTest::model0FileWithoutLogger()
{
    const DataFileContents read = readQuietly(fixture("model0_fahrenheit.csv"));
    QCOMPARE(read.error, DataFileError::None);
    QCOMPARE(read.model, 0);
    QCOMPARE(read.configuration.temperatureAlarmThresholdHigh, 1);
    QCOMPARE(read.configuration.temperatureAlarmThresholdLow, 197);
    QVERIFY(!read.configuration.humidityLoggingEnable);
    QCOMPARE(read.samples.timeStamps.size(), 3);
    // The rows keep their humidity although the configuration reports humidity logging as off.
    QCOMPARE(read.samples.humidities.at(0), 55.1f);

    // Saved with an empty data set: lines 1 to 17 only, read back empty.
    const DataFileContents empty = readQuietly(fixture("model3_fahrenheit_empty.csv"));
    QCOMPARE(empty.error, DataFileError::None);
    QCOMPARE(empty.model, 3);
    QVERIFY(empty.samples.timeStamps.isEmpty());
    QVERIFY(empty.samples.temperatures.isEmpty());
}

// The limit itself is still allowed: 10 bytes pass a limit of 10 and fail one of 9. A file that is
// too large gives no contents at all, so a caller cannot mistake a cut file for a whole one.
void DataFileTest::fileBytesWithinTheBound()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("bound.csv");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write("0123456789"), qint64(10));
    // Closing writes out QFile's buffer. Before that the file on disk could still be shorter than
    // ten bytes.
    file.close();

    const DataFileBytes atTheBound = readDataFileBytes(path, 10);
    QCOMPARE(atTheBound.access, DataFileAccess::Read);
    QCOMPARE(atTheBound.contents, QByteArray("0123456789"));
    const DataFileBytes beyond = readDataFileBytes(path, 9);
    QCOMPARE(beyond.access, DataFileAccess::TooLarge);
    QVERIFY(beyond.contents.isEmpty());
    QCOMPARE(readDataFileBytes(folder.filePath("none.csv")).access, DataFileAccess::CannotOpen);

    // Large enough for whole huge pages inside the buffer: every byte still comes back in place.
    QByteArray large(5 * 1024 * 1024 + 17, Qt::Uninitialized);
    // i * 7 alone repeats every 256 bytes, so a block put in the wrong place could go unnoticed. i
    // / 4093 shifts the pattern at steps that do not line up with blocks of 4096 bytes, so a block
    // 4096 bytes off differs.
    for (int i = 0; i < large.size(); ++i)
        large[i] = char(i * 7 + i / 4093);
    const QString largePath = folder.filePath("large.csv");
    QFile largeFile(largePath);
    QVERIFY(largeFile.open(QIODevice::WriteOnly));
    QCOMPARE(largeFile.write(large), qint64(large.size()));
    largeFile.close();
    const DataFileBytes read = readDataFileBytes(largePath);
    QCOMPARE(read.access, DataFileAccess::Read);
    QVERIFY(read.contents == large);
}

namespace {

// A model 1 file of about `bytes`, its values varied so that every row differs.
QByteArray longFile(qint64 bytes)
{
    // A row takes roughly 60 bytes, so 3 MiB give 52428 rows.
    const int rows = int(bytes / 60);
    QVector<QDateTime> stamps(rows);
    QVector<float> t(rows), h(rows), d(rows);
    for (int i = 0; i < rows; ++i) {
        stamps[i] = sampleDateTime(2020, 1, 1, 0, 0, 0).addSecs(60LL * i);
        // Steps of an eighth from -20 to 30 are exact in binary and need at most six digits, so
        // they survive the text form unchanged. Every 97th temperature, starting with the first,
        // is missing.
        t[i] = i % 97 == 0 ? Missing : float(i % 401) / 8 - 20;
        h[i] = float(i % 101);
        d[i] = float(i % 53) - 10.5f;
    }
    return writeDataFile(1, fixtureConfiguration(1, false), stamps, t, h, d);
}

} // namespace

// Chunk sizes are picked around the three rows of the fixtures: one row each, two and then a short
// chunk, and more than there are. Cases that stop early or fail must do so just as the whole-file
// reader does.
void DataFileTest::chunksReadAsTheWholeFile_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("chunkRows");
    const QByteArray model1 = fixture("model1_celsius.csv");
    const QByteArray model2 = fixture("model2_fahrenheit.csv");
    QByteArray lf = model1;
    lf.replace("\r\n", "\n");
    // A good row to put behind a bad line. It must not appear in the result, even though a new
    // chunk may start there.
    const QByteArray row = model1.trimmed().split('\n').last() + "\n";
    QTest::newRow("model 1, a row at a time") << model1 << 1;
    QTest::newRow("model 2 in °F, two rows at a time") << model2 << 2;
    QTest::newRow("line feeds only, no last line end") << lf.chopped(1) << 2;
    QTest::newRow("malformed row ends the rows") << model1 + ",,x\r\n" + row << 2;
    QTest::newRow("empty line ends the rows") << model1 + "\r\n" + row << 5;
    // Longer than any line a reader keeps whole: no row, and nothing after it is read.
    QTest::newRow("a line of 2 MiB") << model1 + QByteArray(2 << 20, ';') + "\r\n" + row << 3;
    QTest::newRow("no rows") << fixture("model3_fahrenheit_empty.csv") << 4;
    QTest::newRow("invalid type") << QByteArray("not a data file\r\n") << 4;
    QTest::newRow("corrupted configuration") << model1File({"DeviceID,Lab,North"}) << 4;
    // Some megabytes: lines cross the boundaries of what is read from the device at a time.
    const QByteArray megabytes = longFile(3 << 20);
    // With about 52000 rows this is a single chunk; the next case needs 53.
    QTest::newRow("3 MB, 65536 rows at a time") << megabytes << 65536;
    QTest::newRow("3 MB, 1000 rows at a time") << megabytes << 1000;
}

// Uses the whole-file result as the reference for the stepwise reader on a device. The steps must
// run in this order, since each goes on where the last one stopped in the stream.
void DataFileTest::chunksReadAsTheWholeFile()
{
    QFETCH(QByteArray, contents);
    QFETCH(int, chunkRows);
    DebugCapture capture;
    const DataFileContents whole = readDataFile(contents, false, 0);

    // QBuffer only points at the array, so contents must stay alive and unchanged while the reader
    // is in use.
    QBuffer device(&contents);
    QVERIFY(device.open(QIODevice::ReadOnly));
    DataFileReader reader(&device);
    DataFileError error = reader.readType(false, 0);
    if (error == DataFileError::None)
        error = reader.readConfiguration();
    QCOMPARE(error, whole.error);
    // Both readers failed with the same error, and there are no rows to compare.
    if (error != DataFileError::None)
        return;
    QCOMPARE(reader.model(), whole.model);
    QCOMPARE(reader.configuration(), whole.configuration);
    DataFileSamples read;
    for (;;) {
        const DataFileSamples chunk = reader.readSampleChunk(chunkRows);
        QVERIFY(chunk.timeStamps.size() <= chunkRows);
        // An empty chunk is the only end mark; a chunk that is merely short is not. Looking at the
        // time stamps is enough because the four lists have equal length.
        if (chunk.timeStamps.isEmpty())
            break;
        read.timeStamps += chunk.timeStamps;
        read.temperatures += chunk.temperatures;
        read.humidities += chunk.humidities;
        read.dewPoints += chunk.dewPoints;
    }
    // Asking again after the end must stay empty and not carry on behind a malformed line.
    QVERIFY(reader.readSampleChunk(chunkRows).timeStamps.isEmpty());
    QCOMPARE(read.timeStamps.size(), whole.samples.timeStamps.size());
    // Element by element: Qt's own comparison of two empty lists hands memcmp a null pointer.
    const auto same = [](const auto &a, const auto &b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); };
    QVERIFY(same(read.timeStamps, whole.samples.timeStamps));
    QVERIFY(same(read.temperatures, whole.samples.temperatures));
    QVERIFY(same(read.humidities, whole.samples.humidities));
    QVERIFY(same(read.dewPoints, whole.samples.dewPoints));
}

namespace {

// Gives the first `good` bytes of `contents`, then fails as a disk that cannot be read does.
class FailingDevice : public QIODevice
{
public:
    // good must not exceed the size of contents, because the copy in readData is limited by good
    // alone. The device opens itself, since a QIODevice that is not open refuses to read.
    FailingDevice(const QByteArray &contents, qint64 good) : m_contents(contents), m_good(good)
    {
        open(QIODevice::ReadOnly);
    }

protected:
    qint64 readData(char *data, qint64 size) override
    {
        // -1 reports an error. The good bytes are handed out first, so the failure comes in the
        // middle of the file and not at its start.
        if (m_at >= m_good)
            return -1;
        // Gives less than was asked for near the end, so that the request reaching past the good
        // part still delivers what is left of it.
        const qint64 count = qMin(size, m_good - m_at);
        memcpy(data, m_contents.constData() + m_at, size_t(count));
        m_at += count;
        return count;
    }
    // Pure virtual in QIODevice, so it has to exist for the class to be usable.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_contents;
    qint64 m_good;
    // Its own count of bytes handed out. QIODevice may read ahead into its buffer, so pos() need
    // not match it.
    qint64 m_at = 0;
};

} // namespace

// A file that cannot be read to its end is not taken for a shorter one, and what was to be
// written from it does not replace anything.
void DataFileTest::failedReadsAreNoticed()
{
    const QByteArray contents = fixture("model1_celsius.csv");
    DebugCapture capture;
    // The good part ends right after the text of the second row, before its line end. That row is
    // complete and the third is lost.
    FailingDevice device(contents, contents.lastIndexOf("\r\n,,3,"));
    DataFileReader reader(&device);
    QCOMPARE(reader.readType(false, 0), DataFileError::None);
    QCOMPARE(reader.readConfiguration(), DataFileError::None);
    // Two rows look just like the end of a shorter file. Only readFailed tells the difference, so
    // a caller has to ask it after the last chunk.
    QCOMPARE(reader.readSampleChunk(10).timeStamps.size(), 2);
    QVERIFY(reader.readFailed());
    QBuffer whole;
    whole.setData(contents);
    whole.open(QIODevice::ReadOnly);
    // The same steps on the undamaged bytes show that reaching the normal end is not reported as a
    // failure.
    DataFileReader intact(&whole);
    intact.readType(false, 0);
    intact.readConfiguration();
    QCOMPARE(intact.readSampleChunk(10).timeStamps.size(), 3);
    QVERIFY(!intact.readFailed());

    QTemporaryDir folder;
    const QString path = folder.filePath("table.csv");
    QFile earlier(path);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier\n");
    earlier.close();
    int pieces = 0;
    // A source of pieces for the writer: two good ones, then a failure on the third call. That
    // call still returns true and fills the piece, so the failure text alone has to stop the
    // writing.
    const auto failing = [&](QByteArray &piece, QString &failure) {
        if (++pieces == 3)
            failure = QStringLiteral("cannot read in.csv: Input/output error");
        piece = "piece\n";
        return true;
    };
    QString error;
    // After the failure the old contents must be in place, and the source's own text must reach
    // the caller.
    QVERIFY(!writeFileAtomically(path, failing, &error));
    QCOMPARE(error, QStringLiteral("cannot read in.csv: Input/output error"));
    QFile after(path);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), QByteArray("earlier\n"));
    // Hidden files are listed too, so that a temporary file left beside the target would show.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"table.csv"});
}

// Each run of rows becomes its lowest and highest value in the order they came, under the run's
// first and last valid time stamp, however the rows come in chunks.
void DataFileTest::chartRowsOfALongRecording()
{
    const QDateTime t0 = sampleDateTime(2024, 1, 1, 0, 0, 0);
    DataFileSamples rows;
    // The invalid stamp sits in the second run, which then has 120 seconds as both its first and
    // its last valid time.
    rows.timeStamps = {t0, t0.addSecs(60), t0.addSecs(120), QDateTime(), t0.addSecs(240), t0.addSecs(300)};
    rows.temperatures = {1, 4, 6, 2, Missing, Missing};
    rows.humidities = {50, 40, 30, 30, 70, 20};
    // The first run has one valid dew point, 3, which serves as lowest and highest. With no valid
    // value at all, as in the last two temperatures, the run stays missing.
    rows.dewPoints = {Missing, 3, 5, Missing, 8, 8};
    // Tries every place to cut six rows in two. 0 and 6 give an empty chunk, and odd numbers cut
    // through a run, so the decimator must carry a half-finished run into the next chunk.
    for (int split = 0; split <= 6; ++split) {
        RowDecimator decimator(6, 3);
        DataFileSamples first, second;
        first.timeStamps = rows.timeStamps.mid(0, split);
        first.temperatures = rows.temperatures.mid(0, split);
        first.humidities = rows.humidities.mid(0, split);
        first.dewPoints = rows.dewPoints.mid(0, split);
        second.timeStamps = rows.timeStamps.mid(split);
        second.temperatures = rows.temperatures.mid(split);
        second.humidities = rows.humidities.mid(split);
        second.dewPoints = rows.dewPoints.mid(split);
        decimator.add(first);
        decimator.add(second);
        const DataFileSamples chart = decimator.finish();
        QCOMPARE(chart.timeStamps, (QVector<QDateTime>{t0, t0.addSecs(60), t0.addSecs(120), t0.addSecs(120),
                                                       t0.addSecs(240), t0.addSecs(300)}));
        // The second run is 6 then 2 and stays in that order. Sorting lowest first would draw a
        // rise where the recording fell.
        QCOMPARE(chart.temperatures, (QVector<float>{1, 4, 6, 2, Missing, Missing}));
        QCOMPARE(chart.humidities, (QVector<float>{50, 40, 30, 30, 70, 20}));
        QCOMPARE(chart.dewPoints, (QVector<float>{3, 3, 5, 5, 8, 8}));
    }

    // Fewer rows than runs: a run a row.
    RowDecimator few(2, 8);
    DataFileSamples two;
    two.timeStamps = rows.timeStamps.mid(0, 2);
    two.temperatures = rows.temperatures.mid(0, 2);
    two.humidities = rows.humidities.mid(0, 2);
    two.dewPoints = rows.dewPoints.mid(0, 2);
    few.add(two);
    // Each of the two rows is its own lowest and highest value, so it appears twice.
    QCOMPARE(few.finish().temperatures, (QVector<float>{1, 1, 4, 4}));
}

// ASCII lines are read on a path of their own: a line beyond ASCII between them, longer and shorter
// than its neighbours, still decodes, and leaves nothing of itself in the rows after it.
void DataFileTest::linesBeyondAsciiAmongAsciiOnes()
{
    Configuration written = fixtureConfiguration(3, false);
    // Mixes letters that Latin-1 has with characters it lacks, so neither an ASCII nor a Latin-1
    // reading of the line would restore the name.
    written.deviceId = QStringLiteral("K\u00fchlraum S\u00fcd \u6e29\u5ea6");
    const Samples s = fixtureSamples();
    const DataFileContents read =
        readQuietly(writeDataFile(3, written, s.timeStamps, s.temperatures, s.humidities, s.dewPoints));
    QCOMPARE(read.error, DataFileError::None);
    // The blanks go as in any other name; the other characters must stay whole.
    QCOMPARE(read.configuration.deviceId, QStringLiteral("K\u00fchlraumS\u00fcd\u6e29\u5ea6"));
    QCOMPARE(read.samples.timeStamps, s.timeStamps);
    QCOMPARE(read.samples.temperatures, s.temperatures);
}

// What a saved state is told from: an append of a downloaded batch counts as a change like any other.
void DataFileTest::everySampleChangeMovesTheRevision()
{
    const QDateTime time(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    LoggedData data;
    quint64 seen = data.revision();
    // Tells whether the revision moved since the last call and then takes the new one as the base.
    // Each check thus covers only the step just before it.
    const auto changed = [&] {
        const bool moved = data.revision() != seen;
        seen = data.revision();
        return moved;
    };

    LoggedData batch;
    batch.appendSample(time, 20.5f, 40.0f, 6.5f);
    data.append(batch);
    QVERIFY(changed());
    // Appending nothing is not a change, so a saved state stays saved.
    data.append(LoggedData());
    QVERIFY(!changed());

    // Replaces the sample appended before: the size is 2 afterwards and not 3.
    data.replaceSamples({time, time.addSecs(60)}, {21.0f, 22.0f}, {41.0f, 42.0f}, {7.0f, 8.0f});
    QVERIFY(changed());
    QCOMPARE(data.size(), 2);
    QCOMPARE(data.timeStamps().at(1), time.addSecs(60));
    QCOMPARE(data.dewPoints().at(1), 8.0f);
    // Series of unequal length keep the common part only: the set stays parallel.
    data.replaceSamples({time, time.addSecs(60), time.addSecs(120)}, {21.0f}, {41.0f, 42.0f}, {7.0f, 8.0f});
    QVERIFY(changed());
    // The lists have 3, 1, 2 and 2 entries, so one row remains.
    QCOMPARE(data.size(), 1);
    QCOMPARE(data.humidities().size(), 1);
    QCOMPARE(data.dewPoints().size(), 1);
    data.clearSamples();
    QVERIFY(changed());
}

// Needs no display, as it starts only a QCoreApplication. The class is defined in a source file,
// so the moc output has to be included after it for the slots to be found.
QTEST_GUILESS_MAIN(DataFileTest)
#include "tst_datafile.moc"
