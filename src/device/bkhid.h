#pragma once

#include <QByteArray>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "device/flashmap.h"
#include "device/loggermodel.h"
#include "device/loggerprotocol.h"

struct hid_device_;

// The two calibration offsets the erase protects; each has five copies and one backup byte.
enum class CalibrationSlot { Temperature, Humidity };
typedef struct hid_device_ hid_device;

// The device link: the only code that talks to hidapi. One global object, BKHID.
//
// Every command builds its request in report[0..64], performs one exchange (one hid_write of 65
// bytes, one bounded read of the 64-byte reply into report[0..63]) and copies out what its caller
// needs. Output buffers are plain byte pointers; callers pass the main window's readBuffer.
//
// Once an exchange has failed (write or read -1, or no reply in time) the link stays failed: every
// further exchange fails at once, without touching hidapi, until a logger is opened again. A logger
// that stops answering therefore costs one time-out, not one per command.
class BKHIDc
{
public:
    static constexpr unsigned short VendorId = LoggerVendorId;
    static constexpr int RequestLength = LoggerProtocol::RequestLength;
    static constexpr int ReplyLength = LoggerProtocol::ReplyLength;
    static constexpr int MaxReadData = LoggerProtocol::MaxReadData;
    static constexpr int MaxWriteData = LoggerProtocol::MaxWriteData;
    static constexpr int BlockSize = 4096;
    // The configuration image is this long; writeConfiguration sends bytes 0..58 and 64..91.
    static constexpr int ConfigImageSize = FlashMap::ConfigImageSize;
    // How long a reply may take before the logger counts as lost.
    static int readTimeoutMs;

    BKHIDc() = default;
    BKHIDc(const BKHIDc &) = delete;
    BKHIDc &operator=(const BKHIDc &) = delete;
    // Closes a handle still open (the logger stays usable by the next program).
    ~BKHIDc();

    // Opens the first logger found, trying product ids 0x2015, 0x2012, 0x2014 in that order.
    bool openDevice();
    // Opens the first logger of one model (1, 2 or 3), for listing every model present.
    bool openModel(int model);
    // Closes the handle (if any) and forgets it; modelCode stays.
    void closeDevice();
    // True once an exchange failed on the current handle.
    bool linkFailed() const { return failed; }

    // out: 65 bytes; out[0..7] = A[0..7], out[8..64] = 0. Returns the read result (64, or -1).
    int readClock(uint8_t *out);
    int resetDataPointer();
    // image: at least ConfigImageSize bytes. The other arguments only feed the debug lines:
    // alarm_time.alarm_mask and the record's two humidity thresholds.
    int writeConfiguration(const uint8_t *image, uint8_t alarmMask, float humiAlarmLow, float humiAlarmHigh);
    // Returns -1 without any exchange when the image is shorter than ConfigImageSize.
    int writeConfiguration(const QByteArray &image, uint8_t alarmMask, float humiAlarmLow, float humiAlarmHigh);
    // *status = A[0] & 1 (1: the sensor chip did not respond). Not refilled.
    int startHumiMeasurement(bool temperature, uint8_t *status);
    // out: 4 bytes = A[1..4]. Not refilled.
    int readHumiResult(uint8_t *out);
    // out: 6 bytes = A[1..6]. Returns 0 when A[0] is 0xAA, else -1.
    int readAccelerometer(uint8_t *out);
    // out: 3 bytes = A[1..3] (battery word high, low; 1 when fully charged).
    int readBatteryStatus(uint8_t *out);
    // out: 3 bytes = A[1..3].
    int readFirmwareRevision(uint8_t *out);
    // Not refilled: it follows a readMemory in the same buffer. count is limited to MaxWriteData.
    void writeMemory(uint32_t address, uint8_t count, const uint8_t *data);
    // request: 4-byte little-endian address, then the count. out: at least 5 + MaxReadData bytes;
    // out[0..4] = A[2..6], out[5..] = the A[6] data bytes (at most MaxReadData).
    int readMemory(const uint8_t *request, uint8_t *out);
    // The same for `count` bytes at `address`, the request built here.
    int readMemory(uint32_t address, uint8_t count, uint8_t *out);
    // out: BlockSize bytes, read as 128 requests of 32 bytes without refilling.
    int readMemoryBlock(uint32_t address, uint8_t *out);
    // sectorAddress: 4-byte little-endian start address of the sector.
    int eraseSector(const uint8_t *sectorAddress);
    // The flash status byte A[7]; bit 0 set while the flash is busy.
    int readFlashStatus();

    // ---- Calibration offsets (calibrationprotection.cpp): read afresh on every call, never cached.
    // Temperature offset in °C, humidity offset in %RH; 0.0 when the copies disagree.
    float readTempCalibration();
    float readHumiCalibration();
    // True when the slot's backup byte (top of the flash) is written, i.e. not 0xFF.
    bool CheckPartialErase(CalibrationSlot slot);
    // Copies the value the five copies agree on (0xFF when they do not) into the backup byte.
    void BackupOffset(CalibrationSlot slot);
    // Writes the backup byte into all five copies.
    void RestoreOffset(CalibrationSlot slot);

    // Set when a logger is opened on the logger thread, read by the window on the GUI thread.
    std::atomic<int32_t> modelCode{0};
    int32_t lastResult = 0;
    uint8_t report[256] = {};
    hid_device *device = nullptr;

private:
    // One hid_write of 65 request bytes, then one bounded read of the reply into report[0..]. A reply
    // shorter than ReplyLength fails the exchange like a time-out.
    void exchangeReport();
    // Sets report[0..64] to 0xFF and puts the report id and the command bytes in front.
    void beginRequest(uint8_t command, uint8_t subCommand);
    // Overwrites only R[0..3]: the rest keeps what the previous exchange left.
    void beginUnrefilledRequest(uint8_t command, uint8_t subCommand, uint8_t operation);
    // A refilled peripheral request; out receives the `count` bytes after the status byte A[0].
    void queryPeripheral(uint8_t peripheral, uint8_t operation, uint8_t *out, size_t count);

    bool failed = false;
};

extern BKHIDc BKHID;
