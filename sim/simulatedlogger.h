#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <cstdint>
#include <functional>
#include <vector>

#include "device/flashmap.h"
#include "device/loggermodel.h"
#include "device/loggerprotocol.h"

// A model of a logger's firmware, answering the same 65-byte requests as the real one.
//
// Flash: 8 MiB erased to 0xFF, 64 KiB sectors. Configuration image at 0x00 (written by the two
// configuration reports), calibration copies at 0x75 (humidity) and 0x7A (temperature), low-battery
// flag at 0x7F, sample memory from 0x80, calibration backups at 0x7FFFFE/0x7FFFFF.
//
// Every field below is public so that a test can set the logger up and inspect it afterwards.
class SimulatedLogger
{
public:
    static constexpr unsigned short VendorId = LoggerVendorId;
    static constexpr uint32_t FlashSize = FlashMap::Size;
    static constexpr uint32_t SectorSize = FlashMap::SectorSize;
    static constexpr uint32_t ConfigAddress = FlashMap::ConfigImageAddress;
    static constexpr int ConfigImageSize = FlashMap::ConfigImageSize;
    static constexpr uint32_t HumiCalibrationAddress = FlashMap::HumidityCalibrationAddress;
    static constexpr uint32_t TempCalibrationAddress = FlashMap::TemperatureCalibrationAddress;
    static constexpr uint32_t LowBatteryAddress = FlashMap::LowBatteryFlagAddress;
    static constexpr uint32_t SampleAddress = FlashMap::SampleStart;
    static constexpr uint32_t HumiBackupAddress = FlashMap::HumidityBackupAddress;
    static constexpr uint32_t TempBackupAddress = FlashMap::TemperatureBackupAddress;
    static constexpr uint8_t AccelerometerOk = LoggerProtocol::AccelerometerOk;

    // model: 1 (0x2012), 2 (0x2015) or 3 (0x2014).
    explicit SimulatedLogger(int model = 1);

    static unsigned short productIdForModel(int model);
    int model() const { return loggerModel; }
    unsigned short productId() const { return productIdForModel(loggerModel); }

    // Answers one request (R[0..64]) with a 64-byte reply. Returns false when the logger stays
    // silent (no answer, or unplugged by a fault switch); the reply is then untouched.
    bool exchange(const uint8_t *request, uint8_t *reply);

    // ---- Flash
    // Plants bytes as they are (no flash semantics), for setting a logger up.
    void setFlash(uint32_t address, const QByteArray &bytes);
    // Programs bytes as the flash does: bits only go from 1 to 0.
    void programFlash(uint32_t address, const uint8_t *bytes, int count);
    QByteArray readFlash(uint32_t address, int count) const;
    uint8_t flashByte(uint32_t address) const;
    void eraseSector(int sector);
    // The 92 bytes at 0x00.
    QByteArray configurationImage() const { return readFlash(ConfigAddress, ConfigImageSize); }
    void setConfigurationImage(const QByteArray &image) { setFlash(ConfigAddress, image); }
    // Stores each offset as five complemented copies: temperature in tenths of a degree
    // (-12..12), humidity in tenths of a percent (-100..100).
    void setCalibration(int temperatureTenths, int humidityTenths);
    // Plants recorded sample bytes at 0x80.
    void plantSamples(const QByteArray &bytes) { setFlash(SampleAddress, bytes); }

    // ---- Clock (runs with pcClock; replies in packed BCD)
    void setClock(const QDateTime &time);
    QDateTime clock() const;

    // The PC clock the logger's clock runs with; tests point it at a pinned clock.
    std::function<QDateTime()> pcClock = [] { return QDateTime::currentDateTime(); };
    qint64 clockOffsetSeconds = 0;

    // ---- Peripherals
    uint16_t batteryWord = 0x0C00;
    uint8_t fullyCharged = 0;
    uint8_t firmware[3] = {1, 0, 16};
    bool sensorChipPresent = true;
    uint16_t rawTemperature = 0x6A3C; // about 26 °C
    uint16_t rawHumidity = 0x7B40; // about 54 %RH
    int16_t accel[3] = {0, 0, 256};
    uint8_t accelStatus = AccelerometerOk;

    // ---- Flash status: after each erase, this many status reads report busy.
    int eraseBusyPolls = 0;
    int busyPollsLeft = 0;
    // ...and it stays busy for this long in real time as well, like a real sector erase.
    int eraseBusyMs = 0;
    QDeadlineTimer eraseBusyUntil;

    // ---- Timing: a real logger answers each exchange after a USB round trip (0: at once).
    int roundTripMs = 0;

    // ---- What happened (for tests)
    int exchangeCount = 0; // requests answered or refused by a fault
    int dataPointerResets = 0;
    QList<int> erasedSectors; // in the order of the erase requests

    // ---- Fault switches
    // After this many exchanges the logger is unplugged (-1: never).
    int unplugAfterExchanges = -1;
    bool unplugged = false;
    // Requests are taken, but no reply ever comes.
    bool noAnswer = false;
    // Every reply is pseudo-random bytes.
    bool garbageReplies = false;
    // When above 0, every reply is cut off after this many bytes.
    int shortReplyBytes = 0;
    // When not empty, every reply is these bytes (padded with 0x00 to 64).
    QByteArray forcedReply;
    // After this many exchanges noAnswer, or garbageReplies, turns on (-1: never); for sweeping a
    // fault over every exchange of a workflow.
    int silentAfterExchanges = -1;
    int garbageAfterExchanges = -1;

private:
    // The flash by sector, a sector held only once written: an erased one reads as 0xFF. A whole
    // 8 MiB image would be resident in whatever process runs the simulator, and count as its own.
    std::vector<QByteArray> flashSectors = std::vector<QByteArray>(FlashSize / SectorSize);
    // The sector's bytes, from erased ones where it was not written yet.
    char *writableSector(uint32_t address);

    void answer(const uint8_t *request, uint8_t *reply);
    void answerPeripheral(const uint8_t *request, uint8_t *reply);

    int loggerModel;
    uint8_t lastMeasurement = 0x01; // 0x01 temperature, 0x00 humidity
    QRandomGenerator garbage{0x5EED};
};
