#include <QtTest>

#include "data/conversions.h"
#include "view/loggercomparison.h"

namespace {

const QDateTime Start(QDate(2026, 3, 2), QTime(8, 0, 0), Qt::UTC);
constexpr float M = missingValue;

// Samples every `spacing` seconds from `first`, valued by their number from `value` on.
LoggedData samples(const QDateTime &first, int count, int spacing, float value)
{
    LoggedData data;
    for (int i = 0; i < count; ++i)
        data.appendSample(first.addSecs(qint64(i) * spacing), value + float(i), 50.0f + float(i), value - 5.0f);
    return data;
}

ComparedSeries series(const QString &name, const LoggedData &data, int interval, qint64 offset = 0)
{
    ComparedSeries s;
    s.name = name;
    s.data = data;
    s.intervalSeconds = interval;
    s.offsetSeconds = offset;
    return s;
}

// The comparison's sample at that time, -1 for none.
int sampleAt(const LoggerComparison &comparison, const QDateTime &time)
{
    return int(comparison.timeStamps().indexOf(time));
}

} // namespace

class ComparisonTest : public QObject
{
    Q_OBJECT

private slots:
    // A logger at one minute beside one at five minutes, 30 s later and with an hour missing: each
    // sample lies where its time puts it, a line breaks only at its own logger's gap, and the axis
    // has a gap only where neither took a sample.
    void differentIntervalsAndGapsLineUpOnTime()
    {
        const LoggedData fridge = samples(Start, 180, 60, 4.0f); // 08:00 … 10:59
        LoggedData store = samples(Start.addSecs(30), 7, 300, 20.0f); // 08:00:30 … 08:30:30
        store.append(samples(Start.addSecs(30 + 5400), 7, 300, 30.0f)); // 09:30:30 … 10:00:30
        LoggedData late = samples(Start.addSecs(4 * 3600), 3, 60, 9.0f); // 12:00 …, after an hour of nothing
        const LoggerComparison comparison =
            LoggerComparison::of({series("Fridge", fridge, 60), series("Store", store, 300), series("Late", late, 60)},
                                 ComparedChannel::Temperature);

        QCOMPARE(comparison.timeStamps().size(), 180 + 14 + 3);
        QVERIFY(std::is_sorted(comparison.timeStamps().cbegin(), comparison.timeStamps().cend()));
        const TimeAxis &axis = comparison.axis();
        QVERIFY(axis.isTimed());
        // Places in proportion to time, whichever logger a sample is of.
        const int fridgeFirst = sampleAt(comparison, Start);
        const int storeFirst = sampleAt(comparison, Start.addSecs(30));
        const int storeAfterGap = sampleAt(comparison, Start.addSecs(5430));
        const int lateFirst = sampleAt(comparison, Start.addSecs(4 * 3600));
        const double perSecond = (axis.x(lateFirst) - axis.x(fridgeFirst)) / (4 * 3600);
        QCOMPARE(axis.x(storeFirst) - axis.x(fridgeFirst), 30 * perSecond);
        QCOMPARE(axis.x(storeAfterGap) - axis.x(fridgeFirst), 5430 * perSecond);

        const QVector<LoggerComparison::Curve> &curves = comparison.curves();
        QCOMPARE(curves.size(), 3);
        QCOMPARE(comparison.valueAt(0, fridgeFirst), 4.0f);
        QCOMPARE(comparison.valueAt(0, storeFirst), M);
        QCOMPARE(comparison.valueAt(1, storeFirst), 20.0f);
        QCOMPARE(comparison.valueAt(1, storeAfterGap), 30.0f);
        QCOMPARE(curves.at(1).samples.size(), 14);
        QCOMPARE(comparison.valueAt(2, lateFirst), 9.0f);

        // Store's hour is its own gap: its line breaks after 08:30:30, though Fridge goes on.
        QCOMPARE(curves.at(0).breaks.size(), 0);
        QCOMPARE(curves.at(1).breaks.size(), 1);
        QCOMPARE(curves.at(1).breaks.at(0).before, 6);
        QCOMPARE(curves.at(1).samples.at(6), sampleAt(comparison, Start.addSecs(30 + 1800)));
        QCOMPARE(curves.at(1).positions.at(6), axis.x(curves.at(1).samples.at(6)));
        QCOMPARE(curves.at(1).breaks.at(0).seconds, 3600);
        // Only 11:00 … 12:00 is nobody's: the axis's one gap.
        QCOMPARE(axis.gaps().size(), 1);
        QCOMPARE(comparison.timeStamps().at(axis.gaps().at(0).before), Start.addSecs(3 * 3600 - 60));
    }

    // The same logger's week before, offset onto this week: both curves on the same stamps.
    void offsetByAWeek()
    {
        LoggedData history = samples(Start.addDays(-7), 60, 600, 1.0f);
        history.append(samples(Start, 60, 600, 101.0f));
        const auto thisWeek = [&] {
            LoggedData cut;
            for (int i = 60; i < 120; ++i)
                cut.appendSample(history.timeStamps().at(i), history.temperatures().at(i), M, M);
            return cut;
        }();
        const auto weekBefore = [&] {
            LoggedData cut;
            for (int i = 0; i < 60; ++i)
                cut.appendSample(history.timeStamps().at(i), history.temperatures().at(i), M, M);
            return cut;
        }();
        const LoggerComparison comparison = LoggerComparison::of(
            {series("Freezer-003", thisWeek, 600), series("Freezer-003", weekBefore, 600, -7 * 86400)},
            ComparedChannel::Temperature);
        QCOMPARE(comparison.timeStamps().size(), 60);
        QCOMPARE(comparison.timeStamps().first(), Start);
        QCOMPARE(comparison.curves().at(1).legend, QStringLiteral("Freezer-003 \u22127 d"));
        QCOMPARE(comparison.curves().at(0).legend, QStringLiteral("Freezer-003"));
        for (int i : {0, 59}) {
            QCOMPARE(comparison.valueAt(0, i), 101.0f + float(i));
            QCOMPARE(comparison.valueAt(1, i), 1.0f + float(i));
        }
        QVERIFY(comparison.axis().gaps().isEmpty());
    }

    void channelIsChosen_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("title");
        QTest::newRow("temperature") << int(ComparedChannel::Temperature) << 4.0f << "temperature";
        QTest::newRow("humidity") << int(ComparedChannel::Humidity) << 50.0f << "humidity";
        QTest::newRow("dew point") << int(ComparedChannel::DewPoint) << -1.0f << "dew point";
    }

    void channelIsChosen()
    {
        QFETCH(int, channel);
        QFETCH(float, value);
        QFETCH(QString, title);
        const auto chosen = ComparedChannel(channel);
        const LoggerComparison comparison =
            LoggerComparison::of({series("A", samples(Start, 3, 60, 4.0f), 60)}, chosen);
        QCOMPARE(comparison.valueAt(0, 0), value);
        QCOMPARE(LoggerComparison::channelTitle(chosen), title);
    }

    void legendNamesTheOffset_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("legend");
        QTest::newRow("none") << qint64(0) << "Freezer-003";
        QTest::newRow("a week before") << qint64(-7 * 86400) << "Freezer-003 \u22127 d";
        QTest::newRow("a day after") << qint64(86400) << "Freezer-003 +1 d";
        QTest::newRow("hours") << qint64(-36 * 3600) << "Freezer-003 \u221236 h";
        QTest::newRow("minutes") << qint64(90 * 60) << "Freezer-003 +90 min";
        QTest::newRow("seconds") << qint64(-45) << "Freezer-003 \u221245 s";
    }

    void legendNamesTheOffset()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, legend);
        QCOMPARE(LoggerComparison::shiftedName(QStringLiteral("Freezer-003"), seconds), legend);
    }

    // Eight colours told apart, each logger its own; the ninth on comes round again, dashed.
    void paletteGivesEachLoggerItsColour()
    {
        const QVector<quint32> &palette = LoggerComparison::palette();
        QCOMPARE(palette.size(), 8);
        QCOMPARE(QSet<quint32>(palette.cbegin(), palette.cend()).size(), 8);
        QVector<ComparedSeries> twelve;
        for (int k = 0; k < 12; ++k)
            twelve << series(QStringLiteral("L%1").arg(k), samples(Start.addSecs(k), 2, 60, 0), 60);
        const LoggerComparison comparison = LoggerComparison::of(twelve, ComparedChannel::Temperature);
        QSet<QPair<quint32, bool>> looks;
        for (int k = 0; k < 12; ++k) {
            const LoggerComparison::Curve &curve = comparison.curves().at(k);
            QCOMPARE(curve.colour, palette.at(k % 8));
            QCOMPARE(curve.dashed, k >= 8);
            looks.insert({curve.colour, curve.dashed});
        }
        QCOMPARE(looks.size(), 12);
    }

    // The read-out's value of a logger: its sample nearest in time, within its interval.
    void valueNearAStamp()
    {
        const LoggerComparison comparison = LoggerComparison::of(
            {series("Minute", samples(Start, 10, 60, 0.0f), 60), series("Hour", samples(Start, 2, 3600, 50.0f), 3600),
             series("Unknown", samples(Start.addSecs(20), 2, 120, 70.0f), 0),
             series("Misnamed", samples(Start, 3, 300, 80.0f), 1)},
            ComparedChannel::Temperature);
        const auto near = [&](int curve, int secondsAfterStart) {
            return comparison.valueNear(curve, sampleAt(comparison, Start.addSecs(secondsAfterStart)));
        };
        QCOMPARE(near(0, 0), 0.0f);
        QCOMPARE(near(0, 20), 0.0f); // 20 s after its first
        QCOMPARE(near(0, 140), 2.0f); // nearer 08:02 than 08:03
        QCOMPARE(near(1, 540), 50.0f); // nine minutes into its hour
        QCOMPARE(near(2, 140), 71.0f);
        QCOMPARE(near(2, 540), M); // without an interval, not beyond its own samples
        QCOMPARE(near(1, 3600), 51.0f);
        QCOMPARE(near(3, 420), 81.0f); // within its run, whatever interval its file named
        QCOMPARE(near(3, 540), 82.0f);
        QCOMPARE(near(3, 660), M);
        QCOMPARE(comparison.valueNear(4, 0), M);
    }
};

QTEST_GUILESS_MAIN(ComparisonTest)
#include "tst_comparison.moc"
