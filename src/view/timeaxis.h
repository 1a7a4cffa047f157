#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>

// Where the samples of a data set lie on the chart's horizontal axis. x counts the recording's usual
// spacing from its first sample, so that a recording taken at one interval without a gap has its
// samples at 0, 1, 2 … as the sample number would put them, while a missing day, or a run of live
// samples at a faster rate, takes the width its time does.
class TimeAxis
{
public:
    // No samples between `before` and `before + 1` for much longer than the recording's interval.
    struct Gap
    {
        int before = 0;
        qint64 seconds = 0;
        bool operator==(const Gap &other) const { return before == other.before && seconds == other.seconds; }
    };

    // Untimed: x is the sample number.
    TimeAxis() = default;
    // intervalSeconds: the data set's logging interval, 0 when unknown. Stamps that go back in time
    // cannot be drawn over time: the axis stays untimed for them.
    static TimeAxis of(const QVector<QDateTime> &stamps, int intervalSeconds);

    bool isTimed() const { return !xs.isEmpty(); }
    int size() const { return int(xs.size()); }
    const QVector<double> &positions() const { return xs; }
    // Spacings of more than twice the expected one, in time order. The expected spacing is the larger of
    // the interval and the smaller neighbouring spacing, so that a run of samples at another rate (live
    // samples after a download) counts by its own spacing, and a lone sample between two gaps leaves both
    // seen.
    const QVector<Gap> &gaps() const { return gapList; }
    // One x unit in milliseconds (the usual spacing).
    qint64 unitMilliseconds() const { return unit; }

    double x(int sample) const { return xs.isEmpty() ? double(sample) : xs.at(sample); }
    // The number of the samples, of `count`, whose x is below `value`.
    int samplesBefore(double value, int count) const;
    // The right end of what the samples cover: the last one's x plus its own spacing (1 for one sample).
    double end(int count) const;
    // The date-time at x, to the millisecond; invalid when untimed.
    QDateTime timeAt(double value) const;
    // The gap whose open span between its two samples holds x, or -1.
    int gapAt(double value) const;

private:
    QVector<double> xs;
    QVector<Gap> gapList;
    qint64 unit = 1000;
    // The stamp at x = originX; the axis keeps its kind of time (UTC, an offset or a zone).
    QDateTime origin;
    double originX = 0;
    double lastStep = 1;
};

// "Gap: 2026-03-01 10:00:00 – 2026-03-02 10:00:00 (1 d 00:00:00)"
QString gapText(const QDateTime &from, const QDateTime &to, qint64 seconds);
