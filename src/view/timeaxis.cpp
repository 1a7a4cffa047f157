#include "view/timeaxis.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/recordingsummary.h"

namespace {

constexpr qint64 NoTime = std::numeric_limits<qint64>::min();

QVector<qint64> millisecondsOf(const QVector<QDateTime> &stamps)
{
    QVector<qint64> ms(stamps.size());
    for (int i = 0; i < stamps.size(); ++i)
        ms[i] = stamps.at(i).isValid() ? stamps.at(i).toMSecsSinceEpoch() : NoTime;
    return ms;
}

// The spacing after sample i, or -1 where either stamp has no time.
qint64 spacingAfter(const QVector<qint64> &ms, int i)
{
    if (i < 0 || i + 1 >= ms.size() || ms.at(i) == NoTime || ms.at(i + 1) == NoTime)
        return -1;
    return ms.at(i + 1) - ms.at(i);
}

QVector<TimeAxis::Gap> gapsOf(const QVector<qint64> &ms, int intervalSeconds)
{
    QVector<TimeAxis::Gap> gaps;
    const qint64 interval = qMax(0, intervalSeconds) * qint64(1000);
    for (int i = 0; i + 1 < ms.size(); ++i) {
        const qint64 spacing = spacingAfter(ms, i);
        if (spacing <= 2 * interval && interval > 0)
            continue;
        qint64 neighbour = std::numeric_limits<qint64>::max();
        for (qint64 side : {spacingAfter(ms, i - 1), spacingAfter(ms, i + 1)}) {
            if (side > 0)
                neighbour = qMin(neighbour, side);
        }
        qint64 expected = interval;
        if (neighbour != std::numeric_limits<qint64>::max())
            expected = qMax(expected, neighbour);
        if (expected > 0 && spacing > 2 * expected)
            gaps.append({i, (spacing + 500) / 1000});
    }
    return gaps;
}

// The middle of the positive spacings, from an even sample of them: a long recording's usual
// spacing without sorting all of them.
qint64 usualSpacing(const QVector<qint64> &ms)
{
    constexpr int Taken = 2049;
    const int spacings = int(ms.size()) - 1;
    const int stride = qMax(1, spacings / Taken);
    QVector<qint64> taken;
    for (int i = 0; i < spacings; i += stride) {
        const qint64 spacing = spacingAfter(ms, i);
        if (spacing > 0)
            taken.append(spacing);
    }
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
    const QVector<qint64> ms = millisecondsOf(stamps);
    const int n = int(ms.size());
    int first = 0;
    while (first < n && ms.at(first) == NoTime)
        ++first;
    if (first == n)
        return axis;
    qint64 previous = ms.at(first);
    for (int i = first + 1; i < n; ++i) {
        if (ms.at(i) == NoTime)
            continue;
        if (ms.at(i) < previous)
            return axis;
        previous = ms.at(i);
    }

    qint64 unit = usualSpacing(ms);
    if (unit <= 0)
        unit = intervalSeconds > 0 ? intervalSeconds * qint64(1000) : 1000;
    axis.unit = unit;
    axis.origin = stamps.at(first);
    axis.originX = first;

    // Samples without a time lie evenly between those around them, one unit apart at either end.
    QVector<double> xs(n);
    const double unitLength = double(unit);
    int lastTimed = -1;
    for (int i = 0; i < n; ++i) {
        if (ms.at(i) == NoTime)
            continue;
        xs[i] = first + double(ms.at(i) - ms.at(first)) / unitLength;
        if (lastTimed < 0) {
            for (int k = 0; k < i; ++k)
                xs[k] = k;
        } else {
            for (int k = lastTimed + 1; k < i; ++k)
                xs[k] = xs[lastTimed] + (xs[i] - xs[lastTimed]) * (k - lastTimed) / (i - lastTimed);
        }
        lastTimed = i;
    }
    for (int k = lastTimed + 1; k < n; ++k)
        xs[k] = xs[k - 1] + 1;
    axis.xs = xs;
    axis.gapList = gapsOf(ms, intervalSeconds);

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
    if (xs.isEmpty())
        return int(qBound(0.0, std::ceil(value), double(count)));
    const int n = qMin(count, int(xs.size()));
    return int(std::lower_bound(xs.constBegin(), xs.constBegin() + n, value) - xs.constBegin());
}

double TimeAxis::end(int count) const
{
    if (xs.isEmpty() || count != xs.size())
        return count;
    return xs.last() + lastStep;
}

QDateTime TimeAxis::timeAt(double value) const
{
    if (xs.isEmpty())
        return QDateTime();
    return origin.addMSecs(qint64(std::llround((value - originX) * double(unit))));
}

int TimeAxis::gapAt(double value) const
{
    auto after = std::upper_bound(gapList.constBegin(), gapList.constEnd(), value,
                                  [this](double v, const Gap &gap) { return v < xs.at(gap.before); });
    if (after == gapList.constBegin())
        return -1;
    const int index = int(after - gapList.constBegin()) - 1;
    const Gap &gap = gapList.at(index);
    return value > xs.at(gap.before) && value < xs.at(gap.before + 1) ? index : -1;
}

QVector<TimeAxis::Gap> findGaps(const QVector<QDateTime> &stamps, int intervalSeconds)
{
    return gapsOf(millisecondsOf(stamps), intervalSeconds);
}

QString gapText(const QDateTime &from, const QDateTime &to, qint64 seconds)
{
    const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    return QStringLiteral("Gap: %1 – %2 (%3)").arg(from.toString(format), to.toString(format), durationText(seconds));
}
