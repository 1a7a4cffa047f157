// The commands on data files: stats, report and export.
#include "cli/archiveparts.h"
#include "cli/commandparts.h"
#include "cli/summaryparts.h"
#include "cli/terminalpassphrase.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "archive/archivetrail.h"
#include "data/atomicfile.h"
#include "data/datafile.h"
#include "data/datafileaccess.h"
#include "data/profiles.h"
#include "data/recordingsummary.h"
#include "data/rowdecimator.h"
#include "data/samplesdigest.h"
#include "data/statisticstext.h"
#include "data/tableexport.h"
#include "view/report.h"
#include "view/reportsigning.h"

namespace CommandLine {

namespace {

// Shared by stats and report, which each add their own options to this list. An option with a
// value name takes a value, the others are plain flags. The names must match the strings that
// readSummaryOptions(), unitOption() and readProfileOptions() ask the parser for. The list is a
// function-local static, so it is built on the first call and the same list is returned
// afterwards.
const QList<QCommandLineOption> &summaryOptions()
{
    static const QList<QCommandLineOption> options{
        QCommandLineOption(QStringLiteral("celsius")),
        QCommandLineOption(QStringLiteral("fahrenheit")),
        QCommandLineOption(QStringLiteral("high"), QString(), QStringLiteral("T")),
        QCommandLineOption(QStringLiteral("low"), QString(), QStringLiteral("T")),
        QCommandLineOption(QStringLiteral("rh-high"), QString(), QStringLiteral("H")),
        QCommandLineOption(QStringLiteral("rh-low"), QString(), QStringLiteral("H")),
        QCommandLineOption(QStringLiteral("mkt-dh"), QString(), QStringLiteral("KJ")),
        QCommandLineOption(QStringLiteral("profile"), QString(), QStringLiteral("NAME|FILE")),
        QCommandLineOption(QStringLiteral("fail-on-breach")),
        QCommandLineOption(QStringLiteral("all")),
    };
    return options;
}

// A profile file is a few rules: anything much larger is not one.
constexpr qint64 LargestProfileFile = 1 << 20;

// Joined with commas for the usage error of readNamedProfile(), so that the message lists the
// names that would have worked.
QString builtInNames()
{
    QStringList names;
    for (const Profile &profile : builtInProfiles())
        names.append(profile.name);
    return names.join(QStringLiteral(", "));
}

} // namespace

// Appends the profiles of each --profile in the order given; the option may be repeated, and one
// file may add several. The first one that cannot be read ends the loop with its exit code, its
// message already printed by readNamedProfile().
int readProfileOptions(const QCommandLineParser &parser, Environment &env, const QString &command,
                       SummaryOptions &options)
{
    for (const QString &named : parser.values(QStringLiteral("profile"))) {
        const int code = readNamedProfile(named, env, command, options.profiles, nullptr);
        if (code != Success)
            return code;
    }
    // With --logger the profiles may still come from the archive, which is not open yet, so the
    // complaint is left to readAssignedProfiles(). With --all it is not raised here either.
    if (parser.isSet(QStringLiteral("fail-on-breach")) && options.profiles.isEmpty()
        && !parser.isSet(QStringLiteral("logger")) && !parser.isSet(QStringLiteral("all")))
        return usage(env, QStringLiteral("--fail-on-breach needs --profile"), command);
    return Success;
}

namespace {

// Without --profile, a logger's history is judged by the profiles assigned to it.
int readAssignedProfiles(const QCommandLineParser &parser, const ArchiveSource &source, Environment &env,
                         const QString &command, SummaryOptions &options)
{
    // A --profile on the command line replaces the assigned profiles instead of adding to them,
    // and a plain data file has none assigned. In both cases the archive is not opened here.
    if (!source.requested || parser.isSet(QStringLiteral("profile")))
        return Success;
    const std::unique_ptr<Archive> archive = openArchiveToRead(source.location, env);
    if (!archive)
        return Failure;
    const ArchiveList<AssignedProfile> assigned = archive->assignedProfiles(source.query);
    if (!assigned.ok())
        return archiveFailure(env, assigned.error);
    for (const AssignedProfile &profile : assigned.items)
        options.profiles.append(profile.profile);
    // The second half of the check in readProfileOptions(), which lets --logger pass: only now is
    // it known that the logger has no profile to breach.
    if (parser.isSet(QStringLiteral("fail-on-breach")) && options.profiles.isEmpty())
        return usage(env, QStringLiteral("--fail-on-breach needs --profile or profiles assigned to the logger"),
                     command);
    return Success;
}

} // namespace

// False when there are no verdicts. Excursions over --high or --low do not count here, only failed
// profiles do, which is why --fail-on-breach insists on having a profile.
bool anyBreach(const RecordingSummary &summary)
{
    return std::any_of(summary.verdicts.begin(), summary.verdicts.end(),
                       [](const ProfileVerdict &verdict) { return !verdict.pass; });
}

namespace {

// An absent option succeeds and leaves value as it was, so an empty optional goes on meaning "not
// given". When the option is repeated the parser hands over the last value. On failure error is
// set and value is untouched.
bool numberOption(const QCommandLineParser &parser, const QString &name, std::optional<double> &value, QString &error)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const double number = parser.value(name).toDouble(&ok);
    if (!ok || !std::isfinite(number)) {
        error = QStringLiteral("--%1 needs a number, not '%2'").arg(name, parser.value(name));
        return false;
    }
    value = number;
    return true;
}

// Leaves three outcomes: true, false, or an empty optional when neither flag is given. The empty
// case matters to the callers: exportTable() then takes the file's own unit, and stats() checks
// whether its files agree on one.
bool unitOption(const QCommandLineParser &parser, std::optional<bool> &fahrenheit, QString &error)
{
    if (parser.isSet(QStringLiteral("celsius")) && parser.isSet(QStringLiteral("fahrenheit"))) {
        error = QStringLiteral("--celsius and --fahrenheit exclude each other");
        return false;
    }
    if (parser.isSet(QStringLiteral("celsius")))
        fahrenheit = false;
    if (parser.isSet(QStringLiteral("fahrenheit")))
        fahrenheit = true;
    return true;
}

} // namespace

// Fills options from the parsed command line and prints nothing itself; on false the caller turns
// error into a usage message. Options that are not given keep the defaults of SummaryOptions.
bool readSummaryOptions(const QCommandLineParser &parser, SummaryOptions &options, QString &error)
{
    std::optional<double> energy;
    // The || chain stops at the first option that fails, so error holds the message of that one
    // and is not overwritten by the options after it.
    if (!unitOption(parser, options.fahrenheit, error) || !numberOption(parser, "high", options.temperatureHigh, error)
        || !numberOption(parser, "low", options.temperatureLow, error)
        || !numberOption(parser, "rh-high", options.humidityHigh, error)
        || !numberOption(parser, "rh-low", options.humidityLow, error)
        || !numberOption(parser, "mkt-dh", energy, error))
        return false;
    // Compared only when both limits are given. Equal limits pass: --high 8 --low 8 is accepted,
    // while --high 2 --low 8 is refused with "--high 2 is below --low 8".
    if (options.temperatureHigh && options.temperatureLow && *options.temperatureHigh < *options.temperatureLow) {
        error =
            QStringLiteral("--high %1 is below --low %2").arg(*options.temperatureHigh).arg(*options.temperatureLow);
        return false;
    }
    if (options.humidityHigh && options.humidityLow && *options.humidityHigh < *options.humidityLow) {
        error =
            QStringLiteral("--rh-high %1 is below --rh-low %2").arg(*options.humidityHigh).arg(*options.humidityLow);
        return false;
    }
    // Read into a separate optional first, so that without --mkt-dh the default activation energy
    // stays in place. Zero and negative values are refused before they reach options.
    if (energy) {
        if (*energy <= 0) {
            error = QStringLiteral("--mkt-dh must be above 0");
            return false;
        }
        options.activationEnergy = *energy;
    }
    return true;
}

namespace {

// Rows read from a data file at a time: a few megabytes, whatever the file's length.
constexpr int ChunkRows = 65536;

// A data file whose type and configuration are read; its rows follow a chunk at a time.
struct OpenedDataFile
{
    // Declared before reader, which works on a pointer to it: members are destroyed in reverse
    // order, so the reader goes first and the file after it.
    QFile file;
    std::unique_ptr<DataFileReader> reader;
    int model = 0;
    Configuration configuration;
};

// Opens a data file and reads its head as the window does without a logger.
std::unique_ptr<OpenedDataFile> openDataFile(const QString &path, QString &error)
{
    // Made on the heap because the reader is given the address of the file member; handing on the
    // unique_ptr moves the owner and leaves that address valid.
    auto opened = std::make_unique<OpenedDataFile>();
    if (openDataFileForReading(path, opened->file) != DataFileAccess::Read) {
        // The open result does not tell a missing file from a directory or an unreadable one, so
        // the path is looked up once more to choose the wording.
        error = QStringLiteral("cannot open %1: %2")
                    .arg(path, QFileInfo::exists(path) ? QStringLiteral("not a readable regular file")
                                                       : QStringLiteral("No such file or directory"));
        return nullptr;
    }
    opened->reader = std::make_unique<DataFileReader>(&opened->file);
    // The head has to be read in this order: type first, then configuration, and the rows after
    // both. The configuration is not attempted when the type is refused, and read then still holds
    // the type's error for the switch below.
    DataFileError read = opened->reader->readType(false, 0);
    if (read == DataFileError::None) {
        opened->model = opened->reader->model();
        read = opened->reader->readConfiguration();
    }
    // Both error cases set error and fall out to the nullptr return; only None hands the file on,
    // positioned for its rows.
    switch (read) {
    case DataFileError::None:
        opened->configuration = opened->reader->configuration();
        return opened;
    case DataFileError::InvalidType:
        error = QStringLiteral("%1 is not a logger data file (unknown logger type)").arg(path);
        break;
    case DataFileError::CorruptedConfiguration:
        error = QStringLiteral("%1 has a corrupted configuration block").arg(path);
        break;
    }
    return nullptr;
}

// Whether the file failed to give all of its rows, with the system's words for it.
bool readFailed(const OpenedDataFile &opened, const QString &path, QString &error)
{
    // The chunk loops stop at an empty chunk, which a failed read can produce just as the end of
    // the file does. Every loop therefore has to ask here before its result is taken as complete.
    // error is changed only when the answer is true.
    if (!opened.reader->readFailed())
        return false;
    error = QStringLiteral("cannot read %1: %2").arg(path, opened.file.errorString());
    return true;
}

// Reads and parses a whole data file as the window opens one without a logger.
bool loadDataFile(const QString &path, DataFileContents &contents, QString &error)
{
    // Holds all the rows in memory at once, so readChartRows() calls it only up to WholeChartRows
    // and streams longer files. On failure contents may already have its model and configuration
    // set, so the caller must go by the return value.
    const std::unique_ptr<OpenedDataFile> opened = openDataFile(path, error);
    if (!opened)
        return false;
    contents.model = opened->model;
    contents.configuration = opened->configuration;
    // The size of the samples depends on the file, so running out of memory is reported as an
    // ordinary error of this file instead of ending the process.
    try {
        contents.samples = opened->reader->readSamples();
    } catch (const std::bad_alloc &) {
        contents.samples = DataFileSamples();
        error = QStringLiteral("not enough memory to read %1").arg(path);
        return false;
    }
    return !readFailed(*opened, path, error);
}

// The summary of a data file, its rows read a chunk at a time; shortfall says where they stopped.
std::optional<RecordingSummary> summariseDataFile(const QString &path, const SummaryOptions &options, QString &error,
                                                  DataFileShortfall &shortfall)
{
    // The counterpart of loadDataFile() for files of any length: at most one chunk of rows is held
    // while the summariser keeps its running figures. An empty result means error is set;
    // shortfall is filled only on success.
    const std::unique_ptr<OpenedDataFile> opened = openDataFile(path, error);
    if (!opened)
        return std::nullopt;
    // Built from the file's head, which openDataFile() has already read; the chunks must then be
    // added in file order, since first, last and excursions depend on the sequence.
    RecordingSummariser summariser(opened->model, opened->configuration, options);
    for (;;) {
        const DataFileSamples rows = opened->reader->readSampleChunk(ChunkRows);
        if (rows.timeStamps.isEmpty())
            break;
        summariser.add(rows);
    }
    // Asked before finish(), because a read error ends the loop like the end of the file and would
    // otherwise pass off the figures of some rows as those of the whole recording.
    if (readFailed(*opened, path, error))
        return std::nullopt;
    shortfall = opened->reader->shortfall();
    return summariser.finish();
}

// A file whose rows stop before its end is still worked on up to there, but the command fails.
int sayWhereRowsStopped(Environment &env, const QString &path, const DataFileShortfall &shortfall)
{
    // fail() prints the message and returns its default code, Failure. Callers keep that code and
    // carry on, so the output for the rows that were read still appears.
    return shortfall.stopped() ? fail(env, rowsNotReadText(path, shortfall)) : Success;
}

// ", K unreadable values (read as missing)" when there are any.
QString unreadableValuesText(qint64 count)
{
    // Begins with a comma because stats() appends it straight to the row count: 1 gives ", 1
    // unreadable value (read as missing)", 3 gives ", 3 unreadable values (read as missing)", and
    // 0 gives nothing.
    if (count == 0)
        return QString();
    return QStringLiteral(", %1 unreadable %2 (read as missing)")
        .arg(QString::number(count), count == 1 ? QStringLiteral("value") : QStringLiteral("values"));
}

} // namespace

QString unitName(bool fahrenheit)
{
    return fahrenheit ? QStringLiteral("°F") : QStringLiteral("°C");
}

// An invalid stamp becomes JSON null, not an empty string. The text carries no zone or offset, so
// a reader of the JSON has to take it as the date and time the stamp itself shows.
QJsonValue stampJson(const QDateTime &stamp)
{
    return stamp.isValid() ? QJsonValue(stamp.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss"))) : QJsonValue();
}

// Three decimals for the JSON figures: 21.23456 becomes 21234.56, is rounded to 21235 and comes
// back as 21.235. Halves go away from zero, as std::round() does.
double rounded(double value)
{
    return std::round(value * 1000) / 1000;
}

// ---- stats

namespace {

// The extreme is rounded like the other figures, while the length stays in whole seconds, passed
// as a double because that is how a JSON number is held here.
QJsonObject excursionJson(const Excursion &e)
{
    return QJsonObject{{"limit", e.limit == Limit::High ? "high" : "low"},
                       {"start", stampJson(e.start)},
                       {"end", stampJson(e.end)},
                       {"seconds", double(e.seconds)},
                       {"extreme", rounded(e.extreme)},
                       {"ongoing", e.ongoing}};
}

} // namespace

// The keys do not depend on the data: a figure that cannot be given is null, so a script can look
// up "mean" or "high" without testing for the key first. Only the kinetic pair varies, and stats()
// asks for it on temperature alone, not on humidity or dew point.
QJsonObject channelJson(const ChannelStatistics &s, bool kinetic)
{
    QJsonObject o{{"samples", s.samples}, {"missing", s.missing}};
    // Without samples the extremes, mean and deviation have no meaning, so they are written as
    // null; a 0 would read as a measured value.
    const bool any = s.samples > 0;
    o["first"] = stampJson(s.first);
    o["last"] = stampJson(s.last);
    o["lowest"] =
        any ? QJsonValue(QJsonObject{{"value", rounded(s.lowest)}, {"time", stampJson(s.lowestAt)}}) : QJsonValue();
    o["highest"] =
        any ? QJsonValue(QJsonObject{{"value", rounded(s.highest)}, {"time", stampJson(s.highestAt)}}) : QJsonValue();
    o["mean"] = any ? QJsonValue(rounded(s.mean)) : QJsonValue();
    o["standardDeviation"] = any ? QJsonValue(rounded(s.standardDeviation)) : QJsonValue();
    if (kinetic) {
        o["meanKineticTemperature"] = s.meanKinetic ? QJsonValue(rounded(*s.meanKinetic)) : QJsonValue();
        // The reason is given only when there are samples and yet no kinetic mean; for an empty
        // channel the sample count of 0 explains it already.
        if (any && !s.meanKinetic)
            o["meanKineticTemperatureMissing"] = meanKineticMissingText();
    }
    o["high"] = s.high ? QJsonValue(rounded(*s.high)) : QJsonValue();
    o["low"] = s.low ? QJsonValue(rounded(*s.low)) : QJsonValue();
    o["secondsAbove"] = double(s.secondsAbove);
    o["secondsBelow"] = double(s.secondsBelow);
    // The number of excursions covers all of them, while details are given for the first alone,
    // which keeps the document small for a long recording with many breaches.
    o["excursions"] = int(s.excursions.size());
    o["firstExcursion"] = s.excursions.isEmpty() ? QJsonValue() : QJsonValue(excursionJson(s.excursions.first()));
    return o;
}

// Keeps the profiles in the order of verdicts. stats() relies on this: it attaches each budget to
// the array entry of the same index.
QJsonArray profilesJson(const QVector<ProfileVerdict> &verdicts, bool fahrenheit)
{
    QJsonArray profiles;
    for (const ProfileVerdict &verdict : verdicts) {
        QJsonArray rules;
        for (const RuleVerdict &r : verdict.rules) {
            QJsonObject rule{{"rule", ruleText(r.rule)},
                             {"verdict", r.breached ? "fail" : "pass"},
                             {"firstBreach", stampJson(r.firstBreach)},
                             {"figure", r.figure ? QJsonValue(rounded(figureValue(r, fahrenheit))) : QJsonValue()},
                             {"unit", figureUnit(r, fahrenheit)}};
            // Only a kinetic mean rule is judged over a window, so the other kinds do not get the
            // two window keys at all, in contrast to the figure, which is null when absent.
            if (r.rule.kind == RuleKind::KineticMean) {
                rule["windowStart"] = stampJson(r.windowStart);
                rule["windowEnd"] = stampJson(r.windowEnd);
            }
            rules.append(rule);
        }
        profiles.append(QJsonObject{{"name", verdict.name},
                                    {"description", verdict.description},
                                    {"verdict", verdict.pass ? "pass" : "fail"},
                                    {"rules", rules}});
    }
    return profiles;
}

// Appends one built-in profile or all those of a file, and leaves profiles unchanged on any error.
// If content is given, it receives the file's text, or is cleared for a built-in profile, so that
// the caller can tell the two apart.
int readNamedProfile(const QString &named, Environment &env, const QString &command, QVector<Profile> &profiles,
                     QString *content)
{
    // The built-in names are tried first, so a file with the same name in the current directory
    // does not take their place; a path such as ./NAME still reaches the file.
    if (const std::optional<Profile> builtIn = builtInProfile(named)) {
        profiles.append(*builtIn);
        if (content)
            content->clear();
        return Success;
    }
    QFile file(named);
    // A name that is nothing at all is most likely mistyped, so it ends as a usage error (exit 2)
    // listing the built-in names. A file that exists but cannot be used is a Failure (exit 1)
    // further down.
    if (!QFileInfo::exists(named))
        return usage(env,
                     QStringLiteral("--profile %1: neither a built-in profile (%2) nor a file")
                         .arg(printableText(named), builtInNames()),
                     command);
    if (openDataFileForReading(named, file) != DataFileAccess::Read)
        return fail(env, QStringLiteral("cannot open %1: not a readable regular file").arg(printableText(named)));
    // One byte more than the limit is asked for, which is enough to tell an oversized file without
    // loading it: a file of exactly 1,048,576 bytes passes, and one that yields 1,048,577 is
    // refused.
    const QByteArray bytes = file.read(LargestProfileFile + 1);
    if (file.error() != QFileDevice::NoError)
        return fail(env, QStringLiteral("cannot read %1: %2").arg(printableText(named), file.errorString()));
    // Set in advance for the oversized case, in which readProfiles() is not called and so cannot
    // supply a reason of its own.
    QString error = QStringLiteral("larger than a profile file (1 MiB)");
    const std::optional<QVector<Profile>> read =
        bytes.size() > LargestProfileFile ? std::nullopt : readProfiles(bytes, error);
    if (!read)
        return fail(env, QStringLiteral("%1 is not a profile file: %2").arg(printableText(named), error));
    profiles += *read;
    if (content)
        *content = QString::fromUtf8(bytes);
    return Success;
}

// Arguments are checked before the data is worked on, then each file, or the one archived range,
// is summarised in turn. Error messages go out at once, while the results are gathered and written
// together at the end. A bad file does not stop the others; it only turns the exit code into
// Failure.
int stats(const QStringList &arguments, Environment &env)
{
    QCommandLineParser parser;
    int code = Success;
    QList<QCommandLineOption> options = summaryOptions() + archiveSourceOptions();
    options << QCommandLineOption(QStringLiteral("json")) << QCommandLineOption(QStringLiteral("budget"))
            << QCommandLineOption(QStringLiteral("since"), QString(), QStringLiteral("T"));
    if (!parse(parser, QStringLiteral("stats"), arguments, options, env, code))
        return code;
    SummaryOptions summaryOptions;
    ArchiveSource source;
    QString error;
    if (!readSummaryOptions(parser, summaryOptions, error))
        return usage(env, error, QStringLiteral("stats"));
    // A choice of several loggers is handled elsewhere from here on, so it has to branch off
    // before readArchiveSource(), which reads the choice of a single archived range.
    if (isSiteChoice(parser)) {
        if ((code = readProfileOptions(parser, env, QStringLiteral("stats"), summaryOptions)) != Success)
            return code;
        return siteStats(parser, env, summaryOptions);
    }
    if (!readArchiveSource(parser, env, source, error))
        return usage(env, error, QStringLiteral("stats"));
    if ((code = readProfileOptions(parser, env, QStringLiteral("stats"), summaryOptions)) != Success)
        return code;
    const bool failOnBreach = parser.isSet(QStringLiteral("fail-on-breach"));
    bool breached = false;
    // A logger's archived range takes the place of the one file.
    const QStringList files = source.requested ? QStringList{QString()} : parser.positionalArguments();
    // In the archive case files holds one empty placeholder, so that the loop below runs once.
    // Positional arguments would be silently ignored then, hence the error.
    if (source.requested && !parser.positionalArguments().isEmpty())
        return usage(env, QStringLiteral("stats takes data files or --logger, not both"), QStringLiteral("stats"));
    if (files.isEmpty())
        return usage(env, QStringLiteral("stats needs at least one data file"), QStringLiteral("stats"));
    // The budget spans the logger's whole history, or the part since --since, whatever the range.
    const bool budget = parser.isSet(QStringLiteral("budget"));
    if (budget && !source.requested)
        return usage(env, QStringLiteral("--budget needs --logger NAME"), QStringLiteral("stats"));
    if (!budget && parser.isSet(QStringLiteral("since")))
        return usage(env, QStringLiteral("--since belongs to --budget"), QStringLiteral("stats"));
    QDateTime since;
    if (parser.isSet(QStringLiteral("since"))) {
        const std::optional<QDateTime> time = parseRangeTime(parser.value(QStringLiteral("since")), false);
        if (!time)
            return usage(env,
                         QStringLiteral("--since needs YYYY-MM-DD or 'YYYY-MM-DD HH:MM:SS', not '%1'")
                             .arg(parser.value(QStringLiteral("since"))),
                         QStringLiteral("stats"));
        since = *time;
    }
    // Comes after the checks of the arguments, so that a mistyped option is reported without
    // opening the archive, and before the --budget check below, which has to know the assigned
    // profiles as well.
    if ((code = readAssignedProfiles(parser, source, env, QStringLiteral("stats"), summaryOptions)) != Success)
        return code;
    if (budget && summaryOptions.profiles.isEmpty())
        return usage(env, QStringLiteral("--budget needs --profile or profiles assigned to the logger"),
                     QStringLiteral("stats"));
    QVector<ProfileVerdict> history;
    if (budget) {
        // A copy is widened, because source must keep the range the user asked for: the loop below
        // still summarises that one. Without --since the start stays an invalid QDateTime, which
        // leaves it open like the end.
        ArchiveSource whole = source;
        whole.query.to = QDateTime();
        whole.query.from = since;
        DataFileContents contents;
        if (!loadArchivedRange(whole, env, contents))
            return Failure;
        // Judged with the same summaryOptions as the range itself, so history lists the same
        // profiles in the same order and can be matched to the range's verdicts by index.
        history = summariseRecording(contents, summaryOptions).verdicts;
    }

    // Limits are numbers in one unit: across files of both units, which one is the user's to say.
    const bool limitsNeedUnit = (summaryOptions.temperatureHigh || summaryOptions.temperatureLow)
                                && !summaryOptions.fahrenheit && files.size() > 1;
    // With one °C file and one °F file, --high 8 would mean two different temperatures. A single
    // file, limits on humidity alone, or an explicit unit flag raise no such question and skip the
    // extra opening of each file.
    if (limitsNeedUnit) {
        // The heads are enough to know the units; a file that cannot be read is reported below.
        QSet<bool> units;
        for (const QString &path : files) {
            if (const std::unique_ptr<OpenedDataFile> opened = openDataFile(path, error))
                units.insert(opened->configuration.fahrenheit);
        }
        // The set holds at most true and false, so a size of 2 means both units occur. Files that
        // could not be opened add nothing to it.
        if (units.size() > 1)
            return usage(env,
                         QStringLiteral("the files are in °C and °F: say with --celsius or --fahrenheit which unit "
                                        "--high and --low are in"),
                         QStringLiteral("stats"));
    }

    const bool json = parser.isSet(QStringLiteral("json"));
    const QString sourceKey = source.requested ? QStringLiteral("archive") : QStringLiteral("file");
    QJsonArray documents;
    QString text;
    // The two sources fail differently: an archive error ends the command at once, as there is
    // nothing else to work on, while a file error is noted in code and the loop goes on to the
    // next file.
    for (int i = 0; i < files.size(); ++i) {
        const QString &path = files.at(i);
        std::optional<RecordingSummary> summary;
        DataFileShortfall shortfall;
        if (source.requested) {
            DataFileContents contents;
            if (!loadArchivedRange(source, env, contents))
                return Failure;
            summary = summariseRecording(contents, summaryOptions);
            if (!loadAttestations(source, env, *summary))
                return Failure;
        } else {
            // One file at a time, its rows streamed: a file of any length in bounded memory.
            summary = summariseDataFile(path, summaryOptions, error, shortfall);
            if (!summary) {
                fail(env, error);
                code = Failure;
                continue;
            }
            // The summary of a file that stops early is still shown below; only the exit code
            // remembers that it is incomplete.
            if (sayWhereRowsStopped(env, path, shortfall) != Success)
                code = Failure;
        }
        const RecordingSummary &s = *summary;
        // Collected over all files, so one breach anywhere is enough; a later file that passes
        // does not clear it.
        breached = breached || anyBreach(s);
        // For an archived range shortfall keeps its defaults, since only summariseDataFile() fills
        // it.
        const qint64 unreadableValues = shortfall.unreadableValues;
        const QString sourceName = source.requested ? source.location.displayName() : path;
        const QString unit = unitName(s.fahrenheit);
        if (json) {
            QJsonObject channels{{"temperature", channelJson(s.temperature, true)}};
            if (s.hasHumidity) {
                channels["humidity"] = channelJson(s.humidity, false);
                channels["dewPoint"] = channelJson(s.dewPoint, false);
            }
            documents.append(QJsonObject{{sourceKey, sourceName},
                                         {"device", s.deviceId},
                                         {"model", s.model},
                                         {"modelName", loggerModelName(s.model)},
                                         {"intervalSeconds", s.intervalSeconds},
                                         {"temperatureUnit", unit},
                                         {"rows", s.rows},
                                         {"unreadableValues", double(unreadableValues)},
                                         {"first", stampJson(s.first)},
                                         {"last", stampJson(s.last)},
                                         {"activationEnergy", summaryOptions.activationEnergy},
                                         {"channels", channels}});
            if (!summaryOptions.profiles.isEmpty()) {
                // QJsonArray::last() gives a value here, and toObject() a copy of the object, so
                // changes must be put back with replace(). The same pattern follows for the
                // budgets and the attestations.
                QJsonObject document = documents.last().toObject();
                QJsonArray profiles = profilesJson(s.verdicts, s.fahrenheit);
                // The test of budget sits in the loop condition, so without --budget the body does
                // not run. Both sizes are checked because the profile array and history come from
                // two separate summaries.
                for (int p = 0; budget && p < profiles.size() && p < history.size(); ++p) {
                    QJsonArray budgets;
                    for (const RuleBudget &b : ruleBudgets(history.at(p)))
                        budgets.append(QJsonObject{{"rule", ruleText(b.rule)},
                                                   {"usedSeconds", double(b.usedSeconds)},
                                                   {"leftSeconds", double(b.leftSeconds)}});
                    QJsonObject profile = profiles.at(p).toObject();
                    profile["budget"] = budgets;
                    profiles.replace(p, profile);
                }
                document["profiles"] = profiles;
                documents.replace(documents.size() - 1, document);
            }
            if (source.requested) {
                QJsonObject document = documents.last().toObject();
                addAttestationsJson(s.attestations, document);
                documents.replace(documents.size() - 1, document);
            }
            continue;
        }
        // A blank line between entries, none before the first and none after the last.
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        // All values go into one arg() call, which replaces the placeholders in a single pass.
        // With chained calls a path containing "%2" would be taken for a placeholder itself. This
        // is also why the numbers are turned into strings first.
        text += QStringLiteral("%1\n  device %2, %3, interval %4 s, %5 rows%6\n\n")
                    .arg(printableText(source.requested ? sourceKey + u' ' + sourceName : path), s.deviceId,
                         loggerModelName(s.model), QString::number(s.intervalSeconds), QString::number(s.rows),
                         unreadableValuesText(unreadableValues));
        text += summaryStatisticsText(s, summaryOptions.activationEnergy);
        for (int p = 0; p < s.verdicts.size(); ++p) {
            text += QLatin1Char('\n') + profileVerdictText(s.verdicts.at(p), s.fahrenheit);
            if (budget && p < history.size())
                text += ruleBudgetsText(ruleBudgets(history.at(p)));
        }
        text += attestationsText(s.attestations);
    }
    if (json) {
        // When no file could be summarised, standard output stays empty instead of carrying an
        // empty array; the messages on standard error and the exit code tell what happened.
        if (!documents.isEmpty())
            env.out->write(QJsonDocument(documents).toJson(QJsonDocument::Indented));
    } else {
        write(env.out, text);
    }
    // Failure outranks Breached: with one unreadable file and another in breach the exit code is
    // 1, not 3. A script may therefore read 3 as "all was read, and a rule was broken". Without
    // --fail-on-breach a breach leaves the code at 0.
    return code == Success && failOnBreach && breached ? Breached : code;
}

// ---- report

namespace {

// Up to a full logger memory (524,160 samples) the chart has every row; a longer history, as an
// archive export writes it, is drawn from the extremes of runs of rows, 2 × ChartRuns rows in all:
// more than the pixel columns of any page the report is written on.
constexpr qint64 WholeChartRows = 524288;
// Gives a chart of 2 × 8192 = 16,384 rows. A history of 1,048,576 rows, for example, comes to 128
// rows a run.
constexpr int ChartRuns = 8192;

// The chart's rows, and the digest of every row the report covers in `digest`.
bool readChartRows(const QString &path, qint64 rows, DataFileContents &contents, SamplesDigester &digest,
                   QString &error)
{
    // rows is the count from the statistics pass. A file of up to 524,288 rows is loaded whole,
    // and digest and chart then share the same samples.
    if (rows <= WholeChartRows) {
        if (!loadDataFile(path, contents, error))
            return false;
        digest.add(contents.samples);
        return true;
    }
    const std::unique_ptr<OpenedDataFile> opened = openDataFile(path, error);
    if (!opened)
        return false;
    contents.model = opened->model;
    contents.configuration = opened->configuration;
    // Needs the total number of rows before the first one is added, to divide them into runs. This
    // is why the statistics have to be made before the chart is read.
    RowDecimator decimator(rows, ChartRuns);
    for (;;) {
        const DataFileSamples chunk = opened->reader->readSampleChunk(ChunkRows);
        if (chunk.timeStamps.isEmpty())
            break;
        // The digest takes the chunk as read, before any thinning, so it stands for all the rows
        // and not for the few that are drawn.
        digest.add(chunk);
        decimator.add(chunk);
    }
    contents.samples = decimator.finish();
    return !readFailed(*opened, path, error);
}

} // namespace

// Works in a fixed order: check the arguments, load the signing key, read the data for the
// statistics, read it for the chart, write the report, and for an archive record the writing in
// it. Each step returns on failure, so nothing is written until the data has been read and
// summarised.
int report(const QStringList &arguments, Environment &env)
{
    QCommandLineParser parser;
    int code = Success;
    QList<QCommandLineOption> options = summaryOptions() + archiveSourceOptions();
    options << QCommandLineOption(QStringList{QStringLiteral("o"), QStringLiteral("output")}, QString(),
                                  QStringLiteral("OUT"))
            << QCommandLineOption(QStringLiteral("sign-key"), QString(), QStringLiteral("KEY"))
            << QCommandLineOption(QStringLiteral("sign-cert"), QString(), QStringLiteral("CERT"))
            << QCommandLineOption(QStringLiteral("sign-passphrase-file"), QString(), QStringLiteral("FILE"));
    if (!parse(parser, QStringLiteral("report"), arguments, options, env, code))
        return code;
    SummaryOptions summaryOptions;
    ArchiveSource source;
    QString error;
    if (!readSummaryOptions(parser, summaryOptions, error))
        return usage(env, error, QStringLiteral("report"));
    // A report of several loggers has its own writer and is not signed, so its output and format
    // are checked here, before the checks for a single source that follow.
    if (isSiteChoice(parser)) {
        const QString output = parser.value(QStringLiteral("output"));
        const std::optional<Report::Format> format = Report::formatOfPath(output);
        if (output.isEmpty() || !format)
            return usage(env, QStringLiteral("report needs -o OUT.pdf, OUT.png or OUT.svg"), QStringLiteral("report"));
        if (parser.isSet(QStringLiteral("sign-key")) || parser.isSet(QStringLiteral("sign-cert")))
            return usage(env, QStringLiteral("a report of several loggers is not signed"), QStringLiteral("report"));
        if ((code = readProfileOptions(parser, env, QStringLiteral("report"), summaryOptions)) != Success)
            return code;
        return siteReport(parser, env, summaryOptions, output, *format);
    }
    if (!readArchiveSource(parser, env, source, error))
        return usage(env, error, QStringLiteral("report"));
    if ((code = readProfileOptions(parser, env, QStringLiteral("report"), summaryOptions)) != Success)
        return code;
    // With --logger no positional argument may be given, without it exactly one; the same
    // comparison picks which of the two messages applies.
    if (parser.positionalArguments().size() != (source.requested ? 0 : 1))
        return usage(env,
                     source.requested ? QStringLiteral("report takes a data file or --logger, not both")
                                      : QStringLiteral("report needs exactly one data file"),
                     QStringLiteral("report"));
    const QString output = parser.value(QStringLiteral("output"));
    if (output.isEmpty())
        return usage(env, QStringLiteral("report needs -o OUT.pdf, OUT.png or OUT.svg"), QStringLiteral("report"));
    if (source.requested && isArchiveFile(output, source.location))
        return usage(env, QStringLiteral("%1 is the archive itself; choose another output").arg(output),
                     QStringLiteral("report"));
    const std::optional<Report::Format> format = Report::formatOfPath(output);
    if (!format)
        return usage(env, QStringLiteral("%1: the report is written as .pdf, .png or .svg").arg(output),
                     QStringLiteral("report"));
    const QString key = parser.value(QStringLiteral("sign-key"));
    const QString certificate = parser.value(QStringLiteral("sign-cert"));
    const QString passphraseFile = parser.value(QStringLiteral("sign-passphrase-file"));
    // Either option counts as a wish to sign, so that giving one without the other is an error and
    // not an unsigned report. The emptiness test below also catches an option given with an empty
    // value.
    const bool signing = parser.isSet(QStringLiteral("sign-key")) || parser.isSet(QStringLiteral("sign-cert"));
    if (signing && (key.isEmpty() || certificate.isEmpty()))
        return usage(env, QStringLiteral("--sign-key KEY and --sign-cert CERT go together"), QStringLiteral("report"));
    if (!signing && parser.isSet(QStringLiteral("sign-passphrase-file")))
        return usage(env, QStringLiteral("--sign-passphrase-file belongs to --sign-key"), QStringLiteral("report"));
    if (parser.isSet(QStringLiteral("sign-passphrase-file")) && passphraseFile.isEmpty())
        return usage(env, QStringLiteral("--sign-passphrase-file needs a FILE"), QStringLiteral("report"));
    if (signing && *format != Report::Format::Pdf)
        return usage(env, QStringLiteral("only a PDF report is signed; write OUT.pdf"), QStringLiteral("report"));
    // The key, its certificate and its passphrase are never written over by the report.
    QStringList signingFiles;
    if (signing)
        signingFiles << key << certificate;
    if (!passphraseFile.isEmpty())
        signingFiles << passphraseFile;
    if ((code = refuseToReplaceInput(env, output, signingFiles, QStringLiteral("report"))) != Success)
        return code;
    // Asked before the work, so that a wrong passphrase costs nothing.
    std::unique_ptr<ReportSigning::Signer> signer;
    if (signing) {
        // Without --sign-passphrase-file the passphrase comes from the terminal. It is wrapped as
        // a source that Signer::load() is handed, not as a string read beforehand.
        const ReportSigning::PassphraseSource passphrase =
            passphraseFile.isEmpty() ? passphraseFromTerminal(key) : ReportSigning::passphraseFromFile(passphraseFile);
        // signer stays null for an unsigned report, and the choice between writeSigned() and
        // write() below rests on that alone.
        if (!(signer = ReportSigning::Signer::load(key, certificate, passphrase, &error)))
            return fail(env, error);
    }

    if ((code = readAssignedProfiles(parser, source, env, QStringLiteral("report"), summaryOptions)) != Success)
        return code;

    DataFileContents contents;
    QString title;
    QStringList inputs;
    // Filled by loadArchivedRange() for an archive; its sequence and hash end up in the report's
    // record and tie it to a point in the audit trail. For a data file it keeps its defaults.
    AuditEvent madeFrom;
    if (source.requested) {
        if (!loadArchivedRange(source, env, contents, &madeFrom))
            return Failure;
        title = QStringLiteral("archive");
    } else {
        const QString path = parser.positionalArguments().first();
        // Checked before the file is read, and apart from the signing files, because the input
        // path is known only in this branch.
        if ((code = refuseToReplaceInput(env, output, {path}, QStringLiteral("report"))) != Success)
            return code;
        title = QFileInfo(path).fileName();
        inputs = QStringList{path};
    }
    // A file is read twice, its rows streamed: once for the statistics, once for the chart.
    DataFileShortfall shortfall;
    // An archived range is already in memory and is summarised from there. inputs.first() is
    // evaluated only in the file branch, which matters because inputs is empty for an archive.
    std::optional<RecordingSummary> summary = source.requested
                                                  ? summariseRecording(contents, summaryOptions)
                                                  : summariseDataFile(inputs.first(), summaryOptions, error, shortfall);
    // Only the file branch can leave summary empty, and summariseDataFile() has then set error.
    if (!summary)
        return fail(env, error);
    // emplace() creates the instrument entry that loadArchivedInstrument() fills in. The || order
    // loads the attestations only once that has worked. Reports of a plain file have neither.
    if (source.requested
        && (!loadArchivedInstrument(source, env, summary->instrument.emplace())
            || !loadAttestations(source, env, *summary)))
        return Failure;
    // A file that stops early still gets its report, of the rows up to there; the code kept here
    // makes the command end with Failure after the report is written.
    if (!source.requested)
        code = sayWhereRowsStopped(env, inputs.first(), shortfall);
    SamplesDigester digest;
    if (source.requested)
        digest.add(contents.samples);
    else if (!readChartRows(inputs.first(), summary->rows, contents, digest, error))
        return fail(env, error);
    // Must be set before the report is written, since the writer gets the summary with this record
    // in it. The digest and the count cover every row read, also where the chart shows a
    // selection.
    summary->record = SamplesRecord{digest.result(), digest.count(), madeFrom.sequence, madeFrom.hash};
    // The signed form also passes the key, certificate and passphrase file along with the inputs,
    // the same files that were compared with the output above.
    const bool written =
        signer ? ReportSigning::writeSigned(output, contents, *summary, title, inputs + signingFiles, *signer, &error)
               : Report::write(output, *format, contents, *summary, title, inputs, &error);
    if (!written)
        return fail(env, error);
    // A report of the archive is recorded in it; a file's report has no archive to be recorded in.
    if (source.requested && recordWritten(source, AuditKind::ReportWritten, output, contents, *summary->record, env))
        return Failure;
    // As in stats(), an incomplete file outranks a breach: Breached is returned only when
    // everything before it succeeded.
    return code == Success && parser.isSet(QStringLiteral("fail-on-breach")) && anyBreach(*summary) ? Breached : code;
}

// ---- export

int exportTable(const QStringList &arguments, Environment &env)
{
    // Declares its own options instead of summaryOptions(), since a table has no limits or
    // profiles. The rows are streamed from the reader through a TableExporter to the output, so
    // memory use does not grow with the file.
    QCommandLineParser parser;
    int code = Success;
    const QList<QCommandLineOption> options{
        QCommandLineOption(QStringLiteral("format"), QString(), QStringLiteral("csv|json"), QStringLiteral("csv")),
        QCommandLineOption(QStringLiteral("decimal-comma")),
        QCommandLineOption(QStringLiteral("iso-time")),
        QCommandLineOption(QStringLiteral("celsius")),
        QCommandLineOption(QStringLiteral("fahrenheit")),
        QCommandLineOption(QStringList{QStringLiteral("o"), QStringLiteral("output")}, QString(),
                           QStringLiteral("OUT")),
    };
    if (!parse(parser, QStringLiteral("export"), arguments, options, env, code))
        return code;
    ExportOptions exportOptions;
    // The option has "csv" as its default, so leaving it out passes the check below like naming
    // it; an empty or unknown value is refused.
    const QString format = parser.value(QStringLiteral("format"));
    if (format == QLatin1String("json"))
        exportOptions.format = ExportOptions::Format::Json;
    else if (format != QLatin1String("csv"))
        return usage(env, QStringLiteral("--format is csv or json, not '%1'").arg(format), QStringLiteral("export"));
    exportOptions.decimalComma = parser.isSet(QStringLiteral("decimal-comma"));
    if (exportOptions.decimalComma && exportOptions.format == ExportOptions::Format::Json)
        return usage(env, QStringLiteral("--decimal-comma applies to csv only"), QStringLiteral("export"));
    exportOptions.offsetTimes = parser.isSet(QStringLiteral("iso-time"));
    std::optional<bool> fahrenheit;
    QString error;
    if (!unitOption(parser, fahrenheit, error))
        return usage(env, error, QStringLiteral("export"));
    if (parser.positionalArguments().size() != 1)
        return usage(env, QStringLiteral("export needs exactly one data file"), QStringLiteral("export"));

    const QString path = parser.positionalArguments().first();
    const QString output = parser.value(QStringLiteral("output"));
    // No -o and "-o -" mean the same. The check against replacing the input is skipped then, as no
    // file is written.
    const bool toStandardOutput = output.isEmpty() || output == QLatin1String("-");
    if (!toStandardOutput && (code = refuseToReplaceInput(env, output, {path}, QStringLiteral("export"))) != Success)
        return code;
    const std::unique_ptr<OpenedDataFile> opened = openDataFile(path, error);
    if (!opened)
        return fail(env, error);
    // Without a unit flag the table stays in the file's own unit, which is known only once the
    // head has been read.
    exportOptions.fahrenheit = fahrenheit.value_or(opened->configuration.fahrenheit);
    // Row by row through the table: a file of any length in bounded memory.
    TableExporter exporter(opened->model, exportOptions);
    // Where the table stands between calls of nextPiece(): the head once, then chunks of rows
    // until an empty one, then the tail, then the end.
    enum class Piece { Head, Rows, Done } next = Piece::Head;
    // Hands out the table one piece at a time; both outputs below draw from it. True means piece
    // is to be written. False means stop, and failure tells why: empty at the regular end, filled
    // when the file could not be read.
    const auto nextPiece = [&](QByteArray &piece, QString &failure) {
        switch (next) {
        case Piece::Head:
            piece = exporter.head();
            next = Piece::Rows;
            return true;
        case Piece::Rows: {
            const DataFileSamples rows = opened->reader->readSampleChunk(ChunkRows);
            // Asked before the empty-chunk test: a failed read may also give no rows, and the tail
            // would then close a cut-off table as if it were complete.
            if (readFailed(*opened, path, failure))
                return false;
            if (rows.timeStamps.isEmpty()) {
                piece = exporter.tail();
                next = Piece::Done;
            } else {
                // next stays at Rows here, so the following call reads the next chunk. A file
                // without any rows goes straight from the head to the tail.
                piece = exporter.rows(rows);
            }
            return true;
        }
        case Piece::Done:
            break;
        }
        return false;
    };
    if (toStandardOutput) {
        QByteArray piece;
        QString failure;
        // Pieces written before a read failure are already out and cannot be taken back, so on
        // standard output the exit code and the message are what tells a partial table from a
        // whole one.
        while (nextPiece(piece, failure))
            env.out->write(piece);
        if (!failure.isEmpty())
            return fail(env, failure);
        // The shortfall is asked for only after all the rows are drawn, as it is the reading that
        // finds out where they stop.
        return sayWhereRowsStopped(env, path, opened->reader->shortfall());
    }
    // The same nextPiece() serves as the source here, so a read failure reaches error through its
    // second argument and ends the command with Failure.
    if (!writeFileAtomically(output, nextPiece, &error, {path}))
        return fail(env, error);
    return sayWhereRowsStopped(env, path, opened->reader->shortfall());
}

} // namespace CommandLine
