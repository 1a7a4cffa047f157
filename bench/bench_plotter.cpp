// Redraw and exposure times of the chart for large data sets, off screen.
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "benchmeasure.h"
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

// Milliseconds of this thread's processor time for one run of the action.
template<typename Action>
double processorMilliseconds(Action action)
{
    timespec start;
    timespec end;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    action();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    return (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6;
}

// The middle of several runs, in real time and in processor time: the machine is shared, and while others
// build, the real time of a run carries their work too.
struct Median
{
    double real;
    double processor;
    QString text() const
    {
        return QStringLiteral("%1 ms (processor %2)").arg(real, 0, 'f', 2).arg(processor, 0, 'f', 2);
    }
};

template<typename Action>
Median medianTimes(int runs, Action action)
{
    QVector<double> real;
    QVector<double> processor;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        processor.append(processorMilliseconds(action));
        real.append(timer.nsecsElapsed() / 1e6);
    }
    std::sort(real.begin(), real.end());
    std::sort(processor.begin(), processor.end());
    return {real.at(runs / 2), processor.at(runs / 2)};
}

// A year at 1-minute intervals, three curves with time stamps, the humidity curve with a day missing:
// redrawn whole and zoomed to a month and to a day.
void yearAtOneMinute(QTextStream &out)
{
    constexpr int samples = 525600;
    constexpr int day = 1440;
    const QVector<float> temperatures = series(samples, 21, 4, day);
    QVector<float> humidities = series(samples, 55, 15, day * 1.3);
    std::fill(humidities.begin() + 200 * day, humidities.begin() + 201 * day, 9999.0f);
    const QVector<float> dewPoints = series(samples, 11, 2, day * 0.7);
    QVector<QDateTime> stamps(samples);
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < samples; ++i)
        stamps[i] = start.addSecs(60LL * i);

    out << "a year at 1-minute intervals (" << samples << " samples/curve, three curves), median ms per redraw\n";
    for (const QSize &size : {QSize(600, 400), QSize(1366, 768), QSize(1920, 1080)}) {
        PlotterWidget plot;
        plot.resize(size);
        plot.show();
        plot.setRightAxisInUse(true);
        plot.setRightFixedRange(0, 100, 1.0f);
        plot.setLeftLegend({QStringLiteral("Temperature"), QStringLiteral("Dew Point")});
        plot.setRightLegend({QStringLiteral("Humidity")});
        plot.setXTimeStamps(stamps);
        plot.resetTracking();
        plot.setCurve(0, temperatures, false);
        plot.setCurve(0, humidities, true);
        plot.setCurve(1, dewPoints, false);
        const AxisRange whole = plot.currentRange(false);
        const AxisRange wholeRight = plot.currentRange(true);
        auto redrawOver = [&](double from, double to) {
            AxisRange left = whole;
            AxisRange right = wholeRight;
            left.xMin = right.xMin = from;
            left.xMax = right.xMax = to;
            plot.setAxisRange(left, false);
            plot.setAxisRange(right, true);
            return medianTimes(15, [&] {
                plot.redrawPlot();
                plot.image();
            });
        };
        const Median year = redrawOver(0, samples);
        const Median month = redrawOver(180 * day, 210 * day);
        const Median oneDay = redrawOver(195 * day, 196 * day);
        out << QStringLiteral("%1 x %2: whole year %3, a month %4, a day %5\n")
                   .arg(size.width())
                   .arg(size.height())
                   .arg(year.text(), month.text(), oneDay.text());
        out.flush();
        // Within one frame.
        reportGoal(
            qPrintable(
                QStringLiteral("chart: a year at 1 min, %1 x %2, whole redraw").arg(size.width()).arg(size.height())),
            year.real, 16, "ms");
    }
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
            if (samples == 65520)
                reportGoal(qPrintable(QStringLiteral("chart: 65520 samples/curve, %1 x %2, redraw")
                                          .arg(size.width())
                                          .arg(size.height())),
                           redraw, 50, "ms");
        }
    }
    yearAtOneMinute(out);
    return goalsExitCode();
}
