// "Show" of one logger's history from the archive into the window's table and chart, a year and five
// years at 1-minute intervals (525,600 and 2,628,000 samples), then the °C/°F switch on the year. The
// window runs its logger, background and archive threads as main() starts them, in a 1366 x 768
// window with all three panes open. Measured: the time from the click on Show until the table and
// the chart have painted the range, the process's peak memory, and the longest stall of the GUI
// thread: a 10 ms timer on it records the longest gap between its ticks, from the click until a
// second after the range was painted. Each archive is filled, and each range shown, by a process of
// its own, so that every peak memory is that run's alone. Then "Compare" of 12 loggers, 30 days each
// at 1 minute (518,400 samples, each logger 5 s after the one before, so that no two share a time),
// in a 1920 x 1080 window showing the chart: from the click on Compare until the comparison is
// painted, the longest GUI stall, and the time the chart takes to draw it all again. Run offscreen.
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "app/mainwindow.h"
#include "archive/archive.h"
#include "benchmeasure.h"
#include "data/conversions.h"
#include "view/plotterwidget.h"

namespace {

constexpr int YearSamples = 525600;
// Five times 365 days, with no leap day: 1,825 days from 1 January 2021, so the last sample falls
// on 30 December 2025 at 23:59.
constexpr int FiveYearSamples = 5 * YearSamples;
constexpr int ComparedLoggers = 12;
constexpr int MonthSamples = 30 * 24 * 60;
// In UTC, which has no daylight saving, so that no sample is skipped or doubled at a clock change.
const QDateTime HistoryStart(QDate(2021, 1, 1), QTime(0, 0), Qt::UTC);

// Drops Qt's messages in the measuring children. They would otherwise reach the terminal, as run()
// forwards a child's error channel.
void discard(QtMsgType, const QMessageLogContext &, const QString &) {}

// Builds the whole history in memory and stores it in a single import. The return value is the
// process's exit code, by which run() tells success from failure.
int fill(const QString &path, int samples)
{
    QVector<QDateTime> times(samples);
    QVector<float> temperatures(samples), humidities(samples), dewPoints(samples);
    for (int i = 0; i < samples; ++i) {
        times[i] = HistoryStart.addSecs(qint64(i) * 60);
        // Repeating ramps instead of a constant: the temperature climbs from 4.00 to 9.99 and
        // starts over every 600 samples, the humidity from 40.0 to 69.9 every 300. Sample 599 is 4
        // + 5.99 = 9.99, sample 600 is 4.00 again.
        temperatures[i] = 4.0f + float(i % 600) / 100.0f;
        humidities[i] = 40.0f + float(i % 300) / 10.0f;
        dewPoints[i] = dewPoint(temperatures[i], humidities[i]);
    }
    LoggedData data;
    data.replaceSamples(times, temperatures, humidities, dewPoints);
    QString error;
    std::unique_ptr<Archive> archive = Archive::open(parseArchiveLocation(path).location, &error);
    Configuration freezer;
    freezer.deviceId = QStringLiteral("Freezer");
    freezer.loggingInterval = 3;
    Provenance provenance;
    provenance.kind = ProvenanceKind::WindowDownload;
    if (archive)
        error = archive->importDataSet(1, freezer.deviceId, data, freezer, provenance).error.text();
    if (!error.isEmpty()) {
        std::fprintf(stderr, "cannot fill the archive: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}

int fillSite(const QString &path)
{
    QString error;
    std::unique_ptr<Archive> archive = Archive::open(parseArchiveLocation(path).location, &error);
    // One import per logger, all through the same open archive. The condition ends the loop at the
    // first import that reports an error, so that its text is the one printed below.
    for (int k = 0; archive && error.isEmpty() && k < ComparedLoggers; ++k) {
        QVector<QDateTime> times(MonthSamples);
        QVector<float> temperatures(MonthSamples), humidities(MonthSamples), dewPoints(MonthSamples);
        for (int i = 0; i < MonthSamples; ++i) {
            // The shift must stay under a minute for the times to be distinct: logger 0 samples at
            // :00, logger 11 at :55. A thirteenth logger, 60 s late, would land on logger 0's next
            // sample.
            times[i] = HistoryStart.addSecs(qint64(i) * 60 + 5 * k);
            // Each logger lies one degree above the one before and 37 samples ahead in the ramp,
            // so that the curves do not coincide. At i = 0, logger 0 starts at -20.00 and logger 1
            // at -19 + 0.37 = -18.63.
            temperatures[i] = -20.0f + float(k) + float((i + 37 * k) % 600) / 100.0f;
            humidities[i] = 40.0f + float(i % 300) / 10.0f;
            dewPoints[i] = dewPoint(temperatures[i], humidities[i]);
        }
        LoggedData data;
        data.replaceSamples(times, temperatures, humidities, dewPoints);
        Configuration freezer;
        // The number is padded to three digits, Freezer-001 to Freezer-012, which keeps the names
        // distinct and in numeric order when sorted as text.
        freezer.deviceId = QStringLiteral("Freezer-%1").arg(k + 1, 3, 10, QLatin1Char('0'));
        freezer.loggingInterval = 3;
        Provenance provenance;
        provenance.kind = ProvenanceKind::WindowDownload;
        error = archive->importDataSet(1, freezer.deviceId, data, freezer, provenance).error.text();
    }
    if (!archive || !error.isEmpty()) {
        std::fprintf(stderr, "cannot fill the archive: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}

// The longest gap between the ticks of a 10 ms timer on the GUI thread while it runs.
class StallWatch
{
public:
    // The timer fires only when the GUI thread gets back to its event loop, so a handler that runs
    // for 80 ms shows up as a gap of at least 80 ms. An idle thread reads about 10 ms, the
    // interval itself, and not 0. The precise type keeps the slack of a coarse timer out of the
    // gaps.
    StallWatch()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
    }
    // Clears the last result, so that one watch can measure several phases in turn, as show() does
    // for the range and then for the units.
    void start()
    {
        longest = 0;
        sinceTick.start();
        timer.start();
    }
    // In ms, the gap up to now included.
    double stop()
    {
        tick();
        timer.stop();
        return longest;
    }

private:
    // Closes the current gap and opens the next. Both the timer and stop() come through here, so a
    // stall still under way at the stop is not lost.
    void tick()
    {
        longest = qMax(longest, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.start();
    }
    QTimer timer;
    QElapsedTimer sinceTick;
    double longest = 0;
};

// Counts the paint events a widget receives, and those received while a condition holds.
class PaintCounter : public QObject
{
public:
    // With the default condition both counts are equal. The filter must live in the widget's
    // thread; Qt drops it by itself when the counter is destroyed.
    explicit PaintCounter(
        QWidget *widget, std::function<bool()> condition = [] { return true; })
        : condition(std::move(condition))
    {
        widget->installEventFilter(this);
    }
    int paints = 0;
    int paintsWhile = 0;

protected:
    // Runs before the widget handles the event, so a count goes up just before the painting is
    // done. pumpUntil() looks at the counts only after processEvents() has returned, when that
    // paint is finished. The false result passes the event on; true would keep the widget from
    // painting at all.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            if (condition())
                ++paintsWhile;
        }
        return false;
    }

private:
    std::function<bool()> condition;
};

// Serves the GUI thread's events until the condition holds, and returns at once if it already
// does. The condition is tested only between rounds of events, and each round may sleep until one
// arrives; a running StallWatch wakes it every 10 ms. There is no time limit.
void pumpUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Keeps painting, timers and queued signals going during the wait, which a plain sleep would hold
// up. It can overrun by the length of the last handler.
void pumpFor(int msecs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < msecs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

// The measured child: prints "rows seconds peakMB stallMs unitsStallMs".
int show(int argc, char **argv, const QString &path, int samples, bool switchUnits)
{
    // Set before the application object is built, since Qt picks its platform plugin there. A
    // platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(discard);

    MainWindow window;
    window.startLoggerThread();
    window.startBackgroundThread();
    window.startArchiveThread();
    window.useArchive(parseArchiveLocation(path));
    window.resize(1366, 768);
    window.show();
    // Invoked by name, in place of a click on the button. Window and caller share a thread, so the
    // slot has run when this returns.
    QMetaObject::invokeMethod(&window, "on_p1_ConfigButton_clicked");
    // Lets the window lay itself out and paint for the first time before the measurement begins.
    pumpFor(200);

    auto *table = window.findChild<QTableWidget *>(QStringLiteral("SpreadSheetTable"));
    auto *graph = window.findChild<PlotterWidget *>(QStringLiteral("TempHumiGraph"));
    // A table view paints its cells on its viewport, so the paint events are counted there and not
    // on the table itself.
    PaintCounter tablePaints(table->viewport());
    // The chart shows the range once it has the range's time axis, worked out off the GUI thread.
    PaintCounter graphPaints(graph, [&] { return graph->timeAxis().size() == samples; });

    QElapsedTimer fromShow;
    // Plays the user in the archive dialog: waits for the list of loggers, picks the first, clicks
    // Show and hands back the dialog's result. It holds references to locals of show(), so it is
    // good only while this function runs.
    window.dialogs.exec = [&](QDialog &dialog) {
        auto *loggers = dialog.findChild<QTableWidget *>(QStringLiteral("archiveLoggers"));
        pumpUntil([&] { return loggers->rowCount() > 0; });
        loggers->selectRow(0);
        // Started just before the click, so that opening the dialog and listing the loggers stay
        // out of the time.
        fromShow.start();
        dialog.findChild<QPushButton *>(QStringLiteral("archiveShowButton"))->click();
        // Acceptance is the normal end. The second test ends the wait as well when the archive has
        // finished its work without the dialog being accepted.
        pumpUntil([&] { return dialog.result() == QDialog::Accepted || !window.archiveBusy(); });
        return dialog.result();
    };

    // Started before the dialog opens, so this figure, unlike fromShow, also takes in stalls while
    // the dialog opens and lists the loggers.
    StallWatch watch;
    watch.start();
    // Posted to the event loop, so the click runs inside the pumpUntil() below, with the dialog's
    // hook nested in it. That outer wait tests its condition again only once the hook has
    // returned.
    QTimer::singleShot(0, window.findChild<QPushButton *>(QStringLiteral("p2_ArchiveButton")), &QPushButton::click);
    // The range is taken in one event: the table's paints after it show it, while the rows may still
    // be coming in.
    pumpUntil([&] { return table->rowCount() > 0; });
    const int tableBefore = tablePaints.paints;
    // The table needs a paint newer than the count taken above, since earlier ones may show it
    // empty. The chart needs no such count: its condition holds only with the full range's time
    // axis.
    pumpUntil([&] {
        return table->rowCount() == samples && tablePaints.paints > tableBefore && graphPaints.paintsWhile > 0;
    });
    const double shown = double(fromShow.nsecsElapsed()) / 1e9;
    pumpFor(1000);
    const double stall = watch.stop();
    // Read before the units are switched, so that the peak belongs to showing the range alone.
    const long peakKiB = peakRssKiB();

    double unitsStall = 0;
    if (switchUnits) {
        auto *units = window.findChild<QPushButton *>(QStringLiteral("p2_MetricButton"));
        watch.start();
        QTimer::singleShot(0, units, &QPushButton::click);
        // The header of column 1 naming °F is the sign that the switch has reached the table. The
        // second that follows catches the repainting and other work it leaves behind.
        pumpUntil([&] { return table->horizontalHeaderItem(1)->text().contains(QLatin1Char('F')); });
        pumpFor(1000);
        unitsStall = watch.stop();
    }
    // main() reads this line back with sscanf, so the number and order of the fields must change
    // in both places together.
    std::printf("%d %.6f %.1f %.3f %.3f\n", table->rowCount(), shown, double(peakKiB) / 1024, stall, unitsStall);
    return 0;
}

// The measured child of the comparison: prints "curves stamps seconds stallMs redrawMs redrawMaxMs".
int compare(int argc, char **argv, const QString &path)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(discard);

    MainWindow window;
    window.startLoggerThread();
    window.startBackgroundThread();
    window.startArchiveThread();
    window.useArchive(parseArchiveLocation(path));
    window.resize(1920, 1080);
    window.show();
    QMetaObject::invokeMethod(&window, "on_p1_GraphButton_clicked");
    pumpFor(200);

    auto *graph = window.findChild<PlotterWidget *>(QStringLiteral("TempHumiGraph"));
    // Paints of the chart before the comparison is in place are not counted, so the first one
    // counted ends the measured time.
    PaintCounter graphPaints(graph, [&] { return graph->isComparing(); });
    QElapsedTimer fromCompare;
    window.dialogs.exec = [&](QDialog &dialog) {
        auto *loggers = dialog.findChild<QTableWidget *>(QStringLiteral("archiveLoggers"));
        pumpUntil([&] { return loggers->rowCount() > 0; });
        // Every logger listed is compared, which for an archive made by fillSite() means all
        // twelve.
        loggers->selectAll();
        fromCompare.start();
        dialog.findChild<QPushButton *>(QStringLiteral("archiveCompareButton"))->click();
        pumpUntil([&] { return dialog.result() == QDialog::Accepted || !window.archiveBusy(); });
        return dialog.result();
    };

    StallWatch watch;
    watch.start();
    QTimer::singleShot(0, window.findChild<QPushButton *>(QStringLiteral("p2_ArchiveButton")), &QPushButton::click);
    pumpUntil([&] { return graphPaints.paintsWhile > 0; });
    const double shown = double(fromCompare.nsecsElapsed()) / 1e9;
    pumpFor(1000);
    const double stall = watch.stop();

    // The whole comparison drawn again, as a resize or a scroll back to it would.
    QVector<double> redraws;
    // An odd number of rounds has a true middle: after sorting, 21 / 2 = 10 is the median, with
    // ten values on either side. Setting REDRAWS gives a longer run of 400.
    for (int i = 0; i < (qEnvironmentVariableIsSet("REDRAWS") ? 400 : 21); ++i) {
        // Called ahead of the clock: only image() is timed.
        graph->redrawPlot();
        QElapsedTimer redraw;
        redraw.start();
        graph->image();
        redraws << double(redraw.nsecsElapsed()) / 1e6;
    }
    std::sort(redraws.begin(), redraws.end());
    std::printf("%d %d %.6f %.3f %.3f %.3f\n", int(graph->comparison().curves().size()),
                int(graph->timeStamps().size()), shown, stall, redraws.at(redraws.size() / 2), redraws.last());
    return 0;
}

// The fields of the line show() prints, in the same order. unitsStallMs is 0 for a run that does
// not switch units.
struct ShowFigures
{
    int rows = 0;
    double seconds = 0, peakMB = 0, stallMs = 0, unitsStallMs = 0;
};

// Starts this same program again with other arguments and waits for it without limit. False covers
// a child that could not start, crashed or returned nonzero, and output is then left untouched.
// Errors go straight to the terminal, which leaves the child's standard output for its figures. An
// application object must exist already, as applicationFilePath() needs it.
bool run(const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return false;
    if (output)
        *output = child.readAllStandardOutput();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // The child modes are sorted out before the parent's application object is built: a process
    // may have only one, and show() and compare() need a QApplication of their own. Arguments that
    // match no mode fall through to the full benchmark.
    if (argc == 4 && QByteArray(argv[1]) == "--fill") {
        QCoreApplication app(argc, argv);
        return fill(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    }
    if (argc == 3 && QByteArray(argv[1]) == "--fill-site") {
        QCoreApplication app(argc, argv);
        return fillSite(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 3 && QByteArray(argv[1]) == "--compare")
        return compare(argc, argv, QString::fromLocal8Bit(argv[2]));
    // The last argument must be present for the count to match; the parent passes "-" when the
    // units are not to be switched.
    if (argc == 5 && QByteArray(argv[1]) == "--show")
        return show(argc, argv, QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(),
                    QByteArray(argv[4]) == "units");

    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    // Deleted with the archives in it when main() returns, on the early returns too.
    QTemporaryDir folder;

    struct History
    {
        const char *name;
        int samples;
        bool switchUnits;
        ShowFigures figures;
    } histories[] = {{"a year", YearSamples, true, {}}, {"five years", FiveYearSamples, false, {}}};
    for (History &history : histories) {
        const QString path = folder.filePath(QString::number(history.samples) + QStringLiteral(".sqlite"));
        // The time includes starting the child process, not only the import.
        QElapsedTimer fillTimer;
        fillTimer.start();
        if (!run({QStringLiteral("--fill"), path, QString::number(history.samples)}))
            return 1;
        out << QString("archive filled with %1 samples in %2 s (another process)\n")
                   .arg(history.samples)
                   .arg(double(fillTimer.elapsed()) / 1000, 0, 'f', 2);
        // Written out now, so that the line is seen while the next child is still running.
        out.flush();
        QByteArray output;
        if (!run({QStringLiteral("--show"), path, QString::number(history.samples),
                  QLatin1String(history.switchUnits ? "units" : "-")},
                 &output))
            return 1;
        ShowFigures &f = history.figures;
        // Fewer than five numbers means the child's output is not the expected line, and the
        // benchmark stops instead of reporting zeros as figures.
        if (std::sscanf(output.constData(), "%d %lf %lf %lf %lf", &f.rows, &f.seconds, &f.peakMB, &f.stallMs,
                        &f.unitsStallMs)
            != 5) {
            out << "the show run failed: " << output << '\n';
            return 1;
        }
        out << QString("show %1 (%2 samples): %3 rows; from the click on Show to the range painted %4 s; peak "
                       "memory %5 MB; longest GUI stall %6 ms")
                   .arg(QLatin1String(history.name))
                   .arg(history.samples)
                   .arg(f.rows)
                   .arg(f.seconds, 0, 'f', 2)
                   .arg(f.peakMB, 0, 'f', 0)
                   .arg(f.stallMs, 0, 'f', 1);
        if (history.switchUnits)
            out << QString("; °C/°F switch: longest GUI stall %1 ms").arg(f.unitsStallMs, 0, 'f', 1);
        out << '\n';
        out.flush();
    }

    const QString site = folder.filePath(QStringLiteral("site.sqlite"));
    QElapsedTimer fillTimer;
    fillTimer.start();
    if (!run({QStringLiteral("--fill-site"), site}))
        return 1;
    out << QString("archive filled with %1 loggers x %2 samples in %3 s (another process)\n")
               .arg(ComparedLoggers)
               .arg(MonthSamples)
               .arg(double(fillTimer.elapsed()) / 1000, 0, 'f', 2);
    out.flush();
    QByteArray output;
    if (!run({QStringLiteral("--compare"), site}, &output))
        return 1;
    int curves = 0;
    int stamps = 0;
    double compareSeconds = 0, compareStall = 0, redrawMs = 0, redrawMaxMs = 0;
    if (std::sscanf(output.constData(), "%d %d %lf %lf %lf %lf", &curves, &stamps, &compareSeconds, &compareStall,
                    &redrawMs, &redrawMaxMs)
        != 6) {
        out << "the compare run failed: " << output << '\n';
        return 1;
    }
    // The sample total is worked out from the constants, 12 x 43,200 = 518,400; the curves and the
    // times on the axis are what the child counted.
    out << QString("compare %1 loggers (%2 samples in all, %3 times on the axis): from the click on Compare to "
                   "painted %4 s; longest GUI stall %5 ms; redraw %6 ms (median of 21, slowest %7 ms)\n")
               .arg(curves)
               .arg(ComparedLoggers * MonthSamples)
               .arg(stamps)
               .arg(compareSeconds, 0, 'f', 2)
               .arg(compareStall, 0, 'f', 1)
               .arg(redrawMs, 0, 'f', 1)
               .arg(redrawMaxMs, 0, 'f', 1);
    out.flush();

    // The indexes follow the order of the histories array. This point is reached only when each
    // child has succeeded, so no goal is judged on figures left at zero by a failed run.
    const ShowFigures &year = histories[0].figures;
    const ShowFigures &five = histories[1].figures;
    reportGoal("archive show: a year at 1 min, rows in the table", year.rows, YearSamples, "rows", false);
    reportGoal("archive show: a year at 1 min, from Show to painted", year.seconds, 2.0, "s");
    reportGoal("archive show: a year at 1 min, peak memory", year.peakMB, 400, "MB");
    reportGoal("archive show: a year at 1 min, longest GUI stall", year.stallMs, 100, "ms");
    reportGoal("archive show: a year at 1 min, °C/°F switch, longest GUI stall", year.unitsStallMs, 50, "ms");
    reportGoal("archive show: five years at 1 min, rows in the table", five.rows, FiveYearSamples, "rows", false);
    reportGoal("archive show: five years at 1 min, from Show to painted", five.seconds, 4.0, "s");
    reportGoal("archive show: five years at 1 min, peak memory", five.peakMB, 800, "MB");
    reportGoal("archive show: five years at 1 min, longest GUI stall", five.stallMs, 100, "ms");
    reportGoal("archive compare: 12 loggers x 30 days at 1 min, curves", curves, ComparedLoggers, "curves", false);
    reportGoal("archive compare: 12 loggers x 30 days at 1 min, from Compare to painted", compareSeconds, 2.0, "s");
    reportGoal("archive compare: 12 loggers x 30 days at 1 min, redraw at 1920x1080", redrawMs, 16, "ms");
    reportGoal("archive compare: 12 loggers x 30 days at 1 min, longest GUI stall", compareStall, 100, "ms");
    return goalsExitCode();
}
