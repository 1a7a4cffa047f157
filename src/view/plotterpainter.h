#pragma once

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QPolygonF>
#include <QStringList>
#include <QVector>

#include "view/axisrange.h"
#include "view/plotsnapshot.h"
#include "view/timeaxis.h"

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
    // One label per vertical grid line, empty where a line gets none. On a timed axis a label names the time
    // at its line, to the whole x unit as a sample's stamp would while the lines are a unit or more apart.
    static QStringList xTickLabels(const AxisRange &range, const QVector<QDateTime> &timeStamps,
                                   const TimeAxis &axis = TimeAxis());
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

    // Where a curve's samples land on the chart: sample i with value v at
    // (left + (x(i) - xMin) * xScale, bottom - (v - yMin) * yScale), x(i) being xs[i], or i without xs.
    struct CurveMapping
    {
        double left = 0;
        double xMin = 0;
        double xScale = 1;
        double bottom = 0;
        double yMin = 0;
        double yScale = 1;
        // Non-decreasing, one per sample of the curve.
        const double *xs = nullptr;

        QPointF at(int index, double value) const;
        // More than one sample per pixel column.
        bool samplesOutnumberColumns() const { return xScale < 1; }
    };
    // The polyline through samples first ... last of a curve, missing values left out, so that the line joins
    // the samples on both sides of a gap. Where more samples than pixel columns are in view, each column keeps
    // only what decides its pixels: its lowest and highest sample, in their order, with the column's first and
    // last sample, through which it joins its neighbours as the full line does.
    static QPolygonF curveLine(const PlotSnapshot::Curve &curve, int first, int last, const CurveMapping &mapping);

private:
    bool plotAreaLeft() const;
    void paintGaps();
    void paintLegendRows();
    void paintAlarmLines(bool rightAxis);

    QColor colour(unsigned index) const;

    QPainter &painter;
    const PlotSnapshot &plot;
    int right;
    int bottom;
};
