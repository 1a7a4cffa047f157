/*
 * Answers the archive's read requests: its loggers, their downloads and conflicts, and the samples
 * of one logger over a span of time. The three listings each run one SELECT and turn its rows into
 * records, with optional name and site filters for downloads and conflicts. The range request
 * takes more steps: it resolves the logger, gathers the intervals and clock offsets of its
 * downloads, uses them to select and label the samples, and finally picks a configuration.
 * Failures come back in the error of the returned list or range, so callers look there before
 * using the data.
 */
#include <QHash>
#include <QSqlQuery>

#include <limits>

#include "archive/archive.h"
#include "archive/archiveconnection.h"
#include "archive/archivemerge.h"
#include "data/conversions.h"

namespace {

// T cannot be deduced from the error, so each caller names it.
template<typename T>
ArchiveList<T> listFailure(const ArchiveError &error)
{
    ArchiveList<T> list;
    list.error = error;
    return list;
}

// " AND l.name = ?" with its value when a name is given.
QString nameFilter(const QString &loggerName, QVariantList *values)
{
    // Only a null name means "not given"; an empty one still filters. The value is appended as the
    // text is built, so filters must be joined in the order they were called, because the
    // placeholders are positional.
    if (loggerName.isNull())
        return QString();
    values->append(archivedLoggerName(loggerName));
    return QStringLiteral(" AND l.name = ?");
}

// " AND l.site = ?" with its value when a site is given.
QString siteFilter(const QString &site, QVariantList *values)
{
    // Null lists the loggers of every site, while an empty text selects those stored with an empty
    // site. In loggerId() a null site means the empty one instead.
    if (site.isNull())
        return QString();
    values->append(site);
    return QStringLiteral(" AND l.site = ?");
}

} // namespace

ArchiveList<ArchivedLogger> Archive::loggers()
{
    ArchiveConnection &db = *m_connection;
    ArchiveError error;
    if (!db.ensureOpen(&error))
        return listFailure<ArchivedLogger>(error);
    QSqlQuery query = db.newQuery();
    if (!db.run(query, QStringLiteral("SELECT l.model, l.name, l.first_time, l.last_time, l.samples, l.downloads,"
                                      " l.conflicts, l.site FROM logger l ORDER BY l.site, l.name, l.model")))
        return listFailure<ArchivedLogger>(db.describe(QStringLiteral("read")));
    ArchiveList<ArchivedLogger> list;
    while (query.next()) {
        ArchivedLogger logger;
        logger.model = query.value(0).toInt();
        logger.name = query.value(1).toString();
        // A logger without a first time keeps both ends of its span unset. The last time is read
        // under the same test, so the two columns have to be filled together.
        if (!query.value(2).isNull()) {
            logger.first = wallClockFromSeconds(query.value(2).toLongLong());
            logger.last = wallClockFromSeconds(query.value(3).toLongLong());
        }
        logger.samples = query.value(4).toLongLong();
        logger.downloads = query.value(5).toLongLong();
        logger.conflicts = query.value(6).toLongLong();
        logger.site = query.value(7).toString();
        list.items.append(logger);
    }
    return list;
}

ArchiveList<DownloadRecord> Archive::downloads(const QString &loggerName, const QString &site)
{
    ArchiveConnection &db = *m_connection;
    ArchiveError error;
    if (!db.ensureOpen(&error))
        return listFailure<DownloadRecord>(error);
    QVariantList values;
    QString filter = nameFilter(loggerName, &values);
    filter += siteFilter(site, &values);
    QSqlQuery query = db.newQuery();
    // "WHERE true" lets each filter start with AND, whether both, one or neither is present.
    if (!db.run(query,
                QStringLiteral("SELECT d.id, l.model, l.name, l.site, %1 FROM download d"
                               " JOIN logger l ON l.id = d.logger_id"
                               " WHERE true%2 ORDER BY d.id")
                    .arg(downloadColumns(QStringLiteral("d.")), filter),
                values))
        return listFailure<DownloadRecord>(db.describe(QStringLiteral("read")));
    ArchiveList<DownloadRecord> list;
    while (query.next()) {
        // The record's own columns start after the four selected before them (id, model, name,
        // site). A column added in front has to move this offset too.
        DownloadRecord record = downloadFromQuery(query, 4);
        record.id = query.value(0).toLongLong();
        record.model = query.value(1).toInt();
        record.loggerName = query.value(2).toString();
        record.site = query.value(3).toString();
        list.items.append(record);
    }
    return list;
}

ArchiveList<SampleConflict> Archive::conflicts(const QString &loggerName, const QString &site)
{
    ArchiveConnection &db = *m_connection;
    ArchiveError error;
    if (!db.ensureOpen(&error))
        return listFailure<SampleConflict>(error);
    QVariantList values;
    QString filter = nameFilter(loggerName, &values);
    filter += siteFilter(site, &values);
    QSqlQuery query = db.newQuery();
    if (!db.run(query,
                QStringLiteral("SELECT %1 FROM conflict c JOIN logger l ON l.id = c.logger_id WHERE true%2"
                               " ORDER BY l.site, l.name, l.model, c.taken_at, c.id")
                    .arg(conflictColumns(), filter),
                values))
        return listFailure<SampleConflict>(db.describe(QStringLiteral("read")));
    ArchiveList<SampleConflict> list;
    while (query.next())
        list.items.append(conflictFromQuery(query, 0, db.dialect()));
    return list;
}

// Returns early with result.error set when a step fails. A range without samples is no error: the
// data is then empty, but a configuration may still be found.
ArchivedRange Archive::range(const RangeQuery &request)
{
    ArchiveConnection &db = *m_connection;
    ArchivedRange result;
    if (!db.ensureOpen(&result.error))
        return result;
    const QString name = archivedLoggerName(request.loggerName);
    const QString site = request.site.isNull() ? QStringLiteral("") : request.site;
    // The local variable hides the method of the same name, hence "this->".
    const qint64 loggerId = this->loggerId(request, &result.error, false, &result.model);
    if (loggerId == 0)
        return result;
    QSqlQuery query = db.newQuery();
    result.loggerName = name;
    result.site = site;

    // Each sample counts with the interval of the download that brought it.
    if (!db.run(query, QStringLiteral("SELECT id, logging_interval, clock_offset FROM download WHERE logger_id = ?"),
                {loggerId})) {
        result.error = db.describe(QStringLiteral("read"));
        return result;
    }
    QHash<qint64, int> downloadIntervals;
    qint64 leastOffset = 0;
    qint64 greatestOffset = 0;
    while (query.next()) {
        downloadIntervals.insert(query.value(0).toLongLong(), intervalSeconds(query.value(1).toInt()));
        const qint64 offset = query.value(2).toLongLong();
        // The size is 1 only at the first row, whose offset replaces the starting 0. Otherwise
        // offsets of 3600 and 7200 would give a least offset of 0 and a needlessly wide search.
        leastOffset = downloadIntervals.size() == 1 ? offset : std::min(leastOffset, offset);
        greatestOffset = downloadIntervals.size() == 1 ? offset : std::max(greatestOffset, offset);
    }
    query.finish();

    // Asked in the logger's time, found by the instant: the range's instants under any of the
    // logger's clock offsets.
    const qint64 from = request.from.isValid() ? wallClockSeconds(request.from) : std::numeric_limits<qint64>::min();
    const qint64 to = request.to.isValid() ? wallClockSeconds(request.to) : std::numeric_limits<qint64>::max();
    const ArchiveDialect &dialect = db.dialect();
    // An instant plus its download's offset is the time the logger showed, so the same instant can
    // stand for different logger times in different downloads.
    const QString loggerTime = dialect.secondsOfInstant.arg(QStringLiteral("s.time_stamp")) + " + d.clock_offset";
    const QString instant = dialect.instantOfSeconds.arg(QStringLiteral("?"));
    QString instants;
    QVariantList bounds{loggerId};
    // The bounds on time_stamp narrow the search, and the test on logger time decides. With
    // offsets 0 and 3600 and a range from 10000, instants from 6400 are looked at: one at 6400
    // with offset 3600 reads 10000 and stays, one with offset 0 reads 6400 and is dropped. An open
    // end gets no such bound, since subtracting an offset from the smallest or largest qint64
    // could overflow.
    if (request.from.isValid()) {
        instants += QStringLiteral(" AND s.time_stamp >= %1").arg(instant);
        bounds << from - greatestOffset;
    }
    if (request.to.isValid()) {
        instants += QStringLiteral(" AND s.time_stamp <= %1").arg(instant);
        bounds << to - leastOffset;
    }
    // Completes the values in placeholder order: logger id, the instant bounds in use, then the
    // range in logger time.
    bounds << from << to;
    if (!db.run(query,
                QStringLiteral("SELECT %1, s.temperature, s.humidity, s.dew_point, s.download_id FROM sample s"
                               " JOIN download d ON d.id = s.download_id WHERE s.logger_id = ?%2"
                               " AND %1 >= ? AND %1 <= ? ORDER BY 1")
                    .arg(loggerTime, instants),
                bounds)) {
        result.error = db.describe(QStringLiteral("read"));
        return result;
    }
    QVector<QDateTime> times;
    QVector<float> temperatures, humidities, dewPoints;
    IntervalRuns intervals; // a run per stretch of one download
    qint64 download = 0;
    while (query.next()) {
        const qint64 downloadId = query.value(4).toLongLong();
        // A run starts at the sample's index whenever the download changes. Samples from downloads
        // 7, 7, 9, 7 give runs at 0, 2 and 3, so a download can have several. The test for an
        // empty list makes the first run start at 0 whatever the first id is.
        if (intervals.isEmpty() || downloadId != download) {
            download = downloadId;
            intervals.append({int(times.size()), downloadIntervals.value(downloadId)});
        }
        times.append(wallClockFromSeconds(query.value(0).toLongLong()));
        temperatures.append(db.dialect().valueOf(query.value(1)));
        humidities.append(db.dialect().valueOf(query.value(2)));
        dewPoints.append(db.dialect().valueOf(query.value(3)));
    }
    query.finish();
    result.data.replaceSamples(std::move(times), std::move(temperatures), std::move(humidities), std::move(dewPoints),
                               std::move(intervals));

    // The configuration of the download that reaches latest into the range; without one, the
    // logger's latest.
    const QString columns = downloadColumns(QString());
    // Any overlap with the range qualifies, and the latest end wins even if it lies beyond the
    // range. For 100 to 200, a download from 180 to 300 is preferred to one from 90 to 150. Equal
    // ends go to the higher id, and an open range end matches through the qint64 limits.
    if (!db.run(query,
                QStringLiteral("SELECT %1 FROM download WHERE logger_id = ? AND first_time <= ? AND last_time >= ?"
                               " ORDER BY last_time DESC, id DESC LIMIT 1")
                    .arg(columns),
                {loggerId, to, from})) {
        result.error = db.describe(QStringLiteral("read"));
        return result;
    }
    bool found = query.next();
    if (!found) {
        if (!db.run(query,
                    QStringLiteral("SELECT %1 FROM download WHERE logger_id = ? ORDER BY id DESC LIMIT 1").arg(columns),
                    {loggerId})) {
            result.error = db.describe(QStringLiteral("read"));
            return result;
        }
        found = query.next();
    }
    // A logger without downloads gets no configuration, and hasConfiguration is left as it was.
    if (found) {
        result.configuration = downloadFromQuery(query, 0).configuration;
        result.hasConfiguration = true;
    }
    return result;
}
