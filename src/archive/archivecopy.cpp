#include <QHash>
#include <QSqlQuery>

#include "archive/archive.h"
#include "archive/archiveconnection.h"
#include "archive/archivemerge.h"
#include "data/conversions.h"

namespace {

struct SourceLogger
{
    qint64 id = 0;
    int model = 0;
    QString name;
};

// The target's download that is the same import as a source's (copied before), or 0. The texts
// are never null, which would bind as NULL.
bool findCopiedDownload(ArchiveConnection &target, qint64 loggerId, const DownloadRecord &record, qint64 *id)
{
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
    if (!source.run(query, QStringLiteral("SELECT id, model, name FROM logger ORDER BY id"))) {
        result.error = source.describe(QStringLiteral("read"));
        return result;
    }
    while (query.next())
        loggers.append({query.value(0).toLongLong(), query.value(1).toInt(), query.value(2).toString()});
    query.finish();

    // Which side failed decides the message.
    bool sourceFailed = false;
    auto readSource = [&](QSqlQuery &q, const QString &sql, const QVariantList &values) {
        sourceFailed = !source.run(q, sql, values);
        return !sourceFailed;
    };

    const auto copyLogger = [&](const SourceLogger &logger) {
        qint64 targetLogger = 0;
        if (!lockLogger(into, logger.model, logger.name, &targetLogger)
            || !readSource(query,
                           QStringLiteral("SELECT id, %1 FROM download WHERE logger_id = ? ORDER BY id")
                               .arg(downloadColumns(QString())),
                           {logger.id}))
            return false;
        QVector<QPair<qint64, DownloadRecord>> records;
        while (query.next())
            records.append({query.value(0).toLongLong(), downloadFromQuery(query, 1)});
        query.finish();
        QHash<qint64, qint64> downloadIds;
        for (const auto &[sourceId, record] : records) {
            qint64 targetId = 0;
            if (!findCopiedDownload(into, targetLogger, record, &targetId)
                || (targetId == 0 && !insertDownload(into, targetLogger, record, &targetId)))
                return false;
            downloadIds.insert(sourceId, targetId);
        }

        if (!readSource(query,
                        QStringLiteral("SELECT taken_at, temperature, humidity, dew_point, download_id FROM sample"
                                       " WHERE logger_id = ? ORDER BY taken_at"),
                        {logger.id}))
            return false;
        QVector<StagedSample> samples;
        while (query.next())
            samples.append({query.value(0).toLongLong(), source.dialect().valueOf(query.value(1)),
                            source.dialect().valueOf(query.value(2)), source.dialect().valueOf(query.value(3)),
                            downloadIds.value(query.value(4).toLongLong())});
        query.finish();
        if (!stageSamples(into, samples) || !mergeStaged(into, targetLogger, &result.counts))
            return false;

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
            const QVariant imported = into.dialect().valueBinding(source.dialect().valueOf(query.value(4)));
            const QVariant archived = into.dialect().valueBinding(source.dialect().valueOf(query.value(2)));
            const qint64 importedDownload = downloadIds.value(query.value(5).toLongLong());
            if (!into.run(QStringLiteral("INSERT INTO conflict (logger_id, taken_at, channel, archived_value,"
                                         " archived_download_id, imported_value, imported_download_id)"
                                         " SELECT ?, ?, ?, %1, ?, %1, ? WHERE NOT EXISTS (SELECT 1 FROM conflict c"
                                         " WHERE c.logger_id = ? AND c.taken_at = ? AND c.channel = ?"
                                         " AND c.imported_download_id = ? AND c.imported_value = %1)")
                              .arg(typed),
                          {targetLogger, query.value(0).toLongLong(), query.value(1).toString(), archived,
                           downloadIds.value(query.value(3).toLongLong()), imported, importedDownload, targetLogger,
                           query.value(0).toLongLong(), query.value(1).toString(), importedDownload, imported}))
                return false;
        }
        query.finish();
        return true;
    };

    // Whatever fails, nothing of the copy stays in the target: the transaction rolls back as it ends.
    ArchiveTransaction transaction(into);
    const auto failure = [&] {
        result.error =
            sourceFailed ? source.describe(QStringLiteral("read")) : into.describe(QStringLiteral("copy into"));
        return result;
    };
    if (!transaction.began())
        return failure();
    for (const SourceLogger &logger : loggers) {
        if (!copyLogger(logger))
            return failure();
    }
    if (!transaction.commit())
        return failure();
    return result;
}
