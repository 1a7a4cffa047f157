/*
 * Turns a recording's summary into text. statisticsChannels() picks the channels,
 * channelStatisticsLines() makes label and value pairs of each, and the text functions join those
 * pairs into padded lines. The figures are printed as they come, with no conversion of units here,
 * so the summary's fahrenheit flag must match its values.
 */
#include "data/statisticstext.h"

#include <QLocale>

namespace {

QString fixed(double value)
{
    return QString::number(value, 'f', 2);
}

QString temperatureUnit(bool fahrenheit)
{
    return fahrenheit ? QStringLiteral("°F") : QStringLiteral("°C");
}

// The longest label, "standard deviation", has 18 characters. leftJustified() does not cut a
// longer one, which would push its value out of the column.
constexpr int LabelWidth = 20;

} // namespace

QString statisticsStampText(const QDateTime &stamp)
{
    return stamp.isValid() ? stamp.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QStringLiteral("-");
}

QString excursionText(const Excursion &e)
{
    // All texts go in with one arg() call, which does not search inserted text for further place
    // markers.
    return QStringLiteral("%1 from %2 to %3 (%4), %5 %6%7")
        .arg(e.limit == Limit::High ? QStringLiteral("above") : QStringLiteral("below"), statisticsStampText(e.start),
             statisticsStampText(e.end), durationText(e.seconds),
             e.limit == Limit::High ? QStringLiteral("max") : QStringLiteral("min"), fixed(e.extreme),
             e.ongoing ? QStringLiteral(", still beyond at the end") : QString());
}

QList<StatisticsChannel> statisticsChannels(const RecordingSummary &summary)
{
    const QString unit = temperatureUnit(summary.fahrenheit);
    QList<StatisticsChannel> channels{{QStringLiteral("temperature"), unit, summary.temperature, true}};
    if (summary.hasHumidity) {
        // Without humidity both channels are left out, not listed as empty.
        channels.append({QStringLiteral("humidity"), QStringLiteral("%"), summary.humidity, false});
        channels.append({QStringLiteral("dew point"), unit, summary.dewPoint, false});
    }
    return channels;
}

// activationEnergy is only printed beside the mean kinetic temperature, never used to work it out,
// so it must be the energy the summary was made with.
QList<StatisticsLine> channelStatisticsLines(const StatisticsChannel &channel, double activationEnergy)
{
    const ChannelStatistics &s = channel.statistics;
    QList<StatisticsLine> lines;
    auto line = [&](const QString &label, const QString &value) { lines.append({label, value}); };
    line(QStringLiteral("samples"), QStringLiteral("%1 (%2 missing)").arg(s.samples).arg(s.missing));
    // Without samples the figures below would be mere defaults, a lowest of 0.00 for one, so their
    // lines are left out. The limits and the excursion count are listed regardless.
    if (s.samples > 0) {
        line(QStringLiteral("first, last"),
             statisticsStampText(s.first) + QStringLiteral(", ") + statisticsStampText(s.last));
        line(QStringLiteral("lowest"), fixed(s.lowest) + QStringLiteral(" at ") + statisticsStampText(s.lowestAt));
        line(QStringLiteral("highest"), fixed(s.highest) + QStringLiteral(" at ") + statisticsStampText(s.highestAt));
        line(QStringLiteral("mean"), fixed(s.mean));
        line(QStringLiteral("standard deviation"), fixed(s.standardDeviation));
        if (channel.kinetic && s.meanKinetic)
            line(QStringLiteral("mean kinetic"),
                 fixed(*s.meanKinetic) + QStringLiteral(" (%1 kJ/mol)").arg(QString::number(activationEnergy)));
    }
    line(QStringLiteral("high limit"),
         s.high ? fixed(*s.high) + QStringLiteral(", time above ") + durationText(s.secondsAbove)
                : QStringLiteral("none"));
    line(QStringLiteral("low limit"),
         s.low ? fixed(*s.low) + QStringLiteral(", time below ") + durationText(s.secondsBelow)
               : QStringLiteral("none"));
    line(QStringLiteral("excursions"), QString::number(s.excursions.size()));
    // The 0 is the index of this excursion in the list, and ties the line to it; lines made by the
    // helper above keep -1.
    if (!s.excursions.isEmpty())
        lines.append({QStringLiteral("first excursion"), excursionText(s.excursions.first()), 0});
    return lines;
}

QString channelStatisticsText(const StatisticsChannel &channel, double activationEnergy)
{
    QString text = QStringLiteral("%1 [%2]\n").arg(channel.title, channel.unit);
    for (const StatisticsLine &line : channelStatisticsLines(channel, activationEnergy))
        text += QStringLiteral("  %1 %2\n").arg(line.label.leftJustified(LabelWidth), line.value);
    return text;
}

QString summaryStatisticsText(const RecordingSummary &summary, double activationEnergy)
{
    QString text;
    for (const StatisticsChannel &channel : statisticsChannels(summary)) {
        // The break goes in before each channel but the first, so the text does not end in a blank
        // line.
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += channelStatisticsText(channel, activationEnergy);
    }
    return text;
}

QString rangeText(const QDateTime &first, const QDateTime &last, int samples)
{
    const QString format = QStringLiteral("yyyy-MM-dd hh:mm");
    // To the minute only, unlike statisticsStampText(), which shows seconds.
    auto stamp = [&](const QDateTime &t) { return t.isValid() ? t.toString(format) : QStringLiteral("-"); };
    // Grouped digits read at a glance whatever the desktop's language.
    const QString count = QLocale(QLocale::English, QLocale::UnitedStates).toString(samples);
    return QStringLiteral("%1 – %2, %3 %4")
        .arg(stamp(first), stamp(last), count, samples == 1 ? QStringLiteral("sample") : QStringLiteral("samples"));
}
