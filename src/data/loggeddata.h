#pragma once

#include <QDateTime>
#include <QVector>

#include "data/sampleintervals.h"
#include "device/flashmap.h"

// Bounds of the sample memory in the logger's flash: a download starts at start and never
// reads at or beyond end.
namespace SampleMemory {
constexpr qint32 start = qint32(FlashMap::SampleStart);
constexpr qint32 end = qint32(FlashMap::SampleEnd);
}

// Time stamp of a sample: the wall-clock reading as the logger, a file or the PC gave it. A logger
// keeps no daylight saving time, so its readings are held in UTC, which has no transitions: no time
// zone can drop, double or shift one of them, and interval arithmetic stays wall-clock arithmetic.
// They are only ever shown by their fields, never converted to another zone. An impossible date or
// time gives an invalid date-time, which is stored all the same.
QDateTime sampleDateTime(int year, int month, int day, int hour, int minute, int second);
// The same for a reading of the PC clock: its local date and time fields.
QDateTime sampleDateTime(const QDateTime &pcTime);

// The logged data set: four parallel series of equal length, element i of each describing
// sample i, plus the accelerometer series of real-time logging. Samples are only ever
// appended or cleared as a whole, which is why the series are reachable read-only.
class LoggedData
{
public:
    const QVector<QDateTime> &timeStamps() const { return m_timeStamps; }
    const QVector<float> &temperatures() const { return m_temperatures; }
    const QVector<float> &humidities() const { return m_humidities; }
    const QVector<float> &dewPoints() const { return m_dewPoints; }
    const QVector<float> &accelX() const { return m_accelX; }
    const QVector<float> &accelY() const { return m_accelY; }
    const QVector<float> &accelZ() const { return m_accelZ; }
    // The interval each sample was recorded at, where the source of the samples knows it (an
    // archived range: each download's); empty: the configuration's. Samples appended later fall in
    // the last run.
    const IntervalRuns &recordedIntervals() const { return m_recordedIntervals; }

    int size() const { return int(m_timeStamps.size()); }
    bool isEmpty() const { return m_timeStamps.isEmpty(); }

    // Absent values are passed as missingValue.
    void appendSample(const QDateTime &time, float temperature, float humidity, float dewPoint);
    void appendAcceleration(float x, float y, float z);
    // Every series of `more` after this one's (a batch decoded elsewhere).
    void append(const LoggedData &more);
    // A whole data set's four series (of one length) in place of the samples held, taken as they are.
    void replaceSamples(QVector<QDateTime> timeStamps, QVector<float> temperatures, QVector<float> humidities,
                        QVector<float> dewPoints, IntervalRuns recordedIntervals = {});

    // The four sample series (a logger newly detected, a data file being opened).
    void clearSamples();
    // All seven series (a download armed, the logger's memory cleaned).
    void clearAll();

    // Grows with every change of the samples, so that a saved state can be told from a later one.
    quint64 revision() const { return m_revision; }

private:
    QVector<QDateTime> m_timeStamps;
    QVector<float> m_temperatures;
    QVector<float> m_humidities;
    QVector<float> m_dewPoints;
    QVector<float> m_accelX;
    QVector<float> m_accelY;
    QVector<float> m_accelZ;
    IntervalRuns m_recordedIntervals;
    quint64 m_revision = 0;
};
