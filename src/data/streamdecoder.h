#pragma once

#include <QByteArrayView>
#include <QDateTime>

#include "data/loggeddata.h"

// What one chunk of the packed stream did to the download.
struct StreamChunkResult
{
    int bytesConsumed = 0; // bytes fed to the decoder, the last one included
    int samplesAppended = 0; // samples appended to the data set
    int progress = 0; // to be added to the download progress counter
    bool endReached = false; // three erased words, or the sample memory is used up
    qint32 nextAddress = 0; // the flash address the next chunk starts at
};

// Decoder of the large model's packed stream of 16-bit words (high byte first). Bytes are
// fed one at a time through a window of three words: w0 is interpreted with w1 and w2 as
// look-ahead, so words and word groups may straddle chunks.
class StreamDecoder
{
public:
    static constexpr quint16 neutralWord = 0xA800;

    // Starts a download afresh. The time, interval, channel and high-bits fields are kept on
    // purpose: a data word before the first time group uses what they hold.
    void reset();

    // Feeds the bytes read from flash at address, up to the end of the data or of the sample
    // memory, appending the decoded samples to data. Feeding a short chunk (a read cut off)
    // is fine: the next chunk starts at nextAddress.
    StreamChunkResult feedChunk(QByteArrayView chunk, qint32 address, float tempCalibration, float humiCalibration,
                                QDateTime &currentSampleTime, LoggedData &data);

    bool ended() const { return m_ended; }
    int intervalIndex() const { return m_intervalIndex; }
    int channelMode() const { return m_channelMode; }

private:
    struct Sink;

    void feedByte(quint8 byte, Sink &sink);
    void shiftIn(quint16 word);
    void interpretWindow(Sink &sink);
    void decodeDataWord(Sink &sink);
    void emitSample(Sink &sink, quint32 lowBits);

    quint16 m_w0 = neutralWord;
    quint16 m_w1 = neutralWord;
    quint16 m_w2 = neutralWord;
    quint8 m_highByte = 0;
    int m_phase = 0;
    bool m_ended = false;

    int m_yearOffset = 0;
    int m_month = 0;
    int m_day = 0;
    int m_hour = 0;
    int m_minute = 0;
    int m_second = 0;
    int m_intervalIndex = 0;
    int m_channelMode = 0;
    quint32 m_highA = 0;
    quint32 m_highB = 0;
};
