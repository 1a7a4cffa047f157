#include "archive/archivematch.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace {

struct ArchivedSample
{
    qint64 takenAt = 0;
    std::optional<qint64> values[3];
};

float floatOfBits(qint64 bits)
{
    const qint32 stored = qint32(bits);
    float value = 0;
    std::memcpy(&value, &stored, sizeof value);
    return value;
}

// Whether a staged value adds nothing to the archived one, nor differs from it: the merge's
// comparison of a stored value (bits on SQLite, a REAL on PostgreSQL), then its taking of a value
// that differs only as the file printed it for the archived one.
bool sameValue(const ArchiveDialect &dialect, const std::optional<qint64> &archived, float staged,
               const PrintedPrecision &printed, bool anyPrinted)
{
    const std::optional<qint64> stagedBits = dialect.valueBits(staged);
    if (!stagedBits)
        return true;
    if (!archived)
        return false; // a value to fill
    const float archivedValue = floatOfBits(*archived);
    const float stagedValue = floatOfBits(*stagedBits);
    if (dialect.valuesAsFloatBits ? qint32(*archived) == qint32(*stagedBits) : archivedValue == stagedValue)
        return true;
    return anyPrinted && archivedValue != stagedValue && sameReading(archivedValue, stagedValue, printed);
}

} // namespace

bool matchArchived(ArchiveConnection &connection, qint64 loggerId, const QVector<StagedSample> &samples,
                   const ChannelPrecisions &printed, ArchivedMatch *match)
{
    *match = ArchivedMatch::None;
    if (samples.isEmpty())
        return true;
    const ArchiveDialect &dialect = connection.dialect();
    qint64 firstInstant = std::numeric_limits<qint64>::max();
    qint64 lastInstant = std::numeric_limits<qint64>::min();
    for (qsizetype i = 0; i < samples.size(); ++i) {
        const StagedSample &s = samples.at(i);
        // Anything the comparison below does not expect is left to the merge.
        if (i > 0 && samples.at(i - 1).takenAt >= s.takenAt) {
            *match = ArchivedMatch::Mixed;
            return true;
        }
        firstInstant = std::min(firstInstant, s.instant);
        lastInstant = std::max(lastInstant, s.instant);
    }
    // The instants the samples' times can have under any of the logger's clock offsets, as the
    // merge searches them.
    QSqlQuery query = connection.newQuery();
    if (!connection.run(query,
                        QStringLiteral("SELECT MIN(clock_offset), MAX(clock_offset) FROM download WHERE logger_id = ?"),
                        {loggerId})
        || !query.next())
        return false;
    const qint64 leastOffset = query.value(0).toLongLong();
    const qint64 greatestOffset = query.value(1).toLongLong();
    query.finish();
    const qint64 from = std::min(samples.constFirst().takenAt - greatestOffset, firstInstant);
    const qint64 to = std::max(samples.constLast().takenAt - leastOffset, lastInstant);

    std::vector<ArchivedSample> archived;
    if (!connection.selectRows(QStringLiteral("SELECT a.taken_at, a.temperature, a.humidity, a.dew_point FROM (%1) a")
                                   .arg(archivedSamples(dialect)),
                               {loggerId, from, to}, 4, [&archived](const std::optional<qint64> *row) {
                                   archived.push_back({row[0].value_or(0), {row[1], row[2], row[3]}});
                               }))
        return false;
    if (archived.empty())
        return true;
    std::sort(archived.begin(), archived.end(),
              [](const ArchivedSample &a, const ArchivedSample &b) { return a.takenAt < b.takenAt; });

    const bool anyPrinted = std::any_of(printed.cbegin(), printed.cend(),
                                        [](const PrintedPrecision &channel) { return channel.significantDigits > 0; });
    qsizetype matched = 0;
    bool same = true;
    auto at = archived.cbegin();
    for (const StagedSample &s : samples) {
        while (at != archived.cend() && at->takenAt < s.takenAt)
            ++at;
        if (at == archived.cend() || at->takenAt != s.takenAt)
            continue;
        // Two archived samples at one time the merge would not hold: it is left to fail there.
        if (std::next(at) != archived.cend() && std::next(at)->takenAt == s.takenAt) {
            *match = ArchivedMatch::Mixed;
            return true;
        }
        ++matched;
        const float values[] = {s.temperature, s.humidity, s.dewPoint};
        for (int channel = 0; channel < 3 && same; ++channel)
            same = sameValue(dialect, at->values[channel], values[channel], printed[channel], anyPrinted);
    }
    *match = matched == 0                        ? ArchivedMatch::None
             : matched == samples.size() && same ? ArchivedMatch::Same
                                                 : ArchivedMatch::Mixed;
    return true;
}
