#pragma once

#include <QByteArray>

#include "device/loggerconfig.h"

class BKHIDc;

// What a configuration read found.
struct ConfigurationRead
{
    bool decoded = false; // false for an erased configuration or a failed first block
    bool erased = false; // the first block came back erased: the logger is not configured
    LoggerConfig config;
};

// Reading a logger's configuration record, with the calibration offsets it is decoded with and the
// memory dump that follows it in the debug output. Runs on the logger thread, with its own buffer.
class ConfigurationReader
{
public:
    explicit ConfigurationReader(BKHIDc &link) : link(link) {}

    // Whether the memory dump follows the record (the window's debug output) or not (a read that
    // wants the record alone, as the command line's).
    enum class MemoryDump { After, None };
    ConfigurationRead read(MemoryDump dump = MemoryDump::After);
    // 32 bytes at `address` into the buffer, with the length check and the dump; true when the
    // logger returned all 32 bytes.
    bool readConfigurationBlock(quint32 address);
    void dumpLoggerMemory();

private:
    void readMemory(quint32 address, uint8_t count);

    BKHIDc &link;
    QByteArray buffer = QByteArray(4096, '\0');
};
