#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include "data/recordingsummary.h"

// Several loggers of one site side by side: each logger's own summary, as `stats` gives it for
// that logger alone, and which of them was the hottest and the coldest.

struct SiteLogger
{
    QString name; // as the site's table names it
    QString asset; // from the instrument register; empty when it holds none
    QString location;
    RecordingSummary summary;
};

// The loggers that share the extreme figure of a comparison (more than one on a tie); none when no
// logger has a value of the channel.
struct SiteExtreme
{
    QStringList loggers;
    double value = 0;
    bool isEmpty() const { return loggers.isEmpty(); }
};

struct SiteSummary
{
    QVector<SiteLogger> loggers;
    // Temperature, in the unit of the summaries.
    SiteExtreme hottestByHighest;
    SiteExtreme coldestByLowest;
    SiteExtreme hottestByMean;
    SiteExtreme coldestByMean;
    // Loggers without a temperature value in the range, left out of the four above.
    QStringList withoutValues;
};

// Ties are judged at the six significant digits a reading is kept at, so that two loggers whose
// means differ only by rounding noise are named together.
SiteSummary summariseSite(const QVector<SiteLogger> &loggers);

// "Room1, Room2 (8.40 °C)"; "none" for an empty extreme.
QString siteExtremeText(const SiteExtreme &extreme, const QString &unit);
