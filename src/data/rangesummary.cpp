/*
 * Turns a stretch of the chart's horizontal axis into a run of rows and summarises those rows
 * alone. Either visibleRows() gives the inclusive range, cutRows() makes a data file of it, and
 * summariseRows() passes that to summariseRecording(). excursionNumbers() then matches the
 * excursions found in a range to those of the whole recording by start time.
 */
#include "data/rangesummary.h"

#include <algorithm>
#include <cmath>

#include "data/statisticstext.h"

namespace {

// A sample whose place the axis bound falls on is shown: allow for the bound's float noise.
constexpr double Slack = 1e-9;

} // namespace

RowRange visibleRows(double xMin, double xMax, int rows)
{
    RowRange range;
    if (rows <= 0 || !std::isfinite(xMin) || !std::isfinite(xMax) || xMax < xMin)
        return range;
    const double first = std::ceil(xMin - Slack);
    const double last = std::floor(xMax + Slack);
    // Bounds between two rows pass this test and still give an empty range: 2.3 to 2.6 makes first
    // 3 and last 2.
    if (last < 0 || first > rows - 1)
        return range;
    // Clamped while still double, since a bound far outside the data may not fit an int.
    range.first = int(qMax(0.0, first));
    range.last = int(qMin(double(rows - 1), last));
    return range;
}

RowRange visibleRows(double xMin, double xMax, const QVector<double> &positions)
{
    RowRange range;
    if (positions.isEmpty() || !std::isfinite(xMin) || !std::isfinite(xMax) || xMax < xMin)
        return range;
    // Rows sharing a position are all taken: with positions 0, 10, 10, 20, bounds 10 to 15 give
    // rows 1 to 2.
    range.first = int(std::lower_bound(positions.cbegin(), positions.cend(), xMin - Slack) - positions.cbegin());
    range.last = int(std::upper_bound(positions.cbegin(), positions.cend(), xMax + Slack) - positions.cbegin()) - 1;
    if (range.isEmpty())
        return RowRange();
    return range;
}

DataFileContents cutRows(const DataFileContents &file, const RowRange &rows)
{
    DataFileContents cut;
    cut.error = file.error;
    cut.model = file.model;
    cut.configuration = file.configuration;
    const DataFileSamples &all = file.samples;
    if (rows.isEmpty())
        return cut;
    if (rows.first == 0 && rows.last == all.timeStamps.size() - 1) {
        cut.samples = all; // shared, not copied
        return cut;
    }
    auto part = [&](const auto &series) { return series.mid(rows.first, rows.count()); };
    cut.samples.timeStamps = part(all.timeStamps);
    cut.samples.temperatures = part(all.temperatures);
    cut.samples.humidities = part(all.humidities);
    cut.samples.dewPoints = part(all.dewPoints);
    cut.samples.intervals = intervalsOfRows(all.intervals, rows.first, rows.count());
    return cut;
}

RangeSummary summariseRows(const DataFileContents &file, const RowRange &rows, const SummaryOptions &options)
{
    RangeSummary result;
    result.rows = rows;
    const int total = int(file.samples.timeStamps.size());
    // Without rows, first 0 and last -1 would match a total of 0, hence the test for empty.
    result.whole = !rows.isEmpty() && rows.first == 0 && rows.last == total - 1;
    result.summary = summariseRecording(cutRows(file, rows), options);
    result.range = rangeText(result.summary.first, result.summary.last, rows.count());
    return result;
}

QList<int> excursionNumbers(const QList<Excursion> &whole, const QList<Excursion> &range)
{
    QList<int> numbers;
    numbers.reserve(range.size());
    for (const Excursion &part : range) {
        // The last of the whole recording's to begin no later: a run within a range lies within a
        // run of the whole.
        const auto after = std::upper_bound(whole.begin(), whole.end(), part.start,
                                            [](const QDateTime &start, const Excursion &e) { return start < e.start; });
        // With whole excursions starting at 08:00, 12:00 and 15:00, a part starting at 13:00 gets
        // number 2.
        numbers << int(qMax<qsizetype>(1, after - whole.begin()));
    }
    return numbers;
}
