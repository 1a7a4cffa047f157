// The curves of the chart reduced to what decides their pixels: where many samples share a pixel column, only
// the few that light its pixels are drawn.
#include "view/plotterpainter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/conversions.h"

namespace {

bool isDrawable(float value)
{
    return value != missingValue && std::isfinite(value);
}

// The first of xs[from] ... xs[to - 1] (never decreasing) at or after x, or to. Searched outwards from a guess
// of where the spacing so far puts it: a search over all the samples would reach into memory far away at every
// column.
int firstAtOrAfter(const double *xs, int from, int to, double x, int guess)
{
    guess = qBound(from, guess, to);
    // The answer lies in lo ... hi.
    int lo = from;
    int hi = to;
    if (guess < to && xs[guess] < x) {
        lo = guess + 1;
        for (int step = 1;; step *= 2) {
            const int probe = guess + step;
            if (probe >= to)
                break;
            if (xs[probe] >= x) {
                hi = probe;
                break;
            }
            lo = probe + 1;
        }
    } else {
        hi = guess;
        for (int step = 1;; step *= 2) {
            const int probe = guess - step;
            if (probe < from)
                break;
            if (xs[probe] < x) {
                lo = probe + 1;
                break;
            }
            hi = probe;
        }
    }
    return int(std::lower_bound(xs + lo, xs + hi, x) - xs);
}

// What decides a pixel column's pixels: its first and last drawable sample and where its lowest and highest
// value first occur; all -1 when it has no drawable sample.
struct ColumnExtremes
{
    int firstDrawn = -1;
    int lastDrawn = -1;
    int low = -1;
    int high = -1;
};

// Over samples from ... to - 1 of a curve. Whole blocks are read from the curve's extremes, so a column of many
// samples costs a few dozen blocks and a look into the two blocks where its extremes lie.
ColumnExtremes columnExtremes(const PlotSnapshot::Curve &curve, int from, int to)
{
    constexpr int block = PlotSnapshot::Curve::BlockSize;
    constexpr float never = std::numeric_limits<float>::infinity();
    const float *values = curve.values().constData();
    ColumnExtremes result;
    // Too few samples for whole blocks to pay: every sample is read, the extreme values first, then where they
    // first occur (two plain loops run faster than one that follows indices). A value not drawn takes part as
    // one that never wins.
    if (to - from < 4 * block) {
        int firstDrawn = from;
        while (firstDrawn < to && !isDrawable(values[firstDrawn]))
            ++firstDrawn;
        if (firstDrawn == to)
            return result;
        float lowest = never;
        float highest = -never;
        for (int i = firstDrawn; i < to; ++i) {
            const float value = values[i];
            const bool drawable = isDrawable(value);
            lowest = std::min(lowest, drawable ? value : never);
            highest = std::max(highest, drawable ? value : -never);
        }
        result.firstDrawn = firstDrawn;
        result.low = firstDrawn;
        while (values[result.low] != lowest)
            ++result.low;
        result.high = firstDrawn;
        while (values[result.high] != highest)
            ++result.high;
        result.lastDrawn = to - 1;
        while (!isDrawable(values[result.lastDrawn]))
            --result.lastDrawn;
        return result;
    }

    const PlotSnapshot::Curve::Extremes &blocks = curve.extremes();
    const int firstBlock = (from + block - 1) / block;
    const int endBlock = to / block;
    float lowest = never;
    float highest = -never;
    const auto take = [&](int a, int b) {
        for (int i = a; i < b; ++i) {
            const float value = values[i];
            const bool drawable = isDrawable(value);
            lowest = std::min(lowest, drawable ? value : never);
            highest = std::max(highest, drawable ? value : -never);
        }
    };
    take(from, firstBlock * block);
    for (int b = firstBlock; b < endBlock; ++b) {
        lowest = std::min(lowest, blocks.lows.at(b));
        highest = std::max(highest, blocks.highs.at(b));
    }
    take(endBlock * block, to);
    if (lowest == never)
        return result;

    // The first sample that holds something, looked for sample by sample in the partial blocks at the ends and
    // only inside the whole blocks that hold it.
    const auto firstWhere = [&](auto holds, auto blockHolds) {
        for (int i = from; i < firstBlock * block; ++i) {
            if (holds(values[i]))
                return i;
        }
        for (int b = firstBlock; b < endBlock; ++b) {
            if (!blockHolds(b))
                continue;
            for (int i = b * block; i < (b + 1) * block; ++i) {
                if (holds(values[i]))
                    return i;
            }
        }
        for (int i = endBlock * block; i < to; ++i) {
            if (holds(values[i]))
                return i;
        }
        return -1;
    };
    const auto lastWhere = [&](auto holds, auto blockHolds) {
        for (int i = to - 1; i >= endBlock * block; --i) {
            if (holds(values[i]))
                return i;
        }
        for (int b = endBlock - 1; b >= firstBlock; --b) {
            if (!blockHolds(b))
                continue;
            for (int i = (b + 1) * block - 1; i >= b * block; --i) {
                if (holds(values[i]))
                    return i;
            }
        }
        for (int i = firstBlock * block - 1; i >= from; --i) {
            if (holds(values[i]))
                return i;
        }
        return -1;
    };
    const auto drawable = [](float value) { return isDrawable(value); };
    const auto blockDrawable = [&](int b) { return blocks.lows.at(b) != never; };
    result.firstDrawn = firstWhere(drawable, blockDrawable);
    result.lastDrawn = lastWhere(drawable, blockDrawable);
    result.low =
        firstWhere([&](float value) { return value == lowest; }, [&](int b) { return blocks.lows.at(b) == lowest; });
    result.high =
        firstWhere([&](float value) { return value == highest; }, [&](int b) { return blocks.highs.at(b) == highest; });
    return result;
}

} // namespace

const PlotSnapshot::Curve::Extremes &PlotSnapshot::Curve::extremes() const
{
    static const Extremes none;
    if (!cache)
        return none;
    std::call_once(cache->once, [this] {
        constexpr float never = std::numeric_limits<float>::infinity();
        const int n = size();
        const int blocks = (n + BlockSize - 1) / BlockSize;
        Extremes &e = cache->extremes;
        e.lows.resize(blocks);
        e.highs.resize(blocks);
        const float *values = ys.constData();
        for (int b = 0; b < blocks; ++b) {
            float lowest = never;
            float highest = -never;
            const int end = qMin(n, (b + 1) * BlockSize);
            for (int i = b * BlockSize; i < end; ++i) {
                const float value = values[i];
                const bool drawable = isDrawable(value);
                lowest = std::min(lowest, drawable ? value : never);
                highest = std::max(highest, drawable ? value : -never);
            }
            e.lows[b] = lowest;
            e.highs[b] = highest;
        }
    });
    return cache->extremes;
}

QPointF PlotterPainter::CurveMapping::at(int index, double value) const
{
    const double x = xs ? xs[index] : double(index);
    return QPointF(left + (x - xMin) * xScale, bottom - (value - yMin) * yScale);
}

QPolygonF PlotterPainter::curveLine(const PlotSnapshot::Curve &curve, int first, int last, const CurveMapping &mapping)
{
    QPolygonF line;
    const float *values = curve.values().constData();
    first = qMax(first, 0);
    last = qMin(last, curve.size() - 1);
    if (first > last)
        return line;

    if (!mapping.samplesOutnumberColumns()) {
        line.reserve(last - first + 1);
        for (int i = first; i <= last; ++i) {
            if (isDrawable(values[i]))
                line.append(mapping.at(i, double(values[i])));
        }
        return line;
    }

    // A cosmetic line lights the pixels of the column its x falls into.
    const auto column = [&mapping](int index) { return std::floor(mapping.at(index, 0).x()); };
    line.reserve(4 * int(qMin(double(last - first + 1), column(last) - column(first) + 1)));
    int start = first;
    // How many samples the last column held: where to look first for the next column's end.
    int columnSamples = 1;
    while (start <= last) {
        const double here = column(start);
        // The first sample of the next column: estimated from the scale (or found among the samples' x),
        // settled on the samples' own columns.
        const double nextX = mapping.xMin + (here + 1 - mapping.left) / mapping.xScale;
        const double estimate = mapping.xs
                                    ? double(firstAtOrAfter(mapping.xs, start, last + 1, nextX, start + columnSamples))
                                    : std::ceil(nextX);
        int end = int(qBound(double(start + 1), estimate, double(last + 1)));
        while (end > start + 1 && column(end - 1) > here)
            --end;
        while (end <= last && column(end) <= here)
            ++end;

        columnSamples = end - start;
        const ColumnExtremes found = columnExtremes(curve, start, end);
        if (found.low >= 0) {
            const int firstDrawn = found.firstDrawn;
            const int low = found.low;
            const int high = found.high;
            const int lastDrawn = found.lastDrawn;
            const int picks[4] = {firstDrawn, qMin(low, high), qMax(low, high), lastDrawn};
            int previous = firstDrawn - 1;
            for (int pick : picks) {
                if (pick > previous) {
                    line.append(mapping.at(pick, double(values[pick])));
                    previous = pick;
                }
            }
        }
        start = end;
    }
    return line;
}
