/*
 * Puts the samples of several loggers on one time axis. Each series is moved by its offset and
 * sorted, then all times are merged into one ascending list without repeats, and each curve keeps
 * the places of its own samples in that list. Gaps are worked out twice, per logger from its own
 * samples and for the shared axis from the merged times. The lookups search the ascending places
 * by bisection, so they rely on the order set up while building.
 */
#include "view/loggercomparison.h"

#include <algorithm>
#include <utility>

#include "data/conversions.h"

namespace {

// The result is a reference, so the series has to stay alive while it is read.
const QVector<float> &channelValues(const LoggedData &data, ComparedChannel channel)
{
    switch (channel) {
    case ComparedChannel::Humidity:
        return data.humidities();
    case ComparedChannel::DewPoint:
        return data.dewPoints();
    case ComparedChannel::Temperature:
        break;
    }
    return data.temperatures();
}

// A logger's samples with a time, moved by its offset onto the comparison's time, in time order.
struct Shifted
{
    QVector<qint64> ms;
    QVector<float> values;
};

// Time and value travel as a pair until they are sorted, so that no value ends up at another
// sample's time.
Shifted shifted(const ComparedSeries &series, ComparedChannel channel)
{
    const QVector<QDateTime> &stamps = series.data.timeStamps();
    const QVector<float> &values = channelValues(series.data, channel);
    QVector<std::pair<qint64, float>> taken;
    taken.reserve(stamps.size());
    for (int i = 0; i < stamps.size(); ++i) {
        // A sample without a valid time has no place on the axis, so its value is dropped with it.
        if (!stamps.at(i).isValid())
            continue;
        // The offset is subtracted: at −7 d, or −604800 s, a sample moves 604800000 ms later.
        // Where the channel has fewer values than times, the rest are filled with missingValue.
        taken.append({stamps.at(i).toMSecsSinceEpoch() - series.offsetSeconds * 1000,
                      i < values.size() ? values.at(i) : missingValue});
    }
    // An archived range is in time order already; a file need not be.
    if (!std::is_sorted(taken.cbegin(), taken.cend(), [](const auto &a, const auto &b) { return a.first < b.first; }))
        std::stable_sort(taken.begin(), taken.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    Shifted result;
    result.ms.reserve(taken.size());
    result.values.reserve(taken.size());
    for (const auto &[ms, value] : taken) {
        result.ms.append(ms);
        result.values.append(value);
    }
    return result;
}

} // namespace

LoggerComparison LoggerComparison::of(const QVector<ComparedSeries> &series, ComparedChannel channel)
{
    LoggerComparison comparison;
    comparison.shownChannel = channel;
    QVector<Shifted> taken;
    taken.reserve(series.size());
    qsizetype total = 0;
    for (const ComparedSeries &each : series) {
        taken.append(shifted(each, channel));
        total += taken.last().ms.size();
    }

    // Every logger's times, once each.
    std::vector<qint64> all;
    // An upper bound: times that loggers share are still counted once per logger here.
    all.reserve(size_t(total));
    for (const Shifted &each : taken)
        all.insert(all.end(), each.ms.cbegin(), each.ms.cend());
    std::sort(all.begin(), all.end());
    // unique drops only neighbouring repeats, hence the sort before it: 0, 60 and 0, 30 become 0,
    // 0, 30, 60 and then 0, 30, 60.
    all.erase(std::unique(all.begin(), all.end()), all.end());
    comparison.stamps.reserve(qsizetype(all.size()));
    for (qint64 ms : all)
        comparison.stamps.append(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));

    // Zero means that no logger has named its interval yet.
    int shortestInterval = 0;
    const QVector<quint32> &colours = palette();
    for (int k = 0; k < series.size(); ++k) {
        const ComparedSeries &each = series.at(k);
        const Shifted &own = taken.at(k);
        Curve curve;
        curve.legend = shiftedName(each.name, each.offsetSeconds);
        curve.colour = colours.at(k % colours.size());
        // With eight colours, curve 9 takes colour 1 dashed (9 / 8 = 1, odd), and curve 16 is
        // solid again.
        curve.dashed = (k / colours.size()) % 2 == 1;
        curve.intervalSeconds = each.intervalSeconds;
        curve.values = own.values;
        curve.samples.reserve(own.ms.size());
        QVector<QDateTime> ownStamps;
        ownStamps.reserve(own.ms.size());
        // The logger's times ascend, so each search can go on from the last hit. Every one of them
        // is in the merged list, so the hit is exact.
        auto from = all.cbegin();
        for (qint64 ms : own.ms) {
            from = std::lower_bound(from, all.cend(), ms);
            const int at = int(from - all.cbegin());
            curve.samples.append(at);
            ownStamps.append(comparison.stamps.at(at));
        }
        // The logger's gaps by its own spacing, not by the others' samples in between.
        const TimeAxis ownAxis = TimeAxis::of(ownStamps, each.intervalSeconds);
        curve.breaks = ownAxis.gaps();
        if (each.intervalSeconds > 0 && (shortestInterval == 0 || each.intervalSeconds < shortestInterval))
            shortestInterval = each.intervalSeconds;
        comparison.curveList.append(std::move(curve));
    }
    // The x positions need the finished axis, and the axis needs the shortest interval of all
    // loggers, so they are filled in a second pass.
    comparison.timeAxis = TimeAxis::of(comparison.stamps, shortestInterval);
    for (Curve &curve : comparison.curveList) {
        curve.positions.reserve(curve.samples.size());
        for (int at : curve.samples)
            curve.positions.append(comparison.timeAxis.x(at));
    }
    return comparison;
}

float LoggerComparison::valueAt(int curve, int sample) const
{
    if (curve < 0 || curve >= curveList.size())
        return missingValue;
    const Curve &c = curveList.at(curve);
    // Finds the first own sample at or after the asked one; only an exact match counts as a value.
    const auto at = std::lower_bound(c.samples.cbegin(), c.samples.cend(), sample);
    return at != c.samples.cend() && *at == sample ? c.values.at(int(at - c.samples.cbegin())) : missingValue;
}

float LoggerComparison::valueNear(int curve, int sample) const
{
    if (curve < 0 || curve >= curveList.size() || sample < 0 || sample >= stamps.size())
        return missingValue;
    const Curve &c = curveList.at(curve);
    if (c.samples.isEmpty())
        return missingValue;
    const qint64 at = stamps.at(sample).toMSecsSinceEpoch();
    // The own sample at or after the asked time; the one before it is the other candidate.
    const int after = int(std::lower_bound(c.samples.cbegin(), c.samples.cend(), sample) - c.samples.cbegin());
    const auto distance = [&](int own) { return qAbs(stamps.at(c.samples.at(own)).toMSecsSinceEpoch() - at); };
    int nearest = after < c.samples.size() ? after : -1;
    // On a tie the earlier sample wins. Past the last sample only the earlier one is left, and it
    // exists because the curve is not empty.
    if (after > 0 && (nearest < 0 || distance(after - 1) <= distance(nearest)))
        nearest = after - 1;
    // Between two samples of one run the nearer one holds, whatever interval the source named;
    // across a gap, or beyond the ends, only within the interval.
    qint64 reach = qint64(c.intervalSeconds) * 1000;
    const bool acrossGap = std::any_of(c.breaks.cbegin(), c.breaks.cend(),
                                       [after](const TimeAxis::Gap &gap) { return gap.before == after - 1; });
    // With a named interval of 60 s but samples 300 s apart, the reach grows to 300 s, so a time
    // 100 s after a sample still finds it.
    if (after > 0 && after < c.samples.size() && !acrossGap)
        reach = qMax(reach, stamps.at(c.samples.at(after)).toMSecsSinceEpoch()
                                - stamps.at(c.samples.at(after - 1)).toMSecsSinceEpoch());
    return distance(nearest) <= reach ? c.values.at(nearest) : missingValue;
}

const QVector<quint32> &LoggerComparison::palette()
{
    // Orange, sky blue, bluish green, yellow, blue, vermilion, reddish purple, black.
    static const QVector<quint32> colours{0xe69f00, 0x56b4e9, 0x009e73, 0xf0e442,
                                          0x0072b2, 0xd55e00, 0xcc79a7, 0x000000};
    return colours;
}

// Takes the largest unit that divides the offset evenly: 604800 s gives 7 d, 90000 s gives 25 h
// and 5400 s gives 90 min.
QString LoggerComparison::shiftedName(const QString &name, qint64 seconds)
{
    if (seconds == 0)
        return name;
    const qint64 size = qAbs(seconds);
    QString amount;
    if (size % 86400 == 0)
        amount = QStringLiteral("%1 d").arg(size / 86400);
    else if (size % 3600 == 0)
        amount = QStringLiteral("%1 h").arg(size / 3600);
    else if (size % 60 == 0)
        amount = QStringLiteral("%1 min").arg(size / 60);
    else
        amount = QStringLiteral("%1 s").arg(size);
    // The three texts go in with one call, so a "%1" inside a logger's name is not taken for a
    // placeholder.
    return QStringLiteral("%1 %2%3").arg(name, seconds < 0 ? QStringLiteral("\u2212") : QStringLiteral("+"), amount);
}

QString LoggerComparison::channelTitle(ComparedChannel channel)
{
    switch (channel) {
    case ComparedChannel::Humidity:
        return QStringLiteral("humidity");
    case ComparedChannel::DewPoint:
        return QStringLiteral("dew point");
    case ComparedChannel::Temperature:
        break;
    }
    return QStringLiteral("temperature");
}
