// The logger session without a window: connecting, downloading, configuring and losing a logger
// mid-download, its jobs on the logger's own thread against loggers that answer after a round trip.
#include <QtTest>

#include "app/session/loggersession.h"
#include "data/pcclock.h"
#include "device/bkhid.h"
#include "loggerfixture.h"

namespace {

const QDateTime RecordingEnd(QDate(2024, 3, 1), QTime(11, 50, 0));
const QDateTime Now(QDate(2024, 3, 1), QTime(12, 0, 0));
constexpr int RoundTripMs = 2;
// A day at the 10-minute interval, both ends included.
constexpr int DaySamples = 145;

// Runs the event loop until the session's jobs have run and their results are handed over.
void settle(LoggerSession &session)
{
    while (session.busy())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

LoggerSession::Presence presence(LoggerSession &session, bool connected)
{
    LoggerSession::Presence found;
    session.presence(connected, [&found](const LoggerSession::Presence &tick) { found = tick; });
    settle(session);
    return found;
}

// Presence ticks of a download armed from the top, as the window does them, until it ends or the
// logger is lost; the data set and each tick's per mille.
struct TickedDownload
{
    LoggedData data;
    QList<int> permille;
    bool finished = false;
    bool lost = false;
};

TickedDownload tickDownload(LoggerSession &session, const Configuration &page)
{
    TickedDownload result;
    session.readCalibration(true);
    session.startDownload(page);
    for (int i = 0; i < 400 && !result.finished && !result.lost; ++i) {
        const LoggerSession::Presence tick = presence(session, true);
        result.lost = tick.lost;
        if (tick.downloading) {
            result.finished = session.takeDownloadTick(tick.download, result.data);
            result.permille << tick.download.permille;
        }
    }
    return result;
}

// Equal series, a missing value (NaN) matching a missing one.
bool sameValues(const QVector<float> &a, const QVector<float> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (!(a.at(i) == b.at(i) || (qIsNaN(a.at(i)) && qIsNaN(b.at(i)))))
            return false;
    }
    return true;
}

} // namespace

class LoggerSessionTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        pinPcTime(Now);
        QLoggingCategory::setFilterRules("default.debug=false");
    }
    void cleanup()
    {
        QLoggingCategory::setFilterRules(QString());
        unpinPcTime();
    }

    void connectReadsModelRecordAndClock_data();
    void connectReadsModelRecordAndClock();
    void downloadTickByTickEqualsTheWholeDownload_data();
    void downloadTickByTickEqualsTheWholeDownload();
    void configureErasesWritesAndReadsBack();
    void unplugMidDownload_data();
    void unplugMidDownload();
    void stopEndsTheJobUnderWay();
};

void LoggerSessionTest::connectReadsModelRecordAndClock_data()
{
    QTest::addColumn<int>("model");
    QTest::newRow("records") << 1;
    QTest::newRow("temperature only") << 2;
    QTest::newRow("packed stream") << 3;
}

void LoggerSessionTest::connectReadsModelRecordAndClock()
{
    QFETCH(int, model);
    LoggerFixture bus;
    bus.plugWithRecording(model, RecordingEnd, 1).roundTripMs = RoundTripMs;
    LoggerSession session(BKHID);
    session.startThread();

    const LoggerSession::Presence tick = presence(session, false);
    QVERIFY(tick.opened && tick.connected && !tick.silent);
    QCOMPARE(tick.model, model);
    QCOMPARE(session.model(), model);
    QVERIFY(tick.configuration.decoded);
    // The record handed over is the session's record from now on.
    QCOMPARE(targetIdText(session.record()), QStringLiteral("Greenhouse"));
    QCOMPARE(tick.loggerTime, RecordingEnd);

    // The next tick only probes the logger it has.
    const LoggerSession::Presence next = presence(session, true);
    QVERIFY(next.probed && next.connected && !next.opened && !next.downloading);
}

void LoggerSessionTest::downloadTickByTickEqualsTheWholeDownload_data()
{
    // Long enough for a few presence ticks.
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("days");
    QTest::newRow("records") << 1 << 10;
    QTest::newRow("packed stream") << 3 << 40;
}

void LoggerSessionTest::downloadTickByTickEqualsTheWholeDownload()
{
    QFETCH(int, model);
    QFETCH(int, days);
    LoggerFixture bus;
    bus.plugWithRecording(model, RecordingEnd, days).roundTripMs = RoundTripMs;
    LoggerSession session(BKHID);
    session.startThread();
    QVERIFY(presence(session, false).connected);
    Configuration page;
    initialiseConfiguration(page, model);
    page.fahrenheit = true;

    const TickedDownload ticked = tickDownload(session, page);
    QVERIFY(ticked.finished && !ticked.lost);
    QCOMPARE(ticked.data.size(), days * DaySamples - (days - 1));
    QVERIFY2(ticked.permille.size() >= 2, qPrintable(QString::number(ticked.permille.size())));
    QCOMPARE(ticked.data.timeStamps().constLast(), RecordingEnd);
    // One figure for both programs: it rises, and reaches 1000 only at the end.
    for (int i = 1; i < ticked.permille.size(); ++i)
        QVERIFY(ticked.permille.at(i) >= ticked.permille.at(i - 1));
    QVERIFY(ticked.permille.size() < 2 || ticked.permille.at(ticked.permille.size() - 2) < 1000);
    QCOMPARE(ticked.permille.constLast(), 1000);

    // What the archive takes: the download's samples, the logger's record on the page it was
    // asked from, and the clocks.
    const LoggerSession::FinishedDownload first = session.takeFinishedDownload();
    QCOMPARE(first.model, model);
    QCOMPARE(first.samples.timeStamps(), ticked.data.timeStamps());
    QCOMPARE(first.configuration, pageConfigurationOf(session.record(), model, page));
    QCOMPARE(first.configuration.deviceId, QStringLiteral("Greenhouse"));
    QVERIFY(first.configuration.fahrenheit);
    QCOMPARE(first.loggerTime, RecordingEnd);
    QCOMPARE(first.pcTime, Now);

    // The command line's download in one job reads the same samples.
    QList<int> permille;
    bool complete = false;
    session.readCalibration(true);
    session.downloadWhole(
        page, [&permille](int figure, int) { permille << figure; }, [&complete](bool done) { complete = done; });
    settle(session);
    QVERIFY(complete);
    QCOMPARE(permille, ticked.permille);
    const LoggedData whole = session.takeFinishedDownload().samples;
    QCOMPARE(whole.timeStamps(), ticked.data.timeStamps());
    QVERIFY(sameValues(whole.temperatures(), ticked.data.temperatures()));
    QVERIFY(sameValues(whole.humidities(), ticked.data.humidities()));
}

void LoggerSessionTest::configureErasesWritesAndReadsBack()
{
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plugWithRecording(1, RecordingEnd, 1);
    logger.roundTripMs = RoundTripMs;
    logger.eraseBusyPolls = 1;
    const QByteArray calibration = logger.readFlash(0x75, 10);
    LoggerSession session(BKHID);
    session.startThread();
    QVERIFY(presence(session, false).connected);

    ConfigurePage page;
    page.base = session.record();
    page.deviceId = QStringLiteral("Cellar");
    page.intervalMask = 2;
    page.startTime = Now;
    page.intervalTime = Now;
    bool erased = false;
    bool written = false;
    ConfigurationRead readBack;
    session.erase(true, [&erased] { erased = true; });
    session.writeConfiguration(page, [&written](const LoggerConfig &, bool taken) { written = taken; });
    session.readConfiguration(ConfigurationReader::MemoryDump::None,
                              [&readBack](const ConfigurationRead &read) { readBack = read; });
    settle(session);

    QVERIFY(erased && written);
    QCOMPARE(logger.erasedSectors.size(), 8);
    QCOMPARE(logger.readFlash(0x75, 10), calibration);
    QVERIFY(readBack.decoded);
    QCOMPARE(targetIdText(readBack.config), QStringLiteral("Cellar"));
    QCOMPARE(targetIdText(session.record()), QStringLiteral("Cellar"));
    // The logger clock was set to the PC's when the record was written.
    QCOMPARE(loggerDateTime(readBack.config.rtc_time), Now);
    // Nothing is left to download.
    const TickedDownload after = tickDownload(session, Configuration());
    QVERIFY(after.finished);
    QCOMPARE(after.data.size(), 0);
}

void LoggerSessionTest::unplugMidDownload_data()
{
    QTest::addColumn<int>("model");
    QTest::newRow("records") << 1;
    QTest::newRow("packed stream") << 3;
}

void LoggerSessionTest::unplugMidDownload()
{
    QFETCH(int, model);
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plugWithRecording(model, RecordingEnd, 1);
    logger.roundTripMs = RoundTripMs;
    LoggerSession session(BKHID);
    session.startThread();
    QVERIFY(presence(session, false).connected);
    // The connect and the calibration reads are done; a few blocks more and it is gone.
    logger.unplugAfterExchanges = logger.exchangeCount + 4;

    const TickedDownload cut = tickDownload(session, Configuration());
    QVERIFY(cut.lost);
    QVERIFY(!cut.finished);
    QVERIFY(cut.data.size() < DaySamples);
    // No download reached its end: the archive has nothing to take.
    const LoggerSession::FinishedDownload none = session.takeFinishedDownload();
    QCOMPARE(none.model, 0);
    QVERIFY(none.samples.isEmpty());
    QVERIFY(!presence(session, false).connected);

    // Plugged in again: the download starts again from the top and ends.
    logger.unplugAfterExchanges = -1;
    bus.replug(logger);
    const LoggerSession::Presence back = presence(session, false);
    QVERIFY(back.opened && back.downloadRestarted);
    LoggedData again;
    bool finished = false;
    for (int i = 0; i < 400 && !finished; ++i) {
        const LoggerSession::Presence tick = presence(session, true);
        QVERIFY(tick.connected);
        finished = session.takeDownloadTick(tick.download, again);
    }
    QVERIFY(finished);
    QCOMPARE(again.size(), DaySamples);

    // The command line's download of a logger that goes away says so.
    logger.unplugAfterExchanges = logger.exchangeCount + 4;
    bool complete = true;
    session.downloadWhole(Configuration(), nullptr, [&complete](bool done) { complete = done; });
    settle(session);
    QVERIFY(!complete);
}

void LoggerSessionTest::stopEndsTheJobUnderWay()
{
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plugWithRecording(1, RecordingEnd, 1);
    LoggerSession session(BKHID);
    QVERIFY(presence(session, false).connected);
    // Each sector stays busy for a minute: the erase is under way for as long as the test needs.
    logger.roundTripMs = RoundTripMs;
    logger.eraseBusyMs = 60000;
    session.startThread();
    bool handedOver = false;
    session.erase(true, [&handedOver] { handedOver = true; });
    session.readStatus([&handedOver](const StatusReadings &) { handedOver = true; });
    int erasing = 0;
    while (erasing == 0)
        SimulatedBus::withLoggers([&] { erasing = int(logger.erasedSectors.size()); });

    session.stop();
    // The erase ended at its next poll, before another sector; the status read never ran, nothing
    // was handed over, and nothing posted after runs.
    QCOMPARE(logger.erasedSectors.size(), 1);
    const int stoppedAt = logger.exchangeCount;
    QCoreApplication::processEvents();
    QVERIFY(!handedOver);
    session.readStatus([&handedOver](const StatusReadings &) { handedOver = true; });
    QCOMPARE(logger.exchangeCount, stoppedAt);
    QVERIFY(!handedOver);
}

QTEST_GUILESS_MAIN(LoggerSessionTest)
#include "tst_loggersession.moc"
