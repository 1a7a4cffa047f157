/*
 * Writes the archive's audit trail and checks the archive against it. An appended event carries
 * the hash of its fields and of the event before, so that a later change to a row shows as a break
 * in the chain. Events that add or fill samples also carry seals: for each download that owns such
 * a sample, the samples' times and short fingerprints of their canonical lines. Verifying walks
 * the chain, unpacks the seals into the latest expected state per logger, download and time, then
 * compares that with the rows the archive holds now. Sealing and verifying share the canonical
 * line and the event hash, so changing either makes trails already written fail to verify.
 */
#include "archive/archivetrail.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSysInfo>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <pwd.h>
#include <set>
#include <unistd.h>

#include "archive/archivemerge.h"
#include "archive/archivesha256.h"
#include "data/conversions.h"
#include "data/datafile.h"
#include "data/pcclock.h"

namespace {

const char *const ChannelColumns[] = {"temperature", "humidity", "dew_point"};

// Takes the account of the effective user id from the password database; USER is read only when
// that id has no entry there.
QString loginName()
{
    if (const passwd *entry = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

// Puts each column name in for %1 of the pattern and joins the three terms with OR. The outer
// parentheses let the result stand inside a longer condition.
QString anyChannel(const char *pattern)
{
    QStringList terms;
    for (const char *column : ChannelColumns)
        terms << QString::fromLatin1(pattern).arg(QLatin1String(column));
    return QLatin1Char('(') + terms.join(QLatin1String(" OR ")) + QLatin1Char(')');
}

// A sample as its seal sees it: the download that owns it, the time its logger wrote, its instant
// (UTC seconds) and its values as the shortest decimals that read back as the same float ("-"
// when empty), one line of ASCII: "12 1772460600 1772457000 4.5 - -\n".
struct SealedSample
{
    qint64 downloadId = 0;
    // verifyArchive() gets this time back as the instant plus the download's clock offset: in the
    // example above 1772457000 + 3600 = 1772460600.
    qint64 takenAt = 0;
    qint64 instant = 0;
    float values[3] = {0, 0, 0};
};

// Writes the line into line (room for CanonicalLineBytes), returning its length.
constexpr int CanonicalLineBytes = 160;

int writeCanonicalLine(const SealedSample &s, char *line)
{
    char *at = line;
    char *const end = line + CanonicalLineBytes;
    // The line cannot outgrow its buffer: three numbers of at most 20 characters, three floats of
    // at most 15, six separators or line ends between them stay well below 160. The results of
    // to_chars are therefore used without looking at their error code.
    for (const qint64 number : {s.downloadId, s.takenAt, s.instant}) {
        if (at != line)
            *at++ = ' ';
        at = std::to_chars(at, end, number).ptr;
    }
    for (const float value : s.values) {
        *at++ = ' ';
        // A missing value, a NaN and an infinity all become "-", so the seal does not tell them
        // apart.
        if (value == missingValue || !std::isfinite(value))
            *at++ = '-';
        else
            at = std::to_chars(at, end, value).ptr;
    }
    *at++ = '\n';
    return int(at - line);
}

QByteArray canonicalLine(const SealedSample &s)
{
    char line[CanonicalLineBytes];
    return QByteArray(line, writeCanonicalLine(s, line));
}

// A download's seal, in base64: per sample in the order of time, the seconds since the sample
// before (the first: since 1970) as an unsigned LEB128 number, then the first 4 bytes of the
// SHA-256 of the sample's canonical line. The event's samples_sha256 covers the lines whole.
constexpr int FingerprintBytes = 4;

// The same bytes that sealInto() makes in place; verifyArchive() uses this form for one stored
// sample at a time.
QByteArray fingerprintOf(const QByteArray &line)
{
    return ArchiveSha256::hash(line).left(FingerprintBytes);
}

// Writes seven bits per byte, lowest first, with the high bit set on each byte but the last: 600
// seconds become the bytes D8 04, since 600 = 4 * 128 + 88. A difference of zero still takes one
// byte, because the loop runs at least once. A negative number, from a first sample before 1970,
// wraps to a large unsigned one of ten bytes and comes back right when verifyArchive() casts the
// sum to signed.
void appendSealEntry(QByteArray &seal, qint64 sinceBefore, const char *fingerprint)
{
    quint64 rest = quint64(sinceBefore);
    do {
        const char low = char(rest & 0x7f);
        rest >>= 7;
        seal += rest ? char(low | 0x80) : low;
    } while (rest);
    seal.append(fingerprint, FingerprintBytes);
}

// Reads by position: download, logger time, instant, temperature, humidity, dew point. Every
// SELECT that feeds it has to keep this order.
SealedSample sampleFromQuery(const QSqlQuery &q, const ArchiveDialect &dialect)
{
    SealedSample s;
    s.downloadId = q.value(0).toLongLong();
    s.takenAt = q.value(1).toLongLong();
    s.instant = q.value(2).toLongLong();
    for (int channel = 0; channel < 3; ++channel)
        s.values[channel] = dialect.valueOf(q.value(3 + channel));
    return s;
}

// No zone is shown, because the seconds count on the logger's own clock and not in UTC.
QString timeText(qint64 wallClock)
{
    return wallClockFromSeconds(wallClock).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The bytes an event's hash covers: the previous event's hash (64 hex digits; 64 zeros before the
// first event), then each field as its length in bytes (decimal), a colon, its UTF-8 bytes and a
// line feed, in this order: sequence number (decimal), UTC time, local time, user, host, database
// role, kind, details. Lengths keep any text from passing for another field.
QByteArray eventContent(const QString &previousHash, const AuditEvent &e)
{
    QByteArray content = previousHash.toLatin1();
    content += '\n';
    // A kind of "import" gives "6:import" and a line feed. The length counts UTF-8 bytes and not
    // characters, so the conversion has to come before the count.
    for (const QString &field : {QString::number(e.sequence), e.utcTime, e.localTime, e.userName, e.hostName,
                                 e.databaseRole, e.kind, e.details}) {
        const QByteArray bytes = field.toUtf8();
        content += QByteArray::number(bytes.size()) + ':' + bytes + '\n';
    }
    return content;
}

const QString NoEvent = QString(64, QLatin1Char('0'));

} // namespace

// Gives lower-case hex. The event's own hash field is not part of the content, so the function
// serves both to fill that field and to check it.
QString auditEventHash(const QString &previousHash, const AuditEvent &event)
{
    return QString::fromLatin1(ArchiveSha256::hash(eventContent(previousHash, event)).toHex());
}

// Reads the newest event, numbers the new one after it and hashes it over the stored hash. A false
// return means that no event was inserted, and the caller then has to give up its transaction, or
// its change would stay without a record.
bool appendAuditEvent(ArchiveConnection &connection, const QString &kind, const QJsonObject &details)
{
    const ArchiveDialect &dialect = connection.dialect();
    // Taken before the newest event is read: two writers that read the same last row would both
    // use its number and its hash. A dialect without such a statement leaves it empty and the step
    // is skipped.
    if (!dialect.trailLock.isEmpty() && !connection.run(dialect.trailLock))
        return false;
    AuditEvent event;
    QString previous = NoEvent;
    {
        // The query lives in a block of its own, so that its result is released before the next
        // statements run.
        QSqlQuery query = connection.newQuery();
        if (!connection.run(query, QStringLiteral("SELECT seq, hash FROM audit_event ORDER BY seq DESC LIMIT 1")))
            return false;
        if (query.next()) {
            event.sequence = query.value(0).toLongLong();
            previous = query.value(1).toString();
        }
    }
    // After event 7 comes 8. verifyArchive() expects the first event to be number 1 and no number
    // to be left out.
    event.sequence += 1;
    if (!dialect.databaseRole.isEmpty()) {
        QSqlQuery query = connection.newQuery();
        if (!connection.run(query, dialect.databaseRole) || !query.next())
            return false;
        event.databaseRole = query.value(0).toString();
    }
    const QDateTime now = currentPcTime();
    event.utcTime = now.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
    // The fixed offset makes the ISO text end in it, such as "+01:00"; Qt writes a plain local
    // time without any offset.
    event.localTime = now.toLocalTime().toOffsetFromUtc(now.toLocalTime().offsetFromUtc()).toString(Qt::ISODate);
    event.userName = loginName();
    event.hostName = QSysInfo::machineHostName();
    event.kind = kind;
    // This text is both hashed and stored. Verifying hashes the stored text and does not serialise
    // the object again, so the column has to give it back byte for byte.
    event.details = QString::fromUtf8(QJsonDocument(details).toJson(QJsonDocument::Compact));
    event.hash = auditEventHash(previous, event);
    return connection.run(QStringLiteral("INSERT INTO audit_event (seq, at_utc, at_local, os_user, host, db_role,"
                                         " kind, details, hash) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                          {event.sequence, event.utcTime, event.localTime, event.userName + QString(""),
                           event.hostName + QString(""), event.databaseRole + QString(""), event.kind, event.details,
                           event.hash});
}

namespace {

// Every staged sample new: sealed as they were staged, each value as it is stored.
std::vector<SealedSample> newSamplesAsStored(const ArchiveDialect &dialect, const QVector<StagedSample> &staged)
{
    std::vector<SealedSample> samples;
    samples.reserve(size_t(staged.size()));
    for (const StagedSample &g : staged) {
        SealedSample s{g.downloadId, g.takenAt, g.instant, {g.temperature, g.humidity, g.dewPoint}};
        // Passes each value through the dialect's stored form and back. The seal has to cover what
        // a later read returns, not what the data file held, or an untouched sample would be
        // reported as changed.
        for (float &value : s.values) {
            const std::optional<qint64> bits = dialect.valueBits(value);
            if (!bits) {
                value = missingValue;
                continue;
            }
            // The low 32 bits are the pattern of a float; copying the bytes keeps them as they
            // are, where a cast would convert the number.
            const qint32 stored = qint32(*bits);
            std::memcpy(&value, &stored, sizeof value);
        }
        samples.push_back(s);
    }
    return samples;
}

// "samples", "samples_sha256" and "seals" of samples into details.
void sealInto(std::vector<SealedSample> &samples, QJsonObject *details)
{
    // Sorts the caller's vector by download and then by logger time. The seals store differences
    // between neighbours, and samples_sha256 depends on the order of the lines.
    std::sort(samples.begin(), samples.end(), [](const SealedSample &a, const SealedSample &b) {
        return a.downloadId != b.downloadId ? a.downloadId < b.downloadId : a.takenAt < b.takenAt;
    });
    // Two digests run side by side: this one over all lines of the event, the other over one line
    // at a time, restarted by each result() call.
    ArchiveSha256 digest;
    ArchiveSha256 fingerprint;
    std::map<qint64, QByteArray> seals;
    qint64 before = 0;
    QByteArray *seal = nullptr;
    // Written in place, line and fingerprint: tens of thousands of them.
    char line[CanonicalLineBytes];
    char fingerprintBytes[ArchiveSha256::Bytes];
    for (size_t i = 0; i < samples.size(); ++i) {
        const SealedSample &s = samples[i];
        const int length = writeCanonicalLine(s, line);
        digest.addData(line, length);
        if (i == 0 || samples[i - 1].downloadId != s.downloadId) {
            // The pointer stays valid while further seals are added, because a std::map does not
            // move its elements.
            seal = &seals[s.downloadId];
            // Room for all the samples left, at two bytes for each time difference, which is
            // enough up to 16383 seconds. It is an estimate: longer differences only make the
            // array grow.
            seal->reserve(qsizetype(samples.size() - i) * (FingerprintBytes + 2));
            // Each download's seal starts again from 1970, so that it can be read without the
            // others.
            before = 0;
        }
        fingerprint.addData(line, length);
        fingerprint.result(fingerprintBytes);
        appendSealEntry(*seal, s.takenAt - before, fingerprintBytes);
        before = s.takenAt;
    }
    QJsonObject sealed;
    // JSON keys are text, so the download ids become decimal strings, which verifyArchive() turns
    // back into numbers.
    for (const auto &[download, seal] : seals)
        sealed.insert(QString::number(download), QString::fromLatin1(seal.toBase64()));
    details->insert(QStringLiteral("samples"), double(samples.size()));
    details->insert(QStringLiteral("samples_sha256"), QString::fromLatin1(digest.result().toHex()));
    details->insert(QStringLiteral("seals"), sealed);
}

} // namespace

// Needs no connection, only the dialect's rules for stored values. The result equals that of
// sealMergedSamples() for the same samples when all of them are new.
QJsonObject sealOfNewSamples(const ArchiveDialect &dialect, const QVector<StagedSample> &samples)
{
    std::vector<SealedSample> sealed = newSamplesAsStored(dialect, samples);
    QJsonObject details;
    sealInto(sealed, &details);
    return details;
}

// Collects the samples in one of three ways: nothing if the merge changed nothing, the given or
// staged samples if all are new, and otherwise the new ones from the stage plus the filled ones
// from held. With 10 staged, 7 new, 2 filled and 1 duplicate, 9 samples are sealed. The stage, and
// held where it is read, must still be as the merge left them. On false, details has not been
// touched.
bool sealMergedSamples(ArchiveConnection &connection, const ImportCounts &merged, QJsonObject *details,
                       const QVector<StagedSample> *stagedSamples)
{
    const ArchiveDialect &dialect = connection.dialect();
    std::vector<SealedSample> samples;
    QSqlQuery query = connection.newQuery();
    // The merge holds the archived samples at the staged times only where it needs them: when
    // every staged sample is new, or nothing was added, filled or in conflict, held is not read.
    // Where the merge's samples are given, they are what was staged: an import of new samples
    // alone inserts them without the stage.
    qint64 stagedRows = 0;
    // With all three counts at zero the stage is not even counted, and sealInto() records zero
    // samples and an empty set of seals.
    if (merged.newSamples + merged.filled + merged.conflicts > 0) {
        if (stagedSamples) {
            stagedRows = stagedSamples->size();
        } else {
            if (!connection.run(query, QStringLiteral("SELECT COUNT(*) FROM stage")) || !query.next())
                return false;
            stagedRows = query.value(0).toLongLong();
            // The same query object runs the next statement, so this result is ended first.
            query.finish();
        }
    }
    // As many new samples as staged rows means that none met an archived one, so held can be left
    // out of the queries below.
    const bool allNew = stagedRows > 0 && merged.newSamples == stagedRows;
    const bool staged = stagedRows > 0;
    if (allNew && stagedSamples && stagedSamples->size() == stagedRows) {
        samples = newSamplesAsStored(dialect, *stagedSamples);
    } else if (staged) {
        // New: a staged sample the archive did not hold, inserted as it was staged.
        if (!connection.run(query,
                            QStringLiteral("SELECT g.download_id, g.taken_at, g.instant, g.temperature,"
                                           " g.humidity, g.dew_point FROM stage g%1")
                                .arg(allNew ? QString()
                                            : QStringLiteral(" WHERE NOT EXISTS"
                                                             " (SELECT 1 FROM held h WHERE h.taken_at = g.taken_at)"))))
            return false;
        while (query.next())
            samples.push_back(sampleFromQuery(query, dialect));
        query.finish();
    }
    if (staged && !allNew) {
        // Filled: an archived sample that had an empty value the staged one gave, each value now
        // the archived one or else the staged one, as the merge wrote it.
        QStringList values;
        for (const char *column : ChannelColumns)
            values << QStringLiteral("COALESCE(h.%1, g.%1)").arg(QLatin1String(column));
        // The download comes from held, so a filled sample is sealed again under the download that
        // already owns it. A sample that was only in conflict does not match: the condition wants
        // an empty archived value and a staged one for the same channel. With 4.5 and no humidity
        // archived, and 4.6 and 50 staged, the sealed values are 4.5 and 50.
        if (!connection.run(query, QStringLiteral("SELECT h.download_id, h.taken_at, %1, %2"
                                                  " FROM held h JOIN stage g ON g.taken_at = h.taken_at WHERE %3")
                                       .arg(dialect.secondsOfInstant.arg(QStringLiteral("h.time_stamp")),
                                            values.join(QLatin1String(", ")),
                                            anyChannel("(h.%1 IS NULL AND g.%1 IS NOT NULL)"))))
            return false;
        while (query.next())
            samples.push_back(sampleFromQuery(query, dialect));
        query.finish();
    }
    sealInto(samples, details);
    return true;
}

// Only reads and checks nothing. The order by number matters, since verifyArchive() follows the
// chain in the order of the list; a failed query gives the error and no events.
ArchiveList<AuditEvent> readAuditTrail(ArchiveConnection &connection)
{
    ArchiveList<AuditEvent> list;
    QSqlQuery query = connection.newQuery();
    if (!connection.run(query, QStringLiteral("SELECT seq, at_utc, at_local, os_user, host, db_role, kind, details,"
                                              " hash FROM audit_event ORDER BY seq"))) {
        list.error = connection.describe(QStringLiteral("read"));
        return list;
    }
    while (query.next()) {
        AuditEvent e;
        e.sequence = query.value(0).toLongLong();
        e.utcTime = query.value(1).toString();
        e.localTime = query.value(2).toString();
        e.userName = query.value(3).toString();
        e.hostName = query.value(4).toString();
        e.databaseRole = query.value(5).toString();
        e.kind = query.value(6).toString();
        e.details = query.value(7).toString();
        e.hash = query.value(8).toString();
        list.items.append(e);
    }
    return list;
}

namespace {

// What the trail says of one sample at one logger time, taken from the last event that sealed it.
struct Expected
{
    QByteArray fingerprint;
    qint64 by = 0; // the download whose event sealed it last
};

// What the archive now holds of a logger, to match it against the wanted name and site and to name
// it in the breaks.
struct LoggerRow
{
    QString name;
    QString site;
};

} // namespace

// Checks in three passes: the chain of events, the downloads the trail recorded, then each sealed
// sample. Differences found go into breaks, while error is only for a trail or table that could
// not be read. The whole chain is checked even when a name or site narrows the loggers, because
// its hashes run across all of them.
ArchiveVerification verifyArchive(ArchiveConnection &connection, const QString &loggerName, const QString &site)
{
    ArchiveVerification result;
    const ArchiveList<AuditEvent> trail = readAuditTrail(connection);
    if (!trail.ok()) {
        result.error = trail.error;
        return result;
    }
    const ArchiveDialect &dialect = connection.dialect();
    // Breaks found before a failed read stay in the result beside the error, so a result with an
    // error is not a complete check.
    const auto fail = [&] {
        result.error = connection.describe(QStringLiteral("read"));
        return result;
    };

    // The chain: numbers without a gap from 1, each hash over the one before.
    QString previous = NoEvent;
    qint64 expectedSequence = 1;
    qint64 downloadsBefore = -1; // the highest download id the archive had when the trail began
    // Each download that an event names, as its own or as the owner of a seal.
    std::set<qint64> recorded;
    // Per logger: per download, per logger time, the latest seal.
    std::map<qint64, std::map<qint64, std::map<qint64, Expected>>> expected;
    for (const AuditEvent &e : trail.items) {
        // After a gap the next hash cannot match: the gap is the break.
        const bool gap = e.sequence > expectedSequence;
        // A wide gap gets one line instead of one per event. Expecting 5 and reading 8 reports #5,
        // #6 and #7 one by one; expecting 5 and reading 205 reports "#5 to #204".
        if (e.sequence - expectedSequence > 100)
            result.breaks << QStringLiteral("events #%1 to #%2 removed").arg(expectedSequence).arg(e.sequence - 1);
        else
            for (qint64 missing = expectedSequence; missing < e.sequence; ++missing)
                result.breaks << QStringLiteral("event #%1 removed").arg(missing);
        if (!gap && auditEventHash(previous, e) != e.hash)
            result.breaks << QStringLiteral("event #%1 changed").arg(e.sequence);
        // Goes on from the stored hash, not the recomputed one, so an event whose details alone
        // were changed gives one break and the events after it still match.
        previous = e.hash;
        expectedSequence = std::max(expectedSequence, e.sequence + 1);
        ++result.events;

        const QJsonObject details = QJsonDocument::fromJson(e.details.toUtf8()).object();
        // Only the first migration event sets the limit; later ones leave it as it is.
        if (e.kind == AuditKind::Migration && downloadsBefore < 0)
            downloadsBefore = qint64(details.value(QStringLiteral("downloads_before")).toDouble());
        // A missing key reads as 0, which stands for no download.
        const qint64 eventDownload = qint64(details.value(QStringLiteral("download")).toDouble());
        if (eventDownload > 0)
            recorded.insert(eventDownload);
        const qint64 loggerId = qint64(details.value(QStringLiteral("logger_id")).toDouble());
        const QJsonObject seals = details.value(QStringLiteral("seals")).toObject();
        // Undoes appendSealEntry(): reads a time difference, adds it to the running time and takes
        // the four bytes after it as the fingerprint. The events come in order, so a later seal of
        // the same sample, as after a fill, replaces the earlier one.
        for (auto it = seals.constBegin(); it != seals.constEnd(); ++it) {
            const qint64 download = it.key().toLongLong();
            recorded.insert(download);
            const QByteArray seal = QByteArray::fromBase64(it.value().toString().toLatin1());
            auto &samples = expected[loggerId][download];
            qint64 takenAt = 0;
            for (qsizetype at = 0; at < seal.size();) {
                quint64 since = 0;
                int shift = 0;
                // Ten groups of seven bits are enough for 64 bits; the limit on shift keeps a
                // longer run from shifting past the number.
                while (at < seal.size() && shift < 64) {
                    const auto byte = quint8(seal.at(at++));
                    since |= quint64(byte & 0x7f) << shift;
                    shift += 7;
                    if (!(byte & 0x80))
                        break;
                }
                // An entry without its full fingerprint ends this seal; the entries before it
                // still count.
                if (at + FingerprintBytes > seal.size())
                    break;
                takenAt += qint64(since);
                // Blames the event's own download if it names one, or else the download that owns
                // the seal.
                samples[takenAt] = {seal.mid(at, FingerprintBytes), eventDownload > 0 ? eventDownload : download};
                at += FingerprintBytes;
            }
        }
    }

    // The downloads and loggers the archive holds now.
    QHash<qint64, qint64> downloadLogger;
    QHash<qint64, LoggerRow> loggers;
    QSqlQuery query = connection.newQuery();
    if (!connection.run(query, QStringLiteral("SELECT l.id, l.name, l.site FROM logger l")))
        return fail();
    while (query.next())
        loggers.insert(query.value(0).toLongLong(), {query.value(1).toString(), query.value(2).toString()});
    query.finish();
    if (!connection.run(query, QStringLiteral("SELECT id, logger_id FROM download ORDER BY id")))
        return fail();
    while (query.next())
        downloadLogger.insert(query.value(0).toLongLong(), query.value(1).toLongLong());
    query.finish();
    // A null name or site accepts any logger, while an empty one matches only loggers whose field
    // is empty. A logger that is gone from the archive has neither to compare, so it counts only
    // when nothing was asked for.
    const auto selected = [&](qint64 loggerId) {
        const auto logger = loggers.constFind(loggerId);
        if (logger == loggers.constEnd())
            return loggerName.isNull() && site.isNull();
        return (loggerName.isNull() || logger->name == loggerName) && (site.isNull() || logger->site == site);
    };
    for (qint64 download : recorded) {
        if (!downloadLogger.contains(download)) {
            // Named by the logger its seal was of.
            const auto owner = std::find_if(expected.cbegin(), expected.cend(),
                                            [download](const auto &l) { return l.second.count(download) > 0; });
            // A missing download without any seal cannot be tied to a logger, so it is reported
            // whatever name or site was asked for.
            if (owner == expected.cend() || selected(owner->first))
                result.breaks << QStringLiteral("download #%1 removed").arg(download);
        }
    }
    if (downloadsBefore >= 0) {
        for (auto it = downloadLogger.constBegin(); it != downloadLogger.constEnd(); ++it) {
            // Downloads up to the limit are older than the trail and need no event. With
            // downloads_before at 12, an unrecorded download 13 is a break and download 12 is not.
            if (it.key() > downloadsBefore && !recorded.count(it.key()) && selected(it.value()))
                result.breaks << QStringLiteral("download #%1 not in the trail").arg(it.key());
        }
    }

    // Rebuilds the logger's own time, which the seals use as their key, from the stored instant
    // and the offset of its download.
    const QString loggerTime =
        dialect.secondsOfInstant.arg(QStringLiteral("s.time_stamp")) + QStringLiteral(" + d.clock_offset");
    // Each stored sample that finds its seal takes it out of the map, so what remains after the
    // query are the sealed samples the archive no longer has.
    for (auto &[loggerId, downloads] : expected) {
        if (!selected(loggerId))
            continue;
        const QString name = loggers.value(loggerId).name;
        QStringList changes;
        if (!connection.run(query,
                            QStringLiteral("SELECT s.download_id, %1, %2, s.temperature, s.humidity, s.dew_point"
                                           " FROM sample s JOIN download d ON d.id = s.download_id"
                                           " WHERE s.logger_id = ? ORDER BY 2")
                                .arg(loggerTime, dialect.secondsOfInstant.arg(QStringLiteral("s.time_stamp"))),
                            {loggerId}))
            return fail();
        while (query.next()) {
            const SealedSample s = sampleFromQuery(query, dialect);
            const auto download = downloads.find(s.downloadId);
            // A download with no seal under this logger gives nothing to compare with, so its
            // samples are passed over and not counted.
            if (download == downloads.end())
                continue;
            const auto sealed = download->second.find(s.takenAt);
            if (sealed == download->second.end()) {
                changes << QStringLiteral("sample %1 %2 added after download #%3")
                               .arg(name, timeText(s.takenAt), QString::number(s.downloadId));
                continue;
            }
            // Counts the samples that had a seal to compare with, changed ones included.
            ++result.samples;
            if (sealed->second.fingerprint != fingerprintOf(canonicalLine(s)))
                changes << QStringLiteral("sample %1 %2 changed after download #%3")
                               .arg(name, timeText(s.takenAt), QString::number(sealed->second.by));
            // A second row at the same time in the same download finds the seal gone and is
            // reported as added.
            download->second.erase(sealed);
        }
        query.finish();
        for (const auto &[download, samples] : downloads) {
            // A download missing as a whole already has its own break; without this check each of
            // its samples would add another.
            if (!downloadLogger.contains(download))
                continue;
            for (const auto &[takenAt, seal] : samples)
                changes << QStringLiteral("sample %1 %2 removed after download #%3")
                               .arg(name, timeText(takenAt), QString::number(seal.by));
        }
        result.breaks << changes;
    }
    return result;
}
