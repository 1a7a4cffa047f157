/*
 * Packs sample codes and a start time into the 16-bit words of the model 3 stream. The static
 * functions only mask and shift fields into a word, while the others append to streamWords, which
 * bytes() finally writes out. Because registerA and registerB follow the decoder's state, samples
 * must be added in stream order.
 */
#include "packedstreamencoder.h"

uint16_t PackedStreamEncoder::timeWord1(int intervalIndex, int yearOffset, int month)
{
    // The month is split over two words: 11 (binary 1011) puts 10 here and 11 into timeWord2().
    return uint16_t(0x8000 | (intervalIndex & 0x7) << 8 | (yearOffset & 0x3F) << 2 | ((month >> 2) & 0x3));
}

uint16_t PackedStreamEncoder::timeWord2(int month, int day, int hour)
{
    return uint16_t(0x8800 | (month & 0x3) << 9 | (day & 0x1F) << 4 | ((hour >> 1) & 0xF));
}

uint16_t PackedStreamEncoder::timeWord3(int hour, int minute, int second)
{
    return uint16_t(0x9000 | (hour & 0x1) << 10 | (minute & 0x3F) << 4 | ((second >> 2) & 0xF));
}

uint16_t PackedStreamEncoder::timeWord4(int second, int channelMode)
{
    // Takes the low two bits of the second: 47 is stored as 11 in timeWord3() and 3 here, 11 * 4 +
    // 3.
    return uint16_t(0x9800 | (second & 0x3) << 9 | (channelMode & 0x3));
}

uint16_t PackedStreamEncoder::dataWord(int l1, int l2)
{
    return uint16_t((l1 & 0x7F) << 7 | (l2 & 0x7F));
}

uint16_t PackedStreamEncoder::highBitsWord(int ha, int hb)
{
    return uint16_t(0xC000 | (ha & 0x1F) << 5 | (hb & 0x1F));
}

void PackedStreamEncoder::timeGroup(const QDateTime &start, int intervalIndex, int channelMode)
{
    const QDate d = start.date();
    const QTime t = start.time();
    streamWords.append(timeWord1(intervalIndex, d.year() - 2000, d.month()));
    streamWords.append(timeWord2(d.month(), d.day(), t.hour()));
    streamWords.append(timeWord3(t.hour(), t.minute(), t.second()));
    streamWords.append(timeWord4(t.second(), channelMode));
}

void PackedStreamEncoder::sample(int temperatureCode, int humidityCode)
{
    // Code 1700 splits into high bits 13 and low bits 36, as 13 * 128 + 36 = 1700.
    const int a = (temperatureCode >> 7) & 0x1F;
    const int b = (humidityCode >> 7) & 0x1F;
    streamWords.append(dataWord(temperatureCode, humidityCode));
    if (a != registerA || b != registerB) {
        streamWords.append(highBitsWord(a, b));
        registerA = a;
        registerB = b;
    }
}

void PackedStreamEncoder::pair(int firstCode, int secondCode)
{
    const int a1 = (firstCode >> 7) & 0x1F;
    const int a2 = (secondCode >> 7) & 0x1F;
    streamWords.append(dataWord(firstCode, secondCode));
    // Both codes belong to one channel, so both are compared with registerA; registerB is not
    // involved.
    if (a1 != registerA || a2 != registerA) {
        // The decoder takes HA for the first sample and then HB for the second.
        streamWords.append(highBitsWord(a1, a2));
        registerA = a2;
    }
}

void PackedStreamEncoder::single(int code)
{
    const int a = (code >> 7) & 0x1F;
    // The second field is filler that the marker below cancels.
    streamWords.append(dataWord(code, 0));
    if (a != registerA) {
        streamWords.append(highBitsWord(a, 0));
        registerA = a;
    }
    streamWords.append(SingleSampleMarker);
}

void PackedStreamEncoder::samples(const QList<int> &codes)
{
    int i = 0;
    for (; i + 1 < codes.size(); i += 2)
        pair(codes.at(i), codes.at(i + 1));
    if (i < codes.size())
        single(codes.at(i));
}

QByteArray PackedStreamEncoder::bytes() const
{
    QByteArray out;
    out.reserve(int(streamWords.size()) * 2);
    for (uint16_t w : streamWords) {
        out.append(char(w >> 8));
        out.append(char(w));
    }
    return out;
}
