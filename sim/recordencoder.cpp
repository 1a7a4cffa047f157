/*
 * Builds records from the inside out: records() passes each sample to record(), which turns raw
 * values into stored words and places them behind the packed time.
 */
#include "recordencoder.h"

namespace RecordEncoder {

uint32_t packTime(const QDateTime &time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    // The masks keep a field from spilling into its neighbour; the year 2064 would wrap to 2000.
    return uint32_t((d.year() - 2000) & 0x3F) << 26 | uint32_t(d.month() & 0x0F) << 22 | uint32_t(d.day() & 0x1F) << 17
           | uint32_t(t.hour() & 0x1F) << 12 | uint32_t(t.minute() & 0x3F) << 6 | uint32_t(t.second() & 0x3F);
}

uint16_t presentWord(uint16_t raw)
{
    // The lowest bit is lost: 0x6789 is stored as 0xB3C4, and so is 0x6788.
    return uint16_t(0x8000 | (raw >> 1));
}

QByteArray record(const QDateTime &time, uint16_t temperatureWord, uint16_t humidityWord)
{
    const uint32_t stamp = packTime(time);
    QByteArray bytes(RecordSize, '\0');
    bytes[0] = char(stamp >> 24);
    bytes[1] = char(stamp >> 16);
    bytes[2] = char(stamp >> 8);
    bytes[3] = char(stamp);
    bytes[4] = char(temperatureWord >> 8);
    bytes[5] = char(temperatureWord);
    bytes[6] = char(humidityWord >> 8);
    bytes[7] = char(humidityWord);
    return bytes;
}

QByteArray record(const Sample &sample)
{
    // Any negative raw value counts as absent, not just -1.
    const uint16_t temperature = sample.temperatureRaw < 0 ? AbsentWord : presentWord(uint16_t(sample.temperatureRaw));
    const uint16_t humidity = sample.humidityRaw < 0 ? AbsentWord : presentWord(uint16_t(sample.humidityRaw));
    return record(sample.time, temperature, humidity);
}

QByteArray records(const QList<Sample> &samples, bool endMarker)
{
    QByteArray bytes;
    bytes.reserve(int(samples.size() + 1) * RecordSize);
    for (const Sample &sample : samples)
        bytes += record(sample);
    if (endMarker)
        bytes += QByteArray(RecordSize, char(0xFF));
    return bytes;
}

}
