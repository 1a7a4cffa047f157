/*
 * Stateless arithmetic from raw sensor words to physical units, dew point and clamped live
 * readings; missingValue gets no special treatment here.
 */
#include "data/conversions.h"

#include <cmath>

float rawToCelsius(quint32 raw, float offset)
{
    // Raw 32768, half of full scale, gives -46.85 + 87.86 = 41.01 before the offset.
    return float(-46.85 + 175.72 * double(raw) / 65536.0 + double(offset));
}

float rawToHumidity(quint32 raw, float offset)
{
    return float(-6.0 + 125.0 * double(raw) / 65536.0 + double(offset));
}

float dewPoint(float temperature, float relativeHumidity)
{
    constexpr double b = 17.625;
    constexpr double c = 243.04;
    const double t = temperature;
    // At 100 % the logarithm is 0 and the result equals the temperature; at 0 % it is minus
    // infinity and the result NaN.
    const double gamma = std::log(double(relativeHumidity) / 100.0) + b * t / (c + t);
    return float(c * gamma / (b - gamma));
}

float celsiusToFahrenheit(float celsius)
{
    return float(double(celsius) * 9.0 / 5.0 + 32.0);
}

float fahrenheitToCelsius(float fahrenheit)
{
    return float((double(fahrenheit) - 32.0) * 5.0 / 9.0);
}

float accelCountsToG(qint16 count)
{
    // 256 counts make 1 g.
    return float(double(count) * 4.0 / 1024.0);
}

float clampLiveTemperature(float celsius)
{
    // NaN fails both comparisons and passes through unchanged.
    if (celsius < -40.0f)
        return -40.0f;
    if (celsius > 100.0f)
        return 100.0f;
    return celsius;
}

float clampLiveHumidity(float percent)
{
    if (percent < 0.0f)
        return 0.0f;
    if (percent > 100.0f)
        return 100.0f;
    return percent;
}
