/*
 * Compares the temperature statistics of several loggers and names the hottest and coldest, by
 * extreme and by mean. One routine does all four comparisons, given the figure to read and a sign
 * for the direction. Loggers without temperature values are listed apart.
 */
#include "data/sitesummary.h"

#include <functional>

namespace {

// The loggers whose figure is the greatest (sign 1) or the least (sign -1) among those with values.
SiteExtreme extremeOf(const QVector<SiteLogger> &loggers,
                      const std::function<double(const ChannelStatistics &)> &figure, int sign)
{
    SiteExtreme extreme;
    double best = 0;
    for (const SiteLogger &logger : loggers) {
        const ChannelStatistics &temperature = logger.summary.temperature;
        if (temperature.samples == 0)
            continue;
        const double value = figure(temperature);
        // Rounded for comparing only: means of 8.400001 and 8.400003 both judge as 8.4 and tie,
        // while the value reported is the first logger's own.
        const double judged = sixDigits(value);
        // The first logger with values must enter by isEmpty(): against the initial 0, a site
        // wholly below zero would have no hottest logger. With sign -1, 2 beats 5 because -2 > -5.
        if (extreme.isEmpty() || judged * sign > best * sign) {
            extreme.loggers = QStringList{logger.name};
            extreme.value = value;
            best = judged;
        } else if (judged == best) {
            extreme.loggers.append(logger.name);
        }
    }
    return extreme;
}

} // namespace

SiteSummary summariseSite(const QVector<SiteLogger> &loggers)
{
    SiteSummary site;
    site.loggers = loggers;
    site.hottestByHighest = extremeOf(
        loggers, [](const ChannelStatistics &s) { return s.highest; }, 1);
    site.coldestByLowest = extremeOf(
        loggers, [](const ChannelStatistics &s) { return s.lowest; }, -1);
    site.hottestByMean = extremeOf(
        loggers, [](const ChannelStatistics &s) { return s.mean; }, 1);
    site.coldestByMean = extremeOf(
        loggers, [](const ChannelStatistics &s) { return s.mean; }, -1);
    for (const SiteLogger &logger : loggers) {
        if (logger.summary.temperature.samples == 0)
            site.withoutValues.append(logger.name);
    }
    return site;
}

QString siteExtremeText(const SiteExtreme &extreme, const QString &unit)
{
    if (extreme.isEmpty())
        return QStringLiteral("none");
    return QStringLiteral("%1 (%2 %3)")
        .arg(extreme.loggers.join(QStringLiteral(", ")), QString::number(extreme.value, 'f', 2), unit);
}
