#pragma once

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QPolygonF>
#include <QStringList>
#include <QVector>

#include "view/axisrange.h"
#include "view/plotsnapshot.h"

class QPainter;

// Paints a chart's grid, labels, legend, alarm lines and curves from a snapshot of what to draw. It
// knows no widget: the graph's off-screen image and the report both paint through it.
class PlotterPainter
{
public:
    PlotterPainter(QPainter &painter, const PlotSnapshot &plot);

    // The whole chart: the grid, then the right-axis curves (when in use), then the left-axis ones on top.
    void paint();
    void paintGrid(bool rightLabels);
    void paintCurves(bool rightAxis);

    // Red, green, blue, cyan, magenta, yellow: left-axis things count from red, right-axis things from cyan.
    static QColor curveColour(unsigned index);

    // The range as drawn: a zero y span is widened by 1 on both sides so that a flat curve shows.
    static AxisRange shownRange(const AxisRange &range);
    // One label per vertical grid line, empty where a line gets none.
    static QStringList xTickLabels(const AxisRange &range, const QVector<QDateTime> &timeStamps);
    // One label per horizontal grid line from the bottom up; converted to °F when asked.
    static QStringList yTickLabels(double yMin, double yMax, int tickCount, bool fahrenheit);
    // How the horizontal-axis labels fit a grid spacing: the font they are drawn in, and every how many grid
    // lines one is labelled (the first always is). A label too wide for the spacing gets a slightly smaller
    // font; where that would not be legible, only every second (third, …) grid line is labelled.
    struct XLabelLayout
    {
        QFont font;
        int stride = 1;
    };
    static XLabelLayout xLabelLayout(const QFont &font, const QStringList &labels, int spacing);

    // The points of a polyline that decide its pixels where many fall into one pixel column: per column the
    // first, the topmost and the bottommost with their neighbours, and the last, in their order along the line.
    static QPolygonF columnExtremes(const QPolygonF &line);

private:
    bool plotAreaLeft() const;
    void paintAlarmLines(bool rightAxis);

    QColor colour(unsigned index) const;

    QPainter &painter;
    const PlotSnapshot &plot;
    int right;
    int bottom;
};
