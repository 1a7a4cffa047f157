/*
 * Formats raw bytes as upper-case hex text; a count of zero yields an empty list or an empty line.
 */
#include "device/hexdump.h"

#include <QString>

QStringList hexDumpLines(uint32_t address, const uint8_t *bytes, int count)
{
    QStringList lines;
    for (int start = 0; start < count; start += 16) {
        QString line = QString::asprintf("0x%04X: ", unsigned(address + uint32_t(start)));
        // The second bound shortens the last line: 20 bytes give lines of 16 and 4.
        for (int i = start; i < start + 16 && i < count; ++i)
            line += QString::asprintf("0x%02X ", bytes[i]);
        lines << line;
    }
    return lines;
}

QString pairedHexLine(const uint8_t *bytes, int count)
{
    QString line;
    for (int i = 0; i < count; ++i) {
        line += QString::asprintf("%02X", bytes[i]);
        if (i % 2 == 1)
            line += QLatin1Char(' ');
    }
    return line;
}
