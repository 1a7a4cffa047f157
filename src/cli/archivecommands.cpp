// The archive command: import, list, export, downloads, conflicts, copy, verify and audit (the
// instrument register's commands are in instrumentcommands.cpp).
#include "cli/archiveparts.h"
#include "cli/commandparts.h"

#include <QCommandLineParser>
#include <QHash>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <tuple>

#include "archive/archivetrail.h"
#include "data/atomicfile.h"
#include "data/conversions.h"
#include "data/datafile.h"
#include "data/pcclock.h"
#include "data/recordingsummary.h"
#include "data/samplesdigest.h"

namespace CommandLine {

namespace {

// Holds the ° sign, so archiveHelp() decodes it as UTF-8. A subcommand's name stands in three
// places that must agree: here, in the comparisons in archive(), and in the sentence archive()
// prints when no subcommand is given.
const char *const ArchiveHelpText =
    "Usage: datalogger-cli archive import [--site NAME] FILE...\n"
    "       datalogger-cli archive list [--site NAME] [--json]\n"
    "       datalogger-cli archive export --logger NAME [--model N] [--site NAME] [--from T] [--to T]\n"
    "                                     [-o FILE]\n"
    "       datalogger-cli archive downloads [--logger NAME] [--model N] [--site NAME] [--json]\n"
    "       datalogger-cli archive conflicts [--logger NAME] [--model N] [--site NAME] [--json]\n"
    "       datalogger-cli archive copy --to LOCATION [--from LOCATION]\n"
    "       datalogger-cli archive profile --logger NAME [--model N] [--site NAME]\n"
    "                                      [--set NAME|FILE]... | [--clear]\n"
    "       datalogger-cli archive verify [--logger NAME] [--site NAME]\n"
    "       datalogger-cli archive audit [--logger NAME] [--from T] [--to T] [--json]\n"
    "       datalogger-cli archive sign --logger NAME [--model N] [--site NAME] [--from T] [--to T]\n"
    "                                   --meaning reviewed|approved|verified [--comment TEXT]\n"
    "                                   [--name PRINTED]\n"
    "       datalogger-cli archive acknowledge --logger NAME [--model N] [--site NAME] --at T\n"
    "                                          --comment TEXT [--name PRINTED]\n"
    "       datalogger-cli archive instrument --logger NAME [--model N] [--site S] [--asset A]\n"
    "                                         [--location L] [--description D]\n"
    "       datalogger-cli archive calibration add --logger NAME [--model N] [--site S] --date D\n"
    "                                          --due D --lab L --certificate NO --uncertainty TEXT\n"
    "                                          [--file CERT.pdf]\n"
    "       datalogger-cli archive calibration list [--logger NAME] [--site S] [--due-within DAYS]\n"
    "                                           [--json]\n"
    "       datalogger-cli archive calibration extract ID -o FILE\n"
    "Each takes --archive PATH|URL.\n"
    "\n"
    "The archive keeps every download of every logger. A logger is known by its site, its model\n"
    "and its device name; a sample by its logger and the time the logger wrote, and it also has its\n"
    "instant in UTC, from the logger's clock as read at its download (a file's: the PC zone's offset\n"
    "at its first sample). Its values are kept in °C and %. An archived value is never\n"
    "overwritten: the same values again are dropped as duplicates, a value where the archive has\n"
    "none fills it, and a different value is a conflict, kept aside with where each value came from.\n"
    "\n"
    "Commands:\n"
    "  import      adds data files; per file the new, duplicate, filled and conflicting samples\n"
    "  list        one line per logger: name, model, site, first and last time, samples, downloads,\n"
    "              conflicts, and its asset, location and an overdue calibration when registered\n"
    "  export      a logger's samples as a data file that the window, 'stats' and 'report' read,\n"
    "              with the configuration of its latest download in the range\n"
    "  downloads   every import: when, from where, host and user, and its counts\n"
    "  conflicts   every conflict: the logger, the time, the archived value and the other, and\n"
    "              where each came from\n"
    "  copy        everything in one archive into another, with the same merge rules; --from is\n"
    "              by default the archive in use\n"
    "  profile     the profiles a logger is judged by when 'stats' or 'report' of its history\n"
    "              names none: --set (more than once for several) replaces them, by a built-in\n"
    "              name or a profile file, whose content the archive keeps; --clear removes them;\n"
    "              neither lists them\n"
    "  verify      recomputes the audit trail's chain and every sample its events sealed:\n"
    "              'intact: N events, M samples', or one line per break and exit status 1\n"
    "  audit       the audit trail: every event that created or changed a record, with when,\n"
    "              whose account and what; --from and --to in the PC's local time\n"
    "  sign        an electronic signature of the logger's samples in the range: its meaning,\n"
    "              comment, printed name (the account's full name unless --name), account, time\n"
    "              and the SHA-256 of the samples; 'stats' and 'report' of a range that holds\n"
    "              signed samples print it, and as broken once those samples changed\n"
    "  acknowledge why an excursion happened: the excursion beyond an alarm limit (of the\n"
    "              configuration of the logger's downloads, on any channel) that holds the\n"
    "              logger time --at T; --comment is required; 'stats' and 'report' show it\n"
    "  instrument  the logger's asset number, location and description in the instrument\n"
    "              register: each option given sets its field ('' empties it), the others stay;\n"
    "              none shows them with the last calibration and the logger's calibration\n"
    "              offsets. A logger not archived yet is registered when --model is given\n"
    "  calibration add: a calibration certificate of the logger, dates as YYYY-MM-DD; --file\n"
    "              keeps the certificate's file (at most 16 MiB) and its SHA-256 in the archive.\n"
    "              list: every certificate, oldest first, marked when overdue (its due date has\n"
    "              passed); --due-within DAYS only each logger's latest one due by then or overdue.\n"
    "              extract: the file of certificate ID, checked against its SHA-256\n"
    "\n"
    "Options:\n"
    "  --archive PATH|URL  a SQLite file, or postgresql://USER@HOST[:PORT]/DB; by default\n"
    "                      $DATALOGGER_ARCHIVE, else $XDG_DATA_HOME/datalogger/archive.sqlite\n"
    "                      (~/.local/share/datalogger/archive.sqlite). A server's password comes\n"
    "                      from PGPASSWORD, ~/.pgpass or PGPASSFILE, never from the command line.\n"
    "  --logger NAME       the logger's device name ('' for a logger without one)\n"
    "  --model N           its model, 1, 2 or 3, when loggers of two models share the name\n"
    "  --site NAME         the site: import files its loggers under it; list, downloads and\n"
    "                      conflicts show only its loggers; export takes its logger. By default\n"
    "                      $DATALOGGER_SITE, else none: every site is listed, and a PC's own\n"
    "                      loggers, which have no site, are imported and exported\n"
    "  --from T, --to T    the range, YYYY-MM-DD or 'YYYY-MM-DD HH:MM:SS' as the logger's clock\n"
    "                      reads (a date alone: from the start or to the end of that day);\n"
    "                      by default the whole history\n"
    "  -o, --output FILE   write to a file instead of standard output\n"
    "  --json              one JSON document instead of text\n"
    "  --to, --from LOCATION\n"
    "                      copy: the archives to copy into and from, named as --archive names them\n"
    "\n"
    "Exit status: 1 when a file cannot be read (the others are still imported), the archive cannot\n"
    "be opened or written, or the server refuses the role in use what was asked.\n";

// Handed to parse(), usage() and openNamedArchive() by the subcommands here, so errors in their
// options are all reported under the one command name.
const QString Command = QStringLiteral("archive");

// For the logger's wall clock: the text carries no zone, because the UTC these stamps are held in
// is only a container and a trailing Z would claim an instant. An invalid time, as of a logger
// without samples, becomes JSON null.
QJsonValue timeJson(const QDateTime &time)
{
    return time.isValid() ? QJsonValue(time.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss"))) : QJsonValue();
}

// When an import ran, in the PC's own time zone: the user compares it with the PC's clock.
QString importedAtText(const QDateTime &time)
{
    // The conversion belongs to import times only. A logger's stamps go to stampText() as they
    // are, since converting them would shift the wall clock by the PC's offset.
    return stampText(time.toLocalTime());
}

// Unlike timeJson() this is a real instant: toUTC() makes the ISO form end in Z, so a reader in
// another zone gets the same moment. Invalid gives null.
QJsonValue importedAtJson(const QDateTime &time)
{
    return time.isValid() ? QJsonValue(time.toUTC().toString(Qt::ISODate)) : QJsonValue();
}

// JSON numbers are doubles here, hence the casts; counts stay exact up to 2^53. "samples" is the
// sum of the other five: 10 new, 3 duplicate and 1 conflicting make 14.
QJsonObject countsJson(const ImportCounts &counts)
{
    return QJsonObject{{"samples", double(counts.total())},       {"new", double(counts.newSamples)},
                       {"duplicate", double(counts.duplicates)},  {"filled", double(counts.filled)},
                       {"conflicting", double(counts.conflicts)}, {"invalid", double(counts.invalid)}};
}

// The text form used in the downloads list. Only a file has a path and a hash to show; the other
// kinds get a fixed phrase, and host and user follow for all of them.
QString provenanceText(const Provenance &p)
{
    QString from;
    // Without a default case a compiler can warn when a new ProvenanceKind is not handled here;
    // provenanceKindName() is built the same way and needs the same addition.
    switch (p.kind) {
    case ProvenanceKind::WindowDownload:
        from = QStringLiteral("the window's download");
        break;
    case ProvenanceKind::CommandLineDownload:
        from = QStringLiteral("the command line's download");
        break;
    case ProvenanceKind::LiveSamples:
        from = QStringLiteral("live samples");
        break;
    case ProvenanceKind::File:
        from = QStringLiteral("file %1 (SHA-256 %2)").arg(p.filePath, p.sha256);
        break;
    case ProvenanceKind::Copy:
        from = QStringLiteral("a copied archive");
        break;
    }
    // The three values go in with one arg() call, which replaces the markers in a single pass.
    // With chained calls, a file path containing "%2" would have the host name put into it.
    return QStringLiteral("%1, on %2 by %3").arg(from, p.hostName, p.userName);
}

// These words are the "kind" of the JSON output, so programs reading it depend on them; changing
// one changes the output format.
QString provenanceKindName(ProvenanceKind kind)
{
    switch (kind) {
    case ProvenanceKind::WindowDownload:
        return QStringLiteral("window");
    case ProvenanceKind::CommandLineDownload:
        return QStringLiteral("command line");
    case ProvenanceKind::LiveSamples:
        return QStringLiteral("live");
    case ProvenanceKind::File:
        return QStringLiteral("file");
    case ProvenanceKind::Copy:
        return QStringLiteral("copy");
    }
    // Reached only by a value outside the enumeration, since each kind returns above.
    return QString();
}

// A value as a data file prints it, with its unit.
QString valueText(Channel channel, float value)
{
    // missingValue is a marker and not a measurement, so it is tested before any formatting;
    // otherwise it would be printed as a reading with a unit.
    if (value == missingValue)
        return QStringLiteral("none");
    // Temperature and dew point share °C, the unit the archive keeps whatever the logger was set
    // to; only humidity takes the percent sign.
    return dataFileNumber(value) + (channel == Channel::Humidity ? QStringLiteral(" %") : QStringLiteral(" °C"));
}

QJsonValue valueJson(float value)
{
    // Goes through the data file's text rather than widening the float directly: 21.3 held as a
    // float becomes 21.299999237 as a double, while the parsed text gives the number a data file
    // would show. A missing value is null, never a number.
    return value == missingValue ? QJsonValue() : QJsonValue(dataFileNumber(value).toDouble());
}

// An empty array is still written, as [], so a program reading the output gets a valid document
// when nothing matched.
void writeJson(Environment &env, const QJsonArray &array)
{
    env.out->write(QJsonDocument(array).toJson(QJsonDocument::Indented));
}

// ---- the subcommands; arguments[0] is the subcommand's name

int importFiles(const QStringList &arguments, Environment &env)
{
    QCommandLineParser parser;
    // The handlers share this pattern: when parse() or openNamedArchive() cannot go on, it leaves
    // the exit status in code and the handler returns it without a message of its own.
    int code = Success;
    if (!parse(parser, Command, arguments, {archiveOption(), siteOption()}, env, code))
        return code;
    const QStringList files = parser.positionalArguments();
    if (files.isEmpty())
        return usage(env, QStringLiteral("archive import needs at least one data file"), Command);
    // The last argument is true for a command that writes, as in assignProfiles() when it sets or
    // clears; the commands that only read leave it out.
    const std::unique_ptr<Archive> archive = openNamedArchive(parser, Command, env, code, true);
    if (!archive)
        return code;
    // siteOf() may return a null string, which listLoggers() takes to mean every site. An import
    // has to put its loggers under one definite site, so the appended literal turns null into
    // empty, the site of loggers that have none.
    archive->setSite(siteOf(parser, env) + QStringLiteral(""));
    for (const QString &path : files) {
        const ImportResult result = archive->importDataFile(path);
        // One file's failure is reported and remembered in code, and the loop goes on, so a bad
        // file in the middle does not keep the later ones out. Nothing resets code to Success
        // afterwards.
        if (!result.ok()) {
            archiveFailure(env, result.error);
            code = Failure;
            continue;
        }
        QString line = path + QStringLiteral(": ") + countsText(result.counts);
        const qint64 unreadable = result.fileShortfall.unreadableValues;
        // Unreadable values are mentioned but do not change the exit status, as their samples are
        // imported with the value missing. One gives "1 unreadable value", three give "3
        // unreadable values".
        if (unreadable > 0)
            line += QStringLiteral(", %1 unreadable %2 (archived as missing)")
                        .arg(QString::number(unreadable),
                             unreadable == 1 ? QStringLiteral("value") : QStringLiteral("values"));
        write(env.out, printableText(line) + u'\n');
        // A file may be imported and still not have been read to its end. The counts line above
        // then tells what was stored, and this adds an error and a failing exit status so that a
        // script notices the rows left out.
        if (result.fileShortfall.stopped()) {
            fail(env, rowsNotReadText(path, result.fileShortfall));
            code = Failure;
        }
    }
    return code;
}

int listLoggers(const QStringList &arguments, Environment &env)
{
    QCommandLineParser parser;
    int code = Success;
    if (!parse(parser, Command, arguments, {archiveOption(), siteOption(), QCommandLineOption(QStringLiteral("json"))},
               env, code))
        return code;
    if (!parser.positionalArguments().isEmpty())
        return usage(env, QStringLiteral("archive list takes no arguments"), Command);
    const std::unique_ptr<Archive> archive = openNamedArchive(parser, Command, env, code);
    if (!archive)
        return code;
    // Not const, because the site filter below erases from this list in place.
    ArchiveList<ArchivedLogger> loggers = archive->loggers();
    if (!loggers.ok())
        return archiveFailure(env, loggers.error);
    const QString site = siteOf(parser, env);
    // isNull() and not isEmpty(): null means no site was asked for and every logger stays, while
    // an empty site keeps only the loggers without one. Comparing with == could not tell them
    // apart, since QString treats null and empty as equal.
    if (!site.isNull())
        loggers.items.erase(std::remove_if(loggers.items.begin(), loggers.items.end(),
                                           [&site](const ArchivedLogger &l) { return l.site != site; }),
                            loggers.items.end());
    const ArchiveList<InstrumentRecord> instruments = archive->instruments();
    if (!instruments.ok())
        return archiveFailure(env, instruments.error);
    // The line breaks keep the three parts from running together. Without them, site "A" with
    // model 1 and name "1B", and site "A1" with model 1 and name "B", would both give "A11B" and
    // share one register entry.
    const auto key = [](const QString &site, int model, const QString &name) {
        return site + u'\n' + QString::number(model) + u'\n' + name;
    };
    // The register is indexed once so that each logger is a single lookup. The output loops run
    // over the loggers, so an instrument whose key matches no listed logger adds no line.
    QHash<QString, InstrumentRecord> registered;
    for (const InstrumentRecord &r : instruments.items)
        registered.insert(key(r.site, r.model, r.loggerName), r);
    // value() returns a default record for a logger that is not registered, so the code below can
    // read its fields without asking first whether there was an entry.
    const auto instrumentOf = [&](const ArchivedLogger &l) { return registered.value(key(l.site, l.model, l.name)); };
    // Taken once, so all loggers are judged against the same day even when midnight passes during
    // the listing. It is the PC's local date because a due date is a calendar day, not an instant.
    const QDate today = currentPcTime().toLocalTime().date();
    if (parser.isSet(QStringLiteral("json"))) {
        // The JSON form gives every key for every logger, with null for the due date when there is
        // no calibration; the text form further down leaves out what is not registered.
        QJsonArray array;
        for (const ArchivedLogger &l : loggers.items) {
            const InstrumentRecord r = instrumentOf(l);
            array.append(QJsonObject{{"site", l.site},
                                     {"model", l.model},
                                     {"modelName", loggerModelName(l.model)},
                                     {"name", l.name},
                                     {"first", timeJson(l.first)},
                                     {"last", timeJson(l.last)},
                                     {"samples", double(l.samples)},
                                     {"downloads", double(l.downloads)},
                                     {"conflicts", double(l.conflicts)},
                                     {"asset", r.asset},
                                     {"location", r.location},
                                     {"description", r.description},
                                     {"calibrationDue", r.lastCalibration
                                                            ? QJsonValue(r.lastCalibration->due.toString(Qt::ISODate))
                                                            : QJsonValue()},
                                     {"calibrationOverdue", r.overdue(today)}});
        }
        writeJson(env, array);
        return Success;
    }
    QString text;
    for (const ArchivedLogger &l : loggers.items) {
        QString line = QStringLiteral("%1: %2 to %3, %4 samples, %5 downloads, %6 conflicts")
                           .arg(loggerText(l.model, l.name, l.site), stampText(l.first), stampText(l.last),
                                QString::number(l.samples), QString::number(l.downloads), QString::number(l.conflicts));
        const InstrumentRecord r = instrumentOf(l);
        if (!r.asset.isEmpty())
            line += QStringLiteral(", asset %1").arg(r.asset);
        if (!r.location.isEmpty())
            line += QStringLiteral(", location %1").arg(r.location);
        // lastCalibration is dereferenced without a check of its own, so this line depends on
        // overdue() being true only for a record that has a last calibration.
        if (r.overdue(today))
            line += QStringLiteral(", calibration overdue (due %1)").arg(r.lastCalibration->due.toString(Qt::ISODate));
        // The line break is added after printableText(), so names and locations pass through that
        // function while the separator between loggers does not.
        text += printableText(line) + u'\n';
    }
    write(env.out, text);
    return Success;
}

int exportRange(const QStringList &arguments, Environment &env)
{
    QCommandLineParser parser;
    int code = Success;
    QList<QCommandLineOption> options = archiveSourceOptions();
    options << QCommandLineOption(QStringList{QStringLiteral("o"), QStringLiteral("output")}, QString(),
                                  QStringLiteral("FILE"));
    if (!parse(parser, Command, arguments, options, env, code))
        return code;
    if (!parser.positionalArguments().isEmpty())
        return usage(env, QStringLiteral("archive export takes no file arguments; use -o FILE"), Command);
    // Tests whether the option was given, not whether its value is empty: --logger '' is a valid
    // request for the logger without a name.
    if (!parser.isSet(QStringLiteral("logger")))
        return usage(env, QStringLiteral("archive export needs --logger NAME"), Command);
    ArchiveSource source;
    QString error;
    if (!readArchiveSource(parser, env, source, error))
        return usage(env, error, Command);
    const QString output = parser.value(QStringLiteral("output"));
    // Checked before anything is read or written. With -o naming the SQLite file in use, the
    // export would otherwise replace the whole archive with one logger's data file.
    if (isArchiveFile(output, source.location))
        return usage(env, QStringLiteral("%1 is the archive itself; choose another output").arg(output), Command);
    DataFileContents contents;
    // Filled by loadArchivedRange() with the audit event the range was read at; its sequence and
    // hash go into the record below and tie the export to that point of the trail.
    AuditEvent madeFrom;
    if (!loadArchivedRange(source, env, contents, &madeFrom))
        return Failure;
    const DataFileSamples &s = contents.samples;
    // The complete file is built in memory first, so standard output and -o FILE get the same
    // bytes and nothing is written for a range that failed to load.
    const QByteArray file =
        writeDataFile(contents.model, contents.configuration, s.timeStamps, s.temperatures, s.humidities, s.dewPoints);
    // Standard output ends the command here, before the audit step: only an export to a named file
    // gets an ExportWritten event. "-" means the same as giving no output.
    if (output.isEmpty() || output == QLatin1String("-")) {
        env.out->write(file);
        return Success;
    }
    // The audit record is made only after this succeeds, so the trail does not list an export
    // whose file could not be written.
    if (!writeFileAtomically(output, file, &error))
        return fail(env, error);
    // The digest is taken over the samples, not over the file's bytes, so it identifies the data
    // itself, whatever the text form of the file.
    SamplesDigester digest;
    digest.add(s);
    const SamplesRecord record{digest.result(), digest.count(), madeFrom.sequence, madeFrom.hash};
    // A true result from recordWritten() means the event could not be recorded. The exported file
    // is already in place by then, yet the command still reports failure.
    return recordWritten(source, AuditKind::ExportWritten, output, contents, record, env) ? Failure : Success;
}

// --logger NAME and --model N as a filter of downloads and conflicts.
bool readLoggerFilter(const QCommandLineParser &parser, QString &name, int &model, QString &error)
{
    // Relies on the caller passing in a null name. It stays null without --logger, which asks for
    // every logger, so name has three states: null, empty and a real name.
    if (parser.isSet(QStringLiteral("logger"))) {
        name = parser.value(QStringLiteral("logger"));
        // Empty but not null: the loggers without a name, not every logger.
        if (name.isNull())
            name = QStringLiteral("");
    }
    if (!readModelOption(parser, model, error))
        return false;
    // A null name still means --logger was absent, so --model 2 alone is refused, while --logger
    // '' --model 2 is accepted.
    if (model != 0 && name.isNull()) {
        error = QStringLiteral("--model needs --logger NAME");
        return false;
    }
    return true;
}

// The shared body of downloads and conflicts. The caller gives Item explicitly, which lets plain
// lambdas convert to the std::function parameters; Query is deduced. Item must have a model member
// and be what the query's ArchiveList holds.
template<typename Item, typename Query>
int listRecords(const QStringList &arguments, Environment &env, Query query,
                const std::function<QString(const Item &)> &text, const std::function<QJsonObject(const Item &)> &json)
{
    QCommandLineParser parser;
    int code = Success;
    const QList<QCommandLineOption> options = loggerOptions() << QCommandLineOption(QStringLiteral("json"));
    if (!parse(parser, Command, arguments, options, env, code))
        return code;
    // arguments.first() is the subcommand's own name, because archive() strips only the leading
    // command word before calling a handler.
    if (!parser.positionalArguments().isEmpty())
        return usage(env, QStringLiteral("archive %1 takes no arguments").arg(arguments.first()), Command);
    QString name;
    int model = 0;
    QString error;
    if (!readLoggerFilter(parser, name, model, error))
        return usage(env, error, Command);
    const std::unique_ptr<Archive> archive = openNamedArchive(parser, Command, env, code);
    if (!archive)
        return code;
    // Name and site keep their null state on the way into the query, where null means no filter;
    // turning either into an empty string here would narrow the list to loggers without a name or
    // site.
    const ArchiveList<Item> list = query(*archive, name, siteOf(parser, env));
    if (!list.ok())
        return archiveFailure(env, list.error);
    const bool asJson = parser.isSet(QStringLiteral("json"));
    QJsonArray array;
    QString lines;
    for (const Item &item : list.items) {
        // The queries take a name and a site but no model, so the model is filtered here; 0 stands
        // for any model.
        if (model != 0 && item.model != model)
            continue;
        if (asJson)
            array.append(json(item));
        else
            lines += printableText(text(item)) + u'\n';
    }
    if (asJson)
        writeJson(env, array);
    else
        write(env.out, lines);
    return Success;
}

int listDownloads(const QStringList &arguments, Environment &env)
{
    return listRecords<DownloadRecord>(
        arguments, env,
        [](Archive &archive, const QString &name, const QString &site) { return archive.downloads(name, site); },
        [](const DownloadRecord &d) {
            // The seven texts are replaced in one pass, so a percent sign in a logger's name or a
            // file path is printed as it is.
            return QStringLiteral("#%1 %2 %3: %4 to %5 from %6; %7")
                .arg(QString::number(d.id), importedAtText(d.importedAt), loggerText(d.model, d.loggerName, d.site),
                     stampText(d.first), stampText(d.last), provenanceText(d.provenance), countsText(d.counts));
        },
        [](const DownloadRecord &d) {
            QJsonObject provenance{{"kind", provenanceKindName(d.provenance.kind)},
                                   {"host", d.provenance.hostName},
                                   {"user", d.provenance.userName}};
            // Only a file import has a path and a hash. For the other kinds the keys are absent
            // rather than empty, so a reader has to test for them.
            if (d.provenance.kind == ProvenanceKind::File) {
                provenance["path"] = d.provenance.filePath;
                provenance["sha256"] = d.provenance.sha256;
            }
            const Configuration &c = d.configuration;
            // A start mode unknown to startModeItems() is given as "Real Time Logging". The drift
            // is null unless the clock was measured, since 0 would claim an exact clock. With
            // offsetSeconds 3600, a sample stamped 14:10:00 has the instant 13:10:00 UTC.
            return QJsonObject{
                {"id", double(d.id)},
                {"site", d.site},
                {"model", d.model},
                {"logger", d.loggerName},
                {"importedAt", importedAtJson(d.importedAt)},
                {"from", provenance},
                {"first", timeJson(d.first)},
                {"last", timeJson(d.last)},
                {"configuration",
                 QJsonObject{{"intervalSeconds", intervalSeconds(c.loggingInterval)},
                             {"startMode", startModeItems().value(c.loggingStart, QStringLiteral("Real Time Logging"))},
                             {"temperatureUnit", c.fahrenheit ? "°F" : "°C"}}},
                {"counts", countsJson(d.counts)},
                {"clock",
                 QJsonObject{{"offsetSeconds", double(d.clockOffset)},
                             {"driftSeconds", d.clockMeasured ? QJsonValue(double(d.clockDrift)) : QJsonValue()}}}};
        });
}

int listConflicts(const QStringList &arguments, Environment &env)
{
    return listRecords<SampleConflict>(
        arguments, env,
        [](Archive &archive, const QString &name, const QString &site) { return archive.conflicts(name, site); },
        [](const SampleConflict &c) {
            // Each value is followed by the download that brought it, so the numbers can be looked
            // up among the #ids that the downloads command prints.
            return QStringLiteral("%1 %2 %3: archived %4 (download #%5), refused %6 (download #%7)")
                .arg(loggerText(c.model, c.loggerName, c.site), stampText(c.timeStamp), channelName(c.channel),
                     valueText(c.channel, c.archivedValue), QString::number(c.archivedDownloadId),
                     valueText(c.channel, c.importedValue), QString::number(c.importedDownloadId));
        },
        [](const SampleConflict &c) {
            return QJsonObject{{"site", c.site},
                               {"model", c.model},
                               {"logger", c.loggerName},
                               {"time", timeJson(c.timeStamp)},
                               {"channel", channelName(c.channel)},
                               {"archived", valueJson(c.archivedValue)},
                               {"archivedDownload", double(c.archivedDownloadId)},
                               {"refused", valueJson(c.importedValue)},
                               {"refusedDownload", double(c.importedDownloadId)}};
        });
}

int copyArchive(const QStringList &arguments, Environment &env)
{
    QCommandLineParser parser;
    int code = Success;
    const QList<QCommandLineOption> options{
        archiveOption(),
        QCommandLineOption(QStringLiteral("from"), QString(), QStringLiteral("LOCATION")),
        QCommandLineOption(QStringLiteral("to"), QString(), QStringLiteral("LOCATION")),
    };
    if (!parse(parser, Command, arguments, options, env, code))
        return code;
    if (!parser.positionalArguments().isEmpty())
        return usage(env, QStringLiteral("archive copy takes no arguments"), Command);
    if (!parser.isSet(QStringLiteral("to")))
        return usage(env, QStringLiteral("archive copy needs --to LOCATION"), Command);
    // --archive is the usual way to name the source, and --from does the same for a copy; with
    // both given there would be no telling which one was meant.
    if (parser.isSet(QStringLiteral("from")) && parser.isSet(QStringLiteral("archive")))
        return usage(env, QStringLiteral("--from and --archive both name the source; give one"), Command);

    ArchiveLocation source;
    QString error;
    // --from is parsed as a location by itself; without it, resolveArchive() picks the source from
    // --archive or the default, as for the other commands.
    if (parser.isSet(QStringLiteral("from"))) {
        const ArchiveLocationResult from = parseArchiveLocation(parser.value(QStringLiteral("from")));
        if (!from.ok())
            return usage(env, from.error.commandLineText(), Command);
        source = from.location;
    } else if (!resolveArchive(parser, env, source, error)) {
        return usage(env, error, Command);
    }
    const ArchiveLocationResult to = parseArchiveLocation(parser.value(QStringLiteral("to")));
    if (!to.ok())
        return usage(env, to.error.commandLineText(), Command);
    if (to.location.isOff())
        return usage(env, QStringLiteral("--to needs an archive, not 'off'"), Command);
    // Compared as resolved locations and before either archive is opened, so two ways of naming
    // one archive are judged by what they point to and not by their spelling on the command line.
    if (sameArchive(source, to.location))
        return usage(env, QStringLiteral("an archive cannot be copied into itself"), Command);

    // The source is opened first and for reading. If that fails, the target has not been touched.
    const std::unique_ptr<Archive> from = openArchiveToRead(source, env);
    if (!from)
        return Failure;
    const std::unique_ptr<Archive> into = openArchive(to.location, env);
    if (!into)
        return Failure;
    // The direction matters: the object called is the source, and the argument receives the
    // samples.
    const ImportResult result = from->copyInto(*into);
    if (!result.ok())
        return archiveFailure(env, result.error);
    write(env.out, printableText(QStringLiteral("copied %1 into %2: %3")
                                     .arg(from->displayName(), into->displayName(), countsText(result.counts)))
                       + u'\n');
    return Success;
}

int assignProfiles(const QStringList &arguments, Environment &env)
{
    QCommandLineParser parser;
    int code = Success;
    const QList<QCommandLineOption> options =
        loggerOptions() << QCommandLineOption(QStringLiteral("set"), QString(), QStringLiteral("NAME|FILE"))
                        << QCommandLineOption(QStringLiteral("clear"));
    if (!parse(parser, Command, arguments, options, env, code))
        return code;
    if (!parser.positionalArguments().isEmpty())
        return usage(env, QStringLiteral("archive profile takes no arguments"), Command);
    if (!parser.isSet(QStringLiteral("logger")))
        return usage(env, QStringLiteral("archive profile needs --logger NAME"), Command);
    const bool clear = parser.isSet(QStringLiteral("clear"));
    const bool set = parser.isSet(QStringLiteral("set"));
    // Leaves three modes: --set replaces the assignment, --clear removes it, and neither lists it.
    // The tests of set || clear below separate changing from listing.
    if (clear && set)
        return usage(env, QStringLiteral("--set and --clear exclude each other"), Command);
    RangeQuery logger;
    QString error;
    if (!readLogger(parser, env, logger, error))
        return usage(env, error, Command);
    // Every file is read before the archive is touched: a wrong one changes nothing.
    QVector<ProfileAssignment> assignments;
    for (const QString &named : parser.values(QStringLiteral("set"))) {
        QVector<Profile> profiles;
        ProfileAssignment assignment;
        // The assignment inside the condition is intended: the status of readNamedProfile()
        // becomes the exit status. The call fills both the parsed profiles and the content to be
        // stored with the assignment.
        if ((code = readNamedProfile(named, env, Command, profiles, &assignment.content)) != Success)
            return code;
        QStringList names;
        for (const Profile &profile : profiles)
            names << profile.name;
        // A profile file may hold several profiles, and they form one assignment named after all
        // of them: profiles A and B in one file give "A, B".
        assignment.name = names.join(QStringLiteral(", "));
        assignments.append(assignment);
    }
    // Asks for writing only when something is to be changed, so listing the profiles opens the
    // archive just as the other reading commands do.
    const std::unique_ptr<Archive> archive = openNamedArchive(parser, Command, env, code, set || clear);
    if (!archive)
        return code;
    // With --clear no --set value was read, so the list is empty, and replacing the logger's
    // assignments with an empty list is what removes them.
    if (set || clear) {
        const ArchiveError failed = archive->assignProfiles(logger, assignments);
        return failed.isError() ? archiveFailure(env, failed) : Success;
    }
    const ArchiveList<AssignedProfile> assigned = archive->assignedProfiles(logger);
    if (!assigned.ok())
        return archiveFailure(env, assigned.error);
    QString lines;
    for (const AssignedProfile &profile : assigned.items) {
        // Both tests are needed. For a built-in profile the text is its name alone; a profile from
        // a file may bear a built-in name, but its text is the file's content and so differs from
        // the name.
        const bool builtIn = profile.text == profile.profile.name && builtInProfile(profile.text);
        lines += printableText(QStringLiteral("%1 (%2)").arg(
                     profile.profile.name, builtIn ? QStringLiteral("built in") : QStringLiteral("from a file")))
                 + u'\n';
        for (const Rule &rule : profile.profile.rules)
            lines += QStringLiteral("  ") + ruleText(rule) + u'\n';
    }
    write(env.out, lines);
    return Success;
}

} // namespace

// Stands between two unnamed namespaces because other source files can call it; the handlers
// around it are visible only here.
QString archiveHelp()
{
    return QString::fromUtf8(ArchiveHelpText);
}

namespace {

int verifyArchive(const QStringList &arguments, Environment &env)
{
    QCommandLineParser parser;
    int code = Success;
    const QList<QCommandLineOption> options{
        archiveOption(),
        QCommandLineOption(QStringLiteral("logger"), QString(), QStringLiteral("NAME")),
        siteOption(),
    };
    if (!parse(parser, Command, arguments, options, env, code))
        return code;
    if (!parser.positionalArguments().isEmpty())
        return usage(env, QStringLiteral("archive verify takes no arguments"), Command);
    QString name;
    // Appending the literal makes --logger '' empty but not null, so it selects the loggers
    // without a name; without the option, name stays null and the whole archive is verified.
    if (parser.isSet(QStringLiteral("logger")))
        name = parser.value(QStringLiteral("logger")) + QStringLiteral("");
    const std::unique_ptr<Archive> archive = openNamedArchive(parser, Command, env, code);
    if (!archive)
        return code;
    const ArchiveVerification verification = archive->verify(name, siteOf(parser, env));
    // Separates a check that could not run from one that ran and found breaks. Both end in
    // Failure, but the first prints an error and the second lists its breaks on standard output.
    if (!verification.ok())
        return archiveFailure(env, verification.error);
    if (!verification.intact()) {
        QString lines;
        for (const QString &line : verification.breaks)
            lines += printableText(line) + u'\n';
        write(env.out, lines);
        return Failure;
    }
    write(env.out, QStringLiteral("intact: %1 events, %2 samples\n")
                       .arg(QString::number(verification.events), QString::number(verification.samples)));
    return Success;
}

// An event's details as shown: the seals are for verification, not for reading.
QJsonObject shownDetails(const AuditEvent &event)
{
    // Text that is not a JSON object parses to an empty object, so such an event is still listed,
    // with {} as its details. QJsonObject sorts its keys, so what is shown need not match the
    // stored text character for character.
    QJsonObject details = QJsonDocument::fromJson(event.details.toUtf8()).object();
    details.remove(QStringLiteral("seals"));
    return details;
}

int listAuditTrail(const QStringList &arguments, Environment &env)
{
    QCommandLineParser parser;
    int code = Success;
    const QList<QCommandLineOption> options{
        archiveOption(),
        QCommandLineOption(QStringLiteral("logger"), QString(), QStringLiteral("NAME")),
        QCommandLineOption(QStringLiteral("from"), QString(), QStringLiteral("T")),
        QCommandLineOption(QStringLiteral("to"), QString(), QStringLiteral("T")),
        QCommandLineOption(QStringLiteral("json")),
    };
    if (!parse(parser, Command, arguments, options, env, code))
        return code;
    if (!parser.positionalArguments().isEmpty())
        return usage(env, QStringLiteral("archive audit takes no arguments"), Command);
    // The window of time in the PC's own zone, as the trail's local times read.
    QDateTime from;
    QDateTime to;
    // Both options go through the same steps and differ only in endOfDay and the variable they
    // fill: --from 2026-03-02 starts with that day, --to 2026-03-02 runs to its end. An option not
    // given leaves its bound invalid, which means open.
    for (const auto &[option, endOfDay, bound] :
         {std::tuple<const char *, bool, QDateTime *>{"from", false, &from}, {"to", true, &to}}) {
        if (!parser.isSet(QLatin1String(option)))
            continue;
        // Only the date and time of day are used from the result; they are then set in the PC's
        // zone. On a PC at UTC+1, --from 2026-03-02 therefore begins at 2026-03-01T23:00:00Z.
        const std::optional<QDateTime> time = parseRangeTime(parser.value(QLatin1String(option)), endOfDay);
        if (!time)
            return usage(env, QStringLiteral("--%1 takes YYYY-MM-DD or 'YYYY-MM-DD HH:MM:SS'").arg(option), Command);
        *bound = QDateTime(time->date(), time->time(), Qt::LocalTime);
    }
    const std::unique_ptr<Archive> archive = openNamedArchive(parser, Command, env, code);
    if (!archive)
        return code;
    // The whole trail is fetched and filtered below, because the logger's name is inside each
    // event's details.
    const ArchiveList<AuditEvent> trail = archive->auditTrail();
    if (!trail.ok())
        return archiveFailure(env, trail.error);
    const bool asJson = parser.isSet(QStringLiteral("json"));
    QJsonArray array;
    QString lines;
    for (const AuditEvent &event : trail.items) {
        const QJsonObject details = shownDetails(event);
        // An event whose details have no "logger" key reads as an empty name, so asking for a
        // named logger leaves it out.
        if (parser.isSet(QStringLiteral("logger"))
            && details.value(QStringLiteral("logger")).toString() != parser.value(QStringLiteral("logger")))
            continue;
        // The trailing Z makes this a UTC time, and QDateTime compares instants, so it can be set
        // against the local bounds directly: at UTC+1, 2026-03-01T23:30:00Z lies inside --from
        // 2026-03-02.
        const QDateTime at = QDateTime::fromString(event.utcTime, Qt::ISODate);
        // Both bounds are inclusive: an event exactly at from or to is kept.
        if ((from.isValid() && at < from) || (to.isValid() && at > to))
            continue;
        if (asJson) {
            array.append(QJsonObject{{"sequence", double(event.sequence)},
                                     {"utc", event.utcTime},
                                     {"local", event.localTime},
                                     {"user", event.userName},
                                     {"host", event.hostName},
                                     {"role", event.databaseRole},
                                     {"kind", event.kind},
                                     {"details", details},
                                     {"hash", event.hash}});
            continue;
        }
        // Gives user@host, followed by " as " and the role only when there is one; on SQLite the
        // role is empty and the text ends with the host.
        const QString account =
            event.userName + u'@' + event.hostName
            + (event.databaseRole.isEmpty() ? QString() : QStringLiteral(" as ") + event.databaseRole);
        // Compact JSON keeps each event on a single line, whatever its details hold.
        lines += printableText(QStringLiteral("#%1 %2 %3 %4: %5")
                                   .arg(QString::number(event.sequence), event.localTime, account, event.kind,
                                        QString::fromUtf8(QJsonDocument(details).toJson(QJsonDocument::Compact))))
                 + u'\n';
    }
    if (asJson)
        writeJson(env, array);
    else
        write(env.out, lines);
    return Success;
}

} // namespace

int archive(const QStringList &arguments, Environment &env)
{
    // arguments[0] is the command word itself. value(1) gives an empty string when nothing follows
    // it, where at(1) would be out of range.
    const QString sub = arguments.value(1);
    if (sub.isEmpty())
        return usage(env,
                     QStringLiteral("archive needs a command: import, list, export, downloads, conflicts, copy,"
                                    " profile, verify, audit, sign, acknowledge, instrument or calibration"),
                     Command);
    // Matches only directly after the command word; in "archive list --help" the option is passed
    // on to the handler of list.
    if (sub == QLatin1String("--help") || sub == QLatin1String("-h")) {
        write(env.out, archiveHelp());
        return Success;
    }
    // Drops the command word but keeps the subcommand's name in front, where the handlers expect
    // it: their parser takes the first entry for a program name, so it does not count as a
    // positional argument.
    const QStringList rest = arguments.mid(1);
    if (sub == QLatin1String("import"))
        return importFiles(rest, env);
    if (sub == QLatin1String("list"))
        return listLoggers(rest, env);
    if (sub == QLatin1String("export"))
        return exportRange(rest, env);
    if (sub == QLatin1String("downloads"))
        return listDownloads(rest, env);
    if (sub == QLatin1String("conflicts"))
        return listConflicts(rest, env);
    if (sub == QLatin1String("copy"))
        return copyArchive(rest, env);
    if (sub == QLatin1String("profile"))
        return assignProfiles(rest, env);
    if (sub == QLatin1String("verify"))
        return verifyArchive(rest, env);
    if (sub == QLatin1String("audit"))
        return listAuditTrail(rest, env);
    if (sub == QLatin1String("instrument"))
        return archiveInstrument(rest, env);
    if (sub == QLatin1String("calibration"))
        return archiveCalibration(rest, env);
    if (sub == QLatin1String("sign"))
        return archiveSign(rest, env);
    if (sub == QLatin1String("acknowledge"))
        return archiveAcknowledge(rest, env);
    // The names above are compared exactly, so "Import" ends here as well, as a usage error that
    // repeats the word given.
    return usage(env, QStringLiteral("unknown archive command '%1'").arg(sub), Command);
}

} // namespace CommandLine
