/*
 * Keeps a replaceable clock and wait in two globals: a pinned time or a set function is used
 * instead of the system's.
 */
#include "data/pcclock.h"

#include <QThread>

namespace {
// Invalid means not pinned.
QDateTime pinnedTime;
std::function<void(int)> sleepFunction;
}

QDateTime currentPcTime()
{
    return pinnedTime.isValid() ? pinnedTime : QDateTime::currentDateTime();
}

void pinPcTime(const QDateTime &time)
{
    pinnedTime = time;
}

void unpinPcTime()
{
    pinnedTime = QDateTime();
}

QDateTime oneHourAheadOnTheMinute(QDateTime time)
{
    time = time.addMSecs(-time.time().msec());
    // 14:25:40 becomes 15:25:00, as 3600 - 40 seconds are added.
    return time.addSecs(3600 - time.time().second());
}

void sleepMilliseconds(int milliseconds)
{
    if (sleepFunction)
        sleepFunction(milliseconds);
    else if (milliseconds > 0)
        QThread::msleep(static_cast<unsigned long>(milliseconds));
}

void setSleepFunction(std::function<void(int)> sleep)
{
    sleepFunction = std::move(sleep);
}
