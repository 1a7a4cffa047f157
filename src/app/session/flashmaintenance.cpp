#include "app/session/flashmaintenance.h"

#include <QDebug>

#include "data/pcclock.h"
#include "device/bkhid.h"

FlashMaintenance::FlashMaintenance(BKHIDc &link, std::function<bool()> stopping)
    : link(link), stopping(std::move(stopping))
{}

void FlashMaintenance::cleanData()
{
    qDebug("Erase FLASH (set all to 0xFF)");
    eraseFlash();
    qDebug("Reseting the Data Pointer");
    link.resetDataPointer();
}

void FlashMaintenance::eraseFlash()
{
    const bool temperatureBackedUp = link.CheckPartialErase(CalibrationSlot::Temperature);
    const bool humidityBackedUp = link.CheckPartialErase(CalibrationSlot::Humidity);
    if (!temperatureBackedUp && !humidityBackedUp) {
        eraseSectorAndWait(DataSectors - 1);
        link.BackupOffset(CalibrationSlot::Temperature);
        link.BackupOffset(CalibrationSlot::Humidity);
        for (int sector = 0; sector < DataSectors - 1; ++sector)
            eraseSectorAndWait(sector);
        link.RestoreOffset(CalibrationSlot::Temperature);
        link.RestoreOffset(CalibrationSlot::Humidity);
    } else {
        // An erase cut off between the two backups left one of them erased while its copies are
        // still in sector 0: take it now, or the restore below would wipe that offset.
        if (!temperatureBackedUp)
            link.BackupOffset(CalibrationSlot::Temperature);
        if (!humidityBackedUp)
            link.BackupOffset(CalibrationSlot::Humidity);
        eraseSectorAndWait(0);
        link.RestoreOffset(CalibrationSlot::Temperature);
        link.RestoreOffset(CalibrationSlot::Humidity);
        for (int sector = 1; sector < DataSectors; ++sector)
            eraseSectorAndWait(sector);
    }
}

void FlashMaintenance::eraseSectorAndWait(int sector)
{
    // Closing the window cuts an erase short; the calibration backups make that safe.
    if (stopped())
        return;
    uint8_t sectorAddress[4];
    putFlashAddress(sectorAddress, FlashMap::sectorAddress(sector));
    link.eraseSector(sectorAddress);
    waitFlashReady();
    qDebug("Sector Erase %d", sector);
}

int FlashMaintenance::waitFlashReady()
{
    int polls = 0;
    // A failed link answers nothing at once: waiting for it would only hold the erase up.
    while (polls < PollRounds && !stopped() && !link.linkFailed()) {
        sleepMilliseconds(PollMs);
        const int status = link.readFlashStatus();
        ++polls;
        // A logger that stopped answering would read as busy for ever; the next probe closes it.
        if (link.lastResult < 0 || !(status & LoggerProtocol::FlashBusy))
            break;
    }
    return polls;
}
