#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <cstdint>

// Builds the packed 16-bit word stream of model 3, stored high byte first from 0x80.
//
// Words: a time group of four words (tags 0x8000, 0x8800, 0x9000, 0x9800) sets the start time, the
// interval index and the channel mode; a data word (bits 15..14 clear) carries two 7-bit fields
// L1 (bits 13..7) and L2 (bits 6..0); a high-bits word (0xC000 | HA << 5 | HB) right after a data
// word gives the upper 5 bits of its 12-bit codes; a single-sample marker (0xA000) after a data word
// (or after its high-bits word) says the word carries only L1.
//
// Samples are 12-bit codes: temperature code = raw >> 4, humidity code = raw >> 6. The encoder
// remembers the high bits the decoder holds and writes a high-bits word only when they change (and
// once at the start, when they are unknown).
class PackedStreamEncoder
{
public:
    static constexpr uint16_t SingleSampleMarker = 0xA000;
    // A code the decoder's range tests reject (-46.85 °C, -6 %RH): an absent value in mode 3.
    static constexpr int AbsentCode = 0;

    static uint16_t timeWord1(int intervalIndex, int yearOffset, int month);
    static uint16_t timeWord2(int month, int day, int hour);
    static uint16_t timeWord3(int hour, int minute, int second);
    static uint16_t timeWord4(int second, int channelMode);
    static uint16_t dataWord(int l1, int l2);
    static uint16_t highBitsWord(int ha, int hb);

    // Four time words. channelMode: 1 temperature, 2 humidity, 3 both.
    void timeGroup(const QDateTime &start, int intervalIndex, int channelMode);
    // Mode 3: one sample per data word.
    void sample(int temperatureCode, int humidityCode);
    // Modes 1 and 2: two samples in one data word.
    void pair(int firstCode, int secondCode);
    // Modes 1 and 2: one sample in a data word, followed by the single-sample marker.
    void single(int code);
    // Modes 1 and 2: pairs, and a single for an odd last code.
    void samples(const QList<int> &codes);
    // Any word as it is, for hand-made streams.
    void word(uint16_t value) { streamWords.append(value); }
    // The decoder's registers are no longer known (the next sample writes its high bits).
    void forgetHighBits() { registerA = registerB = -1; }

    const QList<uint16_t> &words() const { return streamWords; }
    // The stream, high byte first.
    QByteArray bytes() const;

    // Sensor words to codes, as the decoder scales them back.
    static int temperatureCode(uint16_t raw) { return raw >> 4; }
    static int humidityCode(uint16_t raw) { return raw >> 6; }

private:
    QList<uint16_t> streamWords;
    int registerA = -1;
    int registerB = -1;
};
