#pragma once

#include <QByteArray>

#include <optional>

#include "data/datafile.h"

// A data file's samples as a table for spreadsheets and scripts: one header row with the units,
// then one row per sample. Missing values are empty fields (CSV) or null (JSON).
struct ExportOptions
{
    enum class Format { Csv, Json };
    Format format = Format::Csv;
    bool fahrenheit = false; // temperatures and dew points in °F, else °C
    bool decimalComma = false; // CSV: "21,5" in fields separated by semicolons
    // Times as "2026-03-01T08:00:00+01:00" with the recording's UTC offset (recordingUtcOffset());
    // otherwise "2026-03-01 08:00:00", the form spreadsheets take as a date-time.
    bool offsetTimes = false;
};

// The UTC offset, in seconds, of every stamp of one recording. The logger's clock keeps no daylight
// saving: it runs on the offset it was set with, so one recording has one offset. That is
// knownOffset when the clock's offset is known, else the PC zone's offset at the first valid stamp
// (for a stamp in the hour a change skips, the offset before the change).
int recordingUtcOffset(const QVector<QDateTime> &timeStamps, std::optional<int> knownOffset = std::nullopt);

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
    std::optional<int> m_utcOffset;
};
