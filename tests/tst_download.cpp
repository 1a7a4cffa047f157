/*
 * Drives the main window against a simulated USB logger and checks that a planted recording comes
 * back intact. A test plugs a logger into the fixture, fills its memory through the plant helpers,
 * then opens the window, and connectAndRead arms the download. From then on each call of
 * checkUSBdevice is one tick that fetches a batch, and pumpUntilDone repeats it until nothing is
 * pending. The planting helpers return the expected samples in step with the encoded bytes, and
 * mismatch compares those with the window's data set. The logger must be filled before the window
 * connects, and the PC clock is pinned around each test.
 */
#include <QtTest>

#include <QProgressBar>
#include <QTemporaryDir>

#include "data/conversions.h"
#include "device/bkhid.h"
#include "packedstreamencoder.h"
#include "recordencoder.h"
#include "scopedtimezone.h"
#include "sensorraw.h"
#include "view/cell.h"
#include "view/plotterpainter.h"
#include "view/plotterwidget.h"
#include "view/spreadsheet.h"
#include "windowharness.h"

namespace {

const QDateTime Now(QDate(2024, 3, 1), QTime(12, 0, 0));
// The calibration is written twice: in tenths for the logger and in plain units for the
// expectations. 3 tenths must stay equal to 0.3 and 15 tenths to 1.5, so change the pairs
// together.
constexpr int CalibrationTenthsT = 3;
constexpr int CalibrationTenthsH = 15;
constexpr double CalT = 0.3;
constexpr double CalH = 1.5;

// What a download should give back for one planted sample; missingValue where it is absent.
struct Expected
{
    QDateTime time;
    float temperature;
    float humidity;
};

// One raw step of each format after calibration: records keep 15 bits of a sensor word, the
// packed stream 12-bit codes.
struct Tolerance
{
    float temperature;
    float humidity;
};

Tolerance toleranceFor(int model)
{
    const int tStep = model == 3 ? 16 : 2;
    const int hStep = model == 3 ? 64 : 2;
    return {float(175.72 * tStep / 65536.0), float(125.0 * hStep / 65536.0)};
}

// Swings slowly between 5 and 25 degrees, by at most 0.25 from one sample to the next. That is
// mostly far more than the tolerance, so a shifted or dropped sample shows up as a wrong value.
double temperatureOf(int i)
{
    return 15.0 + 10.0 * std::sin(i / 40.0);
}
double humidityOf(int i)
{
    return 50.0 + 30.0 * std::cos(i / 55.0);
}

// Records of models 1 and 2, one a minute; a few values absent on purpose.
QList<Expected> plantRecords(SimulatedLogger &logger, int model, int count)
{
    QList<RecordEncoder::Sample> samples;
    QList<Expected> expected;
    const QDateTime start(QDate(2024, 2, 20), QTime(8, 0, 0));
    for (int i = 0; i < count; ++i) {
        RecordEncoder::Sample s;
        s.time = start.addSecs(60 * i);
        // Both values start as missing and are filled in only where a raw value is planted too, so
        // the expectation cannot drift from the encoded record.
        Expected e{s.time, missingValue, missingValue};
        // Leaves a temperature gap at samples 5, 102, 199 and so on.
        if (i % 97 != 5) {
            // The calibration is taken off before encoding because the window adds it back: a
            // wanted 15.0 is planted as 14.7 and read as 15.0 again with the offset of 0.3.
            s.temperatureRaw = SensorRaw::fromCelsius(temperatureOf(i) - CalT);
            e.temperature = float(temperatureOf(i));
        }
        // Humidity gaps fall at samples 7, 96, 185 and so on, out of step with the temperature
        // gaps. Model 2 gets no humidity at all, so its expected humidity and dew point are
        // missing throughout.
        if (model == 1 && i % 89 != 7) {
            s.humidityRaw = SensorRaw::fromHumidity(humidityOf(i) - CalH);
            e.humidity = float(humidityOf(i));
        }
        samples << s;
        expected << e;
    }
    logger.plantSamples(RecordEncoder::records(samples));
    return expected;
}

// The packed stream of model 3: two recordings (10 s, then 1 min), both channels.
QList<Expected> plantStream(SimulatedLogger &logger, int count)
{
    PackedStreamEncoder encoder;
    QList<Expected> expected;
    const QDateTime starts[2] = {QDateTime(QDate(2024, 2, 20), QTime(8, 0, 0)),
                                 QDateTime(QDate(2024, 2, 27), QTime(17, 30, 20))};
    // The index goes into the stream and the seconds into the expected times. The two arrays must
    // agree: index 1 stands for 10 s and index 3 for 60 s.
    const int intervalIndex[2] = {1, 3};
    const int intervalSeconds[2] = {10, 60};
    for (int group = 0; group < 2; ++group) {
        encoder.timeGroup(starts[group], intervalIndex[group], 3);
        encoder.forgetHighBits();
        // Each recording gets half of the samples, so count should be even; an odd one would plant
        // one sample fewer than asked for.
        for (int i = 0; i < count / 2; ++i) {
            // Numbers the samples across both recordings, so the curves and gaps run on through
            // the change of group. With a count of 16000 the second recording starts at 8000,
            // while its time offset starts again from zero.
            const int n = group * count / 2 + i;
            Expected e{starts[group].addSecs(qint64(intervalSeconds[group]) * i), missingValue, missingValue};
            int tCode = PackedStreamEncoder::AbsentCode;
            int hCode = PackedStreamEncoder::AbsentCode;
            if (n % 97 != 5) {
                tCode = PackedStreamEncoder::temperatureCode(SensorRaw::fromCelsius(temperatureOf(n) - CalT));
                e.temperature = float(temperatureOf(n));
            }
            // The gap patterns of 97 and 89 meet at sample 6504, and again at 15137, so a stream
            // of 16000 also covers samples with both channels absent.
            if (n % 89 != 7) {
                hCode = PackedStreamEncoder::humidityCode(SensorRaw::fromHumidity(humidityOf(n) - CalH));
                e.humidity = float(humidityOf(n));
            }
            encoder.sample(tCode, hCode);
            expected << e;
        }
    }
    logger.plantSamples(encoder.bytes());
    return expected;
}

QList<Expected> plant(SimulatedLogger &logger, int model, int count)
{
    // Set for each model before the window connects, since the expected values already include
    // these offsets.
    logger.setCalibration(CalibrationTenthsT, CalibrationTenthsH);
    return model == 3 ? plantStream(logger, count) : plantRecords(logger, model, count);
}

bool near(float actual, float expected, float tolerance)
{
    // An expected gap must come back as exactly missingValue; the tolerance does not apply to it.
    if (expected == missingValue)
        return actual == missingValue;
    return std::abs(actual - expected) <= tolerance;
}

// The first `count` samples of the data set against the expectation; an empty text when they agree.
QString mismatch(const LoggedData &data, const QList<Expected> &expected, int model, int count)
{
    // The count must not exceed the length of expected. A longer data set passes here, so callers
    // that want the whole recording compare the sizes first.
    const Tolerance tol = toleranceFor(model);
    if (data.size() < count || data.temperatures().size() != data.size() || data.humidities().size() != data.size()
        || data.dewPoints().size() != data.size())
        return QString("series lengths %1").arg(data.size());
    for (int i = 0; i < count; ++i) {
        const Expected &e = expected.at(i);
        const float t = data.temperatures().at(i);
        const float h = data.humidities().at(i);
        const float dew = data.dewPoints().at(i);
        // The dew point is recomputed from the values the window holds, with the same function, so
        // it can be compared exactly. It must be missing as soon as either input is missing.
        const float dewWanted = t != missingValue && h != missingValue ? dewPoint(t, h) : missingValue;
        if (data.timeStamps().at(i) != e.time || !near(t, e.temperature, tol.temperature)
            || !near(h, e.humidity, tol.humidity) || dew != dewWanted)
            return QString("sample %1: %2 %3 %4 %5")
                .arg(i)
                .arg(data.timeStamps().at(i).toString())
                .arg(t)
                .arg(h)
                .arg(dew);
    }
    return {};
}

QProgressBar *progressBar(MainWindow &w)
{
    return w.findChild<QProgressBar *>("progressBar");
}

// Presence ticks until the download is over; the bar after each tick.
QList<int> pumpUntilDone(MainWindow &w, int maxTicks = 400)
{
    MainWindowTestAccess a(w);
    QList<int> bar;
    for (int i = 0; i < maxTicks && a.downloadPending(); ++i) {
        invoke(w, "checkUSBdevice");
        bar << progressBar(w)->value();
    }
    return bar;
}

// The first tick finds the logger and connects; pressing the button then only arms the download.
// Samples arrive with later ticks, which is why tests can still change the setup or expect an
// empty bar after this call.
void connectAndRead(MainWindow &w)
{
    invoke(w, "checkUSBdevice");
    QVERIFY(MainWindowTestAccess(w).connected());
    invoke(w, "on_readDevicePushButton_clicked");
    QVERIFY(MainWindowTestAccess(w).downloadPending());
}

// Flash addresses of the 32-byte memory reads the window made.
QList<quint32> readAddresses(const QList<HidExchange> &exchanges)
{
    QList<quint32> addresses;
    for (const HidExchange &e : exchanges) {
        const auto r = reinterpret_cast<const uint8_t *>(e.request.constData());
        // Bytes 1 to 3 pick out the memory reads among all requests. The size test comes first so
        // that the address bytes up to index 7 exist.
        if (e.request.size() > 8 && r[1] == 0x91 && r[2] == 0x09 && r[3] == 0x01)
            addresses << (r[4] | r[5] << 8 | r[6] << 16 | quint32(r[7]) << 24);
    }
    return addresses;
}

} // namespace

class DownloadTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again for each data row, with cleanup after
    // it, so no row sees a clock left over from another.
    void init() { pinPcTime(Now); }
    void cleanup() { unpinPcTime(); }

    void recordEnds_data();
    void recordEnds();
    void wholeRecording_data();
    void wholeRecording();
    void zoomSurvivesTheBatches();
    void unplugRestartsTheDownload_data();
    void unplugRestartsTheDownload();
    void rearmingStartsAfresh();
    void wallClockTimesThroughEveryView_data();
    void wallClockTimesThroughEveryView();
};

void DownloadTest::recordEnds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Serves both as the place where the bytes are planted and as the point where the window
    // starts reading.
    QTest::addColumn<qint32>("address");
    QTest::addColumn<int>("kept");
    QTest::addColumn<bool>("marker");

    const QDateTime t(QDate(2024, 1, 2), QTime(3, 4, 5));
    const QByteArray record = RecordEncoder::record({t, 0x6000, 0x7000});
    // Nothing is planted here, so the download must meet the end marker in the very first record
    // and keep no sample.
    QTest::newRow("first record erased") << QByteArray() << qint32(0x80) << 0 << true;
    // A record after the marker is never read as a sample.
    QTest::newRow("marker in the third record")
        << record + record + QByteArray(8, char(0xFF)) + record << qint32(0x80) << 2 << true;
    // The last block of the memory is full and more records lie beyond it: nothing past 0x80000 is read.
    QTest::newRow("memory used up") << record.repeated(16) << qint32(0x80000 - 64) << 8 << false;
}

void DownloadTest::recordEnds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint32, address);
    QFETCH(int, kept);
    QFETCH(bool, marker);
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(1);
    logger.setFlash(quint32(address), bytes);
    MainWindow w;
    MainWindowTestAccess a(w);
    connectAndRead(w);
    // Moves the start only after the download is armed and before the first tick, so a case near
    // the end of the memory needs no half megabyte of reads.
    a.readAddress() = address;
    // Drops the exchanges made while connecting, so the address check at the end sees only the
    // reads of the download itself.
    bus.clearLog();

    DebugCapture debug;
    pumpUntilDone(w);
    QVERIFY(!a.downloadPending());
    QCOMPARE(a.loggedData().size(), kept);
    QCOMPARE(debug.lines().contains("Last Data"), marker);
    // The marker was confirmed just above, so its index is zero or more. A missing "No Data" line
    // would give -1 and fail, so this checks presence as well as order.
    if (kept == 0)
        QVERIFY(debug.lines().indexOf("No Data in device") > debug.lines().indexOf("Last Data"));
    // The bar must end at 100 for an empty recording too.
    QCOMPARE(progressBar(w)->value(), 100);
    for (quint32 read : readAddresses(bus.exchanges()))
        QVERIFY2(read < 0x80000, qPrintable(QString::number(read, 16)));
}

void DownloadTest::wholeRecording_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("count");
    // Enough samples for several ticks; the end marker falls in the middle of a block.
    QTest::newRow("model 1") << 1 << 2901;
    // A 32-byte read holds four records. 2901 samples fill 725 reads and leave one over, so the
    // end marker is the second record of the last read.
    QTest::newRow("model 2") << 2 << 2901;
    // Planted as two recordings of 8000 samples, so the change of interval falls inside the
    // download.
    QTest::newRow("model 3") << 3 << 16000;
}

void DownloadTest::wholeRecording()
{
    QFETCH(int, model);
    QFETCH(int, count);
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(model);
    const QList<Expected> expected = plant(logger, model, count);
    MainWindow w;
    MainWindowTestAccess a(w);
    connectAndRead(w);
    // The offsets must have been read from the logger by now, before any sample is decoded with
    // them.
    QCOMPARE(a.tempCalibration(), float(CalT));
    QCOMPARE(a.humiCalibration(), float(CalH));
    QCOMPARE(progressBar(w)->value(), 0);

    // Each tick's batch is shown as it arrives, the table and the data set in step.
    Spreadsheet *table = w.findChild<Spreadsheet *>("SpreadSheetTable");
    // One tick by hand, to look at the state between batches. It works only while the recording is
    // too long for a single tick, which the next check confirms.
    invoke(w, "checkUSBdevice");
    QVERIFY(a.downloadPending());
    const int shown = a.loggedData().size();
    QVERIFY(shown > 0);
    QCOMPARE(table->rowCount(), shown);
    QCOMPARE(table->cellAt(shown - 1, 0)->formula(), Spreadsheet::timeText(expected.at(shown - 1).time));
    const int firstBar = progressBar(w)->value();

    QList<int> bar = pumpUntilDone(w);
    // The first tick ran outside pumpUntilDone, so its bar value is put in front to make the
    // series complete.
    bar.prepend(firstBar);
    QVERIFY(!a.downloadPending());
    QCOMPARE(a.loggedData().size(), expected.size());
    const QString wrong = mismatch(a.loggedData(), expected, model, int(expected.size()));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    // The bar rises tick by tick and shows 100 only at the end.
    QVERIFY2(bar.size() >= 3, qPrintable(QString::number(bar.size())));
    for (int i = 1; i < bar.size(); ++i)
        QVERIFY(bar.at(i) >= bar.at(i - 1));
    // The entry before the last belongs to the final tick that left the download unfinished, so it
    // must be below 100. The size check above keeps this index valid.
    QVERIFY(bar.first() > 0 && bar.at(bar.size() - 2) < 100);
    QCOMPARE(bar.last(), 100);

    QCOMPARE(table->rowCount(), expected.size());
    // Model 2 shows only time and temperature; the others add two columns, with the dew point in
    // column 3.
    QCOMPARE(table->columnCount(), model == 2 ? 2 : 4);
    const int last = int(expected.size()) - 1;
    QCOMPARE(table->cellAt(last, 0)->formula(), Spreadsheet::timeText(expected.at(last).time));
    // Compared with the data set rather than the planted value: the text must match exactly what
    // was decoded, which may differ from the planted value by one raw step. The last sample falls
    // in no gap for either count.
    QCOMPARE(table->cellAt(last, 1)->formula(), Spreadsheet::valueText(a.loggedData().temperatures().at(last), false));
    // Sample 5 is the first planted temperature gap, in records and in the stream alike.
    QCOMPARE(table->cellAt(5, 1)->formula(), QString("NaN"));
    if (model != 2)
        QCOMPARE(table->cellAt(last, 3)->formula(), Spreadsheet::valueText(a.loggedData().dewPoints().at(last), false));
}

void DownloadTest::zoomSurvivesTheBatches()
{
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(1);
    // Long enough that the download is still pending after two ticks, which the test needs to zoom
    // between batches.
    const QList<Expected> expected = plant(logger, 1, 3000);
    MainWindow w;
    w.resize(1000, 700);
    MainWindowTestAccess a(w);
    connectAndRead(w);
    invoke(w, "checkUSBdevice");
    PlotterWidget *graph = w.findChild<PlotterWidget *>("TempHumiGraph");
    Spreadsheet *table = w.findChild<Spreadsheet *>("SpreadSheetTable");
    const int firstBatch = a.loggedData().size();
    QVERIFY(firstBatch > 0 && a.downloadPending());
    // Asking with value(0) yields an empty curve when there is none, so a missing curve fails the
    // comparison instead of reading past the list.
    QCOMPARE(graph->curves(false).value(0).size(), firstBatch);

    // The user zooms into the first batch; the next batches must not take the zoom away.
    graph->resize(600, 400);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(150, 100), graph->mapToGlobal(QPointF(150, 100)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once, so press, move and release are handled in this order before the
    // next check. The drag spans 200 by 100 pixels inside the fixed 600 by 400 widget.
    QApplication::sendEvent(graph, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(350, 200), graph->mapToGlobal(QPointF(350, 200)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(graph, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(350, 200), graph->mapToGlobal(QPointF(350, 200)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(graph, &release);
    QCOMPARE(graph->currentZoomLevel(), 1);
    // Kept as a copy for the comparison after the next batch. Only the time bounds are compared
    // there.
    const AxisRange zoomed = graph->currentRange(false);

    invoke(w, "checkUSBdevice");
    QVERIFY(a.downloadPending());
    QVERIFY(a.loggedData().size() > firstBatch);
    QCOMPARE(table->rowCount(), a.loggedData().size());
    QCOMPARE(graph->currentZoomLevel(), 1);
    QCOMPARE(graph->currentRange(false).xMin, zoomed.xMin);
    QCOMPARE(graph->currentRange(false).xMax, zoomed.xMax);

    // The end of the download shows everything, as any completed download does.
    pumpUntilDone(w);
    QCOMPARE(a.loggedData().size(), expected.size());
    QCOMPARE(graph->currentZoomLevel(), 0);
    // The curves hold one point per sample, gaps included, so their size must equal the whole
    // recording.
    QCOMPARE(graph->curves(false).value(0).size(), expected.size());
    QCOMPARE(graph->curves(true).value(0).size(), expected.size());
}

void DownloadTest::unplugRestartsTheDownload_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("midExchange");
    QTest::newRow("model 1, cable pulled between ticks") << 1 << false;
    QTest::newRow("model 1, logger lost mid-step") << 1 << true;
    QTest::newRow("model 3, cable pulled between ticks") << 3 << false;
    QTest::newRow("model 3, logger lost mid-step") << 3 << true;
}

void DownloadTest::unplugRestartsTheDownload()
{
    // Two ways of losing the logger share one test: pulled between ticks, where the next tick
    // finds it gone, or silent in the middle of a tick, where some reads have already succeeded.
    QFETCH(int, model);
    QFETCH(bool, midExchange);
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(model);
    const QList<Expected> expected = plant(logger, model, model == 3 ? 16000 : 2901);
    MainWindow w;
    MainWindowTestAccess a(w);
    connectAndRead(w);
    invoke(w, "checkUSBdevice");
    const int firstTick = a.loggedData().size();
    QVERIFY(firstTick > 0 && firstTick < expected.size());

    if (midExchange) {
        // The logger stops answering in the middle of the next tick's reads.
        logger.unplugAfterExchanges = logger.exchangeCount + 150;
        // This tick runs out of answers after 150 more exchanges, so it ends on a failed read with
        // its batch only partly fetched.
        invoke(w, "checkUSBdevice");
        QVERIFY(BKHID.linkFailed());
        // Nothing decoded from a failed read: what the set holds is still the recording's beginning.
        QVERIFY(a.downloadPending());
        QVERIFY(a.loggedData().size() >= firstTick && a.loggedData().size() < expected.size());
        // The count passed is the size of the data set, so only the beginning of the expectation
        // is compared. One sample decoded from a failed read would show up here.
        const QString wrong = mismatch(a.loggedData(), expected, model, a.loggedData().size());
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        // Switches the planned loss off, so the logger answers without limit once it is plugged in
        // again.
        logger.unplugAfterExchanges = -1;
    } else {
        bus.unplug(logger);
    }
    // The tick after the loss drops the connection but leaves the download pending; that is what
    // lets it start again without another press of the button.
    invoke(w, "checkUSBdevice");
    QVERIFY(!a.connected());
    QVERIFY(a.downloadPending());

    bus.replug(logger);
    // Reconnecting empties the data set and the bar. The download begins again at the first sample
    // instead of going on from where it stopped, so no sample can be doubled or lost.
    invoke(w, "checkUSBdevice");
    QVERIFY(a.connected());
    QVERIFY(a.loggedData().isEmpty());
    QCOMPARE(progressBar(w)->value(), 0);

    pumpUntilDone(w);
    QVERIFY(!a.downloadPending());
    QCOMPARE(a.loggedData().size(), expected.size());
    const QString wrong = mismatch(a.loggedData(), expected, model, int(expected.size()));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QCOMPARE(progressBar(w)->value(), 100);
}

void DownloadTest::rearmingStartsAfresh()
{
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(3);
    const QList<Expected> expected = plant(logger, 3, 16000);
    MainWindow w;
    MainWindowTestAccess a(w);
    connectAndRead(w);
    // Leaves the stream decoder part of the way through the recording, which is the state the
    // second press has to clear.
    invoke(w, "checkUSBdevice");
    QVERIFY(a.loggedData().size() > 0);

    // Pressed again mid-way: the stream decoder starts over too, not in the middle of a word.
    invoke(w, "on_readDevicePushButton_clicked");
    QVERIFY(a.loggedData().isEmpty());
    QCOMPARE(progressBar(w)->value(), 0);
    pumpUntilDone(w);
    QCOMPARE(a.loggedData().size(), expected.size());
    const QString wrong = mismatch(a.loggedData(), expected, 3, int(expected.size()));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void DownloadTest::wallClockTimesThroughEveryView_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<int>("model");
    QTest::addColumn<QDateTime>("start"); // fields of a wall-clock reading; one sample a minute from it
    // UTC only holds the fields here: the test builds its expectations without the code under test.
    const QDateTime springForward(QDate(2026, 3, 29), QTime(1, 59, 0), Qt::UTC);
    const QDateTime fallBack(QDate(2026, 10, 25), QTime(1, 59, 0), Qt::UTC);
    // Kiritimati is 14 hours ahead of UTC: 01:59 there is 11:59 of the day before in UTC, so a
    // stray conversion changes the date as well as the hour.
    for (const char *zone : {"Europe/Berlin", "UTC", "Pacific/Kiritimati"}) {
        for (int model : {1, 3}) {
            QTest::addRow("%s, model %d, into the hour Berlin skips", zone, model)
                << QByteArray(zone) << model << springForward;
            QTest::addRow("%s, model %d, through the hour Berlin repeats", zone, model)
                << QByteArray(zone) << model << fallBack;
        }
    }
}

// A logger keeps no daylight saving time: its readings come through download, table, graph, save
// and open exactly as it took them, in any zone the PC is set to.
void DownloadTest::wallClockTimesThroughEveryView()
{
    QFETCH(QByteArray, zone);
    QFETCH(int, model);
    QFETCH(QDateTime, start);
    // Must come before the fixture and the window and last to the end of the test, so that
    // download, save and open all run in the chosen zone.
    ScopedTimeZone inZone(zone.constData());
    constexpr int count = 70;
    // The start is in UTC, so adding seconds steps evenly through the night without any jump in
    // the fields.
    QList<QDateTime> wallClock;
    for (int i = 0; i < count; ++i)
        wallClock << start.addSecs(60 * i);
    auto text = [&](int i, const char *format) { return wallClock.at(i).toString(QString::fromLatin1(format)); };

    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(model);
    if (model == 3) {
        PackedStreamEncoder encoder;
        // Interval index 3 is one minute, matching the step of the expected times. The values stay
        // constant because only the times are under test.
        encoder.timeGroup(start, 3, 3);
        for (int i = 0; i < count; ++i)
            encoder.sample(PackedStreamEncoder::temperatureCode(SensorRaw::fromCelsius(20.0)),
                           PackedStreamEncoder::humidityCode(SensorRaw::fromHumidity(50.0)));
        logger.plantSamples(encoder.bytes());
    } else {
        QList<RecordEncoder::Sample> samples;
        for (const QDateTime &time : wallClock)
            samples << RecordEncoder::Sample{time, SensorRaw::fromCelsius(20.0), SensorRaw::fromHumidity(50.0)};
        logger.plantSamples(RecordEncoder::records(samples));
    }
    MainWindow w;
    MainWindowTestAccess a(w);
    connectAndRead(w);
    pumpUntilDone(w);

    Spreadsheet *table = w.findChild<Spreadsheet *>("SpreadSheetTable");
    PlotterWidget *graph = w.findChild<PlotterWidget *>("TempHumiGraph");
    // Called once after the download and once after opening the saved file; the text passed in
    // names the stage in the failure message.
    auto compareViews = [&](const char *when) {
        const LoggedData &data = a.loggedData();
        QVERIFY2(data.size() == count, when);
        QCOMPARE(table->rowCount(), count);
        for (int i = 0; i < count; ++i) {
            // Date and time are compared field by field. Comparing whole QDateTime values would
            // compare moments in time, and the expected ones are in UTC while the zone varies.
            const QDateTime stamp = data.timeStamps().at(i);
            QVERIFY2(stamp.isValid() && stamp.date() == wallClock.at(i).date()
                         && stamp.time() == wallClock.at(i).time(),
                     qPrintable(QString("%1, sample %2: %3").arg(when).arg(i).arg(stamp.toString())));
            QCOMPARE(table->cellAt(i, 0)->formula(), text(i, "yyyy.MM.dd   hh:mm:ss"));
        }
        AxisRange range;
        range.xMin = 0;
        // Samples 0 to 69 in 23 steps put a label on each third sample exactly, so 24 labels are
        // expected and the last one belongs to sample 69.
        range.xMax = count - 1;
        range.xTickCount = 23; // a label every third sample
        const QStringList labels = PlotterPainter::xTickLabels(range, graph->timeStamps());
        QCOMPARE(labels.size(), 24);
        for (int k = 0; k < labels.size(); ++k)
            QCOMPARE(labels.at(k), text(3 * k, "yyyy.MM.dd\nhh:mm:ss"));
    };
    compareViews("downloaded");

    QTemporaryDir folder;
    const QString path = folder.filePath("wallclock.csv");
    // Both dialogs are replaced so that no window waits for a user, and both give the same path so
    // that the file just saved is the one opened.
    w.dialogs.saveFileName = [&](QWidget *, const QString &, const QString &) { return path; };
    w.dialogs.openFileName = [&](QWidget *, const QString &, const QString &) { return path; };
    invoke(w, "on_p2_SaveButton_clicked");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // 17 lines come before the samples, and the newline after the last sample leaves one empty
    // piece: 17 + 70 + 1 = 88.
    QCOMPARE(lines.size(), 17 + count + 1);
    for (int i = 0; i < count; ++i) {
        // The number is filled in first, then date and time, each of which appears twice. The
        // first spring row begins ",,1,2026-03-29,01:59:00,,2026-03-29 01:59:00,".
        const QString fields = QString(",,%1,%2,%3,,%2 %3,").arg(i + 1).arg(text(i, "yyyy-MM-dd"), text(i, "hh:mm:ss"));
        QVERIFY2(lines.at(17 + i).startsWith(fields.toLatin1()), lines.at(17 + i).constData());
    }

    // Empties the data set first, so the second comparison can pass only with samples read from
    // the file.
    a.loggedData().clearAll();
    invoke(w, "on_p2_OpenButton_clicked");
    compareViews("opened");
}

// Supplies main and runs the private slots as tests. The class is declared in a source file, so
// its generated meta-object code has to be included below for the test to link.
QTEST_MAIN(DownloadTest)
#include "tst_download.moc"
