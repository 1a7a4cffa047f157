/*
 * Brings data sets and data files into a database archive and keeps an audit trail of what was
 * done. importDataFile reads a file in two passes and passes its rows to importSamples, as
 * importDataSet does with samples already in memory. There they are keyed by time, compared with
 * the archived ones, and written in one transaction with a sealed audit event. The database
 * methods share one connection, which ensureOpen readies before each use, and describe turns its
 * last failure into the error returned. The site belongs to the key of a logger, so setSite must
 * come before an import.
 */
#include "archive/archive.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

#include <algorithm>
#include <cmath>
#include <future>
#include <new>
#include <pwd.h>
#include <unistd.h>

#include "archive/archiveconnection.h"
#include "archive/archiveinstruments.h"
#include "archive/archivematch.h"
#include "archive/archivemerge.h"
#include "archive/archivesha256.h"
#include "archive/archivetrail.h"
#include "data/conversions.h"
#include "data/datafile.h"
#include "data/datafileaccess.h"
#include "data/pcclock.h"
#include "data/tableexport.h"

namespace {

// Takes the account of the effective user. Without an entry for it the USER variable is used,
// which may be unset and then gives an empty name.
QString loginName()
{
    if (const passwd *entry = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

// Only the error is set. The counts, the download id and the conflicts keep their defaults.
ImportResult failed(const ArchiveError &error)
{
    ImportResult result;
    result.error = error;
    return result;
}

// NaN and the infinities count as no value, just like the missing marker, so they neither fill a
// gap nor raise a conflict.
bool isAbsent(float value)
{
    return value == missingValue || !std::isfinite(value);
}

// The samples of one import, keyed: invalid time stamps counted and left out, and a later sample
// with the key of an earlier one (a wall clock that went back an hour) merged into the earlier one
// under the same rules as into the archive.
struct PreparedSamples
{
    // After prepareSamples these are in ascending order of takenAt, with no key twice.
    QVector<StagedSample> staged;
    // One entry for each channel that differs, whereas counts.conflicts goes up once for each
    // sample.
    QVector<SampleConflict> repeatConflicts;
    ImportCounts counts;
    // Both times stay invalid when no sample has a valid time stamp, and importSamples tests for
    // that when it widens a span.
    QDateTime first;
    QDateTime last;
};

PreparedSamples prepareSamples(const LoggedData &data)
{
    PreparedSamples prepared;
    const QVector<QDateTime> &times = data.timeStamps();
    // A series may be shorter than the time stamps, and the rows it does not reach get the missing
    // marker.
    auto valueAt = [](const QVector<float> &series, int i) { return i < series.size() ? series.at(i) : missingValue; };
    QVector<StagedSample> &staged = prepared.staged;
    staged.reserve(data.size());
    bool ordered = true;
    for (int i = 0; i < data.size(); ++i) {
        const QDateTime &time = times.at(i);
        if (!time.isValid()) {
            ++prepared.counts.invalid;
            continue;
        }
        // The zeros hold the places of the instant and the download id, which are known only once
        // importSamples has the clock offset and the download.
        const StagedSample sample{wallClockSeconds(time),          0,
                                  valueAt(data.temperatures(), i), valueAt(data.humidities(), i),
                                  valueAt(data.dewPoints(), i),    0};
        // Strictly later than the one before: equal keys clear the flag too, so that repeated
        // samples reach the merge below and not just those out of order.
        ordered = ordered && (staged.isEmpty() || sample.takenAt > staged.constLast().takenAt);
        staged.append(sample);
    }
    if (staged.isEmpty())
        return prepared;
    if (ordered) {
        prepared.first = wallClockFromSeconds(staged.constFirst().takenAt);
        prepared.last = wallClockFromSeconds(staged.constLast().takenAt);
        return prepared;
    }

    // The sort must be stable. Among samples with the same key the one recorded first then comes
    // first, and it is the one whose values are kept.
    std::stable_sort(staged.begin(), staged.end(),
                     [](const StagedSample &a, const StagedSample &b) { return a.takenAt < b.takenAt; });
    QVector<StagedSample> unique;
    unique.reserve(staged.size());
    for (const StagedSample &sample : staged) {
        if (unique.isEmpty() || unique.constLast().takenAt != sample.takenAt) {
            unique.append(sample);
            continue;
        }
        // Later samples of the same key are compared with the merged values. If 21.5 without
        // humidity is kept and 21.5 with 40 is offered, the humidity is filled in. If 22.0 is
        // offered next, 21.5 stays and a conflict notes both.
        StagedSample &kept = unique.last();
        float *keptValues[] = {&kept.temperature, &kept.humidity, &kept.dewPoint};
        const float offeredValues[] = {sample.temperature, sample.humidity, sample.dewPoint};
        bool conflict = false;
        bool fill = false;
        for (int channel = 0; channel < 3; ++channel) {
            float &keptValue = *keptValues[channel];
            const float offeredValue = offeredValues[channel];
            if (isAbsent(offeredValue))
                continue;
            if (isAbsent(keptValue)) {
                keptValue = offeredValue;
                fill = true;
            } else if (dataFileNumber(keptValue) != dataFileNumber(offeredValue)) {
                // The values are compared as a data file prints them, so a difference that the
                // printed number does not show is no conflict.
                conflict = true;
                SampleConflict record;
                record.timeStamp = wallClockFromSeconds(kept.takenAt);
                record.channel = Channel(channel);
                record.archivedValue = keptValue;
                record.importedValue = offeredValue;
                prepared.repeatConflicts.append(record);
            }
        }
        // Each repeated sample is counted once, under the strongest outcome. One that fills the
        // humidity but differs in temperature counts as a conflict, although the filled value
        // stays.
        ++(conflict ? prepared.counts.conflicts : fill ? prepared.counts.filled : prepared.counts.duplicates);
    }
    staged = unique;
    prepared.first = wallClockFromSeconds(staged.constFirst().takenAt);
    prepared.last = wallClockFromSeconds(staged.constLast().takenAt);
    return prepared;
}

ArchiveError fileFailure(ArchiveError::Kind kind, const QString &path)
{
    ArchiveError error(kind);
    error.path = path;
    return error;
}

ArchiveError readFailure(DataFileAccess access, const QString &path)
{
    // There is no default case, so a compiler that checks switches can point out an access value
    // added later. What is not named as a case of its own is reported as unreadable.
    switch (access) {
    case DataFileAccess::TooLarge:
        return fileFailure(ArchiveError::Kind::FileTooLarge, path);
    case DataFileAccess::OutOfMemory:
        return fileFailure(ArchiveError::Kind::FileOutOfMemory, path);
    case DataFileAccess::Read:
    case DataFileAccess::CannotOpen:
        break;
    }
    return fileFailure(ArchiveError::Kind::FileUnreadable, path);
}

} // namespace

Archive::Archive(std::unique_ptr<ArchiveConnection> connection) : m_connection(std::move(connection)) {}

// Defined here, where the connection's type is complete, as unique_ptr needs it to be to delete
// the connection.
Archive::~Archive() = default;

std::unique_ptr<Archive> Archive::open(const ArchiveLocation &location, ArchiveError *error)
{
    auto connection = std::make_unique<ArchiveConnection>(location);
    ArchiveError failure;
    // The Archive is made only once its connection is open, so a caller gets an opened archive or
    // null. The error may be null, and it is left alone on success.
    if (!connection->open(&failure)) {
        if (error)
            *error = failure;
        return nullptr;
    }
    return std::unique_ptr<Archive>(new Archive(std::move(connection)));
}

std::unique_ptr<Archive> Archive::open(const ArchiveLocation &location, QString *error)
{
    ArchiveError failure;
    std::unique_ptr<Archive> archive = open(location, &failure);
    if (!archive && error)
        *error = failure.text();
    return archive;
}

void Archive::close()
{
    m_connection->close();
}

void Archive::interrupt()
{
    m_connection->interrupt();
}

bool Archive::isOpen() const
{
    return m_connection->isOpen();
}

ArchiveEngine Archive::engine() const
{
    return m_connection->location().engine;
}

QString Archive::displayName() const
{
    return m_connection->location().displayName();
}

void Archive::setSite(const QString &site)
{
    // Kept in this object alone. importSamples reads it to find the logger and to name the site in
    // the event, so a change applies to later imports only.
    m_site = site;
}

QString Archive::site() const
{
    return m_site;
}

int Archive::schemaVersion() const
{
    return m_connection->schemaVersion();
}

ImportResult Archive::importDataSet(int model, const QString &deviceName, const LoggedData &data,
                                    const Configuration &configuration, const Provenance &provenance)
{
    // No file printed these values, so the precisions are the default ones.
    return importSamples(model, deviceName, data, configuration, provenance, ChannelPrecisions());
}

ImportResult Archive::importSamples(int model, const QString &deviceName, const LoggedData &data,
                                    const Configuration &configuration, const Provenance &provenance,
                                    const ChannelPrecisions &printed)
{
    ArchiveConnection &db = *m_connection;
    ArchiveError error;
    if (!db.ensureOpen(&error))
        return failed(error);

    // Done before anything is written, as it needs memory only and no lock.
    PreparedSamples prepared = prepareSamples(data);
    DownloadRecord record;
    record.importedAt = currentPcTime().toUTC();
    record.provenance = provenance;
    // Only empty names are filled in, so provenance that already tells its host and user keeps
    // them.
    if (record.provenance.hostName.isEmpty())
        record.provenance.hostName = QSysInfo::machineHostName();
    if (record.provenance.userName.isEmpty())
        record.provenance.userName = loginName();
    record.configuration = configuration;
    record.first = prepared.first;
    record.last = prepared.last;
    // A measured clock gives both offset and drift. Without one the offset is derived from the
    // recording's own time stamps, and clockMeasured stays unset, so that the event below states
    // no clock reading.
    if (provenance.clock.isValid()) {
        measureClock(provenance.clock, &record.clockOffset, &record.clockDrift);
        record.clockMeasured = true;
    } else {
        record.clockOffset = recordingUtcOffset(data.timeStamps());
    }

    ImportResult result;
    ImportCounts &counts = result.counts;
    // Starts with what preparation found, the invalid and repeated samples. What the merge into
    // the archive finds is added further down.
    counts = prepared.counts;
    // The months the samples go into are made first, each committed at once: made inside the
    // import, a new month would keep every other import out of sample until this one commits.
    if (!ensureSamplePartitionsOf(db, prepared.staged, record.clockOffset))
        return failed(db.describe(QStringLiteral("import into")));
    // Whatever fails, nothing of the import stays: the transaction rolls back as it ends.
    ArchiveTransaction transaction(db);
    // The return value is made before the transaction is destroyed, so the failure is described
    // before the rollback can touch the connection.
    const auto fail = [&db] { return failed(db.describe(QStringLiteral("import into"))); };
    qint64 loggerId = 0;
    // The logger is identified by site, model and archived name together. Its id is needed for
    // everything that follows, and the lock lasts as long as the transaction.
    if (!transaction.began() || !lockLogger(db, m_site, model, archivedLoggerName(deviceName), &loggerId))
        return fail();
    ImportCounts earlier;
    if (provenance.continuesDownload > 0) {
        // The record goes on: its counts and its span grow by this import's.
        QSqlQuery query = db.newQuery();
        // The logger is part of the condition, so a download can be continued only by samples of
        // the logger it belongs to. Another logger's download id finds no row.
        if (!db.run(query,
                    QStringLiteral("SELECT %1 FROM download WHERE id = ? AND logger_id = ?")
                        .arg(downloadColumns(QString())),
                    {provenance.continuesDownload, loggerId}))
            return fail();
        if (!query.next()) {
            // The query itself succeeded, so the connection holds no failure that describes this.
            // One is set, or fail would have nothing fitting to report.
            ArchiveError missing(ArchiveError::Kind::NoDownload, displayName());
            missing.download = provenance.continuesDownload;
            missing.logger = archivedLoggerName(deviceName);
            missing.model = model;
            db.setFailure(missing);
            return fail();
        }
        const DownloadRecord continued = downloadFromQuery(query, 0);
        // Kept apart from this import's counts: the download record gets the sum, the audit event
        // only what this import brought.
        earlier = continued.counts;
        // One session, one clock: its samples go on with the offset it began with.
        record.clockOffset = continued.clockOffset;
        // The span only grows. A record from 08:00 to 09:00 continued with samples from 08:30 to
        // 10:00 becomes 08:00 to 10:00. An invalid time on either side leaves the other's.
        if (continued.first.isValid() && (!record.first.isValid() || continued.first < record.first))
            record.first = continued.first;
        if (continued.last.isValid() && (!record.last.isValid() || continued.last > record.last))
            record.last = continued.last;
        result.downloadId = provenance.continuesDownload;
    } else if (!insertDownload(db, loggerId, record, &result.downloadId)) {
        return fail();
    }
    for (StagedSample &sample : prepared.staged) {
        // These two fields must be set before the samples are matched, staged or inserted. A
        // takenAt of 43200 with an offset of 3600 gives the instant 39600.
        sample.downloadId = result.downloadId;
        sample.instant = sample.takenAt - record.clockOffset;
    }
    // New samples alone, or the same ones again, need no staging: they are compared in memory, and
    // new ones go into sample at once.
    ArchivedMatch match = ArchivedMatch::Mixed;
    // The outcome picks one of three ways below: None inserts directly, Same only counts, Mixed
    // merges what is staged here. A failed match returns before its outcome is used.
    if (!matchArchived(db, loggerId, prepared.staged, printed, &match)
        || (match == ArchivedMatch::Mixed && !stageSamples(db, prepared.staged)))
        return fail();
    reachedImportStep(ImportStep::Staged);
    // The seal of new samples is theirs alone: made on a thread of its own while they are written.
    std::future<QJsonObject> newSeal;
    // The thread reads prepared.staged in place, so the samples must stay unchanged until get. On
    // an early return the future's destructor waits for the thread, and it runs before prepared
    // goes. An empty import starts no thread and is sealed like a merged one.
    if (match == ArchivedMatch::None && !prepared.staged.isEmpty())
        newSeal = std::async(std::launch::async,
                             [&prepared, &db] { return sealOfNewSamples(db.dialect(), prepared.staged); });
    ImportCounts merged;
    if (match == ArchivedMatch::None) {
        if (!insertNewSamples(db, loggerId, prepared.staged, &merged))
            return fail();
    } else if (match == ArchivedMatch::Same) {
        // Nothing is written to the samples. Each prepared one was found in the archive and counts
        // as a duplicate.
        merged.duplicates += prepared.staged.size();
    } else if (!mergeStaged(db, loggerId, prepared.staged, &merged, printed)) {
        return fail();
    }
    counts += merged;
    // Both values of such a conflict came with this import, so the archived and the imported
    // download are the same one.
    for (const SampleConflict &c : prepared.repeatConflicts) {
        if (!db.run(QStringLiteral("INSERT INTO conflict (logger_id, taken_at, channel, archived_value, "
                                   "archived_download_id, imported_value, imported_download_id) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                    {loggerId, wallClockSeconds(c.timeStamp), channelName(c.channel),
                     db.dialect().valueBinding(c.archivedValue), result.downloadId,
                     db.dialect().valueBinding(c.importedValue), result.downloadId}))
            return fail();
    }
    // Counts channels, not samples: a repeated sample that differs in temperature and humidity
    // adds 2 here but 1 to counts.conflicts.
    if (!addLoggerConflicts(db, loggerId, prepared.repeatConflicts.size()))
        return fail();
    ImportCounts recorded = earlier;
    recorded += counts;
    // Runs for a new download as well as a continued one. For a new one the earlier counts are
    // zero.
    if (!updateDownloadCounts(db, result.downloadId, recorded, record.first, record.last))
        return fail();
    {
        // Read back from the table, so the result lists the conflicts of the merge and the
        // repeated ones stored above in one order. For a continued download this includes those of
        // its earlier imports.
        QSqlQuery conflicts = db.newQuery();
        if (!db.run(conflicts,
                    QStringLiteral("SELECT %1 FROM conflict c JOIN logger l ON l.id = c.logger_id"
                                   " WHERE c.imported_download_id = ? ORDER BY c.taken_at, c.id")
                        .arg(conflictColumns()),
                    {result.downloadId}))
            return fail();
        while (conflicts.next())
            result.conflicts.append(conflictFromQuery(conflicts, 0, db.dialect()));
    }
    {
        // The event of this import, with the seal of what it added and filled.
        QJsonObject details{{"download", double(result.downloadId)},
                            {"logger_id", double(loggerId)},
                            {"logger", archivedLoggerName(deviceName)},
                            {"site", m_site + QString("")},
                            {"model", model},
                            {"source", provenanceKindKey(provenance.kind)},
                            {"added", double(counts.newSamples)},
                            {"filled", double(counts.filled)},
                            {"duplicates", double(counts.duplicates)},
                            {"conflicts", double(counts.conflicts)},
                            {"clock_offset", double(record.clockOffset)}};
        if (record.clockMeasured) {
            // The logger's clock as evidence: how far it had run off the time it was set to.
            details.insert(QStringLiteral("clock_drift"), double(record.clockDrift));
            details.insert(QStringLiteral("logger_clock"),
                           provenance.clock.loggerTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
            details.insert(QStringLiteral("pc_clock"), provenance.clock.pcTime.toUTC().toString(Qt::ISODate));
        }
        if (provenance.kind == ProvenanceKind::File) {
            details.insert(QStringLiteral("file"), provenance.filePath);
            details.insert(QStringLiteral("file_sha256"), provenance.sha256);
        }
        // The event's kind follows the provenance, and whatever is not a file, live samples or a
        // copy is recorded as a download.
        const QString kind = provenance.kind == ProvenanceKind::File          ? AuditKind::Import
                             : provenance.kind == ProvenanceKind::LiveSamples ? AuditKind::LiveSession
                             : provenance.kind == ProvenanceKind::Copy        ? AuditKind::Copy
                                                                              : AuditKind::Download;
        // The future is valid only if the thread was started. Getting its result waits for it to
        // end and would rethrow an exception thrown there.
        if (newSeal.valid()) {
            const QJsonObject sealed = newSeal.get();
            for (auto it = sealed.constBegin(); it != sealed.constEnd(); ++it)
                details.insert(it.key(), it.value());
        } else if (!sealMergedSamples(db, merged, &details, &prepared.staged)) {
            return fail();
        }
        // The event is written in the same transaction as the samples, so neither can stay in the
        // archive without the other.
        if (!appendAuditEvent(db, kind, details))
            return fail();
    }
    reachedImportStep(ImportStep::Merged);
    // The result is handed out only after the commit, as its download id and counts mean nothing
    // if that fails.
    if (!transaction.commit())
        return fail();
    return result;
}

ImportResult Archive::importDataFile(const QString &path)
{
    // Read from the file a piece at a time, whatever its length: no copy of its bytes is held.
    QFile file;
    if (openDataFileForReading(path, file) != DataFileAccess::Read)
        return failed(readFailure(DataFileAccess::CannotOpen, path));
    // One pass for the hash and for how the file prints its values, one for the rows.
    ArchiveSha256 hash;
    ChannelPrecisions precisions = dataFilePrecisions({}, false);
    QByteArray pending;
    for (;;) {
        const QByteArray block = file.read(1 << 20);
        // An empty block means the end of the file or a failed read, and only the file's error
        // tells which. Without the test a file cut short by a failure would pass as complete.
        if (block.isEmpty()) {
            if (file.error() != QFileDevice::NoError)
                return failed(readFailure(DataFileAccess::CannotOpen, path));
            break;
        }
        hash.addData(block);
        pending += block;
        // Only whole lines are examined. When a block ends in "21." the rest of that line comes
        // with the next one, so the tail waits in pending. The hash takes the block as it is.
        const qsizetype lineEnd = pending.lastIndexOf('\n');
        if (lineEnd >= 0) {
            includeDataFileLines(precisions, pending.left(lineEnd + 1));
            pending.remove(0, lineEnd + 1);
        }
        // A line this long holds no sample row: it need not be kept whole.
        if (pending.size() > (1 << 20))
            pending.clear();
    }
    // The last line need not end in a line feed, and would otherwise be left out of the
    // precisions.
    includeDataFileLines(precisions, pending);
    // The first pass left the file at its end, and the reader has to begin with the type line.
    if (!file.seek(0))
        return failed(readFailure(DataFileAccess::CannotOpen, path));
    DataFileContents contents;
    DataFileReader reader(&file);
    contents.error = reader.readType(false, 0);
    contents.model = reader.model();
    // The configuration is read only after a type was recognised.
    if (contents.error == DataFileError::None)
        contents.error = reader.readConfiguration();
    if (contents.error == DataFileError::InvalidType)
        return failed(fileFailure(ArchiveError::Kind::NotADataFile, path));
    if (contents.error == DataFileError::CorruptedConfiguration)
        return failed(fileFailure(ArchiveError::Kind::FileCorruptConfiguration, path));
    contents.configuration = reader.configuration();
    LoggedData data;
    // The samples are the part that grows with the file's length, so running out of memory here is
    // reported as an error of the file instead of ending the program.
    try {
        DataFileSamples samples = reader.readSamples();
        data.replaceSamples(std::move(samples.timeStamps), std::move(samples.temperatures),
                            std::move(samples.humidities), std::move(samples.dewPoints));
    } catch (const std::bad_alloc &) {
        return failed(readFailure(DataFileAccess::OutOfMemory, path));
    }
    // Asked after the rows were read, and before anything is imported: a read that failed midway
    // must not pass for a shorter file.
    if (reader.readFailed())
        return failed(readFailure(DataFileAccess::CannotOpen, path));
    Provenance provenance;
    provenance.kind = ProvenanceKind::File;
    provenance.filePath = QFileInfo(path).absoluteFilePath();
    // The hash covers every byte of the first pass, including lines that are no sample rows.
    provenance.sha256 = QString::fromLatin1(hash.result().toHex());
    // The rows before a line that is no row are imported; the file, once repaired, adds the rest.
    precisions[0].fahrenheit = contents.configuration.fahrenheit;
    ImportResult result = importSamples(contents.model, contents.configuration.deviceId, data, contents.configuration,
                                        provenance, precisions);
    // Set whatever became of the import, so that the caller can tell of rows that were not read
    // beside the counts.
    result.fileShortfall = reader.shortfall();
    return result;
}

ArchiveVerification Archive::verify(const QString &loggerName, const QString &site)
{
    ArchiveVerification result;
    if (!m_connection->ensureOpen(&result.error))
        return result;
    result = verifyArchive(*m_connection, loggerName, site);
    // The certificates are checked only when the archive itself verified. An error here means they
    // could not be read, while what the check finds goes into the result.
    if (result.ok() && !verifyCertificates(*m_connection, loggerName, site, &result))
        result.error = m_connection->describe(QStringLiteral("read"));
    return result;
}

ArchiveList<AuditEvent> Archive::auditTrail()
{
    ArchiveList<AuditEvent> list;
    if (!m_connection->ensureOpen(&list.error))
        return list;
    return readAuditTrail(*m_connection);
}

ArchiveList<AuditEvent> Archive::latestAuditEvent()
{
    ArchiveList<AuditEvent> list;
    if (!m_connection->ensureOpen(&list.error))
        return list;
    QSqlQuery query = m_connection->newQuery();
    if (!m_connection->run(query, QStringLiteral("SELECT seq, at_utc, kind, hash FROM audit_event"
                                                 " ORDER BY seq DESC LIMIT 1"))) {
        list.error = m_connection->describe(QStringLiteral("read"));
        return list;
    }
    // On success the list holds exactly one event. With an empty trail it is a default one, so the
    // caller has to look at the event and not at the length of the list.
    AuditEvent event;
    if (query.next()) {
        event.sequence = query.value(0).toLongLong();
        event.utcTime = query.value(1).toString();
        event.kind = query.value(2).toString();
        event.hash = query.value(3).toString();
    }
    list.items.append(event);
    return list;
}

ArchiveList<AuditEvent> Archive::downloadEvent(qint64 downloadId)
{
    ArchiveList<AuditEvent> list;
    if (!m_connection->ensureOpen(&list.error))
        return list;
    // From the latest back: a download just made is found at once.
    QSqlQuery query = m_connection->newQuery();
    if (!m_connection->run(query, QStringLiteral("SELECT seq, at_utc, kind, hash, details FROM audit_event"
                                                 " ORDER BY seq DESC"))) {
        list.error = m_connection->describe(QStringLiteral("read"));
        return list;
    }
    AuditEvent event;
    while (query.next()) {
        const QJsonObject details = QJsonDocument::fromJson(query.value(4).toString().toUtf8()).object();
        // The id is stored as a JSON number, a double, which is exact up to 2 to the power of 53.
        // Details without a download read as 0, which matches no id above 0. For a continued
        // download the latest of its events is found.
        if (qint64(details.value(QStringLiteral("download")).toDouble()) != downloadId)
            continue;
        event.sequence = query.value(0).toLongLong();
        event.utcTime = query.value(1).toString();
        event.kind = query.value(2).toString();
        event.hash = query.value(3).toString();
        break;
    }
    // Appended even when no event matched, and then it holds default values.
    list.items.append(event);
    return list;
}

void WrittenFile::cover(const QVector<QDateTime> &timeStamps)
{
    // Takes the stamps in their order and does not look for the smallest or largest. An invalid
    // stamp, 10:00 and 10:05 give 10:00 to 10:05. A further call keeps the first time and moves
    // the last.
    for (const QDateTime &stamp : timeStamps) {
        if (!stamp.isValid())
            continue;
        if (!first.isValid())
            first = stamp;
        last = stamp;
    }
}

namespace {

// A written file's logger, range and samples as its event's details name them.
QJsonObject writtenRange(const WrittenFile &file)
{
    // A file without a valid time stamp gets empty texts for both times, as an invalid QDateTime
    // formats to nothing.
    const QString stamp = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    return {{QStringLiteral("logger"), file.loggerName},
            {QStringLiteral("model"), file.model},
            {QStringLiteral("site"), file.site},
            {QStringLiteral("from"), file.first.toString(stamp)},
            {QStringLiteral("to"), file.last.toString(stamp)},
            {QStringLiteral("samples"), double(file.record.samples)},
            {QStringLiteral("samples_sha256"), file.record.samplesDigest}};
}

} // namespace

ArchiveError Archive::recordWrittenFile(const QString &kind, const WrittenFile &file)
{
    return recordWrittenFile(kind, file.path, {file});
}

ArchiveError Archive::recordWrittenFile(const QString &kind, const QString &path, const QVector<WrittenFile> &loggers)
{
    // Refused before the file is read, and needed for the uses of the first entry below.
    if (loggers.isEmpty())
        return ArchiveError::other(QStringLiteral("%1 covers no logger's samples").arg(path));
    QFile written(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The hash is taken from the file on disk, not from what was meant to be written, so the file
    // must be complete and closed before this is called.
    if (!written.open(QIODevice::ReadOnly) || !hash.addData(&written))
        return ArchiveError::other(QStringLiteral("cannot read %1 back: %2").arg(path, written.errorString()));
    QJsonObject details{{QStringLiteral("file"), QFileInfo(path).fileName()},
                        {QStringLiteral("sha256"), QString::fromLatin1(hash.result().toHex())}};
    // One logger's range stands directly in the details. Several go into an array under "loggers",
    // since their keys would overwrite each other, so a reader of the trail has to know both
    // forms.
    if (loggers.size() == 1) {
        const QJsonObject range = writtenRange(loggers.first());
        for (auto key = range.begin(); key != range.end(); ++key)
            details.insert(key.key(), key.value());
    } else {
        QJsonArray ranges;
        for (const WrittenFile &logger : loggers)
            ranges.append(writtenRange(logger));
        details.insert(QStringLiteral("loggers"), ranges);
    }
    // The event the samples came from is taken from the first logger alone. An event of 0 means
    // there is none, and both keys are then left out.
    const SamplesRecord &record = loggers.first().record;
    if (record.event > 0) {
        details.insert(QStringLiteral("made_from"), double(record.event));
        details.insert(QStringLiteral("made_from_hash"), record.eventHash);
    }
    return recordEvent(kind, details);
}

ArchiveError Archive::recordEvent(const QString &kind, const QJsonObject &details)
{
    ArchiveConnection &db = *m_connection;
    ArchiveError error;
    if (!db.ensureOpen(&error))
        return error;
    ArchiveTransaction transaction(db);
    // The steps stop at the first that fails, and without a commit the transaction rolls back as
    // it ends. The event gets a transaction of its own here, so this is not for use inside an
    // import, which appends its event itself.
    if (!transaction.began() || !appendAuditEvent(db, kind, details) || !transaction.commit())
        return db.describe(QStringLiteral("write"));
    // Still without an error at this point, which is how callers see that the event was recorded.
    return error;
}
