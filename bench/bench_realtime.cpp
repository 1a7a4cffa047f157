// One real-time sample with 100,000 samples already in the data set, against a simulated logger,
// with the two measurement waits made no-ops: what remains is the application's own work (the
// exchanges with the simulated logger included), above all handing the grown set to the views: one row
// and one point more. The chart itself is drawn when next painted. Run offscreen.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

#include "app/mainwindow.h"
#include "benchmeasure.h"
#include "data/datafile.h"
#include "data/pcclock.h"
#include "simulatedbus.h"
#include "simulatedlogger.h"
#include "view/plotterwidget.h"

namespace {

constexpr int Samples = 100000;
constexpr int Ticks = 20;

void discard(QtMsgType, const QMessageLogContext &, const QString &) {}

QByteArray dataFile(int count)
{
    QVector<QDateTime> times;
    QVector<float> temperatures, humidities, dewPoints;
    const QDateTime start(QDate(2024, 3, 1), QTime(8, 0, 0));
    for (int i = 0; i < count; ++i) {
        times << start.addSecs(i);
        temperatures << 20.0f + float(i % 100) / 10.0f;
        humidities << 40.0f + float(i % 300) / 10.0f;
        dewPoints << 5.0f + float(i % 50) / 10.0f;
    }
    return writeDataFile(1, Configuration(), times, temperatures, humidities, dewPoints);
}

struct Timing
{
    double median;
    double worst;
};

// Milliseconds per live sample over `ticks` samples.
Timing timeTicks(MainWindow &window, int ticks)
{
    QVector<double> times;
    for (int i = 0; i < ticks; ++i) {
        QElapsedTimer timer;
        timer.start();
        QMetaObject::invokeMethod(&window, "slotUpdateDataFromDevice", Qt::DirectConnection);
        times << double(timer.nsecsElapsed()) / 1e6;
    }
    std::sort(times.begin(), times.end());
    return {times.at(times.size() / 2), times.last()};
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    qInstallMessageHandler(discard);
    setSleepFunction([](int) {});

    SimulatedLogger logger(1);
    SimulatedBus::plug(&logger);
    MainWindow window;
    QMetaObject::invokeMethod(&window, "checkUSBdevice", Qt::DirectConnection);
    if (!window.findChild<QWidget *>("p2_connectDisplay")->isEnabled()) {
        out << "the simulated logger did not connect\n";
        return 1;
    }

    const Timing empty = timeTicks(window, Ticks);

    QTemporaryDir dir;
    const QString path = dir.filePath("samples.csv");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(dataFile(Samples)) < 0)
        return 1;
    file.close();
    window.dialogs.openFileName = [&path](QWidget *, const QString &, const QString &) { return path; };
    // The live samples taken above are not saved: the window asks before the file replaces them.
    window.dialogs.message = [](QWidget *, QMessageBox::Icon, const QString &, const QString &,
                                QMessageBox::StandardButtons buttons) {
        return buttons.testFlag(QMessageBox::Discard) ? QMessageBox::Discard : QMessageBox::Ok;
    };
    QElapsedTimer openTimer;
    openTimer.start();
    QMetaObject::invokeMethod(&window, "on_p2_OpenButton_clicked", Qt::DirectConnection);
    const double openMs = double(openTimer.nsecsElapsed()) / 1e6;

    if (window.findChild<QTableWidget *>("SpreadSheetTable")->rowCount() != Samples) {
        out << "the file of samples did not open\n";
        return 1;
    }
    SimulatedBus::clearLog();
    const Timing full = timeTicks(window, Ticks);
    const int exchanges = int(SimulatedBus::exchanges().size());

    // The chart is drawn once for the next paint, however many samples came since the last one.
    const PlotterWidget *graph = window.findChild<PlotterWidget *>("TempHumiGraph");
    QElapsedTimer drawTimer;
    drawTimer.start();
    graph->image();
    const double drawMs = double(drawTimer.nsecsElapsed()) / 1e6;

    out << QString("opening a file of %1 samples: %2 ms\n").arg(Samples).arg(openMs, 0, 'f', 1);
    out << QString("live sample, empty set:        median %1 ms, worst %2 ms\n")
               .arg(empty.median, 0, 'f', 3)
               .arg(empty.worst, 0, 'f', 3);
    out << QString("live sample, %1 samples:   median %2 ms, worst %3 ms\n")
               .arg(Samples)
               .arg(full.median, 0, 'f', 3)
               .arg(full.worst, 0, 'f', 3);
    out << QString("chart drawn for the next paint, %1 samples: %2 ms\n").arg(Samples).arg(drawMs, 0, 'f', 3);
    out << QString("exchanges with the logger per sample: %1\n").arg(double(exchanges) / Ticks);
    out.flush();
    reportGoal("real time: a live sample with 100000 samples in the set, median", full.median, 5, "ms");
    SimulatedBus::unplugAll();
    return goalsExitCode();
}
