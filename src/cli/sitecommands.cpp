// stats and report of several loggers of a site at once: one table, the hottest and the coldest.
#include "cli/archiveparts.h"
#include "cli/commandparts.h"
#include "cli/summaryparts.h"

#include <QCommandLineParser>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "archive/archivetrail.h"
#include "data/samplesdigest.h"
#include "data/sitesummary.h"
#include "data/statisticstext.h"
#include "view/mappingreport.h"

namespace CommandLine {

namespace {

// What the instrument register says of a logger: its asset number and where it stands.
struct InstrumentFacts
{
    QString asset;
    QString location;
};

// The register's entry for the logger; empty when the archive keeps none.
InstrumentFacts instrumentFacts(Archive &archive, const RangeQuery &query)
{
    const ArchivedInstrument instrument = archive.instrument(query);
    // Any failure to get the entry counts as no entry, and the table then shows dashes. The asset
    // and the location are only told, while the assigned profiles decide verdicts; loadLogger
    // therefore gives up on a failure there but not here.
    if (!instrument.ok())
        return {};
    return {instrument.record.asset, instrument.record.location};
}

// Which loggers, over which range, of which archive.
struct SiteChoice
{
    QStringList names; // --logger, in the order given; empty with --all
    bool all = false;
    // Compared for exact equality with the site of each archived logger when --all is given.
    QString site;
    // 0 stands for every model; siteQueries filters by model only when this is another value.
    int model = 0;
    QDateTime from;
    QDateTime to;
    ArchiveLocation location;
};

// Prints nothing itself: it leaves the text in `error`, and siteStats and siteReport each turn it
// into a usage message under their own command name.
bool readSiteChoice(const QCommandLineParser &parser, const Environment &env, const QString &command,
                    SiteChoice &choice, QString &error)
{
    choice.all = parser.isSet(QStringLiteral("all"));
    choice.names = parser.values(QStringLiteral("logger"));
    if (choice.all && !choice.names.isEmpty()) {
        error = QStringLiteral("--all and --logger exclude each other");
        return false;
    }
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("%1 takes data files or loggers of the archive, not both").arg(command);
        return false;
    }
    for (const char *name : {"budget", "since"}) {
        // `optionNames` holds just the options found on the command line. Asking it first matters
        // because `isSet` prints a warning for an option the parser doesn't define, and a command
        // calling this need not define both.
        if (parser.optionNames().contains(QString::fromLatin1(name)) && parser.isSet(QString::fromLatin1(name))) {
            error = QStringLiteral("--%1 needs one --logger NAME").arg(QString::fromLatin1(name));
            return false;
        }
    }
    choice.site = siteOf(parser, env) + QStringLiteral("");
    // The chain stops at the first part that fails, so `error` is the message of that part and the
    // archive is resolved only once the model and the range are accepted.
    return readModelOption(parser, choice.model, error) && readRangeOptions(parser, choice.from, choice.to, error)
           && resolveArchive(parser, env, choice.location, error);
}

// A logger as the table names it; one without a name is named so.
QString tableName(const QString &name)
{
    // For display only. The range queries keep the raw name, because a replaced or cleaned one
    // would no longer match the archive.
    return name.isEmpty() ? QStringLiteral("(no name)") : printableText(name);
}

// The loggers the choice names, each as one range query; false after one line on standard error.
bool siteQueries(Archive &archive, const SiteChoice &choice, Environment &env, QVector<RangeQuery> &queries,
                 QStringList &names)
{
    // Serves as a template: the range and the site are set once, and each append stores a copy
    // with the name, and with --all the model, of one logger.
    RangeQuery query;
    query.model = choice.model;
    query.from = choice.from;
    query.to = choice.to;
    query.site = choice.site;
    if (!choice.all) {
        QStringList named;
        for (const QString &name : choice.names) {
            // A logger named twice is one row of the table.
            if (named.contains(name))
                continue;
            // The raw names are compared, not the printable ones, since two different names may
            // look alike in the table. Naming A, B and A again gives the rows A and B, in that
            // order.
            named.append(name);
            query.loggerName = name;
            queries.append(query);
            names.append(tableName(name));
        }
        return true;
    }
    const ArchiveList<ArchivedLogger> loggers = archive.loggers();
    if (!loggers.ok()) {
        archiveFailure(env, loggers.error);
        return false;
    }
    QHash<QString, int> models; // loggers per name: a name of two models says its model too
    // Counts before any row is named, since the first of two equal names must already know of the
    // second. The filter has to match that of the next loop, or a logger of another site would add
    // a model to a name that is unique here.
    for (const ArchivedLogger &logger : loggers.items) {
        if (logger.site == choice.site && (choice.model == 0 || logger.model == choice.model))
            ++models[logger.name];
    }
    for (const ArchivedLogger &logger : loggers.items) {
        if (logger.site != choice.site || (choice.model != 0 && logger.model != choice.model))
            continue;
        query.loggerName = logger.name;
        // The logger's own model replaces the one from the option, so that two loggers of one name
        // become two distinct queries.
        query.model = logger.model;
        queries.append(query);
        const QString name = tableName(logger.name);
        // A "Fridge" of model 1 and another of model 3 appear as "Fridge (model 1)" and "Fridge
        // (model 3)"; a name found once stays as it is. The lookup uses the raw name, the key
        // under which it was counted.
        names.append(models.value(logger.name) > 1 ? QStringLiteral("%1 (model %2)").arg(name).arg(logger.model)
                                                   : name);
    }
    // loadSite takes the first query without asking whether there is one, so an empty choice has
    // to end here.
    if (queries.isEmpty()) {
        fail(env, choice.site.isEmpty() ? QStringLiteral("no loggers in the archive without a site")
                                        : QStringLiteral("no loggers at site %1").arg(printableText(choice.site)));
        return false;
    }
    return true;
}

// What loadSite hands to the output functions. The queries and, when kept, the files are filled in
// table order, and siteReport pairs them with the site's loggers by index, so that order must stay
// the same in all of them.
struct SiteLoad
{
    SiteSummary site;
    QVector<RangeQuery> queries; // as the loggers were read, in the order of the table
    QVector<DataFileContents> files; // kept only when asked
    bool fahrenheit = false;
    AuditEvent madeFrom; // the archive's latest event before the loggers were read
};

// One logger's range and summary, or why it could not be had.
struct LoggerLoad
{
    // Decides whether the rest counts: when it is set, `logger` and `file` were never filled. Each
    // reader thread reports through this field rather than printing.
    ArchiveError error;
    SiteLogger logger;
    DataFileContents file;
};

// The logger's range summarised as `stats --logger` summarises it alone: by --profile, else by the
// profiles assigned to it.
void loadLogger(Archive &archive, const RangeQuery &query, const QString &name, const SummaryOptions &options,
                bool keepFile, LoggerLoad &load)
{
    const ArchivedRange range = archive.range(query);
    if (!range.ok()) {
        load.error = range.error;
        return;
    }
    DataFileContents contents = rangeAsDataFile(range);
    // A copy, because the unit and the profiles added below belong to this logger alone. The
    // options passed in are also shared by all the reader threads, so they must not change.
    SummaryOptions own = options;
    // Tests whether a unit was chosen at all, not whether it is Fahrenheit: a choice of Celsius is
    // present with the value false and is kept. Only without a choice does the recording's own
    // unit apply.
    if (!own.fahrenheit)
        own.fahrenheit = contents.configuration.fahrenheit;
    // Profiles given by option take the place of the assigned ones; the two are never mixed. The
    // test looks at `options`, which the loop below leaves alone.
    if (options.profiles.isEmpty()) {
        const ArchiveList<AssignedProfile> assigned = archive.assignedProfiles(query);
        if (!assigned.ok()) {
            load.error = assigned.error;
            return;
        }
        for (const AssignedProfile &profile : assigned.items)
            own.profiles.append(profile.profile);
    }
    const InstrumentFacts facts = instrumentFacts(archive, query);
    load.logger = {name, facts.asset, facts.location, summariseRecording(contents, own)};
    // Moved only after the summary has been made from it. Without `keepFile` the samples are
    // dropped here, so a large site costs just its summaries in memory.
    if (keepFile)
        load.file = std::move(contents);
}

// A site's loggers are read by a few readers side by side, each with a connection of its own, so
// that the server's work on one logger and ours on another overlap. SQLite's readers in one
// process contend for its locks: beyond two they mostly wait for each other.
int readerCount(ArchiveEngine engine, qsizetype loggers)
{
    // `hardware_concurrency` may return 0 when the number is unknown, hence the lower bound of 1.
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const int most = engine == ArchiveEngine::SQLite ? 2 : 8;
    // On 16 cores 30 loggers get 8 readers, or 2 with SQLite, and a single remaining logger gets
    // 1. The inner maximum keeps the upper bound from falling below the lower one, for which clamp
    // is undefined.
    return int(std::clamp<qsizetype>(std::min(cores, most), 1, std::max<qsizetype>(loggers, 1)));
}

// Each logger's range summarised as `stats --logger` summarises it alone, in one unit: the one
// asked for, else the first logger's. False after one line on standard error.
bool loadSite(const SiteChoice &choice, const SummaryOptions &options, bool keepFiles, Environment &env, SiteLoad &load)
{
    const std::unique_ptr<Archive> archive = openArchiveToRead(choice.location, env);
    if (!archive)
        return false;
    // Must come before the first range is read. Events added while the loggers are being read are
    // then newer than the one recorded, so the report never claims to be made from an event that
    // its data may lack.
    const ArchiveList<AuditEvent> latest = archive->latestAuditEvent();
    if (!latest.ok()) {
        archiveFailure(env, latest.error);
        return false;
    }
    // `value(0)` gives a default event when the archive has none yet, where `first()` would need
    // an element.
    load.madeFrom = latest.items.value(0);
    QVector<RangeQuery> queries;
    QStringList names;
    if (!siteQueries(*archive, choice, env, queries, names))
        return false;
    load.queries = queries;
    // Sized in full before any thread starts. Each reader writes only to the slot of the index it
    // took, so the results need no lock and keep the order of the table however the reading
    // overlaps.
    QVector<LoggerLoad> loads(queries.size());
    // The first logger here, for the unit the others follow.
    loadLogger(*archive, queries.first(), names.first(), options, keepFiles, loads.first());
    SummaryOptions unit = options;
    // Fixes the unit for the others: with no unit asked for, a first logger in Celsius makes a
    // second one recorded in Fahrenheit come out in Celsius too. Figures in mixed units could not
    // be compared for the hottest and the coldest.
    unit.fahrenheit = loads.first().logger.summary.fahrenheit;
    // Starts at 1 because index 0 has been read already.
    std::atomic<int> next{1};
    const auto reader = [&] {
        ArchiveError opened;
        std::unique_ptr<Archive> own = Archive::open(choice.location, &opened);
        // Each `next++` hands out an index once. With 4 loggers and 2 readers, they take 1 and 2,
        // the one that finishes first takes 3, and the values 4 and 5 end both loops.
        for (int i = next++; i < queries.size(); i = next++) {
            if (own)
                loadLogger(*own, queries.at(i), names.at(i), unit, keepFiles, loads[i]);
            else
                loads[i].error = opened;
        }
    };
    // After a failure of the first logger the whole command fails anyway, so the rest isn't read.
    // A single logger needs no thread.
    if (!loads.first().error.isError() && queries.size() > 1) {
        std::vector<std::thread> readers;
        for (int r = 0; r < readerCount(choice.location.engine, queries.size() - 1); ++r)
            readers.emplace_back(reader);
        // All threads must have ended before `loads` is read below, and before the locals that the
        // lambda holds by reference go out of scope.
        for (std::thread &thread : readers)
            thread.join();
    }
    QVector<SiteLogger> loggers;
    for (LoggerLoad &logger : loads) {
        // Looks at the slots in table order, so with several failures the one told is that of the
        // topmost row, whichever thread met its error first. One failed logger fails the whole
        // site: no partial table is shown.
        if (logger.error.isError()) {
            archiveFailure(env, logger.error);
            return false;
        }
        loggers.append(logger.logger);
        if (keepFiles)
            load.files.append(std::move(logger.file));
    }
    load.fahrenheit = unit.fahrenheit.value_or(false);
    load.site = summariseSite(loggers);
    return true;
}

// Without samples the lowest, the highest and the mean stand for nothing, so a dash takes the
// place of whatever number is stored.
QString figureText(const ChannelStatistics &s, double value)
{
    return s.samples > 0 ? QString::number(value, 'f', 2) : QStringLiteral("-");
}

// Gives for example "Cold chain pass, Frozen FAIL", or a dash when no profile was judged.
QString verdictsText(const QVector<ProfileVerdict> &verdicts)
{
    QStringList texts;
    for (const ProfileVerdict &verdict : verdicts)
        texts.append(
            QStringLiteral("%1 %2").arg(verdict.name, verdict.pass ? QStringLiteral("pass") : QStringLiteral("FAIL")));
    return texts.isEmpty() ? QStringLiteral("-") : texts.join(QStringLiteral(", "));
}

// Keeps two cases apart: a dash means that no limit was set, while a duration of zero means there
// was a limit and it was kept.
QString limitTimeText(const std::optional<double> &limit, qint64 seconds)
{
    return limit ? durationText(seconds) : QStringLiteral("-");
}

QString orDash(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("-") : printableText(text);
}

// The range and the site are worded by MappingReport, so the table's heading and the report's
// title read alike.
QString rangeTitle(const SiteChoice &choice)
{
    return MappingReport::rangeTitle(choice.from, choice.to);
}

QString siteTitle(const QString &site)
{
    return MappingReport::siteTitle({site});
}

// The table, its columns as wide as their widest cell, then the hottest and the coldest.
QString siteText(const SiteLoad &load, const SiteChoice &choice)
{
    const SiteSummary &site = load.site;
    const QString unit = unitName(load.fahrenheit);
    // The heading is an ordinary row, so its words count towards the column widths. The cells
    // appended below must follow the same order and number, since the widths are sized by this
    // row.
    QList<QStringList> rows{
        {"logger", "samples", "lowest", "highest", "mean", "MKT", "above", "below", "profiles", "asset", "location"}};
    for (const SiteLogger &logger : site.loggers) {
        const ChannelStatistics &t = logger.summary.temperature;
        rows.append({logger.name, QString::number(t.samples), figureText(t, t.lowest), figureText(t, t.highest),
                     figureText(t, t.mean),
                     t.meanKinetic ? QString::number(*t.meanKinetic, 'f', 2) : QStringLiteral("-"),
                     limitTimeText(t.high, t.secondsAbove), limitTimeText(t.low, t.secondsBelow),
                     verdictsText(logger.summary.verdicts), orDash(logger.asset), orDash(logger.location)});
    }
    // Each column gets the length of its longest cell: under the heading "samples", 7 wide, a
    // count of 1440 is padded by three spaces.
    QVector<int> widths(rows.first().size(), 0);
    for (const QStringList &row : rows) {
        for (int c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths.at(c), int(row.at(c).size()));
    }
    QString text = QStringLiteral("%1: %2 loggers, %3, temperature in %4\n")
                       .arg(siteTitle(choice.site))
                       .arg(site.loggers.size())
                       .arg(rangeTitle(choice), unit);
    for (const QStringList &row : rows) {
        QString line;
        for (int c = 0; c < row.size(); ++c) {
            // Names and words to the left, figures to the right.
            const bool words = c == 0 || c >= 8;
            const QString cell = words ? row.at(c).leftJustified(widths.at(c)) : row.at(c).rightJustified(widths.at(c));
            line += (c == 0 ? QString() : QStringLiteral("  ")) + cell;
        }
        // Trimming removes the padding that the left-justified last column leaves at the end of
        // the line.
        text += QStringLiteral("  ") + line.trimmed() + u'\n';
    }
    text += QStringLiteral("hottest by highest: %1\n").arg(siteExtremeText(site.hottestByHighest, unit));
    text += QStringLiteral("coldest by lowest: %1\n").arg(siteExtremeText(site.coldestByLowest, unit));
    text += QStringLiteral("hottest by mean: %1\n").arg(siteExtremeText(site.hottestByMean, unit));
    text += QStringLiteral("coldest by mean: %1\n").arg(siteExtremeText(site.coldestByMean, unit));
    // Names the loggers that took no part in the four lines above, so that a missing one isn't
    // taken for one that was merely never extreme.
    if (!site.withoutValues.isEmpty())
        text += QStringLiteral("without temperatures, left out of the hottest and the coldest: %1\n")
                    .arg(site.withoutValues.join(QStringLiteral(", ")));
    return text;
}

// Null when no logger had a value to compare, which spares the consumer a made-up number with an
// empty list of loggers.
QJsonValue extremeJson(const SiteExtreme &extreme)
{
    if (extreme.isEmpty())
        return QJsonValue();
    return QJsonObject{{"loggers", QJsonArray::fromStringList(extreme.loggers)}, {"value", rounded(extreme.value)}};
}

// The counterpart of `orDash` for JSON: a missing entry is null here, not a dash that could be
// taken for text.
QJsonValue textOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

// Takes the activation energy separately because it comes from the options, not from the loaded
// data. The unit stands once at the top, since loadSite has brought all the loggers to the same
// one.
QJsonObject siteJson(const SiteLoad &load, const SiteChoice &choice, const QString &archive, double energy)
{
    QJsonArray loggers;
    for (const SiteLogger &logger : load.site.loggers) {
        const RecordingSummary &s = logger.summary;
        QJsonObject channels{{"temperature", channelJson(s.temperature, true)}};
        // For a logger without humidity the two keys are absent rather than null, so a reader of
        // the JSON has to test for them.
        if (s.hasHumidity) {
            channels["humidity"] = channelJson(s.humidity, false);
            channels["dewPoint"] = channelJson(s.dewPoint, false);
        }
        QJsonObject entry{{"logger", logger.name},
                          {"device", s.deviceId},
                          {"model", s.model},
                          {"intervalSeconds", s.intervalSeconds},
                          {"rows", s.rows},
                          {"first", stampJson(s.first)},
                          {"last", stampJson(s.last)},
                          {"asset", textOrNull(logger.asset)},
                          {"location", textOrNull(logger.location)},
                          {"channels", channels},
                          {"profiles", profilesJson(s.verdicts, s.fahrenheit)}};
        loggers.append(entry);
    }
    return QJsonObject{
        {"archive", archive},
        {"site", choice.site},
        {"from", stampJson(choice.from)},
        {"to", stampJson(choice.to)},
        {"temperatureUnit", unitName(load.fahrenheit)},
        {"activationEnergy", energy},
        {"loggers", loggers},
        {"hottest", QJsonObject{{"byHighest", extremeJson(load.site.hottestByHighest)},
                                {"byMean", extremeJson(load.site.hottestByMean)}}},
        {"coldest", QJsonObject{{"byLowest", extremeJson(load.site.coldestByLowest)},
                                {"byMean", extremeJson(load.site.coldestByMean)}}},
        {"withoutValues", QJsonArray::fromStringList(load.site.withoutValues)},
    };
}

// One failing logger is enough, so with --fail-on-breach the exit code tells that something
// breached but not which logger; the table or the JSON tells that.
bool anyLoggerBreached(const SiteSummary &site)
{
    return std::any_of(site.loggers.begin(), site.loggers.end(),
                       [](const SiteLogger &logger) { return anyBreach(logger.summary); });
}

} // namespace

// A single --logger doesn't count, as --budget and --since work with one logger only. The names
// are counted as given, so the same name twice does count and ends as a table of one row.
bool isSiteChoice(const QCommandLineParser &parser)
{
    return parser.isSet(QStringLiteral("all")) || parser.values(QStringLiteral("logger")).size() > 1;
}

int siteStats(const QCommandLineParser &parser, Environment &env, const SummaryOptions &options)
{
    SiteChoice choice;
    QString error;
    if (!readSiteChoice(parser, env, QStringLiteral("stats"), choice, error))
        return usage(env, error, QStringLiteral("stats"));
    SiteLoad load;
    // Passes false for the files because the statistics need only the summaries. loadSite has
    // already written its line on standard error, so the bare code is returned.
    if (!loadSite(choice, options, false, env, load))
        return Failure;
    if (parser.isSet(QStringLiteral("json")))
        env.out->write(QJsonDocument(siteJson(load, choice, choice.location.displayName(), options.activationEnergy))
                           .toJson(QJsonDocument::Indented));
    else
        write(env.out, siteText(load, choice));
    return parser.isSet(QStringLiteral("fail-on-breach")) && anyLoggerBreached(load.site) ? Breached : Success;
}

int siteReport(const QCommandLineParser &parser, Environment &env, const SummaryOptions &options, const QString &output,
               Report::Format format)
{
    SiteChoice choice;
    QString error;
    if (!readSiteChoice(parser, env, QStringLiteral("report"), choice, error))
        return usage(env, error, QStringLiteral("report"));
    // Checked before anything is loaded, because writing the report to that path would overwrite
    // the archive it is made from.
    if (isArchiveFile(output, choice.location))
        return usage(env, QStringLiteral("%1 is the archive itself; choose another output").arg(output),
                     QStringLiteral("report"));
    SiteLoad load;
    // The samples are kept this time: both the report and the digests below are made from them.
    if (!loadSite(choice, options, true, env, load))
        return Failure;
    QVector<MappingReport::Logger> loggers;
    QVector<WrittenFile> ranges;
    // Joins three lists by index. The row, its file and its query belong together only while
    // summariseSite returns the loggers in the order it was given them.
    for (int i = 0; i < load.site.loggers.size(); ++i) {
        const SiteLogger &logger = load.site.loggers.at(i);
        const DataFileContents &file = load.files.at(i);
        SamplesDigester digest;
        digest.add(file.samples);
        RecordingSummary summary = logger.summary;
        // The digest and the number of samples tie the report to its data, the sequence and hash
        // to the state of the archive. The summary is a copy, as the loaded one is const here and
        // has no such record from this function.
        summary.record = SamplesRecord{digest.result(), digest.count(), load.madeFrom.sequence, load.madeFrom.hash};
        loggers.append({logger.name, logger.asset, logger.location, file, summary});
        WrittenFile range;
        range.loggerName = load.queries.at(i).loggerName;
        // From the file that was read, not from the query: the query's model is 0 when a logger is
        // named without a model.
        range.model = file.model;
        range.site = load.queries.at(i).site;
        range.cover(file.samples.timeStamps);
        // The same record goes into the report and into the archive's entry, so the two can be
        // matched later.
        range.record = *summary.record;
        ranges.append(range);
    }
    const QString title = QStringLiteral("%1, %2").arg(siteTitle(choice.site), rangeTitle(choice));
    // Written before it is recorded, since the entry holds the hash of the finished file. A failed
    // write returns here and leaves no entry.
    if (!MappingReport::write(output, format, loggers, title, {}, &error))
        return fail(env, error);
    // Recorded as the report of one logger is: the file's SHA-256, every logger's range and digest.
    ArchiveError recorded;
    // `recorded` carries the error of either step: opening fills it on failure, otherwise the
    // result of recording replaces it. In both cases the report stays on disk and the command
    // fails with a message saying so.
    if (const std::unique_ptr<Archive> archive = Archive::open(choice.location, &recorded))
        recorded = archive->recordWrittenFile(AuditKind::ReportWritten, output, ranges);
    if (recorded.isError())
        return fail(env, QStringLiteral("%1 is written but not recorded in the archive (%2)")
                             .arg(printableText(output), recorded.commandLineText()));
    // Reached only when the report is both written and recorded, so Breached never hides a failure
    // of either.
    return parser.isSet(QStringLiteral("fail-on-breach")) && anyLoggerBreached(load.site) ? Breached : Success;
}

} // namespace CommandLine
