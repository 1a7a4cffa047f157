/*
 * Turns raw sensor words into clamped live values, derives the dew point from them and words them
 * for display, passing missingValue along as a gap or an empty text.
 */
#include "data/livesample.h"

#include "data/conversions.h"

#include <cmath>

float liveTemperature(quint16 raw, float offset)
{
    return clampLiveTemperature(rawToCelsius(raw, offset));
}

float liveHumidity(quint16 raw, float offset)
{
    return clampLiveHumidity(rawToHumidity(raw, offset));
}

float liveDewPoint(float temperature, float humidity)
{
    if (temperature == missingValue || humidity == missingValue)
        return missingValue;
    const float value = dewPoint(temperature, humidity);
    // The formula can yield infinity or NaN, which a comparison with missingValue would let
    // through.
    return std::isfinite(value) ? value : missingValue;
}

QString liveTemperatureText(float celsius, bool fahrenheit)
{
    if (celsius == missingValue)
        return QString();
    const float shown = fahrenheit ? celsiusToFahrenheit(celsius) : celsius;
    return QString::number(shown, 'f', 2) + (fahrenheit ? QStringLiteral(" F") : QStringLiteral(" C"));
}

QString liveHumidityText(float percent)
{
    if (percent == missingValue)
        return QString();
    return QString::number(percent, 'f', 2) + QStringLiteral(" %");
}

float accelerationAxis(const uchar *bytes)
{
    // The cast to qint16 restores the sign: bytes 0x00 0xC0 give 0xC000, which is -16384.
    return accelCountsToG(qint16(quint16(bytes[0] | bytes[1] << 8)));
}
