/*
 * Places samples along an axis whose unit is their usual spacing, and finds the gaps between them.
 * TimeAxis::of does the work in one pass over the stamps, feeding GapFinder as it goes, then fills
 * in samples without a time. The positions never decrease, which the binary searches of the
 * lookups rely on. An axis without positions stands for plain sample numbers.
 */
#include "view/timeaxis.h"

#include <algorithm>
#include <cmath>

#include "data/recordingsummary.h"

namespace {

// Tells the gaps among the spacings of a recording, given one after the other: a spacing is judged once
// the one after it is known.
class GapFinder
{
public:
    GapFinder(int intervalSeconds, QVector<TimeAxis::Gap> &gaps)
        : interval(qMax(0, intervalSeconds) * qint64(1000)), gaps(gaps)
    {}

    // The spacing after the next sample in milliseconds, -1 where either stamp has no time.
    void add(qint64 spacing)
    {
        // The first call only stores its spacing. The second judges spacing 0, now that both
        // neighbours are known, so count - 1 is the sample before the gap.
        if (count > 0)
            judge(count - 1, pending, previous, spacing);
        previous = pending;
        pending = spacing;
        ++count;
    }
    void finish()
    {
        if (count > 0)
            judge(count - 1, pending, previous, -1);
    }

private:
    void judge(int before, qint64 spacing, qint64 left, qint64 right)
    {
        // A shortcut: the expected spacing is at least the interval. Without an interval, the
        // neighbours alone decide.
        if (spacing <= 2 * interval && interval > 0)
            return;
        qint64 expected = interval;
        qint64 neighbour = -1;
        for (qint64 side : {left, right}) {
            if (side > 0 && (neighbour < 0 || side < neighbour))
                neighbour = side;
        }
        // The smaller positive neighbour counts if it exceeds the interval. At a 60 s interval,
        // 300 s between two spacings of 60 s is a gap, but among spacings of 300 s it is not.
        expected = qMax(expected, neighbour);
        if (expected > 0 && spacing > 2 * expected)
            gaps.append({before, (spacing + 500) / 1000});
    }

    const qint64 interval;
    QVector<TimeAxis::Gap> &gaps;
    int count = 0;
    qint64 previous = -1;
    qint64 pending = -1;
};

// The middle of the positive spacings, from an even sample of them: a long recording's usual
// spacing without sorting all of them.
qint64 usualSpacing(const QVector<QDateTime> &stamps)
{
    constexpr int Taken = 2049;
    const int spacings = int(stamps.size()) - 1;
    // 9999 spacings give a stride of 4 and 2500 looked at; below 4098 the stride is 1.
    const int stride = qMax(1, spacings / Taken);
    QVector<qint64> taken;
    for (int i = 0; i < spacings; i += stride) {
        const QDateTime &a = stamps.at(i);
        const QDateTime &b = stamps.at(i + 1);
        if (!a.isValid() || !b.isValid())
            continue;
        const qint64 spacing = b.toMSecsSinceEpoch() - a.toMSecsSinceEpoch();
        if (spacing > 0)
            taken.append(spacing);
    }
    // Zero tells the caller to fall back on the interval, or on one second.
    if (taken.isEmpty())
        return 0;
    auto middle = taken.begin() + taken.size() / 2;
    std::nth_element(taken.begin(), middle, taken.end());
    return *middle;
}

} // namespace

TimeAxis TimeAxis::of(const QVector<QDateTime> &stamps, int intervalSeconds)
{
    TimeAxis axis;
    const int n = int(stamps.size());
    int first = 0;
    while (first < n && !stamps.at(first).isValid())
        ++first;
    if (first == n)
        return axis;

    qint64 unit = usualSpacing(stamps);
    if (unit <= 0)
        unit = intervalSeconds > 0 ? intervalSeconds * qint64(1000) : 1000;
    axis.unit = unit;
    axis.origin = stamps.at(first);
    axis.originX = first;

    // One pass: the places of the samples with a time, the order of their stamps and the gaps.
    QVector<double> xs(n);
    const double unitLength = double(unit);
    const qint64 base = stamps.at(first).toMSecsSinceEpoch();
    GapFinder gaps(intervalSeconds, axis.gapList);
    // One call per spacing, timed or not, keeps the finder's count in step with the sample
    // numbers.
    for (int i = 0; i < first; ++i)
        gaps.add(-1);
    bool untimedLeft = false;
    qint64 previous = base;
    bool previousTimed = true;
    xs[first] = first;
    for (int i = first + 1; i < n; ++i) {
        const QDateTime &stamp = stamps.at(i);
        if (!stamp.isValid()) {
            untimedLeft = true;
            gaps.add(-1);
            previousTimed = false;
            // Marks the place for the interpolation below.
            xs[i] = qQNaN();
            continue;
        }
        const qint64 ms = stamp.toMSecsSinceEpoch();
        // A clock set back: no time axis can hold these stamps.
        if (ms < previous)
            return TimeAxis();
        gaps.add(previousTimed ? ms - previous : -1);
        // With a unit of 60 s, a stamp 150 s after the first timed one lies 2.5 further on.
        xs[i] = first + double(ms - base) / unitLength;
        previous = ms;
        previousTimed = true;
    }
    gaps.finish();

    // Samples without a time lie evenly between those around them, one unit apart at either end.
    for (int k = 0; k < first; ++k)
        xs[k] = k;
    if (untimedLeft) {
        // Two untimed samples between places 4 and 10 get 6 and 8.
        int lastTimed = first;
        for (int i = first + 1; i < n; ++i) {
            if (std::isnan(xs[i]))
                continue;
            for (int k = lastTimed + 1; k < i; ++k)
                xs[k] = xs[lastTimed] + (xs[i] - xs[lastTimed]) * (k - lastTimed) / (i - lastTimed);
            lastTimed = i;
        }
        for (int k = lastTimed + 1; k < n; ++k)
            xs[k] = xs[k - 1] + 1;
    }
    axis.xs = xs;

    // The last spacing runs from sample n - 2 to n - 1. A gap there says nothing about how far the
    // last sample reaches.
    const bool lastSpacingIsGap = !axis.gapList.isEmpty() && axis.gapList.last().before == n - 2;
    const double lastSpacing = n >= 2 ? xs[n - 1] - xs[n - 2] : 0;
    if (lastSpacing > 0 && !lastSpacingIsGap)
        axis.lastStep = lastSpacing;
    return axis;
}

int TimeAxis::samplesBefore(double value, int count) const
{
    if (count <= 0)
        return 0;
    // Sample numbers serve as places here: 2.5 has samples 0, 1 and 2 before it.
    if (xs.isEmpty())
        return int(qBound(0.0, std::ceil(value), double(count)));
    const int n = qMin(count, int(xs.size()));
    return int(std::lower_bound(xs.constBegin(), xs.constBegin() + n, value) - xs.constBegin());
}

double TimeAxis::end(int count) const
{
    // For a count other than the axis's own, the plain number is returned.
    if (xs.isEmpty() || count != xs.size())
        return count;
    return xs.last() + lastStep;
}

QDateTime TimeAxis::timeAt(double value) const
{
    if (xs.isEmpty())
        return QDateTime();
    // The inverse of the placing in of(), rounded to the millisecond.
    return origin.addMSecs(qint64(std::llround((value - originX) * double(unit))));
}

int TimeAxis::gapAt(double value) const
{
    auto after = std::upper_bound(gapList.constBegin(), gapList.constEnd(), value,
                                  [this](double v, const Gap &gap) { return v < xs.at(gap.before); });
    if (after == gapList.constBegin())
        return -1;
    // The last gap starting at or before the value is the only candidate. The ends are excluded,
    // so a value right on a sample is in no gap.
    const int index = int(after - gapList.constBegin()) - 1;
    const Gap &gap = gapList.at(index);
    return value > xs.at(gap.before) && value < xs.at(gap.before + 1) ? index : -1;
}

// The length is taken from the caller, not worked out from the two times.
QString gapText(const QDateTime &from, const QDateTime &to, qint64 seconds)
{
    const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    return QStringLiteral("Gap: %1 – %2 (%3)").arg(from.toString(format), to.toString(format), durationText(seconds));
}
