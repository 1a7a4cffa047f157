// The chart's read-out: a marker at the sample nearest the mouse and a label with its values,
// drawn over the chart without touching anything else.
#include <QtTest>

#include "data/conversions.h"
#include "view/displayflags.h"
#include "view/plotterwidget.h"

namespace {

// Sample times count from here in steps of 600 s, so sample 3 reads 08:30:00 and sample 10 reads
// 09:40:00.
const QDateTime Start(QDate(2024, 3, 1), QTime(8, 0, 0));
constexpr int Samples = 11;

// The pixel column of sample i in the unzoomed 600 × 400 chart: x runs from 0 to Samples.
int columnOf(int i)
{
    // The integer division truncates: sample 3 gives 50 + 1497 / 11 = 186 and sample 10 gives 503.
    // Neighbouring samples lie about 45 pixels apart, so a pointer 10 pixels off a column still
    // belongs to that sample. Callers allow one pixel for rounding.
    return 50 + i * (549 - 50) / Samples;
}

} // namespace

// Each test, and each data row, gets a new chart from init() with the same eleven samples. Tests
// may therefore zoom, hide or replace curves without affecting the next one.
class PlotterReadOutTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void namesTheNearestSample_data();
    void namesTheNearestSample();
    void drawsOverTheChartOnly();
    void zoomingStaysAsItWas();
    void overTimeNamesTheGap_data();
    void overTimeNamesTheGap();

private:
    PlotterWidget *plot = nullptr;
};

void PlotterReadOutTest::init()
{
    // These flags are shared by the whole process, not held by the chart, so cleanup() has to put
    // them back.
    humidityCapable = true;
    leftCurveVisible = {true, true};
    rightCurveVisible = {true};
    PlotterWidget::showFahrenheit = false;
    plot = new PlotterWidget;
    plot->resize(600, 400);
    plot->show();
    QVector<QDateTime> times;
    QVector<float> temperatures, humidities, dewPoints;
    for (int i = 0; i < Samples; ++i) {
        times << Start.addSecs(600 * i);
        temperatures << 20.98f + i;
        // Sample 4 lacks its humidity while its temperature is present, which lets a row check
        // that the read-out says "no value" and still names the sample.
        humidities << (i == 4 ? missingValue : 51.81f);
        dewPoints << 10.5f;
    }
    plot->setXTimeStamps(times);
    plot->setLeftLegend({"Temperature", "Dew Point"});
    plot->setRightLegend({"Humidity"});
    plot->setRightAxisInUse(true);
    // The last argument picks the axis: false puts the curve on the left with temperature and dew
    // point, true on the right with humidity. The index counts within that axis and matches the
    // legend order.
    plot->setCurve(0, temperatures, false);
    plot->setCurve(0, humidities, true);
    plot->setCurve(1, dewPoints, false);
}

void PlotterReadOutTest::cleanup()
{
    delete plot;
    humidityCapable = false;
    leftCurveVisible = {false, false};
    rightCurveVisible = {false};
    PlotterWidget::showFahrenheit = false;
}

void PlotterReadOutTest::namesTheNearestSample_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<bool>("fahrenheit");
    QTest::addColumn<bool>("dewPointShown");
    QTest::addColumn<int>("sample");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("near sample 3") << columnOf(3) + 10 << false << true << 3
                                   << QStringList{"2024.03.01 08:30:00", "Temperature: 23.98 C", "Dew Point: 10.50 C",
                                                  "Humidity: 51.81 %"};
    // The pointer is left of the sample here and right of it in the row before, so both sides of
    // rounding are covered. The stored values stay in Celsius: 23.98 × 1.8 + 32 = 75.16.
    QTest::newRow("in F") << columnOf(3) - 10 << true << true << 3
                          << QStringList{"2024.03.01 08:30:00", "Temperature: 75.16 F", "Dew Point: 50.90 F",
                                         "Humidity: 51.81 %"};
    QTest::newRow("hidden curve left out")
        << columnOf(0) << false << false << 0
        << QStringList{"2024.03.01 08:00:00", "Temperature: 20.98 C", "Humidity: 51.81 %"};
    QTest::newRow("missing value") << columnOf(4) << false << false << 4
                                   << QStringList{"2024.03.01 08:40:00", "Temperature: 24.98 C", "Humidity: no value"};
    // Column 549 is x = 11, one unit past the last sample, which sits at column 503. The read-out
    // has to stop at sample 10 instead of indexing past the data.
    QTest::newRow("right edge: the last sample")
        << 549 << false << false << 10
        << QStringList{"2024.03.01 09:40:00", "Temperature: 30.98 C", "Humidity: 51.81 %"};
    // Column 30 lies before the plot area, which starts at 50. Sample -1 with no lines means there
    // is no read-out, and the marker and label checks are then skipped.
    QTest::newRow("left of the plot area") << 30 << false << true << -1 << QStringList();
}

void PlotterReadOutTest::namesTheNearestSample()
{
    QFETCH(int, x);
    QFETCH(bool, fahrenheit);
    QFETCH(bool, dewPointShown);
    QFETCH(int, sample);
    QFETCH(QStringList, lines);
    PlotterWidget::showFahrenheit = fahrenheit;
    leftCurveVisible[1] = dewPointShown;
    plot->showReadOutAt(QPoint(x, 200));
    const PlotterWidget::ReadOut readOut = plot->readOut();
    QCOMPARE(readOut.sample, sample);
    QCOMPARE(readOut.lines, lines);
    if (sample >= 0) {
        QVERIFY(qAbs(readOut.markerX - columnOf(sample)) <= 1);
        // The label must fit entirely in columns 50 to 549 and rows 50 to 349, even when the
        // marker is near the right edge.
        QVERIFY(QRect(50, 50, 500, 300).contains(readOut.label));
    }
}

void PlotterReadOutTest::drawsOverTheChartOnly()
{
    // Taken before the mouse moves, this picture is the reference both for the hovered chart and
    // for the chart after the pointer has left.
    const QImage before = plot->grab().toImage();
    QTest::mouseMove(plot, QPoint(columnOf(6), 120));
    QCOMPARE(plot->readOut().sample, 6);
    const QImage hovered = plot->grab().toImage();
    const QRect area = plot->readOutArea();
    // An empty area would make every drawn pixel count as outside, so this is checked before the
    // comparison.
    QVERIFY(!area.isEmpty());

    int changedInside = 0;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            const bool same = before.pixel(x, y) == hovered.pixel(x, y);
            if (area.contains(x, y))
                changedInside += same ? 0 : 1;
            else if (!same)
                QFAIL(qPrintable(QString("pixel %1,%2 outside the read-out changed").arg(x).arg(y)));
        }
    }
    QVERIFY(changedInside > 100); // the marker and the label are really drawn

    // The leave event is sent directly, as moving the pointer inside the widget does not produce
    // one. Afterwards the chart must match the first picture pixel for pixel.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(plot, &leave);
    QCOMPARE(plot->readOut().sample, -1);
    QCOMPARE(plot->grab().toImage(), before);
}

void PlotterReadOutTest::zoomingStaysAsItWas()
{
    // Held by value, so that the later comparisons use the range as it was before the read-out
    // appeared.
    const AxisRange range = plot->currentRange(false);
    plot->showReadOutAt(QPoint(columnOf(2), 200));
    QCOMPARE(plot->currentZoomLevel(), 0);
    QCOMPARE(plot->currentRange(false).xMin, range.xMin);
    QCOMPARE(plot->currentRange(false).xMax, range.xMax);

    // A press starts a zoom selection and takes the read-out away; the zoom works as before.
    QTest::mousePress(plot, Qt::LeftButton, {}, QPoint(100, 100));
    QCOMPARE(plot->readOut().sample, -1);
    QTest::mouseMove(plot, QPoint(300, 300));
    QTest::mouseRelease(plot, Qt::LeftButton, {}, QPoint(300, 300));
    QCOMPARE(plot->currentZoomLevel(), 1);

    // Zoomed in, the marker follows the new scale.
    plot->showReadOutAt(QPoint(300, 200));
    const PlotterWidget::ReadOut readOut = plot->readOut();
    const AxisRange &zoomed = plot->currentRange(false);
    // In a chart without time gaps a sample's index is its x value, so the index is scaled
    // linearly over the 499 pixels of the visible range.
    const double expected = 50 + (readOut.sample - zoomed.xMin) * 499 / (zoomed.xMax - zoomed.xMin);
    QVERIFY(qAbs(readOut.markerX - expected) <= 1);
    // The nearest sample is at most half a sample spacing from the pointer, plus one pixel for
    // rounding. With five units in view the spacing is 99.8 pixels, which allows about 51.
    QVERIFY(qAbs(readOut.markerX - 300) <= 499 / (zoomed.xMax - zoomed.xMin) / 2 + 1);
}

void PlotterReadOutTest::overTimeNamesTheGap_data()
{
    QTest::addColumn<double>("at");
    QTest::addColumn<int>("sample");
    QTest::addColumn<QStringList>("lines");
    // Samples 0 … 4 and 5 … 10 ten minutes apart, three hours between 4 and 5: x 0 … 4 and 22 … 27.
    QTest::newRow("in the gap, near its start")
        << 10.0 << 4 << QStringList{"2024.03.01 08:40:00", "Temperature: 24.98 C", "Gap: 03:00:00"};
    QTest::newRow("in the gap, near its end")
        << 20.0 << 5 << QStringList{"2024.03.01 11:40:00", "Temperature: 25.98 C", "Gap: 03:00:00"};
    QTest::newRow("after the gap") << 24.2 << 7 << QStringList{"2024.03.01 12:00:00", "Temperature: 27.98 C"};
}

void PlotterReadOutTest::overTimeNamesTheGap()
{
    QFETCH(double, at);
    QFETCH(int, sample);
    QFETCH(QStringList, lines);
    QVector<QDateTime> times;
    QVector<float> temperatures;
    for (int i = 0; i < Samples; ++i) {
        // From sample 5 on, the times shift by three hours less the one interval already counted.
        // Sample 5 comes at 3000 + 10200 = 13200 s, which is x = 22 at 600 s per unit.
        times << Start.addSecs(600 * i + (i >= 5 ? 3 * 3600 - 600 : 0));
        temperatures << 20.98f + i;
    }
    plot->setXTimeStamps(times);
    plot->setSampleInterval(600);
    // Humidity and dew point from init() are dropped, which leaves one value line and, where it
    // applies, the gap line.
    plot->removeCurve(0, true);
    plot->removeCurve(1, false);
    plot->setCurve(0, temperatures, false);
    // The last sample is at x = 27 and the axis ends one interval later.
    QCOMPARE(plot->currentRange(false).xMax, 28.0);

    const auto column = [](double x) { return 50 + x * 499 / 28; };
    plot->showReadOutAt(QPoint(int(std::lround(column(at))), 200));
    const PlotterWidget::ReadOut readOut = plot->readOut();
    QCOMPARE(readOut.sample, sample);
    QCOMPARE(readOut.lines, lines);
    // The expected column comes from the chart's own time axis, because across a gap the index no
    // longer equals x.
    QVERIFY(qAbs(readOut.markerX - column(plot->timeAxis().x(sample))) <= 1);
}

// Widgets need a full application object, which this macro creates before running the slots.
QTEST_MAIN(PlotterReadOutTest)
#include "tst_plotterreadout.moc"
