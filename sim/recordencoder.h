#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <cstdint>

// Builds the 8-byte sample records of models 1 and 2, as the logger writes them from 0x80:
// b0..b3 the packed time stamp (32-bit big-endian: year-2000:6, month:4, day:5, hour:5, minute:6,
// second:6), b4..b5 the temperature word, b6..b7 the humidity word, both high byte first. A word
// with bit 15 set carries the raw sensor word shifted right by one; the end of data is a record
// whose time bytes are all 0xFF (erased flash).
namespace RecordEncoder {

constexpr int RecordSize = 8;
// A word without the presence flag: the value is absent.
constexpr uint16_t AbsentWord = 0x0000;
// Humidity words the logger writes when the sensor failed; read as absent.
constexpr uint16_t HumidityFailureA = 0x8624;
constexpr uint16_t HumidityFailureB = 0xEC8C;

// A sample to plant. A raw value of -1 is absent; otherwise it is the 16-bit sensor word, of which
// the record keeps the top 15 bits.
struct Sample
{
    QDateTime time;
    int temperatureRaw = -1;
    int humidityRaw = -1;
};

// The packed time stamp. Only the fields are packed; the year must be 2000..2063.
uint32_t packTime(const QDateTime &time);
// The stored word of a present value: presence flag plus the raw word's top 15 bits.
uint16_t presentWord(uint16_t raw);
// One record from stored words as they are.
QByteArray record(const QDateTime &time, uint16_t temperatureWord, uint16_t humidityWord);
// One record from a sample.
QByteArray record(const Sample &sample);
// Records of all samples, then the end marker (8 bytes 0xFF) when asked for.
QByteArray records(const QList<Sample> &samples, bool endMarker = true);

}
