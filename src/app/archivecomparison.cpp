/*
 * Turns a comparison request into curves on one time axis, with a summary and the samples in data
 * file form for each. The loggers asked for make a worklist, to which one shifted period may be
 * added, and its entries are read from the archive in turn. A range without samples leaves only
 * its legend, so summaries, files and series stay in step. The first archive error ends the
 * reading.
 */
#include "app/archivecomparison.h"

#include "app/summaryinputs.h"
#include "archive/archive.h"
#include "config/configuration.h"
#include "data/samplesdigest.h"

namespace {

// The interval a range was recorded at: its downloads' shortest, else its configuration's.
int rangeInterval(const ArchivedRange &range)
{
    int shortest = 0;
    // Runs of 0 s are passed over, and 0 in shortest means none found yet: runs of 600, 0 and 60 s
    // give 60.
    for (const IntervalRun &run : range.data.recordedIntervals()) {
        if (run.seconds > 0 && (shortest == 0 || run.seconds < shortest))
            shortest = run.seconds;
    }
    return shortest > 0 ? shortest : intervalSeconds(range.configuration.loggingInterval);
}

} // namespace

ComparedRanges readComparison(Archive &archive, const CompareRequest &request)
{
    struct Asked
    {
        CompareRequest::Logger logger;
        qint64 offset = 0;
    };
    QVector<Asked> asked;
    for (const CompareRequest::Logger &logger : request.loggers)
        asked.append({logger, 0});
    // The shifted period is appended last, so the loggers keep their own order. With -7 d (-604800
    // s) a range of 8 to 15 March is read as 1 to 8 March.
    if (request.offsetSeconds != 0 && request.offsetLogger >= 0 && request.offsetLogger < request.loggers.size()) {
        Asked other{request.loggers.at(request.offsetLogger), request.offsetSeconds};
        other.logger.query.from = other.logger.query.from.addSecs(request.offsetSeconds);
        other.logger.query.to = other.logger.query.to.addSecs(request.offsetSeconds);
        asked.append(other);
    }

    ComparedRanges result;
    if (!request.loggers.isEmpty()) {
        result.from = request.loggers.first().query.from;
        result.to = request.loggers.first().query.to;
    }
    // Read before the samples, so that each record names an event its samples were read after;
    // without one, value(0) below gives a default event.
    const ArchiveList<AuditEvent> latest = archive.latestAuditEvent();
    if (!latest.ok()) {
        result.error = latest.error;
        return result;
    }
    const AuditEvent madeFrom = latest.items.value(0);
    QVector<ComparedSeries> series;
    for (const Asked &each : asked) {
        ArchivedRange range = archive.range(each.logger.query);
        if (!range.ok()) {
            result.error = range.error;
            return result;
        }
        const QString legend = LoggerComparison::shiftedName(each.logger.name, each.offset);
        if (range.data.isEmpty()) {
            result.empty << legend;
            continue;
        }
        const ArchiveList<AssignedProfile> assigned = archive.assignedProfiles(each.logger.query);
        if (!assigned.ok()) {
            result.error = assigned.error;
            return result;
        }
        QVector<Profile> profiles;
        for (const AssignedProfile &profile : assigned.items)
            profiles.append(profile.profile);
        DataFileContents contents = rangeAsDataFile(range);
        // The summary and the digest are taken while contents is whole: it is moved into the file
        // entry below.
        result.summaries.append(summariseRecording(contents, windowOptions(contents.configuration, profiles)));
        SamplesDigester digest;
        digest.add(contents.samples);
        const SamplesRecord record{digest.result(), digest.count(), madeFrom.sequence, madeFrom.hash};
        result.files.append({legend, each.logger.query.loggerName, each.logger.query.site, each.offset,
                             std::move(contents), profiles, record});

        ComparedSeries compared;
        compared.name = each.logger.name;
        compared.intervalSeconds = rangeInterval(range);
        compared.offsetSeconds = each.offset;
        compared.data = std::move(range.data);
        series.append(std::move(compared));
    }
    result.comparison = LoggerComparison::of(series, request.channel);
    return result;
}
