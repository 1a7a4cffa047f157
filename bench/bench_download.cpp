// A whole sample memory downloaded through the window, as the presence ticks do it: model 1
// (65,520 records) and model 3 (a packed stream filling the memory), against the simulated logger.
// The simulator runs in this process, so its share is measured on its own (the same requests
// replayed straight through hidapi) and taken off: what is left is the application's own CPU time.
// Its memory is the sample sectors it holds (half a MiB), so the peak memory is the application's.
// Goals: a full model-3 memory under 150 MB peak, 65,520 samples under 60 MB over the idle window.
#include <QApplication>
#include <QList>
#include <QMetaObject>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>

#include <cstdio>
#include <hidapi.h>

#include "app/mainwindow.h"
#include "benchmeasure.h"
#include "data/loggeddata.h"
#include "device/bkhid.h"
#include "packedstreamencoder.h"
#include "recordencoder.h"
#include "sensorraw.h"
#include "simulatedbus.h"
#include "simulatedlogger.h"

namespace {

constexpr int MemorySize = SampleMemory::end - SampleMemory::start;

void silent(QtMsgType, const QMessageLogContext &, const QString &) {}

const QDateTime Start(QDate(2024, 1, 1), QTime(0, 0));

void fillWithRecords(SimulatedLogger &logger)
{
    QList<RecordEncoder::Sample> samples;
    samples.reserve(MemorySize / RecordEncoder::RecordSize);
    for (int i = 0; i < MemorySize / RecordEncoder::RecordSize; ++i)
        samples.append({Start.addSecs(i), SensorRaw::fromCelsius(20.0 + (i % 100) * 0.05),
                        SensorRaw::fromHumidity(40.0 + (i % 300) * 0.1)});
    logger.plantSamples(RecordEncoder::records(samples, false));
}

void fillWithStream(SimulatedLogger &logger)
{
    PackedStreamEncoder encoder;
    encoder.timeGroup(Start, 0, 3);
    for (int i = 0; encoder.words().size() < MemorySize / 2; ++i)
        encoder.sample(PackedStreamEncoder::temperatureCode(SensorRaw::fromCelsius(20.0 + (i % 100) * 0.05)),
                       PackedStreamEncoder::humidityCode(SensorRaw::fromHumidity(40.0 + (i % 300) * 0.1)));
    logger.plantSamples(encoder.bytes().left(MemorySize));
}

// The simulator's share: the given requests, `count` exchanges in all, straight through hidapi.
double simulatorSeconds(const SimulatedLogger &logger, const QList<QByteArray> &requests, int count)
{
    hid_device *device = hid_open(SimulatedLogger::VendorId, logger.productId(), nullptr);
    unsigned char reply[BKHIDc::RequestLength];
    const double begin = cpuSeconds();
    for (int i = 0; i < count; ++i) {
        const QByteArray &request = requests.at(i % requests.size());
        hid_write(device, reinterpret_cast<const unsigned char *>(request.constData()), size_t(request.size()));
        hid_read_timeout(device, reply, sizeof reply, 1000);
        if (i % 1024 == 0)
            SimulatedBus::clearLog();
    }
    const double seconds = cpuSeconds() - begin;
    hid_close(device);
    SimulatedBus::clearLog();
    return seconds;
}

void run(int model)
{
    SimulatedLogger logger(model);
    if (modelStoresPackedStream(model))
        fillWithStream(logger);
    else
        fillWithRecords(logger);
    SimulatedBus::plug(&logger);

    {
        MainWindow window;
        QTableWidget *table = window.findChild<QTableWidget *>("SpreadSheetTable");
        // Enabled again once the download has ended.
        QPushButton *readButton = window.findChild<QPushButton *>("readDevicePushButton");
        const QtMessageHandler quiet = qInstallMessageHandler(silent);
        QMetaObject::invokeMethod(&window, "checkUSBdevice", Qt::DirectConnection);
        qInstallMessageHandler(quiet);
        const long idleKiB = peakRssKiB();
        QMetaObject::invokeMethod(&window, "on_readDevicePushButton_clicked", Qt::DirectConnection);
        SimulatedBus::clearLog();

        const QtMessageHandler previous = qInstallMessageHandler(silent);
        int ticks = 0;
        qint64 exchanges = 0;
        double pumping = 0.0;
        double lastTick = 0.0;
        long rssBeforeLastTick = 0;
        QList<QByteArray> requests;
        while (!readButton->isEnabled() && ticks < 1000) {
            rssBeforeLastTick = peakRssKiB();
            const double begin = cpuSeconds();
            QMetaObject::invokeMethod(&window, "checkUSBdevice", Qt::DirectConnection);
            const double seconds = cpuSeconds() - begin;
            ++ticks;
            pumping += seconds;
            lastTick = seconds;
            const QList<HidExchange> log = SimulatedBus::exchanges();
            exchanges += log.size();
            if (requests.isEmpty())
                for (const HidExchange &e : log)
                    requests.append(e.request);
            SimulatedBus::clearLog();
        }
        qInstallMessageHandler(previous);

        const int samples = table->rowCount();
        const double simulator = simulatorSeconds(logger, requests, int(exchanges));
        const double own = pumping - simulator;
        std::printf("model %d: %d ticks, %lld exchanges, %d samples\n", model, ticks, static_cast<long long>(exchanges),
                    samples);
        std::printf("  CPU of the ticks %.3f s, of which simulator %.3f s: own %.3f s\n", pumping, simulator, own);
        std::printf("  own per exchange %.2f us, per sample %.2f us\n", own / double(exchanges) * 1e6,
                    own / double(samples) * 1e6);
        std::printf("  last tick (hand-over to table and graph included) %.3f s; the ticks before it %.3f s\n",
                    lastTick, pumping - lastTick);
        std::printf("  peak RSS with the window idle %ld KiB, before the hand-over %ld KiB, after it %ld KiB "
                    "(%.1f MB, %.1f MB over idle)\n",
                    idleKiB, rssBeforeLastTick, peakRssKiB(), peakRssKiB() / 1024.0, (peakRssKiB() - idleKiB) / 1024.0);
        if (model == 3)
            reportGoal("download: a full model-3 memory, peak memory", peakRssKiB() / 1024.0, 150, "MB");
        else
            reportGoal("download: 65520 samples, peak memory over the idle window", (peakRssKiB() - idleKiB) / 1024.0,
                       60, "MB");
    }
    SimulatedBus::unplug(&logger);
    BKHID.closeDevice();
}

} // namespace

// Each model in a process of its own, so that its peak memory is its own.
int main(int argc, char **argv)
{
    if (argc == 1) {
        int code = 0;
        for (const char *model : {"1", "3"}) {
            std::fflush(stdout);
            if (QProcess::execute(QString::fromLocal8Bit(argv[0]), {QString::fromLatin1(model)}) != 0)
                code = 1;
        }
        return code;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    run(QByteArray(argv[1]).toInt());
    return goalsExitCode();
}
