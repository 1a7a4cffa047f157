#include "data/datafile.h"
#include "data/loggeddata.h"

#include "config/alarmscales.h"
#include "data/conversions.h"
#include "data/loggeddata.h"
#include "data/recordingsummary.h"
#include "device/loggermodel.h"

#include <QDebug>
#include <QIODevice>
#include <QStringList>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>

#include <locale.h>

namespace {

const QString LineEnd = QStringLiteral("\r\n");
const QString NotANumber = QStringLiteral("nan");
const QString FahrenheitWord = QStringLiteral("Fahrenheit");
const QString CelsiusWord = QStringLiteral("Celcius"); // the files have always spelled it so

// Third word of the type line for models 1, 2 and 3.
const QString Model1Word = QStringLiteral("PX-REC-Q1.0TH");
const QString Model2Word = QStringLiteral("PX-REC-Q1.0T");
const QString Model3Word = QStringLiteral("Corvane");

const char *const StartTexts[] = {"On Disconnection", "At Specified Time", "Button Press", "Real Time Logging"};
const char *const IntervalTexts[] = {"1 sec", "10 secs", "30 secs", "1 min", "10 mins", "30 mins", "1 hour"};
constexpr int StartCount = int(std::size(StartTexts));
constexpr int IntervalCount = int(std::size(IntervalTexts));

// Index = top - value on each scale: 81 - °C, 177 - °F, 101 - %.
constexpr int CelsiusTop = 81;
constexpr int FahrenheitTop = 177;
constexpr int HumidityTop = 101;

const QString DateFormat = QStringLiteral("yyyy-MM-dd");
const QString TimeFormat = QStringLiteral("hh:mm:ss");
const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

QString startText(int loggingStart)
{
    return QString::fromLatin1(StartTexts[loggingStart >= 0 && loggingStart < StartCount ? loggingStart : 3]);
}

QString intervalText(int loggingInterval)
{
    return QString::fromLatin1(
        IntervalTexts[loggingInterval >= 0 && loggingInterval < IntervalCount ? loggingInterval : 0]);
}

// A scale index as a whole-number threshold; "disabled" (and a combo without an item) as "nan".
QString thresholdText(int index, int top)
{
    return index > 0 ? QString::number(top - index) : NotANumber;
}

QString headerLine(int modelCode)
{
    return modelCode == TemperatureOnlyModel
               ? QStringLiteral(",,Data No,Date,Time,,Date/Time,Temperature")
               : QStringLiteral(",,Data No,Date,Time,,Date/Time,Temperature,Humidity,DewPoint");
}

// A comma or a line end in the name would shift every field after it and make the file unreadable.
QString storableDeviceId(QString deviceId)
{
    deviceId.remove(QLatin1Char(','));
    deviceId.remove(QLatin1Char('\r'));
    deviceId.remove(QLatin1Char('\n'));
    return deviceId;
}

QString withoutBlanks(QString text)
{
    return text.remove(QLatin1Char(' '));
}

int matchIndex(const QString &text, const char *const *texts, int count, int fallback)
{
    for (int i = 0; i < count; ++i) {
        if (text == withoutBlanks(QString::fromLatin1(texts[i])))
            return i;
    }
    return fallback;
}

// A decimal integer, 0 when the text is not one.
int wholeNumber(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

// Index = top - value. A value off the scale selects "disabled", as an off-scale threshold read
// from a logger does: an index outside the combo would leave it without an item. A text that is no
// whole number within an int's range is off every scale too; read as 0 it would arm an alarm.
int thresholdIndex(const QString &text, int top, int count)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        return 0;
    const long long index = static_cast<long long>(top) - value;
    return index >= 1 && index < count ? int(index) : 0;
}

bool spellsNotANumber(QStringView text)
{
    text = text.trimmed();
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')))
        text = text.mid(1);
    return text.compare(NotANumber, Qt::CaseInsensitive) == 0;
}

// A plain decimal such as "-12.5" or "21", the form every written file has, read without the general
// parser's locale machinery; anything else is left to that parser. Both round correctly.
bool plainDecimal(QStringView text, double &value)
{
    char ascii[32];
    const qsizetype size = text.size();
    if (size == 0 || size > qsizetype(sizeof ascii))
        return false;
    bool point = false, digitBefore = false, digitAfter = false;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c >= u'0' && c <= u'9')
            (point ? digitAfter : digitBefore) = true;
        else if (c == u'.' && !point)
            point = true;
        else if (c != u'-' || i != 0)
            return false;
        ascii[i] = char(c);
    }
    if (!digitBefore || (point && !digitAfter))
        return false;
    const std::from_chars_result read = std::from_chars(ascii, ascii + size, value);
    return read.ec == std::errc() && read.ptr == ascii + size;
}

// A value field of a row. Anything that is or becomes infinite or NaN is missing: such values must
// not reach the data set, where they would wreck the graph's range and every formula. A text that is
// no number at all is missing too, and counted in `unreadable`: read as 0 it would pass for a reading.
float sampleValue(QStringView text, qint64 &unreadable)
{
    double plain = 0.0;
    if (plainDecimal(text, plain)) {
        const float value = float(plain);
        return std::isinf(value) ? missingValue : value;
    }
    if (text == NotANumber || spellsNotANumber(text))
        return missingValue;
    bool ok = false;
    const double parsed = text.toDouble(&ok);
    if (std::isnan(parsed) || std::isinf(parsed))
        return missingValue;
    if (!ok) {
        ++unreadable;
        return missingValue;
    }
    const float value = float(parsed);
    return std::isinf(value) ? missingValue : value;
}

// The digits at text[from .. from + length) as a number; false unless all of them are ASCII digits.
bool fixedDigits(QStringView text, int from, int length, int &value)
{
    value = 0;
    for (int i = from; i < from + length; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
    }
    return true;
}

// The date and time fields of a row, "yyyy-MM-dd" and "hh:mm:ss" with every digit in its place.
// A field that does not read, or names no real date or time, makes the whole time stamp invalid:
// a date on its own would pass for midnight.
QDateTime rowTimeStamp(QStringView date, QStringView time)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const bool readable = date.size() == 10 && date.at(4) == u'-' && date.at(7) == u'-' && fixedDigits(date, 0, 4, year)
                          && fixedDigits(date, 5, 2, month) && fixedDigits(date, 8, 2, day) && time.size() == 8
                          && time.at(2) == u':' && time.at(5) == u':' && fixedDigits(time, 0, 2, hour)
                          && fixedDigits(time, 3, 2, minute) && fixedDigits(time, 6, 2, second);
    return readable ? sampleDateTime(year, month, day, hour, minute, second) : QDateTime();
}

// The comma-separated fields of a row; a row has at most 10.
using RowFields = std::array<QStringView, 10>;

// Splits a line into fields as far as they fit; returns how many the line has, up to one more
// than fit (then the line is no row).
int splitRow(QStringView line, RowFields &fields)
{
    int count = 0;
    qsizetype start = 0;
    for (;;) {
        if (count == int(fields.size()))
            return count + 1;
        const qsizetype comma = line.indexOf(u',', start);
        fields[size_t(count++)] = line.sliced(start, (comma < 0 ? line.size() : comma) - start);
        if (comma < 0)
            return count;
        start = comma + 1;
    }
}

} // namespace

QString dataFileTypeLine(int modelCode)
{
    switch (modelCode) {
    case 3:
        return QStringLiteral("# Tervolan %1 Logger ").arg(Model3Word);
    case 1:
        return QStringLiteral("# Tervolan %1 Logger ").arg(Model1Word);
    case 2:
        return QStringLiteral("# Tervolan %1 Logger ").arg(Model2Word);
    default:
        return QStringLiteral("# No Logger Connected");
    }
}

namespace {

// dataFileNumber() into text; returns its length.
int formatNumber(float value, char (&text)[32])
{
    if (value == missingValue || std::isnan(value)) {
        std::memcpy(text, "nan", 3);
        return 3;
    }
    // The C library's own %g, so that ties round as C rounds them, under the C locale for this thread
    // alone: the application runs in the user's locale, whose decimal point may be a comma.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    const locale_t previous = uselocale(cLocale);
    const int length = std::snprintf(text, sizeof text, "%g", double(value));
    uselocale(previous);
    return qBound(0, length, int(sizeof text) - 1);
}

} // namespace

QString dataFileNumber(float value)
{
    char text[32];
    return QString::fromLatin1(text, formatNumber(value, text));
}

namespace {

// A row is put together in a buffer of its own and appended at once.
struct RowBuffer
{
    char text[192]; // the longest row: three 31-character numbers and two long dates
    int size = 0;

    void add(char c) { text[size++] = c; }
    void add(const char *s, int length)
    {
        std::memcpy(text + size, s, size_t(length));
        size += length;
    }
    void addDecimal(int value) { size = int(std::to_chars(text + size, text + sizeof text, value).ptr - text); }
    void addPadded(int value, int width)
    {
        for (int i = width - 1; i >= 0; --i) {
            text[size + i] = char('0' + value % 10);
            value /= 10;
        }
        size += width;
    }
    // As DateFormat writes it; a year beyond four digits is left to QDate.
    void addDate(const QDate &date)
    {
        if (!date.isValid())
            return;
        int year = 0;
        int month = 0;
        int day = 0;
        date.getDate(&year, &month, &day);
        if (year < 0 || year > 9999) {
            const QByteArray text = date.toString(DateFormat).toLatin1();
            add(text.constData(), int(qMin<qsizetype>(text.size(), 16)));
            return;
        }
        addPadded(year, 4);
        add('-');
        addPadded(month, 2);
        add('-');
        addPadded(day, 2);
    }
    // As TimeFormat writes it.
    void addTime(const QTime &time)
    {
        if (!time.isValid())
            return;
        addPadded(time.hour(), 2);
        add(':');
        addPadded(time.minute(), 2);
        add(':');
        addPadded(time.second(), 2);
    }
    void addNumber(float value)
    {
        char number[32];
        add(number, formatNumber(value, number));
    }
};

} // namespace

QByteArray writeDataFile(int modelCode, const Configuration &c, const QVector<QDateTime> &timeStamps,
                         const QVector<float> &temperatures, const QVector<float> &humidities,
                         const QVector<float> &dewPoints)
{
    const bool humidityLines = modelLogsHumidity(modelCode);
    const int temperatureTop = c.fahrenheit ? FahrenheitTop : CelsiusTop;
    QStringList lines;
    lines << dataFileTypeLine(modelCode) << QString() << QStringLiteral("# Configuration :")
          << QStringLiteral("DeviceID,") + storableDeviceId(c.deviceId)
          << QStringLiteral("LoggingStart,") + startText(c.loggingStart)
          << QStringLiteral("LoggingStartTime,") + c.loggingStartTime
          << QStringLiteral("LoggingInterval,") + intervalText(c.loggingInterval);
    if (humidityLines)
        lines << QStringLiteral("TemperatureLoggingEnable,") + (c.temperatureLoggingEnable ? "true" : "false");
    lines << QStringLiteral("TemperatureAlarmThresholdHigh,")
                 + thresholdText(c.temperatureAlarmThresholdHigh, temperatureTop)
          << QStringLiteral("TemperatureAlarmThresholdLow,")
                 + thresholdText(c.temperatureAlarmThresholdLow, temperatureTop);
    if (humidityLines) {
        lines << QStringLiteral("HumidityLoggingEnable,") + (c.humidityLoggingEnable ? "true" : "false")
              << QStringLiteral("HumidityAlarmThresholdHigh,")
                     + thresholdText(c.humidityAlarmThresholdHigh, HumidityTop)
              << QStringLiteral("HumidityAlarmThresholdLow,") + thresholdText(c.humidityAlarmThresholdLow, HumidityTop);
    }
    lines << QStringLiteral("Celcius/Fahrenheit,") + (c.fahrenheit ? FahrenheitWord : CelsiusWord) << QString()
          << QStringLiteral(",,# Sample Info :,,,,#Plot ") << headerLine(modelCode);

    QByteArray file = (lines.join(LineEnd) + LineEnd).toLocal8Bit();
    // The rows are ASCII: written as bytes, a year of samples takes a fraction of a second.
    file.reserve(file.size() + qsizetype(timeStamps.size()) * 72);
    const bool temperatureOnly = modelCode == TemperatureOnlyModel;
    for (int i = 0; i < timeStamps.size(); ++i) {
        const QDateTime &stamp = timeStamps.at(i);
        float temperature = temperatures.value(i, missingValue);
        if (c.fahrenheit && temperature != missingValue)
            temperature = celsiusToFahrenheit(temperature);
        RowBuffer row;
        row.add(",,", 2);
        row.addDecimal(i + 1);
        // Date and time go into their fields separately: an invalid time stamp must still leave
        // both fields, or the row loses a column and the values slide into the wrong ones.
        row.add(',');
        row.addDate(stamp.date());
        row.add(',');
        row.addTime(stamp.time());
        row.add(",,", 2);
        if (stamp.isValid()) {
            row.addDate(stamp.date());
            row.add(' ');
            row.addTime(stamp.time());
        }
        row.add(',');
        row.addNumber(temperature);
        if (!temperatureOnly) {
            row.add(',');
            row.addNumber(humidities.value(i, missingValue));
            row.add(',');
            row.addNumber(dewPoints.value(i, missingValue));
        }
        row.add("\r\n", 2);
        file.append(row.text, row.size);
    }
    return file;
}

namespace {

// What a streaming reader takes from its device at a time, and the longest line it keeps whole:
// a longer one is no line of a data file, and is cut there so that memory stays bounded.
constexpr qint64 SourceChunk = 1 << 20;
constexpr qsizetype LongestLine = 1 << 20;

} // namespace

DataFileReader::DataFileReader(const QByteArray &contents) : m_contents(contents) {}

DataFileReader::DataFileReader(QIODevice *source) : m_source(source) {}

// Makes sure that a whole line (or the rest of the file) lies in the buffer from m_position on.
bool DataFileReader::fillLine()
{
    if (!m_source)
        return m_position < m_contents.size();
    while (!m_sourceEnded && m_contents.indexOf('\n', m_position) < 0) {
        if (m_contents.size() - m_position >= LongestLine) {
            m_sourceEnded = true;
            break;
        }
        m_contents.remove(0, m_position);
        m_position = 0;
        const qsizetype size = m_contents.size();
        m_contents.resize(size + SourceChunk);
        const qint64 count = m_source->read(m_contents.data() + size, SourceChunk);
        m_contents.resize(size + qMax<qint64>(count, 0));
        if (count < 0)
            m_readFailed = true;
        if (count <= 0)
            m_sourceEnded = true;
    }
    return m_position < m_contents.size();
}

bool DataFileReader::nextLine(QString &line)
{
    if (!fillLine())
        return false;
    int end = m_contents.indexOf('\n', m_position);
    const int next = end < 0 ? m_contents.size() : end + 1;
    if (end < 0)
        end = m_contents.size();
    if (end > m_position && m_contents.at(end - 1) == '\r')
        --end;
    const char *begin = m_contents.constData() + m_position;
    const qsizetype length = end - m_position;
    // ASCII reads the same in every local encoding: such a line (every row of a file we wrote)
    // is widened into the buffer the previous line left, without a decoder or a new string.
    if (std::all_of(begin, begin + length, [](char c) { return uchar(c) < 0x80; }))
        line = QLatin1StringView(begin, length);
    else
        line = QString::fromLocal8Bit(begin, length);
    m_position = next;
    ++m_line;
    return true;
}

DataFileError DataFileReader::readType(bool loggerConnected, int connectedModel)
{
    QString line;
    nextLine(line);
    const QStringList words = line.split(QLatin1Char(' '));
    const QString third = words.size() >= 3 ? words.at(2) : QString();
    const bool noLogger = words.size() >= 3 && words.at(1) == QLatin1String("No") && third == QLatin1String("Logger");
    int fileModel = -1;
    if (third == Model2Word)
        fileModel = 2;
    else if (third == Model1Word)
        fileModel = 1;
    else if (third == Model3Word)
        fileModel = 3;
    else if (noLogger)
        fileModel = 0;

    if (loggerConnected) {
        // A line that names no model is read as the connected one.
        if (fileModel == 0 || (fileModel > 0 && fileModel != connectedModel))
            return DataFileError::InvalidType;
        m_model = connectedModel;
    } else {
        if (fileModel < 0)
            return DataFileError::InvalidType;
        m_model = fileModel;
    }
    return DataFileError::None;
}

DataFileError DataFileReader::readConfiguration()
{
    QString skipped;
    nextLine(skipped);
    nextLine(skipped);

    bool corrupted = false;
    QString line;
    // The value of the next line, blanks removed unless told otherwise. A missing line counts as
    // corrupted: the fields after it would be taken from the wrong lines.
    auto value = [&](bool keepBlanks = false) {
        if (corrupted || !nextLine(line)) {
            corrupted = true;
            return QString();
        }
        const QStringList parts = (keepBlanks ? line : withoutBlanks(line)).split(QLatin1Char(','));
        if (parts.size() != 2) {
            corrupted = true;
            return QString();
        }
        return parts.at(1);
    };

    Configuration c;
    c.deviceId = value();
    c.loggingStart = matchIndex(withoutBlanks(value()), StartTexts, StartCount, 3);
    c.loggingStartTime = value(true);
    c.loggingInterval = matchIndex(value(), IntervalTexts, IntervalCount, 0);
    c.loggingIntervalMaskTime = QStringLiteral("01.01 00:00:00");
    c.temperatureLoggingEnable = modelLogsHumidity(m_model) ? value() == QLatin1String("true") : true;
    const QString highText = value();
    const QString lowText = value();
    if (modelLogsHumidity(m_model)) {
        c.humidityLoggingEnable = value() == QLatin1String("true");
        c.humidityAlarmThresholdHigh = thresholdIndex(value(), HumidityTop, AlarmScale::HumidityCount);
        c.humidityAlarmThresholdLow = thresholdIndex(value(), HumidityTop, AlarmScale::HumidityCount);
    } else {
        c.humidityLoggingEnable = false;
        c.humidityAlarmThresholdHigh = 0;
        c.humidityAlarmThresholdLow = 0;
    }
    const QString unitText = value();
    if (corrupted)
        return DataFileError::CorruptedConfiguration;
    c.fahrenheit = unitText == FahrenheitWord;
    qDebug().noquote() << "xxxxxxxxxx" << line;

    const int top = c.fahrenheit ? FahrenheitTop : CelsiusTop;
    const int count = temperatureScaleCount(c.fahrenheit);
    c.temperatureAlarmThresholdHigh = thresholdIndex(highText, top, count);
    c.temperatureAlarmThresholdLow = thresholdIndex(lowText, top, count);
    qDebug("------------- tmpHi %d", wholeNumber(highText));
    qDebug("------------- tmpLo %d", wholeNumber(lowText));
    qDebug("------------- posHi %d", c.temperatureAlarmThresholdHigh);
    qDebug("------------- posLo %d", c.temperatureAlarmThresholdLow);

    m_configuration = c;
    return DataFileError::None;
}

void DataFileReader::noteStop(QStringView line)
{
    const qint64 stoppedAt = m_line;
    // Empty lines that end the file are no loss: an editor or a copy may have added them. The rest
    // is read line by line, so that a streamed file is counted in bounded memory too.
    qint64 after = 0;
    qint64 lastWithText = 0;
    QString rest;
    while (nextLine(rest)) {
        ++after;
        if (!rest.trimmed().isEmpty())
            lastWithText = after;
    }
    if (line.trimmed().isEmpty() && lastWithText == 0)
        return;
    m_shortfall.stoppedAtLine = stoppedAt;
    m_shortfall.linesNotRead = lastWithText;
}

void DataFileReader::skipSampleHeader()
{
    if (m_sampleHeaderRead)
        return;
    m_sampleHeaderRead = true;
    QString line;
    for (int i = 0; i < 3; ++i)
        nextLine(line);
}

void DataFileReader::readRows(DataFileSamples &samples, qsizetype maxRows)
{
    const bool temperatureOnly = m_model == TemperatureOnlyModel;
    QString line;
    // Views into the line: no string per field, no list per line.
    RowFields fields;
    qint64 &unreadable = m_shortfall.unreadableValues;
    while (samples.timeStamps.size() < maxRows) {
        if (!nextLine(line)) {
            m_rowsEnded = true;
            break;
        }
        const int count = splitRow(line, fields);
        const bool wellFormed = temperatureOnly ? count == 8 : count == 9 || count == 10;
        if (!wellFormed) {
            m_rowsEnded = true;
            noteStop(line);
            break;
        }
        samples.timeStamps.append(rowTimeStamp(fields[3], fields[4]));

        float temperature = sampleValue(fields[7], unreadable);
        if (m_configuration.fahrenheit && temperature != missingValue)
            temperature = fahrenheitToCelsius(temperature);
        samples.temperatures.append(temperature);
        if (temperatureOnly) {
            samples.humidities.append(missingValue);
            samples.dewPoints.append(missingValue);
        } else {
            samples.humidities.append(sampleValue(fields[8], unreadable));
            samples.dewPoints.append(count == 10 ? sampleValue(fields[9], unreadable) : missingValue);
        }
    }
}

DataFileSamples DataFileReader::readSamples()
{
    skipSampleHeader();
    DataFileSamples samples;
    // At most one row per line left: reserved once instead of growing through copies.
    const int lines = int(std::count(m_contents.constBegin() + m_position, m_contents.constEnd(), '\n')) + 1;
    samples.timeStamps.reserve(lines);
    samples.temperatures.reserve(lines);
    samples.humidities.reserve(lines);
    samples.dewPoints.reserve(lines);
    readRows(samples, std::numeric_limits<qsizetype>::max());
    // The data set keeps these series: room for lines that held no row (reading stops at the first
    // malformed one) would stay reserved with it.
    if (samples.timeStamps.capacity() - samples.timeStamps.size() > 1024) {
        samples.timeStamps.squeeze();
        samples.temperatures.squeeze();
        samples.humidities.squeeze();
        samples.dewPoints.squeeze();
    }
    return samples;
}

DataFileSamples DataFileReader::readSampleChunk(int maxRows)
{
    skipSampleHeader();
    DataFileSamples samples;
    if (m_rowsEnded || maxRows <= 0)
        return samples;
    samples.timeStamps.reserve(maxRows);
    samples.temperatures.reserve(maxRows);
    samples.humidities.reserve(maxRows);
    samples.dewPoints.reserve(maxRows);
    readRows(samples, maxRows);
    return samples;
}

DataFileContents readDataFile(const QByteArray &contents, bool loggerConnected, int connectedModel)
{
    DataFileContents result;
    DataFileReader reader(contents);
    result.error = reader.readType(loggerConnected, connectedModel);
    if (result.error != DataFileError::None)
        return result;
    result.model = reader.model();
    result.error = reader.readConfiguration();
    if (result.error != DataFileError::None)
        return result;
    result.configuration = reader.configuration();
    result.samples = reader.readSamples();
    result.shortfall = reader.shortfall();
    return result;
}

QString rowsNotReadText(const QString &file, const DataFileShortfall &shortfall)
{
    const bool one = shortfall.linesNotRead == 1;
    return QStringLiteral("%1: line %2 is not a sample row; the %3 %4 after it %5 not read")
        .arg(printableText(file), QString::number(shortfall.stoppedAtLine), QString::number(shortfall.linesNotRead),
             one ? QStringLiteral("line") : QStringLiteral("lines"),
             one ? QStringLiteral("was") : QStringLiteral("were"));
}

DataFileSamples dataFileSamples(const LoggedData &data)
{
    DataFileSamples samples;
    samples.timeStamps = data.timeStamps();
    samples.temperatures = data.temperatures();
    samples.humidities = data.humidities();
    samples.dewPoints = data.dewPoints();
    samples.intervals = data.recordedIntervals();
    return samples;
}
