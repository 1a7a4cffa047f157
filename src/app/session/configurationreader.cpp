/*
 * Reads the logger's configuration in three 32-byte blocks, joins them in one image and decodes
 * that with the calibration offsets read from the same logger. The block reads share one buffer,
 * where a reply has its length in byte 4 and its data from byte 5, so a block must be copied out
 * before the next read overwrites it. The first block decides the outcome: a wrong length or an
 * erased start ends the read with nothing decoded.
 */
#include "app/session/configurationreader.h"

#include <QDebug>
#include <QStringList>

#include <cstring>

#include "data/loggeddata.h"
#include "device/bkhid.h"
#include "device/hexdump.h"

namespace {

constexpr int ConfigBlockBytes = 32;
constexpr quint32 SampleStart = FlashMap::SampleStart;
constexpr int DumpedSampleBytes = 320;
constexpr int PairedDumpReads = 20;
constexpr int PairedDumpStep = 30;
const char *const DashedLine = "--------------------------------------------------------------";

void debugLines(const QStringList &lines)
{
    for (const QString &line : lines)
        qDebug().noquote() << line;
}

} // namespace

void ConfigurationReader::readMemory(quint32 address, uint8_t count)
{
    link.readMemory(address, count, reinterpret_cast<uint8_t *>(buffer.data()));
}

bool ConfigurationReader::readConfigurationBlock(quint32 address)
{
    readMemory(address, ConfigBlockBytes);
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(buffer.constData());
    const bool complete = bytes[4] == ConfigBlockBytes;
    // A short reply is reported but still dumped; the caller decides whether to go on.
    if (!complete)
        qDebug("Readout error return value not equal lenght.");
    debugLines(hexDumpLines(address, bytes + 5, ConfigBlockBytes));
    return complete;
}

ConfigurationRead ConfigurationReader::read(MemoryDump dump)
{
    ConfigurationRead read;
    qDebug("Read Configuration from device");
    qDebug().noquote().nospace() << "------ Temperature Calibration : " << link.readTempCalibration();
    qDebug().noquote().nospace() << "------ Humidity Calibration    : " << link.readHumiCalibration();

    // Filled with 0xFF because the alarm mask is decoded for the debug output when only the first
    // block is in place.
    QByteArray image(ConfigImage::Size, char(0xFF));
    const auto takeBlock = [&](int at) {
        // The last block is cut at the end of the image, so the copy cannot run past it.
        std::memcpy(image.data() + at, buffer.constData() + 5, size_t(qMin(ConfigBlockBytes, ConfigImage::Size - at)));
    };
    if (!readConfigurationBlock(0x00))
        return read;
    if (isErasedConfigImage(QByteArray(buffer.constData() + 5, 16))) {
        qDebug("--------- Erased Flash");
        read.erased = true;
        return read;
    }
    takeBlock(0x00);
    const float calT = link.readTempCalibration();
    const float calH = link.readHumiCalibration();
    qDebug().noquote().nospace() << "<<<<----------------- Alarm_Mask:  "
                                 << int(decodeConfigImage(image, calT, calH).alarm_time.alarm_mask);

    // Later blocks of a wrong length are decoded all the same, from whatever the buffer holds.
    readConfigurationBlock(0x20);
    takeBlock(0x20);
    readConfigurationBlock(0x40);
    takeBlock(0x40);

    read.decoded = true;
    read.config = decodeConfigImage(image, calT, calH);
    printConfiguration(read.config);
    qDebug("%s", DashedLine);
    if (dump == MemoryDump::After)
        dumpLoggerMemory();
    return read;
}

void ConfigurationReader::dumpLoggerMemory()
{
    uint8_t *bytes = reinterpret_cast<uint8_t *>(buffer.data());
    qDebug("---- Configuration ----");
    for (quint32 address = 0x00; address < SampleStart; address += ConfigBlockBytes) {
        readMemory(address, ConfigBlockBytes);
        debugLines(hexDumpLines(address, bytes + 5, ConfigBlockBytes));
    }
    qDebug("%s", DashedLine);

    qDebug("---- Logger Data ----");
    // A block read puts its data at the start of the buffer, without the five leading bytes, so
    // the dump starts at bytes itself.
    link.readMemoryBlock(SampleStart, bytes);
    debugLines(hexDumpLines(SampleStart, bytes, DumpedSampleBytes));
    qDebug("%s", DashedLine);

    qDebug("\n---- Logger Data ----\n");
    for (int k = 0; k < PairedDumpReads; ++k) {
        // Reads 32 bytes but prints 30 and moves on by 30, so the lines join without gap or
        // overlap: offsets 0, 30, 60 and so on up to 570.
        readMemory(SampleStart + quint32(PairedDumpStep * k), ConfigBlockBytes);
        qDebug().noquote() << pairedHexLine(bytes + 5, PairedDumpStep);
    }
    qDebug("%s", DashedLine);
}
