#include <QtTest>

#include <cmath>
#include <optional>

#include "data/breachwatch.h"
#include "data/conversions.h"
#include "data/datafile.h"
#include "data/loggeddata.h"
#include "data/recordingsummary.h"

namespace {

const QDateTime Start(QDate(2026, 3, 1), QTime(14, 0, 0), Qt::UTC);
constexpr float M = missingValue;
constexpr int None = -1000;

// The page's limits: whole numbers of the page's unit, None for "disabled".
struct Limits
{
    int temperatureHigh = None;
    int temperatureLow = None;
    int humidityHigh = None;
    int humidityLow = None;
};

Configuration page(const Limits &limits, bool fahrenheit)
{
    Configuration c;
    c.fahrenheit = fahrenheit;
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
        const float h = humidities.value(i, M);
        data.appendSample(Start.addSecs(600 * i), t, h, t == M || h == M ? M : dewPoint(t, h));
    }
    return data;
}

QStringList texts(const QList<Breach> &breaches)
{
    QStringList lines;
    for (const Breach &breach : breaches)
        lines.append(breachText(breach));
    return lines;
}

} // namespace

Q_DECLARE_METATYPE(QVector<float>)
Q_DECLARE_METATYPE(Limits)

class BreachWatchTest : public QObject
{
    Q_OBJECT

private slots:
    void breachesOfARecording_data();
    void breachesOfARecording();
    void liveSamplesOneAtATime();
    void agreesWithTheStatisticsExcursions_data();
    void agreesWithTheStatisticsExcursions();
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
    QTest::newRow("at the limits: not a breach")
        << 1 << false << Limits{8, 2, 80, 30} << QVector<float>{8, 5, 2} << QVector<float>{80, 50, 30} << QStringList();
    QTest::newRow("beyond the high limit")
        << 1 << false << fridge << QVector<float>{5, 9.2f, 9.5f, 6} << QVector<float>{}
        << QStringList{"temperature above the high alarm limit 8 °C at 2026-03-01 14:10:00: 9.20 °C"};
    // Told with the decimals it takes not to read as the limit itself.
    QTest::newRow("just beyond the limits")
        << 1 << false << fridge << QVector<float>{8.004f, 5, 1.99999f} << QVector<float>{}
        << QStringList{"temperature above the high alarm limit 8 °C at 2026-03-01 14:00:00: 8.004 °C",
                       "temperature below the low alarm limit 2 °C at 2026-03-01 14:20:00: 1.99999 °C"};
    QTest::newRow("beyond the low limit")
        << 1 << false << fridge << QVector<float>{3, 1.5f, -0.25f, 3} << QVector<float>{}
        << QStringList{"temperature below the low alarm limit 2 °C at 2026-03-01 14:10:00: 1.50 °C"};
    QTest::newRow("back within, then beyond again")
        << 1 << false << fridge << QVector<float>{9, 8, 9.5f} << QVector<float>{}
        << QStringList{"temperature above the high alarm limit 8 °C at 2026-03-01 14:00:00: 9.00 °C",
                       "temperature above the high alarm limit 8 °C at 2026-03-01 14:20:00: 9.50 °C"};
    QTest::newRow("from above straight to below")
        << 1 << false << fridge << QVector<float>{9, 1} << QVector<float>{}
        << QStringList{"temperature above the high alarm limit 8 °C at 2026-03-01 14:00:00: 9.00 °C",
                       "temperature below the low alarm limit 2 °C at 2026-03-01 14:10:00: 1.00 °C"};
    // A missing value neither ends an excursion nor begins one, as in the statistics.
    QTest::newRow("missing values")
        << 1 << false << fridge << QVector<float>{M, 9, M, 9.5f, 5, M, 9.1f} << QVector<float>{}
        << QStringList{"temperature above the high alarm limit 8 °C at 2026-03-01 14:10:00: 9.00 °C",
                       "temperature above the high alarm limit 8 °C at 2026-03-01 15:00:00: 9.10 °C"};
    QTest::newRow("not a number is missing")
        << 1 << false << fridge << QVector<float>{float(std::nan("")), 5} << QVector<float>{} << QStringList();
    // 46 °F is 7.78 °C: a reading of exactly that, stored in °C, is at the limit, not beyond it.
    QTest::newRow("°F page") << 1 << true << Limits{46, 35, None, None} << QVector<float>{fahrenheitToCelsius(46), 9, 1}
                             << QVector<float>{}
                             << QStringList{
                                    "temperature above the high alarm limit 46 °F at 2026-03-01 14:10:00: 48.20 °F",
                                    "temperature below the low alarm limit 35 °F at 2026-03-01 14:20:00: 33.80 °F"};
    QTest::newRow("humidity, beside the temperature at the same time")
        << 1 << false << Limits{25, None, 80, 30} << QVector<float>{20, 26, 20} << QVector<float>{50, 85.5f, 29}
        << QStringList{"temperature above the high alarm limit 25 °C at 2026-03-01 14:10:00: 26.00 °C",
                       "humidity above the high alarm limit 80 % at 2026-03-01 14:10:00: 85.50 %",
                       "humidity below the low alarm limit 30 % at 2026-03-01 14:20:00: 29.00 %"};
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
    BreachWatch watch(alarmLimitRules(page(Limits{8, 2, 80, None}, false), 1));
    struct Step
    {
        float temperature;
        float humidity;
        int breaches; // that begin at this sample
        bool temperatureBeyond;
        bool humidityBeyond;
    };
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
        for (const Breach &breach : breaches)
            QCOMPARE(breach.at, sample.stamp);
        QVERIFY2(watch.beyond(BreachChannel::Temperature) == step.temperatureBeyond, qPrintable(QString::number(i)));
        QVERIFY2(watch.beyond(BreachChannel::Humidity) == step.humidityBeyond, qPrintable(QString::number(i)));
        QVERIFY(!watch.beyond(BreachChannel::DewPoint));
    }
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
    const float high = fahrenheit ? fahrenheitToCelsius(68) : 20;
    for (int i = 0; i < 200; ++i) {
        float t = float(14 + 7 * std::sin(i / 9.0) + 0.8 * std::sin(i * 1.7));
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
    const RecordingSummary summary = summariseRecording(file, SummaryOptions());
    QList<QDateTime> starts[2];
    for (const Breach &breach : breaches)
        starts[breach.channel == BreachChannel::Humidity ? 1 : 0].append(breach.at);
    const ChannelStatistics *channels[2] = {&summary.temperature, &summary.humidity};
    for (int channel = 0; channel < 2; ++channel) {
        QList<QDateTime> expected;
        for (const Excursion &excursion : channels[channel]->excursions)
            expected.append(excursion.start);
        QVERIFY(expected.size() >= 5);
        QCOMPARE(starts[channel], expected);
    }
}

QTEST_GUILESS_MAIN(BreachWatchTest)
#include "tst_breachwatch.moc"
