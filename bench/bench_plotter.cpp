// Redraw and exposure times of the chart for large data sets, off screen.
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTextStream>

#include <cmath>

#include "view/displayflags.h"
#include "view/plotterwidget.h"

namespace {

QVector<float> series(int count, double base, double amplitude, double period)
{
    QVector<float> values(count);
    for (int i = 0; i < count; ++i)
        values[i] = float(base + amplitude * std::sin(i * 2 * M_PI / period) + 0.3 * std::sin(i * 0.7));
    return values;
}

template<typename Action>
double millisecondsPerRun(int runs, Action action)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < runs; ++i)
        action();
    return timer.nsecsElapsed() / 1e6 / runs;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    humidityCapable = true;
    leftCurveVisible = {true, true};
    rightCurveVisible = {true};
    QTextStream out(stdout);
    out << "chart redraw, three curves (two left, one right), ms per redraw\n";

    const QList<QSize> sizes = {QSize(600, 400), QSize(1600, 1000)};
    for (int samples : {65520, 500000}) {
        const QVector<float> temperatures = series(samples, 21, 4, 8640);
        const QVector<float> humidities = series(samples, 55, 15, 8640 * 1.3);
        const QVector<float> dewPoints = series(samples, 11, 2, 8640 * 0.7);
        for (const QSize &size : sizes) {
            PlotterWidget plot;
            plot.resize(size);
            // Showing delivers the resize now, so that no timed step pays for it.
            plot.show();
            plot.setRightAxisInUse(true);
            plot.setRightFixedRange(0, 100, 1.0f);
            plot.setLeftLegend({QStringLiteral("Temperature"), QStringLiteral("Dew Point")});
            plot.setRightLegend({QStringLiteral("Humidity")});
            plot.resetTracking();
            plot.setCurve(0, temperatures, false);
            plot.setCurve(0, humidities, true);
            plot.setCurve(1, dewPoints, false);

            const int runs = samples > 100000 ? 5 : 20;
            // The chart is drawn when asked for (or painted), once for any number of changes.
            const double redraw = millisecondsPerRun(runs, [&] {
                plot.redrawPlot();
                plot.image();
            });
            const double feed = millisecondsPerRun(3, [&] {
                plot.resetTracking();
                plot.setCurve(0, temperatures, false);
                plot.setCurve(0, humidities, true);
                plot.setCurve(1, dewPoints, false);
                plot.image();
            });
            // Exposure: a paint event renders the widget without any change, so it only copies the image.
            QPixmap screen(size);
            const double expose = millisecondsPerRun(runs, [&] { plot.render(&screen); });
            // A zoom to the middle tenth redraws once, drawing only the samples in view.
            plot.setFocus();
            const double zoom = millisecondsPerRun(runs, [&] {
                AxisRange range = plot.currentRange(false);
                range.xMin = samples * 0.45;
                range.xMax = samples * 0.55;
                plot.setAxisRange(range, false);
                plot.image();
            });
            out << QStringLiteral("%1 samples/curve, %2 x %3: redraw %4 ms, feed 3 curves %5 ms, "
                                  "exposure %6 ms, zoomed redraw %7 ms\n")
                       .arg(samples)
                       .arg(size.width())
                       .arg(size.height())
                       .arg(redraw, 0, 'f', 2)
                       .arg(feed, 0, 'f', 2)
                       .arg(expose, 0, 'f', 3)
                       .arg(zoom, 0, 'f', 2);
            out.flush();
        }
    }
    out << "goal: redraw under 50 ms at 65520 samples per curve\n";
    return 0;
}
