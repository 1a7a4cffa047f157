/*
 * Checks how StreamDecoder turns the bytes of a logger's flash into time-stamped temperature,
 * humidity and dew point samples. The tests build a stream as 16-bit words, turn it into bytes
 * with flash(), feed it to a freshly reset decoder through feedChunk(), and compare both the
 * returned chunk result and the samples gathered in a LoggedData. The decoder carries state from
 * call to call, so a following chunk has to go to the same decoder, with the same time variable
 * and the address the previous result gave. Most of the cases sit in one table; separate tests
 * cover the end condition, chunk boundaries, reset and the end of sample memory.
 */
#include <QtTest>

#include "data/conversions.h"
#include "data/streamdecoder.h"

using Words = QVector<quint16>;
using Values = QVector<double>;

namespace {
// Time groups of 2024-03-15 10:20:30 with interval index and channel mode.
const Words groupMode3Every30s{0x8260, 0x8EF5, 0x9147, 0x9C03};
// The groups differ only in the second hex digit of the first word, the interval index, and in the
// last digit of the fourth, the channel mode. Index 2 advances 30 s per sample, index 1 advances
// 10 s, and index 7 leaves the time where it is.
const Words groupMode3NoAdvance{0x8760, 0x8EF5, 0x9147, 0x9C03};
const Words groupMode1Every10s{0x8160, 0x8EF5, 0x9147, 0x9C01};
const Words groupMode2Every10s{0x8160, 0x8EF5, 0x9147, 0x9C02};
const Words groupMode0Every10s{0x8160, 0x8EF5, 0x9147, 0x9C00};
// All three words are needed: a shorter run of erased words does not end the stream.
const Words endOfData{0xFFFF, 0xFFFF, 0xFFFF};
// Expected time of the first sample after any of the groups above; the tests express later samples
// as offsets in seconds from it.
const QDateTime groupTime(QDate(2024, 3, 15), QTime(10, 20, 30));

// Data words (L1 in bits 13..7, L2 in bits 6..0) and high-bits words (HA bits 9..5, HB 4..0).
constexpr quint16 data22and75 = 0x0B4B;
// Example of the packing: 30 * 128 + 80 = 3920 = 0x0F50.
constexpr quint16 data30and80 = 0x0F50;
constexpr quint16 data22and10 = 0x0B0A;
constexpr quint16 data80and30 = 0x281E;
constexpr quint16 data127and0 = 0x3F80;
// High bits extend the seven low bits to a 12-bit raw value. With data22and75, HA 12 gives 12 *
// 128 + 22 = 1558, expected as temperature 19.9888, and HB 3 gives 3 * 128 + 75 = 459, expected as
// humidity 50.0303.
constexpr quint16 high12and3 = 0xC183;
constexpr quint16 high12and13 = 0xC18D;
constexpr quint16 high3and3 = 0xC063;
constexpr quint16 high31and0 = 0xC3E0;
// In mode 1 this marks the preceding data word as holding one sample, so its L2 is ignored.
constexpr quint16 singleSample = 0xA000;

const double missing = missingValue;

// Flash bytes of the words, high byte first, followed by erased flash up to one chunk.
QByteArray flash(const Words &words, int size = 4096)
{
    QByteArray bytes;
    for (quint16 w : words) {
        bytes.append(char(w >> 8));
        bytes.append(char(w & 0xFF));
    }
    // The padding also supplies the byte after the last word, which the decoder reads before it
    // reports the end. Words that already fill the size are returned without padding.
    if (bytes.size() < size)
        bytes.append(QByteArray(size - bytes.size(), char(0xFF)));
    return bytes;
}

bool sameValues(const QVector<float> &actual, const Values &expected)
{
    if (actual.size() != expected.size())
        return false;
    for (int i = 0; i < actual.size(); ++i) {
        // The missing marker has to match exactly, while real values may differ by 1e-3. That
        // absorbs float rounding yet still catches a raw value off by one, which shifts the
        // temperature by about 0.043 and the humidity by about 0.122.
        if (expected[i] == missing ? actual[i] != missingValue : qAbs(double(actual[i]) - expected[i]) > 1e-3)
            return false;
    }
    return true;
}

QString describe(const QVector<float> &values)
{
    QStringList parts;
    for (float v : values)
        parts << QString::number(v);
    return parts.join(' ');
}
}

class StreamDecoderTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with its _data slot by name and runs it once per row, so the two must
    // be renamed together.
    void decodesStream_data();
    void decodesStream();
    void endNeedsThreeErasedWords();
    void chunksStraddleWordsAndGroups_data();
    void chunksStraddleWordsAndGroups();
    void resetKeepsFieldsButRestartsWindow();
    void stopsAtSampleMemoryEnd();
};

void StreamDecoderTest::decodesStream_data()
{
    // Each row must stream its values in this column order, and QFETCH looks the columns up by
    // name and type.
    QTest::addColumn<Words>("words");
    QTest::addColumn<float>("tempCalibration");
    QTest::addColumn<float>("humiCalibration");
    QTest::addColumn<QVector<int>>("offsets");
    QTest::addColumn<Values>("temperatures");
    QTest::addColumn<Values>("humidities");
    QTest::addColumn<Values>("dewPoints");
    // Expected progress is 2 per data word in mode 3 and 1 per data word in modes 1 and 2, even
    // when that word yields two samples. Mode 0 adds nothing.
    QTest::addColumn<int>("progress");

    QTest::newRow("mode 3, high bits reused by later words")
        << groupMode3Every30s + Words{data22and75, high12and3, data30and80, data30and80} + endOfData << 0.0f << 0.0f
        << QVector<int>{0, 30, 60} << Values{19.9888, 20.3320, 20.3320} << Values{50.0303, 50.6406, 50.6406}
        << Values{9.2598, 9.7563, 9.7563} << 6;
    QTest::newRow("mode 3, calibration applied")
        << groupMode3Every30s + Words{data22and75, high12and3} + endOfData << 1.0f << -2.0f << QVector<int>{0}
        << Values{20.9888} << Values{48.0303} << Values{9.5705} << 2;
    // The raw values are the extremes: 31 * 128 + 127 = 4095 for temperature and 0 for humidity.
    // With both missing, no dew point can be derived either.
    QTest::newRow("mode 3, out of range values missing")
        << groupMode3Every30s + Words{data127and0, high31and0} + endOfData << 0.0f << 0.0f << QVector<int>{0}
        << Values{missing} << Values{missing} << Values{missing} << 2;
    QTest::newRow("interval index 7 keeps the time")
        << groupMode3NoAdvance + Words{data22and75, high12and3, data30and80, data30and80} + endOfData << 0.0f << 0.0f
        << QVector<int>{0, 0, 0} << Values{19.9888, 20.3320, 20.3320} << Values{50.0303, 50.6406, 50.6406}
        << Values{9.2598, 9.7563, 9.7563} << 6;
    QTest::newRow("mode 1, high bits then single-sample marker")
        << groupMode1Every10s + Words{data22and10, high12and13, singleSample} + endOfData << 0.0f << 0.0f
        << QVector<int>{0} << Values{19.9888} << Values{missing} << Values{missing} << 1;
    // The first sample is 12 * 128 + 22 = 1558, the second 13 * 128 + 10 = 1674, which gives
    // 24.9653.
    QTest::newRow("mode 1, high bits without marker: second sample uses HB")
        << groupMode1Every10s + Words{data22and10, high12and13} + endOfData << 0.0f << 0.0f << QVector<int>{0, 10}
        << Values{19.9888, 24.9653} << Values{missing, missing} << Values{missing, missing} << 1;
    // The first marker discards the second sample and its HB, so A stays 12 and the later word
    // gives 12 * 128 + 30 = 1566, or 20.3320.
    QTest::newRow("mode 1, marker right after the data word uses the current A")
        << groupMode1Every10s + Words{data22and10, high12and13, singleSample, data30and80, singleSample} + endOfData
        << 0.0f << 0.0f << QVector<int>{0, 10} << Values{19.9888, 20.3320} << Values{missing, missing}
        << Values{missing, missing} << 2;
    // Here HB was used for the second sample and became the current A. Both halves of the next
    // word therefore use 13: 13 * 128 + 80 = 1744 gives 27.9683 and 13 * 128 + 30 = 1694 gives
    // 25.8233.
    QTest::newRow("mode 1, plain data word: two samples with the current A")
        << groupMode1Every10s + Words{data22and10, high12and13, data80and30} + endOfData << 0.0f << 0.0f
        << QVector<int>{0, 10, 20, 30} << Values{19.9888, 24.9653, 27.9683, 25.8233} << Values(4, missing)
        << Values(4, missing) << 2;
    // Both halves are humidity: 3 * 128 + 22 = 406 gives 43.5605 and 3 * 128 + 75 = 459 gives
    // 50.0303.
    QTest::newRow("mode 2, humidity only")
        << groupMode2Every10s + Words{data22and75, high3and3} + endOfData << 0.0f << 0.0f << QVector<int>{0, 10}
        << Values{missing, missing} << Values{43.5605, 50.0303} << Values{missing, missing} << 1;
    QTest::newRow("mode 0, data words give nothing")
        << groupMode0Every10s + Words{data22and75, high12and3, data30and80} + endOfData << 0.0f << 0.0f
        << QVector<int>{} << Values{} << Values{} << Values{} << 0;
}

void StreamDecoderTest::decodesStream()
{
    QFETCH(Words, words);
    QFETCH(float, tempCalibration);
    QFETCH(float, humiCalibration);
    QFETCH(QVector<int>, offsets);
    QFETCH(Values, temperatures);
    QFETCH(Values, humidities);
    QFETCH(Values, dewPoints);
    QFETCH(int, progress);

    StreamDecoder decoder;
    decoder.reset();
    LoggedData data;
    QDateTime current;
    const StreamChunkResult r = decoder.feedChunk(flash(words), 0x80, tempCalibration, humiCalibration, current, data);

    // The end shows once the high byte after the third erased word has been read.
    QVERIFY(r.endReached);
    QVERIFY(decoder.ended());
    // The first row has 4 + 4 + 3 = 11 words, so 23 bytes are consumed and the rest of the padding
    // is left unread.
    QCOMPARE(r.bytesConsumed, 2 * int(words.size()) + 1);
    QCOMPARE(r.nextAddress, 0x80 + r.bytesConsumed);
    QCOMPARE(r.samplesAppended, int(offsets.size()));
    QCOMPARE(r.progress, progress);

    QCOMPARE(data.size(), int(offsets.size()));
    for (int i = 0; i < offsets.size(); ++i)
        QCOMPARE(data.timeStamps().at(i), groupTime.addSecs(offsets[i]));
    QVERIFY2(sameValues(data.temperatures(), temperatures), qPrintable(describe(data.temperatures())));
    QVERIFY2(sameValues(data.humidities(), humidities), qPrintable(describe(data.humidities())));
    QVERIFY2(sameValues(data.dewPoints(), dewPoints), qPrintable(describe(data.dewPoints())));

    // Once ended, the decoder takes nothing more until it is reset.
    const StreamChunkResult again = decoder.feedChunk(flash(words), r.nextAddress, 0.0f, 0.0f, current, data);
    // The same full stream is offered again, so an unchanged sample count shows that the ended
    // state blocks it.
    QCOMPARE(again.bytesConsumed, 0);
    QVERIFY(again.endReached);
    QCOMPARE(data.size(), int(offsets.size()));
}

void StreamDecoderTest::endNeedsThreeErasedWords()
{
    StreamDecoder decoder;
    decoder.reset();
    LoggedData data;
    QDateTime current;
    // Two erased words in mid-stream neither end decoding nor count as samples: the data word
    // after them still lands one interval, 30 s, after the first sample.
    const Words words = groupMode3Every30s + Words{data22and75, high12and3, 0xFFFF, 0xFFFF, data30and80} + endOfData;
    const StreamChunkResult r = decoder.feedChunk(flash(words), 0x80, 0.0f, 0.0f, current, data);
    QVERIFY(r.endReached);
    QCOMPARE(data.size(), 2);
    QCOMPARE(data.timeStamps().at(1), groupTime.addSecs(30));
}

void StreamDecoderTest::chunksStraddleWordsAndGroups_data()
{
    QTest::addColumn<int>("split");

    // The time group starts at byte 4092 of the stream.
    QTest::newRow("chunk boundary inside the time group") << 4096;
    // Time words occupy bytes 4092 to 4099, the first data word 4100 and 4101, and its high-bits
    // word 4102 and 4103. An odd split therefore leaves half a word to be completed by the next
    // chunk.
    QTest::newRow("boundary inside a time word") << 4097;
    QTest::newRow("boundary inside the first data word") << 4101;
    QTest::newRow("boundary between data and high-bits word") << 4102;
}

void StreamDecoderTest::chunksStraddleWordsAndGroups()
{
    QFETCH(int, split);

    // Parentheses matter: they make 2046 copies of the neutral word, where braces would make a
    // list of two elements.
    const Words neutral(4092 / 2, StreamDecoder::neutralWord);
    const QByteArray stream = flash(
        neutral + groupMode3Every30s + Words{data22and75, high12and3, data30and80, data30and80} + endOfData, 8192);

    StreamDecoder decoder;
    decoder.reset();
    LoggedData data;
    QDateTime current;
    const StreamChunkResult first = decoder.feedChunk(stream.left(split), 0x80, 0.0f, 0.0f, current, data);
    QVERIFY(!first.endReached);
    QCOMPARE(first.bytesConsumed, split);
    const StreamChunkResult second = decoder.feedChunk(stream.mid(split), first.nextAddress, 0.0f, 0.0f, current, data);
    QVERIFY(second.endReached);
    // Only the sum is fixed, since how many samples the first chunk can finish may depend on the
    // split.
    QCOMPARE(first.samplesAppended + second.samplesAppended, 3);

    QCOMPARE(data.size(), 3);
    QCOMPARE(data.timeStamps(), (QVector<QDateTime>{groupTime, groupTime.addSecs(30), groupTime.addSecs(60)}));
    QVERIFY(sameValues(data.temperatures(), Values{19.9888, 20.3320, 20.3320}));
    QVERIFY(sameValues(data.humidities(), Values{50.0303, 50.6406, 50.6406}));
}

void StreamDecoderTest::resetKeepsFieldsButRestartsWindow()
{
    StreamDecoder decoder;
    decoder.reset();
    LoggedData data;
    QDateTime current;
    decoder.feedChunk(flash(groupMode3Every30s + Words{data22and75, high12and3} + endOfData), 0x80, 0.0f, 0.0f, current,
                      data);
    QVERIFY(decoder.ended());

    // The end leaves a high byte pending and erased words in the window; neither may leak
    // into the new run.
    decoder.reset();
    QVERIFY(!decoder.ended());
    // Emptying the container makes the counts below cover the new run alone; current is
    // deliberately left as it is, because the sample time has to carry over.
    data.clearAll();

    // No time group: the data word uses the kept mode, registers, interval and sample time.
    const StreamChunkResult r =
        decoder.feedChunk(flash(Words{data30and80} + endOfData), 0x80, 0.0f, 0.0f, current, data);
    QVERIFY(r.endReached);
    QCOMPARE(decoder.channelMode(), 3);
    QCOMPARE(decoder.intervalIndex(), 2);
    QCOMPARE(data.size(), 1);
    QCOMPARE(data.timeStamps().at(0), groupTime.addSecs(30));
    // The kept high bits 12 and 3 complete the lone data word: 12 * 128 + 30 = 1566 and 3 * 128 +
    // 80 = 464.
    QVERIFY(sameValues(data.temperatures(), Values{20.3320}));
    QVERIFY(sameValues(data.humidities(), Values{50.6406}));
}

void StreamDecoderTest::stopsAtSampleMemoryEnd()
{
    // The last chunk of a download reaches past the sample memory; what lies there is not
    // decoded, and the last words in memory are still interpreted.
    const Words inMemory = groupMode3Every30s + Words{data22and75, high12and3, data30and80, data30and80, data30and80};
    // The zero words have the form of data words, so reading past the end would show up as extra
    // samples. Being 2049 words long, the chunk gets no erased padding that could end the stream
    // instead.
    const QByteArray chunk = flash(inMemory + Words(2040, 0x0000));
    // Places the ninth and last real word directly before the end of memory, so exactly 18 bytes
    // may be consumed.
    const qint32 address = SampleMemory::end - 2 * qint32(inMemory.size());

    StreamDecoder decoder;
    decoder.reset();
    LoggedData data;
    QDateTime current;
    const StreamChunkResult r = decoder.feedChunk(chunk, address, 0.0f, 0.0f, current, data);
    QVERIFY(r.endReached);
    QCOMPARE(r.bytesConsumed, 2 * int(inMemory.size()));
    QCOMPARE(r.nextAddress, SampleMemory::end);
    QCOMPARE(data.size(), 4);
    QVERIFY(sameValues(data.temperatures(), Values{19.9888, 20.3320, 20.3320, 20.3320}));
}

// Needs no application object. The moc include after it is required because the Q_OBJECT class is
// defined in this source file.
QTEST_APPLESS_MAIN(StreamDecoderTest)
#include "tst_streamdecoder.moc"
