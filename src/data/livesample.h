#pragma once

#include <QString>
#include <QtGlobal>

// One live measurement of real-time logging, °C and %RH; missingValue for a channel whose sensor
// chip did not answer.
struct LiveMeasurement
{
    float temperature;
    float humidity;
};

// One accelerometer reading in g.
struct Acceleration
{
    float x;
    float y;
    float z;
};

// Raw words of the sensor chip to live values, clamped to -40..100 °C and 0..100 %RH.
float liveTemperature(quint16 raw, float offset);
float liveHumidity(quint16 raw, float offset);

// The dew point of a live sample; missingValue when a channel is missing or the formula gives no
// number (a humidity clamped to 0 takes the logarithm of zero).
float liveDewPoint(float temperature, float humidity);

// The text of a live value field: two decimals and the unit (" C", " F", " %"); empty for a
// missing value, which has nothing to show.
QString liveTemperatureText(float celsius, bool fahrenheit);
QString liveHumidityText(float percent);

// An accelerometer axis from its little-endian signed 16-bit word.
float accelerationAxis(const uchar *bytes);
