#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include "data/recordingsummary.h"
#include "data/statistics.h"

// The statistics as words: the command line prints them and the window's statistics panel lists
// them, from here, so that the two never disagree.

// One line of a channel's statistics, e.g. "lowest" and "5.00 at 2024-03-01 12:40:00".
struct StatisticsLine
{
    QString label;
    QString value;
    int excursion = -1; // the excursion the line tells of, by index; -1 for none
};

// One channel of a summary as it is listed: "temperature" in °C, say, with its figures.
struct StatisticsChannel
{
    QString title;
    QString unit;
    ChannelStatistics statistics;
    bool kinetic = false; // the mean kinetic temperature belongs to it
};

// A time stamp as the statistics show it; "-" when there is none.
QString statisticsStampText(const QDateTime &stamp);
// "above from 2024-03-01 12:10:00 to 2024-03-01 12:30:00 (00:20:00), max 31.00".
QString excursionText(const Excursion &excursion);

// The channels of a summary in the order they are listed: temperature, then humidity and dew
// point when the model measures humidity.
QList<StatisticsChannel> statisticsChannels(const RecordingSummary &summary);

QList<StatisticsLine> channelStatisticsLines(const StatisticsChannel &channel, double activationEnergy);
// The channel's title line ("temperature [°C]") and its lines, labels padded to one column.
QString channelStatisticsText(const StatisticsChannel &channel, double activationEnergy);
// Every channel's text, a blank line between two.
QString summaryStatisticsText(const RecordingSummary &summary, double activationEnergy);

// "2026-03-01 08:00 – 2026-03-02 17:30, 3,121 samples": the time span and the rows of a range.
QString rangeText(const QDateTime &first, const QDateTime &last, int samples);
