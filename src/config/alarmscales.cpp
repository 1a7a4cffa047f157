/*
 * Translates between alarm thresholds and positions in the combos that offer them. Each scale runs
 * downwards in whole numbers after a "disabled" item, so an index is the scale's top plus 1 minus
 * the value, and the same formula turns an index back into a value. Records and graph lines take
 * the threshold from the item's text instead, through alarmItemThreshold, which turns °F into °C.
 * The constants in the header fix the item lists and the index arithmetic alike, so the two stay
 * in step only while both use them.
 */
#include "config/alarmscales.h"

#include <QCoreApplication>
#include <QDebug>

#include <cmath>

namespace {

QString disabledItem()
{
    return QCoreApplication::translate("MainWindow", "disabled");
}

// The order is what gives an index its meaning: for Celsius "80 C" lands at 1 and "-30 C" at 111.
QStringList scaleItems(int top, int bottom, const char *format)
{
    QStringList items{disabledItem()};
    for (int value = top; value >= bottom; --value)
        items << QCoreApplication::translate("MainWindow", format).arg(value);
    return items;
}

// Rounding half away from zero as the scales do it; values that cannot be a scale item
// (not a number, or far too large for an int) give nothing.
std::optional<int> roundedHalfAway(double value)
{
    // Written as a negated "less than" so that NaN, which fails every comparison, is refused too.
    // The limit also keeps the cast below within the range of int, outside which it is undefined.
    if (!(std::fabs(value) < 1.0e6))
        return std::nullopt;
    // The cast truncates towards zero, so the half is added on the value's own side: 20.5 gives 21
    // and -20.5 gives -21.
    return static_cast<int>(value >= 0 ? value + 0.5 : value - 0.5);
}

// Integer floor of a / b for b > 0.
int floorDiv(int a, int b)
{
    // C++ division truncates towards zero, which is too high for negative values: -9 / 5 gives -1,
    // while this gives -(13 / 5) = -2.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

QStringList temperatureAlarmItems(bool fahrenheit)
{
    return fahrenheit ? scaleItems(AlarmScale::FahrenheitTop, AlarmScale::FahrenheitBottom, "%1 F")
                      : scaleItems(AlarmScale::CelsiusTop, AlarmScale::CelsiusBottom, "%1 C");
}

QStringList humidityAlarmItems()
{
    return scaleItems(AlarmScale::HumidityTop, AlarmScale::HumidityBottom, "%1 %");
}

int temperatureScaleCount(bool fahrenheit)
{
    return fahrenheit ? AlarmScale::FahrenheitCount : AlarmScale::CelsiusCount;
}

std::optional<int> temperatureIndexValue(int index, bool fahrenheit)
{
    if (index < 1 || index >= temperatureScaleCount(fahrenheit))
        return std::nullopt;
    return (fahrenheit ? AlarmScale::FahrenheitTop : AlarmScale::CelsiusTop) + 1 - index;
}

std::optional<int> humidityIndexValue(int index)
{
    if (index < 1 || index >= AlarmScale::HumidityCount)
        return std::nullopt;
    return AlarmScale::HumidityTop + 1 - index;
}

// 25 °C gives 81 - 25 = 56 on the Celsius scale; on the Fahrenheit scale it becomes 77 °F and
// gives 177 - 77 = 100.
int temperatureToIndex(float celsius, bool fahrenheit)
{
    qDebug("--- Temp=%f", double(celsius));
    if (fahrenheit) {
        // Single precision on purpose: it decides the items near a half degree.
        const float f = celsius * 9.0f / 5.0f + 32.0f;
        const std::optional<int> n = roundedHalfAway(f);
        if (n && *n >= AlarmScale::FahrenheitBottom && *n <= AlarmScale::FahrenheitTop)
            return AlarmScale::FahrenheitTop + 1 - *n;
    } else {
        const std::optional<int> n = roundedHalfAway(celsius);
        if (n && *n >= AlarmScale::CelsiusBottom && *n <= AlarmScale::CelsiusTop)
            return AlarmScale::CelsiusTop + 1 - *n;
    }
    qDebug("Error could not match the Temp to Index. Temp=%f", double(celsius));
    return 0;
}

int humidityToIndex(float percent)
{
    // 55.5 becomes 56 and gives index 101 - 56 = 45.
    const double shifted = double(percent) + 0.5;
    if (std::fabs(shifted) < 1.0e6) {
        const int n = static_cast<int>(shifted);
        if (n >= AlarmScale::HumidityBottom && n <= AlarmScale::HumidityTop)
            return AlarmScale::HumidityTop + 1 - n;
    }
    qDebug("Error could not match the Humidity to Index. Humi=%f", double(percent));
    return 0;
}

// Index 100 is 77 °F, exactly 25 °C, and gives index 56.
int fahrenheitIndexToCelsiusIndex(int fahrenheitIndex)
{
    const std::optional<int> f = temperatureIndexValue(fahrenheitIndex, true);
    if (!f)
        return 0;
    // Never an exact half: (F - 32) * 5 / 9 has a denominator of 9.
    const int c = static_cast<int>(std::lround((*f - 32) * 5.0 / 9.0));
    const int index = AlarmScale::CelsiusTop + 1 - c;
    return index >= 1 && index < AlarmScale::CelsiusCount ? index : 0;
}

int celsiusIndexToFahrenheitIndex(int celsiusIndex)
{
    const std::optional<int> c = temperatureIndexValue(celsiusIndex, false);
    if (!c)
        return 0;
    // Rounds down, not to the nearest: 21 °C is 69.8 °F and gives 69. A change of unit and back
    // can thus move a threshold: 70 °F becomes 21 °C, then 69 °F.
    const int f = floorDiv(*c * 9, 5) + 32;
    const int index = AlarmScale::FahrenheitTop + 1 - f;
    // The Celsius scale reaches lower than the Fahrenheit one: -30 °C is -22 °F, index 199, which
    // is held at the last item, 197 for -20 °F.
    return index < AlarmScale::FahrenheitCount ? index : AlarmScale::FahrenheitCount - 1;
}

double alarmItemNumber(const QString &itemText)
{
    bool ok = false;
    // chopped must not be asked for more characters than there are, hence the qMin for texts
    // shorter than two.
    const double value = itemText.chopped(qMin(2, int(itemText.size()))).toDouble(&ok);
    return ok ? value : 0.0;
}

std::optional<float> alarmItemThreshold(int index, const QString &itemText, bool fahrenheitItem)
{
    if (index <= 0)
        return std::nullopt;
    double value = alarmItemNumber(itemText);
    if (fahrenheitItem)
        value = (value - 32.0) * 5.0 / 9.0;
    return static_cast<float>(value);
}

// With a calibration of 0.5 the item "30 C" gives 29.5. A disabled item gives plain 0, with no
// offset taken off.
float recordThreshold(int index, const QString &itemText, bool fahrenheitItem, float calibration)
{
    const std::optional<float> threshold = alarmItemThreshold(index, itemText, fahrenheitItem);
    return threshold ? *threshold - calibration : 0.0f;
}

// Disabling a side also resets its value to 0, so no old threshold lingers behind the cleared
// flag.
void setAlarmLine(AlarmLines &lines, AlarmSide side, int index, const QString &itemText, bool fahrenheitItem)
{
    const std::optional<float> threshold = alarmItemThreshold(index, itemText, fahrenheitItem);
    float &value = side == AlarmSide::High ? lines.high : lines.low;
    bool &enabled = side == AlarmSide::High ? lines.highEnabled : lines.lowEnabled;
    value = threshold.value_or(0.0f);
    enabled = threshold.has_value();
}
