#pragma once

#include <QByteArray>

#include <cstdint>

#include "device/flashmap.h"

// Each calibration offset is one byte stored five times, every copy complemented. The logger's
// own constants: the application only reads them (and protects them across an erase).
namespace Calibration {
constexpr uint32_t HumidityAddress = FlashMap::HumidityCalibrationAddress;
constexpr uint32_t TemperatureAddress = FlashMap::TemperatureCalibrationAddress;
constexpr int ReadLength = 10; // bytes asked for; only the first five are copies
constexpr int Copies = FlashMap::CalibrationCopies;
} // namespace Calibration

// The value the five copies agree on (already complemented back), or 0 when they disagree.
// `stored` holds the data bytes of the flash read, first copy first; fewer than five bytes give 0.
uint8_t agreedCalibrationValue(const QByteArray &stored);

// Temperature offset in °C: 1..12 is +0.1..+1.2, 0xF3..0xFE is -1.2..-0.1, anything else 0.
float decodeTempCalibration(const QByteArray &stored);

// Humidity offset in %RH: the agreed value as a signed byte, tenths, beyond ±100 counts as 0.
float decodeHumiCalibration(const QByteArray &stored);
