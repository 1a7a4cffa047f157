/*
 * Turns flash bytes into timed rows of a LoggedData. feedChunk() clips a chunk to the sample
 * memory and hands its bytes to feedByte(), which joins them into words, moves these through the
 * window and has the front one interpreted. Time words fill the clock, interval and channel
 * fields; data words become samples, and each sample moves the time on by the interval. The window
 * and the fields outlive a call, so chunks must come in address order, with reset() before a new
 * download.
 */
#include "data/streamdecoder.h"

#include "data/conversions.h"

namespace {
constexpr quint16 tagMask = 0xF800;
constexpr quint16 timeWord1 = 0x8000;
constexpr quint16 timeWord2 = 0x8800;
constexpr quint16 timeWord3 = 0x9000;
constexpr quint16 timeWord4 = 0x9800;
constexpr quint16 highBitsTag = 0xC000;
constexpr quint16 singleSampleTag = 0xA000;
constexpr quint16 erasedWord = 0xFFFF;

// Seconds between samples for each interval index; index 7 keeps the time stamp.
constexpr int intervalSeconds[8] = {1, 10, 30, 60, 600, 1800, 3600, 0};

bool isHighBitsWord(quint16 w)
{
    return (w & tagMask) == highBitsTag;
}
bool isSingleSampleMarker(quint16 w)
{
    return (w & tagMask) == singleSampleTag;
}
// Both top bits clear leaves 14 bits for two 7-bit halves. The time, high-bits, marker, neutral
// and erased words have bit 15 set, so none of them passes.
bool isDataWord(quint16 w)
{
    return (w & 0xC000) == 0;
}
quint32 highA(quint16 w)
{
    return (w >> 5) & 0x1F;
}
quint32 highB(quint16 w)
{
    return w & 0x1F;
}
}

// Lives for one feedChunk() call, so both counters start at 0 for each chunk. The sample time is a
// reference: advancing it changes the caller's variable, from which the next chunk carries on.
struct StreamDecoder::Sink
{
    float tempCalibration;
    float humiCalibration;
    QDateTime &currentSampleTime;
    LoggedData &data;
    int samples = 0;
    int progress = 0;
};

void StreamDecoder::reset()
{
    m_ended = false;
    m_phase = 0;
    m_w0 = m_w1 = m_w2 = neutralWord;
}

StreamChunkResult StreamDecoder::feedChunk(QByteArrayView chunk, qint32 address, float tempCalibration,
                                           float humiCalibration, QDateTime &currentSampleTime, LoggedData &data)
{
    Sink sink{tempCalibration, humiCalibration, currentSampleTime, data};
    StreamChunkResult result;

    // Bytes beyond the sample memory are not samples, even when a chunk reaches over its end.
    const qint32 roomLeft = address < SampleMemory::end ? SampleMemory::end - address : 0;
    const qsizetype usable = qMin<qsizetype>(chunk.size(), roomLeft);
    const auto *bytes = reinterpret_cast<const quint8 *>(chunk.data());

    qsizetype index = 0;
    while (index < usable && !m_ended)
        feedByte(bytes[index++], sink);

    const qint32 nextAddress = address + qint32(index);
    if (!m_ended && nextAddress >= SampleMemory::end) {
        // The last words have no look-ahead in memory: interpret them with neutral words.
        interpretWindow(sink);
        // Two rounds bring the words waiting in m_w1 and m_w2 to the front; without them the last
        // two words of the memory would be lost.
        for (int i = 0; i < 2 && !m_ended; ++i) {
            shiftIn(neutralWord);
            interpretWindow(sink);
        }
        m_ended = true;
    }

    result.bytesConsumed = int(index);
    result.samplesAppended = sink.samples;
    result.progress = sink.progress;
    result.endReached = m_ended;
    result.nextAddress = nextAddress;
    return result;
}

// The window is interpreted on a high byte, before the word it begins is complete. A word is
// therefore handled when the first byte of the third word after it arrives.
void StreamDecoder::feedByte(quint8 byte, Sink &sink)
{
    if (m_phase == 0) {
        m_highByte = byte;
        m_phase = 1;
        interpretWindow(sink);
    } else {
        shiftIn(quint16(m_highByte << 8 | byte));
        m_phase = 0;
    }
}

void StreamDecoder::shiftIn(quint16 word)
{
    m_w0 = m_w1;
    m_w1 = m_w2;
    m_w2 = word;
}

void StreamDecoder::interpretWindow(Sink &sink)
{
    const quint16 w = m_w0;
    switch (w & tagMask) {
    // Fields split over two words are merged by masks that keep the other half. 0x8268 gives
    // interval index 2 (30 s), year 2026 and the upper month bits 0; 0x8E14 then adds the lower
    // month bits 3 (March), day 1 and the upper hour bits for 8.
    case timeWord1:
        m_intervalIndex = (w >> 8) & 0x07;
        m_yearOffset = (w >> 2) & 0x3F;
        m_month = (m_month & 0x03) | ((w & 0x03) << 2);
        break;
    case timeWord2:
        m_month = (m_month & 0x0C) | ((w >> 9) & 0x03);
        m_day = (w >> 4) & 0x1F;
        m_hour = (m_hour & 0x01) | ((w & 0x0F) << 1);
        break;
    case timeWord3:
        m_hour = (m_hour & 0x1E) | ((w >> 10) & 0x01);
        m_minute = (w >> 4) & 0x3F;
        m_second = (m_second & 0x03) | ((w & 0x0F) << 2);
        break;
    case timeWord4:
        m_second = (m_second & 0x3C) | ((w >> 9) & 0x03);
        m_channelMode = w & 0x03;
        // The time changes only here, once the fourth word has completed the seconds, so a
        // half-read group cannot move it.
        sink.currentSampleTime = sampleDateTime(2000 + m_yearOffset, m_month, m_day, m_hour, m_minute, m_second);
        break;
    default:
        if (isDataWord(w))
            decodeDataWord(sink);
        break;
    }

    // Tested after the front word was handled, so data words ahead of the erased run are still
    // decoded.
    if (m_w0 == erasedWord && m_w1 == erasedWord && m_w2 == erasedWord)
        m_ended = true;
}

void StreamDecoder::decodeDataWord(Sink &sink)
{
    const quint32 low1 = (m_w0 >> 7) & 0x7F;
    const quint32 low2 = m_w0 & 0x7F;

    switch (m_channelMode) {
    case 3: {
        // The high bits follow the data word they belong to, hence the look-ahead; without such a
        // word the previous ones stay in force. 0x1932 followed by 0xC18A gives low halves 50 and
        // 50 with high bits 12 and 10: codes 12 * 128 + 50 = 1586 and 10 * 128 + 50 = 1330.
        if (isHighBitsWord(m_w1)) {
            m_highA = highA(m_w1);
            m_highB = highB(m_w1);
        }
        const float t = rawToCelsius(streamTemperatureRaw(m_highA << 7 | low1), sink.tempCalibration);
        const float h = rawToHumidity(streamHumidityRaw(m_highB << 7 | low2), sink.humiCalibration);
        // A value out of range is stored as missing, not dropped: the row must remain so that
        // later samples keep their times.
        const bool tStored = streamTemperatureInRange(t);
        const bool hStored = streamHumidityInRange(h);
        sink.data.appendSample(sink.currentSampleTime, tStored ? t : missingValue, hStored ? h : missingValue,
                               tStored && hStored ? dewPoint(t, h) : missingValue);
        ++sink.samples;
        sink.currentSampleTime = sink.currentSampleTime.addSecs(intervalSeconds[m_intervalIndex]);
        sink.progress += 2;
        break;
    }
    case 1:
    case 2:
        if (isHighBitsWord(m_w1)) {
            m_highA = highA(m_w1);
            emitSample(sink, low1);
            if (!isSingleSampleMarker(m_w2)) {
                // The second sample's high bits become the register for the following words too.
                // With a single-sample marker behind the pair, the first sample's bits stay
                // instead.
                m_highA = highB(m_w1);
                emitSample(sink, low2);
            }
        } else if (isSingleSampleMarker(m_w1)) {
            emitSample(sink, low1);
        } else {
            emitSample(sink, low1);
            emitSample(sink, low2);
        }
        sink.progress += 1;
        break;
    default:
        break;
    }
}

// One single-channel sample of mode 1 (temperature) or 2 (humidity) from register A.
void StreamDecoder::emitSample(Sink &sink, quint32 lowBits)
{
    const quint32 code = m_highA << 7 | lowBits;
    float temperature = missingValue;
    float humidity = missingValue;
    if (m_channelMode == 1) {
        const float t = rawToCelsius(streamTemperatureRaw(code), sink.tempCalibration);
        if (streamTemperatureInRange(t))
            temperature = t;
    } else {
        const float h = rawToHumidity(streamHumidityRaw(code), sink.humiCalibration);
        if (streamHumidityInRange(h))
            humidity = h;
    }
    sink.data.appendSample(sink.currentSampleTime, temperature, humidity, missingValue);
    ++sink.samples;
    sink.currentSampleTime = sink.currentSampleTime.addSecs(intervalSeconds[m_intervalIndex]);
}
