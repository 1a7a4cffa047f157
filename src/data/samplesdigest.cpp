/*
 * Feeds samples one text line each into SHA-256, so a digest depends on their order but not on the
 * chunks they came in. The one-shot function and the digester share addLine(), so a change to the
 * line's format there changes every digest. The digester first passes each value through value(),
 * which may round it.
 */
#include "data/samplesdigest.h"

#include <charconv>
#include <cmath>

#include "data/conversions.h"
#include "data/datafile.h"
#include "data/loggeddata.h"

namespace {

void addLine(QCryptographicHash &hash, const QDateTime &time, const float (&values)[3])
{
    const QByteArray stamp =
        time.isValid() ? time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() : QByteArrayLiteral("-");
    // The shortest text of a float takes at most about 15 characters, so three of them with their
    // separators stay far below 160.
    char line[160];
    char *at = line;
    char *const end = line + sizeof line;
    for (const float value : values) {
        *at++ = ' ';
        // Missing, NaN and infinite values all hash as "-".
        if (value == missingValue || !std::isfinite(value))
            *at++ = '-';
        else
            at = std::to_chars(at, end, value).ptr;
    }
    *at++ = '\n';
    hash.addData(stamp);
    hash.addData(QByteArrayView(line, int(at - line)));
}

} // namespace

QString samplesDigest(const LoggedData &data)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const auto &times = data.timeStamps();
    for (int i = 0; i < data.size(); ++i)
        addLine(hash, times[i], {data.temperatures()[i], data.humidities()[i], data.dewPoints()[i]});
    return QString::fromLatin1(hash.result().toHex());
}

void SamplesDigester::add(const DataFileSamples &samples)
{
    // A file of a model without humidity has no humidity or dew point series: those are empty.
    for (qsizetype i = 0; i < samples.timeStamps.size(); ++i)
        addLine(m_hash, samples.timeStamps[i],
                {value(samples.temperatures, i), value(samples.humidities, i), value(samples.dewPoints, i)});
    m_count += samples.timeStamps.size();
}

void SamplesDigester::add(const LoggedData &samples)
{
    for (int i = 0; i < samples.size(); ++i)
        addLine(m_hash, samples.timeStamps()[i],
                {value(samples.temperatures(), i), value(samples.humidities(), i), value(samples.dewPoints(), i)});
    m_count += samples.size();
}

// A value as printed with six significant digits and read back (how the archive keeps it).
float SamplesDigester::value(const QVector<float> &values, qsizetype i) const
{
    // A series shorter than the time stamps reads as missing from its end on.
    const float given = i < values.size() ? values[i] : missingValue;
    if (m_values == Values::Exact || given == missingValue || !std::isfinite(given))
        return given;
    char printed[32];
    const std::to_chars_result end =
        std::to_chars(printed, printed + sizeof printed, double(given), std::chars_format::general, 6);
    // Read back as a float, so that addLine() prints the short form again: 21.123456 becomes
    // "21.1235" and hashes as that.
    float kept = given;
    std::from_chars(printed, end.ptr, kept);
    return kept;
}

QString SamplesDigester::result() const
{
    return QString::fromLatin1(m_hash.result().toHex());
}
