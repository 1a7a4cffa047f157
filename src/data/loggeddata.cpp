#include "loggeddata.h"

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
}

void LoggedData::clearAll()
{
    clearSamples();
    m_accelX.clear();
    m_accelY.clear();
    m_accelZ.clear();
}
