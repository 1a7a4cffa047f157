/*
 * Writes samples as CSV or JSON text, whole or in pieces. exportTable() runs a TableExporter over
 * one complete file; for chunks, the caller strings together head(), rows() and tail() itself.
 * Between calls to rows() the exporter keeps the number of rows written, which places the JSON
 * commas, and the UTC offset chosen for the recording. One exporter therefore serves one table.
 * Numbers stay in Celsius until they are written, and missing ones are recognised before
 * conversion.
 */
#include "data/tableexport.h"

#include "data/conversions.h"
#include "device/loggermodel.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace {

// With offset, the stamp carries the recording's utcOffset (seconds); else plain wall-clock text.
QString timeText(const QDateTime &stamp, bool offset, int utcOffset)
{
    // The empty text is what rows() turns into null in JSON and leaves as an empty field in CSV.
    if (!stamp.isValid())
        return QString();
    // Date and time are put into a new value with the offset attached, not converted: 08:00 with
    // an offset of 3600 stays 08:00 and gains +01:00.
    if (offset)
        return QDateTime(stamp.date(), stamp.time(), Qt::OffsetFromUTC, utcOffset).toString(Qt::ISODate);
    return stamp.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

int localOffsetAt(qint64 utcSeconds)
{
    return QDateTime::fromSecsSinceEpoch(utcSeconds, Qt::LocalTime).offsetFromUtc();
}

// NaN and infinity count as missing as well, since JSON has no number for them.
bool present(float value)
{
    return value != missingValue && std::isfinite(value);
}

// Shortest text that reads back as the same float, always with a full stop.
QString numberText(float value)
{
    return QString::number(double(value), 'g', 7);
}

} // namespace

int recordingUtcOffset(const QVector<QDateTime> &timeStamps, std::optional<int> knownOffset)
{
    if (knownOffset)
        return *knownOffset;
    const auto first =
        std::find_if(timeStamps.cbegin(), timeStamps.cend(), [](const QDateTime &stamp) { return stamp.isValid(); });
    if (first == timeStamps.cend())
        return 0;
    // The wall clock read as UTC, moved back by the offset near it: the offset in force at that
    // reading, also where the zone's clock never showed it (a skipped hour keeps the earlier offset).
    const qint64 asUtc = QDateTime(first->date(), first->time(), Qt::UTC).toSecsSinceEpoch();
    // Two lookups, because the first takes the wall clock for UTC and so asks about a moment that
    // is off by the offset itself. In a zone one hour ahead, 08:00 is first looked up as 08:00
    // UTC, giving 3600, then as 07:00 UTC, whose offset is the result.
    return localOffsetAt(asUtc - localOffsetAt(asUtc));
}

QByteArray exportTable(const DataFileContents &file, const ExportOptions &options)
{
    TableExporter exporter(file.model, options);
    // head() and tail() depend only on the model and the options, so the order in which the three
    // calls are evaluated does not matter.
    return exporter.head() + exporter.rows(file.samples) + exporter.tail();
}

TableExporter::TableExporter(int model, const ExportOptions &options)
    : m_humidity(modelLogsHumidity(model)), m_options(options)
{}

QByteArray TableExporter::head() const
{
    const QString degrees = m_options.fahrenheit ? QStringLiteral("°F") : QStringLiteral("°C");
    QString text;
    if (m_options.format == ExportOptions::Format::Json) {
        text += QStringLiteral("{\"units\":{\"temperature\":\"%1\"").arg(degrees);
        // The lone % is followed by a quote, not a digit, so arg() leaves it alone and fills only
        // %1.
        if (m_humidity)
            text += QStringLiteral(",\"humidity\":\"%\",\"dewPoint\":\"%1\"").arg(degrees);
        text += QStringLiteral("},\"samples\":[");
        return text.toUtf8();
    }
    // With decimal commas the comma is part of the numbers, so the fields need another separator.
    // rows() must make the same choice, or the header would not match its columns.
    const QChar separator = m_options.decimalComma ? u';' : u',';
    text += QStringLiteral("Time") + separator + QStringLiteral("Temperature [%1]").arg(degrees);
    if (m_humidity)
        text += separator + QStringLiteral("Humidity [%]") + separator + QStringLiteral("Dew point [%1]").arg(degrees);
    text += QStringLiteral("\r\n");
    return text.toUtf8();
}

QByteArray TableExporter::tail() const
{
    return m_options.format == ExportOptions::Format::Json ? QByteArray("\n]}\n") : QByteArray();
}

QByteArray TableExporter::rows(const DataFileSamples &s)
{
    const ExportOptions &options = m_options;
    const bool humidity = m_humidity;
    auto temperature = [&](float celsius) { return options.fahrenheit ? celsiusToFahrenheit(celsius) : celsius; };

    // One offset for the whole recording: the one its first rows gave.
    if (!m_utcOffset && options.offsetTimes && !s.timeStamps.isEmpty())
        m_utcOffset = recordingUtcOffset(s.timeStamps);
    const int utcOffset = m_utcOffset.value_or(0);

    QString text;
    const int rows = int(s.timeStamps.size());
    text.reserve(rows * 48 + 128);
    if (options.format == ExportOptions::Format::Json) {
        auto value = [](bool isPresent, float v) { return isPresent ? numberText(v) : QStringLiteral("null"); };
        for (int i = 0; i < rows; ++i) {
            const QString time = timeText(s.timeStamps.at(i), options.offsetTimes, utcOffset);
            // The comma goes in front of a row, and the count runs on across calls, so the first
            // row of a later chunk is joined to the last row of the one before and no comma is
            // left at the end.
            text += m_written++ == 0 ? QStringLiteral("\n") : QStringLiteral(",\n");
            text += QStringLiteral("{\"time\":") + (time.isEmpty() ? QStringLiteral("null") : u'"' + time + u'"');
            // The time stamps set the number of rows; a shorter column yields missing values past
            // its end instead of an invalid access.
            const float t = s.temperatures.value(i, missingValue);
            // Presence is tested on the Celsius value. Once converted to Fahrenheit, the missing
            // marker would no longer compare equal to missingValue.
            text += QStringLiteral(",\"temperature\":") + value(present(t), temperature(t));
            if (humidity) {
                const float h = s.humidities.value(i, missingValue);
                const float d = s.dewPoints.value(i, missingValue);
                text += QStringLiteral(",\"humidity\":") + value(present(h), h);
                text += QStringLiteral(",\"dewPoint\":") + value(present(d), temperature(d));
            }
            text += u'}';
        }
        return text.toUtf8();
    }

    const QChar separator = options.decimalComma ? u';' : u',';
    auto field = [&](float v, bool isPresent) {
        if (!isPresent)
            return QString();
        QString number = numberText(v);
        // The number text has no thousands separators, so the only full stop to replace is the
        // decimal point.
        if (options.decimalComma)
            number.replace(u'.', u',');
        return number;
    };
    for (int i = 0; i < rows; ++i) {
        text += timeText(s.timeStamps.at(i), options.offsetTimes, utcOffset);
        const float t = s.temperatures.value(i, missingValue);
        text += separator + field(temperature(t), present(t));
        if (humidity) {
            const float h = s.humidities.value(i, missingValue);
            const float d = s.dewPoints.value(i, missingValue);
            text += separator + field(h, present(h)) + separator + field(temperature(d), present(d));
        }
        text += QStringLiteral("\r\n");
    }
    m_written += rows;
    return text.toUtf8();
}
