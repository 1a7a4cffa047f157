#pragma once

#include <QDateTime>

// Every read of the PC clock goes through here so that tests can pin it.
QDateTime currentPcTime();
void pinPcTime(const QDateTime &time);
void unpinPcTime();
