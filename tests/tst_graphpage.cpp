/*
 * Drives the main window against a simulated logger and checks its chart in two ways: through the
 * plot widget's legends, units and axis ranges, and by counting pixels of a curve's colour in the
 * rendered picture. A test creates its LoggerFixture before the MainWindow; where a logger is
 * needed it is plugged in, and its records planted, before connectLogger and download poll the
 * window by hand. The curve visibility lists and humidityCapable are read as globals, not through
 * the window. Around each test the PC clock is pinned and released.
 */
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>

#include "data/conversions.h"
#include "device/bkhid.h"
#include "recordencoder.h"
#include "sensorraw.h"
#include "view/displayflags.h"
#include "view/plotterpainter.h"
#include "view/plotterwidget.h"
#include "windowharness.h"

namespace {

// Later than the last planted record: 199 steps of 600 s from 1 February 2024, 00:00, end on 2
// February at 09:10.
const QDateTime Now(QDate(2024, 3, 1), QTime(12, 0, 0));

PlotterWidget *graphOf(MainWindow &w)
{
    return w.findChild<PlotterWidget *>("TempHumiGraph");
}

// The chart as a user would see it, at a size the hidden window never gives it.
QImage drawnChart(MainWindow &w)
{
    PlotterWidget *graph = graphOf(w);
    graph->resize(700, 450);
    graph->redrawPlot();
    return graph->image().toImage();
}

int pixelsOf(const QImage &image, const QColor &colour)
{
    // QColor::rgb() is fully opaque, so the alpha byte of each pixel is forced to 0xFF below and
    // only red, green and blue decide. The match is exact: pixels blended with the background at a
    // curve's edge do not count.
    const QRgb wanted = colour.rgb();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        // Reading a line as QRgb needs an image of 32 bits per pixel.
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            count += (line[x] | 0xFF000000) == wanted;
    }
    return count;
}

// Red finds the temperature curve and cyan the humidity curve; the dew point curve is not looked
// for by colour.
const QColor Red = PlotterPainter::curveColour(0);
const QColor Cyan = PlotterPainter::curveColour(3);

// Relative humidity at which a temperature has the given dew point (the inverse of dewPoint).
double humidityForDewPoint(double temperature, double dew)
{
    // Coefficients of the Magnus formula. The humidity is the ratio of the vapour pressures at the
    // dew point and at the temperature: 18 °C with a dew point of 9 °C gives about 55.7 %, and
    // equal values give 100 %.
    constexpr double b = 17.625;
    constexpr double c = 243.04;
    return 100.0 * std::exp(b * dew / (c + dew) - b * temperature / (c + temperature));
}

// 200 records: temperatures 18 … 26 °C with dew points 9 … 14 °C.
void plantTwoHundred(SimulatedLogger &logger)
{
    QList<RecordEncoder::Sample> samples;
    for (int i = 0; i < 200; ++i) {
        // Dividing by 199, not 200, makes the last record land exactly on 26 °C and 14 °C.
        const double t = 18.0 + 8.0 * i / 199;
        const double dew = 9.0 + 5.0 * i / 199;
        samples << RecordEncoder::Sample{QDateTime(QDate(2024, 2, 1), QTime(0, 0)).addSecs(600 * i),
                                         SensorRaw::fromCelsius(t),
                                         SensorRaw::fromHumidity(humidityForDewPoint(t, dew))};
    }
    logger.plantSamples(RecordEncoder::records(samples));
}

void connectLogger(MainWindow &w)
{
    invoke(w, "checkUSBdevice"); // opens and sets up
    invoke(w, "checkUSBdevice"); // adapts the model's widgets
    // A QVERIFY that fails in a helper returns from the helper only; the calling test is marked as
    // failed but runs on.
    QVERIFY(MainWindowTestAccess(w).connected());
}

void download(MainWindow &w)
{
    MainWindowTestAccess a(w);
    invoke(w, "on_readDevicePushButton_clicked");
    // Each poll lets the window carry the download on. The bound of ten keeps a stuck download
    // from hanging the test, and the check after the loop reports it.
    for (int i = 0; i < 10 && a.downloadPending(); ++i)
        invoke(w, "checkUSBdevice");
    QVERIFY(!a.downloadPending());
}

} // namespace

class GraphPageTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { pinPcTime(Now); }
    void cleanup() { unpinPcTime(); }

    void withoutLogger();
    void modelSetsTheChart_data();
    void modelSetsTheChart();
    void downloadedSamples();
    void curveBoxesHideCurves();
    void displayWindowShowsTheLastSamples();
};

void GraphPageTest::withoutLogger()
{
    LoggerFixture bus;
    MainWindow w;
    PlotterWidget *graph = graphOf(w);
    QCOMPARE(graph->legend(false), QStringList{"Temperature"});
    QVERIFY(graph->legend(true).isEmpty());
    QCOMPARE(graph->unitLabel(false), QString("[C]"));
    QVERIFY(graph->unitLabel(true).isEmpty());
    QVERIFY(!humidityCapable);
    // With nothing downloaded the x axis runs from 0 to 100 and its second label is the plain
    // number 10.
    const AxisRange x = graph->currentRange(false);
    QCOMPARE(x.xMin, 0.0);
    QCOMPARE(x.xMax, 100.0);
    QCOMPARE(x.yMax, 100.0);
    QCOMPARE(PlotterPainter::xTickLabels(x, graph->timeStamps()).at(1), QString("10"));
    // The switches stay on even for curves the chart does not have yet: two on the left, though
    // the legend names one.
    QCOMPARE(leftCurveVisible, QVector<bool>({true, true}));
    QCOMPARE(rightCurveVisible, QVector<bool>({true}));

    const QImage chart = drawnChart(w);
    // Red is present before any download, so a positive count alone is no sign of measured data.
    QVERIFY(pixelsOf(chart, Red) > 0);
    QCOMPARE(pixelsOf(chart, Cyan), 0);
}

void GraphPageTest::modelSetsTheChart_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QStringList>("leftLegend");
    QTest::addColumn<QStringList>("rightLegend");
    QTest::addColumn<QString>("rightUnit");
    QTest::addColumn<bool>("rightAxis");
    QTest::newRow("model 1") << 1 << QStringList{"Temperature", "Dew Point"} << QStringList{"Humidity"} << "[%]"
                             << true;
    QTest::newRow("model 2") << 2 << QStringList{"Temperature"} << QStringList() << QString() << false;
    QTest::newRow("model 3") << 3 << QStringList{"Temperature", "Dew Point"} << QStringList{"Humidity"} << "[%]"
                             << true;
}

void GraphPageTest::modelSetsTheChart()
{
    QFETCH(int, model);
    QFETCH(QStringList, leftLegend);
    QFETCH(QStringList, rightLegend);
    QFETCH(QString, rightUnit);
    QFETCH(bool, rightAxis);
    LoggerFixture bus;
    bus.plug(model);
    MainWindow w;
    connectLogger(w);

    PlotterWidget *graph = graphOf(w);
    QCOMPARE(graph->legend(false), leftLegend);
    QCOMPARE(graph->legend(true), rightLegend);
    QCOMPARE(graph->unitLabel(true), rightUnit);
    QCOMPARE(graph->isRightAxisInUse(), rightAxis);
    // One column serves for the right axis, the humidity flag, two check boxes and the cyan
    // pixels, because all of them depend on whether the model measures humidity.
    QCOMPARE(humidityCapable, rightAxis);
    // The right range is 0 to 100 for model 2 as well, although its right axis is not in use.
    QCOMPARE(graph->currentRange(true).yMin, 0.0);
    QCOMPARE(graph->currentRange(true).yMax, 100.0);
    QVERIFY(shown(w, "show_temp"));
    QCOMPARE(shown(w, "show_humidity"), rightAxis);
    QCOMPARE(shown(w, "show_dewpoint"), rightAxis);
    QCOMPARE(pixelsOf(drawnChart(w), Cyan) > 0, rightAxis);
}

void GraphPageTest::downloadedSamples()
{
    LoggerFixture bus;
    plantTwoHundred(bus.plug(1));
    MainWindow w;
    MainWindowTestAccess a(w);
    connectLogger(w);
    download(w);
    QCOMPARE(a.loggedData().size(), 200);

    PlotterWidget *graph = graphOf(w);
    QCOMPARE(graph->timeStamps(), a.loggedData().timeStamps());
    const AxisRange left = graph->currentRange(false);
    QCOMPARE(left.xMin, 0.0);
    // The x axis counts samples: 200 over 10 ticks is 20 per tick. The eleventh label would belong
    // to sample 200, one past the last index of 199, so it is empty.
    QCOMPARE(left.xMax, 200.0);
    QCOMPARE(left.xTickCount, 10);
    const QStringList labels = PlotterPainter::xTickLabels(left, graph->timeStamps());
    QCOMPARE(labels.size(), 11);
    for (int i = 0; i < 10; ++i)
        QVERIFY2(!labels.at(i).isEmpty(), qPrintable(QString::number(i)));
    QVERIFY(labels.at(10).isEmpty());

    // The dew points were fed after the temperatures, and both decide the left axis.
    const auto &dews = a.loggedData().dewPoints();
    QVERIFY(*std::min_element(dews.begin(), dews.end()) > 8.9f);
    QVERIFY(*std::max_element(dews.begin(), dews.end()) < 14.1f);
    QCOMPARE(left.yMin, 0.0);
    // 31.2 is 1.2 times the highest temperature, 26 °C. Scaled from the dew points alone, the axis
    // would end near 16.8.
    QVERIFY2(std::abs(left.yMax - 31.2) < 0.02, qPrintable(QString::number(left.yMax)));
    QCOMPARE(graph->curves(false).value(1).size(), 200);
    QCOMPARE(graph->curves(true).value(0).size(), 200);
    QCOMPARE(graph->currentRange(true).yMax, 100.0);
}

void GraphPageTest::curveBoxesHideCurves()
{
    LoggerFixture bus;
    plantTwoHundred(bus.plug(1));
    MainWindow w;
    connectLogger(w);
    download(w);
    PlotterWidget *graph = graphOf(w);
    const AxisRange before = graph->currentRange(false);
    const int red = pixelsOf(drawnChart(w), Red);
    const int cyan = pixelsOf(drawnChart(w), Cyan);

    QCheckBox *temp = w.findChild<QCheckBox *>("show_temp");
    temp->click();
    QVERIFY(!leftCurveVisible[0]);
    // The picture is read without another redrawPlot, so the click itself must have redrawn it.
    // The size set by drawnChart still holds, which keeps the counts comparable.
    QVERIFY(pixelsOf(graph->image().toImage(), Red) < red);
    // A hidden curve still counts towards the range, so the axis does not jump when a box is
    // clicked.
    QCOMPARE(graph->currentRange(false).yMax, before.yMax);
    temp->click();
    QCOMPARE(pixelsOf(graph->image().toImage(), Red), red);

    w.findChild<QCheckBox *>("show_humidity")->click();
    QVERIFY(!rightCurveVisible[0]);
    QVERIFY(pixelsOf(graph->image().toImage(), Cyan) < cyan);
    w.findChild<QCheckBox *>("show_humidity")->click();
    w.findChild<QCheckBox *>("show_dewpoint")->click();
    QVERIFY(!leftCurveVisible[1]);
    w.findChild<QCheckBox *>("show_dewpoint")->click();
    QCOMPARE(leftCurveVisible, QVector<bool>({true, true}));
    QCOMPARE(rightCurveVisible, QVector<bool>({true}));
}

void GraphPageTest::displayWindowShowsTheLastSamples()
{
    LoggerFixture bus;
    plantTwoHundred(bus.plug(1));
    MainWindow w;
    connectLogger(w);
    download(w);
    w.findChild<QComboBox *>("displayWindowComboBox")->setCurrentText("50 Samples");
    const AxisRange x = graphOf(w)->currentRange(false);
    // The last 50 of 200 samples start at 200 - 50 = 150.
    QCOMPARE(x.xMin, 150.0);
    QCOMPARE(x.xMax, 200.0);
}

QTEST_MAIN(GraphPageTest)
#include "tst_graphpage.moc"
