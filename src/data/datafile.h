#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

#include "config/configuration.h"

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
};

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
class DataFileReader
{
public:
    explicit DataFileReader(const QByteArray &contents);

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

private:
    bool nextLine(QString &line);

    QByteArray m_contents;
    int m_position = 0;
    int m_model = 0;
    Configuration m_configuration;
};

// All steps at once, for callers with nothing to do in between.
struct DataFileContents
{
    DataFileError error = DataFileError::None;
    int model = 0;
    Configuration configuration;
    DataFileSamples samples;
};
DataFileContents readDataFile(const QByteArray &contents, bool loggerConnected, int connectedModel);
