#include "data/statistics.h"

#include "data/conversions.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr double KelvinOffset = 273.15;
constexpr qint64 SecondsPerDay = 86400;

bool present(float value)
{
    return value != missingValue && std::isfinite(value);
}

// Seconds on the logger's clock since an arbitrary origin.
std::optional<qint64> clockSeconds(const QDateTime &stamp)
{
    const QDate date = stamp.date();
    const QTime time = stamp.time();
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return date.toJulianDay() * SecondsPerDay + time.msecsSinceStartOfDay() / 1000;
}

// A value at the six significant digits a data file writes (printf's %g) and the archive keeps.
double sixDigits(double value)
{
    char printed[32];
    const std::to_chars_result end =
        std::to_chars(printed, printed + sizeof printed, value, std::chars_format::general, 6);
    double rounded = value;
    std::from_chars(printed, end.ptr, rounded);
    return rounded;
}

// A limit as the readings are judged against it: rounded to a float like a reading, then to six
// digits, so that a reading equal to it compares equal wherever the two were stored.
std::optional<double> judgedLimit(std::optional<double> limit)
{
    if (!limit)
        return std::nullopt;
    return sixDigits(double(float(*limit)));
}

// Whether a reading is above (sign 1) or below (sign -1) a judged limit, both at six digits.
// Only readings within rounding of the limit need the rounding.
bool isBeyond(float reading, double limit, int sign)
{
    const double value = reading;
    const double margin = std::abs(limit) * 1e-5;
    if (sign * (value - limit) > margin)
        return true;
    if (sign * (value - limit) < -margin)
        return false;
    return sign * (sixDigits(value) - limit) > 0;
}

double toFahrenheit(double celsius)
{
    return celsius * 9 / 5 + 32;
}

} // namespace

std::optional<qint64> clockSecondsBetween(const QDateTime &from, const QDateTime &to)
{
    const std::optional<qint64> a = clockSeconds(from);
    const std::optional<qint64> b = clockSeconds(to);
    if (!a || !b)
        return std::nullopt;
    return *b - *a;
}

std::optional<double> meanKineticTemperature(const QVector<float> &celsius, double activationEnergy)
{
    // In reciprocal kelvin u = 1/T and with k = ΔH/R, MKT = 1 / (uMin + L) where
    // L = -ln(mean(exp(-k (u - uMin)))) / k: the largest term factored out (log-sum-exp), so that
    // nothing underflows however large k is, and expm1/log1p keep the digits when it is small.
    double uMin = INFINITY;
    double uMax = -INFINITY;
    qint64 count = 0;
    for (float value : celsius) {
        if (!present(value))
            continue;
        const double kelvin = double(value) + KelvinOffset;
        if (kelvin <= 0)
            return std::nullopt;
        uMin = std::min(uMin, 1 / kelvin);
        uMax = std::max(uMax, 1 / kelvin);
        ++count;
    }
    const double k = activationEnergy * (1000 / GasConstant); // infinite for the largest energies
    if (count == 0 || !(k > 0))
        return std::nullopt;

    double excess = 0; // L
    if (k * (uMax - uMin) < 1e-6) {
        // ln(mean(exp(-k d))) = -k mean(d) + k² var(d) / 2 - …: the next term is beyond a double's
        // digits here. As k goes to 0 the MKT goes to the harmonic mean.
        double mean = 0;
        double squares = 0;
        qint64 n = 0;
        for (float value : celsius) {
            if (!present(value))
                continue;
            const double d = 1 / (double(value) + KelvinOffset) - uMin;
            const double delta = d - mean;
            mean += delta / double(++n);
            squares += delta * (d - mean);
        }
        excess = mean - k * (squares / double(n)) / 2;
    } else {
        double sum = 0; // of exp(-k d) - 1; the warmest samples (d = 0) add nothing
        for (float value : celsius) {
            if (!present(value))
                continue;
            const double d = 1 / (double(value) + KelvinOffset) - uMin;
            if (d > 0)
                sum += std::expm1(-k * d);
        }
        excess = -std::log1p(sum / double(count)) / k;
    }
    // Rounding must not take it beyond the range of the temperatures it averages.
    const double kelvin = std::clamp(1 / (uMin + excess), 1 / uMax, 1 / uMin);
    return kelvin - KelvinOffset;
}

ChannelStatistics channelStatistics(const QVector<QDateTime> &timeStamps, const QVector<float> &values,
                                    const StatisticsSettings &settings)
{
    ChannelStatistics stats;
    stats.high = settings.high;
    stats.low = settings.low;
    const int rows = int(qMin(timeStamps.size(), values.size()));
    const IntervalRuns intervals =
        settings.intervals.isEmpty() ? IntervalRuns{{0, settings.intervalSeconds}} : settings.intervals;
    int nextRun = 0;
    qint64 cap = -1; // twice the interval of sample i; -1: none known
    const std::optional<double> high = judgedLimit(settings.high);
    const std::optional<double> low = judgedLimit(settings.low);

    // Welford's running mean and variance: one pass, no loss of digits on long flat series.
    double mean = 0;
    double squares = 0;
    Excursion *open = nullptr;
    int lastPresent = -1;
    for (int i = 0; i < rows; ++i) {
        while (nextRun < intervals.size() && intervals.at(nextRun).first <= i) {
            const int seconds = intervals.at(nextRun++).seconds;
            cap = seconds > 0 ? 2 * qint64(seconds) : -1;
        }
        const float value = values.at(i);
        if (!present(value)) {
            ++stats.missing;
            continue;
        }
        const QDateTime &stamp = timeStamps.at(i);
        ++stats.samples;
        if (stats.samples == 1) {
            stats.first = stamp;
            stats.lowest = stats.highest = value;
            stats.lowestAt = stats.highestAt = stamp;
        } else {
            if (value < stats.lowest) {
                stats.lowest = value;
                stats.lowestAt = stamp;
            }
            if (value > stats.highest) {
                stats.highest = value;
                stats.highestAt = stamp;
            }
        }
        stats.last = stamp;
        lastPresent = i;
        const double delta = value - mean;
        mean += delta / stats.samples;
        squares += delta * (value - mean);

        // This sample holds until the next row's time stamp, capped by its own interval so that gaps
        // do not count.
        qint64 held = 0;
        if (i + 1 < rows) {
            const std::optional<qint64> seconds = clockSecondsBetween(stamp, timeStamps.at(i + 1));
            if (seconds && *seconds > 0)
                held = cap >= 0 ? qMin(*seconds, cap) : *seconds;
        }

        std::optional<Limit> beyond;
        if (high && isBeyond(value, *high, 1))
            beyond = Limit::High;
        else if (low && isBeyond(value, *low, -1))
            beyond = Limit::Low;

        if (open && (!beyond || *beyond != open->limit)) {
            open->end = stamp;
            open = nullptr;
        }
        if (!beyond)
            continue;
        if (*beyond == Limit::High)
            stats.secondsAbove += held;
        else
            stats.secondsBelow += held;
        if (!open) {
            Excursion excursion;
            excursion.limit = *beyond;
            excursion.start = stamp;
            excursion.extreme = value;
            stats.excursions.append(excursion);
            open = &stats.excursions.last();
        }
        open->seconds += held;
        if (*beyond == Limit::High ? value > open->extreme : value < open->extreme)
            open->extreme = value;
    }
    if (open) {
        open->end = timeStamps.at(lastPresent);
        open->ongoing = true;
    }
    if (stats.samples > 0) {
        stats.mean = mean;
        stats.standardDeviation = stats.samples > 1 ? std::sqrt(squares / (stats.samples - 1)) : 0.0;
    }
    if (settings.kinetic)
        stats.meanKinetic = meanKineticTemperature(values.mid(0, rows), settings.activationEnergy);
    return stats;
}

ChannelStatistics statisticsInFahrenheit(const ChannelStatistics &celsius)
{
    ChannelStatistics f = celsius;
    f.lowest = toFahrenheit(celsius.lowest);
    f.highest = toFahrenheit(celsius.highest);
    f.mean = toFahrenheit(celsius.mean);
    f.standardDeviation = celsius.standardDeviation * 9 / 5;
    if (celsius.meanKinetic)
        f.meanKinetic = toFahrenheit(*celsius.meanKinetic);
    if (celsius.high)
        f.high = toFahrenheit(*celsius.high);
    if (celsius.low)
        f.low = toFahrenheit(*celsius.low);
    for (Excursion &excursion : f.excursions)
        excursion.extreme = toFahrenheit(excursion.extreme);
    return f;
}
