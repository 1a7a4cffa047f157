/*
 * Tests the judging of samples against alarm limits and profile rules, without a window or a
 * logger. Helpers turn readable limits into a Configuration and plain lists of values into a
 * recording with a sample every ten minutes. The breaches found are compared as the texts they are
 * told in. A BreachWatch is also fed one sample at a time, where the state it keeps between
 * samples decides whether a breach begins or goes on. Two further tests hold the breaches against
 * the recording summary, so that both ways of judging stay in agreement.
 */
#include <QtTest>

#include <cmath>
#include <optional>

#include "data/breachwatch.h"
#include "data/conversions.h"
#include "data/datafile.h"
#include "data/loggeddata.h"
#include "data/recordingsummary.h"

namespace {

// In UTC, so that adding seconds never crosses a clock change and the expected times can be
// counted off by hand: sample i is at 14:00 plus ten minutes times i.
const QDateTime Start(QDate(2026, 3, 1), QTime(14, 0, 0), Qt::UTC);
constexpr float M = missingValue;
// Marks a limit as unset. Zero would not do, as it is a possible temperature limit.
constexpr int None = -1000;

// The page's limits: whole numbers of the page's unit, None for "disabled".
struct Limits
{
    int temperatureHigh = None;
    int temperatureLow = None;
    int humidityHigh = None;
    int humidityLow = None;
};

// Turns limits into the configuration's thresholds, which count down from a top value and keep 0
// for "disabled". With a top of 81, a limit of 8 °C becomes 73; with 177, a limit of 46 °F becomes
// 131; a humidity limit of 80 % becomes 101 - 80 = 21.
Configuration page(const Limits &limits, bool fahrenheit)
{
    Configuration c;
    c.fahrenheit = fahrenheit;
    // Has to match the 600 seconds between samples in recording(), because rules of a duration add
    // up the time each reading stands for.
    c.loggingInterval = 4; // 10 min
    const int top = fahrenheit ? 177 : 81;
    c.temperatureAlarmThresholdHigh = limits.temperatureHigh == None ? 0 : top - limits.temperatureHigh;
    c.temperatureAlarmThresholdLow = limits.temperatureLow == None ? 0 : top - limits.temperatureLow;
    c.humidityAlarmThresholdHigh = limits.humidityHigh == None ? 0 : 101 - limits.humidityHigh;
    c.humidityAlarmThresholdLow = limits.humidityLow == None ? 0 : 101 - limits.humidityLow;
    return c;
}

// Samples ten minutes apart from Start; humidity missing where none is given.
LoggedData recording(const QVector<float> &temperatures, const QVector<float> &humidities = {})
{
    LoggedData data;
    for (int i = 0; i < temperatures.size(); ++i) {
        const float t = temperatures.at(i);
        // A humidity list shorter than the temperatures, or an empty one, is filled up with
        // missing values.
        const float h = humidities.value(i, M);
        // The dew point needs both values, so it is missing as soon as either of them is.
        data.appendSample(Start.addSecs(600 * i), t, h, t == M || h == M ? M : dewPoint(t, h));
    }
    return data;
}

// Builds a profile of a single rule; the fields of Rule not set here keep their defaults. The rows
// below pass 0 seconds for rules that look at any reading or at the whole range.
Profile profile(const QString &name, RuleKind kind, Comparison comparison, double limit, qint64 seconds)
{
    Rule rule;
    rule.kind = kind;
    rule.comparison = comparison;
    rule.limit = limit;
    rule.seconds = seconds;
    return {name, QString(), DefaultActivationEnergy, {rule}};
}

// Comparing texts checks the rule, the limit, the time, the value and the unit of a breach in one
// go.
QStringList texts(const QList<Breach> &breaches)
{
    QStringList lines;
    for (const Breach &breach : breaches)
        lines.append(breachText(breach));
    return lines;
}

} // namespace

// Lets the test tables below hold this type in a column and fetch it again.
Q_DECLARE_METATYPE(QVector<float>)
Q_DECLARE_METATYPE(Limits)
Q_DECLARE_METATYPE(QVector<Profile>)

class BreachWatchTest : public QObject
{
    Q_OBJECT

private slots:
    void breachesOfARecording_data();
    void breachesOfARecording();
    void liveSamplesOneAtATime();
    void agreesWithTheStatisticsExcursions_data();
    void agreesWithTheStatisticsExcursions();
    void breachesOfProfiles_data();
    void breachesOfProfiles();
    void liveSamplesReachingADuration();
    void agreesWithTheVerdicts();
};

void BreachWatchTest::breachesOfARecording_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("fahrenheit");
    QTest::addColumn<Limits>("limits");
    QTest::addColumn<QVector<float>>("temperatures"); // °C, whatever the page's unit
    QTest::addColumn<QVector<float>>("humidities");
    QTest::addColumn<QStringList>("breaches");

    const Limits fridge{8, 2, None, None};
    QTest::newRow("no limits") << 1 << false << Limits{} << QVector<float>{-20, 5, 60} << QVector<float>{0, 100, 50}
                               << QStringList();
    QTest::newRow("within") << 1 << false << fridge << QVector<float>{2.1f, 5, 7.9f} << QVector<float>{}
                            << QStringList();
    // The comparison is strict: 8 against a high limit of 8, 2 against a low one of 2, and
    // likewise for humidity, all count as within.
    QTest::newRow("at the limits: not a breach")
        << 1 << false << Limits{8, 2, 80, 30} << QVector<float>{8, 5, 2} << QVector<float>{80, 50, 30} << QStringList();
    // The excursion is told once, at its first sample with that sample's value. The higher 9.5
    // after it changes nothing.
    QTest::newRow("beyond the high limit")
        << 1 << false << fridge << QVector<float>{5, 9.2f, 9.5f, 6} << QVector<float>{}
        << QStringList{"temperature above the high alarm limit 8 °C at 2026-03-01 14:10:00: 9.20 °C"};
    // Told with the decimals it takes not to read as the limit itself.
    QTest::newRow("just beyond the limits")
        << 1 << false << fridge << QVector<float>{8.004f, 5, 1.99999f} << QVector<float>{}
        << QStringList{"temperature above the high alarm limit 8 °C at 2026-03-01 14:00:00: 8.004 °C",
                       "temperature below the low alarm limit 2 °C at 2026-03-01 14:20:00: 1.99999 °C"};
    // -0.25 continues what 1.5 began, so the breach keeps the time and the value of 1.5.
    QTest::newRow("beyond the low limit")
        << 1 << false << fridge << QVector<float>{3, 1.5f, -0.25f, 3} << QVector<float>{}
        << QStringList{"temperature below the low alarm limit 2 °C at 2026-03-01 14:10:00: 1.50 °C"};
    // The 8 in the middle is on the limit and so within it. It ends the first excursion, and 9.5
    // begins a second.
    QTest::newRow("back within, then beyond again")
        << 1 << false << fridge << QVector<float>{9, 8, 9.5f} << QVector<float>{}
        << QStringList{"temperature above the high alarm limit 8 °C at 2026-03-01 14:00:00: 9.00 °C",
                       "temperature above the high alarm limit 8 °C at 2026-03-01 14:20:00: 9.50 °C"};
    // No sample within the limits lies between the two. Each limit keeps its own excursion, so the
    // low one begins as the high one ends.
    QTest::newRow("from above straight to below")
        << 1 << false << fridge << QVector<float>{9, 1} << QVector<float>{}
        << QStringList{"temperature above the high alarm limit 8 °C at 2026-03-01 14:00:00: 9.00 °C",
                       "temperature below the low alarm limit 2 °C at 2026-03-01 14:10:00: 1.00 °C"};
    // A missing value neither ends an excursion nor begins one, as in the statistics.
    QTest::newRow("missing values")
        << 1 << false << fridge << QVector<float>{M, 9, M, 9.5f, 5, M, 9.1f} << QVector<float>{}
        << QStringList{"temperature above the high alarm limit 8 °C at 2026-03-01 14:10:00: 9.00 °C",
                       "temperature above the high alarm limit 8 °C at 2026-03-01 15:00:00: 9.10 °C"};
    // Only the 5 is left to judge, and it is within the limits.
    QTest::newRow("not a number is missing")
        << 1 << false << fridge << QVector<float>{float(std::nan("")), 5} << QVector<float>{} << QStringList();
    // 46 °F is 7.78 °C: a reading of exactly that, stored in °C, is at the limit, not beyond it.
    QTest::newRow("°F page") << 1 << true << Limits{46, 35, None, None} << QVector<float>{fahrenheitToCelsius(46), 9, 1}
                             << QVector<float>{}
                             << QStringList{
                                    "temperature above the high alarm limit 46 °F at 2026-03-01 14:10:00: 48.20 °F",
                                    "temperature below the low alarm limit 35 °F at 2026-03-01 14:20:00: 33.80 °F"};
    // At 14:10 both channels go beyond at once; the temperature is told before the humidity.
    QTest::newRow("humidity, beside the temperature at the same time")
        << 1 << false << Limits{25, None, 80, 30} << QVector<float>{20, 26, 20} << QVector<float>{50, 85.5f, 29}
        << QStringList{"temperature above the high alarm limit 25 °C at 2026-03-01 14:10:00: 26.00 °C",
                       "humidity above the high alarm limit 80 % at 2026-03-01 14:10:00: 85.50 %",
                       "humidity below the low alarm limit 30 % at 2026-03-01 14:20:00: 29.00 %"};
    // The values of 90 and 10 would break both humidity limits, but the model number 2 takes them
    // out of the judging.
    QTest::newRow("a temperature-only logger has no humidity to judge")
        << 2 << false << Limits{25, None, 80, 30} << QVector<float>{20, 20} << QVector<float>{90, 10} << QStringList();
}

void BreachWatchTest::breachesOfARecording()
{
    QFETCH(int, model);
    QFETCH(bool, fahrenheit);
    QFETCH(Limits, limits);
    QFETCH(QVector<float>, temperatures);
    QFETCH(QVector<float>, humidities);
    QFETCH(QStringList, breaches);

    QCOMPARE(texts(alarmLimitBreaches(recording(temperatures, humidities), page(limits, fahrenheit), model)), breaches);
}

void BreachWatchTest::liveSamplesOneAtATime()
{
    // The watch gets its rules once and keeps the state of every excursion between the calls to
    // add(), so the samples have to come in order of time.
    BreachWatch watch(alarmLimitRules(page(Limits{8, 2, 80, None}, false), 1));
    struct Step
    {
        float temperature;
        float humidity;
        int breaches; // that begin at this sample
        bool temperatureBeyond;
        bool humidityBeyond;
    };
    // 9 begins the temperature's excursion and 85 the humidity's. The missing pair leaves both
    // open, so the next sample beyond begins nothing new. The 7 with 50 % closes both, and the
    // last 9 counts as a new breach.
    const QList<Step> steps{
        {5, 50, 0, false, false},  {9, 50, 1, true, false},  {9.5f, 85, 1, true, true}, {M, M, 0, true, true},
        {9.1f, 85, 0, true, true}, {7, 50, 0, false, false}, {9, 50, 1, true, false},
    };
    for (int i = 0; i < steps.size(); ++i) {
        const Step &step = steps.at(i);
        BreachSample sample;
        sample.stamp = Start.addSecs(60 * i);
        sample.temperature = step.temperature;
        sample.humidity = step.humidity;
        sample.intervalSeconds = 60;
        const QList<Breach> breaches = watch.add(sample);
        QVERIFY2(breaches.size() == step.breaches, qPrintable(QString("sample %1").arg(i)));
        // A plain limit is broken by the reading itself, so the breach carries the time of the
        // sample just added.
        for (const Breach &breach : breaches)
            QCOMPARE(breach.at, sample.stamp);
        QVERIFY2(watch.beyond(BreachChannel::Temperature) == step.temperatureBeyond, qPrintable(QString::number(i)));
        QVERIFY2(watch.beyond(BreachChannel::Humidity) == step.humidityBeyond, qPrintable(QString::number(i)));
        QVERIFY(!watch.beyond(BreachChannel::DewPoint));
    }
    // A watch made without rules has nothing to judge by, whatever the values are.
    QVERIFY(BreachWatch().add(BreachSample{Start, 100, 100, 50, 60}).isEmpty());
}

void BreachWatchTest::agreesWithTheStatisticsExcursions_data()
{
    QTest::addColumn<bool>("fahrenheit");
    QTest::newRow("°C") << false;
    QTest::newRow("°F") << true;
}

// Every excursion the statistics count is one breach at its start: the two judge alike.
void BreachWatchTest::agreesWithTheStatisticsExcursions()
{
    QFETCH(bool, fahrenheit);
    // A day and a half wavering about the limits, readings on them and missing ones among them.
    QVector<float> temperatures;
    QVector<float> humidities;
    // Converted just as a °F reading stored in °C would be, so that rounding at the limit is put
    // to the test too.
    const float high = fahrenheit ? fahrenheitToCelsius(68) : 20;
    // The temperature swings between about 6 and 22 °C and the humidity between 25 and 85 %, so
    // both cross their upper and their lower limits several times.
    for (int i = 0; i < 200; ++i) {
        float t = float(14 + 7 * std::sin(i / 9.0) + 0.8 * std::sin(i * 1.7));
        // Every thirteenth reading lies exactly on the high limit, where a strict and a loose
        // comparison would count different excursions. At some places the line below then replaces
        // it with a missing value.
        if (i % 13 == 0)
            t = high;
        temperatures.append(i % 17 == 3 ? M : t);
        humidities.append(i % 19 == 4 ? M : float(55 + 30 * std::cos(i / 11.0)));
    }
    const Limits limits = fahrenheit ? Limits{68, 46, 80, 30} : Limits{20, 8, 80, 30};
    const Configuration c = page(limits, fahrenheit);
    const LoggedData data = recording(temperatures, humidities);
    const QList<Breach> breaches = alarmLimitBreaches(data, c, 1);

    DataFileContents file;
    file.model = 1;
    file.configuration = c;
    file.samples = dataFileSamples(data);
    // With no limits in the options, the summary takes those of the file's configuration, which
    // are the ones the breaches were judged by.
    const RecordingSummary summary = summariseRecording(file, SummaryOptions());
    // Index 0 collects the temperature's breaches and index 1 the humidity's, in the same order as
    // the channels below.
    QList<QDateTime> starts[2];
    for (const Breach &breach : breaches)
        starts[breach.channel == BreachChannel::Humidity ? 1 : 0].append(breach.at);
    const ChannelStatistics *channels[2] = {&summary.temperature, &summary.humidity};
    for (int channel = 0; channel < 2; ++channel) {
        QList<QDateTime> expected;
        for (const Excursion &excursion : channels[channel]->excursions)
            expected.append(excursion.start);
        // Guards against agreement on nothing: two empty lists would be equal as well.
        QVERIFY(expected.size() >= 5);
        QCOMPARE(starts[channel], expected);
    }
}

void BreachWatchTest::breachesOfProfiles_data()
{
    QTest::addColumn<QVector<Profile>>("profiles");
    QTest::addColumn<bool>("fahrenheit");
    QTest::addColumn<QVector<float>>("temperatures"); // ten minutes apart, °C
    QTest::addColumn<QStringList>("breaches");

    const QVector<Profile> fridge{*builtInProfile("refrigerator")};
    const QString above = "profile refrigerator: temperature > 8 °C for 1 h at a stretch at ";
    // Each reading holds ten minutes: five beyond stand for 50 minutes, six for the hour.
    QTest::newRow("50 minutes beyond") << fridge << false << QVector<float>{5, 9, 9, 9, 9, 9, 5} << QStringList();
    // The six readings beyond run from 14:10 to 15:00, and the last of them holds until 15:10,
    // when the hour is full. The value told is that sixth reading, not the peak of 9.5 before it
    // nor the 5 stamped 15:10.
    QTest::newRow("an hour beyond") << fridge << false << QVector<float>{5, 9, 9, 9, 9, 9.5f, 9, 5}
                                    << QStringList{above + "2026-03-01 15:10:00: 9.00 °C"};
    // The 8 at 15:00 ends the first excursion, so the count starts anew at 15:10 and reaches its
    // hour at 16:10.
    QTest::newRow("each excursion of an hour")
        << fridge << false << QVector<float>{9, 9, 9, 9, 9, 9, 8, 9, 9, 9, 9, 9, 9, 9}
        << QStringList{above + "2026-03-01 15:00:00: 9.00 °C", above + "2026-03-01 16:10:00: 9.00 °C"};
    // The missing reading adds no time. Six readings beyond are needed beside it, and the sixth,
    // at 15:00, fills the hour at 15:10.
    QTest::newRow("a missing value does not end it") << fridge << false << QVector<float>{9, 9, M, 9, 9, 9, 9, 9}
                                                     << QStringList{above + "2026-03-01 15:10:00: 9.00 °C"};
    // Only the value follows the page's unit, 9 °C being 48.2 °F. The rule's text keeps the unit
    // of the profile.
    QTest::newRow("°F page") << fridge << true << QVector<float>{9, 9, 9, 9, 9, 9, 9}
                             << QStringList{above + "2026-03-01 15:00:00: 48.20 °F"};
    QTest::newRow("the alarm limits do not count beside profiles")
        << QVector<Profile>{*builtInProfile("freezer")} << false << QVector<float>{-20, -25, -20} << QStringList();

    // A cumulative rule is breached once, when its total is reached.
    QTest::newRow("cumulative across excursions")
        << QVector<Profile>{profile("warm", RuleKind::Cumulative, Comparison::AtLeast, 30, 1800)} << false
        << QVector<float>{30, 20, 31, 20, 32, 20, 33, 20}
        << QStringList{"profile warm: temperature ≥ 30 °C for 30 min in total at 2026-03-01 14:50:00: 32.00 °C"};
    // 40 is not above 40. The excursion from 40.5 to 41 is told once, 39 ends it, and 40.002
    // begins another, told with enough decimals to differ from the limit.
    QTest::newRow("any reading beyond")
        << QVector<Profile>{profile("hot", RuleKind::Single, Comparison::Above, 40, 0)} << false
        << QVector<float>{40, 40.5f, 41, 39, 40.002f}
        << QStringList{"profile hot: temperature > 40 °C at any reading at 2026-03-01 14:10:00: 40.50 °C",
                       "profile hot: temperature > 40 °C at any reading at 2026-03-01 14:40:00: 40.002 °C"};
    // The whole range is judged once it is all there: at its last sample.
    QTest::newRow("mean kinetic temperature of the whole range")
        << QVector<Profile>{profile("room", RuleKind::KineticMean, Comparison::AtMost, 25, 0)} << false
        << QVector<float>{26, 27, 26}
        << QStringList{"profile room: mean kinetic temperature of the whole range ≤ 25 °C at 2026-03-01 14:20:00: "
                       "26.35 °C"};
    // The first window beyond holds 5, 5 and 12. Their plain mean is 7.33, but the kinetic mean
    // weighs the warm reading more and comes to 8.03. Each later window stays above 8, so there is
    // no second breach.
    QTest::newRow("a window's mean kinetic temperature")
        << QVector<Profile>{profile("cold", RuleKind::KineticMean, Comparison::AtMost, 8, 1800)} << false
        << QVector<float>{5, 5, 5, 12, 12, 12, 5, 12, 12, 12}
        << QStringList{"profile cold: mean kinetic temperature of every 30 min ≤ 8 °C at 2026-03-01 14:30:00: "
                       "8.03 °C"};
}

void BreachWatchTest::breachesOfProfiles()
{
    QFETCH(QVector<Profile>, profiles);
    QFETCH(bool, fahrenheit);
    QFETCH(QVector<float>, temperatures);
    QFETCH(QStringList, breaches);

    // The page carries a high alarm limit of -20, which the readings of 5 and 9 exceed by far, so
    // a rule made from the alarm limits would show up in the list. The leading colons reach the
    // function, as the local list has the same name.
    QCOMPARE(texts(::breaches(recording(temperatures), profiles, page(Limits{-20, -30, None, None}, fahrenheit), 2)),
             breaches);
}

// Live samples are judged one at a time: a rule of a duration is told at the sample that completes
// it, with the time it was reached, and the live field is red from then until the value is back
// within.
void BreachWatchTest::liveSamplesReachingADuration()
{
    BreachWatch watch(breachRules({*builtInProfile("refrigerator")}, page(Limits{}, false), 1));
    struct Step
    {
        float temperature;
        int breachedAt; // minutes after Start; -1: no breach told
        bool beyond;
    };
    // Above 8 °C for an hour from 14:10; below 2 °C for 15 minutes from 15:50.
    const QList<Step> steps{
        {5, -1, false}, {9, -1, false}, {9, -1, false}, {9, -1, false}, {9, -1, false},
        {9, -1, false}, {9, -1, false}, {9, 70, true},  {9, -1, true},  {M, -1, true},
        {5, -1, false}, {1, -1, false}, {1, -1, false}, {1, 125, true}, {3, -1, false},
    };
    // The first 9 comes at 10 minutes, so the sample at 70 completes the hour. The first 1 comes
    // at 110 minutes; its quarter of an hour is full at 125, but only the sample at 130 can tell
    // it.
    for (int i = 0; i < steps.size(); ++i) {
        const Step &step = steps.at(i);
        const QString at = QString("sample %1").arg(i);
        BreachSample sample;
        sample.stamp = Start.addSecs(600 * i);
        sample.temperature = step.temperature;
        sample.intervalSeconds = 600;
        const QList<Breach> breaches = watch.add(sample);
        QVERIFY2(breaches.size() == (step.breachedAt >= 0 ? 1 : 0), qPrintable(at));
        // The time told is the one at which the duration was reached, which may lie before the
        // stamp of the sample that reveals it.
        if (step.breachedAt >= 0)
            QCOMPARE(breaches.first().at, Start.addSecs(60 * step.breachedAt));
        QVERIFY2(watch.beyond(BreachChannel::Temperature) == step.beyond, qPrintable(at));
        QVERIFY(!watch.beyond(BreachChannel::Humidity));
    }
}

// Each rule's first breach is the one its verdict names, on a recording that breaks most of them.
void BreachWatchTest::agreesWithTheVerdicts()
{
    // A hundred hours swinging roughly between -6 and 30 °C, so that rules for cold and for warmth
    // are broken, with a missing value every 41 samples.
    QVector<float> temperatures;
    for (int i = 0; i < 600; ++i)
        temperatures.append(i % 41 == 5 ? M : float(12 + 16 * std::sin(i / 37.0) + 2 * std::sin(i * 1.3)));
    const LoggedData data = recording(temperatures);
    const Configuration c = page(Limits{}, false);
    const QVector<Profile> profiles = builtInProfiles();
    const QList<Breach> found = breaches(data, profiles, c, 2);

    DataFileContents file;
    file.model = 2;
    file.configuration = c;
    file.samples = dataFileSamples(data);
    SummaryOptions options;
    options.profiles = profiles;
    const RecordingSummary summary = summariseRecording(file, options);
    int breachedRules = 0;
    for (const ProfileVerdict &verdict : summary.verdicts) {
        for (const RuleVerdict &rule : verdict.rules) {
            // Breaches name their rule only by text, so the same text is put together here to
            // match them with the verdict's rule.
            const QString named = QString("profile %1: %2").arg(verdict.name, ruleText(rule.rule));
            QDateTime first;
            for (const Breach &breach : found) {
                // Takes the first match in the list; later breaches of the same rule do not
                // replace it.
                if (breach.rule == named && !first.isValid())
                    first = breach.at;
            }
            // For a rule without a breach `first` stays invalid, and the verdict's time then has
            // to be invalid as well.
            QVERIFY2(first == rule.firstBreach, qPrintable(named));
            breachedRules += rule.breached ? 1 : 0;
        }
    }
    // Without a minimum of broken rules the comparison above could succeed on a recording that
    // breaks none.
    QVERIFY(breachedRules >= 6);
}

// Nothing here needs a display, so the tests run without a GUI application.
QTEST_GUILESS_MAIN(BreachWatchTest)
#include "tst_breachwatch.moc"
