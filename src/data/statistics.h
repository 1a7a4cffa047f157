#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVector>

#include <cmath>
#include <optional>

#include "data/sampleintervals.h"

// Summaries of a recording, per channel: extremes, mean, spread, mean kinetic temperature, and the
// time spent beyond the alarm limits with the excursions that make it up. Values are in the unit
// of the series given (°C for temperatures and dew points, % for humidity); missingValue marks
// an absent value and is skipped everywhere.

// Activation energy of the mean kinetic temperature by default, kJ/mol.
constexpr double DefaultActivationEnergy = 83.144;
// The gas constant in J/(mol·K), as the pharmacopoeial definition uses it: with the default
// activation energy, ΔH/R is exactly 10000 K.
constexpr double GasConstant = 8.3144;

// Seconds of logger clock from one time stamp to the next. The logger's clock knows no daylight
// saving, so the date and time fields are compared as they are; invalid stamps give none.
std::optional<qint64> clockSecondsBetween(const QDateTime &from, const QDateTime &to);
// Seconds on the logger's clock since an arbitrary origin; none for an invalid stamp.
std::optional<qint64> clockSeconds(const QDateTime &stamp);

// A value at the six significant digits a data file writes (printf's %g) and the archive keeps.
double sixDigits(double value);
// A limit as the readings are judged against it: rounded to a float like a reading, then to six
// digits, so that a reading equal to it compares equal wherever the two were stored.
std::optional<double> judgedLimit(std::optional<double> limit);
// Whether a reading is above (sign 1) or below (sign -1) a judged limit, both at six digits.
bool isBeyond(float reading, double limit, int sign);

// Mean kinetic temperature in °C of the present values (°C), always between the lowest and the
// highest of them; none when there are none, or when one lies at or below absolute zero.
// activationEnergy in kJ/mol, any positive value.
std::optional<double> meanKineticTemperature(const QVector<float> &celsius,
                                             double activationEnergy = DefaultActivationEnergy);

enum class Limit { High, Low };

// A run of consecutive present samples beyond one limit (a missing sample does not end it).
struct Excursion
{
    Limit limit = Limit::High;
    QDateTime start; // the first sample beyond the limit
    QDateTime end; // the first sample back within it, or the last sample of the recording
    qint64 seconds = 0; // the samples' intervals, as counted into the time beyond the limit
    double extreme = 0; // the highest (High) or lowest (Low) value of the run
    bool ongoing = false; // the recording ends beyond the limit
};

struct ChannelStatistics
{
    int samples = 0; // present values
    int missing = 0; // rows without a value
    QDateTime first; // time of the first and last present value
    QDateTime last;
    double lowest = 0;
    QDateTime lowestAt; // the first time the extreme was reached
    double highest = 0;
    QDateTime highestAt;
    double mean = 0;
    double standardDeviation = 0; // sample standard deviation (n - 1); 0 for a single value
    std::optional<double> meanKinetic; // temperature only

    std::optional<double> high; // the limits the times below were counted against
    std::optional<double> low;
    qint64 secondsAbove = 0;
    qint64 secondsBelow = 0;
    QList<Excursion> excursions; // in time order, both limits mixed
};

// The limits and the logging interval a channel is judged with.
struct StatisticsSettings
{
    std::optional<double> high;
    std::optional<double> low;
    // The logging interval in seconds. A sample counts for the time to the next one, but for no
    // more than twice the interval it was recorded at, so that gaps in the recording do not count;
    // 0 means no cap. The last sample counts for nothing: nothing says how long its value held.
    int intervalSeconds = 0;
    // Each sample's own interval (sampleIntervals()), in place of intervalSeconds when given.
    IntervalRuns intervals;
    // Mean kinetic temperature is worked out only when set (a temperature channel in °C).
    bool kinetic = false;
    double activationEnergy = DefaultActivationEnergy;
};

ChannelStatistics channelStatistics(const QVector<QDateTime> &timeStamps, const QVector<float> &values,
                                    const StatisticsSettings &settings);

// The mean kinetic temperature of values given one at a time, in one pass: the sum is kept against
// the warmest value so far and rescaled when a warmer one comes. Agrees with
// meanKineticTemperature() to within rounding.
class KineticMeanAccumulator
{
public:
    explicit KineticMeanAccumulator(double activationEnergy = DefaultActivationEnergy);
    void add(float celsius);
    std::optional<double> result() const;

private:
    double m_k;
    double m_uMin = INFINITY;
    double m_uMax = -INFINITY;
    qint64 m_count = 0;
    bool m_belowAbsoluteZero = false;
    double m_sum = 0; // of exp(-k (u - uMin)) - 1
    // Running mean and squares of u - m_origin, for a spread too small for the sum above.
    double m_origin = 0;
    double m_mean = 0;
    double m_squares = 0;
};

// channelStatistics() over rows given one at a time in time order, in bounded memory (but for the
// excursions), so that a recording of any length can be summarised while it is read.
class ChannelAccumulator
{
public:
    explicit ChannelAccumulator(const StatisticsSettings &settings);
    // Every row, present or missing: a value holds until the next row's time stamp, at most twice
    // the interval it was recorded at (0: not known).
    void add(const QDateTime &stamp, float value, int intervalSeconds);
    ChannelStatistics finish();

private:
    StatisticsSettings m_settings;
    std::optional<double> m_high; // the limits as readings are judged against them
    std::optional<double> m_low;
    ChannelStatistics m_stats;
    double m_mean = 0;
    double m_squares = 0;
    bool m_open = false; // the last excursion goes on
    // The previous row, when it was present and beyond a limit: its time counts at the next row.
    std::optional<Limit> m_heldBeyond;
    QDateTime m_heldFrom;
    qint64 m_heldCap = -1;
    std::optional<KineticMeanAccumulator> m_kinetic;
};

// The same statistics with every temperature in °F (differences scaled, levels shifted too).
ChannelStatistics statisticsInFahrenheit(const ChannelStatistics &celsius);

// A limit as the statistics judge readings against it, for code that judges readings one at a time
// outside a summary: a reading equal to it, wherever the two were stored, is not beyond it.
class JudgedLimit
{
public:
    JudgedLimit(double limit, Limit side);
    // Beyond it: above a high limit, below a low one. A missing reading never is.
    bool isBeyond(float reading) const;
    Limit side() const { return m_side; }

private:
    double m_limit;
    Limit m_side;
};
