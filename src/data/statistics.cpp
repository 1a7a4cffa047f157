/*
 * Works out the statistics of one channel, judging readings against limits at six significant
 * digits. channelStatistics() streams a whole series through ChannelAccumulator, which takes rows
 * in time order and counts a sample's time beyond a limit only when the next row arrives. The mean
 * kinetic temperature has two forms, one in two passes over a full series and one in a single
 * pass, and both rest on the same formula. Change one and the other must follow, or a streamed
 * recording and a loaded one will disagree.
 */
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

double toFahrenheit(double celsius)
{
    return celsius * 9 / 5 + 32;
}

} // namespace

// Built from the date and time fields alone, so the stamp's time zone plays no part. Milliseconds
// are cut off. From 23:59:50 to 00:00:10 on the next day the difference is 20 seconds.
std::optional<qint64> clockSeconds(const QDateTime &stamp)
{
    const QDate date = stamp.date();
    const QTime time = stamp.time();
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return date.toJulianDay() * SecondsPerDay + time.msecsSinceStartOfDay() / 1000;
}

double sixDigits(double value)
{
    char printed[32];
    const std::to_chars_result end =
        std::to_chars(printed, printed + sizeof printed, value, std::chars_format::general, 6);
    double rounded = value;
    std::from_chars(printed, end.ptr, rounded);
    return rounded;
}

std::optional<double> judgedLimit(std::optional<double> limit)
{
    if (!limit)
        return std::nullopt;
    // The detour through float gives the limit the same error a reading has: 0.1 becomes
    // 0.100000001 as a float, and six digits bring both back to 0.1.
    return sixDigits(double(float(*limit)));
}

// Only readings within rounding of the limit need the rounding.
bool isBeyond(float reading, double limit, int sign)
{
    const double value = reading;
    // Rounding to six digits moves a value by at most 5e-6 of its size, so outside twice that the
    // plain comparison is certain and the costly printing is spared. For a limit of 8 the margin
    // is 0.00008: 8.1 is decided at once, while 8.000002 goes on to be rounded to 8 and is not
    // beyond.
    const double margin = std::abs(limit) * 1e-5;
    if (sign * (value - limit) > margin)
        return true;
    if (sign * (value - limit) < -margin)
        return false;
    return sign * (sixDigits(value) - limit) > 0;
}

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
        // One such value voids the whole result, as its reciprocal would be infinite or negative.
        if (kelvin <= 0)
            return std::nullopt;
        // Reciprocals turn the order round: uMin belongs to the warmest sample and uMax to the
        // coldest.
        uMin = std::min(uMin, 1 / kelvin);
        uMax = std::max(uMax, 1 / kelvin);
        ++count;
    }
    // The factor 1000 takes kJ to J; the default energy gives 10000 K.
    const double k = activationEnergy * (1000 / GasConstant); // infinite for the largest energies
    // Written as !(k > 0) so that NaN is refused along with zero and negative energies.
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
            // Welford's update: delta is taken before the mean moves and the second factor after
            // it, so squares ends as the sum of squared deviations.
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
            // The test also keeps an infinite k from being multiplied by 0, which would give NaN.
            // With such a k each cooler sample adds -1 and the result is the warmest temperature.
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
    const int rows = int(qMin(timeStamps.size(), values.size()));
    // Without runs of its own the whole series counts as one run at the single interval.
    const IntervalRuns intervals =
        settings.intervals.isEmpty() ? IntervalRuns{{0, settings.intervalSeconds}} : settings.intervals;
    int nextRun = 0;
    int seconds = 0; // the interval of sample i
    // With the whole series at hand, the mean kinetic temperature is worked out in two passes.
    StatisticsSettings streamed = settings;
    streamed.kinetic = false;
    ChannelAccumulator accumulator(streamed);
    for (int i = 0; i < rows; ++i) {
        // Moves on to the run that holds sample i. With runs starting at 0 and 100, samples 0 to
        // 99 take the first interval and 100 the second. Samples before the first run keep 0,
        // which means no cap.
        while (nextRun < intervals.size() && intervals.at(nextRun).first <= i)
            seconds = intervals.at(nextRun++).seconds;
        accumulator.add(timeStamps.at(i), values.at(i), seconds);
    }
    ChannelStatistics stats = accumulator.finish();
    // Cut to the rows counted above, so that all figures cover the same samples.
    if (settings.kinetic)
        stats.meanKinetic = meanKineticTemperature(values.mid(0, rows), settings.activationEnergy);
    return stats;
}

KineticMeanAccumulator::KineticMeanAccumulator(double activationEnergy)
    : m_k(activationEnergy * (1000 / GasConstant)) // infinite for the largest energies
{}

void KineticMeanAccumulator::add(float celsius)
{
    if (!present(celsius))
        return;
    const double kelvin = double(celsius) + KelvinOffset;
    if (kelvin <= 0) {
        m_belowAbsoluteZero = true;
        return;
    }
    const double u = 1 / kelvin;
    // The first value serves as a fixed origin, since m_uMin can still move while the running mean
    // must not.
    if (m_count == 0)
        m_origin = u;
    if (u < m_uMin) {
        // Every earlier term exp(-k d) shrinks by exp(-k δ) against the new warmest value.
        if (m_count > 0 && m_k > 0) {
            // Must run before m_count grows, as it applies to the earlier values only. A term e -
            // 1 becomes e·s - 1 with s = exp(shift), which is (e - 1)·s + (s - 1); summed over all
            // earlier values that gives the line below.
            const double shift = -m_k * (m_uMin - u);
            m_sum = m_sum * std::exp(shift) + double(m_count) * std::expm1(shift);
        }
        m_uMin = u;
    }
    m_uMax = std::max(m_uMax, u);
    ++m_count;
    const double d = u - m_uMin;
    if (d > 0)
        m_sum += std::expm1(-m_k * d);
    const double fromOrigin = u - m_origin;
    const double delta = fromOrigin - m_mean;
    m_mean += delta / double(m_count);
    m_squares += delta * (fromOrigin - m_mean);
}

std::optional<double> KineticMeanAccumulator::result() const
{
    if (m_belowAbsoluteZero || m_count == 0 || !(m_k > 0))
        return std::nullopt;
    double excess = 0;
    // The same threshold as in the two-pass form. The mean was kept from m_origin, so m_origin -
    // m_uMin is added to make it the mean distance from the warmest value.
    if (m_k * (m_uMax - m_uMin) < 1e-6)
        excess = (m_origin - m_uMin + m_mean) - m_k * (m_squares / double(m_count)) / 2;
    else
        excess = -std::log1p(m_sum / double(m_count)) / m_k;
    const double kelvin = std::clamp(1 / (m_uMin + excess), 1 / m_uMax, 1 / m_uMin);
    return kelvin - KelvinOffset;
}

ChannelAccumulator::ChannelAccumulator(const StatisticsSettings &settings)
    : m_settings(settings), m_high(judgedLimit(settings.high)), m_low(judgedLimit(settings.low))
{
    // The statistics report the limits as given; readings are judged against the rounded m_high
    // and m_low.
    m_stats.high = settings.high;
    m_stats.low = settings.low;
    if (settings.kinetic)
        m_kinetic.emplace(settings.activationEnergy);
}

void ChannelAccumulator::add(const QDateTime &stamp, float value, int intervalSeconds)
{
    // The previous sample held until this row's time stamp, capped by its own interval so that gaps
    // do not count.
    if (m_heldBeyond) {
        // Stays 0 when either stamp is invalid or the clock did not move forward. With a 600
        // second interval, a next row 10 minutes later counts 600, and one 3 hours later counts
        // the cap of 1200.
        qint64 held = 0;
        const std::optional<qint64> seconds = clockSecondsBetween(m_heldFrom, stamp);
        if (seconds && *seconds > 0)
            held = m_heldCap >= 0 ? qMin(*seconds, m_heldCap) : *seconds;
        if (*m_heldBeyond == Limit::High)
            m_stats.secondsAbove += held;
        else
            m_stats.secondsBelow += held;
        // This comes before the current row can close or open an excursion, so last() is still the
        // one the held sample belongs to.
        m_stats.excursions.last().seconds += held;
        m_heldBeyond.reset();
    }
    if (!present(value)) {
        ++m_stats.missing;
        return;
    }
    ChannelStatistics &stats = m_stats;
    ++stats.samples;
    if (stats.samples == 1) {
        stats.first = stamp;
        stats.lowest = stats.highest = value;
        stats.lowestAt = stats.highestAt = stamp;
    } else {
        // Strict comparisons keep the time an extreme was first reached.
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
    // Welford's running mean and variance: one pass, no loss of digits on long flat series.
    const double delta = value - m_mean;
    m_mean += delta / stats.samples;
    m_squares += delta * (value - m_mean);
    if (m_kinetic)
        m_kinetic->add(value);

    std::optional<Limit> beyond;
    if (m_high && isBeyond(value, *m_high, 1))
        beyond = Limit::High;
    else if (m_low && isBeyond(value, *m_low, -1))
        beyond = Limit::Low;

    // A reading that jumps from above the high limit to below the low one ends the first excursion
    // and starts a second at the same stamp.
    if (m_open && (!beyond || *beyond != stats.excursions.last().limit)) {
        stats.excursions.last().end = stamp;
        m_open = false;
    }
    if (!beyond)
        return;
    if (!m_open) {
        Excursion excursion;
        excursion.limit = *beyond;
        excursion.start = stamp;
        excursion.extreme = value;
        stats.excursions.append(excursion);
        m_open = true;
    }
    Excursion &open = stats.excursions.last();
    if (*beyond == Limit::High ? value > open.extreme : value < open.extreme)
        open.extreme = value;
    m_heldBeyond = beyond;
    m_heldFrom = stamp;
    // -1 stands for no cap, as a cap of 0 would count no time at all.
    m_heldCap = intervalSeconds > 0 ? 2 * qint64(intervalSeconds) : -1;
}

ChannelStatistics ChannelAccumulator::finish()
{
    // Works on a copy and changes no member, so rows can still be added afterwards. A last sample
    // held beyond a limit adds no time.
    ChannelStatistics stats = m_stats;
    if (m_open) {
        stats.excursions.last().end = stats.last;
        stats.excursions.last().ongoing = true;
    }
    if (stats.samples > 0) {
        stats.mean = m_mean;
        stats.standardDeviation = stats.samples > 1 ? std::sqrt(m_squares / (stats.samples - 1)) : 0.0;
    }
    if (m_kinetic)
        stats.meanKinetic = m_kinetic->result();
    return stats;
}

ChannelStatistics statisticsInFahrenheit(const ChannelStatistics &celsius)
{
    ChannelStatistics f = celsius;
    f.lowest = toFahrenheit(celsius.lowest);
    f.highest = toFahrenheit(celsius.highest);
    f.mean = toFahrenheit(celsius.mean);
    // A spread is a difference, so it takes no offset of 32: 2 °C is 3.6 °F, while a level of 2 °C
    // is 35.6 °F.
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

JudgedLimit::JudgedLimit(double limit, Limit side) : m_limit(*judgedLimit(limit)), m_side(side) {}

bool JudgedLimit::isBeyond(float reading) const
{
    // Absent readings are sorted out first, as the free function would compare missingValue like a
    // number. The leading :: is needed because the member hides that function's name.
    return present(reading) && ::isBeyond(reading, m_limit, m_side == Limit::High ? 1 : -1);
}
