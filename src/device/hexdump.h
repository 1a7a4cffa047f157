#pragma once

#include <QStringList>

#include <cstdint>

// Diagnostic dumps of flash bytes for the debug stream.

// Lines of sixteen bytes: "0x0080: 0x01 0x02 ... " (each byte followed by a blank), the address
// of the first byte of each line in front.
QStringList hexDumpLines(uint32_t address, const uint8_t *bytes, int count);

// One line of two-digit bytes with a blank after every second byte: "0102 0304 ".
QString pairedHexLine(const uint8_t *bytes, int count);
