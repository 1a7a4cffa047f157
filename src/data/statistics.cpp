#include "data/statistics.h"

#include "data/conversions.h"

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
    const double ratio = activationEnergy * 1000 / GasConstant; // ΔH/R in K
    // exp(-ΔH/RT) is around 1e-15 at room temperature: factor out the largest term so that long
    // series neither underflow nor lose digits.
    double largest = -INFINITY;
    for (float value : celsius) {
        if (present(value))
            largest = std::max(largest, -ratio / (double(value) + KelvinOffset));
    }
    if (!std::isfinite(largest))
        return std::nullopt;
    double sum = 0;
    qint64 count = 0;
    for (float value : celsius) {
        if (!present(value))
            continue;
        sum += std::exp(-ratio / (double(value) + KelvinOffset) - largest);
        ++count;
    }
    const double logMean = std::log(sum / double(count)) + largest;
    return ratio / -logMean - KelvinOffset;
}

ChannelStatistics channelStatistics(const QVector<QDateTime> &timeStamps, const QVector<float> &values,
                                    const StatisticsSettings &settings)
{
    ChannelStatistics stats;
    stats.high = settings.high;
    stats.low = settings.low;
    const int rows = int(qMin(timeStamps.size(), values.size()));
    const qint64 cap = settings.intervalSeconds > 0 ? 2 * qint64(settings.intervalSeconds) : -1;

    // Welford's running mean and variance: one pass, no loss of digits on long flat series.
    double mean = 0;
    double squares = 0;
    Excursion *open = nullptr;
    int lastPresent = -1;
    for (int i = 0; i < rows; ++i) {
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

        // This sample holds until the next row's time stamp, capped so that gaps do not count.
        qint64 held = 0;
        if (i + 1 < rows) {
            const std::optional<qint64> seconds = clockSecondsBetween(stamp, timeStamps.at(i + 1));
            if (seconds && *seconds > 0)
                held = cap >= 0 ? qMin(*seconds, cap) : *seconds;
        }

        std::optional<Limit> beyond;
        if (settings.high && double(value) > *settings.high)
            beyond = Limit::High;
        else if (settings.low && double(value) < *settings.low)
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
