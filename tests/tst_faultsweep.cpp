// Every workflow of the window against a logger that fails at each of its exchanges in turn: pulled
// out, gone silent, or talking garbage. After each fault the window must stay sane and, once the
// logger behaves again, do the workflow right.
#include <QtTest>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <functional>

#include "data/conversions.h"
#include "data/livesample.h"
#include "demorecording.h"
#include "device/bkhid.h"
#include "device/loggerconfig.h"
#include "packedstreamencoder.h"
#include "recordencoder.h"
#include "sensorraw.h"
#include "windowharness.h"

namespace {

const QDateTime Now(QDate(2024, 3, 1), QTime(12, 0, 0));
const QDateTime RecordingStart(QDate(2024, 2, 28), QTime(8, 0, 0));
constexpr int PlantedSamples = 150;
constexpr int CalibrationTenthsT = 3;
constexpr int CalibrationTenthsH = 15;
constexpr float CalT = 0.3f;
constexpr float CalH = 1.5f;
const QString PlantedName = QStringLiteral("Greenhouse");
const QString ConfiguredName = QStringLiteral("Sweep");
constexpr int ConfiguredInterval = 2;
// Ticks a download of the whole sample memory takes at most (about 55 for records, 43 for the stream).
constexpr int DownloadTickBound = 80;

enum class Workflow { Connect, StatusTick, ReadButton, Download, Configure, RealTime };
enum class Fault { Unplug, Silent, Garbage };

struct Planted
{
    QDateTime time;
    float temperature;
    float humidity;
};

double temperatureOf(int i)
{
    return 15.0 + 10.0 * std::sin(i / 40.0);
}
double humidityOf(int i)
{
    return 50.0 + 30.0 * std::cos(i / 55.0);
}

// A small recording, one sample a minute, both channels: records for models 1 and 2, the packed
// stream for model 3. The logger stores uncalibrated words.
QList<Planted> plantRecording(SimulatedLogger &logger)
{
    QList<Planted> planted;
    QList<RecordEncoder::Sample> records;
    PackedStreamEncoder stream;
    stream.timeGroup(RecordingStart, 3, 3);
    stream.forgetHighBits();
    for (int i = 0; i < PlantedSamples; ++i) {
        const QDateTime time = RecordingStart.addSecs(60 * i);
        const uint16_t t = SensorRaw::fromCelsius(temperatureOf(i) - CalT);
        const uint16_t h = SensorRaw::fromHumidity(humidityOf(i) - CalH);
        planted << Planted{time, float(temperatureOf(i)), logger.model() == 2 ? missingValue : float(humidityOf(i))};
        records << RecordEncoder::Sample{time, t, logger.model() == 2 ? -1 : h};
        stream.sample(PackedStreamEncoder::temperatureCode(t), PackedStreamEncoder::humidityCode(h));
    }
    logger.plantSamples(logger.model() == 3 ? stream.bytes() : RecordEncoder::records(records));
    return planted;
}

// The four series are of one length and hold numbers only (missingValue is one).
QString invariantBroken(const LoggedData &data)
{
    const int n = data.size();
    if (data.temperatures().size() != n || data.humidities().size() != n || data.dewPoints().size() != n)
        return QString("series lengths differ at %1 samples").arg(n);
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(data.temperatures().at(i)) || !std::isfinite(data.humidities().at(i))
            || !std::isfinite(data.dewPoints().at(i)))
            return QString("sample %1 is not a number: %2 %3 %4")
                .arg(i)
                .arg(data.temperatures().at(i))
                .arg(data.humidities().at(i))
                .arg(data.dewPoints().at(i));
    }
    return {};
}

// The first `count` samples against the recording; every planted one when count is -1.
QString recordingMismatch(const LoggedData &data, const QList<Planted> &planted, int model, int count = -1)
{
    if (count < 0 && data.size() != planted.size())
        return QString("%1 samples instead of %2").arg(data.size()).arg(planted.size());
    if (count > planted.size())
        return QString("%1 samples, more than planted").arg(count);
    // One raw step of each format: records keep 15 bits, the stream 12-bit codes.
    const float tolT = float(175.72 * (model == 3 ? 16 : 2) / 65536.0);
    const float tolH = float(125.0 * (model == 3 ? 64 : 2) / 65536.0);
    const int n = count < 0 ? int(planted.size()) : count;
    for (int i = 0; i < n; ++i) {
        const Planted &p = planted.at(i);
        const float t = data.temperatures().at(i);
        const float h = data.humidities().at(i);
        const bool humidityRight = p.humidity == missingValue ? h == missingValue : std::abs(h - p.humidity) <= tolH;
        if (data.timeStamps().at(i) != p.time || std::abs(t - p.temperature) > tolT || !humidityRight)
            return QString("sample %1: %2 %3 %4")
                .arg(i)
                .arg(data.timeStamps().at(i).toString(Qt::ISODate))
                .arg(t)
                .arg(h);
    }
    return {};
}

#define SWEEP_CHECK(condition, text)                                                                                   \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            return QString("%1 (line %2)").arg(text).arg(__LINE__);                                                    \
    } while (false)

#define SWEEP_PASS(check)                                                                                              \
    do {                                                                                                               \
        const QString failure = (check);                                                                               \
        if (!failure.isEmpty())                                                                                        \
            return failure;                                                                                            \
    } while (false)

// One logger and one workflow on a window that has no logger: set up up to the point where the
// workflow starts. The window is shared by the cases of a sweep, as one window sees many loggers
// come and go; a fresh window per case would cost more than the case.
class SweepCase
{
public:
    SweepCase(MainWindow &window, Workflow workflow, int model)
        : workflow(workflow), model(model), window(window), a(window)
    {
        logger = &bus.plug(model);
        logger->setConfigurationImage(DemoRecording::configurationImage(model, RecordingStart));
        logger->setCalibration(CalibrationTenthsT, CalibrationTenthsH);
        logger->firmware[0] = 2;
        logger->firmware[1] = 1;
        logger->firmware[2] = 3;
        logger->eraseBusyPolls = 2;
        planted = plantRecording(*logger);
        calibration = logger->readFlash(0x75, 10);
        window.dialogs.message = [](QWidget *, QMessageBox::Icon, const QString &, const QString &,
                                    QMessageBox::StandardButtons) { return QMessageBox::Ok; };
    }

    // Brings the window to where the workflow begins.
    QString prepare()
    {
        if (workflow == Workflow::Connect)
            return {};
        invoke(window, "checkUSBdevice");
        SWEEP_CHECK(a.connected(), "not connected before the workflow");
        if (workflow == Workflow::Download)
            invoke(window, "on_readDevicePushButton_clicked");
        if (workflow == Workflow::Configure)
            setConfigurePage();
        return {};
    }

    void setConfigurePage()
    {
        child<QLineEdit>(window, "deviceIdLineEdit")->setText(ConfiguredName);
        child<QComboBox>(window, "loggingIntervalMaskComboBox")->setCurrentIndex(ConfiguredInterval);
    }

    // The workflow itself. A download is pumped until it ends, or until the logger is lost.
    void run()
    {
        switch (workflow) {
        case Workflow::Connect:
            invoke(window, "checkUSBdevice");
            break;
        case Workflow::StatusTick:
            invoke(window, "update_pc_time");
            break;
        case Workflow::ReadButton:
            invoke(window, "on_readDevicePushButton_clicked");
            break;
        case Workflow::Configure:
            invoke(window, "on_configureDevicePushButton_clicked");
            break;
        case Workflow::RealTime:
            invoke(window, "slotUpdateDataFromDevice");
            break;
        case Workflow::Download:
            for (int tick = 0; tick < DownloadTickBound && a.downloadPending(); ++tick) {
                invoke(window, "checkUSBdevice");
                if (BKHID.linkFailed() || !a.connected())
                    break;
            }
            break;
        }
    }

    // Presence ticks until the download is over.
    QString pumpDownload()
    {
        for (int tick = 0; tick < DownloadTickBound && a.downloadPending(); ++tick)
            invoke(window, "checkUSBdevice");
        SWEEP_CHECK(!a.downloadPending(), "the download does not end");
        return {};
    }

    bool indicatorOn() const { return child<QPushButton>(window, "p2_connectDisplay")->isEnabled(); }
    QString pageName() const { return child<QLineEdit>(window, "deviceIdLineEdit")->text(); }

    // The workflow done once more on a well-behaved logger, and its outcome.
    QString rerunAndCheck()
    {
        const int samplesBefore = a.loggedData().size();
        switch (workflow) {
        case Workflow::Connect:
            SWEEP_CHECK(pageName() == PlantedName, "page name " + pageName());
            SWEEP_CHECK(int(a.loggerConfig().alarm_time.alarm_mask) == DemoRecording::IntervalIndex, "interval");
            return {};
        case Workflow::StatusTick:
            invoke(window, "update_pc_time");
            SWEEP_CHECK(child(window, "FWRevsion")->property("text").toString() == "20103", "firmware not shown");
            return {};
        case Workflow::ReadButton:
            child<QLineEdit>(window, "deviceIdLineEdit")->clear();
            invoke(window, "on_readDevicePushButton_clicked");
            SWEEP_CHECK(a.tempCalibration() == CalT && a.humiCalibration() == CalH, "calibration");
            SWEEP_CHECK(pageName() == PlantedName, "page name " + pageName());
            SWEEP_CHECK(a.downloadPending(), "download not armed");
            return {};
        case Workflow::Download:
            SWEEP_PASS(pumpDownload());
            return recordingMismatch(a.loggedData(), planted, model);
        case Workflow::Configure: {
            setConfigurePage();
            invoke(window, "on_configureDevicePushButton_clicked");
            SWEEP_CHECK(logger->readFlash(0x75, 10) == calibration,
                        "calibration copies " + logger->readFlash(0x75, 10).toHex());
            SWEEP_CHECK(logger->flashByte(0x7FFFFF) == logger->flashByte(0x7A), "temperature backup");
            SWEEP_CHECK(logger->flashByte(0x7FFFFE) == logger->flashByte(0x75), "humidity backup");
            SWEEP_CHECK(logger->readFlash(0x80, 0x10000 - 0x80) == QByteArray(0x10000 - 0x80, char(0xFF)),
                        "sample memory not erased");
            const LoggerConfig stored = decodeConfigImage(logger->configurationImage(), 0.0f, 0.0f);
            SWEEP_CHECK(targetIdText(stored) == ConfiguredName, "stored name " + targetIdText(stored));
            SWEEP_CHECK(int(stored.alarm_time.alarm_mask) == ConfiguredInterval, "stored interval");
            SWEEP_CHECK(stored.rtc_time == rtcTimeFromDateTime(Now), "logger clock");
            SWEEP_CHECK(pageName() == ConfiguredName, "page name " + pageName());
            SWEEP_PASS(pumpDownload());
            SWEEP_CHECK(a.loggedData().isEmpty(), "samples in an erased memory");
            return {};
        }
        case Workflow::RealTime: {
            invoke(window, "slotUpdateDataFromDevice");
            SWEEP_CHECK(a.loggedData().size() == samplesBefore + 1, "no live sample");
            const float t = a.loggedData().temperatures().last();
            const float h = a.loggedData().humidities().last();
            SWEEP_CHECK(std::abs(t - liveTemperature(logger->rawTemperature, CalT)) < 0.01f,
                        QString("live T %1").arg(t));
            SWEEP_CHECK(std::abs(h - liveHumidity(logger->rawHumidity, CalH)) < 0.01f, QString("live H %1").arg(h));
            SWEEP_CHECK(a.loggedData().timeStamps().last() == Now, "live time");
            return {};
        }
        }
        return {};
    }

    // Leaves the window as the next case expects it: without a logger. A download still pending
    // restarts on the next logger, before its workflow begins.
    ~SweepCase()
    {
        bus.unplug(*logger);
        invoke(window, "checkUSBdevice");
    }

    LoggerFixture bus;
    Workflow workflow;
    int model;
    SimulatedLogger *logger = nullptr;
    QList<Planted> planted;
    QByteArray calibration;
    MainWindow &window;
    MainWindowTestAccess a;
};

int hidCount(const QStringList &calls, const char *name)
{
    return int(calls.count(QString::fromLatin1(name)));
}

// Exchanges of a clean run of the workflow.
int cleanExchangeCount(MainWindow &window, Workflow workflow, int model)
{
    SweepCase c(window, workflow, model);
    if (!c.prepare().isEmpty())
        return -1;
    const int before = c.logger->exchangeCount;
    c.run();
    return c.logger->exchangeCount - before;
}

void arm(SimulatedLogger &logger, Fault fault, int k)
{
    const int at = logger.exchangeCount + k;
    switch (fault) {
    case Fault::Unplug:
        logger.unplugAfterExchanges = at;
        break;
    case Fault::Silent:
        logger.silentAfterExchanges = at;
        break;
    case Fault::Garbage:
        logger.garbageAfterExchanges = at;
        break;
    }
}

// The logger works again: plugged back in, answering, making sense.
void heal(SweepCase &c, Fault fault)
{
    c.logger->unplugAfterExchanges = -1;
    c.logger->silentAfterExchanges = -1;
    c.logger->garbageAfterExchanges = -1;
    c.logger->noAnswer = false;
    c.logger->garbageReplies = false;
    if (fault == Fault::Unplug)
        c.bus.replug(*c.logger);
}

// A logger lost at exchange k of the workflow (pulled out, or silent from then on).
QString lostAt(MainWindow &window, Workflow workflow, int model, Fault fault, int k)
{
    SweepCase c(window, workflow, model);
    SWEEP_PASS(c.prepare());
    const int samplesBefore = c.a.loggedData().size();
    const bool downloadWasPending = c.a.downloadPending();
    arm(*c.logger, fault, k);
    c.bus.clearLog();
    c.run();

    // No hang: the failed exchange is the last to reach the bus (a silent logger reopened by a
    // presence tick costs one more).
    const int writes = hidCount(c.bus.calls(), "hid_write");
    const int reads = hidCount(c.bus.calls(), "hid_read_timeout");
    SWEEP_CHECK(writes >= k + 1, QString("the fault was never reached: %1 writes").arg(writes));
    SWEEP_CHECK(writes <= k + 1 + (fault == Fault::Silent ? 1 : 0),
                QString("%1 writes after the fault").arg(writes - k - 1));
    SWEEP_CHECK(reads == (fault == Fault::Silent ? writes : writes - 1),
                QString("%1 reads for %2 writes").arg(reads).arg(writes));
    SWEEP_PASS(invariantBroken(c.a.loggedData()));
    if (c.workflow == Workflow::Download)
        SWEEP_PASS(recordingMismatch(c.a.loggedData(), c.planted, model, c.a.loggedData().size()));
    if (c.workflow == Workflow::RealTime)
        SWEEP_CHECK(c.a.loggedData().size() == samplesBefore, "a sample taken from a lost logger");
    const bool downloadUnfinished = c.a.downloadPending();

    c.bus.clearLog();
    invoke(c.window, "checkUSBdevice");
    SWEEP_CHECK(!c.a.connected(), "still connected after the next tick");
    SWEEP_CHECK(!c.indicatorOn(), "indicator still on");
    SWEEP_CHECK(hidCount(c.bus.calls(), "hid_write") <= (fault == Fault::Silent ? 1 : 0),
                "the lost logger is still talked to");

    heal(c, fault);
    child<QLineEdit>(c.window, "deviceIdLineEdit")->clear();
    invoke(c.window, "checkUSBdevice");
    SWEEP_CHECK(c.a.connected() && c.indicatorOn(), "not connected after plugging back in");
    const QByteArray image = c.logger->configurationImage();
    if (!isErasedConfigImage(image.left(16)))
        SWEEP_CHECK(c.pageName() == targetIdText(decodeConfigImage(image, 0.0f, 0.0f)),
                    "configuration not read again: " + c.pageName());
    if (c.workflow == Workflow::Download) {
        // A download cut short starts over by itself; a finished one is asked for again.
        SWEEP_CHECK(c.a.downloadPending() == (downloadWasPending && downloadUnfinished), "download not restarted");
        SWEEP_CHECK(c.a.loggedData().isEmpty(), "samples kept across the reconnect");
        if (!c.a.downloadPending())
            invoke(c.window, "on_readDevicePushButton_clicked");
    }
    return c.rerunAndCheck();
}

// Garbage replies from exchange k of the workflow on.
QString garbageFrom(MainWindow &window, Workflow workflow, int model, int k)
{
    SweepCase c(window, workflow, model);
    SWEEP_PASS(c.prepare());
    arm(*c.logger, Fault::Garbage, k);
    c.run();
    if (workflow == Workflow::Download)
        SWEEP_CHECK(!c.a.downloadPending(), "a garbage download does not end");
    SWEEP_PASS(invariantBroken(c.a.loggedData()));
    // Only a download or a live sample may add samples.
    if (workflow != Workflow::Download && workflow != Workflow::RealTime)
        SWEEP_CHECK(c.a.loggedData().isEmpty(), "samples out of garbage");

    heal(c, Fault::Garbage);
    // Garbage does not lose the logger; the user reads it again.
    invoke(c.window, "checkUSBdevice");
    SWEEP_CHECK(c.a.connected(), "lost by garbage");
    // The exchanges before the garbage may have erased the recording.
    if (workflow == Workflow::Configure)
        return c.rerunAndCheck();
    invoke(c.window, "on_readDevicePushButton_clicked");
    SWEEP_CHECK(c.pageName() == PlantedName, "page name " + c.pageName());
    SWEEP_PASS(c.pumpDownload());
    SWEEP_PASS(recordingMismatch(c.a.loggedData(), c.planted, model));
    if (workflow == Workflow::RealTime || workflow == Workflow::StatusTick)
        return c.rerunAndCheck();
    return {};
}

QtMessageHandler previousHandler = nullptr;

// The workflows print hundreds of debug lines each; warnings still get through.
void dropDebugLines(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && previousHandler)
        previousHandler(type, context, message);
}

} // namespace

Q_DECLARE_METATYPE(Workflow)
Q_DECLARE_METATYPE(Fault)

class FaultSweepTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void sweep_data();
    void sweep();

private:
    std::unique_ptr<PinnedWindowTime> pinned;
    int savedTimeout = 0;
    int cases = 0;
};

void FaultSweepTest::initTestCase()
{
    previousHandler = qInstallMessageHandler(dropDebugLines);
    // Every window says that some of its slots have no widget; once is enough.
    QLoggingCategory::setFilterRules("qt.core.qmetaobject.connectslotsbyname=false");
    // The simulated time-out returns at once anyway; a short bound keeps a real one short too.
    savedTimeout = BKHIDc::readTimeoutMs;
    BKHIDc::readTimeoutMs = 5;
}

void FaultSweepTest::cleanupTestCase()
{
    BKHIDc::readTimeoutMs = savedTimeout;
    qInstallMessageHandler(previousHandler);
    qInfo("%d fault cases", cases);
}

void FaultSweepTest::init()
{
    pinned = std::make_unique<PinnedWindowTime>(Now);
}

void FaultSweepTest::cleanup()
{
    pinned.reset();
}

void FaultSweepTest::sweep_data()
{
    QTest::addColumn<Workflow>("workflow");
    QTest::addColumn<int>("model");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("threaded");
    struct Row
    {
        const char *name;
        Workflow workflow;
        int model;
    };
    const Row rows[] = {
        {"connect", Workflow::Connect, 1},           {"status tick", Workflow::StatusTick, 3},
        {"read button", Workflow::ReadButton, 1},    {"download model 1", Workflow::Download, 1},
        {"download model 3", Workflow::Download, 3}, {"configure", Workflow::Configure, 1},
        {"real-time sample", Workflow::RealTime, 1},
    };
    const std::pair<const char *, Fault> faults[] = {
        {"unplugged", Fault::Unplug}, {"silent", Fault::Silent}, {"garbage", Fault::Garbage}};
    for (const bool threaded : {false, true})
        for (const auto &fault : faults)
            for (const Row &row : rows)
                QTest::addRow("%s, %s%s", row.name, fault.first, threaded ? ", logger thread" : "")
                    << row.workflow << row.model << fault.second << threaded;
}

void FaultSweepTest::sweep()
{
    QFETCH(Workflow, workflow);
    QFETCH(int, model);
    QFETCH(Fault, fault);
    QFETCH(bool, threaded);
    MainWindow window;
    if (threaded) {
        window.startLoggerThread();
        // Only the sweep's own exchanges: no status tick in between.
        child<QTimer>(window, "clockTimer")->stop();
    }
    const int n = cleanExchangeCount(window, workflow, model);
    QVERIFY2(n > 0, "the clean run failed");
    {
        SweepCase clean(window, workflow, model);
        QVERIFY(clean.prepare().isEmpty());
        clean.run();
        const QString failure = clean.rerunAndCheck();
        QVERIFY2(failure.isEmpty(), qPrintable("clean run: " + failure));
    }
    // A garbage download reads the whole sample memory: a few start points stand for the rest.
    int step = fault == Fault::Garbage && workflow == Workflow::Download ? 10 : 1;
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer build looks for memory faults, which do not hide at a single index; every
    // index is swept by the ordinary build, and all of them here would take minutes.
    step *= 4;
#endif
    for (int k = 0; k < n; k += step) {
        const QString failure = fault == Fault::Garbage ? garbageFrom(window, workflow, model, k)
                                                        : lostAt(window, workflow, model, fault, k);
        ++cases;
        QVERIFY2(failure.isEmpty(), qPrintable(QString("fault at exchange %1 of %2: %3").arg(k).arg(n).arg(failure)));
    }
}

QTEST_MAIN(FaultSweepTest)
#include "tst_faultsweep.moc"
