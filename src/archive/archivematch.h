#pragma once

#include <QVector>

#include "archive/archiveconnection.h"
#include "archive/archivemerge.h"
#include "data/samereading.h"

// How the samples of an import meet the logger's archived samples at their times.
enum class ArchivedMatch {
    None, // the archive holds none of them: each is new
    Same, // it holds each of them as the same reading, with every value the import has
    Mixed // anything else: the staged merge sorts it out
};

// Reads the logger's archived samples at the times of samples (sorted by time, keys unique) and
// compares them as mergeStaged() would, printed saying how the file printed each channel. Inside
// the transaction that locked the logger, after the download's record was inserted.
bool matchArchived(ArchiveConnection &connection, qint64 loggerId, const QVector<StagedSample> &samples,
                   const ChannelPrecisions &printed, ArchivedMatch *match);
