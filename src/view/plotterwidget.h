#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QPointF>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <functional>

class QPainter;

#include "config/alarmlines.h"
#include "view/axisrange.h"
#include "view/loggercomparison.h"
#include "view/plotsnapshot.h"
#include "view/timeaxis.h"

// The chart of the graph page: up to two curves on the left axis and one on the right axis over time (over
// the sample number while no time stamps are set). Everything is painted into plotImage, which a paint event copies to
// the screen. redrawPlot only marks the image out of date: it is drawn again once, when next shown or asked for,
// however many changes came before. The setters below take effect at the next redrawPlot, which the caller triggers.
class PlotterWidget : public QWidget
{
    Q_OBJECT

public:
    using Curve = PlotSnapshot::Curve;

    explicit PlotterWidget(QWidget *parent = nullptr);
    ~PlotterWidget() override;

    // The left tick labels of the graph are shown in °F when set; the curves stay in °C.
    static bool showFahrenheit;

    void setCurve(int id, const QVector<float> &values, bool rightAxis);
    void removeCurve(int id, bool rightAxis);
    // Lets go of the time stamps and curves shared with a data set the caller is about to grow, so
    // that the append grows them in place rather than copying them all; the caller sets them again.
    void releaseSeries();
    void setAxisRange(const AxisRange &range, bool rightAxis);
    void resetAxisRanges(double leftYMin, double leftYMax, double rightYMin, double rightYMax);
    void redrawPlot();
    // Shows x from xMin to xMax (widened to round grid steps) as a new zoom level; y stays.
    void zoomToXRange(double xMin, double xMax);
    // Called after every change that may move what the chart shows (data, zoom, scrolling).
    void setViewObserver(std::function<void()> observer) { viewObserver = std::move(observer); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Several loggers' curves on the left axis, each in its colour and named in the legend, in place
    // of the data set's until leaveComparison. The caller feeds no curve meanwhile.
    void showComparison(const LoggerComparison &comparison);
    // Forgets the comparison's curves; the caller sets the data set's again.
    void leaveComparison();
    bool isComparing() const { return comparing; }
    const LoggerComparison &comparison() const { return compared; }

    // Members the main window sets.
    void setXTimeStamps(const QVector<QDateTime> &timeStamps);
    // The same with their axis worked out already, at the sample interval set (a long history's,
    // off the GUI thread).
    void setXTimeStamps(const QVector<QDateTime> &timeStamps, const TimeAxis &worked);
    // The data set's logging interval in seconds (0: unknown): a spacing of more than twice it, and
    // than the samples around it, is a gap.
    void setSampleInterval(int seconds);
    void setLeftAlarmLines(const QList<AlarmLines> &lines) { leftAlarmLines = lines; }
    void setRightAlarmLines(const QList<AlarmLines> &lines) { rightAlarmLines = lines; }
    void setLeftTracking(float min, float max);
    void setRightTracking(float min, float max);
    // Both axes back to (0, -1000): the next curves alone decide the ranges.
    void resetTracking();
    void setRightAxisInUse(bool inUse) { rightAxisInUse = inUse; }
    void setRightFixedRange(float min, float max, float enabled);
    void setSlidingWindow(bool on) { slidingWindow = on; }
    void setSlidingWindowSize(int size) { slidingWindowSize = size; }
    void setLeftUnitLabel(const QString &label) { leftUnitLabel = label; }
    void setRightUnitLabel(const QString &label) { rightUnitLabel = label; }
    void setLeftLegend(const QStringList &legend) { leftLegend = legend; }
    void setRightLegend(const QStringList &legend) { rightLegend = legend; }

    // Read access for the painter and for tests.
    const QVector<QDateTime> &timeStamps() const { return xTimeStamps; }
    // Where the samples lie on the horizontal axis, worked out once for each set of time stamps.
    const TimeAxis &timeAxis() const;
    const QMap<int, Curve> &curves(bool rightAxis) const { return rightAxis ? rightCurves : leftCurves; }
    const QList<AlarmLines> &alarmLines(bool rightAxis) const { return rightAxis ? rightAlarmLines : leftAlarmLines; }
    float trackMin(bool rightAxis) const { return rightAxis ? rightTrackMin : leftTrackMin; }
    float trackMax(bool rightAxis) const { return rightAxis ? rightTrackMax : leftTrackMax; }
    const QList<AxisRange> &zoomHistory(bool rightAxis) const { return rightAxis ? rightZoomHistory : leftZoomHistory; }
    // The range shown now: the history entry at the current zoom level.
    const AxisRange &currentRange(bool rightAxis) const;
    int currentZoomLevel() const { return zoomLevel; }
    bool isSelecting() const { return selecting; }
    QRect selection() const { return selectionRect; }
    // The chart as it is now, drawn first if out of date.
    const QPixmap &image() const;
    bool isRightAxisInUse() const { return rightAxisInUse; }
    bool isSlidingWindow() const { return slidingWindow; }
    int windowSize() const { return slidingWindowSize; }
    const QString &unitLabel(bool rightAxis) const { return rightAxis ? rightUnitLabel : leftUnitLabel; }
    const QStringList &legend(bool rightAxis) const { return rightAxis ? rightLegend : leftLegend; }
    // Index of the first point drawn of a curve with that many points.
    int firstShownIndex(int pointCount) const;
    // What the next redraw paints: the current ranges, curves, labels, flags and palette colours.
    PlotSnapshot snapshot() const;

    // The selection with both corner pixels included, whichever way it was dragged.
    static QRect normalisedSelection(const QRect &selection);
    // The four one-pixel strips of a selection frame: all that is repainted while dragging.
    static QRegion selectionFrameRegion(const QRect &selection);

    // The read-out under the mouse: a marker at the nearest sample and a label with its date-time
    // and the values of the visible curves. It is drawn over the chart image, never into it.
    struct ReadOut
    {
        int sample = -1; // -1: nothing to show
        int gap = -1; // the time axis's gap under the mouse, -1 for none
        int markerX = 0;
        QRect label;
        QStringList lines;
        // Every pixel the read-out paints lies in here.
        QRect area(int top, int bottom) const;
    };
    ReadOut readOut() const;
    QRect readOutArea() const;
    void showReadOutAt(const QPoint &position);
    void hideReadOut();

signals:
    void zoomedIn();
    void zoomedOut();

public slots:
    void zoomIn();
    void zoomOut();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    int plotRight() const { return PlotMargin::right(width()); }
    int plotBottom() const { return PlotMargin::bottom(height()); }
    void replaceHistory(const AxisRange &range, bool rightAxis);
    void trackValues(const QVector<float> &values, int first, float &min, float &max) const;
    void shiftBoth(int dx, int dy);
    void zoomToSelection(const QRect &selected);
    void pushZoomLevel(const AxisRange &left, const AxisRange &right);
    void paintReadOut(QPainter &painter) const;
    QStringList comparisonLines(int sample) const;

    QVector<QDateTime> xTimeStamps;
    int sampleIntervalSeconds = 0;
    mutable TimeAxis axis;
    mutable bool axisOutOfDate = false;
    QMap<int, Curve> leftCurves;
    QMap<int, Curve> rightCurves;
    QList<AlarmLines> leftAlarmLines;
    QList<AlarmLines> rightAlarmLines;
    float leftTrackMin = 0.0f;
    float leftTrackMax = -1000.0f;
    float rightTrackMin = 0.0f;
    float rightTrackMax = -1000.0f;
    // Never empty, so that a current range exists even while construction sets the first one.
    QList<AxisRange> leftZoomHistory{AxisRange()};
    QList<AxisRange> rightZoomHistory{AxisRange()};
    int zoomLevel = 0;
    bool selecting = false;
    QRect selectionRect;
    void drawPlot() const;
    mutable QPixmap plotImage;
    mutable bool plotOutOfDate = true;
    bool rightAxisInUse = false;
    // The main window switches the fixed range on before feeding humidity; until then it is off.
    float rightFixedMin = 0.0f;
    float rightFixedMax = 100.0f;
    float rightFixedRange = 0.0f;
    bool slidingWindow = false;
    int slidingWindowSize = 10;
    QString leftUnitLabel;
    QString rightUnitLabel;
    QStringList leftLegend;
    QStringList rightLegend;
    bool hovering = false;
    QPoint hoverPosition;
    bool comparing = false;
    LoggerComparison compared;
    std::function<void()> viewObserver;
};
