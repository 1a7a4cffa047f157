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
    char line[160];
    char *at = line;
    char *const end = line + sizeof line;
    for (const float value : values) {
        *at++ = ' ';
        if (value == missingValue || !std::isfinite(value))
            *at++ = '-';
        else
            at = std::to_chars(at, end, value).ptr;
    }
    *at++ = '\n';
    hash.addData(stamp);
    hash.addData(QByteArrayView(line, int(at - line)));
}

float valueAt(const QVector<float> &values, qsizetype i)
{
    return i < values.size() ? values[i] : missingValue;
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
                {valueAt(samples.temperatures, i), valueAt(samples.humidities, i), valueAt(samples.dewPoints, i)});
    m_count += samples.timeStamps.size();
}

QString SamplesDigester::result() const
{
    return QString::fromLatin1(m_hash.result().toHex());
}
