#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include "archive/archivetypes.h"
#include "data/datafile.h"
#include "data/profiles.h"
#include "data/recordingsummary.h"
#include "view/loggercomparison.h"

class Archive;

// What "Compare" asks of the archive: the loggers chosen over one range, each a curve, and one of
// them again over another period beside it.
struct CompareRequest
{
    struct Logger
    {
        RangeQuery query;
        QString name; // as the dialog lists it
    };
    QVector<Logger> loggers;
    ComparedChannel channel = ComparedChannel::Temperature;
    // The logger of `loggers` whose other period is added, -1 for none; -7 d: the week before.
    int offsetLogger = -1;
    qint64 offsetSeconds = 0;
};

// A curve's samples as read, at their own times, for the mapping report of the comparison.
struct ComparedFile
{
    QString legend; // as the report names the curve
    QString loggerName; // as the archive knows it, without the site the legend adds
    QString site;
    qint64 offsetSeconds = 0; // −7 d: taken a week before where it is drawn
    DataFileContents file;
    QVector<Profile> profiles; // those the archive assigns to its logger
    // The digest of `file`'s samples at the times they were taken, whatever the shift, and the
    // archive event they were read after: what a report of the curve states and records.
    SamplesRecord record;
};

// The loggers' ranges on one time axis, each curve's summary (by its own configuration's limits and
// the profiles the archive assigns to its logger), in the order of the curves.
struct ComparedRanges
{
    ArchiveError error;
    LoggerComparison comparison;
    QVector<RecordingSummary> summaries;
    QStringList empty; // the curves that have no sample in their range, by their legend
    QVector<ComparedFile> files; // in the order of the curves
    QDateTime from; // the range asked for
    QDateTime to;
    bool ok() const { return !error.isError(); }
};

// Reads and builds it all: run on the archive's thread.
ComparedRanges readComparison(Archive &archive, const CompareRequest &request);
