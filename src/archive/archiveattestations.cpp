// Signatures, acknowledged excursions and the logger's drifting clock, all kept as audit-trail
// events: the trail is append-only and chained already, so nothing of them can be changed unseen.
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>

#include <pwd.h>
#include <unistd.h>

#include "archive/archive.h"
#include "archive/archiveconnection.h"
#include "archive/archivemerge.h"
#include "archive/archivetrail.h"
#include "data/pcclock.h"
#include "data/recordingsummary.h"
#include "data/samplesdigest.h"

namespace {

// The text carries no zone suffix because a logger's clock reading has none to state, which sets
// it apart from nowText(). Fractions of a second are dropped, and an invalid stamp gives an empty
// text, which loggerTimeOf() turns back into an invalid stamp.
QString loggerTimeText(const QDateTime &stamp)
{
    return stamp.isValid() ? stamp.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) : QString();
}

// Inverse of loggerTimeText(). In "2024-03-01T08:15:00", 19 characters long, left(10) takes the
// date and mid(11, 8) the time, stepping over the T at index 10. A missing key or shorter text
// gives an invalid stamp. The result is marked UTC so that no daylight saving rule of the PC
// shifts the logger's reading.
QDateTime loggerTimeOf(const QJsonValue &value)
{
    const QString text = value.toString();
    if (text.size() < 19)
        return QDateTime();
    return QDateTime(QDate::fromString(text.left(10), Qt::ISODate), QTime::fromString(text.mid(11, 8), Qt::ISODate),
                     Qt::UTC);
}

// An open end of a query is stored as JSON null, so it can be told from a time.
QJsonValue nullableTime(const QDateTime &stamp)
{
    return stamp.isValid() ? QJsonValue(loggerTimeText(stamp)) : QJsonValue();
}

// The Z is true only because toUTC() comes first; the two must stay together.
QString nowText()
{
    return currentPcTime().toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

// The effective user's account name comes from the system's user database; the USER variable,
// which a user can set freely, serves only when that database has no entry.
QString login()
{
    if (const passwd *entry = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

// These keys open the details of both event kinds. attestations() finds a logger's events by
// "logger_id", while the other three are not read back there. JSON numbers are doubles, exact for
// whole numbers up to 2^53.
QJsonObject loggerDetails(qint64 loggerId, const ArchivedRange &range)
{
    return QJsonObject{{"logger_id", double(loggerId)},
                       {"logger", range.loggerName},
                       {"site", range.site + QString("")},
                       {"model", range.model}};
}

// Whether first..last reaches into the query's range (an open end reaches everything).
bool reachesInto(const RangeQuery &query, const QDateTime &first, const QDateTime &last)
{
    // Both bounds are inclusive: for a query of 10:00 to 12:00, an entry starting at 12:00 counts
    // and one starting at 12:01 does not. An invalid first or last counts as open too, so an event
    // whose times cannot be read is kept rather than dropped.
    return (!query.to.isValid() || !first.isValid() || first <= query.to)
           && (!query.from.isValid() || !last.isValid() || last >= query.from);
}

struct FoundExcursion
{
    // Written to the audit event as it stands, so changing one of these names makes new events
    // differ from those already in the trail.
    QString channel;
    Excursion excursion;
};

// The excursion beyond an alarm limit of summary that holds `at`, on any channel.
std::optional<FoundExcursion> excursionAt(const RecordingSummary &summary, const QDateTime &at)
{
    // The order decides when `at` lies in excursions of several channels: temperature is found
    // before humidity, and humidity before dew point.
    const std::pair<QString, const ChannelStatistics *> channels[] = {
        {QStringLiteral("temperature"), &summary.temperature},
        {QStringLiteral("humidity"), &summary.humidity},
        {QStringLiteral("dew point"), &summary.dewPoint}};
    for (const auto &[name, statistics] : channels) {
        // Without humidity there is no dew point either, so only the temperature is searched.
        if (statistics != &summary.temperature && !summary.hasHumidity)
            continue;
        for (const Excursion &e : statistics->excursions) {
            if (e.start <= at && at <= e.end)
                return FoundExcursion{name, e};
        }
    }
    return std::nullopt;
}

} // namespace

// Each check returns early with *error set, before anything is written. *error is not touched on
// success, and the signature is already filled in when the final write fails, so a caller must
// judge the outcome by *error and not by the returned value.
RangeSignature Archive::sign(const RangeQuery &query, const QString &meaning, const QString &comment,
                             const QString &printedName, ArchiveError *error)
{
    ArchiveConnection &db = *m_connection;
    RangeSignature signature;
    if (!SignatureMeanings.contains(meaning)) {
        *error = ArchiveError::other(QStringLiteral("a signature means %1, not '%2'")
                                         .arg(SignatureMeanings.join(QStringLiteral(", ")), meaning));
        return signature;
    }
    if (!db.ensureOpen(error))
        return signature;
    // The samples are read and signed in one transaction, with the logger locked: what the
    // digest covers is what the archive holds when the event is written.
    ArchiveTransaction transaction(db);
    if (!transaction.began()) {
        *error = db.describe(QStringLiteral("write"));
        return signature;
    }
    const qint64 logger = loggerId(query, error, true);
    if (logger == 0)
        return signature;
    // The local variable hides the method of the same name, hence this->.
    const ArchivedRange range = this->range(query);
    if (!range.ok()) {
        *error = range.error;
        return signature;
    }
    // Besides refusing an empty signature, this guards first() and last() below, which need at
    // least one stamp.
    if (range.data.size() == 0) {
        *error = ArchiveError::other(QStringLiteral("the range holds no samples to sign"));
        return signature;
    }
    signature.meaning = meaning;
    signature.comment = comment;
    signature.account = login();
    signature.printedName = printedName.isEmpty() ? accountFullName() : printedName;
    signature.signedAt = currentPcTime().toUTC();
    // The span of the samples found, not the range asked for. A query for 1 to 31 March over
    // samples from 3 to 20 March records both, and attestations() checks 3 to 20 March, so samples
    // added later outside that span do not break the signature.
    signature.first = range.data.timeStamps().first();
    signature.last = range.data.timeStamps().last();
    signature.samples = range.data.size();
    signature.digest = samplesDigest(range.data);
    // attestations() reads these values back by key, so a renamed key would lose the value in
    // events already written.
    QJsonObject details = loggerDetails(logger, range);
    details.insert(QStringLiteral("from"), nullableTime(query.from));
    details.insert(QStringLiteral("to"), nullableTime(query.to));
    details.insert(QStringLiteral("first"), loggerTimeText(signature.first));
    details.insert(QStringLiteral("last"), loggerTimeText(signature.last));
    details.insert(QStringLiteral("meaning"), meaning);
    details.insert(QStringLiteral("comment"), comment + QString(""));
    details.insert(QStringLiteral("name"), signature.printedName);
    details.insert(QStringLiteral("account"), signature.account);
    details.insert(QStringLiteral("time"), nowText());
    details.insert(QStringLiteral("signed_samples"), double(signature.samples));
    details.insert(QStringLiteral("samples_digest"), signature.digest);
    // A failed append skips the commit, so the event is not committed.
    if (!appendAuditEvent(db, AuditKind::Signature, details) || !transaction.commit())
        *error = db.describe(QStringLiteral("write"));
    return signature;
}

ExcursionAcknowledgement Archive::acknowledge(const RangeQuery &query, const QDateTime &at, const QString &comment,
                                              const QString &printedName, ArchiveError *error)
{
    ArchiveConnection &db = *m_connection;
    ExcursionAcknowledgement acknowledgement;
    // Trimming serves this test only; the comment is recorded as it was given.
    if (comment.trimmed().isEmpty()) {
        *error = ArchiveError::other(QStringLiteral("an acknowledgement needs a comment that says why"));
        return acknowledgement;
    }
    if (!db.ensureOpen(error))
        return acknowledgement;
    // A day on each side finds most excursions; one that reaches an edge of it, or none found (a
    // gap of days in the samples), is looked for in the whole history, so that its start and end
    // are its own and not the window's.
    std::optional<FoundExcursion> found;
    ArchivedRange range;
    // For `at` of 5 March 12:00 the first pass reads 4 March 12:00 to 6 March 12:00. With days 0
    // both ends stay invalid, which leaves the range open.
    for (const qint64 days : {1, 0}) {
        RangeQuery around = query;
        around.from = days ? at.addDays(-days) : QDateTime();
        around.to = days ? at.addDays(days) : QDateTime();
        range = this->range(around);
        if (!range.ok()) {
            *error = range.error;
            return acknowledgement;
        }
        found = excursionAt(summariseRecording(rangeAsDataFile(range), SummaryOptions()), at);
        // An excursion starting at the first sample read may have begun earlier, so it goes on to
        // the second pass. After that pass whatever was found is kept, even if it starts at the
        // first sample or is still ongoing, as there is no more history to read.
        if (found && found->excursion.start > range.data.timeStamps().first() && !found->excursion.ongoing)
            break;
    }
    if (!found) {
        *error = ArchiveError::other(QStringLiteral("%1 is not inside an excursion of %2 beyond its alarm limits")
                                         .arg(at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), range.loggerName));
        return acknowledgement;
    }
    acknowledgement.account = login();
    acknowledgement.printedName = printedName.isEmpty() ? accountFullName() : printedName;
    acknowledgement.acknowledgedAt = currentPcTime().toUTC();
    acknowledgement.channel = found->channel;
    acknowledgement.limit = found->excursion.limit;
    acknowledgement.start = found->excursion.start;
    acknowledgement.end = found->excursion.end;
    acknowledgement.comment = comment;
    ArchiveTransaction transaction(db);
    if (!transaction.began()) {
        *error = db.describe(QStringLiteral("write"));
        return acknowledgement;
    }
    const qint64 logger = loggerId(query, error, true);
    if (logger == 0)
        return acknowledgement;
    QJsonObject details = loggerDetails(logger, range);
    details.insert(QStringLiteral("channel"), acknowledgement.channel);
    // attestations() takes "below" as the low limit and any other text as the high one.
    details.insert(QStringLiteral("limit"), acknowledgement.limit == Limit::High ? "above" : "below");
    details.insert(QStringLiteral("start"), loggerTimeText(acknowledgement.start));
    details.insert(QStringLiteral("end"), loggerTimeText(acknowledgement.end));
    // The time the user named, kept beside the start and end of the excursion it was found in.
    details.insert(QStringLiteral("at"), loggerTimeText(at));
    details.insert(QStringLiteral("comment"), comment);
    details.insert(QStringLiteral("name"), acknowledgement.printedName);
    details.insert(QStringLiteral("account"), acknowledgement.account);
    details.insert(QStringLiteral("time"), nowText());
    if (!appendAuditEvent(db, AuditKind::Acknowledgement, details) || !transaction.commit())
        *error = db.describe(QStringLiteral("write"));
    return acknowledgement;
}

// Works in three steps: collects the logger's events from the trail, recomputes the digest of each
// signature found, then looks for drifting clocks among the downloads. An error in a later step
// returns what was gathered so far, possibly with signatures not yet checked, so *error must be
// looked at before the result is used.
RangeAttestations Archive::attestations(const RangeQuery &query, ArchiveError *error)
{
    ArchiveConnection &db = *m_connection;
    RangeAttestations result;
    if (!db.ensureOpen(error))
        return result;
    const qint64 logger = loggerId(query, error);
    if (logger == 0)
        return result;
    // Only the trail's signatures and acknowledgements are read, never its other events' details.
    QSqlQuery rows = db.newQuery();
    if (!db.run(rows,
                QStringLiteral("SELECT seq, at_utc, kind, details FROM audit_event WHERE kind = ? OR kind = ?"
                               " ORDER BY seq"),
                {AuditKind::Signature, AuditKind::Acknowledgement})) {
        *error = db.describe(QStringLiteral("read"));
        return result;
    }
    while (rows.next()) {
        const QJsonObject d = QJsonDocument::fromJson(rows.value(3).toString().toUtf8()).object();
        // The logger's id is inside the JSON text, so the filter is applied here and not in the
        // SQL. Details that do not parse give an empty object and id 0, which matches no logger.
        if (qint64(d.value(QStringLiteral("logger_id")).toDouble()) != logger)
            continue;
        // The event's own at_utc is used, not the "time" in its details.
        const QDateTime at = QDateTime::fromString(rows.value(1).toString(), Qt::ISODate).toUTC();
        if (rows.value(2).toString() == AuditKind::Signature) {
            RangeSignature s;
            s.event = rows.value(0).toLongLong();
            s.meaning = d.value(QStringLiteral("meaning")).toString();
            s.printedName = d.value(QStringLiteral("name")).toString();
            s.account = d.value(QStringLiteral("account")).toString();
            s.signedAt = at;
            s.comment = d.value(QStringLiteral("comment")).toString();
            s.first = loggerTimeOf(d.value(QStringLiteral("first")));
            s.last = loggerTimeOf(d.value(QStringLiteral("last")));
            s.samples = qint64(d.value(QStringLiteral("signed_samples")).toDouble());
            s.digest = d.value(QStringLiteral("samples_digest")).toString();
            if (reachesInto(query, s.first, s.last))
                result.signatures.append(s);
        } else {
            ExcursionAcknowledgement a;
            a.event = rows.value(0).toLongLong();
            a.printedName = d.value(QStringLiteral("name")).toString();
            a.account = d.value(QStringLiteral("account")).toString();
            a.acknowledgedAt = at;
            a.channel = d.value(QStringLiteral("channel")).toString();
            a.limit = d.value(QStringLiteral("limit")).toString() == QLatin1String("below") ? Limit::Low : Limit::High;
            a.start = loggerTimeOf(d.value(QStringLiteral("start")));
            a.end = loggerTimeOf(d.value(QStringLiteral("end")));
            a.comment = d.value(QStringLiteral("comment")).toString();
            if (reachesInto(query, a.start, a.end))
                result.acknowledgements.append(a);
        }
    }
    // Ends the first statement before range() runs its own queries below and before `rows` is used
    // again for the downloads.
    rows.finish();

    // Each signature is checked against the samples of its own span as the archive holds them now.
    for (RangeSignature &s : result.signatures) {
        // The copy keeps the logger's name, model and site and replaces only the range. A March
        // signature met by a query for 10 to 12 March is still checked over its full span, since
        // the digest covers all of it.
        RangeQuery signedRange = query;
        signedRange.from = s.first;
        signedRange.to = s.last;
        const ArchivedRange now = range(signedRange);
        if (!now.ok()) {
            *error = now.error;
            return result;
        }
        // The count is compared first: 500 signed samples that are now 501 are broken without
        // computing a digest. With equal counts the digest reveals changed values.
        s.broken = now.data.size() != s.samples || samplesDigest(now.data) != s.digest;
    }

    // Downloads without a recorded drift are left out here, so they cannot be taken for a drift of
    // zero.
    if (!db.run(rows,
                QStringLiteral("SELECT %1 FROM download WHERE logger_id = ? AND clock_drift IS NOT NULL ORDER BY id")
                    .arg(downloadColumns(QString())),
                {logger})) {
        *error = db.describe(QStringLiteral("read"));
        return result;
    }
    while (rows.next()) {
        const DownloadRecord d = downloadFromQuery(rows, 0);
        // qAbs counts a fast and a slow clock alike, and a drift of exactly the threshold is not
        // reported.
        if (qAbs(d.clockDrift) > NotableClockDriftSeconds && reachesInto(query, d.first, d.last))
            result.drifts.append({d.importedAt, d.clockDrift});
    }
    return result;
}
