/*
 * Unpacks raw logger memory into samples, each 8-byte record holding a packed time stamp, a
 * temperature word and a humidity word. Words marked absent become missingValue, and the dew point
 * is worked out here from the other two. The returned result steers the download: the caller reads
 * its next block at nextAddress until endReached is set.
 */
#include "data/recorddecoder.h"

#include <QDebug>

#include <cmath>

#include "data/conversions.h"

namespace {
constexpr int recordSize = 8;

// These two humidity byte pairs are written by the logger for an absent humidity even
// though their flag bit is set.
bool humidityAbsentPair(quint8 high, quint8 low)
{
    return (high == 0x86 && low == 0x24) || (high == 0xEC && low == 0x8C);
}

// The fields are packed from the top bit down: 6 bits of year, 4 of month, 5 of day, 5 of hour, 6
// of minute and 6 of second. Bytes 61 5A 8A 45 give year 2024, month 5, day 13, 08:41:05.
QDateTime recordTime(const quint8 *b)
{
    const int year = 2000 + (b[0] >> 2);
    const int month = ((b[0] & 0x03) << 2) | (b[1] >> 6);
    const int day = (b[1] >> 1) & 0x1F;
    const int hour = ((b[1] & 0x01) << 4) | (b[2] >> 4);
    const int minute = ((b[2] & 0x0F) << 2) | (b[3] >> 6);
    const int second = b[3] & 0x3F;
    return sampleDateTime(year, month, day, hour, minute, second);
}
}

RecordBlockResult decodeRecordBlock(QByteArrayView bytes, qint32 address, float tempCalibration, float humiCalibration,
                                    QDateTime &currentSampleTime, LoggedData &data)
{
    RecordBlockResult result;
    result.nextAddress = address;

    const qint32 roomLeft = address < SampleMemory::end ? SampleMemory::end - address : 0;
    const qsizetype usable = qMin<qsizetype>(bytes.size(), roomLeft);
    const auto *records = reinterpret_cast<const quint8 *>(bytes.data());

    int decoded = 0;
    for (qsizetype offset = 0; offset + recordSize <= usable; offset += recordSize) {
        const quint8 *b = records + offset;
        // Tested before the time is unpacked, so that currentSampleTime keeps the time of the last
        // real record. No real time stamp looks like this, as its month would be 15.
        if (b[0] == 0xFF && b[1] == 0xFF && b[2] == 0xFF && b[3] == 0xFF) {
            qDebug() << "Last Data";
            result.recordsDecoded = decoded;
            result.endMarker = true;
            result.endReached = true;
            return result;
        }
        currentSampleTime = recordTime(b);

        const quint16 t = quint16(b[4] << 8 | b[5]);
        const quint16 h = quint16(b[6] << 8 | b[7]);
        const bool temperaturePresent = recordWordPresent(t);
        const bool humidityPresent = recordWordPresent(h) && !humidityAbsentPair(b[6], b[7]);
        const float temperature = temperaturePresent ? rawToCelsius(recordWordRaw(t), tempCalibration) : missingValue;
        const float humidity = humidityPresent ? rawToHumidity(recordWordRaw(h), humiCalibration) : missingValue;
        // A humidity at or below zero has no dew point: its logarithm would put a NaN in the set.
        float dew = missingValue;
        if (temperaturePresent && humidityPresent) {
            const float value = dewPoint(temperature, humidity);
            if (std::isfinite(value))
                dew = value;
        }
        data.appendSample(currentSampleTime, temperature, humidity, dew);
        ++decoded;
    }

    result.recordsDecoded = decoded;
    // Advances by records decoded, not by bytes received: 20 bytes yield two records and move the
    // address by 16, so the 4 bytes left over are read again with the next block.
    result.nextAddress = address + decoded * recordSize;
    result.endReached = result.nextAddress >= SampleMemory::end;
    return result;
}
