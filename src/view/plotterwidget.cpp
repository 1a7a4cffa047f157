/*
 * Keeps the chart's curves, axis ranges and zoom state and paints them on demand into a cached
 * pixmap. Feeding a curve or a comparison works out a range, makes it the sole entry of a zoom
 * history and marks the image out of date; the next paint event has PlotterPainter draw a snapshot
 * of the state. Both axes share one zoomLevel, so new levels are pushed to both histories
 * together. setCurve() reads the time stamps, the window and the tracked extremes, so they have to
 * be set before it. Mouse and keys change the ranges through the same histories.
 */
#include "view/plotterwidget.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QWheelEvent>

#include <cmath>
#include <limits>

#include "data/conversions.h"
#include "view/displayflags.h"
#include "view/plotterpainter.h"

namespace {

constexpr int margin = PlotMargin::size;

AxisRange fullRange(double yMin, double yMax)
{
    AxisRange range;
    range.xMin = 0;
    range.xMax = 100;
    range.xTickCount = 10;
    range.yMin = yMin;
    range.yMax = yMax;
    range.yTickCount = 6;
    return range;
}

} // namespace

bool PlotterWidget::showFahrenheit = false;

PlotterWidget::PlotterWidget(QWidget *parent) : QWidget(parent)
{
    setBackgroundRole(QPalette::Dark);
    setAutoFillBackground(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setFocusPolicy(Qt::StrongFocus);
    // Hover events feed the read-out without switching mouse tracking on.
    setAttribute(Qt::WA_Hover);

    selecting = false;
    selectionRect = QRect();

    setAxisRange(fullRange(0, 100), false);
    setAxisRange(fullRange(0, 50), true);

    slidingWindowSize = 10;
    rightAxisInUse = false;
    slidingWindow = false;

    resetTracking();
}

PlotterWidget::~PlotterWidget() = default;

// Comparing the data pointers is enough: the vectors are implicitly shared, and the copy held here
// keeps its block from being freed or written to by others, so the same block and size mean the
// same stamps.
void PlotterWidget::setXTimeStamps(const QVector<QDateTime> &timeStamps)
{
    // A refresh hands over the series it handed over before (a unit toggled, a display window chosen):
    // the samples' places stand.
    const bool same = timeStamps.constData() == xTimeStamps.constData() && timeStamps.size() == xTimeStamps.size();
    xTimeStamps = timeStamps;
    if (!same)
        axisOutOfDate = true;
}

// Nothing is checked: the axis must be that of these stamps at the interval set, or the samples
// would be placed wrongly. Clearing the flag keeps timeAxis() from working it out again.
void PlotterWidget::setXTimeStamps(const QVector<QDateTime> &timeStamps, const TimeAxis &worked)
{
    xTimeStamps = timeStamps;
    axis = worked;
    axisOutOfDate = false;
}

void PlotterWidget::setSampleInterval(int seconds)
{
    if (seconds == sampleIntervalSeconds)
        return;
    sampleIntervalSeconds = seconds;
    axisOutOfDate = true;
}

// Built on first use, so several setters in a row cost one rebuild. The reference is to the member
// and shows the new axis after a later rebuild.
const TimeAxis &PlotterWidget::timeAxis() const
{
    if (axisOutOfDate) {
        axis = TimeAxis::of(xTimeStamps, sampleIntervalSeconds);
        axisOutOfDate = false;
    }
    return axis;
}

void PlotterWidget::setLeftTracking(float min, float max)
{
    leftTrackMin = min;
    leftTrackMax = max;
}

void PlotterWidget::setRightTracking(float min, float max)
{
    rightTrackMin = min;
    rightTrackMax = max;
}

// The maximum starts far below usual readings so that the first value replaces it. The minimum
// starts at 0, so a series from 5 to 20 keeps 0 as its lower extreme.
void PlotterWidget::resetTracking()
{
    setLeftTracking(0.0f, -1000.0f);
    setRightTracking(0.0f, -1000.0f);
}

void PlotterWidget::setRightFixedRange(float min, float max, float enabled)
{
    rightFixedMin = min;
    rightFixedMax = max;
    rightFixedRange = enabled;
}

const AxisRange &PlotterWidget::currentRange(bool rightAxis) const
{
    const QList<AxisRange> &history = rightAxis ? rightZoomHistory : leftZoomHistory;
    return history.at(qBound(0, zoomLevel, int(history.size()) - 1));
}

// A window of 10 over 100 points starts at index 90; 10 points or fewer are shown from 0.
int PlotterWidget::firstShownIndex(int pointCount) const
{
    if (slidingWindow && pointCount > slidingWindowSize && slidingWindowSize >= 0)
        return pointCount - slidingWindowSize;
    return 0;
}

PlotSnapshot PlotterWidget::snapshot() const
{
    PlotSnapshot shot;
    shot.size = size();
    shot.leftRange = currentRange(false);
    shot.rightRange = currentRange(true);
    shot.timeStamps = xTimeStamps;
    shot.axis = timeAxis();
    shot.leftCurves = leftCurves;
    shot.rightCurves = rightCurves;
    shot.leftVisible = leftCurveVisible;
    shot.rightVisible = rightCurveVisible;
    shot.leftAlarmLines = leftAlarmLines;
    shot.rightAlarmLines = rightAlarmLines;
    shot.leftUnitLabel = leftUnitLabel;
    shot.rightUnitLabel = rightUnitLabel;
    shot.leftLegend = leftLegend;
    shot.rightLegend = rightLegend;
    shot.rightAxisInUse = rightAxisInUse;
    shot.humidityCapable = humidityCapable;
    shot.fahrenheit = showFahrenheit;
    shot.slidingWindow = slidingWindow;
    shot.slidingWindowSize = slidingWindowSize;
    // Overrides what was filled in above, in the snapshot alone, so the data set's labels, alarm
    // lines and flags are still there after leaveComparison().
    if (comparing) {
        const QVector<LoggerComparison::Curve> &curves = compared.curves();
        shot.leftVisible = QVector<bool>(curves.size(), true);
        shot.rightVisible.clear();
        shot.colours.clear();
        shot.leftLegend.clear();
        for (const LoggerComparison::Curve &curve : curves) {
            shot.colours.append(QColor(QRgb(curve.colour)));
            shot.leftDashed.append(curve.dashed);
            shot.leftLegend.append(curve.legend);
        }
        shot.legendInRows = true;
        // The axis belongs to every curve alike.
        shot.leftAxisColour = palette().color(QPalette::Light);
        shot.rightLegend.clear();
        shot.leftAlarmLines.clear();
        shot.rightAlarmLines.clear();
        if (compared.channel() == ComparedChannel::Humidity)
            shot.leftUnitLabel = QStringLiteral("[%]");
        shot.rightUnitLabel.clear();
        shot.rightAxisInUse = false;
        shot.humidityCapable = false;
        shot.fahrenheit = showFahrenheit && compared.channel() != ComparedChannel::Humidity;
        shot.slidingWindow = false;
    }
    shot.light = palette().color(QPalette::Light);
    shot.grid = palette().color(QPalette::Dark).lighter(150);
    shot.gapShade = palette().color(QPalette::Dark).darker(125);
    return shot;
}

// Only widens min and max, so calls for several curves add up to their common extremes; with no
// usable value both stay as they were.
void PlotterWidget::trackValues(const QVector<float> &values, int first, float &min, float &max) const
{
    for (int i = first; i < values.size(); ++i) {
        const float value = values.at(i);
        // A value that is not a number or infinite would make the whole axis unusable.
        if (value == missingValue || !std::isfinite(value))
            continue;
        if (min > value)
            min = value;
        if (value > max)
            max = value;
    }
}

// Replaces the range of its axis, which also takes both axes back to zoom level 0. Without a fixed
// range, a curve fed later on the same axis is ranged together with the earlier ones until
// resetTracking().
void PlotterWidget::setCurve(int id, const QVector<float> &values, bool rightAxis)
{
    const int n = values.size();
    const int first = firstShownIndex(n);
    // Over time when the stamps are those of these values; over the sample number otherwise.
    const TimeAxis untimed;
    const TimeAxis &positions = timeAxis().size() == n ? timeAxis() : untimed;
    AxisRange range;
    range.xMin = positions.x(first);
    range.xMax = positions.end(n);
    range.xTickCount = 10;

    if (rightAxis && rightFixedRange != 0.0f) {
        range.yMin = rightFixedMin;
        range.yMax = rightFixedMax;
    } else {
        float &min = rightAxis ? rightTrackMin : leftTrackMin;
        float &max = rightAxis ? rightTrackMax : leftTrackMax;
        trackValues(values, first, min, max);
        // A fifth of each extreme's size beyond it, away from the curve: a series wholly below zero
        // (a freezer) would lose its top to a plain × 1.2.
        range.yMin = double(min) * (min <= 0 ? 1.2 : 0.8);
        // A freezer from -25 to -18 gets -30 to -14.4, clear of the curve at both ends. After
        // resetTracking(), 5 to 20 gets 0 to 24.
        range.yMax = double(max) * (max >= 0 ? 1.2 : 0.8);
    }
    range.yTickCount = 6;
    // One redraw at the end shows both the new range and the new points.
    replaceHistory(range, rightAxis);

    // The values handed over before keep their curve, and with it the extremes worked out for it.
    Curve &curve = (rightAxis ? rightCurves : leftCurves)[id];
    if (curve.values().constData() != values.constData() || curve.size() != values.size())
        curve = Curve(values);
    redrawPlot();
}

// Stamps and axis are taken together from the comparison, so timeAxis() must not rebuild. Curves
// are keyed by their place in it, which the flags and legends in snapshot() follow.
void PlotterWidget::showComparison(const LoggerComparison &comparison)
{
    comparing = true;
    compared = comparison;
    xTimeStamps = comparison.timeStamps();
    axis = comparison.axis();
    axisOutOfDate = false;
    leftCurves = QMap<int, Curve>();
    rightCurves = QMap<int, Curve>();
    // The loggers' lowest to highest with a tenth of that to spare, so that freezers and rooms
    // alike fill the chart.
    float lowest = std::numeric_limits<float>::infinity();
    float highest = -std::numeric_limits<float>::infinity();
    for (int k = 0; k < comparison.curves().size(); ++k) {
        const LoggerComparison::Curve &curve = comparison.curves().at(k);
        leftCurves.insert(k, Curve(curve.values, curve.positions, curve.breaks));
        trackValues(curve.values, 0, lowest, highest);
    }
    if (!(lowest <= highest)) {
        lowest = 0.0f;
        highest = 1.0f;
    }
    // -20 to 20 gives 4 to spare, so -24 to 24. A flat line at 5 gets 4 to 6, as its range would
    // otherwise have no height.
    const double spare = highest > lowest ? double(highest - lowest) / 10 : 1.0;
    AxisRange range;
    range.xMin = axis.x(0);
    range.xMax = axis.end(int(xTimeStamps.size()));
    range.xTickCount = 10;
    range.yMin = double(lowest) - spare;
    range.yMax = double(highest) + spare;
    range.yTickCount = 6;
    replaceHistory(range, false);
    // Keeps both histories at one entry with the same x range, which the zoom methods then move in
    // step.
    replaceHistory(range, true);
    redrawPlot();
}

void PlotterWidget::leaveComparison()
{
    // Without this a call outside a comparison would drop the data set's own curves.
    if (!comparing)
        return;
    comparing = false;
    compared = LoggerComparison();
    releaseSeries();
}

void PlotterWidget::removeCurve(int id, bool rightAxis)
{
    (rightAxis ? rightCurves : leftCurves).remove(id);
    redrawPlot();
}

void PlotterWidget::releaseSeries()
{
    // Assigned, not cleared: clearing a shared container keeps a block of the same size.
    xTimeStamps = QVector<QDateTime>();
    axis = TimeAxis();
    axisOutOfDate = false;
    leftCurves = QMap<int, Curve>();
    rightCurves = QMap<int, Curve>();
    redrawPlot();
}

// zoomLevel belongs to both axes, so the other one is shown at its first entry again too, though
// its deeper entries stay.
void PlotterWidget::replaceHistory(const AxisRange &range, bool rightAxis)
{
    QList<AxisRange> &history = rightAxis ? rightZoomHistory : leftZoomHistory;
    history.clear();
    history.append(range);
    zoomLevel = 0;
}

void PlotterWidget::setAxisRange(const AxisRange &range, bool rightAxis)
{
    replaceHistory(range, rightAxis);
    redrawPlot();
}

void PlotterWidget::resetAxisRanges(double leftYMin, double leftYMax, double rightYMin, double rightYMax)
{
    setAxisRange(fullRange(leftYMin, leftYMax), false);
    setAxisRange(fullRange(rightYMin, rightYMax), true);
}

// The observer runs at once, before anything is painted. If it caused another redraw each time,
// the two would call each other without end.
void PlotterWidget::redrawPlot()
{
    plotOutOfDate = true;
    update();
    if (viewObserver)
        viewObserver();
}

const QPixmap &PlotterWidget::image() const
{
    if (plotOutOfDate)
        drawPlot();
    return plotImage;
}

void PlotterWidget::drawPlot() const
{
    plotOutOfDate = false;
    const qreal ratio = devicePixelRatioF();
    // The image is sized in device pixels, 1200 by 800 for a 600 by 400 widget at ratio 2. Setting
    // the ratio on it lets the painter go on in widget coordinates.
    const QSize pixels = size() * ratio;
    if (plotImage.size() != pixels || plotImage.devicePixelRatio() != ratio) {
        plotImage = QPixmap(pixels);
        plotImage.setDevicePixelRatio(ratio);
    }
    if (plotImage.isNull())
        return;
    plotImage.fill(palette().color(backgroundRole()));

    QPainter painter(&plotImage);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    const PlotSnapshot shot = snapshot();
    PlotterPainter(painter, shot).paint();
    painter.end();
}

QSize PlotterWidget::sizeHint() const
{
    return QSize(600, 400);
}

QSize PlotterWidget::minimumSizeHint() const
{
    return QSize(300, 200);
}

// Goes one level deeper into the histories without making one: that is pushZoomLevel()'s part.
// Levels left by zoomOut() stay until then and can be entered again.
void PlotterWidget::zoomIn()
{
    // Both histories must hold the next level: a history reset by setAxisRange may be shorter.
    const int levels = qMin(leftZoomHistory.size(), rightZoomHistory.size());
    if (zoomLevel < levels - 1) {
        ++zoomLevel;
        redrawPlot();
    }
}

void PlotterWidget::zoomOut()
{
    slidingWindow = false;
    if (zoomLevel > 0) {
        --zoomLevel;
        redrawPlot();
    }
}

// Both corners are pixels of the selection: dragged from (30, 40) to (10, 20) it is 21 wide and 21
// high, just as when dragged the other way.
QRect PlotterWidget::normalisedSelection(const QRect &selection)
{
    const QPoint a = selection.topLeft();
    const QPoint b = selection.bottomRight();
    return QRect(QPoint(qMin(a.x(), b.x()), qMin(a.y(), b.y())), QPoint(qMax(a.x(), b.x()), qMax(a.y(), b.y())));
}

QRegion PlotterWidget::selectionFrameRegion(const QRect &selection)
{
    const QRect rect = normalisedSelection(selection);
    QRegion region;
    region += QRect(rect.left(), rect.top(), rect.width(), 1);
    region += QRect(rect.left(), rect.top(), 1, rect.height());
    region += QRect(rect.left(), rect.bottom(), rect.width(), 1);
    region += QRect(rect.right(), rect.top(), 1, rect.height());
    return region;
}

void PlotterWidget::mousePressEvent(QMouseEvent *event)
{
    hideReadOut();
    const QPoint at = event->position().toPoint();
    const QRect plotArea(QPoint(margin, margin), QPoint(plotRight(), plotBottom()));
    if (event->button() == Qt::LeftButton && plotArea.contains(at)) {
        selecting = true;
        selectionRect.setTopLeft(at);
        selectionRect.setBottomRight(at);
        update(selectionFrameRegion(selectionRect));
        setCursor(Qt::CrossCursor);
    }
}

// The frame is repainted where it was and where it is now; the update before the corner moves is
// what wipes the old one. The corner is not held to the plot area.
void PlotterWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!selecting)
        return;
    update(selectionFrameRegion(selectionRect));
    selectionRect.setBottomRight(event->position().toPoint());
    update(selectionFrameRegion(selectionRect));
}

void PlotterWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && selecting) {
        selecting = false;
        update(selectionFrameRegion(selectionRect));
        unsetCursor();
        const QRect selected = normalisedSelection(selectionRect);
        const bool plotAreaLeft = width() > 2 * margin && height() > 2 * margin;
        if (selected.width() < 4 || selected.height() < 4 || !plotAreaLeft)
            return;
        // zoomToSelection() counts pixels from the plot area's corner. It adds the level and
        // zoomIn() steps to it, so the order matters.
        zoomToSelection(selected.translated(-margin, -margin));
        zoomIn();
        emit zoomedIn();
    } else if (event->button() == Qt::RightButton) {
        zoomOut();
        emit zoomedOut();
    }
}

// y runs down in pixels and up in values, so the selection's bottom gives yMin. With 250 pixels
// for 0 to 50, rows 50 to 150 give 40 down to 20, before the ticks are rounded.
void PlotterWidget::zoomToSelection(const QRect &selected)
{
    auto zoomed = [&](const AxisRange &prev) {
        const double dx = (prev.xMax - prev.xMin) / (width() - 2 * margin);
        const double dy = (prev.yMax - prev.yMin) / (height() - 2 * margin);
        AxisRange range = prev;
        range.xMin = prev.xMin + dx * selected.left();
        range.xMax = prev.xMin + dx * selected.right();
        range.yMin = prev.yMax - dy * selected.bottom();
        range.yMax = prev.yMax - dy * selected.top();
        range.roundToNiceTicks();
        return range;
    };
    const AxisRange left = zoomed(currentRange(false));
    AxisRange right = zoomed(currentRange(true));
    // The right axis shares the left one's horizontal grid lines.
    right.yTickCount = left.yTickCount;

    pushZoomLevel(left, right);
}

// Levels deeper than the current one are dropped: at level 1 of 0 to 2, entries 0 and 1 stay and
// the new one becomes 2. zoomLevel itself is left to the zoomIn() that follows.
void PlotterWidget::pushZoomLevel(const AxisRange &left, const AxisRange &right)
{
    leftZoomHistory = leftZoomHistory.mid(0, zoomLevel + 1);
    leftZoomHistory.append(left);
    rightZoomHistory = rightZoomHistory.mid(0, zoomLevel + 1);
    rightZoomHistory.append(right);
}

// The rounding is done once and copied to both axes so that their vertical grid lines coincide. An
// unusable range returns before anything is pushed.
void PlotterWidget::zoomToXRange(double xMin, double xMax)
{
    AxisRange nice;
    nice.xMin = xMin;
    nice.xMax = xMax;
    nice.roundToNiceTicks();
    if (!nice.hasUsableX())
        return;
    auto zoomed = [&](const AxisRange &prev) {
        AxisRange range = prev;
        range.xMin = nice.xMin;
        range.xMax = nice.xMax;
        range.xTickCount = nice.xTickCount;
        return range;
    };
    pushZoomLevel(zoomed(currentRange(false)), zoomed(currentRange(true)));
    zoomIn();
}

// Moves the entry of the current level in place, so scrolling adds no level, and zooming out and
// back in finds the moved range.
void PlotterWidget::shiftBoth(int dx, int dy)
{
    leftZoomHistory[qBound(0, zoomLevel, int(leftZoomHistory.size()) - 1)].shift(dx, dy);
    rightZoomHistory[qBound(0, zoomLevel, int(rightZoomHistory.size()) - 1)].shift(dx, dy);
    redrawPlot();
}

void PlotterWidget::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        // The chart as it stands, without the selection frame or the read-out drawn over it.
        QGuiApplication::clipboard()->setImage(image().toImage());
        return;
    }
    switch (event->key()) {
    case Qt::Key_Plus:
        zoomIn();
        break;
    case Qt::Key_Minus:
        zoomOut();
        break;
    case Qt::Key_Left:
        shiftBoth(-1, 0);
        break;
    case Qt::Key_Right:
        shiftBoth(+1, 0);
        break;
    case Qt::Key_Up:
        shiftBoth(0, +1);
        break;
    case Qt::Key_Down:
        shiftBoth(0, -1);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

// angleDelta() counts eighths of a degree: a usual wheel notch of 120 makes 15 degrees and one
// step. The larger of the two directions decides the axis.
void PlotterWidget::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    const bool horizontal = std::abs(delta.x()) > std::abs(delta.y());
    const int degrees = (horizontal ? delta.x() : delta.y()) / 8;
    const int steps = degrees / 15;
    if (horizontal)
        shiftBoth(steps, 0);
    else
        shiftBoth(0, steps);
    event->accept();
}

void PlotterWidget::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    painter.drawPixmap(0, 0, image());
    if (selecting) {
        painter.setPen(palette().color(QPalette::Light));
        painter.setBrush(Qt::NoBrush);
        // Shrunk by one as the pen adds a pixel; the outline then falls on the strips of
        // selectionFrameRegion(), the part a drag repaints.
        painter.drawRect(normalisedSelection(selectionRect).adjusted(0, 0, -1, -1));
    }
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.backgroundColor = palette().color(QPalette::Dark);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
    }
    paintReadOut(painter);
}

// image() draws only when marked out of date, so the new size needs redrawPlot(), which also tells
// the view observer.
void PlotterWidget::resizeEvent(QResizeEvent *)
{
    plotImage = QPixmap();
    redrawPlot();
}
