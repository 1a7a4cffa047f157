#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <mutex>

#include "config/alarmlines.h"
#include "view/axisrange.h"
#include "view/timeaxis.h"

// The plot area is the chart less this margin on every side; the margin holds labels, legend and ticks.
namespace PlotMargin {
constexpr int size = 50;
// Inclusive pixel edges of the plot area of a chart of that size.
inline int right(int width)
{
    return width - size - 1;
}
inline int bottom(int height)
{
    return height - size - 1;
}
} // namespace PlotMargin

// Everything the chart painter needs, as plain values: the widget hands one over for each redraw,
// and anything else that draws the chart (the report) fills one in itself.
struct PlotSnapshot
{
    // Only a curve's values are kept, shared with the series they come from, so that a graph of a
    // quarter of a million samples holds no copy of them; point i lies at x = i, or where the time
    // axis puts sample i when the axis is timed and has as many samples.
    class Curve
    {
    public:
        // Samples per block of the extremes.
        static constexpr int BlockSize = 16;
        // The lowest and highest drawable value of each block of BlockSize samples (the last block may be
        // shorter); infinities of the wrong sign where a block has none.
        struct Extremes
        {
            QVector<float> lows;
            QVector<float> highs;
        };

        Curve() = default;
        explicit Curve(const QVector<float> &values) : ys(values), cache(std::make_shared<Cache>()) {}
        // A curve of its own places on the time axis and its own gaps (one logger among several):
        // point i lies at positions[i], and its line breaks at its gaps and nowhere else.
        Curve(const QVector<float> &values, const QVector<double> &positions, const QVector<TimeAxis::Gap> &breaks)
            : ys(values), xs(positions), ownBreaks(breaks), cache(std::make_shared<Cache>())
        {}

        int size() const { return int(ys.size()); }
        bool isEmpty() const { return ys.isEmpty(); }
        QPointF at(int i) const { return QPointF(i, double(ys.at(i))); }
        const QVector<float> &values() const { return ys; }
        bool hasOwnPositions() const { return !xs.isEmpty(); }
        const QVector<double> &positions() const { return xs; }
        const QVector<TimeAxis::Gap> &breaks() const { return ownBreaks; }
        // Worked out when first asked for, once for the curve and every copy of it, so that drawing many
        // samples per pixel column reads the blocks rather than every sample at each redraw.
        const Extremes &extremes() const;

    private:
        struct Cache
        {
            std::once_flag once;
            Extremes extremes;
        };
        QVector<float> ys;
        QVector<double> xs;
        QVector<TimeAxis::Gap> ownBreaks;
        std::shared_ptr<Cache> cache;
    };

    QSize size;
    // The ranges shown now (the zoom history's current entries).
    AxisRange leftRange;
    AxisRange rightRange;
    QVector<QDateTime> timeStamps;
    TimeAxis axis;
    QMap<int, Curve> leftCurves;
    QMap<int, Curve> rightCurves;
    // A curve id is drawn only where its entry is true.
    QVector<bool> leftVisible;
    QVector<bool> rightVisible;
    // A left curve id drawn dashed where its entry is true.
    QVector<bool> leftDashed;
    QList<AlarmLines> leftAlarmLines;
    QList<AlarmLines> rightAlarmLines;
    QString leftUnitLabel;
    QString rightUnitLabel;
    QStringList leftLegend;
    QStringList rightLegend;
    // The left legend laid out in rows across the top margin, for more entries than fit one above
    // the other there.
    bool legendInRows = false;
    // Right-axis curves and tick labels are drawn.
    bool rightAxisInUse = false;
    // The right axis line and its labels belong to a model that measures humidity.
    bool humidityCapable = false;
    // Left tick labels in °F; the curves stay in °C.
    bool fahrenheit = false;
    // Only the last slidingWindowSize points of each curve are drawn.
    bool slidingWindow = false;
    int slidingWindowSize = 10;

    // Frame, horizontal labels and legend texts; the grid.
    QColor light = QColor(0xff, 0xff, 0xff);
    QColor grid = QColor(0x80, 0x80, 0x80);
    // Behind the grid where no samples were taken.
    QColor gapShade = QColor(0x60, 0x60, 0x60);
    // Alarm lines are dashed; on paper a dash needs some width to show.
    qreal alarmLineWidth = 0;
    // The left axis, its ticks and labels; invalid: the colour of the first curve, whose axis it is.
    QColor leftAxisColour;
    // Curves, alarm lines and axes: left-axis things count from entry 0, right-axis things from 3.
    QVector<QColor> colours = defaultColours();

    // Red, green, blue, cyan, magenta, yellow.
    static QVector<QColor> defaultColours();

    // Index of the first point drawn of a curve with that many points.
    int firstShownIndex(int pointCount) const
    {
        if (slidingWindow && pointCount > slidingWindowSize && slidingWindowSize >= 0)
            return pointCount - slidingWindowSize;
        return 0;
    }
};
