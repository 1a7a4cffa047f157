/*
 * Finds where a recording breaks its rules and words each breach in the page's unit. Two rule
 * sources do the judging: one compares each value with the page's alarm limits, the other passes
 * rows to a ProfileJudge and words what it reports. BreachWatch owns the sources and hands every
 * row to each in turn. The sources remember earlier rows, so rows must come in time order, and
 * finish() belongs after the last row of a data set.
 */
#include "data/breachwatch.h"

#include "config/alarmscales.h"
#include "data/loggeddata.h"
#include "data/recordingsummary.h"
#include "data/sampleintervals.h"
#include "data/statistics.h"
#include "data/statisticstext.h"
#include "device/loggermodel.h"

#include <cmath>
#include <optional>

namespace {

// One limit of a channel, with the words its breach is told in.
struct AlarmLimit
{
    // Compared with the samples as they come, in °C or %, whatever unit the page shows; `shown`
    // serves the texts only.
    JudgedLimit limit;
    int shown; // as the page shows it, in its unit
    QString rule;
};

// A channel's high and low alarm limits. Like the statistics' excursions, a run beyond one limit
// goes on over a missing value and ends at the first value within the limits (or beyond the other).
struct ChannelLimits
{
    BreachChannel channel;
    QList<AlarmLimit> limits; // high first: a value beyond both counts as above, as in the statistics
    // The side the last present value lay on, empty while within the limits. A breach is told only
    // when this changes to a side.
    std::optional<Limit> beyond;
};

// A reading as the live value fields show it, with two decimals in the page's unit, or with as
// many more as it takes not to read as the limit it broke (`limit` as the page shows it).
QString readingText(BreachChannel channel, double value, bool fahrenheit, double limit)
{
    const bool humidity = channel == BreachChannel::Humidity;
    const double shown = humidity || !fahrenheit ? value : double(celsiusToFahrenheit(float(value)));
    int decimals = 2;
    // A value of 8.004 against a limit of 8 would read "8.00", as if nothing were broken, so it
    // gets a third decimal and reads "8.004". Six decimals end the search for values closer still.
    while (decimals < 6 && QString::number(shown, 'f', decimals).toDouble() == limit)
        ++decimals;
    const QString unit = humidity ? QStringLiteral(" %") : fahrenheit ? QStringLiteral(" °F") : QStringLiteral(" °C");
    return QString::number(shown, 'f', decimals) + unit;
}

QString sideText(Limit side)
{
    return side == Limit::High ? QStringLiteral("above the high") : QStringLiteral("below the low");
}

// Judges each channel by itself and tells a breach only at the row where a run beyond a limit
// begins. The state between rows is each channel's `beyond`, so one object serves one recording.
class AlarmLimitRules : public BreachRules
{
public:
    AlarmLimitRules(const Configuration &page, int model) : m_fahrenheit(page.fahrenheit)
    {
        const AlarmLimits limits = configurationAlarmLimits(page);
        const QString degrees = page.fahrenheit ? QStringLiteral("°F") : QStringLiteral("°C");
        // The limit is named as the page shows it: the whole number of its scale.
        const auto temperatureLimit = [&](double celsius, Limit side, int index) {
            // The dereference needs an index that stands for a number. The calls below are made
            // only for limits that are set.
            const int shown = *temperatureIndexValue(index, page.fahrenheit);
            return AlarmLimit{
                JudgedLimit(celsius, side), shown,
                QStringLiteral("temperature %1 alarm limit %2 %3").arg(sideText(side)).arg(shown).arg(degrees)};
        };
        const auto humidityLimit = [](double percent, Limit side, int index) {
            const int shown = *humidityIndexValue(index);
            return AlarmLimit{JudgedLimit(percent, side), shown,
                              QStringLiteral("humidity %1 alarm limit %2 %").arg(sideText(side)).arg(shown)};
        };
        // High goes in before low because add() stops at the first limit broken. With neither set
        // the channel stays in the list, but nothing can breach it.
        ChannelLimits temperature{BreachChannel::Temperature, {}, {}};
        if (limits.temperatureHigh)
            temperature.limits.append(
                temperatureLimit(*limits.temperatureHigh, Limit::High, page.temperatureAlarmThresholdHigh));
        if (limits.temperatureLow)
            temperature.limits.append(
                temperatureLimit(*limits.temperatureLow, Limit::Low, page.temperatureAlarmThresholdLow));
        m_channels.append(temperature);
        // Without this channel, humidity values of other models are never looked at and beyond()
        // answers false for humidity.
        if (modelLogsHumidity(model)) {
            ChannelLimits humidity{BreachChannel::Humidity, {}, {}};
            if (limits.humidityHigh)
                humidity.limits.append(
                    humidityLimit(*limits.humidityHigh, Limit::High, page.humidityAlarmThresholdHigh));
            if (limits.humidityLow)
                humidity.limits.append(humidityLimit(*limits.humidityLow, Limit::Low, page.humidityAlarmThresholdLow));
            m_channels.append(humidity);
        }
    }

    QList<Breach> add(const BreachSample &sample) override
    {
        QList<Breach> breaches;
        for (ChannelLimits &channel : m_channels) {
            const float value = channel.channel == BreachChannel::Temperature ? sample.temperature : sample.humidity;
            // Skipping the row leaves `beyond` as it was, so a gap neither ends a run nor starts a
            // new one.
            if (value == missingValue || !std::isfinite(value))
                continue;
            const AlarmLimit *broken = nullptr;
            for (const AlarmLimit &limit : channel.limits) {
                if (limit.limit.isBeyond(value)) {
                    broken = &limit;
                    break;
                }
            }
            const std::optional<Limit> was = channel.beyond;
            channel.beyond = broken ? std::optional<Limit>(broken->limit.side()) : std::nullopt;
            // Comparing sides rather than just beyond or not makes a jump from above the high
            // limit to below the low one a new breach. With a high limit of 8, the values 9,
            // missing, 9.5, 7, 9 give two breaches, at the first and the last 9.
            if (broken && was != channel.beyond)
                breaches.append({broken->rule, sample.stamp, figure(channel.channel, *broken, value), channel.channel});
        }
        return breaches;
    }

    bool beyond(BreachChannel channel) const override
    {
        for (const ChannelLimits &limits : m_channels) {
            if (limits.channel == channel)
                return limits.beyond.has_value();
        }
        // Dew point ends here, since the page's limits cover only temperature and humidity.
        return false;
    }

private:
    QString figure(BreachChannel channel, const AlarmLimit &broken, float value) const
    {
        return readingText(channel, double(value), m_fahrenheit, broken.shown);
    }

    bool m_fahrenheit;
    QList<ChannelLimits> m_channels;
};

// Lets the judge decide and turns its findings into breaches. Those it reports while rows come are
// told by add(); finish() adds rules that only the verdicts show as breached. m_told links the
// two, so that finish() does not repeat a rule.
class ProfileRules : public BreachRules
{
public:
    ProfileRules(const QVector<Profile> &profiles, bool fahrenheit)
        : m_profiles(profiles), m_fahrenheit(fahrenheit), m_judge(profiles, true)
    {
        // Gives m_told the same shape as the profiles, since the judge's profile and rule numbers
        // index both.
        for (const Profile &profile : profiles)
            m_told.append(QVector<bool>(profile.rules.size(), false));
    }

    QList<Breach> add(const BreachSample &sample) override
    {
        m_judge.add(sample.stamp, sample.temperature, sample.humidity, sample.dewPoint, sample.intervalSeconds);
        QList<Breach> breaches;
        for (const ProfileJudge::RuleBreach &found : m_judge.takeBreaches()) {
            m_told[found.profile][found.rule] = true;
            breaches.append(breach(found.profile, found.rule, found.at, found.value));
        }
        return breaches;
    }

    QList<Breach> finish() override
    {
        QList<Breach> breaches;
        const QVector<ProfileVerdict> verdicts = m_judge.finish();
        for (int p = 0; p < verdicts.size(); ++p) {
            for (int r = 0; r < verdicts.at(p).rules.size(); ++r) {
                const RuleVerdict &verdict = verdicts.at(p).rules.at(r);
                // A rule already told is skipped, also when finish() runs again after more rows.
                if (!verdict.breached || m_told.at(p).at(r))
                    continue;
                m_told[p][r] = true;
                breaches.append(breach(p, r, verdict.firstBreach, verdict.figure.value_or(0)));
            }
        }
        return breaches;
    }

    // The cast goes by number, here and back in breach(), so BreachChannel and RuleChannel must
    // keep their enumerators in the same order.
    bool beyond(BreachChannel channel) const override { return m_judge.breaking(RuleChannel(int(channel))); }

private:
    Breach breach(int profile, int rule, const QDateTime &at, double value) const
    {
        const Rule &r = m_profiles.at(profile).rules.at(rule);
        const BreachChannel channel = BreachChannel(int(r.channel));
        // The limit as the page's unit shows it.
        double limit = r.limit;
        // readingText() compares the limit with the reading in the page's unit, so a limit given
        // in the other unit is converted first: 50 °F becomes 10 on a °C page. Humidity has one
        // unit and stays as it is.
        if (channel != BreachChannel::Humidity && r.fahrenheit != m_fahrenheit)
            limit =
                r.fahrenheit ? double(fahrenheitToCelsius(float(limit))) : double(celsiusToFahrenheit(float(limit)));
        return {QStringLiteral("profile %1: %2").arg(m_profiles.at(profile).name, ruleText(r)), at,
                readingText(channel, value, m_fahrenheit, limit), channel};
    }

    QVector<Profile> m_profiles;
    bool m_fahrenheit;
    ProfileJudge m_judge;
    QVector<QVector<bool>> m_told; // per profile and rule: a breach was told
};

} // namespace

QString breachText(const Breach &breach)
{
    return QStringLiteral("%1 at %2: %3").arg(breach.rule, statisticsStampText(breach.at), breach.figure);
}

std::unique_ptr<BreachRules> alarmLimitRules(const Configuration &page, int model)
{
    return std::make_unique<AlarmLimitRules>(page, model);
}

std::unique_ptr<BreachRules> profileRules(const QVector<Profile> &profiles, bool fahrenheit)
{
    return std::make_unique<ProfileRules>(profiles, fahrenheit);
}

// Profiles replace the alarm limits rather than add to them: with even one profile, the page gives
// only its unit.
std::unique_ptr<BreachRules> breachRules(const QVector<Profile> &profiles, const Configuration &page, int model)
{
    if (profiles.isEmpty())
        return alarmLimitRules(page, model);
    return profileRules(profiles, page.fahrenheit);
}

BreachWatch::BreachWatch(std::unique_ptr<BreachRules> rules)
{
    watch(std::move(rules));
}

// Takes ownership. The pointer must not be null, as each source is called unchecked, and a source
// added midway knows nothing of earlier rows.
void BreachWatch::watch(std::unique_ptr<BreachRules> rules)
{
    m_sources.push_back(std::move(rules));
}

QList<Breach> BreachWatch::add(const BreachSample &sample)
{
    QList<Breach> breaches;
    for (const std::unique_ptr<BreachRules> &source : m_sources)
        breaches += source->add(sample);
    return breaches;
}

QList<Breach> BreachWatch::addAll(const LoggedData &data, int intervalSeconds)
{
    // When the data set knows no intervals, one run from row 0 at the given interval stands in for
    // them.
    const IntervalRuns recorded =
        data.recordedIntervals().isEmpty() ? IntervalRuns{{0, intervalSeconds}} : data.recordedIntervals();
    const IntervalRuns intervals = sampleIntervals(data.timeStamps(), recorded);
    QList<Breach> breaches;
    int nextRun = 0;
    BreachSample sample;
    for (int i = 0; i < data.size(); ++i) {
        // Each run holds from its first row until the next begins: with runs of 60 s from row 0
        // and 300 s from row 100, rows 0 to 99 get 60. `sample` lives outside the loop so that the
        // interval carries over from row to row.
        while (nextRun < intervals.size() && intervals.at(nextRun).first <= i)
            sample.intervalSeconds = intervals.at(nextRun++).seconds;
        sample.stamp = data.timeStamps().at(i);
        // A channel with fewer values than there are rows reads as missing instead of being
        // indexed past its end.
        sample.temperature = data.temperatures().value(i, missingValue);
        sample.humidity = data.humidities().value(i, missingValue);
        sample.dewPoint = data.dewPoints().value(i, missingValue);
        breaches += add(sample);
    }
    // Must follow the last row, as the verdicts rest on all of them. These breaches end the list,
    // whatever their times.
    for (const std::unique_ptr<BreachRules> &source : m_sources)
        breaches += source->finish();
    return breaches;
}

bool BreachWatch::beyond(BreachChannel channel) const
{
    for (const std::unique_ptr<BreachRules> &source : m_sources) {
        if (source->beyond(channel))
            return true;
    }
    return false;
}

QList<Breach> alarmLimitBreaches(const LoggedData &data, const Configuration &page, int model)
{
    BreachWatch watch(alarmLimitRules(page, model));
    // An interval index outside the known ones gives 0, which a sample takes as not known.
    return watch.addAll(data, intervalSeconds(page.loggingInterval));
}

QList<Breach> breaches(const LoggedData &data, const QVector<Profile> &profiles, const Configuration &page, int model)
{
    // A new watch for each call, so no run or told rule carries over from another data set.
    BreachWatch watch(breachRules(profiles, page, model));
    return watch.addAll(data, intervalSeconds(page.loggingInterval));
}
