#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>

// What the window shows about a logger model and its status; no widgets involved.

// The logger label of the working page; empty for models 0 and 3.
QString loggerLabelText(int modelCode);

// The seven item texts of the interval combo: how long the memory lasts at each interval.
// Model 3 (and 0) fits about twice as many samples when only one channel is logged.
QStringList intervalItemTexts(int modelCode, bool temperatureAndHumidity);

// Battery level value of a battery word: model 3 measures a voltage (64-bit product), the others
// report a count that is inversely proportional to it (0 for a zero word, which was not read).
int batteryLevelValue(int modelCode, uint16_t batteryWord);

struct BatteryDisplay
{
    int percent = 0;
    QString warning; // rich text of Battery_Warning
};
BatteryDisplay batteryDisplay(int modelCode, int levelValue);

// The firmware revision as one number: 2.1.7 gives 20107. Empty for firmware whose major
// revision has no status display (anything but 2, 3 and 5).
bool firmwareHasStatusDisplay(uint8_t major);
QString firmwareRevisionText(uint8_t major, uint8_t minor, uint8_t build);

// The logger clock of a readClock reply (A[0..6], packed BCD; A[3], the weekday, unused);
// invalid when the fields form no date-time.
QDateTime loggerClockDateTime(const uint8_t *reply);

// The status bar's word after a successful configure: when the logger starts logging, for each
// start mode of the configuration page (startTime matters only for a specified time).
QString configuredNoticeText(int startMode, const QDateTime &startTime);
