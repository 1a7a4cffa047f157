/*
 * Answers with the system's current time unless a valid time has been pinned over it.
 */
#include "pcclock.h"

namespace {
QDateTime pinnedTime;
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
