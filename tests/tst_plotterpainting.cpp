#include <QtTest>

#include <QPainter>

#include "data/conversions.h"
#include "view/displayflags.h"
#include "view/loggercomparison.h"
#include "view/plotterpainter.h"
#include "view/plotterwidget.h"

namespace {

const QColor red(0xff, 0, 0);
const QColor green(0, 0xff, 0);
const QColor cyan(0, 0xff, 0xff);

AxisRange makeRange(double xMin, double xMax, double yMin, double yMax)
{
    AxisRange range;
    range.xMin = xMin;
    range.xMax = xMax;
    range.xTickCount = 10;
    range.yMin = yMin;
    range.yMax = yMax;
    range.yTickCount = 6;
    return range;
}

// Pixels of one colour inside a rectangle of the image.
int count(const QImage &image, const QRect &area, const QColor &colour)
{
    int found = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixel(x, y) == colour.rgb())
                ++found;
        }
    }
    return found;
}

// Rows of the plot interior (frame and axes excluded) that hold the colour.
QList<int> rowsWith(const QImage &image, const QColor &colour)
{
    QList<int> rows;
    for (int y = 51; y < image.height() - 51; ++y) {
        if (count(image, QRect(51, y, image.width() - 103, 1), colour) > 0)
            rows.append(y);
    }
    return rows;
}

} // namespace

// A 600 x 400 chart: plot area from (50, 50) to right 549 and bottom 349, 500 x 300 pixels.
class PlotterPaintingTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void axisLines();
    void legendRows();
    void alarmLineHeightAndDashes();
    void alarmLinesOutOfRange();
    void nothingDrawnBelow101Pixels();
    void curveColoursAndVisibility();
    void missingValueJoinsNeighbours();
    void markerCrossesOnlyUnder300Samples();
    void slidingWindowDrawsOnlyTheWindow();
    void curveLineKeepsWhatDecidesThePixels_data();
    void curveLineKeepsWhatDecidesThePixels();
    void curveLineMatchesReadingEverySample_data();
    void curveLineMatchesReadingEverySample();
    void decimatedChartMatchesTheFullLine_data();
    void decimatedChartMatchesTheFullLine();
    void dateTimeLabelsStayLegible_data();
    void dateTimeLabelsStayLegible();
    void chartDrawsEveryColumnOfALongCurve();
    void comparisonDrawsEachLoggerOnItsOwnTime();
    void degenerateRanges();
    void fahrenheitLabels();
    void exposureOnlyCopiesTheImage();
    void selectionFrameIsNotInTheImage();
    void resizeRebuildsTheImage();
    void snapshotPaintsWithoutAWidget();
    void timeAxisPlacesSamples_data();
    void timeAxisPlacesSamples();
    void chartShowsTime_data();
    void chartShowsTime();

private:
    PlotterWidget *plot = nullptr;
    QImage image() const { return plot->image().toImage(); }
    QColor background() const { return QColor(plot->palette().color(QPalette::Dark).rgb()); }
};

void PlotterPaintingTest::init()
{
    humidityCapable = false;
    leftCurveVisible = {true, true};
    rightCurveVisible = {true};
    PlotterWidget::showFahrenheit = false;
    plot = new PlotterWidget;
    plot->resize(600, 400);
    // Showing delivers the resize event now rather than at the first grab.
    plot->show();
}

void PlotterPaintingTest::cleanup()
{
    delete plot;
    humidityCapable = false;
    leftCurveVisible = {false, false};
    rightCurveVisible = {false};
}

void PlotterPaintingTest::axisLines()
{
    QCOMPARE(image().size(), QSize(600, 400));
    QCOMPARE(image().pixelColor(50, 200), red);
    QCOMPARE(image().pixelColor(50, 51), red);
    QCOMPARE(image().pixelColor(50, 349), red);
    QVERIFY(image().pixelColor(549, 200) != cyan);
    QCOMPARE(count(image(), QRect(550, 50, 50, 300), cyan), 0);

    humidityCapable = true;
    plot->setRightAxisInUse(true);
    plot->redrawPlot();
    QCOMPARE(image().pixelColor(549, 200), cyan);
    QCOMPARE(image().pixelColor(549, 51), cyan);
    // Right ticks from 549 to 554 beside the cyan labels.
    QCOMPARE(image().pixelColor(552, 349), cyan);
    QCOMPARE(QColor(image().pixel(550, 210)), background());
}

void PlotterPaintingTest::legendRows()
{
    plot->setLeftLegend({"Temperature", "Dew Point"});
    plot->setRightLegend({"Humidity"});
    plot->redrawPlot();
    const QImage shown = image();
    for (int x : {100, 110, 120}) {
        QCOMPARE(shown.pixelColor(x, 10), red);
        QCOMPARE(shown.pixelColor(x, 25), cyan);
        QCOMPARE(shown.pixelColor(x, 40), green);
    }
    QCOMPARE(QColor(shown.pixel(110, 11)), background());
}

void PlotterPaintingTest::alarmLineHeightAndDashes()
{
    plot->setAxisRange(makeRange(0, 100, 0, 30), false);
    AlarmLines lines;
    lines.high = 12;
    lines.highEnabled = true;
    lines.low = 3;
    plot->setLeftAlarmLines({lines});
    plot->redrawPlot();
    // 349 − 12 × 299 / 30 = 229.4
    QCOMPARE(rowsWith(image(), red), QList<int>({229}));
    const int dashes = count(image(), QRect(51, 229, 498, 1), red);
    QVERIFY(dashes > 200);
    QVERIFY(dashes < 450);

    lines.lowEnabled = true;
    plot->setLeftAlarmLines({lines});
    plot->redrawPlot();
    QCOMPARE(rowsWith(image(), red).size(), 2);

    // The right axis's lines count their colours from cyan and use the right range.
    humidityCapable = true;
    plot->setAxisRange(makeRange(0, 100, 0, 100), true);
    AlarmLines humidity;
    humidity.low = 50;
    humidity.lowEnabled = true;
    plot->setRightAlarmLines({humidity});
    plot->redrawPlot();
    const QList<int> rows = rowsWith(image(), cyan);
    QCOMPARE(rows.size(), 1);
    QVERIFY(qAbs(rows.first() - 199) <= 1);
}

void PlotterPaintingTest::alarmLinesOutOfRange()
{
    plot->setAxisRange(makeRange(0, 100, 0, 30), false);
    plot->setAxisRange(makeRange(0, 100, 0, 100), true);
    AlarmLines temperature;
    temperature.high = 31;
    temperature.highEnabled = true;
    temperature.low = -1;
    temperature.lowEnabled = true;
    AlarmLines humidity;
    humidity.high = 101;
    humidity.highEnabled = true;
    humidity.low = -0.5f;
    humidity.lowEnabled = true;
    plot->setLeftAlarmLines({temperature});
    plot->setRightAlarmLines({humidity});
    QTest::ignoreMessage(QtDebugMsg, " Temp Upper Out of Range");
    QTest::ignoreMessage(QtDebugMsg, " Temp Lower Out of Range");
    QTest::ignoreMessage(QtDebugMsg, " Humidity Upper Out of Range");
    QTest::ignoreMessage(QtDebugMsg, " Humidity Lower Out of Range");
    plot->redrawPlot();
    QVERIFY(rowsWith(image(), red).isEmpty());
    QVERIFY(rowsWith(image(), cyan).isEmpty());
}

void PlotterPaintingTest::nothingDrawnBelow101Pixels()
{
    plot->setLeftLegend({"Temperature"});
    plot->setCurve(0, {1.0f, 2.0f}, false);
    plot->resize(100, 300);
    plot->redrawPlot();
    const QImage narrow = image();
    QCOMPARE(count(narrow, narrow.rect(), background()), 100 * 300);

    plot->resize(300, 100);
    plot->redrawPlot();
    QCOMPARE(count(image(), image().rect(), background()), 300 * 100);

    plot->resize(101, 101);
    plot->redrawPlot();
    QCOMPARE(image().pixelColor(50, 50), red);
}

void PlotterPaintingTest::curveColoursAndVisibility()
{
    humidityCapable = true;
    plot->setRightAxisInUse(true);
    plot->setRightFixedRange(0, 12, 1.0f);
    plot->setCurve(1, QVector<float>(400, 10.0f), false);
    plot->setCurve(0, QVector<float>(400, 5.0f), true);
    // Left 0 … 12: 10 sits at 349 − 10 × 299 / 12 = 99.8, in pixel row 99; 5 at 224.4 on the right.
    QCOMPARE(rowsWith(image(), green), QList<int>({99}));
    QCOMPARE(rowsWith(image(), cyan), QList<int>({224}));

    // On the same height the left curve lies on top of the right one.
    plot->setCurve(0, QVector<float>(400, 10.0f), true);
    QCOMPARE(image().pixelColor(300, 99), green);
    leftCurveVisible[1] = false;
    plot->redrawPlot();
    QVERIFY(rowsWith(image(), green).isEmpty());
    QCOMPARE(image().pixelColor(300, 99), cyan);

    // With the right axis out of use its curves are not drawn.
    plot->setRightAxisInUse(false);
    plot->redrawPlot();
    QVERIFY(rowsWith(image(), cyan).isEmpty());
}

void PlotterPaintingTest::missingValueJoinsNeighbours()
{
    QVector<float> values(400, 10.0f);
    values[200] = 9999.0f;
    plot->setCurve(0, values, false);
    QCOMPARE(plot->currentRange(false).yMax, 12.0);
    QCOMPARE(rowsWith(image(), red), QList<int>({99}));
    // Sample 200 sits at x 300: the line runs through without a gap.
    QCOMPARE(count(image(), QRect(290, 99, 21, 1), red), 21);

    // Values that are not numbers are left out the same way.
    values[200] = float(qQNaN());
    plot->setCurve(0, values, false);
    QCOMPARE(rowsWith(image(), red), QList<int>({99}));
}

void PlotterPaintingTest::markerCrossesOnlyUnder300Samples()
{
    plot->setCurve(0, QVector<float>(299, 10.0f), false);
    // Crosses reach 4 pixels above and below the line at row 99.
    QVERIFY(rowsWith(image(), red).first() <= 96);
    QVERIFY(rowsWith(image(), red).last() >= 103);

    plot->setCurve(0, QVector<float>(300, 10.0f), false);
    QCOMPARE(rowsWith(image(), red), QList<int>({99}));
}

namespace {

const float missing = 9999.0f;

// Samples 0 … count − 1 of a random walk between 1 and 29 that moves up to `step` per sample.
QVector<float> randomWalk(int count, double step, quint32 seed)
{
    QVector<float> values(count);
    double y = 15;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        y = qBound(1.0, y + (double(seed >> 8) / double(1 << 24) - 0.5) * step, 29.0);
        values[i] = float(y);
    }
    return values;
}

// The chart of one red curve on 0 … 30, drawn by the painter, or with the curve hidden and every drawable
// sample joined by one polyline instead.
QImage chartOf(const QVector<float> &values, double xMin, double xMax, bool everySample)
{
    PlotSnapshot shot;
    shot.size = QSize(600, 400);
    shot.leftRange = makeRange(xMin, xMax, 0, 30);
    shot.leftCurves.insert(0, PlotSnapshot::Curve(values));
    shot.leftVisible = {!everySample};
    QImage image(shot.size, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    PlotterPainter(painter, shot).paint();
    if (everySample) {
        QPolygonF line;
        for (int i = 0; i < values.size(); ++i) {
            if (values.at(i) != missing && std::isfinite(values.at(i)))
                line.append(QPointF(50 + (i - xMin) * 499 / (xMax - xMin), 349 - values.at(i) * 299 / 30));
        }
        painter.setClipRect(QRect(QPoint(51, 51), QPoint(548, 348)));
        painter.setPen(QPen(red, 0));
        painter.drawPolyline(line);
    }
    return image;
}

// Red pixels of the plot interior in `image` with no red pixel at or next to them in `other`.
int strayPixels(const QImage &image, const QImage &other)
{
    int stray = 0;
    for (int y = 51; y <= 348; ++y) {
        for (int x = 51; x <= 548; ++x) {
            if (image.pixel(x, y) != red.rgb())
                continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy) {
                for (int dx = -1; dx <= 1 && !near; ++dx)
                    near = other.pixel(x + dx, y + dy) == red.rgb();
            }
            stray += near ? 0 : 1;
        }
    }
    return stray;
}

} // namespace

void PlotterPaintingTest::curveLineKeepsWhatDecidesThePixels_data()
{
    QTest::addColumn<QVector<float>>("values");
    QTest::addColumn<double>("xMin");
    QTest::addColumn<double>("xScale");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QVector<int>>("kept");

    const float nan = float(qQNaN());
    // Samples land at x = 50 + (i − xMin) × xScale; a pixel column holds those whose x has one whole part.
    QTest::newRow("fewer samples than columns: every drawable one")
        << QVector<float>{1, 5, missing, 3, nan, 2} << 0.0 << 2.0 << 0 << 5 << QVector<int>{0, 1, 3, 5};
    QTest::newRow("one sample per column: every one")
        << QVector<float>{1, 5, 1, 5} << 0.0 << 1.0 << 0 << 3 << QVector<int>{0, 1, 2, 3};
    QTest::newRow("a spike in one column survives") << QVector<float>{10, 10, 10, 10, 10, 10, 25, 10, 10, 10, 10, 10}
                                                    << 0.0 << 0.25 << 0 << 11 << QVector<int>{0, 3, 4, 6, 7, 8, 11};
    QTest::newRow("a dip, then a spike, and the other way round keep their order")
        << QVector<float>{10, 10, 2, 10, 10, 30, 10, 10, 10, 10, 30, 10, 10, 2, 10, 10} << 0.0 << 0.125 << 0 << 15
        << QVector<int>{0, 2, 5, 7, 8, 10, 13, 15};
    QTest::newRow("missing values are no extremes") << QVector<float>{10, missing, 12, 11, 10, nan, 9, 11} << 0.0
                                                    << 0.25 << 0 << 7 << QVector<int>{0, 2, 3, 4, 6, 7};
    QTest::newRow("a column's first and last drawn samples stand for its ends")
        << QVector<float>{missing, 5, 1, 3, missing} << 0.0 << 0.2 << 0 << 4 << QVector<int>{1, 2, 3};
    QTest::newRow("a gap over whole columns joins the samples around it")
        << QVector<float>{10, 11, 12, 13, missing, missing, missing, missing, 14, 15, 16, 17} << 0.0 << 0.25 << 0 << 11
        << QVector<int>{0, 3, 8, 11};
    QTest::newRow("nothing drawable") << QVector<float>(8, missing) << 0.0 << 0.25 << 0 << 7 << QVector<int>{};
    // x(0) = 49.75 lies in column 49 alone; x(1) = 50 opens column 50, x(5) = 51 column 51.
    QTest::newRow("a sample on a column boundary opens the next column")
        << QVector<float>{0, 1, 2, 3, 4, 5, 6, 7, 8} << 1.0 << 0.25 << 0 << 8 << QVector<int>{0, 1, 4, 5, 8};
    // Columns of three, two, three and two samples: {0 1 2} {3 4} {5 6 7} {8 9}.
    QTest::newRow("uneven columns") << QVector<float>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9} << 0.0 << 0.4 << 0 << 9
                                    << QVector<int>{0, 2, 3, 4, 5, 7, 8, 9};
    QTest::newRow("only the window is drawn") << QVector<float>{10, 10, 10, 10, 10, 10, 25, 10, 10, 10, 10, 10} << 0.0
                                              << 0.25 << 5 << 10 << QVector<int>{5, 6, 7, 8, 10};
}

void PlotterPaintingTest::curveLineKeepsWhatDecidesThePixels()
{
    QFETCH(QVector<float>, values);
    QFETCH(double, xMin);
    QFETCH(double, xScale);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QVector<int>, kept);

    const PlotterPainter::CurveMapping mapping{50, xMin, xScale, 100, 0, 2};
    QPolygonF expected;
    for (int i : kept)
        expected.append(QPointF(50 + (i - xMin) * xScale, 100 - 2.0 * values.at(i)));
    QCOMPARE(PlotterPainter::curveLine(PlotSnapshot::Curve(values), first, last, mapping), expected);
}

void PlotterPaintingTest::curveLineMatchesReadingEverySample_data()
{
    QTest::addColumn<QVector<float>>("values");
    QTest::addColumn<QVector<double>>("xs"); // empty: x is the sample number
    QTest::addColumn<double>("xScale");

    QVector<float> gappy = randomWalk(60000, 0.5, 5);
    for (int start = 3000; start < 57000; start += 9000)
        std::fill(gappy.begin() + start, gappy.begin() + start + 2500, missing);
    for (int i = 100; i < gappy.size(); i += 313)
        gappy[i] = float(qQNaN());
    // Coarse values: the lowest and highest value recur in a column, and the first of them counts.
    QVector<float> coarse = randomWalk(60000, 2, 6);
    for (float &value : coarse)
        value = std::round(value);
    QTest::newRow("columns of 120 samples") << gappy << QVector<double>() << 1 / 120.0;
    QTest::newRow("columns of 1000 samples, recurring extremes") << coarse << QVector<double>() << 0.001;
    QTest::newRow("uneven columns") << coarse << QVector<double>() << 1 / 77.7;

    // Over time: runs a hundred times denser, and gaps, between one-unit spacings.
    QVector<double> xs(60000);
    double x = 0;
    for (int i = 0; i < xs.size(); ++i) {
        xs[i] = x;
        x += (i / 5000) % 3 == 1 ? 0.01 : (i % 7919 == 0 ? 5000 : 1);
    }
    QTest::newRow("over time") << gappy << xs << 499 / x;
}

void PlotterPaintingTest::curveLineMatchesReadingEverySample()
{
    QFETCH(QVector<float>, values);
    QFETCH(QVector<double>, xs);
    QFETCH(double, xScale);

    PlotterPainter::CurveMapping mapping{50, 0, xScale, 100, 0, 2};
    mapping.xs = xs.isEmpty() ? nullptr : xs.constData();
    // Every sample read: per pixel column its first and last drawable sample and the first of its lowest and
    // of its highest, in sample order.
    QPolygonF expected;
    const auto drawable = [&](int i) { return values.at(i) != missing && std::isfinite(values.at(i)); };
    int start = 0;
    while (start < values.size()) {
        const double column = std::floor(mapping.at(start, 0).x());
        int end = start;
        while (end < values.size() && std::floor(mapping.at(end, 0).x()) == column)
            ++end;
        int firstDrawn = -1, lastDrawn = -1, low = -1, high = -1;
        for (int i = start; i < end; ++i) {
            if (!drawable(i))
                continue;
            if (firstDrawn < 0)
                firstDrawn = i;
            lastDrawn = i;
            if (low < 0 || values.at(i) < values.at(low))
                low = i;
            if (high < 0 || values.at(i) > values.at(high))
                high = i;
        }
        if (firstDrawn >= 0) {
            QList<int> picks{firstDrawn, qMin(low, high), qMax(low, high), lastDrawn};
            int previous = -1;
            for (int pick : picks) {
                if (pick > previous)
                    expected.append(mapping.at(pick, values.at(pick)));
                previous = qMax(previous, pick);
            }
        }
        start = end;
    }
    QCOMPARE(PlotterPainter::curveLine(PlotSnapshot::Curve(values), 0, int(values.size()) - 1, mapping), expected);
}

void PlotterPaintingTest::decimatedChartMatchesTheFullLine_data()
{
    QTest::addColumn<QVector<float>>("values");
    QTest::addColumn<double>("xMin");
    QTest::addColumn<double>("xMax");

    QTest::newRow("barely more samples than columns") << randomWalk(700, 2, 7) << 0.0 << 700.0;
    QTest::newRow("gentle walk, 20 samples per column") << randomWalk(10000, 0.05, 1) << 0.0 << 10000.0;
    QTest::newRow("steep walk, 200 samples per column") << randomWalk(100000, 3, 2) << 0.0 << 100000.0;

    QVector<float> spiky(100000, 15.0f);
    for (int i = 500; i < spiky.size(); i += 6007) {
        spiky[i] = 28;
        spiky[i + 2500] = 2;
    }
    QTest::newRow("lone spikes and dips on a flat line") << spiky << 0.0 << 100000.0;

    QVector<float> gappy = randomWalk(100000, 0.5, 3);
    for (int start = 5000; start < 95000; start += 20000)
        std::fill(gappy.begin() + start, gappy.begin() + start + 3000, missing);
    for (int i = 300; i < gappy.size(); i += 777)
        gappy[i] = float(qQNaN());
    QTest::newRow("runs of missing values") << gappy << 0.0 << 100000.0;

    const QVector<float> zoomed = randomWalk(100000, 1, 4);
    QTest::newRow("zoomed to a tenth") << zoomed << 45000.0 << 55000.0;
    QTest::newRow("zoomed between samples") << zoomed << 45000.3 << 47000.6;
}

void PlotterPaintingTest::decimatedChartMatchesTheFullLine()
{
    QFETCH(QVector<float>, values);
    QFETCH(double, xMin);
    QFETCH(double, xMax);

    const QImage decimated = chartOf(values, xMin, xMax, false);
    const QImage full = chartOf(values, xMin, xMax, true);
    // No spike lost, no extent added: every pixel of either lies at or next to one of the other.
    QCOMPARE(strayPixels(decimated, full), 0);
    QCOMPARE(strayPixels(full, decimated), 0);
}

void PlotterPaintingTest::dateTimeLabelsStayLegible_data()
{
    QTest::addColumn<double>("spacingInWidths");
    QTest::addColumn<int>("stride");
    QTest::addColumn<bool>("fullSize");

    // Spacing as a multiple of the widest label line (plus the gap between labels).
    QTest::newRow("room to spare") << 1.5 << 1 << true;
    QTest::newRow("a little tight: slightly smaller") << 0.92 << 1 << false;
    QTest::newRow("half the room: every second line") << 0.55 << 2 << true;
    QTest::newRow("a third of the room: every third line") << 0.34 << 3 << true;
    QTest::newRow("no room at all: the first label alone") << 0.01 << 11 << false;
}

void PlotterPaintingTest::dateTimeLabelsStayLegible()
{
    QFETCH(double, spacingInWidths);
    QFETCH(int, stride);
    QFETCH(bool, fullSize);

    QFont font;
    font.setPointSizeF(10);
    QStringList labels;
    for (int i = 0; i <= 10; ++i)
        labels << QStringLiteral("2026.12.%1\n10:00:00").arg(10 + i);
    const int widest = QFontMetrics(font).horizontalAdvance(QStringLiteral("2026.12.10"));
    const int spacing = qMax(1, int(widest * spacingInWidths) + 6);

    const PlotterPainter::XLabelLayout layout = PlotterPainter::xLabelLayout(font, labels, spacing);
    QCOMPARE(layout.stride, stride);
    if (fullSize)
        QCOMPARE(layout.font.pointSizeF(), 10.0);
    // Never shrunk below a legible size.
    QVERIFY(layout.font.pointSizeF() >= 8.5);
    QVERIFY(layout.font.pointSizeF() <= 10.0);
    if (stride <= 10) {
        const int room = stride * spacing - 6;
        QVERIFY(QFontMetrics(layout.font).horizontalAdvance(QStringLiteral("2026.12.10")) <= room + 2);
    }
}

void PlotterPaintingTest::chartDrawsEveryColumnOfALongCurve()
{
    QVector<float> values;
    for (int i = 0; i < 100000; ++i)
        values << 10.0f + 5.0f * float(std::sin(i / 3000.0)) + float(i % 7) / 10.0f;
    plot->setCurve(0, values, false);
    const QImage shown = image();
    for (int x = 51; x < 549; ++x)
        QVERIFY2(count(shown, QRect(x, 51, 1, 298), red) > 0, qPrintable(QString::number(x)));
    // The curve stays within the values' band: nothing strays to the bottom of the range.
    QCOMPARE(count(shown, QRect(51, 300, 498, 49), red), 0);
}

// A logger at one minute with twenty minutes missing beside one at five minutes: each curve in its
// palette colour, broken only by its own gap; from the ninth logger on, a dense curve is dashed.
void PlotterPaintingTest::comparisonDrawsEachLoggerOnItsOwnTime()
{
    const QDateTime start(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC);
    const auto series = [&](const QString &name, const QList<int> &minutes, float value) {
        ComparedSeries s;
        s.name = name;
        s.intervalSeconds = minutes.size() > 1 ? 60 * (minutes.at(1) - minutes.at(0)) : 60;
        for (int minute : minutes)
            s.data.appendSample(start.addSecs(60 * minute), value, missingValue, missingValue);
        return s;
    };
    QList<int> everyMinute;
    for (int minute = 0; minute < 60; ++minute) {
        if (minute < 20 || minute > 40)
            everyMinute << minute;
    }
    QList<int> everyFive;
    for (int minute = 0; minute <= 60; minute += 5)
        everyFive << minute;
    plot->showComparison(
        LoggerComparison::of({series("A", everyMinute, 10), series("B", everyFive, 5)}, ComparedChannel::Temperature));
    const QColor orange(QRgb(LoggerComparison::palette().at(0)));
    const QColor skyBlue(QRgb(LoggerComparison::palette().at(1)));
    const QImage shown = image();
    // 4.5 … 10.5, the values with a tenth of their span to spare: 10 in row 74, 5 in row 324 (with a
    // marker at each sample, so few are they).
    QCOMPARE(plot->currentRange(false).yMin, 4.5);
    QCOMPARE(plot->currentRange(false).yMax, 10.5);
    QCOMPARE(count(shown, QRect(51, 51, 498, 15), orange), 0);
    QCOMPARE(count(shown, QRect(60, 324, 470, 1), orange), 0);
    // Minutes 19 to 41 of 61 lie between x 206 and 386: A's gap, through which B goes on.
    QCOMPARE(count(shown, QRect(215, 74, 160, 1), orange), 0);
    QCOMPARE(count(shown, QRect(60, 74, 140, 1), orange), 140);
    QCOMPARE(count(shown, QRect(60, 324, 470, 1), skyBlue), 470);
    QCOMPARE(plot->snapshot().leftLegend, QStringList({"A", "B"}));

    // Nine loggers, the ninth of 5,000 samples across 500 columns: orange again, but dashed.
    QVector<ComparedSeries> nine;
    for (int k = 0; k < 8; ++k)
        nine << series(QStringLiteral("L%1").arg(k), {0}, 1);
    ComparedSeries dense;
    dense.name = QStringLiteral("L8");
    dense.intervalSeconds = 1;
    for (int i = 0; i < 5000; ++i)
        dense.data.appendSample(start.addSecs(i), 10, missingValue, missingValue);
    nine << dense;
    plot->showComparison(LoggerComparison::of(nine, ComparedChannel::Temperature));
    const int drawn = count(image(), QRect(51, 74, 498, 1), orange);
    QVERIFY2(drawn > 200 && drawn < 300, qPrintable(QString::number(drawn)));
}

void PlotterPaintingTest::slidingWindowDrawsOnlyTheWindow()
{
    plot->setSlidingWindow(true);
    plot->setSlidingWindowSize(10);
    QVector<float> values(25, 10.0f);
    values[14] = 0.0f; // just before the window: its line must not reach in
    plot->setCurve(0, values, false);
    QCOMPARE(plot->currentRange(false).xMin, 15.0);
    const QImage shown = image();
    // Sample 15 is at the left edge and sample 24 at x 500; the line ends there.
    QCOMPARE(shown.pixelColor(400, 99), red);
    // Below the marker crosses and right of the last one there is no red.
    QCOMPARE(count(shown, QRect(51, 110, 498, 239), red), 0);
    QCOMPARE(count(shown, QRect(510, 90, 39, 20), red), 0);
    // Scrolled one sample to the left, the stored sample 14 is still not drawn.
    QTest::keyClick(plot, Qt::Key_Left);
    QCOMPARE(plot->currentRange(false).xMin, 14.0);
    QCOMPARE(count(image(), QRect(51, 110, 498, 239), red), 0);
}

void PlotterPaintingTest::degenerateRanges()
{
    // An empty series: x 0 … 0 and, after a reset, y 0 … −800 (nothing tracked). No labels, no curve, no crash.
    plot->resetTracking();
    plot->setCurve(0, {}, false);
    AxisRange left = plot->currentRange(false);
    QCOMPARE(left.xMax, 0.0);
    QCOMPARE(left.yMax, -800.0);
    for (const QString &label : PlotterPainter::xTickLabels(left, {}))
        QVERIFY(label.isEmpty());
    const AxisRange shown = PlotterPainter::shownRange(left);
    for (const QString &label : PlotterPainter::yTickLabels(shown.yMin, shown.yMax, shown.yTickCount, false))
        QVERIFY(label.isEmpty());
    QVERIFY(rowsWith(image(), red).isEmpty());

    // Every value missing: nothing tracked, nothing drawn.
    plot->resetTracking();
    plot->setCurve(1, QVector<float>(50, 9999.0f), false);
    QVERIFY(rowsWith(image(), green).isEmpty());

    // A flat zero series gives y 0 … 0; it is drawn across the middle of −1 … 1.
    plot->resetTracking();
    plot->setCurve(1, QVector<float>(400, 0.0f), false);
    left = plot->currentRange(false);
    QCOMPARE(left.yMin, 0.0);
    QCOMPARE(left.yMax, 0.0);
    const AxisRange flat = PlotterPainter::shownRange(left);
    QCOMPARE(PlotterPainter::yTickLabels(flat.yMin, flat.yMax, flat.yTickCount, false),
             QStringList({"-1.00", "-0.67", "-0.33", "0.00", "0.33", "0.67", "1.00"}));
    const QList<int> rows = rowsWith(image(), green);
    QCOMPARE(rows.size(), 1);
    QVERIFY(qAbs(rows.first() - 200) <= 1);
}

void PlotterPaintingTest::fahrenheitLabels()
{
    QCOMPARE(PlotterPainter::yTickLabels(0, 30, 6, true),
             QStringList({"32.0", "41.0", "50.0", "59.0", "68.0", "77.0", "86.0"}));
    // The decimals follow the span before conversion: 0 … 6 °C reads with two.
    QCOMPARE(PlotterPainter::yTickLabels(0, 6, 2, true), QStringList({"32.00", "37.40", "42.80"}));
    QCOMPARE(PlotterPainter::yTickLabels(-0.0000001, 0.6, 2, false), QStringList({"0.00", "0.30", "0.60"}));
    // Conversion touches the labels only: the red line of 12 °C keeps its height.
    plot->setAxisRange(makeRange(0, 100, 0, 30), false);
    AlarmLines lines;
    lines.high = 12;
    lines.highEnabled = true;
    plot->setLeftAlarmLines({lines});
    PlotterWidget::showFahrenheit = true;
    plot->redrawPlot();
    QCOMPARE(rowsWith(image(), red), QList<int>({229}));
}

void PlotterPaintingTest::exposureOnlyCopiesTheImage()
{
    const QImage before = image();
    QCOMPARE(plot->grab().toImage(), before);
    // Legends take effect at the next redraw, not at the next paint event.
    plot->setLeftLegend({"Temperature"});
    QCOMPARE(plot->grab().toImage(), before);
    plot->redrawPlot();
    QCOMPARE(plot->image().toImage().pixelColor(110, 10), red);
    QCOMPARE(plot->grab().toImage().pixelColor(110, 10), red);
}

void PlotterPaintingTest::selectionFrameIsNotInTheImage()
{
    const QImage before = image();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(150, 100), QPointF(150, 100), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(plot, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(350, 200), QPointF(350, 200), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(plot, &move);
    QCOMPARE(image(), before);
    const QImage screen = plot->grab().toImage();
    const QColor light = plot->palette().color(QPalette::Light);
    QCOMPARE(screen.pixelColor(150, 120), light);
    QCOMPARE(screen.pixelColor(350, 120), light);
    QCOMPARE(screen.pixelColor(250, 200), light);
    QCOMPARE(screen.pixelColor(351, 120), before.pixelColor(351, 120));
    QCOMPARE(screen.pixelColor(250, 201), before.pixelColor(250, 201));
}

void PlotterPaintingTest::resizeRebuildsTheImage()
{
    plot->resize(700, 300);
    QResizeEvent resize(QSize(700, 300), QSize(600, 400));
    QApplication::sendEvent(plot, &resize);
    QCOMPARE(image().size(), QSize(700, 300));
    QCOMPARE(image().pixelColor(50, 200), red);
}

void PlotterPaintingTest::snapshotPaintsWithoutAWidget()
{
    // The widget draws exactly what its snapshot says: nothing is read from the widget while painting.
    humidityCapable = true;
    plot->setRightAxisInUse(true);
    plot->setLeftLegend({"Temperature", "Dew Point"});
    plot->setCurve(0, {10, 20, 15, 25}, false);
    plot->setCurve(0, {40, 60, 50, 70}, true);
    AlarmLines lines;
    lines.high = 22;
    lines.highEnabled = true;
    plot->setLeftAlarmLines({lines});
    plot->redrawPlot();
    QImage repainted(plot->size(), QImage::Format_RGB32);
    repainted.fill(background());
    QPainter painter(&repainted);
    painter.setFont(plot->font());
    PlotterPainter(painter, plot->snapshot()).paint();
    painter.end();
    QCOMPARE(repainted, image().convertToFormat(QImage::Format_RGB32));

    // A snapshot alone, in colours of its own, on a size no widget has.
    PlotSnapshot shot;
    shot.size = QSize(300, 200);
    shot.leftRange = makeRange(0, 10, 0, 10);
    shot.leftCurves.insert(0, PlotSnapshot::Curve(QVector<float>(11, 5.0f)));
    shot.leftVisible = {true};
    shot.leftAlarmLines = {lines};
    shot.leftAlarmLines[0].high = 8;
    shot.colours = {QColor(0x11, 0x22, 0x33)};
    shot.alarmLineWidth = 3;
    QImage alone(shot.size, QImage::Format_RGB32);
    alone.fill(Qt::white);
    QPainter shotPainter(&alone);
    PlotterPainter(shotPainter, shot).paint();
    shotPainter.end();
    const QColor own(0x11, 0x22, 0x33);
    // Plot area 50..249 x 50..149: the curve at 149 - 5 × 99 / 10, the line at 149 - 8 × 99 / 10.
    QVERIFY(count(alone, QRect(60, 99, 180, 2), own) >= 170);
    QVERIFY(count(alone, QRect(60, 68, 180, 5), own) > 100); // three pixels wide, dashed
    QCOMPARE(count(alone, QRect(0, 0, 300, 200), red), 0);
}

namespace {

// Time stamps of runs of samples, four numbers a run: how many samples, their spacing in seconds, how long
// after the previous run's last sample the run begins, and the value all its samples have.
void feedRuns(PlotterWidget *plot, const QVector<int> &runs, int interval)
{
    QVector<QDateTime> stamps;
    QVector<float> values;
    QDateTime at(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
    for (int r = 0; r + 3 < runs.size(); r += 4) {
        for (int i = 0; i < runs.at(r); ++i) {
            if (!stamps.isEmpty())
                at = at.addSecs(i == 0 ? runs.at(r + 2) : runs.at(r + 1));
            stamps << at;
            values << float(runs.at(r + 3));
        }
    }
    plot->setXTimeStamps(stamps);
    plot->setSampleInterval(interval);
    plot->resetTracking();
    plot->setCurve(0, values, false);
}

} // namespace

void PlotterPaintingTest::timeAxisPlacesSamples_data()
{
    QTest::addColumn<QVector<int>>("seconds"); // of each stamp from the first; -1: no valid stamp
    QTest::addColumn<int>("interval");
    QTest::addColumn<QVector<double>>("positions"); // empty: untimed, over the sample number
    QTest::addColumn<QVector<int>>("gapsAfter");

    QTest::newRow("even") << QVector<int>{0, 60, 120, 180} << 60 << QVector<double>{0, 1, 2, 3} << QVector<int>{};
    QTest::newRow("twice the interval is no gap")
        << QVector<int>{0, 60, 180, 240} << 60 << QVector<double>{0, 1, 3, 4} << QVector<int>{};
    QTest::newRow("a lone sample between two gaps") << QVector<int>{0, 60, 120, 600, 1200, 1260} << 60
                                                    << QVector<double>{0, 1, 2, 10, 20, 21} << QVector<int>{2, 3};
    QTest::newRow("interval unknown: the neighbours tell")
        << QVector<int>{0, 60, 120, 900, 960} << 0 << QVector<double>{0, 1, 2, 15, 16} << QVector<int>{2};
    QTest::newRow("live samples after a download")
        << QVector<int>{0, 600, 1200, 1800, 1801, 1802, 1803, 1804, 1805} << 600
        << QVector<double>{0, 600, 1200, 1800, 1801, 1802, 1803, 1804, 1805} << QVector<int>{};
    QTest::newRow("a stamp without a time lies between its neighbours")
        << QVector<int>{0, 60, -1, 180, 240} << 60 << QVector<double>{0, 1, 2, 3, 4} << QVector<int>{};
    QTest::newRow("a clock set back") << QVector<int>{0, 60, 30, 90} << 60 << QVector<double>{} << QVector<int>{};
}

void PlotterPaintingTest::timeAxisPlacesSamples()
{
    QFETCH(QVector<int>, seconds);
    QFETCH(int, interval);
    QFETCH(QVector<double>, positions);
    QFETCH(QVector<int>, gapsAfter);

    const QDateTime start(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
    QVector<QDateTime> stamps;
    for (int s : seconds)
        stamps << (s < 0 ? QDateTime() : start.addSecs(s));
    const TimeAxis axis = TimeAxis::of(stamps, interval);
    QCOMPARE(axis.positions(), positions);
    QVector<int> found;
    for (const TimeAxis::Gap &gap : axis.gaps())
        found << gap.before;
    QCOMPARE(found, gapsAfter);
    if (axis.isTimed())
        QCOMPARE(axis.timeAt(axis.x(1)), stamps.at(1));
}

void PlotterPaintingTest::chartShowsTime_data()
{
    QTest::addColumn<QVector<int>>("runs");
    QTest::addColumn<int>("interval");
    // The pixel columns shaded as a gap, with no curve in them; 0 … -1 for none.
    QTest::addColumn<int>("gapFrom");
    QTest::addColumn<int>("gapTo");
    // The first column where the last run's value is drawn.
    QTest::addColumn<int>("lastRunFrom");
    // The picture and its labels are the ones over the sample number.
    QTest::addColumn<bool>("asBefore");

    // 1000 samples at 1 min: x 0 … 1000, as the sample number gave it.
    QTest::newRow("evenly spaced") << QVector<int>{1000, 60, 0, 10} << 60 << 0 << -1 << 51 << true;
    // Samples 0 … 199 and, 201 min later, 200 … 399: x 0 … 199 and 400 … 599, 0.83 px each.
    QTest::newRow("hidden gap") << QVector<int>{200, 60, 0, 10, 200, 60, 12060, 10} << 60 << 216 << 381 << 51 << false;
    // 50 samples at 10 min, then 600 live ones at 1 s: 10 of the 499 columns, not 461.
    QTest::newRow("mixed interval") << QVector<int>{50, 600, 0, 10, 600, 1, 600, 20} << 600 << 0 << -1 << 538 << false;
    // The same with three hours between the download and the live samples.
    QTest::newRow("mixed interval with a gap")
        << QVector<int>{50, 600, 0, 10, 600, 1, 10800, 20} << 600 << 410 << 540 << 541 << false;
}

void PlotterPaintingTest::chartShowsTime()
{
    QFETCH(QVector<int>, runs);
    QFETCH(int, interval);
    QFETCH(int, gapFrom);
    QFETCH(int, gapTo);
    QFETCH(int, lastRunFrom);
    QFETCH(bool, asBefore);

    feedRuns(plot, runs, interval);
    const QImage shown = image();
    const QColor shade = plot->snapshot().gapShade;
    const QColor grid = plot->snapshot().grid;
    QVERIFY(shade.rgb() != background().rgb() && shade.rgb() != grid.rgb());
    for (int x = 51; x <= 548; ++x) {
        const bool inGap = x >= gapFrom && x <= gapTo;
        // Every case has its last sample in column 547 or 548.
        if (x <= 547)
            QVERIFY2((count(shown, QRect(x, 51, 1, 298), red) > 0) != inGap, qPrintable(QString::number(x)));
        // Row 60 holds no grid line: the shade shows there, except where a vertical grid line crosses it.
        const QColor pixel = shown.pixelColor(x, 60);
        if (inGap)
            QVERIFY2(pixel.rgb() == shade.rgb() || pixel.rgb() == grid.rgb(), qPrintable(QString::number(x)));
        else
            QVERIFY2(pixel.rgb() != shade.rgb(), qPrintable(QString::number(x)));
    }
    // The last run has the highest value: its line lies at 1/1.2 of the height, row 99 or 100.
    QCOMPARE(count(shown, QRect(51, 95, lastRunFrom - 51, 11), red), 0);
    QVERIFY(count(shown, QRect(lastRunFrom, 95, 1, 11), red) > 0);

    if (asBefore) {
        // Zoomed or not, the picture is the one over the sample number, and so are its labels.
        for (const AxisRange &range : {plot->currentRange(false), makeRange(101.3, 180.6, 0, 12)}) {
            plot->setAxisRange(range, false);
            PlotSnapshot overNumbers = plot->snapshot();
            overNumbers.axis = TimeAxis();
            QCOMPARE(PlotterPainter::xTickLabels(range, overNumbers.timeStamps, plot->timeAxis()),
                     PlotterPainter::xTickLabels(range, overNumbers.timeStamps));
            QImage expected(plot->size(), QImage::Format_RGB32);
            expected.fill(background());
            QPainter painter(&expected);
            painter.setFont(plot->font());
            PlotterPainter(painter, overNumbers).paint();
            painter.end();
            QCOMPARE(image().convertToFormat(QImage::Format_RGB32), expected);
        }
    }
}

QTEST_MAIN(PlotterPaintingTest)
#include "tst_plotterpainting.moc"
