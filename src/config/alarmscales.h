#pragma once

#include <QString>
#include <QStringList>

#include "config/alarmlines.h"

#include <optional>

// The alarm threshold scales. Index 0 is "disabled"; then whole numbers, highest first:
// 80..-30 °C (index = 81 - value), 176..-20 °F (177 - value), 100..0 %RH (101 - value).
namespace AlarmScale {
constexpr int CelsiusTop = 80;
constexpr int CelsiusBottom = -30;
constexpr int FahrenheitTop = 176;
constexpr int FahrenheitBottom = -20;
constexpr int HumidityTop = 100;
constexpr int HumidityBottom = 0;
constexpr int CelsiusCount = CelsiusTop - CelsiusBottom + 2; // 112 with "disabled"
constexpr int FahrenheitCount = FahrenheitTop - FahrenheitBottom + 2; // 198
constexpr int HumidityCount = HumidityTop - HumidityBottom + 2; // 102
} // namespace AlarmScale

// The items of a combo, "disabled" first, in the order they are appended.
QStringList temperatureAlarmItems(bool fahrenheit);
QStringList humidityAlarmItems();

// Number of items, "disabled" included, of the temperature scale of a unit.
int temperatureScaleCount(bool fahrenheit);

// The whole-number value an index stands for; none when the index is 0 or outside the scale.
std::optional<int> temperatureIndexValue(int index, bool fahrenheit);
std::optional<int> humidityIndexValue(int index);

// Threshold in °C (of the page unit) -> index; 0 with a debug line when it is off the scale.
int temperatureToIndex(float celsius, bool fahrenheit);
// Threshold in %RH -> index; 0 with a debug line when it is off the scale.
int humidityToIndex(float percent);

// A stored temperature index carried across a change of unit; 0 and off-scale indices give 0.
int fahrenheitIndexToCelsiusIndex(int fahrenheitIndex);
int celsiusIndexToFahrenheitIndex(int celsiusIndex);

// The number an item text stands for: the text without its last two characters (blank and unit);
// 0 when that is not a number.
double alarmItemNumber(const QString &itemText);

// What a combo's current item means as a threshold, in °C or %RH. None for "disabled" and for a
// combo without a current item (index -1), which counts as "disabled". `fahrenheitItem` is set for
// a temperature combo while the page is in °F.
std::optional<float> alarmItemThreshold(int index, const QString &itemText, bool fahrenheitItem);

// The record's threshold for a combo: the item's value minus the calibration offset, or 0 when
// the item is "disabled".
float recordThreshold(int index, const QString &itemText, bool fahrenheitItem, float calibration);

// The combo handlers' work on one channel's lines.
enum class AlarmSide { High, Low };
void setAlarmLine(AlarmLines &lines, AlarmSide side, int index, const QString &itemText, bool fahrenheitItem);
