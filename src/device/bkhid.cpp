/*
 * Carries out the logger's commands over USB HID, one request and one reply at a time. A command
 * fills report, exchangeReport() sends it and reads the reply into the same buffer, and the
 * command copies out its part. Request and reply thus share storage: results must be taken before
 * the next command, and the methods must not run concurrently. Several commands return 0 whatever
 * happened, so lastResult or linkFailed() tells whether their output came from the logger.
 */
#include "device/bkhid.h"

#include <QDebug>
#include <QString>
#include <algorithm>
#include <cstring>
#include <hidapi.h>

BKHIDc BKHID;

// Milliseconds. Keep it at zero or above: hidapi takes -1 as a wait without limit.
int BKHIDc::readTimeoutMs = 1000;

namespace {
// Tried in this order; the first that opens decides the model.
constexpr int32_t openingOrder[] = {2, 1, 3};

constexpr int BlockChunk = 32;
}

using namespace LoggerProtocol;

bool BKHIDc::openDevice()
{
    // A handle still open (a window gone, a logger that stopped answering) would be lost.
    closeDevice();
    // With loggers of models 1 and 3 attached, model 2 fails to open and model 1 is taken. If none
    // opens, modelCode keeps its former value.
    for (int32_t model : openingOrder) {
        device = hid_open(VendorId, loggerModelTraits(model).productId, nullptr);
        if (device) {
            modelCode = model;
            failed = false;
            return true;
        }
    }
    return false;
}

bool BKHIDc::openModel(int model)
{
    // Checked before the traits are looked up, so an unknown model number never reaches
    // hid_open().
    if (!isKnownModel(model))
        return false;
    device = hid_open(VendorId, loggerModelTraits(model).productId, nullptr);
    if (!device)
        return false;
    modelCode = model;
    failed = false;
    return true;
}

BKHIDc::~BKHIDc()
{
    closeDevice();
}

// Clearing the pointer makes a second call harmless, such as the destructor's after an explicit
// close. The failed flag is left alone; a successful open clears it.
void BKHIDc::closeDevice()
{
    if (device)
        hid_close(device);
    device = nullptr;
}

void BKHIDc::exchangeReport()
{
    // Without a handle, or after a failure, there is nothing to talk to: fail without I/O so that
    // a silent logger cannot block the window once per command.
    if (!device || failed) {
        lastResult = -1;
        return;
    }
    lastResult = hid_write(device, report, RequestLength);
    if (lastResult < 0) {
        failed = true;
        return;
    }
    lastResult = hid_read_timeout(device, report, RequestLength, readTimeoutMs);
    // A time-out means the logger is gone; a cut-off reply would be read past its end.
    if (lastResult < ReplyLength) {
        lastResult = -1;
        failed = true;
    }
}

// The refill wipes the previous reply, so unused request bytes go out as 0xFF. hid_write() expects
// the report id in byte 0; the reply has no such byte in front and starts at report[0] with its
// own data.
void BKHIDc::beginRequest(uint8_t command, uint8_t subCommand)
{
    std::memset(report, 0xFF, RequestLength);
    report[0] = 0x00;
    report[1] = command;
    report[2] = subCommand;
}

void BKHIDc::beginUnrefilledRequest(uint8_t command, uint8_t subCommand, uint8_t operation)
{
    report[0] = 0x00;
    report[1] = command;
    report[2] = subCommand;
    report[3] = operation;
}

int BKHIDc::readClock(uint8_t *out)
{
    beginRequest(CmdClock, 0x01);
    exchangeReport();
    // Copied even after a failed exchange, when these bytes are no clock reading; the caller has
    // to check the return value first.
    std::memcpy(out, report, 8);
    std::memset(out + 8, 0, RequestLength - 8);
    return lastResult;
}

int BKHIDc::resetDataPointer()
{
    beginRequest(CmdLogging, 0x00);
    exchangeReport();
    return 0;
}

int BKHIDc::writeConfiguration(const QByteArray &image, uint8_t alarmMask, float humiAlarmLow, float humiAlarmHigh)
{
    // The pointer overload cannot know the length and reads as far as image[0x5B], so the size is
    // checked here.
    if (image.size() < ConfigImageSize)
        return -1;
    return writeConfiguration(reinterpret_cast<const uint8_t *>(image.constData()), alarmMask, humiAlarmLow,
                              humiAlarmHigh);
}

int BKHIDc::writeConfiguration(const uint8_t *image, uint8_t alarmMask, float humiAlarmLow, float humiAlarmHigh)
{
    // First report: image bytes 0x00..0x3A in R[2..60]; the logger owns image bytes 1 and 3.
    beginRequest(CmdConfigFirst, image[0]);
    // Image byte k lands in report[k + 2], so image bytes 1 and 3 are the two cleared below.
    // report[61..64] keep the 0xFF fill.
    std::memcpy(report + 2, image, 59);
    report[3] = 0x00;
    report[5] = 0x00;

    // Little-endian thresholds, used for the debug lines only; the same four bytes appear there as
    // report[36..39], since 0x22 + 2 = 36.
    const uint16_t humiLowRaw = uint16_t(image[0x22] | (image[0x23] << 8));
    const uint16_t humiHighRaw = uint16_t(image[0x24] | (image[0x25] << 8));
    qDebug().nospace().noquote() << ">>>>----------------- BRO Alarm_Mask:  " << int(alarmMask);
    qDebug().noquote() << QString::asprintf("---------------- Test Humidity Low = %4x", humiLowRaw);
    qDebug().noquote() << QString::asprintf("---------------- Test Humidity High = %4x", humiHighRaw);
    qDebug().noquote() << QString::asprintf("---------------- Test Humidity Low = %f", double(humiAlarmLow));
    qDebug().noquote() << QString::asprintf("---------------- Test Humidity High = %f", double(humiAlarmHigh));
    for (int i = 36; i <= 39; ++i)
        qDebug().noquote() << QString::asprintf("---------------- buf_%d = %2x", i, report[i]);
    exchangeReport();

    // Second report: image bytes 0x40..0x5B in R[2..29].
    beginRequest(CmdConfigSecond, image[0x40]);
    std::memcpy(report + 2, image + 0x40, 28);
    exchangeReport();
    return 0;
}

int BKHIDc::startHumiMeasurement(bool temperature, uint8_t *status)
{
    beginUnrefilledRequest(CmdPeripheral, PeriphSensorChip,
                           temperature ? SensorMeasureTemperature : SensorMeasureHumidity);
    exchangeReport();
    *status = report[0] & 0x01;
    return 0;
}

int BKHIDc::readHumiResult(uint8_t *out)
{
    beginUnrefilledRequest(CmdPeripheral, PeriphSensorChip, SensorReadResult);
    exchangeReport();
    std::memcpy(out, report + 1, 4);
    return 0;
}

void BKHIDc::queryPeripheral(uint8_t peripheral, uint8_t operation, uint8_t *out, size_t count)
{
    beginRequest(CmdPeripheral, peripheral);
    report[3] = operation;
    exchangeReport();
    std::memcpy(out, report + 1, count);
}

int BKHIDc::readAccelerometer(uint8_t *out)
{
    queryPeripheral(PeriphAccelerometer, 0x02, out, 6);
    // A failed write leaves the 0x00 of beginRequest() in report[0], which also gives -1.
    return report[0] == AccelerometerOk ? 0 : -1;
}

int BKHIDc::readBatteryStatus(uint8_t *out)
{
    queryPeripheral(PeriphBattery, 0x00, out, 3);
    return 0;
}

int BKHIDc::readFirmwareRevision(uint8_t *out)
{
    queryPeripheral(PeriphFirmware, 0x00, out, 3);
    return 0;
}

// Nine header bytes plus 56 data bytes make exactly the 65 of a request. Bytes beyond the limit
// are dropped without notice, so a caller with more data has to split it and advance the address.
void BKHIDc::writeMemory(uint32_t address, uint8_t count, const uint8_t *data)
{
    // The request has room for 56 data bytes; more would run past the report.
    const int n = std::min<int>(count, MaxWriteData);
    beginUnrefilledRequest(CmdPeripheral, PeriphFlash, FlashWrite);
    putFlashAddress(report + 4, address);
    report[8] = uint8_t(n);
    std::memcpy(report + 9, data, size_t(n));
    exchangeReport();
}

int BKHIDc::readMemory(const uint8_t *request, uint8_t *out)
{
    beginRequest(CmdPeripheral, PeriphFlash);
    report[3] = FlashRead;
    // The request is taken over before out is written, so both may point to the same buffer.
    std::memcpy(report + 4, request, 5);
    exchangeReport();
    std::memcpy(out, report + 2, 5);
    // This count comes from the reply, not from the request; the limit keeps a larger one from
    // running past the end of out.
    const int n = std::min<int>(report[6], MaxReadData);
    std::memcpy(out + 5, report + 7, size_t(n));
    return 0;
}

int BKHIDc::readMemory(uint32_t address, uint8_t count, uint8_t *out)
{
    uint8_t request[5];
    putFlashAddress(request, address);
    request[4] = count;
    return readMemory(request, out);
}

int BKHIDc::readMemoryBlock(uint32_t address, uint8_t *out)
{
    // 4096 / 32 gives 128 requests, the second at address + 32. After a failure the remaining
    // rounds do no I/O but still copy from report, so check linkFailed() before using the block.
    for (int k = 0; k < BlockSize / BlockChunk; ++k) {
        beginUnrefilledRequest(CmdPeripheral, PeriphFlash, FlashRead);
        putFlashAddress(report + 4, address + uint32_t(BlockChunk * k));
        report[8] = BlockChunk;
        exchangeReport();
        std::memcpy(out + BlockChunk * k, report + 7, BlockChunk);
    }
    return 0;
}

// Returns after the one exchange and does not wait for the flash; readFlashStatus() is the way to
// ask whether it is still busy.
int BKHIDc::eraseSector(const uint8_t *sectorAddress)
{
    beginRequest(CmdPeripheral, PeriphFlash);
    report[3] = FlashErase;
    std::memcpy(report + 4, sectorAddress, 4);
    exchangeReport();
    return 0;
}

int BKHIDc::readFlashStatus()
{
    beginRequest(CmdPeripheral, PeriphFlash);
    report[3] = FlashStatus;
    exchangeReport();
    // When the exchange is refused without I/O, this is still the 0xFF fill, whose bit 0 reads as
    // busy. A loop waiting for that bit to clear must watch linkFailed() too.
    return report[7];
}
