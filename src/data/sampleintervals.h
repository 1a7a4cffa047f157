#pragma once

#include <QDateTime>
#include <QVector>

// The logging interval each sample was recorded at. A history of millions of samples changes its
// interval a handful of times, so the intervals are held as runs: a run's interval holds from its
// first sample up to the next run's first.
struct IntervalRun
{
    int first = 0; // index of the run's first sample
    int seconds = 0; // 0: not known
    bool operator==(const IntervalRun &other) const { return first == other.first && seconds == other.seconds; }
};
using IntervalRuns = QVector<IntervalRun>;

// The runs of `count` samples from index `first` on, indexed from there: the runs of a cut.
IntervalRuns intervalsOfRows(const IntervalRuns &runs, int first, int count);

// The interval every sample was recorded at, as runs beginning at sample 0. `recorded` is what the
// source says (a file's one interval; in the archive, each download's); the samples' own spacing
// can show another: a spacing shorter than the recorded interval (no gap is shorter), or the same
// spacing twice in a row (a gap does not repeat itself). A sample takes the interval its spacing
// to the next one shows, else the one the spacing before it shows (it ends that run), else the
// recorded one. Samples before the first recorded run have none recorded.
IntervalRuns sampleIntervals(const QVector<QDateTime> &timeStamps, const IntervalRuns &recorded);
