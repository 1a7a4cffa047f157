#pragma once

#include <QString>

#include "data/datafile.h"
#include "data/recordingsummary.h"

// The statistics of the rows the chart shows: the samples lie along the chart's horizontal axis in
// order, so a visible range is a run of rows, summarised as a data file holding only them would be.

struct RowRange
{
    int first = 0;
    int last = -1; // inclusive; below first when the range holds no row

    bool isEmpty() const { return last < first; }
    int count() const { return isEmpty() ? 0 : last - first + 1; }
    bool operator==(const RowRange &other) const { return first == other.first && last == other.last; }
};

// The rows of a data set of `rows` samples whose index lies between xMin and xMax.
RowRange visibleRows(double xMin, double xMax, int rows);
// The same where row i lies at x = positions[i], positions never decreasing.
RowRange visibleRows(double xMin, double xMax, const QVector<double> &positions);

// The file with only those rows of samples; its configuration and model stay.
DataFileContents cutRows(const DataFileContents &file, const RowRange &rows);

struct RangeSummary
{
    RowRange rows;
    bool whole = false; // the range is every row of the data set
    RecordingSummary summary;
    QString range; // rangeText() of the range
};

// The summary of those rows of the file, as `datalogger-cli stats` gives it for a file of them.
RangeSummary summariseRows(const DataFileContents &file, const RowRange &rows, const SummaryOptions &options);

// The number (from 1) that each excursion of a range has among the whole recording's: that of the
// whole recording's excursion it is part of, so that zooming in never renumbers one. Both lists
// in time order.
QList<int> excursionNumbers(const QList<Excursion> &whole, const QList<Excursion> &range);
