#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <QVector>

#include <cmath>

#include "data/conversions.h"
#include "data/datafile.h"

// Recordings whose statistics are known, held to one truth by the command line's tests and the
// window's statistics panel alike.
namespace StatisticsFixture {

inline const QDateTime Start(QDate(2024, 3, 1), QTime(12, 0, 0));

// A model 1 file in °C with the high alarm at 25 °C and the low one at 10 °C, samples 10 min apart
// from `start`.
inline QByteArray recordingFile(const QVector<float> &temperatures, const QVector<float> &humidities,
                                const QDateTime &start = Start)
{
    Configuration c;
    c.deviceId = QStringLiteral("ColdRoom");
    c.loggingInterval = 4; // 10 min
    c.temperatureAlarmThresholdHigh = 81 - 25;
    c.temperatureAlarmThresholdLow = 81 - 10;
    c.humidityAlarmThresholdHigh = 101 - 80;
    QVector<QDateTime> stamps;
    QVector<float> dew;
    for (int i = 0; i < temperatures.size(); ++i) {
        stamps.append(start.addSecs(600 * i));
        dew.append(humidities.at(i) == missingValue || temperatures.at(i) == missingValue
                       ? missingValue
                       : dewPoint(temperatures.at(i), humidities.at(i)));
    }
    return writeDataFile(1, c, stamps, temperatures, humidities, dew);
}

// Two samples above 25 °C (20 min), one below 10 °C (10 min); humidity once above 80 %, once missing.
inline const QVector<float> KnownTemperatures{20, 30, 31, 20, 5, 20};
inline const QVector<float> KnownHumidities{50, 50, 85, 50, 50, missingValue};

struct KnownLine
{
    const char *channel;
    const char *label;
    const char *value;
};
// What the statistics say of them, line by line.
inline const QList<KnownLine> KnownLines{
    {"temperature [°C]", "samples", "6 (0 missing)"},
    {"temperature [°C]", "lowest", "5.00 at 2024-03-01 12:40:00"},
    {"temperature [°C]", "high limit", "25.00, time above 00:20:00"},
    {"temperature [°C]", "low limit", "10.00, time below 00:10:00"},
    {"temperature [°C]", "excursions", "2"},
    {"temperature [°C]", "first excursion",
     "above from 2024-03-01 12:10:00 to 2024-03-01 12:30:00 (00:20:00), max 31.00"},
    {"humidity [%]", "samples", "5 (1 missing)"},
};

// A day of 10-min samples from Start swinging between about 14 and 28 °C, humidity against it.
inline QVector<float> dayTemperatures()
{
    QVector<float> t;
    for (int i = 0; i < 144; ++i)
        t.append(float(21 - 7 * std::cos(2 * M_PI * i / 144)));
    return t;
}

inline QVector<float> dayHumidities()
{
    QVector<float> h;
    for (int i = 0; i < 144; ++i)
        h.append(float(60 + 20 * std::cos(2 * M_PI * i / 144)));
    return h;
}

} // namespace StatisticsFixture
