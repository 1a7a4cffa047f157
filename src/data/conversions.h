#pragma once

#include <QtGlobal>

// Marks an absent or rejected value in every series; tested by exact equality.
constexpr float missingValue = 9999.0f;

// Raw sensor words are on a scale where 65536 is full scale. Every formula is evaluated in
// double and rounded to float once, at the end.
float rawToCelsius(quint32 raw, float offset);
float rawToHumidity(quint32 raw, float offset);
float dewPoint(float temperature, float relativeHumidity);
float celsiusToFahrenheit(float celsius);
float fahrenheitToCelsius(float fahrenheit);
float accelCountsToG(qint16 count);

// A record word of the small models carries a presence flag in bit 15 and the value
// shifted one place to the right.
inline bool recordWordPresent(quint16 word)
{
    return word & 0x8000;
}
inline quint32 recordWordRaw(quint16 word)
{
    return (quint32(word) * 2) & 0xFFFE;
}

// The packed stream stores 12-bit codes; a humidity code can exceed full scale on purpose.
inline quint32 streamTemperatureRaw(quint32 code)
{
    return code * 16;
}
inline quint32 streamHumidityRaw(quint32 code)
{
    return code * 64;
}

// Values outside these ranges are stored as missingValue by the packed-stream download.
inline bool streamTemperatureInRange(float celsius)
{
    return celsius > -30.0f && celsius <= 80.0f;
}
inline bool streamHumidityInRange(float percent)
{
    return percent > 0.0f && percent < 100.0f;
}

// Live readings are clamped rather than rejected.
float clampLiveTemperature(float celsius);
float clampLiveHumidity(float percent);
