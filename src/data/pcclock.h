#pragma once

#include <QDateTime>

#include <functional>

// Every read of the PC clock goes through here so that tests can pin it.
QDateTime currentPcTime();
void pinPcTime(const QDateTime &time);
void unpinPcTime();

// One hour ahead of `time` with the seconds (and milliseconds) cut: the default logging start,
// a whole minute that the editor shows and the logger receives exactly.
QDateTime oneHourAheadOnTheMinute(QDateTime time);

// Every deliberate wait of the window goes through here so that tests need not really wait.
void sleepMilliseconds(int milliseconds);
// Replaces the wait (for example by one that records the calls); an empty function restores it.
void setSleepFunction(std::function<void(int milliseconds)> sleep);
