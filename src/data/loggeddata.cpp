#include "data/loggeddata.h"

#include <algorithm>

QDateTime sampleDateTime(int year, int month, int day, int hour, int minute, int second)
{
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

QDateTime sampleDateTime(const QDateTime &pcTime)
{
    if (!pcTime.isValid())
        return QDateTime();
    return QDateTime(pcTime.date(), pcTime.time(), Qt::UTC);
}

void LoggedData::appendSample(const QDateTime &time, float temperature, float humidity, float dewPoint)
{
    m_timeStamps.append(time);
    m_temperatures.append(temperature);
    m_humidities.append(humidity);
    m_dewPoints.append(dewPoint);
    ++m_revision;
}

void LoggedData::appendAcceleration(float x, float y, float z)
{
    m_accelX.append(x);
    m_accelY.append(y);
    m_accelZ.append(z);
}

void LoggedData::clearSamples()
{
    m_timeStamps.clear();
    m_temperatures.clear();
    m_humidities.clear();
    m_dewPoints.clear();
    m_recordedIntervals.clear();
    ++m_revision;
}

namespace {

// A series still shared with the views is copied by any append. The copy gets exactly the room it
// needs: grown the usual way it would reserve as much again, on every batch of a download.
template<typename T>
void appendSeries(QVector<T> &series, const QVector<T> &more)
{
    if (more.isEmpty())
        return;
    if (series.isDetached() || series.isEmpty()) {
        series += more;
        return;
    }
    QVector<T> grown;
    grown.reserve(series.size() + more.size());
    grown += series;
    grown += more;
    series.swap(grown);
}

} // namespace

void LoggedData::append(const LoggedData &more)
{
    appendSeries(m_timeStamps, more.m_timeStamps);
    appendSeries(m_temperatures, more.m_temperatures);
    appendSeries(m_humidities, more.m_humidities);
    appendSeries(m_dewPoints, more.m_dewPoints);
    appendSeries(m_accelX, more.m_accelX);
    appendSeries(m_accelY, more.m_accelY);
    appendSeries(m_accelZ, more.m_accelZ);
    if (!more.isEmpty())
        ++m_revision;
}

void LoggedData::replaceSamples(QVector<QDateTime> timeStamps, QVector<float> temperatures, QVector<float> humidities,
                                QVector<float> dewPoints, IntervalRuns recordedIntervals)
{
    // The series stay parallel whatever is passed: a longer one would be read past the others' end.
    const qsizetype size = std::min({timeStamps.size(), temperatures.size(), humidities.size(), dewPoints.size()});
    timeStamps.resize(size);
    temperatures.resize(size);
    humidities.resize(size);
    dewPoints.resize(size);
    m_timeStamps = std::move(timeStamps);
    m_temperatures = std::move(temperatures);
    m_humidities = std::move(humidities);
    m_dewPoints = std::move(dewPoints);
    m_recordedIntervals = std::move(recordedIntervals);
    ++m_revision;
}

void LoggedData::clearAll()
{
    clearSamples();
    m_accelX.clear();
    m_accelY.clear();
    m_accelZ.clear();
}
