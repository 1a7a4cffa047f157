#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <deque>
#include <optional>
#include <vector>

#include "data/datafile.h"
#include "data/sampleintervals.h"
#include "data/statistics.h"

// Rules a recording is judged by, gathered into profiles, and the verdicts on them. Time beyond a
// limit counts as the statistics count it: a sample stands for the time to the next row, at most
// twice the interval it was recorded at, and a missing value does not end an excursion.

enum class RuleKind {
    Single, // one continuous excursion lasting at least the duration (0: any reading beyond)
    Cumulative, // the total time beyond the limit reaching the duration (0: any reading beyond)
    KineticMean, // the mean kinetic temperature of every window (0: the whole range) within the limit
};

enum class RuleChannel { Temperature, Humidity, DewPoint };

// As the rule's source states it. For an excursion it says what is beyond the limit ("above 8 °C"
// is Above); for a mean kinetic temperature, what it must stay ("at most 25 °C" is AtMost).
enum class Comparison { Above, AtLeast, Below, AtMost }; // >, ≥, <, ≤

struct Rule
{
    RuleKind kind = RuleKind::Single;
    RuleChannel channel = RuleChannel::Temperature;
    Comparison comparison = Comparison::Above;
    double limit = 0; // in the unit below for temperatures, in % for humidity
    bool fahrenheit = false; // the temperature limit is in °F
    qint64 seconds = 0; // the duration, or the window of a mean kinetic temperature
};

struct Profile
{
    QString name;
    QString description;
    double activationEnergy = DefaultActivationEnergy; // kJ/mol, for its mean kinetic temperatures
    QVector<Rule> rules;
};

struct RuleVerdict
{
    Rule rule;
    bool breached = false;
    QDateTime firstBreach; // when the rule was first breached; invalid when it was not
    // What decided it: the longest single excursion or the total time beyond, in seconds; the
    // highest window's mean kinetic temperature in °C (none without a present value).
    std::optional<double> figure;
    QDateTime windowStart; // the window of that mean kinetic temperature: its first and last sample
    QDateTime windowEnd;
    bool wholeRange = false; // the range judged as a whole: no window, or shorter than one
};

struct ProfileVerdict
{
    QString name;
    QString description;
    bool pass = true;
    QVector<RuleVerdict> rules;
};

// The profiles that come with the program, in the order they are listed.
const QVector<Profile> &builtInProfiles();
std::optional<Profile> builtInProfile(const QString &name);

// The profiles of a profile file's content: one profile object, or an array of them. Returns
// nothing with a one-line reason when it is no valid profile file.
std::optional<QVector<Profile>> readProfiles(const QByteArray &json, QString &error);

// Rows given one at a time in time order, judged against every profile at once in bounded memory
// (a rolling window holds its own samples), so that a recording of any length can be judged while
// it is read.
class ProfileJudge
{
public:
    // A rule breached by the rows just added: an excursion rule once per excursion that breaks it
    // (a cumulative rule once, when its total is reached), a window's mean kinetic temperature
    // once, at the first window beyond it.
    struct RuleBreach
    {
        int profile = 0;
        int rule = 0;
        QDateTime at;
        double value = 0; // the reading beyond the limit, or the window's mean kinetic temperature (°C)
    };

    // Breaches are kept for takeBreaches() only when asked for: a judge of a whole recording needs
    // its verdicts alone.
    explicit ProfileJudge(const QVector<Profile> &profiles, bool keepBreaches = false);
    // Every row, present or missing (missingValue): a value holds until the next row's time stamp,
    // at most twice the interval it was recorded at (0: not known).
    void add(const QDateTime &stamp, float temperature, float humidity, float dewPoint, int intervalSeconds);
    // The verdicts on the rows added so far; more rows may follow.
    QVector<ProfileVerdict> finish() const;
    // The breaches found since the last call, in the order they were found.
    std::vector<RuleBreach> takeBreaches();
    // Whether the channel's last reading lies beyond a rule it breaks now: a single excursion that
    // has lasted its duration, or beyond the limit of a cumulative rule whose total is reached.
    bool breaking(RuleChannel channel) const;

private:
    struct Excursion
    {
        int profile = 0;
        int rule = 0;
        int sign = 1; // 1 above, -1 below
        bool inclusive = false; // a reading equal to the limit is beyond it
        double limit = 0; // as readings are judged against it
        double margin = 0; // readings this far from it need no rounding to be judged
        qint64 duration = 0;
        bool single = true;
        bool open = false; // the current run goes on
        qint64 run = 0; // seconds of the current run
        qint64 longest = 0;
        qint64 total = 0;
        bool held = false; // the previous row was present and beyond: its time counts at this one
        bool breached = false;
        QDateTime breach;
        bool told = false; // the current excursion breached it (a cumulative rule: ever)
        float last = 0; // the last reading beyond the limit
    };
    struct Windowed
    {
        qint64 clock = 0;
        double u = 0; // 1/T
        double term = 0; // exp(-k (u - origin))
    };
    struct Kinetic
    {
        int profile = 0;
        int rule = 0;
        qint64 window = 0; // seconds; 0 the whole range
        double k = 0; // ΔH/R in K
        double limit = 0; // °C, as readings are judged against it
        bool inclusive = true; // the limit itself is allowed
        KineticMeanAccumulator whole; // the whole range's
        QDateTime first; // first and last present sample with a time
        QDateTime last;
        std::deque<Windowed> samples; // the window's present samples
        double origin = 0; // reference reciprocal temperature of the terms
        qint64 firstClock = 0; // of the first sample in any window
        double sum = 0;
        qint64 removed = 0; // since the sum was last worked out afresh
        bool anyFull = false; // a whole window was seen
        bool breached = false;
        QDateTime breach;
        std::optional<double> highest;
        double highestMean = 0; // of the terms, at the origin
        qint64 highestStart = 0; // seconds before its end
        QDateTime highestEnd;
    };

    void addExcursion(Excursion &rule, const QDateTime &stamp, float value, qint64 held);
    void addKinetic(Kinetic &rule, const QDateTime &stamp, std::optional<qint64> clock, float value, qint64 step);

    void breached(int profile, int rule, const QDateTime &at, double value);

    QVector<Profile> m_profiles;
    bool m_keepBreaches = false;
    std::vector<RuleBreach> m_breaches;
    std::vector<Excursion> m_excursions[3]; // per channel
    std::vector<Kinetic> m_kinetic;
    // The previous row: its time stamp, and how long its values may hold (-1: no cap).
    std::optional<qint64> m_previousClock;
    QDateTime m_previousStamp;
    qint64 m_previousCap = -1;
};

// Every profile's verdict on the samples (temperatures in °C), each sample with its interval
// (sampleIntervals()).
QVector<ProfileVerdict> judge(const DataFileSamples &samples, const IntervalRuns &intervals,
                              const QVector<Profile> &profiles);

// "temperature > 8 °C for 1 h at a stretch", "mean kinetic temperature of every 30 d ≤ 25 °C".
QString ruleText(const Rule &rule);
// The figure in the unit it is shown in: seconds, or the temperature in °F when asked.
double figureValue(const RuleVerdict &verdict, bool fahrenheit);
QString figureUnit(const RuleVerdict &verdict, bool fahrenheit);
// "longest 01:10:00, first breached 2024-03-01 13:00:00": what decided the rule, in words.
QString figureText(const RuleVerdict &verdict, bool fahrenheit);
// "profile refrigerator: fail" and a line per rule, "  fail  RULE: FIGURE".
QString profileVerdictText(const ProfileVerdict &verdict, bool fahrenheit);

// What is used and what is left of a cumulative rule's duration: the total time beyond its limit
// over a history, and the duration less that, never below 0.
struct RuleBudget
{
    Rule rule;
    qint64 usedSeconds = 0;
    qint64 leftSeconds = 0;
};
// The budget of each cumulative rule of a verdict, in the profile's order.
QVector<RuleBudget> ruleBudgets(const ProfileVerdict &verdict);
// "  budget  RULE: used 12:00:00, left 00:00:00", a line per budget.
QString ruleBudgetsText(const QVector<RuleBudget> &budgets);
