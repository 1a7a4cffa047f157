/*
 * Plays the logger's side of the protocol, one reply per request. exchange() applies the fault
 * switches first; if none takes over, answer() picks the action by command and hands peripheral
 * requests to answerPeripheral(). Flash is a set of sectors that stay empty until first written
 * and then read as 0xFF. Requests and planting code share this flash and the clock, which is kept
 * as an offset from pcClock().
 */
#include "simulatedlogger.h"

#include <algorithm>
#include <cstring>

using namespace LoggerProtocol;

namespace {

// Expects 0..99: 47 becomes 0x47.
uint8_t toBcd(int value)
{
    return uint8_t(((value / 10) << 4) | (value % 10));
}

int fromBcd(uint8_t value)
{
    return (value >> 4) * 10 + (value & 0x0F);
}

}

SimulatedLogger::SimulatedLogger(int model) : loggerModel(model) {}

unsigned short SimulatedLogger::productIdForModel(int model)
{
    return loggerModelTraits(model).productId;
}

// Returns true when a reply was written. On false the reply buffer is untouched, and the caller
// sees either an unplugged or a silent logger.
bool SimulatedLogger::exchange(const uint8_t *request, uint8_t *reply)
{
    if (unplugged)
        return false;
    ++exchangeCount;
    // With a limit of 2, two requests are answered and the third unplugs the logger. A limit of 0
    // acts on the first request, and a negative one switches the fault off.
    if (unplugAfterExchanges >= 0 && exchangeCount > unplugAfterExchanges) {
        unplugged = true;
        return false;
    }
    // Sets the lasting flag, so clearing noAnswer alone is not enough: the next request past the
    // limit sets it again.
    if (silentAfterExchanges >= 0 && exchangeCount > silentAfterExchanges)
        noAnswer = true;
    if (garbageAfterExchanges >= 0 && exchangeCount > garbageAfterExchanges)
        garbageReplies = true;
    if (noAnswer)
        return false;
    // Garbage wins over a forced reply. In both cases the request is not carried out, so flash and
    // clock keep their state.
    if (garbageReplies) {
        for (int i = 0; i < ReplyLength; ++i)
            reply[i] = uint8_t(garbage.bounded(256));
        return true;
    }
    if (!forcedReply.isEmpty()) {
        std::memset(reply, 0, ReplyLength);
        std::memcpy(reply, forcedReply.constData(), size_t(std::min<int>(forcedReply.size(), ReplyLength)));
        return true;
    }
    answer(request, reply);
    return true;
}

void SimulatedLogger::answer(const uint8_t *request, uint8_t *reply)
{
    // Clears old content first, then echoes the command and its first parameter. Some cases below
    // overwrite these two bytes with their own result.
    std::memset(reply, 0, ReplyLength);
    reply[0] = request[1];
    reply[1] = request[2];
    switch (request[1]) {
    case CmdConfigFirst: {
        // Image bytes 0x00..0x3A; the firmware keeps this area itself, so it is overwritten.
        setFlash(ConfigAddress, QByteArray(reinterpret_cast<const char *>(request + 2), 59));
        // The BCD time starts at image offset 7; the masks drop bits outside each field, and
        // rtc[3] is not used.
        const uint8_t *rtc = request + 2 + 0x07;
        const QDate date(2000 + fromBcd(rtc[0]), fromBcd(rtc[1] & 0x1F), fromBcd(rtc[2] & 0x3F));
        const QTime time(fromBcd(rtc[4] & 0x3F), fromBcd(rtc[5] & 0x7F), fromBcd(rtc[6] & 0x7F));
        // An impossible date or time leaves the clock running as before, although the image has
        // already been stored.
        if (date.isValid() && time.isValid())
            setClock(QDateTime(date, time));
        break;
    }
    // Image bytes 0x40..0x5B, which complete the 92-byte image; 0x3B..0x3F are written by neither
    // part.
    case CmdConfigSecond:
        setFlash(ConfigAddress + 0x40, QByteArray(reinterpret_cast<const char *>(request + 2), 28));
        break;
    case CmdLogging:
        ++dataPointerResets;
        break;
    case CmdClock: {
        // Read once, so that all fields come from the same moment.
        const QDateTime now = clock();
        reply[0] = toBcd(now.date().year() % 100);
        reply[1] = toBcd(now.date().month());
        reply[2] = toBcd(now.date().day());
        reply[3] = uint8_t(now.date().dayOfWeek());
        reply[4] = toBcd(now.time().hour());
        reply[5] = toBcd(now.time().minute());
        reply[6] = toBcd(now.time().second());
        reply[7] = 0x00;
        break;
    }
    case CmdPeripheral:
        answerPeripheral(request, reply);
        break;
    default:
        break;
    }
}

void SimulatedLogger::answerPeripheral(const uint8_t *request, uint8_t *reply)
{
    switch (request[2]) {
    case PeriphSensorChip:
        // Measuring and fetching the result are separate requests; lastMeasurement remembers which
        // value the later SensorReadResult has to return.
        if (request[3] == SensorMeasureHumidity || request[3] == SensorMeasureTemperature) {
            lastMeasurement = request[3];
            reply[0] = sensorChipPresent ? 0x00 : 0x01;
        } else if (request[3] == SensorReadResult && sensorChipPresent) {
            const uint16_t word = lastMeasurement == SensorMeasureTemperature ? rawTemperature : rawHumidity;
            reply[1] = uint8_t(word >> 8);
            reply[2] = uint8_t(word);
        }
        break;
    case PeriphAccelerometer:
        reply[0] = accelStatus;
        for (int axis = 0; axis < 3; ++axis) {
            // Low byte first, unlike the sensor and battery words.
            reply[1 + 2 * axis] = uint8_t(accel[axis]);
            reply[2 + 2 * axis] = uint8_t(uint16_t(accel[axis]) >> 8);
        }
        break;
    case PeriphBattery:
        reply[1] = uint8_t(batteryWord >> 8);
        reply[2] = uint8_t(batteryWord);
        reply[3] = fullyCharged;
        break;
    case PeriphFirmware:
        std::memcpy(reply + 1, firmware, 3);
        break;
    case PeriphFlash: {
        const uint32_t address = flashAddressAt(request + 4);
        switch (request[3]) {
        case FlashWrite:
            programFlash(address, request + 9, std::min<int>(request[8], MaxWriteData));
            break;
        case FlashRead: {
            const int count = std::min<int>(request[8], MaxReadData);
            // The reply repeats the address in bytes 2..5 and the count in byte 6; the data starts
            // at byte 7.
            std::memcpy(reply + 2, request + 4, 4);
            reply[6] = uint8_t(count);
            const QByteArray data = readFlash(address, count);
            std::memcpy(reply + 7, data.constData(), size_t(count));
            break;
        }
        case FlashErase:
            eraseSector(int(address / SectorSize));
            break;
        case FlashStatus:
            // Busy while either polls or time remain. With eraseBusyPolls 2 and the time already
            // over, two polls report busy and the third reports ready.
            if (busyPollsLeft > 0 || !eraseBusyUntil.hasExpired()) {
                if (busyPollsLeft > 0)
                    --busyPollsLeft;
                reply[7] = 0x03; // busy, write enabled
            } else {
                reply[7] = 0x00;
            }
            break;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
}

// Creates the sector in its erased state on first use. The address must lie below FlashSize; the
// callers check this.
char *SimulatedLogger::writableSector(uint32_t address)
{
    QByteArray &sector = flashSectors[address / SectorSize];
    if (sector.isEmpty())
        sector = QByteArray(int(SectorSize), char(0xFF));
    return sector.data();
}

void SimulatedLogger::setFlash(uint32_t address, const QByteArray &bytes)
{
    // Computed in 64 bits so that an address near the top of the range cannot wrap; bytes past the
    // end of flash are dropped.
    const uint32_t end = uint32_t(std::min<qint64>(qint64(address) + bytes.size(), FlashSize));
    for (uint32_t at = address; at < end;) {
        // Copies up to the next sector boundary: 30 bytes starting 10 before a boundary go as 10
        // and then 20.
        const uint32_t n = std::min(end, (at / SectorSize + 1) * SectorSize) - at;
        std::memcpy(writableSector(at) + at % SectorSize, bytes.constData() + (at - address), n);
        at += n;
    }
}

void SimulatedLogger::programFlash(uint32_t address, const uint8_t *bytes, int count)
{
    for (int i = 0; i < count && address + uint32_t(i) < FlashSize; ++i) {
        const uint32_t at = address + uint32_t(i);
        char &byte = writableSector(at)[at % SectorSize];
        // Programming can only clear bits, as in real flash: 0x3C written over 0xF0 leaves 0x30.
        // Setting bits again takes an erase.
        byte = char(uint8_t(byte) & bytes[i]);
    }
}

uint8_t SimulatedLogger::flashByte(uint32_t address) const
{
    if (address >= FlashSize)
        return 0xFF;
    const QByteArray &sector = flashSectors[address / SectorSize];
    return sector.isEmpty() ? 0xFF : uint8_t(sector.at(int(address % SectorSize)));
}

QByteArray SimulatedLogger::readFlash(uint32_t address, int count) const
{
    QByteArray out(count, char(0xFF)); // beyond the end reads as erased
    const uint32_t end = uint32_t(std::min<qint64>(qint64(address) + count, FlashSize));
    for (uint32_t at = address; at < end;) {
        const uint32_t n = std::min(end, (at / SectorSize + 1) * SectorSize) - at;
        const QByteArray &sector = flashSectors[at / SectorSize];
        if (!sector.isEmpty())
            std::memcpy(out.data() + (at - address), sector.constData() + at % SectorSize, n);
        at += n;
    }
    return out;
}

void SimulatedLogger::eraseSector(int sector)
{
    if (sector < 0 || uint32_t(sector) >= FlashSize / SectorSize)
        return;
    // An empty array is the erased state, so no 0xFF bytes need to be stored.
    flashSectors[size_t(sector)].clear();
    erasedSectors.append(sector);
    busyPollsLeft = eraseBusyPolls;
    eraseBusyUntil = QDeadlineTimer(eraseBusyMs);
}

void SimulatedLogger::setCalibration(int temperatureTenths, int humidityTenths)
{
    // Negative temperature offsets count down from 0xFF: 0xFE is -0.1.
    const uint8_t tempValue = uint8_t(temperatureTenths >= 0 ? temperatureTenths : 0xFF + temperatureTenths);
    // Stored inverted: +0.3 is kept as 0xFC and -0.1 as 0x01. A zero offset gives 0xFF, the same
    // as erased flash.
    setFlash(TempCalibrationAddress, QByteArray(FlashMap::CalibrationCopies, char(~tempValue)));
    setFlash(HumiCalibrationAddress, QByteArray(FlashMap::CalibrationCopies, char(~uint8_t(int8_t(humidityTenths)))));
}

void SimulatedLogger::setClock(const QDateTime &time)
{
    // Only the difference is kept, in whole seconds, so the simulated clock goes on running with
    // pcClock().
    clockOffsetSeconds = pcClock().secsTo(time);
}

QDateTime SimulatedLogger::clock() const
{
    return pcClock().addSecs(clockOffsetSeconds);
}
