/*
 * Every reading goes through the device link into one shared reply buffer, so the bytes of a reply
 * must be taken out before the next call overwrites them. readStatus() only collects raw values;
 * display() turns them into texts without using the link.
 */
#include "app/session/statusreader.h"

#include <QCoreApplication>

#include "data/loggeddata.h"
#include "device/bkhid.h"

bool LoggerStatusReader::probe()
{
    return link.readClock(reply.data()) != -1;
}

QDateTime LoggerStatusReader::loggerTime()
{
    link.readClock(reply.data());
    return loggerClockDateTime(reply.data());
}

StatusReadings LoggerStatusReader::readStatus()
{
    StatusReadings status;
    link.readFirmwareRevision(reply.data());
    status.major = reply[0];
    status.minor = reply[1];
    status.build = reply[2];

    link.readMemory(FlashMap::LowBatteryFlagAddress, 1, reply.data());
    status.lowBatteryFlag = reply[5];

    link.readBatteryStatus(reply.data());
    // High byte first: 0x0A and 0x28 give 0x0A28, which is 2600.
    status.batteryWord = uint16_t(reply[0] << 8 | reply[1]);
    status.chargeState = reply[2];
    return status;
}

bool LoggerStatusReader::holdsSamples()
{
    constexpr uint8_t BlockBytes = 32;
    link.readMemory(quint32(SampleMemory::start), BlockBytes, reply.data());
    // A failed read also answers false, so false alone does not prove the memory empty.
    if (link.lastResult < 0 || link.linkFailed())
        return false;
    // The data starts at reply[5], behind the reply's head. One byte other than 0xFF is enough: FF
    // FF 12 FF counts as written.
    return !(reply[5] == 0xFF && reply[6] == 0xFF && reply[7] == 0xFF && reply[8] == 0xFF);
}

StatusDisplay LoggerStatusReader::display(const StatusReadings &status, int model)
{
    StatusDisplay shown;
    if (!firmwareHasStatusDisplay(status.major))
        return shown;
    shown.shown = true;
    shown.firmware = firmwareRevisionText(status.major, status.minor, status.build);
    shown.batteryShown = isKnownModel(model);
    if (shown.batteryShown)
        shown.battery = batteryDisplay(model, batteryLevelValue(model, status.batteryWord));
    shown.charger = status.chargeState == 1 ? QCoreApplication::translate("MainWindow", "Fully Charged")
                                            : QCoreApplication::translate("MainWindow", "Not Fully Charged");
    shown.lowBattery = status.lowBatteryFlag != 0xFF;
    return shown;
}
