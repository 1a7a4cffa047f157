/*
 * Copies every logger of one archive into another, with its downloads, samples, conflicts,
 * instrument register and profiles. The loggers are read first, then a single transaction on the
 * target takes them one by one, so a failure at any step leaves the target as it was. Ids differ
 * between the two archives: each logger's downloads are matched or inserted first, and the
 * resulting map of source id to target id is what its samples and conflicts are rewritten with.
 * One audit event per logger is collected on the way and appended just before the commit.
 */
#include <QHash>
#include <QJsonObject>
#include <QSqlQuery>

#include <set>

#include "archive/archive.h"
#include "archive/archiveconnection.h"
#include "archive/archiveinstruments.h"
#include "archive/archivemerge.h"
#include "archive/archivetrail.h"
#include "data/conversions.h"

namespace {

// A logger row held in memory, so that no cursor on the source's logger table stays open during
// the copy. It is filled by position, so the fields must keep the order of the SELECT in copyInto.
struct SourceLogger
{
    // Valid in the source only; lockLogger finds the target's id from site, model and name.
    qint64 id = 0;
    QString site;
    int model = 0;
    QString name;
};

// The target's download that is the same import as a source's (copied before), or 0. The texts
// are never null, which would bind as NULL.
bool findCopiedDownload(ArchiveConnection &target, qint64 loggerId, const DownloadRecord &record, qint64 *id)
{
    // In SQL a NULL equals nothing, so absent values are levelled on both sides: a row whose
    // file_sha256 is NULL reads as '' and matches a record without a hash, and a missing first or
    // last time is 0 in the column and in the bound value alike. If several downloads match, the
    // lowest id is taken.
    QSqlQuery query = target.newQuery();
    if (!target.run(query,
                    QStringLiteral("SELECT id FROM download WHERE logger_id = ? AND imported_at = ? AND source = ?"
                                   " AND host_name = ? AND user_name = ? AND COALESCE(file_sha256, '') = ?"
                                   " AND COALESCE(first_time, 0) = ? AND COALESCE(last_time, 0) = ? ORDER BY id"),
                    {loggerId, record.importedAt.toSecsSinceEpoch(), provenanceKindKey(record.provenance.kind),
                     record.provenance.hostName + QString(""), record.provenance.userName + QString(""),
                     record.provenance.sha256 + QString(""),
                     record.first.isValid() ? wallClockSeconds(record.first) : 0,
                     record.last.isValid() ? wallClockSeconds(record.last) : 0}))
        return false;
    *id = query.next() ? query.value(0).toLongLong() : 0;
    // True says only that the query ran; whether a match was found is told by *id, 0 meaning none.
    return true;
}

} // namespace

// Downloads are matched by what they were (when, how, where from, by whom, which span), so that
// copying an archive twice, or back to where it came from, adds no download and no conflict.
ImportResult Archive::copyInto(Archive &target)
{
    ArchiveConnection &source = *m_connection;
    ArchiveConnection &into = *target.m_connection;
    ImportResult result;
    if (!source.ensureOpen(&result.error) || !into.ensureOpen(&result.error))
        return result;

    QVector<SourceLogger> loggers;
    QSqlQuery query = source.newQuery();
    if (!source.run(query, QStringLiteral("SELECT id, site, model, name FROM logger ORDER BY id"))) {
        result.error = source.describe(QStringLiteral("read"));
        return result;
    }
    while (query.next())
        loggers.append({query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toInt(),
                        query.value(3).toString()});
    // The same query object is used again for the source's later reads, so each result is finished
    // before the next statement.
    query.finish();
    // The months of the samples, made before the copy touches the target's samples.
    std::set<qint64> months;
    if (into.dialect().partitionsSamples
        && !monthsOfInstants(source, QStringLiteral("SELECT time_stamp AS instant FROM sample"), &months)) {
        result.error = source.describe(QStringLiteral("read"));
        return result;
    }

    // Which side failed decides the message.
    bool sourceFailed = false;
    // Sets the flag on every read, not just on a failing one, so that a write to the target that
    // fails after a good read is reported as the target's failure.
    auto readSource = [&](QSqlQuery &q, const QString &sql, const QVariantList &values) {
        sourceFailed = !source.run(q, sql, values);
        return !sourceFailed;
    };

    // The sample's instant shifted by its download's clock offset, which gives the time the
    // logger's own clock showed: instant 1000 with offset 3600 gives 4600.
    const QString loggerTime =
        source.dialect().secondsOfInstant.arg(QStringLiteral("s.time_stamp")) + QStringLiteral(" + d.clock_offset");
    // The events are appended once every logger is copied: the trail's lock is taken after every
    // logger's, as an import takes it, so that a copy and an import never wait for each other.
    QVector<QJsonObject> events;
    // Copies one logger and returns false at the first step that fails, without undoing anything
    // itself; it must therefore run inside the transaction begun below.
    const auto copyLogger = [&](const SourceLogger &logger) {
        qint64 targetLogger = 0;
        if (!lockLogger(into, logger.site, logger.model, logger.name, &targetLogger)
            || !readSource(query,
                           QStringLiteral("SELECT id, %1 FROM download WHERE logger_id = ? ORDER BY id")
                               .arg(downloadColumns(QString())),
                           {logger.id}))
            return false;
        QVector<QPair<qint64, DownloadRecord>> records;
        // Column 0 is the source's id, so the record's own columns start at 1.
        while (query.next())
            records.append({query.value(0).toLongLong(), downloadFromQuery(query, 1)});
        query.finish();
        // Source download id to target download id, for matched and newly inserted downloads
        // alike. If source download 7 is found in the target as 3, samples and conflicts that name
        // 7 are written with 3.
        QHash<qint64, qint64> downloadIds;
        for (const auto &[sourceId, record] : records) {
            qint64 targetId = 0;
            if (!findCopiedDownload(into, targetLogger, record, &targetId)
                || (targetId == 0 && !insertDownload(into, targetLogger, record, &targetId)))
                return false;
            downloadIds.insert(sourceId, targetId);
        }

        if (!readSource(query,
                        QStringLiteral("SELECT %1, %2, s.temperature, s.humidity, s.dew_point, s.download_id"
                                       " FROM sample s JOIN download d ON d.id = s.download_id"
                                       " WHERE s.logger_id = ? ORDER BY 1")
                            .arg(loggerTime, source.dialect().secondsOfInstant.arg(QStringLiteral("s.time_stamp"))),
                        {logger.id}))
            return false;
        // Values are decoded by the source's dialect, and the download id is already the target's.
        // Rows arrive in order of logger time, the first column selected.
        QVector<StagedSample> samples;
        while (query.next())
            samples.append({query.value(0).toLongLong(), query.value(1).toLongLong(),
                            source.dialect().valueOf(query.value(2)), source.dialect().valueOf(query.value(3)),
                            source.dialect().valueOf(query.value(4)), downloadIds.value(query.value(5).toLongLong())});
        query.finish();
        ImportCounts merged;
        if (!stageSamples(into, samples) || !mergeStaged(into, targetLogger, samples, &merged))
            return false;
        result.counts += merged;

        // The conflicts recorded in the source, unless the target has them already.
        if (!readSource(query,
                        QStringLiteral("SELECT taken_at, channel, archived_value, archived_download_id,"
                                       " imported_value, imported_download_id FROM conflict WHERE logger_id = ?"
                                       " ORDER BY id"),
                        {logger.id}))
            return false;
        // Typed as the column is, so that the comparison below is the stored value's own: an
        // untyped decimal compares with a REAL column in double precision and never matches.
        const QString typed = QStringLiteral("CAST(? AS %1)").arg(into.dialect().valueType);
        while (query.next()) {
            // A value crosses between engines in two steps: the source's dialect decodes it, the
            // target's encodes it for binding.
            const QVariant imported = into.dialect().valueBinding(source.dialect().valueOf(query.value(4)));
            const QVariant archived = into.dialect().valueBinding(source.dialect().valueOf(query.value(2)));
            const qint64 importedDownload = downloadIds.value(query.value(5).toLongLong());
            // A query of its own, since the outer one is still stepping through the source's
            // conflicts. The twelve values follow the placeholders: seven for the new row, then
            // five for the NOT EXISTS test, where the download comes before the value. A conflict
            // already there inserts no row, so addLoggerConflicts is given 0.
            QSqlQuery insert = into.newQuery();
            if (!into.run(insert,
                          QStringLiteral("INSERT INTO conflict (logger_id, taken_at, channel, archived_value,"
                                         " archived_download_id, imported_value, imported_download_id)"
                                         " SELECT ?, ?, ?, %1, ?, %1, ? WHERE NOT EXISTS (SELECT 1 FROM conflict c"
                                         " WHERE c.logger_id = ? AND c.taken_at = ? AND c.channel = ?"
                                         " AND c.imported_download_id = ? AND c.imported_value = %1)")
                              .arg(typed),
                          {targetLogger, query.value(0).toLongLong(), query.value(1).toString(), archived,
                           downloadIds.value(query.value(3).toLongLong()), imported, importedDownload, targetLogger,
                           query.value(0).toLongLong(), query.value(1).toString(), importedDownload, imported})
                || !addLoggerConflicts(into, targetLogger, insert.numRowsAffected()))
                return false;
        }
        query.finish();
        // JSON keys are strings and its numbers doubles, hence the conversions; a double holds
        // whole ids exactly up to 2^53.
        QJsonObject downloads;
        for (auto it = downloadIds.constBegin(); it != downloadIds.constEnd(); ++it)
            downloads.insert(QString::number(it.key()), double(it.value()));
        QJsonObject details{{"from", displayName()}, {"logger_id", double(targetLogger)},
                            {"logger", logger.name}, {"site", logger.site},
                            {"model", logger.model}, {"downloads", downloads}};
        // Takes details by pointer, so it has to run before they are appended to events, which
        // stores a copy.
        if (!sealMergedSamples(into, merged, &details, &samples))
            return false;
        qint64 certificates = 0;
        // Reads one archive and writes the other, so it is handed sourceFailed to tell which side
        // a failure came from.
        if (!copyInstrumentRegister(source, into, logger.id, targetLogger, &sourceFailed, &certificates))
            return false;
        details.insert(QStringLiteral("certificates"), double(certificates));
        events.append(details);

        // The profiles assigned in the source take the place of the target's.
        if (!readSource(query,
                        QStringLiteral("SELECT position, name, content FROM logger_profile WHERE logger_id = ?"
                                       " ORDER BY position"),
                        {logger.id}))
            return false;
        // Appending an empty text turns a null one into an empty one, which binds as '' and not as
        // NULL.
        QVector<QVariantList> assigned;
        while (query.next())
            assigned.append({targetLogger, query.value(0).toInt(), query.value(1).toString() + QStringLiteral(""),
                             query.value(2).toString() + QStringLiteral("")});
        query.finish();
        // A source without profiles leaves the target's alone. Otherwise the whole set is
        // replaced: two profiles in the source and four in the target end as two.
        if (assigned.isEmpty())
            return true;
        if (!into.run(QStringLiteral("DELETE FROM logger_profile WHERE logger_id = ?"), {targetLogger}))
            return false;
        for (const QVariantList &row : assigned) {
            if (!into.run(QStringLiteral("INSERT INTO logger_profile (logger_id, position, name, content)"
                                         " VALUES (?, ?, ?, ?)"),
                          row))
                return false;
        }
        return true;
    };

    // Whatever fails, nothing of the copy stays in the target: the transaction rolls back as it ends.
    ArchiveTransaction transaction(into);
    // Fills in the error while the failing connection still holds its failure. Before any read
    // through readSource the flag is false, so a transaction that cannot begin is reported as the
    // target's.
    const auto failure = [&] {
        result.error =
            sourceFailed ? source.describe(QStringLiteral("read")) : into.describe(QStringLiteral("copy into"));
        return result;
    };
    if (!transaction.began())
        return failure();
    // Partitions must exist before the samples that belong in them are merged. The set is empty
    // when the target does not partition, and the loop then does nothing.
    for (const qint64 month : months) {
        if (!ensureSamplePartitions(into, month, month))
            return failure();
    }
    for (const SourceLogger &logger : loggers) {
        if (!copyLogger(logger))
            return failure();
    }
    // Written in the same transaction as the data, so the trail records a copy only if the copy
    // itself is kept.
    for (const QJsonObject &details : events) {
        if (!appendAuditEvent(into, AuditKind::Copy, details))
            return failure();
    }
    if (!transaction.commit())
        return failure();
    return result;
}
