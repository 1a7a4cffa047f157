// Which archive, which logger and which range: what the commands that use the archive share.
#include "cli/archiveparts.h"
#include "cli/commandparts.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "config/configuration.h"
#include "data/recordingsummary.h"

namespace CommandLine {

// The value name is what makes Qt expect a value after the option; without one it would be a plain
// switch. The spelling must match the string resolveArchive looks up.
QCommandLineOption archiveOption()
{
    return QCommandLineOption(QStringLiteral("archive"), QString(), QStringLiteral("PATH|URL"));
}

// A command that reads its logger through readLogger needs these registered first, since
// QCommandLineParser warns about an undefined option and treats it as not set.
QList<QCommandLineOption> loggerOptions()
{
    return {
        archiveOption(),
        siteOption(),
        QCommandLineOption(QStringLiteral("logger"), QString(), QStringLiteral("NAME")),
        QCommandLineOption(QStringLiteral("model"), QString(), QStringLiteral("N")),
    };
}

// Fills location only on success. On failure error holds the text to show and nothing has been
// printed yet, so the caller decides how to report it.
bool resolveArchive(const QCommandLineParser &parser, const Environment &env, ArchiveLocation &location, QString &error)
{
    const QString option = parser.value(QStringLiteral("archive"));
    // A missing option also yields an empty value, so isSet is what separates "not given", which
    // goes on to the environment variables, from "given but blank", which is refused here.
    if (parser.isSet(QStringLiteral("archive")) && option.trimmed().isEmpty()) {
        error = QStringLiteral("--archive needs a path or a postgresql:// URL");
        return false;
    }
    const ArchiveLocationResult result = resolveArchiveLocation(option, env.variables);
    if (!result.ok()) {
        error = result.error.commandLineText();
        return false;
    }
    location = result.location;
    return true;
}

// Returns null after the reason has been reported through env, so callers only have to stop and
// must not report again.
std::unique_ptr<Archive> openArchive(const ArchiveLocation &location, Environment &env)
{
    if (location.isOff()) {
        fail(env, QStringLiteral("the archive is off (--archive or %1 says 'off'); name one with --archive PATH|URL")
                      .arg(ArchiveEnvironmentVariable));
        return nullptr;
    }
    ArchiveError error;
    std::unique_ptr<Archive> archive = Archive::open(location, &error);
    if (!archive)
        archiveFailure(env, error);
    return archive;
}

// Checks for existence first, so that a mistyped path is reported as a missing archive. A location
// that is off skips the check and gets openArchive's own message about being off.
std::unique_ptr<Archive> openArchiveToRead(const ArchiveLocation &location, Environment &env)
{
    if (!location.isOff() && !archiveExists(location)) {
        fail(env, QStringLiteral("no archive at %1").arg(printableText(location.displayName())));
        return nullptr;
    }
    return openArchive(location, env);
}

// Sets code only when it returns null: the result of usage for a bad --archive value, Failure when
// the archive could not be opened. On success code keeps what the caller put there, so test the
// pointer and not the code.
std::unique_ptr<Archive> openNamedArchive(const QCommandLineParser &parser, const QString &command, Environment &env,
                                          int &code, bool writes)
{
    ArchiveLocation location;
    QString error;
    if (!resolveArchive(parser, env, location, error)) {
        code = usage(env, error, command);
        return nullptr;
    }
    std::unique_ptr<Archive> archive = writes ? openArchive(location, env) : openArchiveToRead(location, env);
    if (!archive)
        code = Failure;
    return archive;
}

// Tells whether writing to path would hit the archive's own file. Only an SQLite archive is
// compared by path; an empty path and "-" (standard output) match nothing.
bool isArchiveFile(const QString &path, const ArchiveLocation &location)
{
    if (location.engine != ArchiveEngine::SQLite || path.isEmpty() || path == QLatin1String("-"))
        return false;
    const QFileInfo output(path);
    const QFileInfo archive(location.path);
    // This comparison works on text alone, so it also holds when neither file exists yet:
    // "out/../a.db" and "a.db" both clean to the same absolute path.
    if (QDir::cleanPath(output.absoluteFilePath()) == QDir::cleanPath(archive.absoluteFilePath()))
        return true;
    // Canonical paths follow symbolic links, which the comparison above can't see. Both files must
    // exist, because Qt gives an empty canonical path for a missing one and two missing files
    // would compare equal.
    return output.exists() && archive.exists() && output.canonicalFilePath() == archive.canonicalFilePath();
}

// Two SQLite locations are compared as files, so different spellings of one path match. Other
// locations count as the same only when engine and display name are both equal.
bool sameArchive(const ArchiveLocation &a, const ArchiveLocation &b)
{
    if (a.engine == ArchiveEngine::SQLite && b.engine == ArchiveEngine::SQLite)
        return isArchiveFile(a.path, b);
    return a.engine == b.engine && a.displayName() == b.displayName();
}

// Accepts a date with an optional time. A bare date is widened to the edge of the day:
// "2024-03-05" becomes 00:00:00, or 23:59:59 with endOfDay. When a time is written out, endOfDay
// has no effect.
std::optional<QDateTime> parseRangeTime(const QString &text, bool endOfDay)
{
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?: (\\d{2}):(\\d{2}):(\\d{2}))?$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // The time is one optional group, so an empty hour means that minutes and seconds are absent
    // too.
    const bool dateOnly = m.captured(4).isEmpty();
    const QDateTime time = dateOnly
                               ? sampleDateTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                                                endOfDay ? 23 : 0, endOfDay ? 59 : 0, endOfDay ? 59 : 0)
                               : sampleDateTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                                                m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern only counts digits, so text such as "2024-13-01" matches it; whether the date
    // exists is decided here.
    if (!time.isValid())
        return std::nullopt;
    return time;
}

QCommandLineOption siteOption()
{
    return QCommandLineOption(QStringLiteral("site"), QString(), QStringLiteral("NAME"));
}

QString siteOf(const QCommandLineParser &parser, const Environment &env)
{
    return resolveArchiveSite(parser.isSet(QStringLiteral("site")) ? parser.value(QStringLiteral("site")) : QString(),
                              env.variables);
}

QList<QCommandLineOption> archiveSourceOptions()
{
    return loggerOptions() << QCommandLineOption(QStringLiteral("from"), QString(), QStringLiteral("T"))
                           << QCommandLineOption(QStringLiteral("to"), QString(), QStringLiteral("T"));
}

// Leaves model at 0 when the option is absent, so 0 stands for "no model given". It is reset
// before any check, so a failure leaves 0 as well.
bool readModelOption(const QCommandLineParser &parser, int &model, QString &error)
{
    model = 0;
    if (!parser.isSet(QStringLiteral("model")))
        return true;
    const QString text = parser.value(QStringLiteral("model"));
    // Comparing the text itself is stricter than converting it first: toInt would also accept "01"
    // or " 2".
    if (text != QLatin1String("1") && text != QLatin1String("2") && text != QLatin1String("3")) {
        error = QStringLiteral("--model is 1, 2 or 3, not '%1'").arg(text);
        return false;
    }
    model = text.toInt();
    return true;
}

// Without --logger the source is simply not requested, which counts as success and leaves query
// and location untouched. Callers must therefore look at source.requested before using the rest.
bool readArchiveSource(const QCommandLineParser &parser, const Environment &env, ArchiveSource &source, QString &error)
{
    source.requested = parser.isSet(QStringLiteral("logger"));
    if (!source.requested) {
        // These options mean nothing without a logger, so they are refused instead of silently
        // ignored. The first one in this order is named: with --site and --from both given, the
        // message is about --from.
        for (const char *name : {"model", "from", "to", "site", "archive"}) {
            if (parser.isSet(QString::fromLatin1(name))) {
                error = QStringLiteral("--%1 needs --logger NAME").arg(QString::fromLatin1(name));
                return false;
            }
        }
        return true;
    }
    // The chain stops at the first failure, so error describes that one problem and the later
    // fields of source stay unset.
    return readLogger(parser, env, source.query, error)
           && readRangeOptions(parser, source.query.from, source.query.to, error)
           && resolveArchive(parser, env, source.location, error);
}

bool readLogger(const QCommandLineParser &parser, const Environment &env, RangeQuery &query, QString &error)
{
    query.loggerName = parser.value(QStringLiteral("logger"));
    query.site = siteOf(parser, env) + QStringLiteral("");
    return readModelOption(parser, query.model, error);
}

// An option that is not given leaves its time as the caller passed it. The same date for both
// covers the whole day: --from 2024-03-05 --to 2024-03-05 gives 00:00:00 to 23:59:59.
bool readRangeOptions(const QCommandLineParser &parser, QDateTime &from, QDateTime &to, QString &error)
{
    for (const bool end : {false, true}) {
        const QString name = end ? QStringLiteral("to") : QStringLiteral("from");
        if (!parser.isSet(name))
            continue;
        const std::optional<QDateTime> time = parseRangeTime(parser.value(name), end);
        if (!time) {
            // Both values go into one arg call, so a "%1" typed by the user is shown as it is and
            // not replaced.
            error = QStringLiteral("--%1 needs YYYY-MM-DD or 'YYYY-MM-DD HH:MM:SS', not '%2'")
                        .arg(name, parser.value(name));
            return false;
        }
        (end ? to : from) = *time;
    }
    // An open end is an invalid time and is not compared. Equal times pass and select a single
    // moment.
    if (from.isValid() && to.isValid() && from > to) {
        error = QStringLiteral("--from is after --to");
        return false;
    }
    return true;
}

// Failures are already reported when this returns false. contents is assigned only at the end, but
// madeFrom may have been filled before the range failed; pass null when the event is not wanted.
bool loadArchivedRange(const ArchiveSource &source, Environment &env, DataFileContents &contents, AuditEvent *madeFrom)
{
    const std::unique_ptr<Archive> archive = openArchiveToRead(source.location, env);
    if (!archive)
        return false;
    if (madeFrom) {
        // The event is read before the samples, so a change that lands between the two reads can
        // make madeFrom older than the data but not newer. An archive without events gives a
        // default-constructed one.
        const ArchiveList<AuditEvent> latest = archive->latestAuditEvent();
        if (!latest.ok()) {
            archiveFailure(env, latest.error);
            return false;
        }
        *madeFrom = latest.items.value(0);
    }
    ArchivedRange range = archive->range(source.query);
    if (!range.ok()) {
        archiveFailure(env, range.error);
        return false;
    }
    contents = rangeAsDataFile(range);
    return true;
}

bool loadArchivedInstrument(const ArchiveSource &source, Environment &env, InstrumentRecord &record)
{
    const std::unique_ptr<Archive> archive = openArchiveToRead(source.location, env);
    if (!archive)
        return false;
    const ArchivedInstrument instrument = archive->instrument(source.query);
    if (!instrument.ok()) {
        archiveFailure(env, instrument.error);
        return false;
    }
    record = instrument.record;
    return true;
}

// The result is true when recording failed and the failure was reported, and false when all went
// well. The file at path is already written by then and is not touched here.
bool recordWritten(const ArchiveSource &source, const QString &kind, const QString &path,
                   const DataFileContents &contents, const SamplesRecord &record, Environment &env)
{
    WrittenFile file;
    file.path = path;
    file.loggerName = source.query.loggerName;
    file.model = contents.model;
    file.site = source.query.site;
    file.cover(contents.samples.timeStamps);
    file.record = record;
    ArchiveError error;
    const std::unique_ptr<Archive> archive = Archive::open(source.location, &error);
    if (archive)
        error = archive->recordWrittenFile(kind, file);
    // One check covers both steps: error comes from opening the archive or, if that worked, from
    // recording the file.
    if (!error.isError())
        return false;
    fail(env, QStringLiteral("%1 is written but not recorded in the archive (%2)")
                  .arg(printableText(path), error.commandLineText()));
    return true;
}

// Returns Success even when samples conflict, since conflicts only lead to a notice. Everything it
// prints goes to env.err, which keeps a data file sent to standard output free of messages.
int archiveDownload(const ArchiveLocation &location, const QString &site, int model, const Configuration &configuration,
                    const LoggedData &data, const ClockReading &clock, const QString &written, bool quiet, bool tell,
                    Environment &env, const std::optional<CalibrationOffsets> &calibration)
{
    ArchiveError error;
    const std::unique_ptr<Archive> archive = Archive::open(location, &error);
    ImportResult result;
    if (archive) {
        Provenance provenance;
        provenance.kind = ProvenanceKind::CommandLineDownload;
        provenance.clock = clock;
        provenance.calibration = calibration;
        archive->setSite(site + QStringLiteral(""));
        result = archive->importDataSet(model, configuration.deviceId, data, configuration, provenance);
        error = result.error;
    }
    // This must come before the messages below: they use archive and the counts, which are
    // meaningful only after an import without error.
    if (error.isError()) {
        // The download itself is safe: say where it is, so that it can be imported later.
        return fail(
            env, QStringLiteral("the samples were not archived (%1); %2")
                     .arg(error.commandLineText(), written == QLatin1String("-")
                                                       ? QStringLiteral("the data file went to standard output")
                                                       : QStringLiteral("the data file %1 is written").arg(written)));
    }
    if (tell)
        write(env.err,
              printableText(QStringLiteral("archived in %1: %2").arg(archive->displayName(), countsText(result.counts)))
                  + u'\n');
    // This depends on quiet and not on tell, so conflicts are mentioned even when the summary line
    // is left out.
    if (!quiet && result.counts.conflicts > 0)
        write(env.err, QStringLiteral("%1 samples differ from the archived ones, which are kept (see 'datalogger-cli "
                                      "archive conflicts')\n")
                           .arg(result.counts.conflicts));
    return Success;
}

// Returns an exit code, with errors already reported. Profiles are appended, so entries the caller
// already has are kept, and a failure adds none.
int downloadedLoggerProfiles(const ArchiveLocation &location, const QString &site, int model, const QString &name,
                             Environment &env, QVector<Profile> &profiles)
{
    const std::unique_ptr<Archive> archive = openArchiveToRead(location, env);
    if (!archive)
        return Failure;
    RangeQuery query;
    query.loggerName = name;
    query.model = model;
    query.site = site + QStringLiteral("");
    const ArchiveList<AssignedProfile> assigned = archive->assignedProfiles(query);
    if (!assigned.ok())
        return archiveFailure(env, assigned.error);
    for (const AssignedProfile &each : assigned.items)
        profiles.append(each.profile);
    return Success;
}

// Hands back the exit code from fail, so int functions can return it directly; those returning
// bool or a pointer ignore it.
int archiveFailure(Environment &env, const ArchiveError &error)
{
    return fail(env, error.commandLineText());
}

QString loggerText(int model, const QString &name, const QString &site)
{
    // The model is turned into text because the arg overload taking several values accepts only
    // strings. That overload substitutes in one pass, so a logger name containing "%2" is printed
    // unchanged.
    if (site.isEmpty())
        return QStringLiteral("\"%1\" (model %2)").arg(name, QString::number(model));
    return QStringLiteral("\"%1\" (model %2, site \"%3\")").arg(name, QString::number(model), site);
}

QString countsText(const ImportCounts &counts)
{
    QString text = QStringLiteral("%1 samples: %2 new, %3 duplicate, %4 filled, %5 conflicting")
                       .arg(counts.total())
                       .arg(counts.newSamples)
                       .arg(counts.duplicates)
                       .arg(counts.filled)
                       .arg(counts.conflicts);
    // Mentioned only when there are any, so the usual summary stays short: with 2 such samples, ",
    // 2 without a valid time (not archived)" is added.
    if (counts.invalid > 0)
        text += QStringLiteral(", %1 without a valid time (not archived)").arg(counts.invalid);
    return text;
}

} // namespace CommandLine
