#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

#include "config/configuration.h"
#include "data/conversions.h"
#include "data/profiles.h"

class LoggedData;

// Breaches of the rules a recording is held to, found as its samples come: a whole data set after a
// download, one sample at a time during real-time logging. Each excursion beyond an alarm limit is
// one breach, told at the sample that began it; the limit is breached anew only after the values
// came back within it. A profile's rule is breached when its verdict says so, told at that time.

enum class BreachChannel { Temperature, Humidity, DewPoint };

// One row as the rules see it: temperatures in °C, humidity in %, missingValue where absent.
struct BreachSample
{
    QDateTime stamp;
    float temperature = missingValue;
    float humidity = missingValue;
    float dewPoint = missingValue;
    int intervalSeconds = 0; // the interval it was recorded at; 0: not known
};

struct Breach
{
    QString rule; // the rule as broken: "temperature above the high alarm limit 8 °C"
    QDateTime at; // when it was broken
    QString figure; // what broke it: "9.23 °C"
    BreachChannel channel = BreachChannel::Temperature;

    bool operator==(const Breach &other) const
    {
        return rule == other.rule && at == other.at && figure == other.figure && channel == other.channel;
    }
};

// "temperature above the high alarm limit 8 °C at 2026-03-01 14:10:00: 9.23 °C"
QString breachText(const Breach &breach);

// One source of rules (the configuration page's alarm limits; a profile), fed the rows of a
// recording one at a time in time order.
class BreachRules
{
public:
    virtual ~BreachRules() = default;
    // The breaches that begin at this row.
    virtual QList<Breach> add(const BreachSample &sample) = 0;
    // The breaches only the whole of the rows shows, once they are all added (a mean kinetic
    // temperature of the whole range); more rows may follow.
    virtual QList<Breach> finish() { return {}; }
    // Whether the channel's value lies beyond one of the rules at the last row (a missing value
    // leaves it as it was).
    virtual bool beyond(BreachChannel channel) const = 0;
};

// The page's high and low alarm limits of temperature and of humidity (of a model that logs it),
// judged as the statistics judge them; the texts in the page's unit.
std::unique_ptr<BreachRules> alarmLimitRules(const Configuration &page, int model);
// The rules of the profiles, judged as their verdicts are; the readings told in the page's unit.
std::unique_ptr<BreachRules> profileRules(const QVector<Profile> &profiles, bool fahrenheit);
// A logger's profiles when it has any, else the page's alarm limits.
std::unique_ptr<BreachRules> breachRules(const QVector<Profile> &profiles, const Configuration &page, int model);

// The breaches of every source it watches.
class BreachWatch
{
public:
    BreachWatch() = default; // watches nothing: nothing is ever breached
    explicit BreachWatch(std::unique_ptr<BreachRules> rules);
    void watch(std::unique_ptr<BreachRules> rules);

    QList<Breach> add(const BreachSample &sample);
    // Every row of a data set, each with the interval it was recorded at: as the data set knows
    // it, or else `intervalSeconds` (the configuration's) unless the samples' spacing shows another.
    // Then what only the whole shows.
    QList<Breach> addAll(const LoggedData &data, int intervalSeconds);
    bool beyond(BreachChannel channel) const;

private:
    std::vector<std::unique_ptr<BreachRules>> m_sources;
};

// Every breach of a data set against the page's alarm limits, in time order.
QList<Breach> alarmLimitBreaches(const LoggedData &data, const Configuration &page, int model);
// Every breach of a data set against the profiles, or the page's alarm limits without any.
QList<Breach> breaches(const LoggedData &data, const QVector<Profile> &profiles, const Configuration &page, int model);
