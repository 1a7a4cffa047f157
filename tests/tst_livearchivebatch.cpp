/*
 * Feeds readings at chosen moments to a LiveArchiveBatch and checks when it hands a batch to its
 * callback, what the batch holds and which batches share a session. The callbacks append to
 * archived, which init empties before each test. Time comes only from the pinned PC clock and the
 * times passed in, so a minute passes without waiting.
 */
#include <QtTest>

#include "app/livearchivebatch.h"
#include "data/pcclock.h"

// Live samples gathered into the batches the archive takes, one record per real-time session.
class LiveArchiveBatchTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { unpinPcTime(); }
    void batchesAMinuteApart();
    void aSecondReadingInOneSecondStaysOut();
    void anotherLoggerStartsItsOwnRecord();
    void aNewSessionAfterTheEnd();

private:
    Configuration page(const QString &name) const;
    void sample(LiveArchiveBatch &live, int model, const QString &name, int second);

    // Second zero of each test; the other times are counted from it.
    QDateTime start;
    QList<LiveArchiveBatch::Batch> archived;
};

void LiveArchiveBatchTest::init()
{
    start = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    pinPcTime(start);
    archived.clear();
}

Configuration LiveArchiveBatchTest::page(const QString &name) const
{
    Configuration configuration;
    configuration.deviceId = name;
    return configuration;
}

void LiveArchiveBatchTest::sample(LiveArchiveBatch &live, int model, const QString &name, int second)
{
    // The clock moves together with the reading's own time, since flushWhenDue is given no time
    // and goes by the clock. The temperature grows with the second, so each reading is distinct.
    pinPcTime(start.addSecs(second));
    live.collect(model, page(name), start.addSecs(second), 20.0f + float(second), 50.0f, 9.0f);
}

void LiveArchiveBatchTest::batchesAMinuteApart()
{
    LiveArchiveBatch live([this](const LiveArchiveBatch::Batch &batch) { archived.append(batch); });
    // Six samples, at 0 to 50 seconds, are not yet a full minute; the one at 60 makes seven.
    for (int second = 0; second < 60; second += 10)
        sample(live, 1, "Fridge", second);
    QVERIFY(archived.isEmpty());
    // The sample a minute after the batch's first takes the batch in with it.
    sample(live, 1, "Fridge", 60);
    QCOMPARE(archived.size(), 1);
    QCOMPARE(archived.at(0).samples.size(), 7);
    QCOMPARE(archived.at(0).name, QStringLiteral("Fridge"));
    QCOMPARE(archived.at(0).model, 1);
    // Starts the second batch at 70 seconds, so it falls due at 130: nothing happens at 129.
    sample(live, 1, "Fridge", 70);
    pinPcTime(start.addSecs(129));
    live.flushWhenDue();
    QCOMPARE(archived.size(), 1);
    pinPcTime(start.addSecs(130));
    live.flushWhenDue();
    QCOMPARE(archived.size(), 2);
    // Both batches join one download record.
    QCOMPARE(archived.at(0).session, archived.at(1).session);
    QVERIFY(live.isEmpty());
}

void LiveArchiveBatchTest::aSecondReadingInOneSecondStaysOut()
{
    LiveArchiveBatch live([this](const LiveArchiveBatch::Batch &batch) { archived.append(batch); });
    // The first two readings fall in the same second and the first one stays. The third is only
    // 100 ms after the second but begins a new second, so it is kept.
    live.collect(1, page("Fridge"), start.addMSecs(100), 20.0f, 50.0f, 9.0f);
    live.collect(1, page("Fridge"), start.addMSecs(900), 21.0f, 50.0f, 9.0f);
    live.collect(1, page("Fridge"), start.addMSecs(1000), 22.0f, 50.0f, 9.0f);
    live.flush();
    QCOMPARE(archived.size(), 1);
    QCOMPARE(archived.at(0).samples.temperatures(), QVector<float>({20.0f, 22.0f}));
}

void LiveArchiveBatchTest::anotherLoggerStartsItsOwnRecord()
{
    LiveArchiveBatch live([this](const LiveArchiveBatch::Batch &batch) { archived.append(batch); });
    sample(live, 1, "Fridge", 0);
    sample(live, 1, "Fridge", 1);
    // A change of model or name hands over the waiting batch and begins a new session. Two such
    // changes and the end of the session make three batches.
    sample(live, 3, "Fridge", 2); // another model under the same name
    sample(live, 3, "Freezer", 3);
    live.endSession();
    QCOMPARE(archived.size(), 3);
    QCOMPARE(archived.at(0).samples.size(), 2);
    QCOMPARE(archived.at(1).model, 3);
    QCOMPARE(archived.at(2).name, QStringLiteral("Freezer"));
    QVERIFY(archived.at(0).session != archived.at(1).session);
    QVERIFY(archived.at(1).session != archived.at(2).session);
}

void LiveArchiveBatchTest::aNewSessionAfterTheEnd()
{
    LiveArchiveBatch live([this](const LiveArchiveBatch::Batch &batch) { archived.append(batch); });
    sample(live, 1, "Fridge", 0);
    live.endSession();
    live.endSession(); // nothing waits: nothing more goes in
    QCOMPARE(archived.size(), 1);
    // The same second again after the end is a sample of the next session.
    sample(live, 1, "Fridge", 0);
    // Hands over the waiting sample at once, without the minute having passed.
    live.flush();
    QCOMPARE(archived.size(), 2);
    QVERIFY(archived.at(0).session != archived.at(1).session);
}

QTEST_GUILESS_MAIN(LiveArchiveBatchTest)
#include "tst_livearchivebatch.moc"
