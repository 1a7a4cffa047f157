/*
 * Files an import's samples under their logger and records the download that brought them, on
 * SQLite or PostgreSQL by way of the connection's dialect. lockLogger() finds or makes the
 * logger's row, insertDownload() records the download, and stageSamples() puts the samples into
 * the temporary table stage. mergeStaged() then compares stage with what is archived, through the
 * temporary table held where it needs to, and writes conflicts, filled values, new samples and the
 * logger's totals. insertNewSamples() is the short way for samples known to be new. The functions
 * that run SQL return false on failure and undo nothing themselves, so they belong in a
 * transaction the caller can roll back.
 */
#include "archive/archivemerge.h"

#include <QSqlRecord>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "data/conversions.h"
#include "data/datafile.h"

namespace {

// The one hook that setImportStepHook() writes and reachedImportStep() calls. It is handed out by
// reference, so that assigning to the result replaces the stored function.
std::function<void(ImportStep)> &importStepHook()
{
    // Built on the first call, so it exists however early in the program's start the hook is set.
    static std::function<void(ImportStep)> hook;
    return hook;
}

// Each channel, for the three statements of a merge.
const char *const ChannelColumns[] = {"temperature", "humidity", "dew_point"};
// In the order of ChannelColumns, and of the 0 to 2 that indexes the printed precisions: the loops
// below use one index for all of them, so a change of order must be made in each.
const Channel Channels[] = {Channel::Temperature, Channel::Humidity, Channel::DewPoint};

// Writes pattern out once per channel and joins the terms with OR. "(s.%1 <> g.%1)" becomes
// "((s.temperature <> g.temperature) OR (s.humidity <> g.humidity) OR (s.dew_point <>
// g.dew_point))". The outer parentheses matter, as callers put AND or NOT in front of the result.
QString anyChannel(const char *pattern)
{
    QStringList terms;
    for (const char *column : ChannelColumns)
        terms << QString::fromLatin1(pattern).arg(QLatin1String(column));
    return QLatin1Char('(') + terms.join(QLatin1String(" OR ")) + QLatin1Char(')');
}

// An empty text, never NULL (a null QString binds as NULL).
QVariant text(const QString &value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

// An empty text is stored as NULL, whether the QString is null or just empty: the opposite of
// text(). The NULL carries a string type, so the binding still knows what the column takes.
QVariant nullable(const QString &text)
{
    return text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
}

// An invalid time, as of a download without samples, becomes an integer NULL. A valid one is
// stored as the digits of its clock, not as an instant.
QVariant nullableTime(const QDateTime &time)
{
    return time.isValid() ? QVariant(wallClockSeconds(time)) : QVariant(QMetaType(QMetaType::LongLong));
}

// Where a staged value differs from the archived one only as the file printed it, the staged value
// becomes the archived one, so that the merge below takes it for the duplicate it is.
bool takeSameReadings(ArchiveConnection &connection, const ChannelPrecisions &printed)
{
    // With no channel whose printed precision is known, no two different values can count as one
    // reading, and stage stays as it is.
    if (std::none_of(printed.cbegin(), printed.cend(),
                     [](const PrintedPrecision &channel) { return channel.significantDigits > 0; }))
        return true;
    const ArchiveDialect &dialect = connection.dialect();
    QSqlQuery query = connection.newQuery();
    // A comparison with NULL is not true, so a row that merely lacks a value does not come back
    // for it. A row does come back whole when just one of its channels differs, which is why the
    // channels are compared again one by one below.
    if (!connection.run(query, QStringLiteral("SELECT g.taken_at, s.temperature, g.temperature, s.humidity, g.humidity,"
                                              " s.dew_point, g.dew_point FROM stage g JOIN held s"
                                              " ON s.taken_at = g.taken_at WHERE %1")
                                   .arg(anyChannel("(s.%1 <> g.%1)"))))
        return false;
    // The times to change, per channel. They are gathered before the first UPDATE, because the
    // query is still reading the table stage that the updates write to.
    QVector<qint64> same[3];
    while (query.next()) {
        for (int channel = 0; channel < 3; ++channel) {
            const QVariant archived = query.value(1 + 2 * channel);
            const QVariant imported = query.value(2 + 2 * channel);
            if (archived.isNull() || imported.isNull())
                continue;
            const float archivedValue = dialect.valueOf(archived);
            const float importedValue = dialect.valueOf(imported);
            // Without the first test an equal value, in the row because of another channel, would
            // be listed and updated for nothing.
            if (archivedValue != importedValue && sameReading(archivedValue, importedValue, printed[channel]))
                same[channel].append(query.value(0).toLongLong());
        }
    }
    query.finish();
    for (int channel = 0; channel < 3; ++channel) {
        const QVector<qint64> &keys = same[channel];
        // As many times per statement as the dialect allows rows in an insert, to bound the number
        // of placeholders. With a limit of 500, 1200 times would take three updates, of 500, 500
        // and 200.
        for (int start = 0; start < keys.size(); start += dialect.rowsPerInsert) {
            const int end = std::min<int>(keys.size(), start + dialect.rowsPerInsert);
            QVariantList values;
            values.reserve(end - start);
            for (int i = start; i < end; ++i)
                values << keys.at(i);
            // The value is fetched from held inside the statement instead of being bound, so stage
            // gets exactly what is archived and the later <> finds no difference. The placeholders
            // are one "?" and end - start - 1 times ", ?": three times give "?, ?, ?". A start
            // below end means there is at least one.
            if (!connection.run(
                    QStringLiteral("UPDATE stage SET %1 = (SELECT s.%1 FROM held s"
                                   " WHERE s.taken_at = stage.taken_at) WHERE taken_at IN (?%2)")
                        .arg(QLatin1String(ChannelColumns[channel]), QStringLiteral(", ?").repeated(end - start - 1)),
                    values))
                return false;
        }
    }
    return true;
}

} // namespace

// Replaces any hook set before; an empty function turns the calls off.
void setImportStepHook(std::function<void(ImportStep)> hook)
{
    importStepHook() = std::move(hook);
}

// Does nothing while no hook is set, since calling an empty std::function would throw.
void reachedImportStep(ImportStep step)
{
    if (importStepHook())
        importStepHook()(step);
}

// Takes the date and time as they read and counts them as if they were UTC, whatever zone
// timeStamp carries: 1970-01-02 00:00 gives 86400 in any zone. Daylight saving therefore neither
// skips nor repeats a logger's time. Use toSecsSinceEpoch() on the original for a true instant.
qint64 wallClockSeconds(const QDateTime &timeStamp)
{
    return QDateTime(timeStamp.date(), timeStamp.time(), Qt::UTC).toSecsSinceEpoch();
}

// The inverse of wallClockSeconds(). The result is marked as UTC merely to keep its digits from
// being shifted; converting it to local time would change what the logger wrote.
QDateTime wallClockFromSeconds(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

// The name a logger is filed under: "Cold Room, 2" becomes "ColdRoom2". Device names that differ
// just in these four characters give the same name, and a name made of nothing else gives an empty
// one.
QString archivedLoggerName(const QString &deviceName)
{
    QString name = deviceName;
    for (QChar dropped : {QLatin1Char(' '), QLatin1Char(','), QLatin1Char('\r'), QLatin1Char('\n')})
        name.remove(dropped);
    return name;
}

// These texts are stored in the download's source column. A changed text would no longer be
// recognised in rows already written, and provenanceKindOf() would read them as copies.
QString provenanceKindKey(ProvenanceKind kind)
{
    switch (kind) {
    case ProvenanceKind::WindowDownload:
        return QStringLiteral("window download");
    case ProvenanceKind::CommandLineDownload:
        return QStringLiteral("command-line download");
    case ProvenanceKind::LiveSamples:
        return QStringLiteral("live samples");
    case ProvenanceKind::File:
        return QStringLiteral("file");
    case ProvenanceKind::Copy:
        break;
    }
    return QStringLiteral("copy");
}

// Compares with the texts of provenanceKindKey(), so the two cannot drift apart. A kind added to
// the enum must be added to this list too, or its downloads read back as Copy, as does any text
// not known here.
ProvenanceKind provenanceKindOf(const QString &key)
{
    for (ProvenanceKind kind : {ProvenanceKind::WindowDownload, ProvenanceKind::CommandLineDownload,
                                ProvenanceKind::LiveSamples, ProvenanceKind::File}) {
        if (provenanceKindKey(kind) == key)
            return kind;
    }
    return ProvenanceKind::Copy;
}

// Makes sure the logger has a row, then selects it with the dialect's locking clause, so that
// imports into the same logger take turns from here to the end of the transaction. The insert does
// nothing where the row exists, including when another import has just made it.
bool lockLogger(ArchiveConnection &connection, const QString &site, int model, const QString &name, qint64 *loggerId)
{
    if (!connection.run(QStringLiteral("INSERT INTO logger (site, model, name, samples, downloads, conflicts)"
                                       " VALUES (?, ?, ?, 0, 0, 0) ON CONFLICT DO NOTHING"),
                        {text(site), model, text(name)}))
        return false;
    // Site and name go through text() here as in the insert: a NULL equals nothing in SQL, so a
    // null QString bound as it is would not find the row.
    QSqlQuery query = connection.newQuery();
    if (!connection.run(query,
                        QStringLiteral("SELECT id FROM logger WHERE site = ? AND model = ? AND name = ?")
                            + connection.dialect().lockRow,
                        {text(site), model, text(name)}))
        return false;
    // The row can be missing in spite of the insert, for instance when it was deleted between the
    // two statements. No statement has failed then, so the error has to be set by hand.
    if (!query.next()) {
        connection.setFailure(ArchiveError(ArchiveError::Kind::LoggerVanished, connection.location().displayName()));
        return false;
    }
    *loggerId = query.value(0).toLongLong();
    return true;
}

// The columns of a download in the one order that insertDownload() binds and downloadFromQuery()
// reads; a column added, dropped or moved here needs the same change in both. p goes before each
// name: "d." gives "d.imported_at, d.source" and so on, for a query that joins tables.
QString downloadColumns(const QString &p)
{
    QStringList columns{"imported_at",
                        "source",
                        "file_path",
                        "file_sha256",
                        "host_name",
                        "user_name",
                        "device_id",
                        "logging_start",
                        "logging_start_time",
                        "logging_interval",
                        "logging_interval_mask_time",
                        "temperature_logging",
                        "temperature_alarm_high",
                        "temperature_alarm_low",
                        "humidity_logging",
                        "humidity_alarm_high",
                        "humidity_alarm_low",
                        "fahrenheit",
                        "first_time",
                        "last_time",
                        "new_samples",
                        "duplicates",
                        "filled",
                        "conflicts",
                        "invalid",
                        "clock_offset",
                        "clock_drift",
                        "temperature_offset",
                        "humidity_offset"};
    for (QString &column : columns)
        column.prepend(p);
    return columns.join(QLatin1String(", "));
}

namespace {

// One channel of the calibration, or NULL when none is known. Both channels come from the same
// optional, so a row has both offsets or neither, which downloadFromQuery() relies on.
QVariant nullableOffset(const std::optional<CalibrationOffsets> &offsets, float CalibrationOffsets::*channel)
{
    return offsets ? QVariant(double((*offsets).*channel)) : QVariant(QMetaType(QMetaType::Double));
}

} // namespace

// Records the download and counts it in the logger's summary. It comes before the samples, because
// they carry its id, and because the search for archived samples reads the clock offsets of the
// logger's downloads. Counts and times not yet known can be put in afterwards with
// updateDownloadCounts().
bool insertDownload(ArchiveConnection &connection, qint64 loggerId, const DownloadRecord &r, qint64 *downloadId)
{
    const Configuration &c = r.configuration;
    const ImportCounts &n = r.counts;
    QSqlQuery query = connection.newQuery();
    // The 29 is the number of names in downloadColumns(). With the "?" for logger_id that makes 30
    // placeholders, matching the 30 values below.
    const QString sql = QStringLiteral("INSERT INTO download (logger_id, %1) VALUES (?%2) RETURNING id")
                            .arg(downloadColumns(QString()), QStringLiteral(", ?").repeated(29));
    if (!connection.run(query, sql,
                        {loggerId,
                         r.importedAt.toSecsSinceEpoch(),
                         provenanceKindKey(r.provenance.kind),
                         nullable(r.provenance.filePath),
                         nullable(r.provenance.sha256),
                         text(r.provenance.hostName),
                         text(r.provenance.userName),
                         text(c.deviceId),
                         c.loggingStart,
                         text(c.loggingStartTime),
                         c.loggingInterval,
                         text(c.loggingIntervalMaskTime),
                         int(c.temperatureLoggingEnable),
                         c.temperatureAlarmThresholdHigh,
                         c.temperatureAlarmThresholdLow,
                         int(c.humidityLoggingEnable),
                         c.humidityAlarmThresholdHigh,
                         c.humidityAlarmThresholdLow,
                         int(c.fahrenheit),
                         nullableTime(r.first),
                         nullableTime(r.last),
                         n.newSamples,
                         n.duplicates,
                         n.filled,
                         n.conflicts,
                         n.invalid,
                         r.clockOffset,
                         r.clockMeasured ? QVariant(r.clockDrift) : QVariant(QMetaType(QMetaType::LongLong)),
                         nullableOffset(r.provenance.calibration, &CalibrationOffsets::temperature),
                         nullableOffset(r.provenance.calibration, &CalibrationOffsets::humidity)})
        || !query.next())
        return false;
    *downloadId = query.value(0).toLongLong();
    // The INSERT returned a row, so its statement is still open until it is finished here, before
    // the next one runs.
    query.finish();
    return connection.run(QStringLiteral("UPDATE logger SET downloads = downloads + 1 WHERE id = ?"), {loggerId});
}

// Adds to the logger's total; with no conflicts no statement is run at all.
bool addLoggerConflicts(ArchiveConnection &connection, qint64 loggerId, qint64 conflicts)
{
    return conflicts == 0
           || connection.run(QStringLiteral("UPDATE logger SET conflicts = conflicts + ? WHERE id = ?"),
                             {conflicts, loggerId});
}

// Has the server make the partition of each month from the one holding from to the one holding to,
// both included. Both are seconds since 1970, and months are those of UTC. With from > to, or a
// dialect without partitions, there is nothing to do.
bool ensureSamplePartitions(ArchiveConnection &connection, qint64 from, qint64 to)
{
    if (!connection.dialect().partitionsSamples || from > to)
        return true;
    QDate month = QDateTime::fromSecsSinceEpoch(from, Qt::UTC).date();
    // Counting from the first of the month keeps the last month in: from 20 January to 3 March
    // this visits 1 January, 1 February and 1 March, whereas steps from the 20th would reach 20
    // March, past the end, and leave March out.
    month = QDate(month.year(), month.month(), 1);
    const QDate last = QDateTime::fromSecsSinceEpoch(to, Qt::UTC).date();
    for (; month <= last; month = month.addMonths(1)) {
        if (!connection.run(QStringLiteral("SELECT sample_partition(to_timestamp(?))"),
                            {QDateTime(month, QTime(0, 0), Qt::UTC).toSecsSinceEpoch()}))
            return false;
    }
    return true;
}

// Adds to months the first second, in UTC, of each month that instants touches. instants is a
// SELECT whose column must be called instant. What months already holds stays, so several sources
// can be gathered into one set.
bool monthsOfInstants(ArchiveConnection &source, const QString &instants, std::set<qint64> *months)
{
    QSqlQuery query = source.newQuery();
    if (!source.run(query, QStringLiteral("SELECT DISTINCT %1 FROM (%2) i")
                               .arg(source.dialect().monthOfInstant.arg(QStringLiteral("i.instant")), instants)))
        return false;
    // The dialect's expression gives the month as an ISO date, which is read as midnight UTC to
    // match the months made from samples elsewhere here.
    while (query.next())
        months->insert(QDateTime(QDate::fromString(query.value(0).toString(), Qt::ISODate), QTime(0, 0), Qt::UTC)
                           .toSecsSinceEpoch());
    return true;
}

// Makes the months for samples that share one clock offset; takenAt - offset is the true instant
// that decides the month. The samples must be sorted by takenAt: a sample of an earlier month
// behind a later one would be skipped without its month being made.
bool ensureSamplePartitionsOf(ArchiveConnection &connection, const QVector<StagedSample> &samples, qint64 offset)
{
    if (!connection.dialect().partitionsSamples)
        return true;
    for (int i = 0; i < samples.size();) {
        const qint64 instant = samples.at(i).takenAt - offset;
        const QDate day = QDateTime::fromSecsSinceEpoch(instant, Qt::UTC).date();
        const QDateTime month(QDate(day.year(), day.month(), 1), QTime(0, 0), Qt::UTC);
        // Two imports may make the same month at once: the second to get there fails, and then
        // finds it made (outside a transaction, a failed statement spoils nothing).
        if (!ensureSamplePartitions(connection, instant, instant)
            && !ensureSamplePartitions(connection, instant, instant))
            return false;
        // Skips the rest of this month's samples, so the server is asked once per month and not
        // once per sample. Sample i itself lies before nextMonth, so the loop moves on by at least
        // one each time round.
        const qint64 nextMonth = month.addMonths(1).toSecsSinceEpoch();
        while (i < samples.size() && samples.at(i).takenAt - offset < nextMonth)
            ++i;
    }
    return true;
}

// Splits the difference between the logger's clock and UTC. offset is all of it, positive when the
// logger is ahead; drift is what remains after the nearest zone is taken off. A logger at UTC+1
// that runs 10 seconds fast has offset 3610 and drift 10.
void measureClock(const ClockReading &reading, qint64 *offset, qint64 *drift)
{
    *offset = wallClockSeconds(reading.loggerTime) - reading.pcTime.toSecsSinceEpoch();
    // Zones are whole quarters of an hour from UTC: what is left is how far the clock has run off.
    constexpr qint64 Quarter = 15 * 60;
    // Rounds to the nearest quarter hour. Integer division drops the fraction towards zero, so
    // half a quarter is first added away from zero, on either side. 3610 + 450 = 4060 makes 4
    // quarters, 3600; -18020 - 450 = -18470 makes -20 quarters, -18000, and a drift of -20. Drift
    // thus stays within 450 seconds: a clock further off is taken to be set to another quarter.
    const qint64 setTo = (*offset >= 0 ? *offset + Quarter / 2 : *offset - Quarter / 2) / Quarter * Quarter;
    *drift = *offset - setTo;
}

// Overwrites the counts and times of a download already inserted, with the final figures and not
// with additions to the old ones. An invalid first or last is stored as NULL.
bool updateDownloadCounts(ArchiveConnection &connection, qint64 downloadId, const ImportCounts &n,
                          const QDateTime &first, const QDateTime &last)
{
    return connection.run(QStringLiteral("UPDATE download SET new_samples = ?, duplicates = ?, filled = ?, "
                                         "conflicts = ?, invalid = ?, first_time = ?, last_time = ? WHERE id = ?"),
                          {n.newSamples, n.duplicates, n.filled, n.conflicts, n.invalid, nullableTime(first),
                           nullableTime(last), downloadId});
}

// Builds a record from the columns of downloadColumns(), the first of them at index i of the row.
// Each read moves i on by one, so a read left out or moved shifts all those after it.
DownloadRecord downloadFromQuery(const QSqlQuery &q, int i)
{
    DownloadRecord r;
    // A true instant, unlike first and last further down, which hold the logger's own clock time.
    r.importedAt = QDateTime::fromSecsSinceEpoch(q.value(i++).toLongLong(), Qt::UTC);
    r.provenance.kind = provenanceKindOf(q.value(i++).toString());
    r.provenance.filePath = q.value(i++).toString();
    r.provenance.sha256 = q.value(i++).toString();
    r.provenance.hostName = q.value(i++).toString();
    r.provenance.userName = q.value(i++).toString();
    Configuration &c = r.configuration;
    c.deviceId = q.value(i++).toString();
    c.loggingStart = q.value(i++).toInt();
    c.loggingStartTime = q.value(i++).toString();
    c.loggingInterval = q.value(i++).toInt();
    c.loggingIntervalMaskTime = q.value(i++).toString();
    c.temperatureLoggingEnable = q.value(i++).toInt() != 0;
    c.temperatureAlarmThresholdHigh = q.value(i++).toInt();
    c.temperatureAlarmThresholdLow = q.value(i++).toInt();
    c.humidityLoggingEnable = q.value(i++).toInt() != 0;
    c.humidityAlarmThresholdHigh = q.value(i++).toInt();
    c.humidityAlarmThresholdLow = q.value(i++).toInt();
    c.fahrenheit = q.value(i++).toInt() != 0;
    // NULL leaves the record's time invalid, as nullableTime() stored it.
    const QVariant first = q.value(i++);
    const QVariant last = q.value(i++);
    if (!first.isNull())
        r.first = wallClockFromSeconds(first.toLongLong());
    if (!last.isNull())
        r.last = wallClockFromSeconds(last.toLongLong());
    r.counts.newSamples = q.value(i++).toLongLong();
    r.counts.duplicates = q.value(i++).toLongLong();
    r.counts.filled = q.value(i++).toLongLong();
    r.counts.conflicts = q.value(i++).toLongLong();
    r.counts.invalid = q.value(i++).toLongLong();
    r.clockOffset = q.value(i++).toLongLong();
    // NULL means that the clock was not measured, which a drift of 0 does not: that is a clock
    // measured and found exact. clockDrift is then 0 as well, so clockMeasured must be asked
    // first.
    const QVariant drift = q.value(i++);
    r.clockMeasured = !drift.isNull();
    r.clockDrift = drift.toLongLong();
    const QVariant temperatureOffset = q.value(i++);
    const QVariant humidityOffset = q.value(i++);
    // One test serves for both offsets, as insertDownload() writes both or neither.
    if (!temperatureOffset.isNull())
        r.provenance.calibration = CalibrationOffsets{temperatureOffset.toFloat(), humidityOffset.toFloat()};
    return r;
}

// The query that uses these must call the conflict table c and the logger table l.
// conflictFromQuery() reads them in this order.
QString conflictColumns()
{
    return QStringLiteral(
        "c.id, l.site, l.model, l.name, c.taken_at, c.channel, c.archived_value, c.archived_download_id, "
        "c.imported_value, c.imported_download_id");
}

// Reads the columns of conflictColumns(), starting at index i. The time is the logger's clock
// time, and the dialect turns the stored values back into floats.
SampleConflict conflictFromQuery(const QSqlQuery &q, int i, const ArchiveDialect &dialect)
{
    SampleConflict c;
    c.id = q.value(i++).toLongLong();
    c.site = q.value(i++).toString();
    c.model = q.value(i++).toInt();
    c.loggerName = q.value(i++).toString();
    c.timeStamp = wallClockFromSeconds(q.value(i++).toLongLong());
    const QString channel = q.value(i++).toString();
    // Any text other than the first two is taken as the dew point.
    c.channel = channel == QLatin1String("temperature") ? Channel::Temperature
                : channel == QLatin1String("humidity")  ? Channel::Humidity
                                                        : Channel::DewPoint;
    c.archivedValue = dialect.valueOf(q.value(i++));
    c.archivedDownloadId = q.value(i++).toLongLong();
    c.importedValue = dialect.valueOf(q.value(i++));
    c.importedDownloadId = q.value(i++).toLongLong();
    return c;
}

namespace {

// Rows in COPY's binary format, into the buffer a COPY sends.
class CopyRow
{
public:
    // Keeps a reference to rows, which must outlive this object; each call appends to it.
    explicit CopyRow(QByteArray &rows) : m_rows(rows) {}
    // Opens a row. As many fields as announced must follow, or the server misreads everything
    // after them.
    void fields(qint16 count) { append(count); }
    void int32(qint32 value)
    {
        // A field is its length in bytes and then its content. The length is a 4-byte number
        // whatever the field's own size.
        append(qint32(4));
        append(value);
    }
    void int64(qint64 value)
    {
        append(qint32(8));
        append(value);
    }
    // A sample's three values as REALs: the floats their printed texts read back as, which is what
    // the server would have made of the texts.
    void values(const ArchiveDialect &dialect, const StagedSample &s)
    {
        for (float value : {s.temperature, s.humidity, s.dewPoint}) {
            const std::optional<qint64> bits = dialect.valueBits(value);
            // A missing value is the length -1 with no content after it, which is how this format
            // writes NULL.
            append(qint32(bits ? 4 : -1));
            if (bits)
                append(qint32(*bits));
        }
    }
    void header()
    {
        // The signature has a zero byte at its end, so the length 11 is given; without it the
        // append would stop before that byte. It goes out once, in front of the first row.
        m_rows.append("PGCOPY\n\377\r\n\0", 11);
        append(qint32(0)); // flags
        append(qint32(0)); // no header extension
    }
    // The end of the data: a field count of -1 where the next row would begin.
    void trailer() { append(qint16(-1)); }

private:
    // T sets how many bytes are written, so the type of the argument is part of the format; hence
    // the casts at the calls. The bytes go out highest first, as the format wants them on any
    // machine.
    template<typename T>
    void append(T value)
    {
        const T bigEndian = qToBigEndian(value);
        m_rows.append(reinterpret_cast<const char *>(&bigEndian), sizeof bigEndian);
    }
    QByteArray &m_rows;
};

// Copies samples through sql (a binary COPY ... FROM STDIN), a block of rows at a time: nothing to
// format here or to parse on the server.
bool copySamples(ArchiveConnection &connection, const QString &sql, const QVector<StagedSample> &samples,
                 const std::function<void(CopyRow &, const StagedSample &)> &write)
{
    // copyIn() calls the function below once per block for as long as it returns true. 10000
    // samples go out in blocks of 4096, 4096 and 1808.
    constexpr int RowsPerBlock = 4096;
    // Lives outside the function so that it keeps its place from one block to the next.
    int next = 0;
    return connection.copyIn(sql, [&](QByteArray &rows) {
        CopyRow row(rows);
        // True for the first block alone, as a block that asks for another has moved next on. With
        // no samples, header and trailer go out together as a valid, empty COPY.
        if (next == 0)
            row.header();
        const int end = std::min<int>(samples.size(), next + RowsPerBlock);
        // Room for the block in one allocation. A row of stage takes 2 bytes for its count, 3
        // times 12 for the 8-byte fields and 3 times 8 for the values: 62, within the 64. The last
        // 2 are for the trailer.
        rows.reserve(rows.size() + (end - next) * 64 + 2);
        for (; next < end; ++next)
            write(row, samples.at(next));
        if (next < samples.size())
            return true;
        row.trailer();
        return false;
    });
}

} // namespace

// Fills the temporary table stage with samples and nothing else. The table can be there already
// from an earlier import on this connection, so it is emptied first. taken_at is its key: two
// samples with the same logger time make the whole staging fail.
bool stageSamples(ArchiveConnection &connection, const QVector<StagedSample> &samples)
{
    const ArchiveDialect &dialect = connection.dialect();
    // Created in the transaction, it is gone again when the transaction is rolled back.
    if (!connection.runDirect(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS stage (taken_at BIGINT PRIMARY KEY, "
                                             "instant BIGINT NOT NULL, temperature %2, humidity %2, dew_point %2, "
                                             "download_id BIGINT NOT NULL)%1")
                                  .arg(dialect.keyedTableOptions, dialect.valueType))
        || !connection.runDirect(QStringLiteral("DELETE FROM stage")))
        return false;
    // The table is left empty, which matchingInstants() recognises.
    if (samples.isEmpty())
        return true;
    if (dialect.stagesByCopy) {
        return copySamples(
            connection,
            QStringLiteral("COPY stage (taken_at, instant, temperature, humidity, dew_point, download_id)"
                           " FROM STDIN (FORMAT binary)"),
            samples, [&dialect](CopyRow &row, const StagedSample &s) {
                // The six fields must follow the column list of the COPY above in order and type,
                // as the binary format carries no names.
                row.fields(6);
                row.int64(s.takenAt);
                row.int64(s.instant);
                row.values(dialect, s);
                row.int64(s.downloadId);
            });
    }
    // One statement, prepared once by the engine, bound anew for every row.
    std::vector<std::optional<qint64>> values;
    // All rows in one flat list, six values to a row, in the order of the INSERT's columns.
    // insertRows() is told the six so that it can part them again.
    values.reserve(size_t(samples.size()) * 6);
    for (const StagedSample &s : samples) {
        values.emplace_back(s.takenAt);
        values.emplace_back(s.instant);
        for (float value : {s.temperature, s.humidity, s.dewPoint})
            values.push_back(dialect.valueBits(value));
        values.emplace_back(s.downloadId);
    }
    return connection.insertRows(QStringLiteral("INSERT INTO stage (taken_at, instant, temperature, humidity, "
                                                "dew_point, download_id) VALUES (?, ?, ?, ?, ?, ?)"),
                                 6, values);
}

namespace {

// A sample keeps its logger's and download's ids in 4 bytes on PostgreSQL.
bool fitsInSampleIds(qint64 loggerId, const QVector<StagedSample> &samples)
{
    // The limit is 2147483647. Negative ids are turned down as well.
    const auto fits = [](qint64 id) { return id >= 0 && id <= std::numeric_limits<qint32>::max(); };
    return fits(loggerId)
           && std::all_of(samples.cbegin(), samples.cend(), [&](const StagedSample &s) { return fits(s.downloadId); });
}

// The instants the staged samples' times can have under any of the logger's clock offsets, from
// .. to (from > to when nothing is staged). Samples are keyed by their instant, so the search for
// the archived samples at the staged times runs over these.
bool matchingInstants(ArchiveConnection &connection, qint64 loggerId, qint64 *from, qint64 *to)
{
    // Aggregates without GROUP BY give one row even when no download matches, so a missing row
    // here is a failure.
    QSqlQuery query = connection.newQuery();
    if (!connection.run(query,
                        QStringLiteral("SELECT (SELECT MIN(taken_at) FROM stage), (SELECT MAX(taken_at) FROM stage),"
                                       " (SELECT MIN(instant) FROM stage), (SELECT MAX(instant) FROM stage),"
                                       " MIN(clock_offset), MAX(clock_offset) FROM download WHERE logger_id = ?"),
                        {loggerId})
        || !query.next())
        return false;
    // Nothing is staged, so the least time is NULL. The range 1 .. 0 tells holdMatchingSamples()
    // and the SQL conditions that there is nothing to find.
    if (query.value(0).isNull()) {
        *from = 1;
        *to = 0;
        return true;
    }
    // An instant is the logger's time less the clock offset, so the greatest offset gives the
    // earliest instant and the least offset the latest. Times 100000 to 200000 with offsets from
    // 3600 to 7200 give 92800 to 196400. The staged samples' own instants then widen that range
    // where they lie outside it.
    const qint64 firstTaken = query.value(0).toLongLong();
    const qint64 lastTaken = query.value(1).toLongLong();
    const qint64 firstInstant = query.value(2).toLongLong();
    const qint64 lastInstant = query.value(3).toLongLong();
    const qint64 leastOffset = query.value(4).toLongLong();
    const qint64 greatestOffset = query.value(5).toLongLong();
    query.finish();
    // The months the new samples go into exist before sample is touched (see ensureSamplePartitions);
    // an import has made them before its transaction, so this finds them and takes no lock.
    if (!connection.dialect().stagedPartitions.isEmpty()
        && !connection.runDirect(connection.dialect().stagedPartitions))
        return false;
    *from = std::min(firstTaken - greatestOffset, firstInstant);
    *to = std::max(lastTaken - leastOffset, lastInstant);
    return true;
}

} // namespace

// The SELECT that gives a logger's archived samples under the times the logger wrote. It has three
// placeholders, to be bound in this order: logger id, first and last instant in seconds. %2 stands
// for the converted "?" and is used twice.
QString archivedSamples(const ArchiveDialect &dialect)
{
    // Only the instant is stored, so the logger's time is found again with the offset of the
    // download that brought the sample: instant 92800 with offset 7200 gives 100000.
    const QString loggerTime = dialect.secondsOfInstant.arg(QStringLiteral("s.time_stamp")) + " + d.clock_offset";
    return QStringLiteral("SELECT %1 AS taken_at, s.time_stamp, s.temperature, s.humidity, s.dew_point, s.download_id"
                          " FROM sample s JOIN download d ON d.id = s.download_id"
                          " WHERE s.logger_id = ? AND s.time_stamp >= %2 AND s.time_stamp <= %2")
        .arg(loggerTime, dialect.instantOfSeconds.arg(QStringLiteral("?")));
}

namespace {

// The logger's samples at the staged samples' times, into the table held.
bool holdMatchingSamples(ArchiveConnection &connection, qint64 loggerId, qint64 from, qint64 to)
{
    // held has taken_at as its key, so two archived samples at one logger time make the insert
    // below fail instead of being merged at random. Its columns stand in the order of
    // archivedSamples(), because the insert takes them with SELECT *.
    const ArchiveDialect &dialect = connection.dialect();
    if (!connection.runDirect(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS held (taken_at BIGINT PRIMARY KEY, "
                                             "time_stamp %2 NOT NULL, temperature %3, humidity %3, dew_point %3, "
                                             "download_id BIGINT NOT NULL)%1")
                                  .arg(dialect.keyedTableOptions, dialect.instantType, dialect.valueType))
        || !connection.runDirect(QStringLiteral("DELETE FROM held")))
        return false;
    // With an empty range the emptied table is already the right answer.
    return from > to
           || connection.run(QStringLiteral("INSERT INTO held (taken_at, time_stamp, temperature, humidity, dew_point,"
                                            " download_id) SELECT * FROM (%1) s WHERE s.taken_at IN"
                                            " (SELECT taken_at FROM stage)")
                                 .arg(archivedSamples(dialect)),
                             {loggerId, from, to});
}

// Every one of samples into sample as the server's own bulk load, unchanged since they were
// staged (a sample keeps its logger's and download's ids in 4 bytes: fitsInSampleIds()).
bool copyIntoSample(ArchiveConnection &connection, qint64 loggerId, const QVector<StagedSample> &samples)
{
    constexpr qint64 SecondsTo2000 = 946684800;
    // The cast loses nothing only because callers have asked fitsInSampleIds() first.
    const qint32 logger = qint32(loggerId);
    return copySamples(connection,
                       QStringLiteral("COPY sample (logger_id, time_stamp, temperature, humidity, dew_point,"
                                      " download_id) FROM STDIN (FORMAT binary)"),
                       samples, [&](CopyRow &row, const StagedSample &s) {
                           row.fields(6);
                           row.int32(logger);
                           // The server's binary timestamp counts microseconds from 2000-01-01
                           // UTC, while instant counts seconds from 1970. 946684860 becomes 60
                           // seconds, hence 60000000.
                           row.int64((s.instant - SecondsTo2000) * 1000000); // microseconds since 2000
                           row.values(connection.dialect(), s);
                           row.int32(qint32(s.downloadId));
                       });
}

// The logger's summary grown by inserted samples, the first and last of them (the times their
// logger wrote) at first and last.
bool addLoggerSamples(ArchiveConnection &connection, qint64 loggerId, qint64 inserted, const QVariant &first,
                      const QVariant &last)
{
    // first and last only ever widen the logger's span: a sample between its present ends changes
    // neither. Each is bound twice, for the comparison and for the new value. With nothing
    // inserted they may be NULL, and the statement is not run.
    return inserted == 0
           || connection.run(QStringLiteral("UPDATE logger SET samples = samples + ?,"
                                            " first_time = CASE WHEN first_time IS NULL OR first_time > ? THEN ?"
                                            " ELSE first_time END,"
                                            " last_time = CASE WHEN last_time IS NULL OR last_time < ? THEN ?"
                                            " ELSE last_time END WHERE id = ?"),
                             {inserted, first, first, last, last, loggerId});
}

} // namespace

// Expects the logger locked and samples just staged on this connection. Each staged row counts as
// new, conflicting, filling or duplicate. Archived values are never replaced: a differing value is
// recorded in conflict, and an archived NULL is filled. The results are added to counts, and not
// before everything has succeeded.
bool mergeStaged(ArchiveConnection &connection, qint64 loggerId, const QVector<StagedSample> &samples,
                 ImportCounts *counts, const ChannelPrecisions &printed)
{
    qint64 from = 0;
    qint64 to = 0;
    if (!matchingInstants(connection, loggerId, &from, &to))
        return false;
    // The logger is locked, so what is compared here is what the statements below change.
    const QString conflicting = anyChannel("(s.%1 IS NOT NULL AND g.%1 IS NOT NULL AND s.%1 <> g.%1)");
    // Together with the NULL tests in conflicting this keeps each term plainly true or false. NOT
    // conflicting would otherwise be NULL for a row with a missing value, and a filled row would
    // not be counted.
    const QString filling = anyChannel("(s.%1 IS NULL AND g.%1 IS NOT NULL)");
    QSqlQuery query = connection.newQuery();
    // Compares stage with archived, a table or subquery, and leaves one row in query: 0 new, 1
    // conflicting, 2 filling without a conflict, 3 all staged, 4 and 5 first and last new time, 6
    // filling at all. Archived (21.5, NULL, NULL) against staged (21.6, 40, NULL) counts in 1 and
    // 6 but not in 2, so that no row is counted twice in the totals.
    const auto count = [&](const QString &archived, const QVariantList &values) {
        return connection.run(
                   query,
                   QStringLiteral("SELECT"
                                  " COALESCE(SUM(CASE WHEN s.taken_at IS NULL THEN 1 ELSE 0 END), 0),"
                                  " COALESCE(SUM(CASE WHEN s.taken_at IS NOT NULL AND %1 THEN 1 ELSE 0 END), 0),"
                                  " COALESCE(SUM(CASE WHEN s.taken_at IS NOT NULL AND NOT %1 AND %2"
                                  " THEN 1 ELSE 0 END), 0),"
                                  " COUNT(*),"
                                  " MIN(CASE WHEN s.taken_at IS NULL THEN g.taken_at END),"
                                  " MAX(CASE WHEN s.taken_at IS NULL THEN g.taken_at END),"
                                  " COALESCE(SUM(CASE WHEN s.taken_at IS NOT NULL AND %2 THEN 1 ELSE 0 END), 0)"
                                  " FROM stage g LEFT JOIN %3 s ON s.taken_at = g.taken_at")
                       .arg(conflicting, filling, archived),
                   values)
               && query.next();
    };
    // Counted straight from the archived samples first: the statements below need them held only
    // where a value differs or is filled, or where some staged samples are new and some not. The
    // same download again, or one of new samples only, is one comparison.
    // SQLite would read such a subquery through once for every staged sample (it indexes none on
    // the right of a LEFT JOIN): there they are held first.
    const bool countsDirectly = connection.location().engine == ArchiveEngine::PostgreSQL;
    if (countsDirectly
        && !count(QLatin1Char('(') + archivedSamples(connection.dialect()) + QLatin1Char(')'), {loggerId, from, to}))
        return false;
    // Of 100 staged samples, 100 new or 0 new without differences need no held; 40 new do, as the
    // insert below must tell which they are. Any conflict or fill needs it too, because those
    // statements read from it.
    const bool holds =
        !countsDirectly || query.value(1).toLongLong() > 0 || query.value(6).toLongLong() > 0
        || (query.value(0).toLongLong() > 0 && query.value(0).toLongLong() < query.value(3).toLongLong());
    if (holds) {
        query.finish();
        // The order matters: takeSameReadings() reads held, and the count must be repeated after
        // it, since a difference that was just a matter of printing is now a duplicate. The
        // figures read below are those of whichever count ran last.
        if (!holdMatchingSamples(connection, loggerId, from, to) || !takeSameReadings(connection, printed)
            || !count(QStringLiteral("held"), {}))
            return false;
    }
    const qint64 fresh = query.value(0).toLongLong();
    const qint64 conflicts = query.value(1).toLongLong();
    const qint64 filled = query.value(2).toLongLong();
    const qint64 staged = query.value(3).toLongLong();
    const QVariant firstFresh = query.value(4);
    const QVariant lastFresh = query.value(5);
    // Rows that fill a value, whether or not another of their values conflicts.
    const qint64 fillable = query.value(6).toLongLong();
    // The figures are copied out before this, as the row is gone once the query is finished.
    query.finish();

    // Each differing value, once: copying the same archive again records nothing twice.
    QStringList conflictSelects;
    QVariantList conflictValues;
    for (int channel = 0; channel < 3; ++channel) {
        // One SELECT per channel, as a conflict row holds a single channel. A NULL on either side
        // fails the <>, so missing values make no conflict. NOT EXISTS leaves out a value that the
        // same download has already had recorded for this time and channel.
        conflictSelects << QStringLiteral(
                               "SELECT CAST(? AS BIGINT), s.taken_at, (?), s.%1, s.download_id, g.%1, g.download_id"
                               " FROM stage g JOIN held s ON s.taken_at = g.taken_at"
                               " WHERE s.%1 <> g.%1 AND NOT EXISTS (SELECT 1 FROM conflict c"
                               " WHERE c.logger_id = ? AND c.taken_at = s.taken_at"
                               " AND c.channel = ? AND c.imported_download_id = g.download_id"
                               " AND c.imported_value = g.%1)")
                               .arg(QLatin1String(ChannelColumns[channel]));
        // In the order of the four placeholders above: logger and channel for the new row, then
        // both again for the search in conflict. The three selects are joined in the same order as
        // these values.
        conflictValues << loggerId << channelName(Channels[channel]) << loggerId << channelName(Channels[channel]);
    }
    // Counts differing values, while conflicts counts samples. A sample whose temperature and
    // humidity both differ is 1 in conflicts and 2 here, or 0 here if both were recorded before.
    // The logger's total grows by this one, the import's counts by the other.
    qint64 conflictRows = 0;
    if (conflicts > 0) {
        QSqlQuery insert = connection.newQuery();
        if (!connection.run(insert,
                            QStringLiteral("INSERT INTO conflict (logger_id, taken_at, channel, archived_value, "
                                           "archived_download_id, imported_value, imported_download_id) ")
                                + conflictSelects.join(QLatin1String(" UNION ALL ")),
                            conflictValues))
            return false;
        // Taken from the statement itself, since NOT EXISTS may have left out some of the rows.
        conflictRows = insert.numRowsAffected();
    }

    if (fillable > 0) {
        // COALESCE takes the archived value first, so a conflicting channel of the same row stays
        // as it was. download_id is not among the assignments: a filled sample stays with the
        // download that first brought it.
        QStringList assignments;
        for (const char *column : ChannelColumns)
            assignments << QStringLiteral("%1 = COALESCE(sample.%1, g.%1)").arg(QLatin1String(column));
        // Used twice in the statement, so it stands for two placeholders, bound to from and to.
        // The range adds nothing to the result, as the join with held already picks the rows, but
        // it narrows what of sample has to be searched.
        const QString instant = connection.dialect().instantOfSeconds.arg(QStringLiteral("?"));
        if (!connection.run(
                QStringLiteral("UPDATE sample SET %1 FROM held h JOIN stage g ON g.taken_at = h.taken_at"
                               " WHERE sample.logger_id = ? AND sample.time_stamp >= %3 AND sample.time_stamp <= %3"
                               " AND sample.time_stamp = h.time_stamp AND sample.download_id = h.download_id AND %2")
                    .arg(assignments.join(QLatin1String(", ")), anyChannel("(sample.%1 IS NULL AND g.%1 IS NOT NULL)"),
                         instant),
                {loggerId, from, to}))
            return false;
    }

    // An import of nothing new (the same download again) inserts nothing. The logger's lock keeps
    // its samples unique: what held does not have is new. Where every staged sample is new, the
    // server takes them as its own bulk load (far less to log than a row at a time), unchanged
    // since they were staged.
    const bool copiesAll =
        fresh > 0 && fresh == staged && connection.dialect().stagesByCopy && fitsInSampleIds(loggerId, samples);
    QSqlQuery insert = connection.newQuery();
    // Here no staged row matched an archived one, and takeSameReadings() changes matched rows
    // alone, so samples still equals stage.
    if (copiesAll) {
        if (!copyIntoSample(connection, loggerId, samples))
            return false;
    } else if (fresh > 0
               && !connection.run(
                   insert,
                   QStringLiteral("INSERT INTO sample (logger_id, time_stamp, temperature, humidity, dew_point,"
                                  " download_id) SELECT ?, %1, g.temperature, g.humidity, g.dew_point,"
                                  " g.download_id FROM stage g%2")
                       .arg(connection.dialect().instantOfSeconds.arg(QStringLiteral("g.instant")),
                            // Only some staged samples new: held was filled, and says which.
                            fresh == staged ? QString()
                                            : QStringLiteral(" WHERE NOT EXISTS"
                                                             " (SELECT 1 FROM held h WHERE h.taken_at = g.taken_at)")),
                   {loggerId}))
        return false;
    // COPY is not asked for its number of rows: it takes all of them or fails, so fresh is exact.
    // The INSERT reports its own.
    const qint64 inserted = copiesAll ? fresh : fresh > 0 ? insert.numRowsAffected() : 0;
    insert.finish();
    // firstFresh and lastFresh span just the new rows; the times of duplicates are within the
    // logger's span already.
    if (!addLoggerSamples(connection, loggerId, inserted, firstFresh, lastFresh))
        return false;
    if (!addLoggerConflicts(connection, loggerId, conflictRows))
        return false;
    // The four parts add up to what was staged. Of 100 samples with 60 new, 3 conflicting and 2
    // filling, 35 are duplicates. A sample that both conflicts and fills is in conflicts alone.
    counts->newSamples += inserted;
    counts->conflicts += conflicts;
    counts->filled += filled;
    counts->duplicates += staged - inserted - conflicts - filled;
    return true;
}

// Inserts samples without comparing them with the archive, so the caller must know that none of
// their times is archived for this logger, as matchArchived() tells with ArchivedMatch::None. The
// logger must stay locked from that answer until the insert. Conflicts and fills cannot arise
// here, and just newSamples grows.
bool insertNewSamples(ArchiveConnection &connection, qint64 loggerId, const QVector<StagedSample> &samples,
                      ImportCounts *counts)
{
    if (samples.isEmpty())
        return true;
    const ArchiveDialect &dialect = connection.dialect();
    // Ids too large for a sample's 4 bytes on PostgreSQL go the staged way, which inserts from the stage.
    if (dialect.stagesByCopy && !fitsInSampleIds(loggerId, samples))
        return stageSamples(connection, samples) && mergeStaged(connection, loggerId, samples, counts);
    // The months the samples go into, as the merge makes them (an import has made them before its
    // transaction: then this finds them and takes no lock).
    if (dialect.partitionsSamples) {
        // A set, so that each month is asked for once, in whatever order the samples come. The
        // month is that of the instant, not of the logger's time, which can fall in another one
        // near a month's end.
        std::set<qint64> months;
        for (const StagedSample &s : samples) {
            const QDate day = QDateTime::fromSecsSinceEpoch(s.instant, Qt::UTC).date();
            months.insert(QDateTime(QDate(day.year(), day.month(), 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch());
        }
        for (qint64 month : months) {
            if (!ensureSamplePartitions(connection, month, month))
                return false;
        }
    }
    // By takenAt, as the logger's summary holds the times its logger wrote. The order of instants
    // can differ where samples have different clock offsets. The early return for no samples makes
    // both iterators valid.
    const auto [first, last] =
        std::minmax_element(samples.cbegin(), samples.cend(),
                            [](const StagedSample &a, const StagedSample &b) { return a.takenAt < b.takenAt; });
    if (dialect.stagesByCopy) {
        if (!copyIntoSample(connection, loggerId, samples))
            return false;
    } else {
        // Six values to a row, in the order of the INSERT below. instant is bound as plain
        // seconds, where copyIntoSample() has to convert it.
        std::vector<std::optional<qint64>> values;
        values.reserve(size_t(samples.size()) * 6);
        for (const StagedSample &s : samples) {
            values.emplace_back(loggerId);
            values.emplace_back(s.instant);
            for (float value : {s.temperature, s.humidity, s.dewPoint})
                values.push_back(dialect.valueBits(value));
            values.emplace_back(s.downloadId);
        }
        if (!connection.insertRows(QStringLiteral("INSERT INTO sample (logger_id, time_stamp, temperature, humidity,"
                                                  " dew_point, download_id) VALUES (?, ?, ?, ?, ?, ?)"),
                                   6, values))
            return false;
    }
    // All the samples went in, so their number and their outer times are the growth of the
    // summary.
    if (!addLoggerSamples(connection, loggerId, samples.size(), first->takenAt, last->takenAt))
        return false;
    counts->newSamples += samples.size();
    return true;
}
