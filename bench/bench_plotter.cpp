// Redraw and exposure times of the chart for large data sets, off screen: the chart alone, and the
// chart inside the window with the window's threads running.
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "app/mainwindow.h"
#include "archive/archivelocation.h"
#include "benchmeasure.h"
#include "view/displayflags.h"
#include "view/plotterwidget.h"
#include "view/timeaxis.h"

namespace {

constexpr int YearSamples = 525600;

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
    constexpr int samples = YearSamples;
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

void discard(QtMsgType, const QMessageLogContext &, const QString &) {}

// The window's chart, in a window filling a 1366 x 768 and a 1920 x 1080 screen, with the logger, background
// and archive threads started as main() starts them: a year and five years at 1-minute intervals, three
// curves, each redraw of the whole range, a month and a day, taken while the threads run.
void inTheWindow(QTextStream &out)
{
    constexpr int day = 1440;
    constexpr int fiveYears = 5 * 365 * day;
    QVector<QDateTime> stamps(fiveYears);
    const QDateTime start(QDate(2022, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < fiveYears; ++i)
        stamps[i] = start.addSecs(60LL * i);
    const QVector<float> temperatures = series(fiveYears, 21, 4, day);
    const QVector<float> humidities = series(fiveYears, 55, 15, day * 1.3);
    const QVector<float> dewPoints = series(fiveYears, 11, 2, day * 0.7);

    qInstallMessageHandler(discard);
    QTemporaryDir folder;
    MainWindow window;
    window.startLoggerThread();
    window.startBackgroundThread();
    window.startArchiveThread();
    window.useArchive(parseArchiveLocation(folder.filePath(QStringLiteral("archive.sqlite"))));
    window.show();
    QMetaObject::invokeMethod(&window, "on_p1_GraphButton_clicked");
    auto *chart = window.findChild<PlotterWidget *>(QStringLiteral("TempHumiGraph"));
    humidityCapable = true;
    chart->setRightAxisInUse(true);
    chart->setLeftLegend({QStringLiteral("Temperature"), QStringLiteral("Dew Point")});
    chart->setRightLegend({QStringLiteral("Humidity")});

    out << "in the window, its threads running: median ms per redraw of the chart at its size\n";
    for (const QSize &screen : {QSize(1366, 768), QSize(1920, 1080)}) {
        // Offscreen windows have no frame: the whole screen is what a maximised window gets.
        window.resize(screen);
        QCoreApplication::processEvents();
        for (int samples : {YearSamples, fiveYears}) {
            const QVector<QDateTime> shownStamps = stamps.mid(0, samples);
            const QVector<float> shownTemperatures = temperatures.mid(0, samples);
            const QVector<float> shownHumidities = humidities.mid(0, samples);
            const QVector<float> shownDewPoints = dewPoints.mid(0, samples);
            QElapsedTimer feedTimer;
            feedTimer.start();
            // As the window feeds it on every refresh: the stamps, then the three curves, then the first
            // redraw, which works out the samples' places and the curves' block extremes.
            chart->setXTimeStamps(shownStamps);
            chart->setSampleInterval(60);
            chart->resetTracking();
            chart->setCurve(0, shownTemperatures, false);
            chart->setCurve(0, shownHumidities, true);
            chart->setCurve(1, shownDewPoints, false);
            chart->image();
            const double feed = feedTimer.nsecsElapsed() / 1e6;
            feedTimer.restart();
            const TimeAxis axis = TimeAxis::of(shownStamps, 60);
            const double placing = feedTimer.nsecsElapsed() / 1e6;
            const AxisRange whole = chart->currentRange(false);
            const AxisRange wholeRight = chart->currentRange(true);
            auto redrawOver = [&](double from, double to) {
                AxisRange left = whole;
                AxisRange right = wholeRight;
                left.xMin = right.xMin = from;
                left.xMax = right.xMax = to;
                chart->setAxisRange(left, false);
                chart->setAxisRange(right, true);
                return medianTimes(15, [&] {
                    QCoreApplication::processEvents();
                    chart->redrawPlot();
                    chart->image();
                });
            };
            const Median all = redrawOver(whole.xMin, whole.xMax);
            const Median month = redrawOver(180 * day, 210 * day);
            const Median oneDay = redrawOver(195 * day, 196 * day);
            out << QStringLiteral(
                       "%1 x %2 window, chart %3 x %4, %5 samples/curve: whole range %6, a month %7, "
                       "a day %8; fed with its stamps and three curves in %9 ms (placing the samples %10 ms)\n")
                       .arg(screen.width())
                       .arg(screen.height())
                       .arg(chart->width())
                       .arg(chart->height())
                       .arg(samples)
                       .arg(all.text(), month.text(), oneDay.text())
                       .arg(feed, 0, 'f', 1)
                       .arg(placing, 0, 'f', 1);
            out.flush();
            // One frame at a year with all three curves, two at five years, in the larger window.
            if (screen.width() == 1920)
                reportGoal(qPrintable(QStringLiteral("chart in the window: %1 samples/curve, 1920 x 1080, whole redraw")
                                          .arg(samples)),
                           all.real, samples == YearSamples ? 16 : 32, "ms");
        }
    }
    chart->releaseSeries();
    qInstallMessageHandler(nullptr);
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
    inTheWindow(out);
    return goalsExitCode();
}
