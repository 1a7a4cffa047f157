#pragma once

#include <QString>
#include <QVector>

#include <set>

#include "archive/archiveconnection.h"
#include "archive/archivetesthook.h"
#include "archive/archivetypes.h"
#include "data/samereading.h"

// The steps an import and a copy share, each inside the caller's transaction.

// A sample on its way in: its key's seconds (the logger's wall clock), its instant (UTC seconds),
// its values (missingValue or NaN when absent) and the download it comes from.
struct StagedSample
{
    qint64 takenAt = 0;
    qint64 instant = 0;
    float temperature = 0;
    float humidity = 0;
    float dewPoint = 0;
    qint64 downloadId = 0;
};

// The wall clock of a time stamp as seconds, read from its fields whatever its time zone setting.
qint64 wallClockSeconds(const QDateTime &timeStamp);
QDateTime wallClockFromSeconds(qint64 seconds);

// The name a logger is archived under: as a data file gives it back (no blanks, commas or line
// breaks), so that a download and the file saved from it are the same logger.
QString archivedLoggerName(const QString &deviceName);

QString provenanceKindKey(ProvenanceKind kind);
ProvenanceKind provenanceKindOf(const QString &key);

// The logger's id, created when new, and locked until the transaction ends so that imports of one
// logger follow each other (and its summary row with it).
bool lockLogger(ArchiveConnection &connection, const QString &site, int model, const QString &name, qint64 *loggerId);
// Adds conflicts recorded outside mergeStaged() to the logger's summary.
bool addLoggerConflicts(ArchiveConnection &connection, qint64 loggerId, qint64 conflicts);

// On PostgreSQL, makes the monthly partitions of sample that instants from .. to (UTC seconds) fall
// in, before the transaction touches sample (a partition made after would wait for every import
// that reads sample meanwhile, and one of them might wait for this one). Nothing on SQLite.
bool ensureSamplePartitions(ArchiveConnection &connection, qint64 from, qint64 to);
// The same for the months samples (sorted by time) fall in, their instants their times less offset;
// outside a transaction, each month committed as it is made.
bool ensureSamplePartitionsOf(ArchiveConnection &connection, const QVector<StagedSample> &samples, qint64 offset);
// The months (their first instants, UTC seconds) of the instants a query of source selects as its
// column "instant", into *months. False with the failure source's.
bool monthsOfInstants(ArchiveConnection &source, const QString &instants, std::set<qint64> *months);

// The clock offset and drift of a reading of the logger's clock beside the PC's.
void measureClock(const ClockReading &reading, qint64 *offset, qint64 *drift);

// A download record as given (id ignored), with its counts; its new id in *downloadId. The
// logger's summary counts it.
bool insertDownload(ArchiveConnection &connection, qint64 loggerId, const DownloadRecord &record, qint64 *downloadId);
// The counts and the span of time of a download record.
bool updateDownloadCounts(ArchiveConnection &connection, qint64 downloadId, const ImportCounts &counts,
                          const QDateTime &first, const QDateTime &last);

// Replaces the staging table's rows by samples (keys unique), in multi-row statements.
bool stageSamples(ArchiveConnection &connection, const QVector<StagedSample> &samples);
// Merges the staged samples into the logger's: new ones inserted, duplicates dropped, empty values
// filled, differing values recorded as conflicts. Adds what happened to *counts. printed says how
// the file the staged values were read from printed each channel (default: not printed); a value
// that differs from the archived one only by that printing is the same reading (sameReading()).
// samples: those stageSamples() was given.
bool mergeStaged(ArchiveConnection &connection, qint64 loggerId, const QVector<StagedSample> &samples,
                 ImportCounts *counts, const ChannelPrecisions &printed = {});

// Inserts samples, none of which the archive holds (keys unique), as the engine loads in bulk,
// without staging them; counts them and grows the logger's summary as mergeStaged() would.
bool insertNewSamples(ArchiveConnection &connection, qint64 loggerId, const QVector<StagedSample> &samples,
                      ImportCounts *counts);
// The logger's archived samples between two instants, each with the time its logger wrote (its
// instant plus its download's clock offset) as taken_at: a SELECT of taken_at, time_stamp,
// temperature, humidity, dew_point and download_id, whose placeholders take the logger's id, the
// first instant and the last.
QString archivedSamples(const ArchiveDialect &dialect);

// The columns of a download record, and one read from a query that selected them (from offset).
QString downloadColumns(const QString &prefix);
DownloadRecord downloadFromQuery(const QSqlQuery &query, int offset);
QString conflictColumns();
SampleConflict conflictFromQuery(const QSqlQuery &query, int offset, const ArchiveDialect &dialect);

void reachedImportStep(ImportStep step);
