// The calibration offsets: reading them, and keeping them across an erase of sector 0.
#include "device/bkhid.h"

#include "device/calibration.h"

#include <QDebug>
#include <QString>

#include <algorithm>

namespace {

uint32_t copiesAddress(CalibrationSlot slot)
{
    return slot == CalibrationSlot::Temperature ? Calibration::TemperatureAddress : Calibration::HumidityAddress;
}

uint32_t backupAddress(CalibrationSlot slot)
{
    return slot == CalibrationSlot::Temperature ? FlashMap::TemperatureBackupAddress : FlashMap::HumidityBackupAddress;
}

// The data bytes of one readMemory, at most `count`; a failed exchange yields what its reply says
// (usually nothing), never bytes beyond the reply.
QByteArray readFlashBytes(BKHIDc &link, uint32_t address, uint8_t count)
{
    uint8_t out[5 + BKHIDc::MaxReadData] = {};
    link.readMemory(address, count, out);
    const int returned = std::min<int>({out[4], count, BKHIDc::MaxReadData});
    return QByteArray(reinterpret_cast<const char *>(out + 5), returned);
}

} // namespace

float BKHIDc::readTempCalibration()
{
    return decodeTempCalibration(readFlashBytes(*this, Calibration::TemperatureAddress, Calibration::ReadLength));
}

float BKHIDc::readHumiCalibration()
{
    return decodeHumiCalibration(readFlashBytes(*this, Calibration::HumidityAddress, Calibration::ReadLength));
}

bool BKHIDc::CheckPartialErase(CalibrationSlot slot)
{
    const QByteArray data = readFlashBytes(*this, backupAddress(slot), Calibration::ReadLength);
    const uint8_t first = data.isEmpty() ? 0xFF : uint8_t(data.at(0));
    qDebug().noquote() << " --CheckPartialErase " + QString::number(first);
    return first != 0xFF;
}

void BKHIDc::BackupOffset(CalibrationSlot slot)
{
    const QByteArray copies =
        readFlashBytes(*this, copiesAddress(slot), Calibration::ReadLength).left(Calibration::Copies);
    QStringList shown;
    for (char byte : copies)
        shown << QString::number(uint8_t(byte));
    qDebug().noquote() << " --BackupOffset " + shown.join(' ');

    // Agreement is the same on stored bytes as on their complements; failing to agree gives 0,
    // whose stored form 0xFF leaves the backup erased.
    const uint8_t value = uint8_t(~agreedCalibrationValue(copies));
    qDebug().noquote() << " --BackupOffset " + QString::number(value);
    writeMemory(backupAddress(slot), 1, &value);
}

void BKHIDc::RestoreOffset(CalibrationSlot slot)
{
    const QByteArray data = readFlashBytes(*this, backupAddress(slot), 1);
    const uint8_t backup = data.isEmpty() ? 0xFF : uint8_t(data.at(0));
    qDebug().noquote() << " --RestoreOffset " + QString::number(backup);
    const uint8_t copies[Calibration::Copies] = {backup, backup, backup, backup, backup};
    writeMemory(copiesAddress(slot), Calibration::Copies, copies);
}
