#pragma once

#include <QDateTime>

#include "data/datafile.h"

// The rows a chart of a long recording needs, read a chunk at a time in bounded memory: the rows
// are cut into runs of equal length, and each run becomes two rows that carry the lowest and the
// highest value of every channel in the order they came. Drawn a run to a pixel or less, the
// curves look as those of every row; a channel without a value in a run stays missing there, so
// that gaps stay gaps.
class RowDecimator
{
public:
    // `rows` in all, to become 2 × `runs` rows (or fewer when there are fewer runs than rows).
    RowDecimator(qint64 rows, int runs);
    void add(const DataFileSamples &chunk);
    DataFileSamples finish();

private:
    struct Extremes
    {
        bool any = false;
        float lowest = 0;
        float highest = 0;
        bool lowestFirst = true;
    };
    void closeRun();

    qint64 m_rows;
    int m_runs;
    qint64 m_seen = 0;
    qint64 m_run = -1;
    QDateTime m_firstStamp; // the first and last valid time stamp of the run
    QDateTime m_lastStamp;
    Extremes m_channels[3];
    DataFileSamples m_result;
};
