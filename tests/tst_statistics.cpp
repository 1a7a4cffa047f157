#include <QtTest>

#include "config/alarmscales.h"
#include "data/conversions.h"
#include "data/datafile.h"
#include "data/recordingsummary.h"
#include "data/sitesummary.h"
#include "data/statistics.h"

namespace {

const QDateTime Start(QDate(2026, 3, 1), QTime(8, 0, 0));
constexpr float M = missingValue;

// Time stamps at these offsets in seconds from Start.
QVector<QDateTime> stampsAt(const QList<int> &offsets)
{
    QVector<QDateTime> stamps;
    for (int offset : offsets)
        stamps.append(Start.addSecs(offset));
    return stamps;
}

QVector<QDateTime> everyTenMinutes(int count)
{
    QList<int> offsets;
    for (int i = 0; i < count; ++i)
        offsets.append(600 * i);
    return stampsAt(offsets);
}

} // namespace

Q_DECLARE_METATYPE(QVector<float>)
Q_DECLARE_METATYPE(QVector<QDateTime>)
Q_DECLARE_METATYPE(IntervalRuns)

class StatisticsTest : public QObject
{
    Q_OBJECT

private slots:
    void summary_data();
    void summary();
    void timeBeyondLimits_data();
    void timeBeyondLimits();
    void timeAboveWithMixedIntervals_data();
    void timeAboveWithMixedIntervals();
    void readingAtLimitIsWithin_data();
    void readingAtLimitIsWithin();
    void excursions();
    void meanKineticTemperature_data();
    void meanKineticTemperature();
    void meanKineticTemperatureAtExtremeEnergies_data();
    void meanKineticTemperatureAtExtremeEnergies();
    void meanKineticTemperatureInOnePass_data();
    void meanKineticTemperatureInOnePass();
    void fahrenheit();
    void clockSecondsIgnoreDaylightSaving();
    void hottestAndColdestOfASite_data();
    void hottestAndColdestOfASite();
};

void StatisticsTest::summary_data()
{
    QTest::addColumn<QVector<float>>("values");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("missing");
    QTest::addColumn<double>("lowest");
    QTest::addColumn<int>("lowestIndex");
    QTest::addColumn<double>("highest");
    QTest::addColumn<int>("highestIndex");
    QTest::addColumn<double>("mean");
    QTest::addColumn<double>("deviation");

    QTest::newRow("constant") << QVector<float>{20, 20, 20, 20, 20} << 5 << 0 << 20.0 << 0 << 20.0 << 0 << 20.0 << 0.0;
    // sd of 20 20 30 30 20: mean 24, squares 16+16+36+36+16 = 120, 120/4 = 30.
    QTest::newRow("step") << QVector<float>{20, 20, 30, 30, 20} << 5 << 0 << 20.0 << 0 << 30.0 << 2 << 24.0
                          << std::sqrt(30.0);
    QTest::newRow("missing skipped") << QVector<float>{M, 10, M, 14, M} << 2 << 3 << 10.0 << 1 << 14.0 << 3 << 12.0
                                     << std::sqrt(8.0);
    QTest::newRow("single sample") << QVector<float>{M, -5.5f} << 1 << 1 << -5.5 << 1 << -5.5 << 1 << -5.5 << 0.0;
}

void StatisticsTest::summary()
{
    QFETCH(QVector<float>, values);
    const QVector<QDateTime> stamps = everyTenMinutes(values.size());
    StatisticsSettings settings;
    settings.intervalSeconds = 600;
    const ChannelStatistics s = channelStatistics(stamps, values, settings);

    QTEST(s.samples, "samples");
    QTEST(s.missing, "missing");
    QTEST(s.lowest, "lowest");
    QFETCH(int, lowestIndex);
    QCOMPARE(s.lowestAt, stamps.at(lowestIndex));
    QTEST(s.highest, "highest");
    QFETCH(int, highestIndex);
    QCOMPARE(s.highestAt, stamps.at(highestIndex));
    QFETCH(double, mean);
    QVERIFY(qAbs(s.mean - mean) < 1e-9);
    QFETCH(double, deviation);
    QVERIFY(qAbs(s.standardDeviation - deviation) < 1e-9);
    // First and last are those of the values present, not of the rows.
    int firstPresent = 0;
    while (values.at(firstPresent) == M)
        ++firstPresent;
    int lastPresent = values.size() - 1;
    while (values.at(lastPresent) == M)
        --lastPresent;
    QCOMPARE(s.first, stamps.at(firstPresent));
    QCOMPARE(s.last, stamps.at(lastPresent));
}

void StatisticsTest::timeBeyondLimits_data()
{
    QTest::addColumn<QVector<QDateTime>>("stamps");
    QTest::addColumn<QVector<float>>("values");
    QTest::addColumn<qint64>("above");
    QTest::addColumn<qint64>("below");

    // Limits 25 (high) and 10 (low), logging interval 600 s.
    QTest::newRow("constant inside") << everyTenMinutes(5) << QVector<float>{20, 20, 20, 20, 20} << qint64(0)
                                     << qint64(0);
    // The two 30s hold 600 s each; the last sample counts for nothing.
    QTest::newRow("step across high") << everyTenMinutes(5) << QVector<float>{20, 20, 30, 30, 20} << qint64(1200)
                                      << qint64(0);
    QTest::newRow("ends above") << everyTenMinutes(3) << QVector<float>{20, 30, 30} << qint64(600) << qint64(0);
    QTest::newRow("both ways") << everyTenMinutes(5) << QVector<float>{5, 20, 30, 5, 20} << qint64(600) << qint64(1200);
    // A two-hour gap after the second sample counts as twice the interval only.
    QTest::newRow("gap capped") << stampsAt({0, 600, 7800, 8400}) << QVector<float>{30, 30, 30, 20}
                                << qint64(600 + 1200 + 600) << qint64(0);
    // A missing value's row still ends the interval of the sample before it.
    QTest::newRow("missing row") << everyTenMinutes(4) << QVector<float>{30, M, 30, 20} << qint64(1200) << qint64(0);
    QTest::newRow("all missing") << everyTenMinutes(3) << QVector<float>{M, M, M} << qint64(0) << qint64(0);
    QTest::newRow("single sample") << everyTenMinutes(1) << QVector<float>{30} << qint64(0) << qint64(0);
    // Time stamps that go backwards or are invalid hold for nothing.
    QTest::newRow("clock backwards") << stampsAt({600, 0, 600}) << QVector<float>{30, 30, 20} << qint64(600)
                                     << qint64(0);
    QTest::newRow("invalid stamp") << QVector<QDateTime>{Start, QDateTime(), Start.addSecs(1200)}
                                   << QVector<float>{30, 30, 20} << qint64(0) << qint64(0);
}

void StatisticsTest::timeBeyondLimits()
{
    QFETCH(QVector<QDateTime>, stamps);
    QFETCH(QVector<float>, values);
    StatisticsSettings settings;
    settings.high = 25;
    settings.low = 10;
    settings.intervalSeconds = 600;
    const ChannelStatistics s = channelStatistics(stamps, values, settings);
    QTEST(s.secondsAbove, "above");
    QTEST(s.secondsBelow, "below");
}

void StatisticsTest::timeAboveWithMixedIntervals_data()
{
    QTest::addColumn<QList<int>>("offsets"); // seconds from Start
    QTest::addColumn<int>("interval"); // the file's logging interval, as an index
    QTest::addColumn<IntervalRuns>("recorded"); // the samples' own intervals; none in a file
    QTest::addColumn<qint64>("above");

    // Every sample is above the limit but the last. Ten-minute history up to 3000 s, then a
    // one-minute download from 5000 s: the history's last sample ends its run (1200 s at most).
    const QList<int> beside{0, 600, 1200, 1800, 2400, 3000, 5000, 5060, 5120, 5180};
    const qint64 besideAbove = 5 * 600 + 1200 + 3 * 60;
    QTest::newRow("history beside a download, file") << beside << 3 << IntervalRuns() << besideAbove;
    QTest::newRow("history beside a download, archive")
        << beside << 3 << IntervalRuns{{0, 600}, {6, 60}} << besideAbove;
    QTest::newRow("history beside a download, file at ten minutes") << beside << 4 << IntervalRuns() << besideAbove;
    // Live samples a second apart (once two) after a ten-minute download, then a gap and another
    // download. The live session's last sample ends its run (2 s at most).
    const QList<int> live{0, 600, 1200, 4000, 4001, 4002, 4004, 4005, 9000, 9600, 10200};
    const qint64 liveAbove = 600 + 600 + 1200 + 1 + 1 + 2 + 1 + 2 + 600 + 600;
    QTest::newRow("live after a download, file at the download's") << live << 4 << IntervalRuns() << liveAbove;
    QTest::newRow("live after a download, file at the live interval") << live << 0 << IntervalRuns() << liveAbove;
    QTest::newRow("live after a download, archive")
        << live << 4 << IntervalRuns{{0, 600}, {3, 1}, {8, 600}} << liveAbove;
    // Gaps one after another are still gaps; one repeated is an interval.
    QTest::newRow("real gaps") << QList<int>{0, 600, 7800, 16000, 16600} << 4 << IntervalRuns()
                               << qint64(600 + 1200 + 1200 + 600);
    QTest::newRow("gap after a short run")
        << QList<int>{0, 60, 120, 7320, 7920} << 4 << IntervalRuns() << qint64(60 + 60 + 120 + 600);
    QTest::newRow("no interval known") << QList<int>{0, 600, 7800} << 7 << IntervalRuns() << qint64(600 + 7200);
    // A file's samples judged as sampled when their spacing agrees with the file.
    QTest::newRow("one interval") << QList<int>{0, 600, 1200, 1800} << 4 << IntervalRuns() << qint64(1800);
}

void StatisticsTest::timeAboveWithMixedIntervals()
{
    QFETCH(QList<int>, offsets);
    QFETCH(int, interval);
    QFETCH(IntervalRuns, recorded);
    DataFileContents contents;
    contents.model = 2;
    initialiseConfiguration(contents.configuration, 2);
    contents.configuration.loggingInterval = interval;
    contents.samples.timeStamps = stampsAt(offsets);
    contents.samples.temperatures = QVector<float>(offsets.size(), 30);
    contents.samples.temperatures.last() = 20;
    contents.samples.humidities = contents.samples.dewPoints = QVector<float>(offsets.size(), M);
    contents.samples.intervals = recorded;
    SummaryOptions options;
    options.temperatureHigh = 25;
    const RecordingSummary s = summariseRecording(contents, options);
    QTEST(s.temperature.secondsAbove, "above");
    QCOMPARE(s.temperature.excursions.size(), 1);
    QTEST(s.temperature.excursions.first().seconds, "above");
}

void StatisticsTest::readingAtLimitIsWithin_data()
{
    QTest::addColumn<bool>("fahrenheit");
    QTest::addColumn<int>("index");
    for (const bool fahrenheit : {false, true}) {
        for (int index = 1; index < temperatureScaleCount(fahrenheit); ++index)
            QTest::addRow("%d %s", *temperatureIndexValue(index, fahrenheit), fahrenheit ? "F" : "C")
                << fahrenheit << index;
    }
}

void StatisticsTest::readingAtLimitIsWithin()
{
    // Both limits at one scale value; readings in the file's unit at the limit, with one a hundredth
    // above and one below it, a minute apart.
    QFETCH(bool, fahrenheit);
    QFETCH(int, index);
    const double limit = *temperatureIndexValue(index, fahrenheit);
    Configuration c;
    initialiseConfiguration(c, 2);
    c.fahrenheit = fahrenheit;
    c.loggingInterval = 3;
    c.temperatureAlarmThresholdHigh = c.temperatureAlarmThresholdLow = index;
    const QVector<float> shown{float(limit), float(limit + 0.01), float(limit), float(limit - 0.01), float(limit)};
    QVector<float> celsius;
    for (float value : shown)
        celsius.append(fahrenheit ? fahrenheitToCelsius(value) : value);
    QVector<QDateTime> stamps;
    for (int i = 0; i < shown.size(); ++i)
        stamps.append(Start.addSecs(60 * i));
    auto file = [&](const QVector<float> &temperatures) {
        const QVector<float> none(temperatures.size(), M);
        return readDataFile(writeDataFile(2, c, stamps, temperatures, none, none), false, 0);
    };
    auto check = [&](const DataFileContents &contents, const char *where) {
        SummaryOptions options;
        const RecordingSummary ofFile = summariseRecording(contents, options);
        // The same limits given in the file's unit instead of taken from it.
        options.fahrenheit = fahrenheit;
        options.temperatureHigh = options.temperatureLow = limit;
        const RecordingSummary given = summariseRecording(contents, options);
        for (const RecordingSummary &s : {ofFile, given}) {
            QVERIFY2(s.temperature.secondsAbove == 60, where);
            QVERIFY2(s.temperature.secondsBelow == 60, where);
            QVERIFY2(s.temperature.excursions.size() == 2, where);
        }
    };
    const DataFileContents read = file(celsius);
    QCOMPARE(read.samples.temperatures.size(), shown.size());
    check(read, "file");
    // As the archive keeps them: in °C at a file's six digits; and written out from there again.
    DataFileContents kept = read;
    for (float &value : kept.samples.temperatures)
        value = dataFileNumber(value).toFloat();
    check(kept, "archived");
    check(file(kept.samples.temperatures), "exported");
}

void StatisticsTest::excursions()
{
    // Above, back inside, below straight into above, a missing value inside a run, ending above.
    const QVector<float> values{30, 31, 20, 5, 4, 40, M, 35, 20, 26, 27};
    const QVector<QDateTime> stamps = everyTenMinutes(values.size());
    StatisticsSettings settings;
    settings.high = 25;
    settings.low = 10;
    settings.intervalSeconds = 600;
    const ChannelStatistics s = channelStatistics(stamps, values, settings);

    QCOMPARE(s.excursions.size(), 4);
    const Excursion &first = s.excursions.at(0);
    QCOMPARE(first.limit, Limit::High);
    QCOMPARE(first.start, stamps.at(0));
    QCOMPARE(first.end, stamps.at(2));
    QCOMPARE(first.seconds, qint64(1200));
    QCOMPARE(first.extreme, 31.0);
    QVERIFY(!first.ongoing);

    const Excursion &low = s.excursions.at(1);
    QCOMPARE(low.limit, Limit::Low);
    QCOMPARE(low.start, stamps.at(3));
    QCOMPARE(low.end, stamps.at(5));
    QCOMPARE(low.extreme, 4.0);

    const Excursion &gapped = s.excursions.at(2);
    QCOMPARE(gapped.start, stamps.at(5));
    QCOMPARE(gapped.end, stamps.at(8));
    QCOMPARE(gapped.seconds, qint64(600 + 600)); // the missing row ends sample 5's interval
    QCOMPARE(gapped.extreme, 40.0);

    const Excursion &last = s.excursions.at(3);
    QCOMPARE(last.start, stamps.at(9));
    QCOMPARE(last.end, stamps.at(10));
    QVERIFY(last.ongoing);
    QCOMPARE(s.secondsAbove, qint64(1200 + 1200 + 600));
    QCOMPARE(s.secondsBelow, qint64(1200));

    // Without limits there is nothing to be beyond.
    const ChannelStatistics none = channelStatistics(stamps, values, StatisticsSettings());
    QVERIFY(none.excursions.isEmpty());
    QCOMPARE(none.secondsAbove + none.secondsBelow, qint64(0));
}

void StatisticsTest::meanKineticTemperature_data()
{
    QTest::addColumn<QVector<float>>("values");
    QTest::addColumn<double>("activationEnergy");
    QTest::addColumn<double>("expected");

    // T_K = (ΔH/R) / -ln(mean(exp(-ΔH/(R T_i)))), ΔH/R = 10000 K at the default energy.
    QTest::newRow("constant") << QVector<float>{20, 20, 20} << DefaultActivationEnergy << 20.0;
    QTest::newRow("two levels") << QVector<float>{25, 35} << DefaultActivationEnergy << 31.2210;
    QTest::newRow("four levels") << QVector<float>{20, 25, 30, 35} << DefaultActivationEnergy << 29.0539;
    QTest::newRow("other energy") << QVector<float>{20, 25, 30, 35} << 60.0 << 28.6159;
    QTest::newRow("missing skipped") << QVector<float>{M, 25, M, 35} << DefaultActivationEnergy << 31.2210;
}

void StatisticsTest::meanKineticTemperature()
{
    QFETCH(QVector<float>, values);
    QFETCH(double, activationEnergy);
    QFETCH(double, expected);
    const std::optional<double> mkt = ::meanKineticTemperature(values, activationEnergy);
    QVERIFY(mkt);
    QVERIFY2(qAbs(*mkt - expected) < 1e-3, qPrintable(QString::number(*mkt, 'f', 6)));

    // A long series neither underflows nor drifts: 500,000 samples of one value give that value.
    QVERIFY(qAbs(*::meanKineticTemperature(QVector<float>(500000, -25.0f)) - -25.0) < 1e-6);
    QVERIFY(!::meanKineticTemperature({M, M}));
    QVERIFY(!::meanKineticTemperature({}));
}

void StatisticsTest::meanKineticTemperatureAtExtremeEnergies_data()
{
    QTest::addColumn<double>("activationEnergy");
    QTest::addColumn<double>("expected"); // NaN: only between the lowest and the highest

    // 5, 15, 25 and 35 °C: the harmonic mean of the kelvins is 19.5732 °C, the limit as ΔH goes to 0;
    // as ΔH grows without bound the MKT goes to the highest temperature.
    const double harmonic = 4 / (1 / 278.15 + 1 / 288.15 + 1 / 298.15 + 1 / 308.15) - 273.15;
    QTest::newRow("1e-300 kJ/mol") << 1e-300 << harmonic;
    QTest::newRow("1e-12 kJ/mol") << 1e-12 << harmonic;
    QTest::newRow("1e-6 kJ/mol") << 1e-6 << harmonic;
    QTest::newRow("1 kJ/mol") << 1.0 << qQNaN();
    QTest::newRow("default") << DefaultActivationEnergy << qQNaN();
    QTest::newRow("1e12 kJ/mol") << 1e12 << 35.0;
    QTest::newRow("1e308 kJ/mol") << 1e308 << 35.0;
}

void StatisticsTest::meanKineticTemperatureAtExtremeEnergies()
{
    QFETCH(double, activationEnergy);
    QFETCH(double, expected);
    const std::optional<double> mkt = ::meanKineticTemperature({5, 15, M, 25, 35}, activationEnergy);
    QVERIFY(mkt);
    const QByteArray shown = QByteArray::number(*mkt, 'f', 9);
    QVERIFY2(*mkt >= 5 && *mkt <= 35, shown);
    if (!qIsNaN(expected))
        QVERIFY2(qAbs(*mkt - expected) < 1e-6, shown);
    // Below absolute zero nothing can be averaged in kelvins.
    QVERIFY(!::meanKineticTemperature({20, -300}, activationEnergy));
}

void StatisticsTest::meanKineticTemperatureInOnePass_data()
{
    QTest::addColumn<QVector<float>>("values");
    QTest::addColumn<double>("activationEnergy");

    // The one-pass sum is rescaled whenever a warmer value comes: warmest last is the hardest.
    QVector<float> rising, falling, zigzag;
    for (int i = 0; i < 10000; ++i) {
        rising << -30 + float(i) / 100;
        falling.prepend(rising.last());
        zigzag << (i % 2 ? 40.0f : -40.0f) + float(i % 7) / 3;
    }
    const QList<QPair<const char *, QVector<float>>> series{
        {"constant", {20, 20, 20}},
        {"four levels", {20, 25, 30, 35}},
        {"missing skipped", {M, 25, M, 35}},
        {"all missing", {M, M}},
        {"none", {}},
        {"below absolute zero", {20, -300}},
        {"rising", rising},
        {"falling", falling},
        {"zigzag", zigzag},
    };
    for (const auto &[name, values] : series) {
        for (double energy : {1e-300, 1e-6, 1.0, DefaultActivationEnergy, 1e12, 1e308})
            QTest::addRow("%s, %g kJ/mol", name, energy) << values << energy;
    }
}

void StatisticsTest::meanKineticTemperatureInOnePass()
{
    QFETCH(QVector<float>, values);
    QFETCH(double, activationEnergy);
    KineticMeanAccumulator accumulator(activationEnergy);
    for (float value : values)
        accumulator.add(value);
    const std::optional<double> onePass = accumulator.result();
    const std::optional<double> twoPasses = ::meanKineticTemperature(values, activationEnergy);
    QCOMPARE(bool(onePass), bool(twoPasses));
    if (twoPasses)
        QVERIFY2(qAbs(*onePass - *twoPasses) < 1e-9,
                 qPrintable(QStringLiteral("%1 against %2").arg(*onePass, 0, 'f', 12).arg(*twoPasses, 0, 'f', 12)));
}

void StatisticsTest::fahrenheit()
{
    const QVector<float> values{20, 30, 20};
    StatisticsSettings settings;
    settings.high = 25;
    settings.kinetic = true;
    settings.intervalSeconds = 600;
    const ChannelStatistics f = statisticsInFahrenheit(channelStatistics(everyTenMinutes(3), values, settings));
    QCOMPARE(f.lowest, 68.0);
    QCOMPARE(f.highest, 86.0);
    QVERIFY(qAbs(f.standardDeviation - std::sqrt(100.0 / 3) * 9 / 5) < 1e-9); // a spread is only scaled
    QCOMPARE(*f.high, 77.0);
    QCOMPARE(f.excursions.at(0).extreme, 86.0);
    QVERIFY(*f.meanKinetic > f.mean);
    QCOMPARE(f.secondsAbove, qint64(600));
}

void StatisticsTest::clockSecondsIgnoreDaylightSaving()
{
    // The logger's clock runs evenly through the night the PC's clock jumps.
    const QDateTime before(QDate(2026, 3, 29), QTime(1, 50), Qt::LocalTime);
    const QDateTime after(QDate(2026, 3, 29), QTime(3, 0), Qt::LocalTime);
    QCOMPARE(*clockSecondsBetween(before, after), qint64(70 * 60));
    QVERIFY(!clockSecondsBetween(before, QDateTime()));
}

// Each logger as "name:lowest/highest/mean", or "name:" for one without temperatures.
void StatisticsTest::hottestAndColdestOfASite_data()
{
    QTest::addColumn<QStringList>("loggers");
    QTest::addColumn<QStringList>("expected"); // hottest by highest, coldest by lowest, by mean, by mean

    QTest::newRow("one each") << QStringList{"A:2/8/5", "B:1/9/6", "C:3/7/4"}
                              << QStringList{"B 9", "B 1", "B 6", "C 4"};
    QTest::newRow("ties named together, in order")
        << QStringList{"A:1/9/5", "B:1/9/5", "C:2/8/5"} << QStringList{"A,B 9", "A,B 1", "A,B,C 5", "A,B,C 5"};
    // Two means equal but for the noise of summing floats are one tie.
    QTest::newRow("a tie through rounding noise")
        << QStringList{"A:1/9/5.0000000001", "B:1/8/4.9999999999"} << QStringList{"A 9", "A,B 1", "A,B 5", "A,B 5"};
    QTest::newRow("a logger without values is left out")
        << QStringList{"A:", "B:-20/-18/-19", "C:"} << QStringList{"B -18", "B -20", "B -19", "B -19"};
    QTest::newRow("none with values") << QStringList{"A:", "B:"} << QStringList{"none", "none", "none", "none"};
}

void StatisticsTest::hottestAndColdestOfASite()
{
    QFETCH(QStringList, loggers);
    QFETCH(QStringList, expected);
    QVector<SiteLogger> site;
    QStringList without;
    for (const QString &entry : loggers) {
        SiteLogger logger;
        logger.name = entry.section(':', 0, 0);
        const QStringList figures = entry.section(':', 1).split('/', Qt::SkipEmptyParts);
        if (figures.isEmpty()) {
            without << logger.name;
        } else {
            logger.summary.temperature.samples = 10;
            logger.summary.temperature.lowest = figures.at(0).toDouble();
            logger.summary.temperature.highest = figures.at(1).toDouble();
            logger.summary.temperature.mean = figures.at(2).toDouble();
        }
        site.append(logger);
    }
    const SiteSummary summary = summariseSite(site);
    const auto text = [](const SiteExtreme &e) {
        return e.isEmpty() ? QStringLiteral("none")
                           : e.loggers.join(',') + ' ' + QString::number(std::round(e.value * 1000) / 1000);
    };
    QCOMPARE((QStringList{text(summary.hottestByHighest), text(summary.coldestByLowest), text(summary.hottestByMean),
                          text(summary.coldestByMean)}),
             expected);
    QCOMPARE(summary.withoutValues, without);
}

QTEST_APPLESS_MAIN(StatisticsTest)
#include "tst_statistics.moc"
