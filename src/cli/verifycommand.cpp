// The verify command: a written report or export checked against the archive that recorded it.
#include "cli/archiveparts.h"
#include "cli/commandparts.h"

#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "archive/archivetrail.h"
#include "data/recordingsummary.h"
#include "data/samplesdigest.h"

namespace CommandLine {

namespace {

const QString Command = QStringLiteral("verify");

// The latest report or export recorded with this SHA-256; none when there is none.
std::optional<AuditEvent> recordOf(const QVector<AuditEvent> &trail, const QString &sha256)
{
    // Walked from the newest end, so when the same bytes were recorded twice the later record
    // wins.
    for (auto event = trail.crbegin(); event != trail.crend(); ++event) {
        if (event->kind != AuditKind::ReportWritten && event->kind != AuditKind::ExportWritten)
            continue;
        // Details that are not valid JSON, or that lack the key, yield an empty string, which
        // cannot equal a digest of 64 hex digits.
        if (QJsonDocument::fromJson(event->details.toUtf8()).object().value(QStringLiteral("sha256")).toString()
            == sha256)
            return *event;
    }
    return std::nullopt;
}

// The first event up to `last` that does not follow from the one before it; none when the chain
// holds. The report's own record is trusted only as far as the chain vouches for it.
std::optional<qint64> chainBreak(const QVector<AuditEvent> &trail, qint64 last)
{
    QString previous(64, QLatin1Char('0'));
    for (const AuditEvent &event : trail) {
        // Events after `last` are left unchecked, which relies on the trail being in ascending
        // sequence order. With `last` at 12, event 12 is still checked and event 13 ends the loop.
        if (event.sequence > last)
            break;
        // Each hash covers the hash before it, so an altered event shows up here at its own
        // sequence number, unless its stored hash was altered too; then the next event no longer
        // follows.
        if (auditEventHash(previous, event) != event.hash)
            return event.sequence;
        previous = event.hash;
    }
    return std::nullopt;
}

} // namespace

// Finds the record by the file's SHA-256, then tests whether what the record says still holds: the
// samples of each range, the archive event it was made from, and the chain of events up to the
// record. Success means that all of them hold, or that the record names no archive event and there
// is nothing to compare.
int verifyReport(const QStringList &arguments, Environment &env)
{
    QCommandLineParser parser;
    int code = Success;
    if (!parse(parser, Command, arguments, {archiveOption()}, env, code))
        return code;
    if (parser.positionalArguments().size() != 1)
        return usage(env, QStringLiteral("verify needs exactly one report"), Command);
    ArchiveLocation location;
    QString error;
    if (!resolveArchive(parser, env, location, error))
        return usage(env, error, Command);
    const QString path = parser.positionalArguments().first();
    const QString name = printableText(QFileInfo(path).fileName());
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The isFile test comes first, so a directory or a pipe is turned away without being opened.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return fail(env, QStringLiteral("cannot open %1: not a readable regular file").arg(printableText(path)));
    // Hashes the file as it is read from the device, so a large export need not fit in memory;
    // false means that a read failed.
    if (!hash.addData(&file))
        return fail(env, QStringLiteral("cannot read %1: %2").arg(printableText(path), file.errorString()));
    const QString sha256 = QString::fromLatin1(hash.result().toHex());

    const std::unique_ptr<Archive> archive = openArchiveToRead(location, env);
    if (!archive)
        return Failure;
    const ArchiveList<AuditEvent> trail = archive->auditTrail();
    if (!trail.ok())
        return archiveFailure(env, trail.error);
    const std::optional<AuditEvent> recorded = recordOf(trail.items, sha256);
    // A file with even one byte changed has another digest and ends here, as does a file that was
    // never recorded in this archive.
    if (!recorded) {
        write(env.out, QStringLiteral("%1 changed: its SHA-256 matches no report recorded in %2\n")
                           .arg(name, printableText(archive->displayName())));
        return Failure;
    }
    const QJsonObject details = QJsonDocument::fromJson(recorded->details.toUtf8()).object();
    // A report of several loggers lists their ranges; one of one logger names its range itself.
    QVector<QJsonObject> ranges;
    if (details.contains(QStringLiteral("loggers"))) {
        for (const QJsonValue &range : details.value(QStringLiteral("loggers")).toArray())
            ranges.append(range.toObject());
    } else {
        // The record's details carry the same keys as an entry of the list, so the loops below
        // treat both forms alike.
        ranges.append(details);
    }
    QStringList covered;
    for (const QJsonObject &range : ranges) {
        const QString logger = range.value(QStringLiteral("logger")).toString();
        const QString from = range.value(QStringLiteral("from")).toString();
        const QString to = range.value(QStringLiteral("to")).toString();
        // All three strings go in with one arg call, so a logger name that contains %2 is not
        // itself filled in.
        covered.append(QStringLiteral("%1 %2 to %3")
                           .arg(logger.isEmpty() ? QStringLiteral("''") : logger,
                                from.isEmpty() ? QStringLiteral("-") : from, to.isEmpty() ? QStringLiteral("-") : to));
    }
    // JSON numbers are read as doubles, exact for whole numbers up to 2^53. A missing key gives 0,
    // which below means that the samples did not come from the archive.
    const qint64 madeFrom = qint64(details.value(QStringLiteral("made_from")).toDouble());
    const QString event =
        madeFrom > 0 ? QStringLiteral(" (archive event #%1)").arg(QString::number(madeFrom)) : QString();
    // This sentence begins each of the three results below; only its ending differs. `event` is
    // empty when there is no event number to show.
    const QString made =
        QStringLiteral("%1: made on %2 from %3%4 by %5@%6")
            .arg(name, QString(recorded->utcTime).replace(u'T', u' ').replace(u'Z', QStringLiteral(" UTC")),
                 covered.join(QStringLiteral(", ")), event, recorded->userName, recorded->hostName);

    // A report of samples the archive did not give was recorded, but has nothing to compare.
    if (madeFrom <= 0) {
        write(env.out, printableText(made + QStringLiteral(", not from the archive: the file as recorded")) + u'\n');
        return Success;
    }
    // The samples it covers, read again: the same digest, or they changed since.
    QStringList changes;
    for (const QJsonObject &range : ranges) {
        const QString logger = range.value(QStringLiteral("logger")).toString();
        const QString from = range.value(QStringLiteral("from")).toString();
        // A range recorded without a start has no samples to read again, so it adds no change.
        if (from.isEmpty())
            continue;
        RangeQuery query;
        query.loggerName = logger + QStringLiteral("");
        query.model = range.value(QStringLiteral("model")).toInt();
        query.site = range.value(QStringLiteral("site")).toString() + QStringLiteral("");
        // A time that cannot be parsed becomes an invalid QDateTime in the query instead of
        // stopping the check.
        query.from = parseRangeTime(from, false).value_or(QDateTime());
        query.to = parseRangeTime(range.value(QStringLiteral("to")).toString(), true).value_or(QDateTime());
        const ArchivedRange samples = archive->range(query);
        // The digest is compared with the recorded one as text, so the value mode and the order of
        // samples must match those used when the report was written.
        SamplesDigester digest(SamplesDigester::Values::Exact);
        digest.add(rangeAsDataFile(samples).samples);
        // Of several loggers, each change names whose samples they are.
        const QString whose =
            ranges.size() > 1 ? QStringLiteral("the samples of %1").arg(logger) : QStringLiteral("its samples");
        // A failed read is told with its own error before the digest is looked at. Otherwise the
        // digest and the number of samples must both match; a difference in either counts as a
        // change.
        if (!samples.ok())
            changes.append(QStringLiteral("%1 changed since: %2").arg(whose, samples.error.commandLineText()));
        else if (digest.result() != range.value(QStringLiteral("samples_sha256")).toString()
                 || digest.count() != qint64(range.value(QStringLiteral("samples")).toDouble()))
            changes.append(QStringLiteral("%1 changed since: %2 samples now, SHA-256 %3")
                               .arg(whose, QString::number(digest.count()), digest.result()));
    }
    QString why = changes.join(QStringLiteral("; "));
    // The event must still be in the trail under the same number and with the hash that the
    // report's record noted. A renumbered or rewritten event therefore does not pass.
    const bool eventKept = std::any_of(trail.items.begin(), trail.items.end(), [&](const AuditEvent &event) {
        return event.sequence == madeFrom && event.hash == details.value(QStringLiteral("made_from_hash")).toString();
    });
    // Checked up to and including the report's own record, so a break in later events does not
    // count against this report.
    const std::optional<qint64> broken = chainBreak(trail.items, recorded->sequence);
    // Only the most specific reason is told: changed samples first, then the source event, then
    // the broken chain.
    if (why.isEmpty() && !eventKept)
        why = QStringLiteral("archive event #%1 it was made from changed since").arg(QString::number(madeFrom));
    else if (why.isEmpty() && broken)
        why = QStringLiteral("the archive's trail is broken at event #%1 ('archive verify' says more)")
                  .arg(QString::number(*broken));
    if (!why.isEmpty()) {
        write(env.out, printableText(made + QStringLiteral(", but ") + why) + u'\n');
        return Failure;
    }
    write(env.out, printableText(made + QStringLiteral(", its samples unchanged")) + u'\n');
    return Success;
}

} // namespace CommandLine
