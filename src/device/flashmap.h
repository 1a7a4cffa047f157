#pragma once

#include <cstdint>

// Where a logger keeps what in its 8 MiB flash. Every model has the same layout; the firmware owns
// it, so the application and the simulated logger read these addresses from here only.
namespace FlashMap {
constexpr uint32_t Size = 0x800000;
constexpr uint32_t SectorSize = 0x10000;

// The configuration image (the record of the settings) at the bottom of sector 0.
constexpr uint32_t ConfigImageAddress = 0x00;
constexpr int ConfigImageSize = 0x5C;

// Each calibration offset: five complemented copies of one byte.
constexpr uint32_t HumidityCalibrationAddress = 0x75;
constexpr uint32_t TemperatureCalibrationAddress = 0x7A;
constexpr int CalibrationCopies = 5;

// 0xFF while the battery is fine.
constexpr uint32_t LowBatteryFlagAddress = 0x7F;

// The sample memory; a download never reads at or beyond SampleEnd.
constexpr uint32_t SampleStart = 0x80;
constexpr uint32_t SampleEnd = 0x80000;
// The sectors an erase clears: they hold the configuration, the calibration copies and the samples.
constexpr int DataSectors = int(SampleEnd / SectorSize);

// The backups of the calibration offsets during an erase, in the last bytes of the flash, far
// from the sectors being erased.
constexpr uint32_t HumidityBackupAddress = Size - 2;
constexpr uint32_t TemperatureBackupAddress = Size - 1;

constexpr uint32_t sectorAddress(int sector)
{
    return uint32_t(sector) * SectorSize;
}

static_assert(HumidityCalibrationAddress + CalibrationCopies <= TemperatureCalibrationAddress);
static_assert(TemperatureCalibrationAddress + CalibrationCopies <= LowBatteryFlagAddress);
static_assert(LowBatteryFlagAddress < SampleStart && ConfigImageSize <= int(HumidityCalibrationAddress));
static_assert(DataSectors * SectorSize == SampleEnd);
static_assert(HumidityBackupAddress >= SampleEnd);
} // namespace FlashMap

// Flash addresses travel in requests as four little-endian bytes.
inline void putFlashAddress(uint8_t *to, uint32_t address)
{
    for (int i = 0; i < 4; ++i)
        to[i] = uint8_t(address >> (8 * i));
}

inline uint32_t flashAddressAt(const uint8_t *from)
{
    return uint32_t(from[0]) | uint32_t(from[1]) << 8 | uint32_t(from[2]) << 16 | uint32_t(from[3]) << 24;
}
