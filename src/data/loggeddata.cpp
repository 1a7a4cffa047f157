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
    ++m_revision;
}

void LoggedData::append(const LoggedData &more)
{
    m_timeStamps += more.m_timeStamps;
    m_temperatures += more.m_temperatures;
    m_humidities += more.m_humidities;
    m_dewPoints += more.m_dewPoints;
    m_accelX += more.m_accelX;
    m_accelY += more.m_accelY;
    m_accelZ += more.m_accelZ;
}

void LoggedData::clearAll()
{
    clearSamples();
    m_accelX.clear();
    m_accelY.clear();
    m_accelZ.clear();
}
