#pragma once

#include <QString>

#include "config/configuration.h"
#include "data/datafile.h"
#include "data/rangesummary.h"
#include "data/recordingsummary.h"
#include "view/timeaxis.h"

class LoggedData;

// What the statistics panel and the report of the window summarise, without the widgets: the rows
// the chart shows of the data set, with the configuration page's limits and the window's unit.

// What a summary depends on: when none of it changed, the panel is up to date.
struct SummaryInputs
{
    quint64 revision = 0;
    RowRange rows;
    int model = 0;
    Configuration configuration;
    QVector<Profile> profiles; // judged as well
    bool operator==(const SummaryInputs &other) const;
};

// The inputs of a summary of `data` where the chart shows xMin to xMax, on the chart's time axis
// when it places the data set's samples.
SummaryInputs summaryInputs(const LoggedData &data, double xMin, double xMax, int model, const Configuration &page,
                            const TimeAxis &axis = TimeAxis());
// The data set as Save would write it, every row of it; the inputs give the model and configuration.
DataFileContents windowData(const LoggedData &data, const SummaryInputs &inputs);
SummaryOptions windowOptions(const Configuration &page, const QVector<Profile> &profiles = {});
// What a report names as the source of its samples: the data file while the data set is what it
// holds (dataAsSaved), otherwise where the samples came from.
QString reportSource(const QString &dataFilePath, bool dataAsSaved, bool liveSamplesTaken);
