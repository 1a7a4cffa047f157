// Opening a data file of 65,520 rows until the table and the graph show it, against gnuplot
// plotting the same file to a PNG (bench/fileopen.gp: pngcairo, a time x-axis, three curves).
// Each run is a process of its own, the two alternating, so that neither profits from the
// other's warm-up and every peak memory is that run's alone. Prints the medians and their ratio.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/mainwindow.h"
#include "benchmeasure.h"
#include "data/datafile.h"
#include "view/plotterwidget.h"
#include "view/spreadsheet.h"

// posix_spawnp() below takes the environment explicitly; passing this one gives both children the
// parent's PATH and settings. POSIX leaves its declaration to the program.
extern char **environ;

namespace {

// The child checks its table against this count, so a file that loads only in part fails the run
// instead of giving a flattering time.
constexpr int Rows = 65520;
// Odd, so that the median is a run that was really measured: index 5 / 2 = 2 of the sorted values.
constexpr int Runs = 5;
constexpr const char *OpenOption = "--open";

// Drops Qt's log messages only; the figures go out through printf and still reach the pipe.
void discard(QtMsgType, const QMessageLogContext &, const QString &) {}

// A model-1 recording: one sample every 10 s, a daily temperature and humidity cycle.
QByteArray recording()
{
    // A day is 8640 rows of 10 s, so 65,520 rows span about 7.6 cycles. Values are rounded to
    // fixed steps (1/16, 1/32 and 1/100); the dew point is a sine of its own, not computed from
    // the other two.
    QVector<QDateTime> times;
    QVector<float> temperatures, humidities, dewPoints;
    const QDateTime start(QDate(2024, 3, 1), QTime(0, 0));
    for (int i = 0; i < Rows; ++i) {
        const double day = std::sin(i * 2 * M_PI / 8640.0);
        times << start.addSecs(qint64(i) * 10);
        temperatures << float(std::round((21.0 + 4.0 * day + 0.1 * (i % 7)) * 16) / 16);
        humidities << float(std::round((50.0 - 12.0 * day) * 32) / 32);
        dewPoints << float(std::round((10.0 + 2.5 * day) * 100) / 100);
    }
    return writeDataFile(1, Configuration(), times, temperatures, humidities, dewPoints);
}

// The measured child: a window on its data page, the file opened and everything painted.
// Prints the CPU seconds of the open and the idle peak memory before it.
int openInWindow(int argc, char **argv, const QString &path)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(discard);
    MainWindow window;
    // Stands in for the file dialog, which would otherwise wait for a user. The lambda keeps a
    // reference to path, which outlives the window.
    window.dialogs.openFileName = [&path](QWidget *, const QString &, const QString &) { return path; };
    window.dialogs.message = [](QWidget *, QMessageBox::Icon, const QString &, const QString &,
                                QMessageBox::StandardButtons) { return QMessageBox::Ok; };
    window.findChild<QStackedWidget *>("stackedWidget")->setCurrentIndex(1);
    window.resize(1024, 768);
    window.show();
    // Forces a full layout and paint before the clock starts, so that first-time costs count as
    // idle and not as part of the open.
    window.grab();
    QApplication::processEvents();
    // The peak only ever rises, so the idle figure must be read before the file is opened.
    const long idleKiB = peakRssKiB();

    const double begin = cpuSeconds();
    // A direct connection runs the slot inside this call; the painting that follows is timed as
    // well.
    QMetaObject::invokeMethod(&window, "on_p2_OpenButton_clicked", Qt::DirectConnection);
    window.grab();
    QApplication::processEvents();
    const double seconds = cpuSeconds() - begin;

    const int rows = window.findChild<Spreadsheet *>("SpreadSheetTable")->rowCount();
    // The parent parses these three fields in this order with sscanf.
    std::printf("%.6f %ld %d\n", seconds, idleKiB, rows);
    return rows == Rows ? 0 : 1;
}

struct ChildRun
{
    double cpuSeconds = 0.0; // whole process, user and system
    long peakKiB = 0;
    QByteArray output;
    // Stays false on every early return, and also when the program is killed by a signal or exits
    // with a code other than 0.
    bool ok = false;
};

// Runs a program to its end and takes its own resource use from wait4().
ChildRun runChild(const std::vector<std::string> &arguments)
{
    ChildRun run;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output goes into the pipe; error messages still appear on the parent's own
    // stream.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<char *> argv;
    // The pointers refer to the caller's strings, which must live until the spawn; the cast only
    // satisfies the signature.
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent holds this write end open, the read loop below would never see the end of
    // the output.
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return run;
    }
    char buffer[4096];
    // Drained before waiting: a child that fills the pipe would block in its write while the
    // parent waited for its exit.
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        run.output.append(buffer, int(n));
    close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    // Gives the figures of this one child, where getrusage(RUSAGE_CHILDREN) would mix all the runs
    // so far.
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    // User and system time added: 1 s + 250,000 µs and 0 s + 500,000 µs make 1.75 s.
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                     + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    run.peakKiB = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// Takes a copy, so the caller's run order is kept. An even count gives the upper of the two middle
// values; an empty list makes at() throw.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    // The program starts itself again with this option to become the measured child.
    if (argc == 3 && QByteArray(argv[1]) == OpenOption)
        return openInWindow(argc, argv, QString::fromLocal8Bit(argv[2]));

    QTemporaryDir dir;
    const QString dataPath = dir.filePath("recording.csv");
    QFile file(dataPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(recording()) < 0)
        return 1;
    // Flushes the buffered rows to disk before another process reads them.
    file.close();
    const std::string data = QFile::encodeName(dataPath).toStdString();
    const std::string png = QFile::encodeName(dir.filePath("recording.png")).toStdString();
    const std::string script = BENCH_SOURCE_DIR "/fileopen.gp";
    // An absolute path contains a slash, so posix_spawnp() runs exactly that file and does not
    // search PATH.
    const std::string self =
        QFile::encodeName(QDir::current().absoluteFilePath(QFile::decodeName(argv[0]))).toStdString();

    std::vector<double> openCpu, appCpu, appPeak, appIdle, plotCpu, plotPeak;
    for (int i = 0; i < Runs; ++i) {
        const ChildRun app = runChild({self, OpenOption, data});
        double seconds = 0.0;
        long idleKiB = 0;
        int rows = 0;
        if (!app.ok || std::sscanf(app.output.constData(), "%lf %ld %d", &seconds, &idleKiB, &rows) != 3) {
            std::printf("the application run failed: %s\n", app.output.constData());
            return 1;
        }
        const ChildRun plot = runChild({"gnuplot", "-c", script, data, png});
        if (!plot.ok) {
            std::printf("gnuplot failed (is it installed? scripts/install-deps --bench)\n");
            return 1;
        }
        openCpu.push_back(seconds);
        appCpu.push_back(app.cpuSeconds);
        appPeak.push_back(app.peakKiB / 1024.0);
        appIdle.push_back(idleKiB / 1024.0);
        plotCpu.push_back(plot.cpuSeconds);
        plotPeak.push_back(plot.peakKiB / 1024.0);
        std::printf("run %d: application open %.3f s CPU (process %.3f s), peak %.1f MB (idle %.1f MB); "
                    "gnuplot %.3f s CPU, peak %.1f MB\n",
                    i + 1, seconds, app.cpuSeconds, app.peakKiB / 1024.0, idleKiB / 1024.0, plot.cpuSeconds,
                    plot.peakKiB / 1024.0);
    }

    // Each median is taken on its own, so the figures printed together may stem from different
    // runs.
    const double open = median(openCpu);
    const double plot = median(plotCpu);
    const double peak = median(appPeak);
    const double idle = median(appIdle);
    const double plotMemory = median(plotPeak);
    std::printf("%d rows, medians of %d runs:\n", Rows, Runs);
    std::printf("  application: open %.3f s CPU, whole process %.3f s; peak %.1f MB, %.1f MB over idle %.1f MB\n", open,
                median(appCpu), peak, peak - idle, idle);
    std::printf("  gnuplot:     whole process %.3f s CPU; peak %.1f MB\n", plot, plotMemory);
    // The open alone, without the application's start, against gnuplot's whole process: 0.2 s
    // against 1.0 s gives 0.2.
    reportGoal("file open: CPU of the open / of the plotting program", open / plot, 0.25, "x");
    // Here the application's side is the whole process, its idle window included.
    reportGoal("file open: peak memory / the plotting program's", peak / plotMemory, 1.0, "x");
    return goalsExitCode();
}
