#pragma once

#include <QByteArray>

#include "data/datafile.h"

// A data file's samples as a table for spreadsheets and scripts: one header row with the units,
// then one row per sample. Missing values are empty fields (CSV) or null (JSON).
struct ExportOptions
{
    enum class Format { Csv, Json };
    Format format = Format::Csv;
    bool fahrenheit = false; // temperatures and dew points in °F, else °C
    bool decimalComma = false; // CSV: "21,5" in fields separated by semicolons
    // Times as "2026-03-01T08:00:00+01:00" with the PC's UTC offset at that moment; otherwise
    // "2026-03-01 08:00:00", the form spreadsheets take as a date-time.
    bool offsetTimes = false;
};

QByteArray exportTable(const DataFileContents &file, const ExportOptions &options);

// The same table a piece at a time, for a file read a chunk of rows at a time: head(), then
// rows() of every chunk in order, then tail().
class TableExporter
{
public:
    TableExporter(int model, const ExportOptions &options);
    QByteArray head() const;
    QByteArray rows(const DataFileSamples &samples);
    QByteArray tail() const;

private:
    bool m_humidity;
    ExportOptions m_options;
    qint64 m_written = 0;
};
