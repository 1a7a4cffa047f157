#pragma once

#include <cmath>
#include <cstdint>

// Physical values to the sensor chip's raw 16-bit words (the inverse of the application's
// conversions), for planting samples and thresholds. Values outside the word's range are clamped.
namespace SensorRaw {

inline uint16_t clampWord(double value)
{
    return uint16_t(std::fmin(std::fmax(std::trunc(value), 0.0), 65535.0));
}

inline uint16_t fromCelsius(double celsius)
{
    return clampWord((celsius + 46.85) / 175.72 * 65536.0);
}

inline uint16_t fromHumidity(double percent)
{
    return clampWord((percent + 6.0) / 125.0 * 65536.0);
}

}
