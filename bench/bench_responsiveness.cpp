// How smooth the window stays while it works with a logger that answers like a real one: the full
// application against the simulated logger with a round trip per exchange. A 10 ms timer on the
// GUI thread measures the longest stall of the event loop during a download of a quarter memory,
// the archiving of that download into a SQLite archive on the archive's thread, a configure with
// its flash erase, and five real-time samples; the download's wall time is set against the bus
// minimum (exchanges × round trip). Run offscreen.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <functional>

#include "app/mainwindow.h"
#include "archive/archivelocation.h"
#include "benchmeasure.h"
#include "recordencoder.h"
#include "sensorraw.h"
#include "simulatedbus.h"
#include "simulatedlogger.h"

namespace {

constexpr int QuarterMemoryBlocks = 4095;
constexpr int RecordsPerBlock = 4;
constexpr int EraseMsPerSector = 400;
constexpr int LiveSamples = 5;
constexpr int PhaseTimeoutMs = 120000;

void discard(QtMsgType, const QMessageLogContext &, const QString &) {}

// The largest gap between two ticks of a 10 ms timer on the GUI thread.
class StallMeter
{
public:
    StallMeter()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            longest = qMax(longest, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        timer.setTimerType(Qt::PreciseTimer);
    }
    void start()
    {
        longest = 0;
        sinceTick.start();
        timer.start(10);
    }
    double stop()
    {
        timer.stop();
        return longest;
    }

private:
    QTimer timer;
    QElapsedTimer sinceTick;
    double longest = 0;
};

// Runs the event loop until `done`; false on time-out. The loop sleeps between events, as the
// application's own does: processEvents with a time limit would spin, and take a core from the
// logger thread.
bool runUntil(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    // Wakes the loop now and then, so `done` is checked even when nothing else happens.
    QTimer poll;
    poll.start(5);
    while (!done()) {
        if (timer.elapsed() > PhaseTimeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

int exchangeCount()
{
    return int(SimulatedBus::exchanges().size());
}

struct Phase
{
    QString name;
    double stallMs = 0;
    double wallMs = 0;
    int exchanges = 0;
    bool finished = false;
};

// What a requested round trip really takes here: the simulator sleeps it, and a sleep overshoots
// by the scheduler's wake-up delay, which is a large share of 2 ms on a loaded machine.
double measuredRoundTripMs(int roundTripMs)
{
    constexpr int Sleeps = 200;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < Sleeps; ++i)
        QThread::msleep(ulong(roundTripMs));
    return double(timer.nsecsElapsed()) / 1e6 / Sleeps;
}

// What the status bar said once the download was archived.
QString archivedNotice;

QList<Phase> runAtLatency(int roundTripMs)
{
    SimulatedLogger logger(1);
    QList<RecordEncoder::Sample> samples;
    const QDateTime start(QDate(2026, 1, 5), QTime(8, 0, 0));
    for (int i = 0; i < QuarterMemoryBlocks * RecordsPerBlock; ++i)
        samples.append({start.addSecs(60 * i), SensorRaw::fromCelsius(20.0 + (i % 50) / 10.0),
                        SensorRaw::fromHumidity(50.0 + (i % 30) / 10.0)});
    logger.plantSamples(RecordEncoder::records(samples));
    logger.setClock(QDateTime::currentDateTime());
    logger.firmware[0] = 2;
    logger.roundTripMs = roundTripMs;
    logger.eraseBusyMs = EraseMsPerSector;
    SimulatedBus::clearLog();
    SimulatedBus::plug(&logger);

    QList<Phase> phases;
    QTemporaryDir archiveFolder;
    {
        MainWindow window;
        window.startLoggerThread();
        window.startArchiveThread();
        window.useArchive(parseArchiveLocation(archiveFolder.filePath(QStringLiteral("archive.sqlite"))));
        window.dialogs.message = [](QWidget *, QMessageBox::Icon, const QString &, const QString &,
                                    QMessageBox::StandardButtons) { return QMessageBox::Ok; };
        window.resize(1000, 700);
        window.show();
        auto *progress = window.findChild<QProgressBar *>("progressBar");
        auto *table = window.findChild<QTableWidget *>("SpreadSheetTable");
        auto *indicator = window.findChild<QWidget *>("p2_connectDisplay");
        StallMeter meter;

        const auto measure = [&](const QString &name, const std::function<void()> &action,
                                 const std::function<bool()> &done) {
            Phase phase;
            phase.name = name;
            const int exchangesBefore = exchangeCount();
            meter.start();
            QElapsedTimer wall;
            wall.start();
            // Queued, so that a slot that blocks is measured as a stall like any other.
            QTimer::singleShot(0, &window, action);
            phase.finished = runUntil(done);
            phase.wallMs = double(wall.nsecsElapsed()) / 1e6;
            phase.stallMs = meter.stop();
            phase.exchanges = exchangeCount() - exchangesBefore;
            phases.append(phase);
        };

        measure(
            QStringLiteral("connect"), [&] { QMetaObject::invokeMethod(&window, "on_p1_ConfigButton_clicked"); },
            [&] { return indicator->isEnabled() && !window.loggerBusy(); });

        bool leftFull = false;
        QObject::connect(progress, &QProgressBar::valueChanged, [&](int value) {
            if (value < 100)
                leftFull = true;
        });
        leftFull = false;
        measure(
            QStringLiteral("download"), [&] { QMetaObject::invokeMethod(&window, "on_readDevicePushButton_clicked"); },
            [&] { return leftFull && progress->value() == 100 && table->rowCount() == samples.size(); });

        // The download went to the archive's thread as it ended; the window only shows the result.
        const auto archived = [&] {
            const auto *notice = window.findChild<QLabel *>(QStringLiteral("statusNotice"));
            return notice && !window.archiveBusy() && notice->text().startsWith(QLatin1String("Archived"))
                       ? notice->text()
                       : QString();
        };
        measure(
            QStringLiteral("archiving"), [] {}, [&] { return !archived().isEmpty(); });
        archivedNotice = archived();

        leftFull = false;
        measure(
            QStringLiteral("configure"),
            [&] { QMetaObject::invokeMethod(&window, "on_configureDevicePushButton_clicked"); },
            [&] { return leftFull && progress->value() == 100 && !window.loggerBusy(); });

        // Ticks of a 500 ms real-time timer; a tick that finds the previous sample still under way
        // is skipped, as with the window's own timer.
        QTimer sampler;
        bool firstTick = true; // the table still shows the download until the first sample
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            if (firstTick || table->rowCount() < LiveSamples)
                QMetaObject::invokeMethod(&window, "realTimeLogging");
            firstTick = false;
        });
        measure(
            QStringLiteral("5 live samples"), [&] { sampler.start(500); },
            [&] { return table->rowCount() == LiveSamples; });
        sampler.stop();
    }
    SimulatedBus::unplug(&logger);
    return phases;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    qInstallMessageHandler(discard);

    // Latencies to run, e.g. "bench_responsiveness 10"; both by default.
    bool failed = false;
    QList<int> latencies;
    for (int i = 1; i < argc; ++i)
        latencies << QString::fromLocal8Bit(argv[i]).toInt();
    if (latencies.isEmpty())
        latencies = {2, 10};
    for (const int roundTripMs : latencies) {
        const double actualMs = measuredRoundTripMs(roundTripMs);
        out << QString("-- %1 ms per exchange (a sleep of it takes %2 ms here)\n")
                   .arg(roundTripMs)
                   .arg(actualMs, 0, 'f', 2);
        out.flush();
        for (const Phase &phase : runAtLatency(roundTripMs)) {
            const double busMinimumMs = double(phase.exchanges) * roundTripMs;
            const double actualBusMs = double(phase.exchanges) * actualMs;
            const QString line = QString("%1: longest stall %2 ms, wall %3 s")
                                     .arg(phase.name, -15)
                                     .arg(phase.stallMs, 0, 'f', 1)
                                     .arg(phase.wallMs / 1000, 0, 'f', 2);
            // The archiving talks to no logger: it has no bus to be set against.
            const QString bus = phase.exchanges == 0
                                    ? QString()
                                    : QString(", %1 exchanges (bus minimum %2 s, %3x; at the measured round trip %4x)")
                                          .arg(phase.exchanges)
                                          .arg(busMinimumMs / 1000, 0, 'f', 2)
                                          .arg(phase.wallMs / busMinimumMs, 0, 'f', 2)
                                          .arg(phase.wallMs / actualBusMs, 0, 'f', 2);
            out << line << bus << (phase.finished ? QString() : QStringLiteral(" DID NOT FINISH")) << '\n';
            out.flush();
            if (!phase.finished)
                failed = true;
            // Connecting waits for the logger's first answer; it has no goal.
            if (phase.name != QLatin1String("connect"))
                reportGoal(qPrintable(QString("responsiveness at %1 ms per exchange: %2, longest stall")
                                          .arg(roundTripMs)
                                          .arg(phase.name)),
                           phase.stallMs, 50, "ms");
        }
        out << QStringLiteral("archive notice: %1\n").arg(archivedNotice);
    }
    out.flush();
    return failed ? 1 : goalsExitCode();
}
