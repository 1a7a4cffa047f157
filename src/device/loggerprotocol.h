#pragma once

#include <cstdint>

// The logger's USB HID protocol: report framing and the command bytes R[1..3] of each request.
// The device link speaks it and the simulated logger answers it, both from here.
namespace LoggerProtocol {
// A request is the report id 0x00 and 64 bytes; a reply is 64 bytes.
constexpr int RequestLength = 65;
constexpr int ReplyLength = 64;
// The most data bytes one memory-read reply can carry (A[7..63]) and one memory-write request
// can carry (R[9..64]).
constexpr int MaxReadData = 57;
constexpr int MaxWriteData = 56;

// R[1]
constexpr uint8_t CmdConfigFirst = 0x10;
constexpr uint8_t CmdConfigSecond = 0x11;
constexpr uint8_t CmdLogging = 0x60;
constexpr uint8_t CmdClock = 0x70;
constexpr uint8_t CmdPeripheral = 0x91;

// R[2] of a peripheral request
constexpr uint8_t PeriphSensorChip = 0x01;
constexpr uint8_t PeriphAccelerometer = 0x05;
constexpr uint8_t PeriphBattery = 0x07;
constexpr uint8_t PeriphFirmware = 0x08;
constexpr uint8_t PeriphFlash = 0x09;

// R[3] of a sensor-chip request
constexpr uint8_t SensorMeasureHumidity = 0x00;
constexpr uint8_t SensorMeasureTemperature = 0x01;
constexpr uint8_t SensorReadResult = 0x02;

// R[3] of a flash request
constexpr uint8_t FlashWrite = 0x00;
constexpr uint8_t FlashRead = 0x01;
constexpr uint8_t FlashErase = 0x02;
constexpr uint8_t FlashStatus = 0x04;
// Bit of the flash status byte A[7] while an erase or a write is under way.
constexpr uint8_t FlashBusy = 0x01;

// A[0] of an accelerometer reply that carries a reading.
constexpr uint8_t AccelerometerOk = 0xAA;
} // namespace LoggerProtocol
