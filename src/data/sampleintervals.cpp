#include "data/sampleintervals.h"

#include <limits>

#include "data/statistics.h"

namespace {

// Appends a run unless it goes on with the last one's interval.
void extend(IntervalRuns &runs, int first, int seconds)
{
    if (!runs.isEmpty() && runs.constLast().seconds == seconds)
        return;
    if (!runs.isEmpty() && runs.constLast().first == first) {
        runs.removeLast();
        extend(runs, first, seconds);
        return;
    }
    runs.append({first, seconds});
}

} // namespace

IntervalRuns intervalsOfRows(const IntervalRuns &runs, int first, int count)
{
    IntervalRuns cut;
    if (count <= 0 || runs.isEmpty())
        return cut;
    int seconds = 0; // the interval of row `first`
    for (const IntervalRun &run : runs) {
        if (run.first <= first)
            seconds = run.seconds;
    }
    extend(cut, 0, seconds);
    for (const IntervalRun &run : runs) {
        if (run.first > first && run.first < first + count)
            extend(cut, run.first - first, run.seconds);
    }
    return cut;
}

IntervalRuns sampleIntervals(const QVector<QDateTime> &timeStamps, const IntervalRuns &recorded)
{
    const int count = int(timeStamps.size());
    IntervalRuns runs;
    if (count == 0)
        return runs;
    // spacing[i]: seconds from sample i to the next one; 0 where none can be told.
    QVector<int> spacing(count - 1, 0);
    for (int i = 0; i + 1 < count; ++i) {
        const std::optional<qint64> seconds = clockSecondsBetween(timeStamps.at(i), timeStamps.at(i + 1));
        if (seconds && *seconds > 0)
            spacing[i] = int(qMin(*seconds, qint64(std::numeric_limits<int>::max())));
    }
    auto shows = [&](int i, int recordedSeconds) {
        if (i < 0 || i >= count - 1 || spacing.at(i) == 0)
            return false;
        const int s = spacing.at(i);
        return (recordedSeconds > 0 && s < recordedSeconds) || (i > 0 && spacing.at(i - 1) == s)
               || (i + 2 < count && spacing.at(i + 1) == s);
    };
    int next = 0; // the next recorded run to take effect
    int current = 0; // the recorded interval of sample i
    int previous = 0; // the recorded interval of sample i - 1
    for (int i = 0; i < count; ++i) {
        previous = current;
        while (next < recorded.size() && recorded.at(next).first <= i)
            current = recorded.at(next++).seconds;
        int seconds = current;
        if (shows(i, current))
            seconds = spacing.at(i);
        else if (shows(i - 1, previous))
            seconds = spacing.at(i - 1);
        extend(runs, i, seconds);
    }
    return runs;
}
