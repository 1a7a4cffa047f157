#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

#include "config/configuration.h"
#include "data/sampleintervals.h"

class QIODevice;

class LoggedData;

// The logger data file: a type line, a configuration block read by position, and one
// comma-separated row per sample. Text in the 8-bit code page, CR LF line ends (LF accepted).
//
// Model codes: 0 no logger, 1 small temperature and humidity, 2 temperature only, 3 large.
// Models 1 and 3 carry four more configuration lines and the humidity and dew-point columns.

// Why an opened file is not taken.
enum class DataFileError {
    None,
    InvalidType, // "Invalid logger type in file %1."
    CorruptedConfiguration // "Corrupted Configuration file %1."
};

// The samples of a file, four sequences of equal length (temperatures and dew points in °C).
struct DataFileSamples
{
    QVector<QDateTime> timeStamps;
    QVector<float> temperatures;
    QVector<float> humidities;
    QVector<float> dewPoints;
    // The interval each sample was recorded at where its source knows better than the configuration
    // (an archived range: each download's); a file itself leaves it empty.
    IntervalRuns intervals;
};

// What of a file's rows was not read. Reading stops at the first line that is no sample row; a
// value field that does not read as a number is taken as missing.
struct DataFileShortfall
{
    qint64 stoppedAtLine = 0; // 1-based number of the line that is no sample row; 0: none
    // The lines after it. Empty lines that end the file hold nothing and are neither counted here
    // nor, when every line from the stop on is empty, a stop at all.
    qint64 linesNotRead = 0;
    qint64 unreadableValues = 0; // value fields read as missing because they are no number

    bool stopped() const { return stoppedAtLine > 0; }
};

// "FILE: line L is not a sample row; the N lines after it were not read", FILE as given with its
// control characters replaced ("the 1 line after it was not read" for one).
QString rowsNotReadText(const QString &file, const DataFileShortfall &shortfall);

// The samples of a data set as a file holds them; the series are shared, not copied.
DataFileSamples dataFileSamples(const LoggedData &data);

// The first line of a file for a model; any code but 1, 2, 3 is written as no logger.
QString dataFileTypeLine(int modelCode);

// A sample value as the file holds it: "nan" for the missing value (and for any NaN), else
// printf's %g with six significant digits and a full stop whatever the locale.
QString dataFileNumber(float value);

// The whole file. Temperatures are written in °F when configuration.fahrenheit is set, dew
// points always in °C. One row per time stamp; a value missing from a shorter sequence is "nan".
QByteArray writeDataFile(int modelCode, const Configuration &configuration, const QVector<QDateTime> &timeStamps,
                         const QVector<float> &temperatures, const QVector<float> &humidities,
                         const QVector<float> &dewPoints);

// Reads a file in the steps the window interleaves with its own work:
//   readType() -> readConfiguration() -> readSamples(),
// each only after the previous one returned DataFileError::None.
//
// A reader on a device takes the file a piece at a time instead: readSampleChunk() after
// readConfiguration() yields the rows in bounded memory, however long the file is.
class DataFileReader
{
public:
    explicit DataFileReader(const QByteArray &contents);
    // Reads from `source`, which must stay open while the reader is used.
    explicit DataFileReader(QIODevice *source);

    // The type line. With a logger connected the file is read as the connected model unless its
    // type line names another model or no logger; without one, the file's own model is taken and
    // a type line that names none is rejected.
    DataFileError readType(bool loggerConnected, int connectedModel);
    // The model the rest of the file is read as (valid after readType() accepted the file).
    int model() const { return m_model; }

    // Lines 2 to 14 by position into configuration(). The temperature thresholds become indices in
    // the scale of the file's own unit. A line without exactly two fields, or a file that ends
    // inside the block, is a corrupted configuration.
    DataFileError readConfiguration();
    const Configuration &configuration() const { return m_configuration; }

    // Skips the three lines after the block, then reads rows until the first one that is malformed
    // or empty. Temperatures of a °F file come back in °C.
    DataFileSamples readSamples();
    // Where the rows stopped and the values that could not be read.
    const DataFileShortfall &shortfall() const { return m_shortfall; }
    // The same rows, the next at most maxRows of them; empty once they have ended.
    DataFileSamples readSampleChunk(int maxRows);
    // Whether the device failed to give the rest of the file: what came before it was read.
    bool readFailed() const { return m_readFailed; }

private:
    bool nextLine(QString &line);
    bool fillLine();
    void skipSampleHeader();
    // Reads rows into samples until maxRows or the first malformed or empty line (or the end).
    void readRows(DataFileSamples &samples, qsizetype maxRows);
    // Records where the rows stopped at `line`, the one nextLine() read last.
    void noteStop(QStringView line);

    QByteArray m_contents;
    int m_position = 0;
    qint64 m_line = 0; // the number of the line nextLine() read last
    QIODevice *m_source = nullptr;
    bool m_sourceEnded = false;
    bool m_readFailed = false;
    bool m_sampleHeaderRead = false;
    bool m_rowsEnded = false;
    int m_model = 0;
    DataFileShortfall m_shortfall;
    Configuration m_configuration;
};

// All steps at once, for callers with nothing to do in between.
struct DataFileContents
{
    DataFileError error = DataFileError::None;
    int model = 0;
    Configuration configuration;
    DataFileSamples samples;
    DataFileShortfall shortfall;
};
DataFileContents readDataFile(const QByteArray &contents, bool loggerConnected, int connectedModel);
