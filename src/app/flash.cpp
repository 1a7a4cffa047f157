// Erasing the logger's data area while keeping its calibration offsets.
#include "mainwindow.h"

#include <QDebug>

#include "bkhid.h"
#include "pcclock.h"

namespace {
constexpr int FlashPollRounds = 100;
constexpr int FlashPollMs = 100;
constexpr int DataSectors = FlashMap::DataSectors;
constexpr int LastDataSector = DataSectors - 1;
} // namespace

void MainWindow::cleanDataOnDevice()
{
    loggedData.clearAll();
    liveSamplesTaken = false;
    const bool wasConnected = connected;
    link.post([this, wasConnected] {
        if (wasConnected) {
            qDebug("Erase FLASH (set all to 0xFF)");
            eraseFlash();
            qDebug("Reseting the Data Pointer");
            BKHID.resetDataPointer();
        } else {
            qDebug("Device Not Connected");
        }
        return [this] { refreshDataViews(); };
    });
}

void MainWindow::eraseFlash()
{
    const bool temperatureBackedUp = BKHID.CheckPartialErase(CalibrationSlot::Temperature);
    const bool humidityBackedUp = BKHID.CheckPartialErase(CalibrationSlot::Humidity);
    if (!temperatureBackedUp && !humidityBackedUp) {
        eraseSectorAndWait(LastDataSector);
        BKHID.BackupOffset(CalibrationSlot::Temperature);
        BKHID.BackupOffset(CalibrationSlot::Humidity);
        for (int sector = 0; sector < LastDataSector; ++sector)
            eraseSectorAndWait(sector);
        BKHID.RestoreOffset(CalibrationSlot::Temperature);
        BKHID.RestoreOffset(CalibrationSlot::Humidity);
    } else {
        // An erase cut off between the two backups left one of them erased while its copies are
        // still in sector 0: take it now, or the restore below would wipe that offset.
        if (!temperatureBackedUp)
            BKHID.BackupOffset(CalibrationSlot::Temperature);
        if (!humidityBackedUp)
            BKHID.BackupOffset(CalibrationSlot::Humidity);
        eraseSectorAndWait(0);
        BKHID.RestoreOffset(CalibrationSlot::Temperature);
        BKHID.RestoreOffset(CalibrationSlot::Humidity);
        for (int sector = 1; sector < DataSectors; ++sector)
            eraseSectorAndWait(sector);
    }
}

void MainWindow::eraseSectorAndWait(int sector)
{
    // Closing the window cuts an erase short; the calibration backups make that safe.
    if (link.stopping())
        return;
    putFlashAddress(requestBytes(), FlashMap::sectorAddress(sector));
    BKHID.eraseSector(requestBytes());
    waitFlashReady();
    qDebug("Sector Erase %d", sector);
}

void MainWindow::waitFlashReady()
{
    for (int round = 0; round < FlashPollRounds && !link.stopping(); ++round) {
        sleepMilliseconds(FlashPollMs);
        const int status = BKHID.readFlashStatus();
        readBuffer[0] = char(status);
        // A logger that stopped answering would read as busy for ever; the next probe closes it.
        if (BKHID.lastResult < 0 || !(status & LoggerProtocol::FlashBusy))
            return;
    }
}
