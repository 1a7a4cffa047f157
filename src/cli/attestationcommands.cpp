// archive sign and archive acknowledge, and what stats and report show of both and of the
// logger's clock.
#include "cli/archiveparts.h"
#include "cli/commandparts.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonObject>

#include "data/recordingsummary.h"

namespace CommandLine {

namespace {

// Both commands hand this to parse() and usage(), so their usage messages point at 'datalogger-cli
// archive --help' and --help prints the archive text: "sign" and "acknowledge" have no entry in
// commandHelp().
const QString Command = QStringLiteral("archive");

// A time on the logger's own clock, written without an offset because none is known here. An
// invalid stamp becomes JSON null, not the "-" that stampText() would give.
QJsonValue loggerTimeJson(const QDateTime &stamp)
{
    return stamp.isValid() ? QJsonValue(stampText(stamp)) : QJsonValue();
}

// An instant, converted to UTC first so that the ISO text ends in Z: 08:00 at +01:00 on 1 March
// 2026 is "2026-03-01T07:00:00Z". Invalid gives null.
QJsonValue utcJson(const QDateTime &stamp)
{
    return stamp.isValid() ? QJsonValue(stamp.toUTC().toString(Qt::ISODate)) : QJsonValue();
}

} // namespace

// Fills only summary.attestations. When the archive cannot be opened the summary is left
// untouched, and openArchiveToRead() has already printed the one line.
bool loadAttestations(const ArchiveSource &source, Environment &env, RecordingSummary &summary)
{
    const std::unique_ptr<Archive> archive = openArchiveToRead(source.location, env);
    if (!archive)
        return false;
    ArchiveError error;
    summary.attestations = archive->attestations(source.query, &error);
    // The error object decides, not the result: a range without signatures, acknowledgements or
    // drifts is a valid, empty answer.
    if (error.isError()) {
        archiveFailure(env, error);
        return false;
    }
    return true;
}

QString attestationsText(const RangeAttestations &attestations)
{
    // Empty text, without the heading, lets a caller append the result unconditionally. Otherwise
    // the block begins with a line break that sets it off from what was printed before.
    if (attestations.isEmpty())
        return QString();
    QString text = QStringLiteral("\nrecord of review\n");
    // The lines are made printable one by one and the line break is added afterwards, so a name or
    // comment someone typed cannot start a line of its own.
    for (const QString &line : attestationLines(attestations))
        text += QStringLiteral("  ") + printableText(line) + u'\n';
    return text;
}

// Sets all three keys even when their arrays are empty, so a script can read them without testing
// for them first. Keys of the same name already in document are replaced.
void addAttestationsJson(const RangeAttestations &attestations, QJsonObject &document)
{
    QJsonArray signatures;
    // Counts and event numbers are cast to double, the number type of JSON values; whole numbers
    // stay exact up to 2^53.
    for (const RangeSignature &s : attestations.signatures)
        signatures.append(QJsonObject{{"meaning", s.meaning},
                                      {"name", s.printedName},
                                      {"account", s.account},
                                      {"time", utcJson(s.signedAt)},
                                      {"comment", s.comment},
                                      {"first", loggerTimeJson(s.first)},
                                      {"last", loggerTimeJson(s.last)},
                                      {"samples", double(s.samples)},
                                      {"samplesDigest", s.digest},
                                      {"broken", s.broken},
                                      {"event", double(s.event)},
                                      {"text", signatureText(s)}});
    QJsonArray acknowledgements;
    for (const ExcursionAcknowledgement &a : attestations.acknowledgements)
        acknowledgements.append(QJsonObject{{"channel", a.channel},
                                            {"limit", a.limit == Limit::High ? "above" : "below"},
                                            {"start", loggerTimeJson(a.start)},
                                            {"end", loggerTimeJson(a.end)},
                                            {"name", a.printedName},
                                            {"account", a.account},
                                            {"time", utcJson(a.acknowledgedAt)},
                                            {"comment", a.comment},
                                            {"event", double(a.event)},
                                            {"text", acknowledgementText(a)}});
    QJsonArray drifts;
    for (const ClockDrift &d : attestations.drifts)
        drifts.append(QJsonObject{
            {"downloadedAt", utcJson(d.downloadedAt)}, {"seconds", double(d.seconds)}, {"text", clockDriftText(d)}});
    document["signatures"] = signatures;
    document["acknowledgements"] = acknowledgements;
    document["clockDrifts"] = drifts;
}

// Everything the command line alone can answer is checked before the archive is opened, so wrong
// usage never touches it. Those mistakes exit with the usage status, trouble with the archive with
// Failure.
int archiveSign(const QStringList &arguments, Environment &env)
{
    QCommandLineParser parser;
    int code = Success;
    QList<QCommandLineOption> options = archiveSourceOptions();
    options << QCommandLineOption(QStringLiteral("meaning"), QString(), QStringLiteral("MEANING"))
            << QCommandLineOption(QStringLiteral("comment"), QString(), QStringLiteral("TEXT"))
            << QCommandLineOption(QStringLiteral("name"), QString(), QStringLiteral("PRINTED"));
    if (!parse(parser, Command, arguments, options, env, code))
        return code;
    // parse() skips the first element of arguments, so the list has to start with the subcommand
    // word itself. With "archive" still in front, "sign" would be left over and refused here.
    if (!parser.positionalArguments().isEmpty())
        return usage(env, QStringLiteral("archive sign takes no arguments"), Command);
    ArchiveSource source;
    QString error;
    if (!readArchiveSource(parser, env, source, error))
        return usage(env, error, Command);
    // readArchiveSource() succeeds without --logger and only leaves requested false, which suits
    // commands that also take files. Here there is nothing else to sign.
    if (!source.requested)
        return usage(env, QStringLiteral("archive sign needs --logger NAME"), Command);
    const QString meaning = parser.value(QStringLiteral("meaning"));
    // The match is exact, case included. A missing --meaning reads as an empty string and goes
    // through the same test, so one message covers both mistakes and lists the choices.
    if (!SignatureMeanings.contains(meaning))
        return usage(env,
                     QStringLiteral("archive sign needs --meaning %1").arg(SignatureMeanings.join(QLatin1Char('|'))),
                     Command);
    // An archive that is not there is reported, not created: a new one would hold no samples to
    // sign.
    const std::unique_ptr<Archive> archive = openArchiveToRead(source.location, env);
    if (!archive)
        return Failure;
    ArchiveError failure;
    const RangeSignature signature = archive->sign(source.query, meaning, parser.value(QStringLiteral("comment")),
                                                   parser.value(QStringLiteral("name")), &failure);
    if (failure.isError())
        return archiveFailure(env, failure);
    // One arg() call with four strings replaces all the places at once, so a % inside an inserted
    // text is not taken for another place. That form takes strings only, hence QString::number()
    // for the count.
    write(env.out, printableText(signatureText(signature)) + u'\n'
                       + QStringLiteral("  %1 samples from %2 to %3, SHA-256 %4\n")
                             .arg(QString::number(signature.samples), stampText(signature.first),
                                  stampText(signature.last), signature.digest));
    return Success;
}

int archiveAcknowledge(const QStringList &arguments, Environment &env)
{
    QCommandLineParser parser;
    int code = Success;
    // Built on loggerOptions(), not on the range options: an excursion is named by a single time,
    // --at, so --from and --to are unknown options here.
    const QList<QCommandLineOption> options =
        loggerOptions() << QCommandLineOption(QStringLiteral("at"), QString(), QStringLiteral("T"))
                        << QCommandLineOption(QStringLiteral("comment"), QString(), QStringLiteral("TEXT"))
                        << QCommandLineOption(QStringLiteral("name"), QString(), QStringLiteral("PRINTED"));
    if (!parse(parser, Command, arguments, options, env, code))
        return code;
    if (!parser.positionalArguments().isEmpty())
        return usage(env, QStringLiteral("archive acknowledge takes no arguments"), Command);
    // Tests whether the option was given, not its value: --logger '' is valid and means the logger
    // without a device name.
    if (!parser.isSet(QStringLiteral("logger")))
        return usage(env, QStringLiteral("archive acknowledge needs --logger NAME"), Command);
    // With endOfDay false a date alone means its first second: 2026-03-01 is 2026-03-01 00:00:00.
    // A missing --at is an empty text, which is neither form, and ends in the same message.
    const std::optional<QDateTime> at = parseRangeTime(parser.value(QStringLiteral("at")), false);
    if (!at)
        return usage(env, QStringLiteral("archive acknowledge needs --at YYYY-MM-DD or 'YYYY-MM-DD HH:MM:SS'"),
                     Command);
    const QString comment = parser.value(QStringLiteral("comment"));
    // parse() already refuses --comment '', but not a missing option or one of blanks only; this
    // catches both. The comment is passed on as typed, not trimmed.
    if (comment.trimmed().isEmpty())
        return usage(env, QStringLiteral("archive acknowledge needs --comment TEXT: why the excursion happened"),
                     Command);
    RangeQuery logger;
    QString error;
    if (!readLogger(parser, env, logger, error))
        return usage(env, error, Command);
    // The archive is not created when missing, since writes keeps its default of false. On null,
    // code already holds the exit status and the message has been printed.
    const std::unique_ptr<Archive> archive = openNamedArchive(parser, Command, env, code);
    if (!archive)
        return code;
    ArchiveError failure;
    const ExcursionAcknowledgement acknowledgement =
        archive->acknowledge(logger, *at, comment, parser.value(QStringLiteral("name")), &failure);
    if (failure.isError())
        return archiveFailure(env, failure);
    write(env.out, printableText(acknowledgementText(acknowledgement)) + u'\n');
    return Success;
}

} // namespace CommandLine
