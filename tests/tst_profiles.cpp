/*
 * Checks the judging of temperature records against storage profiles, and the reading of such
 * profiles from JSON. Short runs of readings are turned into time-stamped series, judged under one
 * rule, and compared with the verdict, the moment of breach and the figure worked out by hand. Two
 * longer tests compare the rolling kinetic window with each window summed separately, and
 * row-by-row judging with judging the whole series. The remaining tests pin the wording of rules
 * and error messages, so a change of text there fails as much as a change of logic.
 */
#include <QtTest>

#include <cmath>

#include "data/conversions.h"
#include "data/profiles.h"
#include "data/sampleintervals.h"
#include "data/statistics.h"

namespace {

const QDateTime Start(QDate(2026, 3, 1), QTime(8, 0, 0));
// A short name for the missing-value marker, so that gaps in the data stay readable inside the
// lists of runs.
constexpr float M = missingValue;

// A series of readings: `values` repeated `count` times each, one every `spacing` seconds.
struct Run
{
    float value;
    int count;
};

// A series under construction. Both members return the series itself, so runs and gaps can be
// chained in one expression, and stamps and values grow together to keep equal lengths.
struct Series
{
    QVector<QDateTime> stamps;
    QVector<float> values;

    // Runs of readings every `spacing` seconds, after the last one or from Start.
    Series &then(const QList<Run> &runs, int spacing)
    {
        for (const Run &run : runs) {
            for (int i = 0; i < run.count; ++i) {
                // The first reading falls on Start itself, and the spacing applies from the second
                // on. A run added after a gap continues from the last stamp.
                stamps.append(stamps.isEmpty() ? Start : stamps.last().addSecs(spacing));
                values.append(run.value);
            }
        }
        return *this;
    }
    // The next reading comes `seconds` after the last, not one interval.
    Series &gap(int seconds, float value)
    {
        // Needs a series that already holds a reading, because the new time is counted from the
        // last one.
        stamps.append(stamps.last().addSecs(seconds));
        values.append(value);
        return *this;
    }
};

Series minutes(const QList<Run> &runs)
{
    // The chained call returns a reference to a temporary. Returning by value copies the series
    // before that temporary ends.
    return Series().then(runs, 60);
}

// The meaning of seconds depends on the kind: the time beyond the limit that makes a breach for
// single and cumulative rules, the window length for a kinetic mean. Zero stands for any single
// reading in the former case and for the whole range in the latter. The channel is left at its
// default, and fahrenheit tells the unit of the limit, not of the readings.
Rule rule(RuleKind kind, Comparison comparison, double limit, qint64 seconds, bool fahrenheit = false)
{
    Rule r;
    r.kind = kind;
    r.comparison = comparison;
    r.limit = limit;
    r.seconds = seconds;
    r.fahrenheit = fahrenheit;
    return r;
}

// The one rule's verdict on temperatures recorded at `interval` (the spacing shows gaps).
RuleVerdict verdictOn(const Rule &r, const Series &series, int interval)
{
    // Humidity and dew point stay empty, so this helper suits temperature rules alone.
    DataFileSamples samples;
    samples.timeStamps = series.stamps;
    samples.temperatures = series.values;
    Profile profile;
    profile.name = QStringLiteral("test");
    profile.rules = {r};
    // The interval is passed as one run starting at sample 0. It is stated rather than derived
    // from the stamps, so that a wider spacing between two stamps counts as a gap.
    const QVector<ProfileVerdict> verdicts =
        judge(samples, sampleIntervals(series.stamps, {{0, interval}}), QVector<Profile>{profile});
    // One profile with one rule went in, so the first entry of each list is the wanted verdict.
    return verdicts.first().rules.first();
}

// The mean kinetic temperature worked out by hand: ΔH/R = 10000 K.
double handKinetic(const QList<Run> &runs)
{
    double sum = 0;
    int n = 0;
    for (const Run &run : runs) {
        sum += run.count * std::exp(-10000 / (double(run.value) + 273.15));
        n += run.count;
    }
    return 10000 / -std::log(sum / n) - 273.15;
}

// Lets a table write "not breached" as -1: the result is then an invalid QDateTime, which equals
// the verdict's unset time.
QDateTime at(qint64 seconds)
{
    return seconds < 0 ? QDateTime() : Start.addSecs(seconds);
}

} // namespace

// These declarations let both types be stored in the data columns. They have to stand outside the
// unnamed namespace, at global scope.
Q_DECLARE_METATYPE(Rule)
Q_DECLARE_METATYPE(Series)

class ProfilesTest : public QObject
{
    Q_OBJECT

private slots:
    void excursionRules_data();
    void excursionRules();
    void kineticWindows_data();
    void kineticWindows();
    void rollingWindowAgreesWithEachWindowSummed();
    void streamedAndWholeAgree();
    void builtInsAsListed_data();
    void builtInsAsListed();
    void profileFiles();
    void badProfileFiles_data();
    void badProfileFiles();
};

// In each row the figure is a time in seconds: the longest excursion for a single rule, the sum of
// all of them for a cumulative one. The breach time is the moment the required time is reached,
// not the start of the excursion.
void ProfilesTest::excursionRules_data()
{
    QTest::addColumn<Rule>("rule");
    QTest::addColumn<Series>("series");
    QTest::addColumn<bool>("breached");
    QTest::addColumn<qint64>("breachAt"); // seconds from Start; -1: not breached
    QTest::addColumn<double>("figure");
    const qint64 never = -1;
    const Rule above8For1h = rule(RuleKind::Single, Comparison::Above, 8, 3600);

    // One reading every minute: a sample stands for the minute to the next.
    QTest::newRow("single, 59 min is not 60")
        << above8For1h << minutes({{5, 1}, {9, 59}, {5, 1}}) << false << never << 3540.0;
    // The excursion starts at minute 1, and its sixtieth minute ends with the reading at minute
    // 61, which is within the limit again. Reaching the time exactly already counts as a breach.
    QTest::newRow("single, 60 min, breached as it reaches them")
        << above8For1h << minutes({{5, 1}, {9, 60}, {5, 1}}) << true << 61 * 60LL << 3600.0;
    // The figure is the longer stretch alone, 2400 s, where a cumulative rule would have summed
    // both to 4800 s.
    QTest::newRow("single, two of 40 min are not one of 60")
        << above8For1h << minutes({{9, 40}, {5, 10}, {9, 40}, {5, 1}}) << false << never << 2400.0;
    // The missing row's minute is not counted, yet the excursion goes on across it.
    QTest::newRow("single, a missing value does not end it")
        << above8For1h << minutes({{5, 1}, {9, 31}, {M, 1}, {9, 29}, {5, 1}}) << true << 62 * 60LL << 3600.0;
    // A real reading of 5 °C splits the excursion, so the longer part of 31 minutes, or 1860 s, is
    // the figure.
    QTest::newRow("single, a value within does")
        << above8For1h << minutes({{9, 31}, {5, 1}, {9, 29}, {5, 1}}) << false << never << 1860.0;
    // The last reading has no successor and stands for no time, so 61 readings beyond the limit
    // make 60 minutes.
    QTest::newRow("single, still beyond at the end")
        << above8For1h << minutes({{5, 1}, {9, 61}}) << true << 61 * 60LL << 3600.0;
    // Forty minutes come from the first excursion, and the remaining twenty are reached at 40 + 10
    // + 20 = 70 minutes. The total goes on to 40 + 29 = 69 minutes, or 4140 s, since counting does
    // not stop at the breach.
    QTest::newRow("cumulative, reached in the second excursion")
        << rule(RuleKind::Cumulative, Comparison::AtLeast, 30, 3600) << minutes({{31, 40}, {20, 10}, {31, 30}}) << true
        << 70 * 60LL << 4140.0;
    // The gap of 5 h counts for twice the interval: 29 min + 2 min, then 29 min more.
    QTest::newRow("cumulative, across a gap longer than twice the interval")
        << rule(RuleKind::Cumulative, Comparison::AtLeast, 30, 3600)
        << minutes({{31, 30}}).gap(5 * 3600, 31).then({{31, 28}, {20, 1}}, 60) << true << (29 + 300 + 29) * 60LL
        << 3600.0;
    // One reading fewer after the gap gives 29 + 2 + 28 = 59 minutes. If the whole gap were
    // counted, this row would breach.
    QTest::newRow("cumulative, short of it across the gap")
        << rule(RuleKind::Cumulative, Comparison::AtLeast, 30, 3600)
        << minutes({{31, 30}}).gap(5 * 3600, 31).then({{31, 27}, {20, 1}}, 60) << false << never << 3540.0;
    QTest::newRow("equal to the limit under > is within") << above8For1h << minutes({{8, 70}}) << false << never << 0.0;
    // Seventy readings reach from minute 0 to minute 69, so the figure is 69 minutes, while the
    // breach comes at minute 60.
    QTest::newRow("equal to the limit under ≥ is beyond")
        << rule(RuleKind::Single, Comparison::AtLeast, 8, 3600) << minutes({{8, 70}}) << true << 60 * 60LL << 69 * 60.0;
    QTest::newRow("equal to the limit under ≤ is beyond")
        << rule(RuleKind::Single, Comparison::AtMost, -0.5, 3600) << minutes({{-0.5f, 61}, {2, 1}}) << true << 60 * 60LL
        << 3660.0;
    QTest::newRow("equal to the limit under < is within")
        << rule(RuleKind::Single, Comparison::Below, 2, 0) << minutes({{2, 10}}) << false << never << 0.0;
    // With no required time the breach falls on the reading itself, at minute 10, and not one
    // interval later. The figure still gives the minute that the reading stands for.
    QTest::newRow("any reading, once") << rule(RuleKind::Single, Comparison::Above, 40, 0)
                                       << minutes({{20, 10}, {40.5f, 1}, {20, 5}}) << true << 10 * 60LL << 60.0;
    // A breach can go with a figure of zero: the final reading is beyond the limit but has no
    // following one to give it a duration.
    QTest::newRow("any reading, the last one") << rule(RuleKind::Cumulative, Comparison::Below, 0, 0)
                                               << minutes({{3, 10}, {-1, 1}}) << true << 10 * 60LL << 0.0;
    QTest::newRow("only missing values") << above8For1h << minutes({{M, 90}}) << false << never << 0.0;
    // A °F file's 46.4 is 8 °C as the reading is converted: equal, not above.
    QTest::newRow("°F reading at a °C limit, >")
        << above8For1h << minutes({{fahrenheitToCelsius(46.4f), 70}}) << false << never << 0.0;
    QTest::newRow("°F reading at a °C limit, ≥")
        << rule(RuleKind::Single, Comparison::AtLeast, 8, 3600) << minutes({{fahrenheitToCelsius(46.4f), 70}}) << true
        << 60 * 60LL << 69 * 60.0;
    // The limit is given in Fahrenheit while the reading stays in Celsius, so the equality has to
    // survive the conversion of the limit as well.
    QTest::newRow("°F limit, reading equal")
        << rule(RuleKind::Single, Comparison::Above, 46.4, 0, true) << minutes({{8, 70}}) << false << never << 0.0;
    QTest::newRow("°F limit, reading above") << rule(RuleKind::Single, Comparison::Above, 46.4, 0, true)
                                             << minutes({{8, 3}, {8.1f, 1}, {8, 1}}) << true << 3 * 60LL << 60.0;
}

void ProfilesTest::excursionRules()
{
    QFETCH(Rule, rule);
    QFETCH(Series, series);
    QFETCH(bool, breached);
    QFETCH(qint64, breachAt);
    QFETCH(double, figure);
    const RuleVerdict verdict = verdictOn(rule, series, 60);
    QCOMPARE(verdict.breached, breached);
    QCOMPARE(verdict.firstBreach, at(breachAt));
    // A failed check returns from the test, so the figure is not dereferenced when it is empty.
    QVERIFY(verdict.figure);
    QCOMPARE(*verdict.figure, figure);
}

// The figure is the highest mean kinetic temperature of all windows, and the window columns tell
// where that window begins and ends. The breach time belongs to the first window past the limit,
// which may come earlier than the warmest one. With hourly readings a 24 h window holds 24
// samples, so one that starts at 12:00 after Start ends at 35:00.
void ProfilesTest::kineticWindows_data()
{
    QTest::addColumn<Rule>("rule");
    QTest::addColumn<Series>("series");
    QTest::addColumn<bool>("breached");
    QTest::addColumn<qint64>("breachAt");
    QTest::addColumn<double>("figure");
    QTest::addColumn<qint64>("windowStart");
    QTest::addColumn<qint64>("windowEnd");
    QTest::addColumn<bool>("whole"); // the range judged as one
    const qint64 h = 3600;
    // Three days at 5 °C, hourly, with six hours at 30 °C on the second.
    const Series spell = Series().then({{5, 30}, {30, 6}, {5, 36}}, 3600);
    // A 24 h window that holds the whole spell has 18 readings at 5 °C and 6 at 30 °C.
    const double spellWindow = handKinetic({{5, 18}, {30, 6}});

    // The first whole window ends at 23:00 (24 samples); the one ending at 31:00 is the first to
    // hold two hours of the spell, the one from 12:00 to 35:00 the first to hold it all.
    QTest::newRow("24 h windows, the spell in them")
        << rule(RuleKind::KineticMean, Comparison::AtMost, 12, 24 * h) << spell << true << 31 * h << spellWindow
        << 12 * h << 35 * h << false;
    // The warmest window comes to about 18.996 °C, so the limit of 19 lies only a few thousandths
    // above it.
    QTest::newRow("24 h windows, within the limit")
        << rule(RuleKind::KineticMean, Comparison::AtMost, 19, 24 * h) << spell << false << -1LL << spellWindow
        << 12 * h << 35 * h << false;
    // A window with a single warm hour reaches about 9.47 °C, just past the limit of 9.4. The
    // first window to hold that hour runs from hour 7 to hour 30.
    QTest::newRow("24 h windows, all 5 °C but one hour")
        << rule(RuleKind::KineticMean, Comparison::Below, 9.4, 24 * h)
        << Series().then({{5, 30}, {30, 1}, {5, 30}}, 3600) << true << 30 * h << handKinetic({{5, 23}, {30, 1}})
        << 7 * h << 30 * h << false;
    // Windows that leave the spell out are colder: the windows of day 3 hold none of it.
    QTest::newRow("6 h windows, the warmest holds the spell alone")
        << rule(RuleKind::KineticMean, Comparison::AtMost, 29, 6 * h) << spell << true << 35 * h << 30.0 << 30 * h
        << 35 * h << false;
    // Over the full three days the six warm hours among 72 give about 12.4 °C. That is within 13
    // here and beyond 12 in the next row.
    QTest::newRow("whole range dilutes the spell")
        << rule(RuleKind::KineticMean, Comparison::AtMost, 13, 0) << spell << false << -1LL
        << handKinetic({{5, 66}, {30, 6}}) << 0LL << 71 * h << true;
    // The mean of the whole range is known once the last reading is in, so the breach is dated at
    // hour 71 and not at the spell.
    QTest::newRow("whole range beyond its limit")
        << rule(RuleKind::KineticMean, Comparison::AtMost, 12, 0) << spell << true << 71 * h
        << handKinetic({{5, 66}, {30, 6}}) << 0LL << 71 * h << true;
    // The record covers three days and the window thirty, so no full window exists. The range is
    // judged as one, and the verdict says so.
    QTest::newRow("shorter than its window: judged whole")
        << rule(RuleKind::KineticMean, Comparison::AtMost, 25, 30 * 24 * h) << spell << false << -1LL
        << handKinetic({{5, 66}, {30, 6}}) << 0LL << 71 * h << true;
    // Missing rows keep their place in the window but not in the mean: the window from hour 12 to
    // 35 still spans 24 rows and averages 22 readings. The second valid warm reading, at hour 32,
    // causes the breach.
    QTest::newRow("missing values are left out")
        << rule(RuleKind::KineticMean, Comparison::AtMost, 12, 24 * h)
        << Series().then({{5, 30}, {30, 1}, {M, 1}, {30, 1}, {M, 1}, {30, 2}, {5, 36}}, 3600) << true << 32 * h
        << handKinetic({{5, 18}, {30, 4}}) << 12 * h << 35 * h << false;
    // 66.2 °F is 19 °C, so the outcome must match the row with that limit in Celsius.
    QTest::newRow("°F limit") << rule(RuleKind::KineticMean, Comparison::AtMost, 66.2, 24 * h, true) << spell << false
                              << -1LL << spellWindow << 12 * h << 35 * h << false;
}

void ProfilesTest::kineticWindows()
{
    QFETCH(Rule, rule);
    QFETCH(Series, series);
    QFETCH(bool, breached);
    QFETCH(qint64, breachAt);
    QFETCH(double, figure);
    QFETCH(qint64, windowStart);
    QFETCH(qint64, windowEnd);
    QFETCH(bool, whole);
    const RuleVerdict verdict = verdictOn(rule, series, 3600);
    QCOMPARE(verdict.wholeRange, whole);
    QCOMPARE(verdict.breached, breached);
    QCOMPARE(verdict.firstBreach, at(breachAt));
    QVERIFY(verdict.figure);
    // Compared with a tolerance, because the rolling sum adds the terms in another order than the
    // hand calculation and the last digits may differ.
    QVERIFY2(std::abs(*verdict.figure - figure) < 1e-9, qPrintable(QString::number(*verdict.figure, 'g', 12)));
    QCOMPARE(verdict.windowStart, at(windowStart));
    QCOMPARE(verdict.windowEnd, at(windowEnd));
}

// Slid over many windows, with their sums worked out afresh now and then, the rolling window
// still gives every window's own mean kinetic temperature.
void ProfilesTest::rollingWindowAgreesWithEachWindowSummed()
{
    Series series;
    for (int i = 0; i < 3000; ++i) {
        // One row in 97 is missing, so no window of 90 rows holds more than one gap. The two waves
        // of different length make the means rise and fall many times.
        const float value = i % 97 == 0 ? M : float(10 + 12 * std::sin(i * 0.013) + 3 * std::sin(i * 0.41));
        series.then({{value, 1}}, 60);
    }
    const int window = 90; // samples
    double highest = -INFINITY;
    int highestEnd = -1;
    // The first full window ends at index 89. Each window is cut out and averaged from scratch,
    // which is slow but carries no rounding error from one window to the next.
    for (int end = window - 1; end < series.values.size(); ++end) {
        // The plain comparison relies on the missing marker being an ordinary number, as a NaN
        // would not compare equal to itself.
        if (series.values.at(end) == M)
            continue; // a window ends at a sample
        const std::optional<double> mkt = meanKineticTemperature(series.values.mid(end - window + 1, window));
        // The small margin keeps the earlier window when two means differ by rounding alone.
        if (mkt && *mkt > highest + 1e-12) {
            highest = *mkt;
            highestEnd = end;
        }
    }
    // The readings stay below 25 °C, so a limit of 100 is not passed and the test is about the
    // figure and its window. Ninety samples at 60 s make a window of 5400 s.
    const RuleVerdict verdict =
        verdictOn(rule(RuleKind::KineticMean, Comparison::AtMost, 100, window * 60), series, 60);
    QVERIFY(verdict.figure);
    QVERIFY2(std::abs(*verdict.figure - highest) < 1e-9, qPrintable(QString::number(*verdict.figure - highest)));
    QCOMPARE(verdict.windowEnd, series.stamps.at(highestEnd));
    // The window includes both ends, so its first sample is 89 places before its last.
    QCOMPARE(verdict.windowStart, series.stamps.at(highestEnd - window + 1));
}

// Fed a row at a time the judge gives what it gives on the whole series, on every channel.
void ProfilesTest::streamedAndWholeAgree()
{
    DataFileSamples samples;
    for (int i = 0; i < 5000; ++i) {
        // After row 2500 the clock jumps two hours further, so both ways of judging have to treat
        // a gap alike.
        samples.timeStamps.append(Start.addSecs(60LL * i + (i > 2500 ? 7200 : 0)));
        // The peaks of 11 °C stay above 8 °C for over three hours at a time, enough to breach a
        // built-in rule that allows one hour.
        samples.temperatures.append(i % 301 == 0 ? M : float(5 + 6 * std::sin(i * 0.01)));
        samples.humidities.append(float(60 + 30 * std::sin(i * 0.02)));
        samples.dewPoints.append(float(2 + 6 * std::sin(i * 0.01)));
    }
    Profile humid;
    humid.name = QStringLiteral("humid");
    humid.rules = {rule(RuleKind::Cumulative, Comparison::Above, 80, 3600)};
    // The helper makes temperature rules, so the channel is set afterwards. The built-in profiles
    // judge temperature, and this extra one brings in the other two channels.
    humid.rules[0].channel = RuleChannel::Humidity;
    humid.rules.append(rule(RuleKind::Single, Comparison::AtLeast, 7, 1800));
    humid.rules[1].channel = RuleChannel::DewPoint;
    const QVector<Profile> profiles = builtInProfiles() + QVector<Profile>{humid};
    const IntervalRuns intervals = sampleIntervals(samples.timeStamps, {{0, 60}});
    // Here the intervals are passed as runs over the whole series, while the streamed judge gets
    // the interval with each row.
    const QVector<ProfileVerdict> whole = judge(samples, intervals, profiles);

    ProfileJudge streamed(profiles);
    for (int i = 0; i < samples.timeStamps.size(); ++i) {
        streamed.add(samples.timeStamps.at(i), samples.temperatures.at(i), samples.humidities.at(i),
                     samples.dewPoints.at(i), 60);
    }
    // Results are taken after the last row, because rules on the whole range and excursions still
    // open at the end depend on it.
    const QVector<ProfileVerdict> rows = streamed.finish();
    QCOMPARE(rows.size(), whole.size());
    bool anyBreach = false;
    for (int p = 0; p < whole.size(); ++p) {
        QCOMPARE(rows.at(p).pass, whole.at(p).pass);
        // Comparing the finished texts covers the details that a verdict reports without naming
        // every field.
        QCOMPARE(profileVerdictText(rows.at(p), false), profileVerdictText(whole.at(p), false));
        anyBreach = anyBreach || !whole.at(p).pass;
    }
    // Without a breach, two judges that pass everything would agree as well. The last profile is
    // the one with the humidity and dew point rules, which must fail on this data.
    QVERIFY(anyBreach);
    QVERIFY(!whole.last().pass);
}

// Pins the limits and times of every built-in profile through their wording. Durations are written
// in the unit that suits them, so fifteen minutes, 24 hours and 30 days appear as 15 min, 24 h and
// 30 d.
void ProfilesTest::builtInsAsListed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("rules");
    QTest::newRow("vaccine-shipping") << "vaccine-shipping"
                                      << QStringList{"temperature ≥ 45 °C for 1 h at a stretch",
                                                     "temperature ≥ 30 °C for 10 h in total",
                                                     "temperature ≤ -0.5 °C for 1 h at a stretch"};
    QTest::newRow("refrigerator") << "refrigerator"
                                  << QStringList{"temperature > 8 °C for 1 h at a stretch",
                                                 "temperature < 2 °C for 15 min at a stretch"};
    QTest::newRow("freezer") << "freezer" << QStringList{"temperature > -15 °C for 1 h at a stretch"};
    QTest::newRow("controlled-room") << "controlled-room"
                                     << QStringList{"mean kinetic temperature of every 30 d ≤ 25 °C",
                                                    "temperature > 30 °C for 24 h in total",
                                                    "temperature > 40 °C at any reading"};
    QTest::newRow("controlled-cold") << "controlled-cold"
                                     << QStringList{"mean kinetic temperature of every 24 h ≤ 8 °C",
                                                    "temperature > 15 °C at any reading",
                                                    "temperature < 0 °C at any reading"};
}

void ProfilesTest::builtInsAsListed()
{
    QFETCH(QString, name);
    QFETCH(QStringList, rules);
    const std::optional<Profile> profile = builtInProfile(name);
    QVERIFY(profile);
    QStringList texts;
    for (const Rule &r : profile->rules)
        texts.append(ruleText(r));
    QCOMPARE(texts, rules);
    QCOMPARE(profile->activationEnergy, DefaultActivationEnergy);
    // The count matches the rows above, so a profile added without a row here makes the test fail.
    QCOMPARE(builtInProfiles().size(), 5);
}

// Reads two profiles with both spellings of the comparison signs, a channel other than
// temperature, a unit and an activation energy. The resulting rules are checked through their
// text.
void ProfilesTest::profileFiles()
{
    QString error;
    const std::optional<QVector<Profile>> read = readProfiles(R"([
        {"name": "blood-bank", "description": "whole blood, 2-6 °C",
         "rules": [{"kind": "single", "comparison": ">", "limit": 6, "minutes": 30},
                   {"kind": "cumulative", "channel": "humidity", "comparison": ">=", "limit": 85, "minutes": 90},
                   {"kind": "mkt", "comparison": "≤", "limit": 5, "hours": 24}]},
        {"name": "warehouse", "unit": "°F", "activationEnergy": 60,
         "rules": [{"kind": "single", "comparison": "<=", "limit": 35.6}]}
    ])",
                                                              error);
    QVERIFY2(read, qPrintable(error));
    QCOMPARE(read->size(), 2);
    const Profile &blood = read->at(0);
    QCOMPARE(blood.name, QString("blood-bank"));
    QCOMPARE(blood.description, QString("whole blood, 2-6 °C"));
    QStringList texts;
    for (const Profile &profile : *read) {
        for (const Rule &r : profile.rules)
            texts.append(ruleText(r));
    }
    // Ninety minutes are not rounded to hours, and >= from the file is shown as ≥. The last rule
    // names no time and so applies at any reading, with its limit in the unit of its profile.
    QCOMPARE(texts,
             (QStringList{"temperature > 6 °C for 30 min at a stretch", "humidity ≥ 85 % for 90 min in total",
                          "mean kinetic temperature of every 24 h ≤ 5 °C", "temperature ≤ 35.6 °F at any reading"}));
    QCOMPARE(read->at(1).activationEnergy, 60.0);
    // One profile alone, not in an array.
    const std::optional<QVector<Profile>> one =
        readProfiles(R"({"name": "x", "rules": [{"kind": "mkt", "comparison": "<", "limit": 25}]})", error);
    QVERIFY2(one && one->size() == 1, qPrintable(error));
    // A kinetic rule without hours covers the whole range.
    QCOMPARE(ruleText(one->first().rules.first()), QString("mean kinetic temperature of the whole range < 25 °C"));
}

// Each row breaks one thing in an otherwise valid profile and expects the exact message. Once the
// profile and rule are known the message names them, with rules counted from 1.
void ProfilesTest::badProfileFiles_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");
    // A valid rule list shared by the rows that test a profile's own fields, so that the rules
    // cannot be the cause of the error.
    const QByteArray rules = R"("rules": [{"kind": "single", "comparison": ">", "limit": 8}])";
    // The middle part of this message is the wording of Qt's JSON parser, followed by the position
    // at which it stopped.
    QTest::newRow("not JSON") << QByteArray("{name") << "not JSON: unterminated object at byte 2";
    QTest::newRow("no profile") << QByteArray("[]") << "holds no profile";
    QTest::newRow("no name") << "{" + rules + "}"
                             << "a profile needs a 'name'";
    // An unknown field is refused rather than ignored, so a misspelt name cannot quietly leave a
    // setting out.
    QTest::newRow("unknown field") << R"({"name": "a", "limits": 3, )" + rules + "}"
                                   << "unknown field 'limits'";
    QTest::newRow("no rules") << QByteArray(R"({"name": "a", "rules": []})")
                              << "profile a: 'rules' needs at least one rule";
    QTest::newRow("unit") << R"({"name": "a", "unit": "K", )" + rules + "}"
                          << "profile a: 'unit' is °C or °F";
    // Zero is excluded and 1000 still allowed, as the message states.
    QTest::newRow("energy") << R"({"name": "a", "activationEnergy": 0, )" + rules + "}"
                            << "profile a: 'activationEnergy' is above 0 and at most 1000 kJ/mol";
    QTest::newRow("kind") << QByteArray(R"({"name": "a", "rules": [{"kind": "max", "comparison": ">", "limit": 8}]})")
                          << "profile a: rule 1 needs a 'kind': single, cumulative or mkt";
    QTest::newRow("comparison") << QByteArray(
        R"({"name": "a", "rules": [{"kind": "single", "comparison": "=>", "limit": 8}]})")
                                << "profile a: rule 1 needs a 'comparison': >, >=, <, <= (or ≥, ≤)";
    QTest::newRow("limit") << QByteArray(R"({"name": "a", "rules": [{"kind": "single", "comparison": ">"}]})")
                           << "profile a: rule 1 'limit' needs a number";
    // The number is valid JSON and finite, so it is the range check that must refuse it.
    QTest::newRow("limit out of range") << QByteArray(
        R"({"name": "a", "rules": [{"kind": "single", "comparison": ">", "limit": -1e300}]})")
                                        << "profile a: rule 1 needs a 'limit' from -1000 to 1000";
    QTest::newRow("negative minutes") << QByteArray(
        R"({"name": "a", "rules": [{"kind": "single", "comparison": ">", "limit": 8, "minutes": -1}]})")
                                      << "profile a: rule 1 needs 'minutes' from 0 to 1000000";
    // Kinetic rules take their window in hours and excursion rules their time in minutes. The
    // wrong field gets its own message rather than the one for unknown fields.
    QTest::newRow("window in minutes") << QByteArray(
        R"({"name": "a", "rules": [{"kind": "mkt", "comparison": "<=", "limit": 8, "minutes": 60}]})")
                                       << "profile a: rule 1 gives its window in 'hours'";
    // A kinetic mean is judged by its warmest window, so it can be given an upper limit but not a
    // lower one.
    QTest::newRow("mkt from below") << QByteArray(
        R"({"name": "a", "rules": [{"kind": "mkt", "comparison": ">", "limit": 8}]})")
                                    << "profile a: rule 1 bounds a mean kinetic temperature from below: use <= or <";
    QTest::newRow("mkt of humidity") << QByteArray(
        R"({"name": "a", "rules": [{"kind": "mkt", "channel": "humidity", "comparison": "<", "limit": 8}]})")
                                     << "profile a: rule 1 is a mean kinetic temperature of a channel other than "
                                        "temperature";
    // The first rule is valid, which shows that checking goes on to later rules and that the
    // message carries the right number.
    QTest::newRow("second rule unknown field")
        << QByteArray(R"({"name": "a", "rules": [{"kind": "single", "comparison": ">", "limit": 8},)"
                      R"( {"kind": "single", "comparison": ">", "limit": 8, "minute": 5}]})")
        << "profile a: rule 2 has an unknown field 'minute'";
}

void ProfilesTest::badProfileFiles()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);
    QString reason;
    QVERIFY(!readProfiles(json, reason));
    // The message is compared in full, so any rewording in the reader needs the same change in the
    // table.
    QCOMPARE(reason, error);
}

// Nothing here opens a window, so the tests run without a graphical application.
QTEST_GUILESS_MAIN(ProfilesTest)
#include "tst_profiles.moc"
