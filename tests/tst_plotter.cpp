/*
 * Drives a PlotterWidget through its public calls and through synthetic mouse, wheel and key
 * events, then compares axis ranges, zoom histories and labels with fixed numbers. Feeding a curve
 * updates the tracked minimum and maximum and from them the axis range; a large enough mouse
 * selection adds a range to the history of both axes, and one zoom level indexes the two
 * histories. The widget is never shown: events are delivered directly, and a size of 600 x 400
 * gives the 500 x 300 plot area on which the mouse coordinates rest.
 */
#include <QSignalSpy>
#include <QtTest>

#include "view/axisrange.h"
#include "view/displayflags.h"
#include "view/plotterpainter.h"
#include "view/plotterwidget.h"

namespace {

// The tick counts are numbers of intervals, not of marks: 0 to 100 with 10 intervals has a step of
// 10 and 11 labels.
AxisRange makeRange(double xMin, double xMax, int xTicks, double yMin, double yMax, int yTicks)
{
    AxisRange range;
    range.xMin = xMin;
    range.xMax = xMax;
    range.xTickCount = xTicks;
    range.yMin = yMin;
    range.yMax = yMax;
    range.yTickCount = yTicks;
    return range;
}

void sendMouse(PlotterWidget &plot, QEvent::Type type, Qt::MouseButton button, QPoint at,
               Qt::MouseButtons held = Qt::NoButton)
{
    // Qt lists the pressed button among the held ones during a press but no longer during its
    // release, so a release keeps the default of none.
    if (type == QEvent::MouseButtonPress)
        held = button;
    QMouseEvent event(type, QPointF(at), plot.mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(&plot, &event);
}

void drag(PlotterWidget &plot, QPoint from, QPoint to)
{
    sendMouse(plot, QEvent::MouseButtonPress, Qt::LeftButton, from);
    // Without mouse tracking the widget sees moves only while a button is held.
    sendMouse(plot, QEvent::MouseMove, Qt::NoButton, to, Qt::LeftButton);
    sendMouse(plot, QEvent::MouseButtonRelease, Qt::LeftButton, to);
}

void sendWheel(PlotterWidget &plot, QPoint angleDelta)
{
    // The pixel delta is left null so that only the angle delta can cause a step; 120 of its units
    // are one notch of a common wheel.
    QWheelEvent event(QPointF(300, 200), plot.mapToGlobal(QPointF(300, 200)), QPoint(), angleDelta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&plot, &event);
}

// Both ends are included, so count must be at least 2 or the division by count - 1 has a zero
// divisor. ramp(20, 25, 6) gives 20, 21, 22, 23, 24, 25.
QVector<float> ramp(float from, float to, int count)
{
    QVector<float> values;
    for (int i = 0; i < count; ++i)
        values.append(from + (to - from) * i / (count - 1));
    return values;
}

} // namespace

Q_DECLARE_METATYPE(AxisRange)

class PlotterTest : public QObject
{
    Q_OBJECT

private slots:
    void shiftMovesByWholeIntervals();
    void roundToNiceTicks_data();
    void roundToNiceTicks();

    void freshWidget();
    void setCurveTracksAndWidens();
    void refedCurveHoldsExactlyItsValues_data();
    void refedCurveHoldsExactlyItsValues();
    void missingValuesAreNeitherTrackedNorPlotted();
    void slidingWindow();
    void fixedRightRangeLeavesTrackingAlone();
    void removeCurve();
    void setAxisRangeKeepsTheOtherHistory();
    void selectionSize_data();
    void selectionSize();
    void dragZoomsBothAxes();
    void selectionRepaintsOnlyFourStrips();
    void pressOutsidePlotAreaStartsNothing();
    void rightClickZoomsOutAndStopsSlidingWindow();
    void plusReentersLevel();
    void newSelectionDiscardsHigherLevels();
    void zoomInNeverPassesAShortenedHistory();
    void arrowKeysShiftBothAxes();
    void wheelSteps_data();
    void wheelSteps();
};

void PlotterTest::shiftMovesByWholeIntervals()
{
    // One x interval is 100 / 10 = 10 and one y interval is 30 / 6 = 5, so shifting by -2 and 1
    // moves x by -20 and y by 5.
    AxisRange range = makeRange(0, 100, 10, 0, 30, 6);
    range.shift(-2, 1);
    QCOMPARE(range.xMin, -20.0);
    QCOMPARE(range.xMax, 80.0);
    QCOMPARE(range.yMin, 5.0);
    QCOMPARE(range.yMax, 35.0);

    AxisRange noIntervals = makeRange(0, 100, 0, 0, 30, 0);
    noIntervals.shift(1, 1);
    QCOMPARE(noIntervals.xMin, 0.0);
    QCOMPARE(noIntervals.yMax, 30.0);
}

void PlotterTest::roundToNiceTicks_data()
{
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("niceMin");
    QTest::addColumn<double>("niceMax");
    QTest::addColumn<int>("count");

    QTest::newRow("already nice") << 20.0 << 60.0 << 20.0 << 60.0 << 4;
    QTest::newRow("step 2") << 0.3 << 9.1 << 0.0 << 10.0 << 5;
    // The bounds move outwards to multiples of the step: 3 falls to 0 and 31 rises to 35, which
    // makes 35 / 5 = 7 intervals.
    QTest::newRow("step 5") << 3.0 << 31.0 << 0.0 << 35.0 << 7;
    QTest::newRow("step 1 of tenths") << 0.12 << 0.57 << 0.1 << 0.6 << 5;
    QTest::newRow("negative") << -13.0 << -1.0 << -14.0 << 0.0 << 7;
    // Strictly rounding 60.00000000000001 up to a multiple of 10 would give 70 and a fifth
    // interval, so tiny excesses must be ignored.
    QTest::newRow("rounding noise") << 20.000000000000004 << 60.00000000000001 << 20.0 << 60.0 << 4;
    // A span of zero or less has no usable step; the bounds and the 6 intervals set by the test
    // come back unchanged.
    QTest::newRow("zero span kept") << 5.0 << 5.0 << 5.0 << 5.0 << 6;
    QTest::newRow("inverted kept") << 0.0 << -1200.0 << 0.0 << -1200.0 << 6;
}

void PlotterTest::roundToNiceTicks()
{
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, niceMin);
    QFETCH(double, niceMax);
    QFETCH(int, count);

    AxisRange range = makeRange(min, max, 6, min, max, 6);
    range.roundToNiceTicks();
    QVERIFY(qAbs(range.xMin - niceMin) < 1e-9);
    QVERIFY(qAbs(range.xMax - niceMax) < 1e-9);
    QCOMPARE(range.xTickCount, count);
    QVERIFY(qAbs(range.yMin - niceMin) < 1e-9);
    QVERIFY(qAbs(range.yMax - niceMax) < 1e-9);
    QCOMPARE(range.yTickCount, count);
}

void PlotterTest::freshWidget()
{
    PlotterWidget plot;
    QCOMPARE(plot.sizeHint(), QSize(600, 400));
    QCOMPARE(plot.minimumSizeHint(), QSize(300, 200));
    QCOMPARE(plot.focusPolicy(), Qt::StrongFocus);
    QCOMPARE(plot.backgroundRole(), QPalette::Dark);
    QVERIFY(plot.autoFillBackground());
    QVERIFY(!plot.hasMouseTracking());
    QCOMPARE(plot.currentZoomLevel(), 0);
    QVERIFY(!plot.isSelecting());
    QVERIFY(!plot.isRightAxisInUse());
    QVERIFY(!plot.isSlidingWindow());
    QCOMPARE(plot.windowSize(), 10);
    // The maximum starts far below the minimum, which marks that nothing has been tracked yet.
    // Since the minimum starts at 0, a curve of positive values keeps 0 on its axis.
    QCOMPARE(plot.trackMin(false), 0.0f);
    QCOMPARE(plot.trackMax(false), -1000.0f);
    QCOMPARE(plot.trackMax(true), -1000.0f);

    const AxisRange left = plot.currentRange(false);
    QCOMPARE(left.xMin, 0.0);
    QCOMPARE(left.xMax, 100.0);
    QCOMPARE(left.xTickCount, 10);
    QCOMPARE(left.yMax, 100.0);
    QCOMPARE(left.yTickCount, 6);
    QCOMPARE(plot.currentRange(true).yMax, 50.0);
    QCOMPARE(plot.zoomHistory(false).size(), 1);
    QCOMPARE(plot.zoomHistory(true).size(), 1);

    QCOMPARE(PlotterPainter::xTickLabels(left, plot.timeStamps()),
             QStringList({"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100"}));
    QCOMPARE(PlotterPainter::yTickLabels(left.yMin, left.yMax, left.yTickCount, false),
             QStringList({"0.0", "16.7", "33.3", "50.0", "66.7", "83.3", "100.0"}));
}

void PlotterTest::setCurveTracksAndWidens()
{
    PlotterWidget plot;
    plot.resetTracking();
    plot.setCurve(0, ramp(20.0f, 25.0f, 6), false);
    // The minimum stays at its start value 0, and the maximum 25 is widened by a fifth to 30. Six
    // samples give an x range of 0 to 6, one past the last index.
    AxisRange left = plot.currentRange(false);
    QCOMPARE(left.xMin, 0.0);
    QCOMPARE(left.xMax, 6.0);
    QCOMPARE(left.xTickCount, 10);
    QCOMPARE(left.yMin, 0.0);
    QCOMPARE(left.yMax, 30.0);
    QCOMPARE(left.yTickCount, 6);
    QCOMPARE(PlotterPainter::yTickLabels(left.yMin, left.yMax, left.yTickCount, false),
             QStringList({"0.0", "5.0", "10.0", "15.0", "20.0", "25.0", "30.0"}));
    QCOMPARE(plot.curves(false).value(0).size(), 6);
    QCOMPARE(plot.curves(false).value(0).at(5), QPointF(5, 25));

    // The dew point fed next widens the axis without a reset in between; a lower curve does not narrow it.
    plot.setCurve(1, {-5.0f, 30.0f}, false);
    left = plot.currentRange(false);
    QCOMPARE(left.yMin, -6.0);
    QCOMPARE(left.yMax, 36.0);
    plot.setCurve(1, {10.0f, 12.0f}, false);
    QCOMPARE(plot.currentRange(false).yMax, 36.0);
    QCOMPARE(plot.curves(false).size(), 2);

    // A series entirely below zero keeps its top on the axis: the maximum is widened upwards.
    plot.resetTracking();
    plot.setCurve(0, {-10.0f, -5.0f}, false);
    // Here the top is -5 * 0.8 = -4, as a factor of 1.2 would give -6 and cut off the value -5.
    // The tracked maximum has to start below -5 for this, which a start at 0 would prevent.
    QCOMPARE(plot.currentRange(false).yMin, -12.0);
    QCOMPARE(plot.currentRange(false).yMax, -4.0);
}

// A curve fed again keeps the points it already has for the same values: whatever came before, it
// holds one point per value, at its index.
void PlotterTest::refedCurveHoldsExactlyItsValues_data()
{
    QTest::addColumn<QVector<float>>("before");
    QTest::addColumn<QVector<float>>("after");

    QTest::newRow("grown by one") << QVector<float>{1, 2, 3} << QVector<float>{1, 2, 3, 4};
    QTest::newRow("same") << QVector<float>{1, 2, 3} << QVector<float>{1, 2, 3};
    // The length and the last shared value alone would not reveal the changed 2, so the values
    // inside have to be compared too.
    QTest::newRow("changed inside and grown") << QVector<float>{1, 2, 3} << QVector<float>{1, 7, 3, 4};
    QTest::newRow("first value changed") << QVector<float>{1, 2, 3} << QVector<float>{0, 2, 3};
    QTest::newRow("shorter") << QVector<float>{1, 2, 3} << QVector<float>{1, 2};
    QTest::newRow("emptied") << QVector<float>{1, 2, 3} << QVector<float>{};
    QTest::newRow("from empty") << QVector<float>{} << QVector<float>{5, 6};
}

void PlotterTest::refedCurveHoldsExactlyItsValues()
{
    QFETCH(QVector<float>, before);
    QFETCH(QVector<float>, after);
    PlotterWidget plot;
    plot.setCurve(0, before, false);
    plot.setCurve(0, after, false);
    const PlotterWidget::Curve curve = plot.curves(false).value(0);
    QCOMPARE(curve.size(), after.size());
    for (int i = 0; i < after.size(); ++i)
        QCOMPARE(curve.at(i), QPointF(i, after.at(i)));
}

void PlotterTest::missingValuesAreNeitherTrackedNorPlotted()
{
    PlotterWidget plot;
    plot.resetTracking();
    // Of the five values only 20 and 25 count; 9999, NaN and infinity are taken as missing. The
    // top is 25 * 1.2 = 30, where a tracked 9999 would flatten the curve.
    plot.setCurve(0, {20.0f, 9999.0f, 25.0f, float(qQNaN()), float(qInf())}, false);
    QCOMPARE(plot.trackMin(false), 0.0f);
    QCOMPARE(plot.trackMax(false), 25.0f);
    QCOMPARE(plot.currentRange(false).yMax, 30.0);
    // The point stays stored (the drawing skips it); the x range still counts it.
    QCOMPARE(plot.curves(false).value(0).at(1), QPointF(1, 9999.0));
    QCOMPARE(plot.currentRange(false).xMax, 5.0);

    plot.resetTracking();
    plot.setCurve(1, {9999.0f, 9999.0f}, false);
    QCOMPARE(plot.trackMax(false), -1000.0f);
}

void PlotterTest::slidingWindow()
{
    PlotterWidget plot;
    plot.setSlidingWindow(true);
    plot.setSlidingWindowSize(10);
    QVector<float> values = ramp(0.0f, 24.0f, 25);
    values[3] = 500.0f; // outside the window: not tracked
    plot.setCurve(0, values, false);
    const AxisRange left = plot.currentRange(false);
    // With 25 samples and a window of 10 the first shown index is 25 - 10 = 15, while the curve
    // itself keeps all 25 points.
    QCOMPARE(left.xMin, 15.0);
    QCOMPARE(left.xMax, 25.0);
    QCOMPARE(plot.trackMax(false), 24.0f);
    QCOMPARE(plot.curves(false).value(0).size(), 25);
    QCOMPARE(plot.firstShownIndex(25), 15);
    QCOMPARE(plot.firstShownIndex(10), 0);

    // The labels still index the whole time-stamp list.
    QVector<QDateTime> stamps;
    for (int i = 0; i < 25; ++i)
        stamps.append(QDateTime(QDate(2024, 3, 1), QTime(8, 0)).addSecs(60 * i));
    const QStringList labels = PlotterPainter::xTickLabels(left, stamps);
    // Ten intervals need 11 labels, for samples 15 to 25. Sample 15 is 15 minutes after 08:00, and
    // label 9 belongs to sample 24, the last one.
    QCOMPARE(labels.size(), 11);
    QCOMPARE(labels.first(), QStringLiteral("2024.03.01\n08:15:00"));
    QCOMPARE(labels.at(9), QStringLiteral("2024.03.01\n08:24:00"));
    QCOMPARE(labels.last(), QString()); // sample 25 does not exist
}

void PlotterTest::fixedRightRangeLeavesTrackingAlone()
{
    PlotterWidget plot;
    // A third argument of 1.0 fixes the right range and 0.0 releases it again, as the two halves
    // show.
    plot.setRightFixedRange(0, 100, 1.0f);
    plot.setCurve(0, {40.0f, 140.0f}, true);
    QCOMPARE(plot.currentRange(true).yMin, 0.0);
    QCOMPARE(plot.currentRange(true).yMax, 100.0);
    QCOMPARE(plot.trackMax(true), -1000.0f);

    plot.setRightFixedRange(0, 100, 0.0f);
    plot.setCurve(0, {40.0f, 50.0f}, true);
    // 50 * 1.2 = 60. Had the 140 fed under the fixed range been tracked, the top would be 168.
    QCOMPARE(plot.currentRange(true).yMax, 60.0);
}

void PlotterTest::removeCurve()
{
    PlotterWidget plot;
    plot.setCurve(0, {1.0f}, false);
    plot.setCurve(0, {1.0f}, true);
    // Curve numbers are counted per axis, so removing 0 on the left leaves the right curve 0
    // alone. Removing a number that was never set does nothing.
    plot.removeCurve(0, false);
    plot.removeCurve(7, true);
    QVERIFY(plot.curves(false).isEmpty());
    QCOMPARE(plot.curves(true).size(), 1);
}

void PlotterTest::setAxisRangeKeepsTheOtherHistory()
{
    PlotterWidget plot;
    plot.resize(600, 400);
    drag(plot, {150, 100}, {350, 200});
    QCOMPARE(plot.zoomHistory(true).size(), 2);
    // Setting one axis drops that axis to a single history entry and the shared level to 0, while
    // the other history keeps its two entries.
    plot.setAxisRange(makeRange(0, 5, 5, 0, 1, 4), false);
    QCOMPARE(plot.zoomHistory(false).size(), 1);
    QCOMPARE(plot.zoomHistory(true).size(), 2);
    QCOMPARE(plot.currentZoomLevel(), 0);

    plot.resetAxisRanges(-5, 5, 0, 100);
    QCOMPARE(plot.zoomHistory(true).size(), 1);
    const AxisRange right = plot.currentRange(true);
    QCOMPARE(right.xMax, 100.0);
    QCOMPARE(right.xTickCount, 10);
    QCOMPARE(right.yMax, 100.0);
    QCOMPARE(plot.currentRange(false).yMin, -5.0);
}

void PlotterTest::selectionSize_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<bool>("zooms");

    // The corner pixel at each end counts, so 100 to 103 is 4 pixels, the smallest side that
    // zooms; 100 to 102 is 3 and is ignored.
    QTest::newRow("4 x 4 counting both corners") << QPoint(100, 100) << QPoint(103, 103) << true;
    QTest::newRow("4 x 4 dragged up and left") << QPoint(103, 103) << QPoint(100, 100) << true;
    QTest::newRow("3 wide") << QPoint(100, 100) << QPoint(102, 140) << false;
    QTest::newRow("3 high") << QPoint(100, 100) << QPoint(140, 102) << false;
    QTest::newRow("3 high dragged up") << QPoint(140, 102) << QPoint(100, 100) << false;
    QTest::newRow("a click") << QPoint(100, 100) << QPoint(100, 100) << false;
}

void PlotterTest::selectionSize()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(bool, zooms);

    PlotterWidget plot;
    plot.resize(600, 400);
    QSignalSpy zoomedIn(&plot, &PlotterWidget::zoomedIn);
    drag(plot, from, to);
    QVERIFY(!plot.isSelecting());
    QCOMPARE(zoomedIn.count(), zooms ? 1 : 0);
    QCOMPARE(plot.currentZoomLevel(), zooms ? 1 : 0);
    QCOMPARE(plot.zoomHistory(false).size(), zooms ? 2 : 1);
}

void PlotterTest::dragZoomsBothAxes()
{
    PlotterWidget plot;
    plot.resize(600, 400);
    plot.setAxisRange(makeRange(0, 1000, 10, 0, 50, 6), true);
    QSignalSpy zoomedIn(&plot, &PlotterWidget::zoomedIn);
    // Offsets 100 … 300 across and 50 … 150 down in a 500 x 300 plot area.
    drag(plot, {150, 100}, {350, 200});
    QCOMPARE(zoomedIn.count(), 1);
    QCOMPARE(plot.currentZoomLevel(), 1);

    const AxisRange left = plot.currentRange(false);
    // Across, 100 / 500 and 300 / 500 of the range give 20 to 60 on the left and 200 to 600 on the
    // right. A step of 10 then makes 4 intervals on the left.
    QCOMPARE(left.xMin, 20.0);
    QCOMPARE(left.xMax, 60.0);
    QCOMPARE(left.xTickCount, 4);
    // y before rounding: 100 − 150 / 3 = 50 … 100 − 50 / 3 = 83.3; step 5 gives 50 … 85.
    QCOMPARE(left.yMin, 50.0);
    QCOMPARE(left.yMax, 85.0);
    QCOMPARE(left.yTickCount, 7);

    const AxisRange right = plot.currentRange(true);
    QCOMPARE(right.xMin, 200.0);
    QCOMPARE(right.xMax, 600.0);
    // y before rounding: 25 … 41.7; step 2 gives 24 … 42 (9 intervals), but the left count is taken.
    QCOMPARE(right.yMin, 24.0);
    QCOMPARE(right.yMax, 42.0);
    // Sharing the left count of 7 keeps the tick positions of both sides level, at the cost of an
    // uneven right step of 18 / 7.
    QCOMPARE(right.yTickCount, left.yTickCount);
}

void PlotterTest::selectionRepaintsOnlyFourStrips()
{
    const QRegion region = PlotterWidget::selectionFrameRegion(QRect(QPoint(200, 150), QPoint(100, 100)));
    QCOMPARE(region.boundingRect(), QRect(QPoint(100, 100), QPoint(200, 150)));
    QVERIFY(region.contains(QPoint(100, 120)));
    QVERIFY(region.contains(QPoint(200, 120)));
    QVERIFY(region.contains(QPoint(150, 100)));
    QVERIFY(region.contains(QPoint(150, 150)));
    QVERIFY(!region.contains(QPoint(150, 120)));
    // Two strips of 101 and two of 51 pixels, the four corners shared.
    int area = 0;
    // The rectangles of a QRegion do not overlap, so a shared corner is counted once: 202 + 102 -
    // 4 = 300 pixels instead of 101 * 51 = 5151 for the whole area.
    for (const QRect &rect : region)
        area += rect.width() * rect.height();
    QCOMPARE(area, 2 * 101 + 2 * 51 - 4);
}

void PlotterTest::pressOutsidePlotAreaStartsNothing()
{
    PlotterWidget plot;
    plot.resize(600, 400);
    // The plot area lies inside a margin of 50 pixels and covers x 50 to 549 and y 50 to 349, so
    // 49 and 550 are the nearest columns outside.
    sendMouse(plot, QEvent::MouseButtonPress, Qt::LeftButton, {49, 100});
    QVERIFY(!plot.isSelecting());
    sendMouse(plot, QEvent::MouseButtonPress, Qt::LeftButton, {549, 349});
    QVERIFY(plot.isSelecting());
    // This release ends the selection; otherwise isSelecting would stay true and hide the result
    // of the next press.
    sendMouse(plot, QEvent::MouseButtonRelease, Qt::LeftButton, {549, 349});
    sendMouse(plot, QEvent::MouseButtonPress, Qt::LeftButton, {550, 349});
    QVERIFY(!plot.isSelecting());
    sendMouse(plot, QEvent::MouseButtonPress, Qt::MiddleButton, {100, 100});
    QVERIFY(!plot.isSelecting());
}

void PlotterTest::rightClickZoomsOutAndStopsSlidingWindow()
{
    PlotterWidget plot;
    plot.resize(600, 400);
    plot.setSlidingWindow(true);
    QSignalSpy zoomedOut(&plot, &PlotterWidget::zoomedOut);
    const AxisRange before = plot.currentRange(false);
    sendMouse(plot, QEvent::MouseButtonPress, Qt::RightButton, {100, 100});
    sendMouse(plot, QEvent::MouseButtonRelease, Qt::RightButton, {100, 100});
    QCOMPARE(zoomedOut.count(), 1);
    QCOMPARE(plot.currentZoomLevel(), 0);
    QVERIFY(!plot.isSlidingWindow());
    QCOMPARE(plot.currentRange(false).xMax, before.xMax);

    drag(plot, {150, 100}, {350, 200});
    // A release without a press is enough to zoom out. The level falls to 0 but both entries stay
    // in the history, so zooming in can return to the selection.
    sendMouse(plot, QEvent::MouseButtonRelease, Qt::RightButton, {100, 100});
    QCOMPARE(zoomedOut.count(), 2);
    QCOMPARE(plot.currentZoomLevel(), 0);
    QCOMPARE(plot.zoomHistory(false).size(), 2);
}

void PlotterTest::plusReentersLevel()
{
    PlotterWidget plot;
    plot.resize(600, 400);
    QSignalSpy zoomedIn(&plot, &PlotterWidget::zoomedIn);
    QSignalSpy zoomedOut(&plot, &PlotterWidget::zoomedOut);
    drag(plot, {150, 100}, {350, 200});
    QTest::keyClick(&plot, Qt::Key_Minus);
    QCOMPARE(plot.currentZoomLevel(), 0);
    QTest::keyClick(&plot, Qt::Key_Plus);
    QCOMPARE(plot.currentZoomLevel(), 1);
    QCOMPARE(plot.currentRange(false).xMin, 20.0);
    QTest::keyClick(&plot, Qt::Key_Plus);
    QCOMPARE(plot.currentZoomLevel(), 1);
    // Keys emit nothing; only the selection did.
    QCOMPARE(zoomedIn.count(), 1);
    QCOMPARE(zoomedOut.count(), 0);
}

void PlotterTest::newSelectionDiscardsHigherLevels()
{
    PlotterWidget plot;
    plot.resize(600, 400);
    drag(plot, {150, 100}, {350, 200});
    drag(plot, {150, 100}, {350, 200});
    QCOMPARE(plot.zoomHistory(false).size(), 3);
    // From level 0 with three entries, a new selection drops levels 1 and 2 and adds its own as
    // level 1, leaving two entries on each axis.
    plot.zoomOut();
    plot.zoomOut();
    drag(plot, {50, 50}, {300, 300});
    QCOMPARE(plot.currentZoomLevel(), 1);
    QCOMPARE(plot.zoomHistory(false).size(), 2);
    QCOMPARE(plot.zoomHistory(true).size(), 2);
}

void PlotterTest::zoomInNeverPassesAShortenedHistory()
{
    PlotterWidget plot;
    plot.resize(600, 400);
    drag(plot, {150, 100}, {350, 200});
    drag(plot, {150, 100}, {350, 200});
    // Feeding the right axis alone resets its history; the left keeps three levels.
    plot.setCurve(0, {50.0f, 60.0f}, true);
    // The level indexes both histories, so the shorter one sets the limit: level 1 would read past
    // the single entry on the right.
    plot.zoomIn();
    QCOMPARE(plot.currentZoomLevel(), 0);
}

void PlotterTest::arrowKeysShiftBothAxes()
{
    PlotterWidget plot;
    plot.setAxisRange(makeRange(0, 100, 10, 0, 30, 6), false);
    plot.setAxisRange(makeRange(0, 100, 10, 0, 100, 4), true);
    // Each axis moves by its own interval: 30 / 6 = 5 on the left and 100 / 4 = 25 on the right.
    QTest::keyClick(&plot, Qt::Key_Up);
    QCOMPARE(plot.currentRange(false).yMin, 5.0);
    QCOMPARE(plot.currentRange(false).yMax, 35.0);
    QCOMPARE(plot.currentRange(true).yMin, 25.0);
    QCOMPARE(plot.currentRange(true).yMax, 125.0);
    QTest::keyClick(&plot, Qt::Key_Down);
    QTest::keyClick(&plot, Qt::Key_Down);
    QCOMPARE(plot.currentRange(false).yMin, -5.0);
    QTest::keyClick(&plot, Qt::Key_Right);
    QCOMPARE(plot.currentRange(false).xMin, 10.0);
    QCOMPARE(plot.currentRange(true).xMax, 110.0);
    QTest::keyClick(&plot, Qt::Key_Left);
    QTest::keyClick(&plot, Qt::Key_Left);
    QCOMPARE(plot.currentRange(false).xMin, -10.0);
}

void PlotterTest::wheelSteps_data()
{
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<double>("xMin");
    QTest::addColumn<double>("yMin");

    QTest::newRow("one notch up") << QPoint(0, 120) << 0.0 << 5.0;
    // Half a notch, 60 of 120 units, moves nothing, and two notches down move two y intervals of
    // 5. A sideways notch moves one x interval of 10.
    QTest::newRow("half a notch") << QPoint(0, 60) << 0.0 << 0.0;
    QTest::newRow("two notches down") << QPoint(0, -240) << 0.0 << -10.0;
    QTest::newRow("horizontal notch") << QPoint(120, 0) << 10.0 << 0.0;
}

void PlotterTest::wheelSteps()
{
    QFETCH(QPoint, delta);
    QFETCH(double, xMin);
    QFETCH(double, yMin);

    PlotterWidget plot;
    plot.setAxisRange(makeRange(0, 100, 10, 0, 30, 6), false);
    sendWheel(plot, delta);
    QCOMPARE(plot.currentRange(false).xMin, xMin);
    QCOMPARE(plot.currentRange(false).yMin, yMin);
}

QTEST_MAIN(PlotterTest)
#include "tst_plotter.moc"
