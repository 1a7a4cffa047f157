/*
 * Checks how decodeRecordBlock turns a block of logger memory into samples. A record takes eight
 * bytes: four packed time bytes, then a temperature word and a humidity word, high byte first.
 * Each test builds such a block, decodes it at a given address into a LoggedData, and compares the
 * samples, the returned RecordBlockResult or the running time stamp passed by reference. The debug
 * capture is created before and dropped after each test, so the lines a test sees come from its
 * own decoding.
 */
#include <QtTest>

#include <optional>

#include "data/conversions.h"
#include "data/recorddecoder.h"
#include "debugcapture.h"

namespace {
// Time bytes of 2024-03-15 10:20:30 and of ten seconds later.
const QByteArray time1 = QByteArray::fromHex("60dea51e");
// Differs from time1 in the seconds alone: the low six bits of 0x28 are 101000, which is 40,
// against 011110, 30, in 0x1e.
const QByteArray time2 = QByteArray::fromHex("60dea528");
const QByteArray endMarker = QByteArray::fromHex("ffffffff");
// 0xB456: flag set, 24.997 C; 0xB958: flag set, 49.9998 %RH.
const QByteArray presentValues = QByteArray::fromHex("b456b958");
// The same bytes as endMarker, meant for the value half of a record, where they must not end the
// data.
const QByteArray erased = QByteArray(4, char(0xFF));
}

class RecordDecoderTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstRecordIsMarker();
    void markerInThirdRecord();
    void fullBlock();
    void sampleValues_data();
    void sampleValues();
    void timeStamps_data();
    void timeStamps();
    void memoryEndWithoutMarker_data();
    void memoryEndWithoutMarker();
    void shortReadDecodesWholeRecordsOnly();

private:
    std::optional<DebugCapture> debug;
};

void RecordDecoderTest::init()
{
    debug.emplace(DebugCapture::DebugOnly);
}

void RecordDecoderTest::cleanup()
{
    debug.reset();
}

void RecordDecoderTest::firstRecordIsMarker()
{
    LoggedData data;
    QDateTime current;
    const RecordBlockResult r = decodeRecordBlock(QByteArray(32, char(0xFF)), 0x80, 0.0f, 0.0f, current, data);
    QVERIFY(data.isEmpty());
    QCOMPARE(r.recordsDecoded, 0);
    QVERIFY(r.endMarker);
    QVERIFY(r.endReached);
    // Nothing was decoded, so the next address is still that of the block.
    QCOMPARE(r.nextAddress, 0x80);
    QCOMPARE(debug->lines(), QStringList{"Last Data"});
}

void RecordDecoderTest::markerInThirdRecord()
{
    LoggedData data;
    data.appendSample(QDateTime(), 1.0f, 2.0f, 3.0f); // from an earlier block: kept
    QDateTime current;
    const QByteArray block =
        time1 + presentValues + time2 + presentValues + endMarker + presentValues + time1 + presentValues;
    const RecordBlockResult r = decodeRecordBlock(block, 0x1A0, 0.0f, 0.0f, current, data);
    QCOMPARE(r.recordsDecoded, 2);
    QVERIFY(r.endMarker);
    // A marker leaves the address at the start of the block, although two records, 16 bytes, were
    // decoded before it. Without a marker the address moves past the decoded records, as in
    // fullBlock.
    QCOMPARE(r.nextAddress, 0x1A0);
    // One sample from before plus two new ones; the record behind the marker adds nothing, though
    // its bytes are good.
    QCOMPARE(data.size(), 3);
    QCOMPARE(data.temperatures().size(), 3);
    QCOMPARE(data.humidities().size(), 3);
    QCOMPARE(data.dewPoints().size(), 3);
    QCOMPARE(data.timeStamps().at(2), QDateTime(QDate(2024, 3, 15), QTime(10, 20, 40)));
    QCOMPARE(current, data.timeStamps().at(2));
    QCOMPARE(debug->lines(), QStringList{"Last Data"});
}

void RecordDecoderTest::fullBlock()
{
    LoggedData data;
    QDateTime current;
    // Erased humidity and temperature bytes do not end the data; only the time bytes do.
    const QByteArray block = time1 + presentValues + time2 + erased + time1 + presentValues + time2 + presentValues;
    const RecordBlockResult r = decodeRecordBlock(block, 0x80, 0.0f, 0.0f, current, data);
    QCOMPARE(r.recordsDecoded, 4);
    QVERIFY(!r.endMarker);
    QVERIFY(!r.endReached);
    // Four records of eight bytes: 0x80 + 32 = 0xA0.
    QCOMPARE(r.nextAddress, 0xA0);
    QCOMPARE(data.size(), 4);
    QVERIFY(debug->lines().isEmpty());
}

void RecordDecoderTest::sampleValues_data()
{
    QTest::addColumn<QByteArray>("valueBytes");
    QTest::addColumn<float>("tempCalibration");
    QTest::addColumn<float>("humiCalibration");
    QTest::addColumn<double>("temperature");
    QTest::addColumn<double>("humidity");
    QTest::addColumn<double>("dew");

    const double missing = missingValue;
    QTest::newRow("both present") << presentValues << 0.0f << 0.0f << 24.9974 << 49.9998 << 13.8552;
    // Calibration is added to the converted values: 24.9974 - 1.2 = 23.7974 and 49.9998 + 10 =
    // 59.9998. The dew point comes from the calibrated values, so it moves as well.
    QTest::newRow("calibration applied") << presentValues << -1.2f << 10.0f << 23.7974 << 59.9998 << 15.5682;
    // 0x3456 is 0xB456 without its top bit. With either value missing there is no dew point.
    QTest::newRow("temperature flag clear")
        << QByteArray::fromHex("3456b958") << 0.0f << 0.0f << missing << 49.9998 << missing;
    QTest::newRow("humidity flag clear") << QByteArray::fromHex("b4563958") << 0.0f << 0.0f << 24.9974 << missing
                                         << missing;
    // The flag is set in 0x8624, and in 0xEC8C of the next row, yet both words must be taken as
    // missing humidity.
    QTest::newRow("humidity pair 86 24") << QByteArray::fromHex("b4568624") << 0.0f << 0.0f << 24.9974 << missing
                                         << missing;
    QTest::newRow("humidity pair EC 8C") << QByteArray::fromHex("b456ec8c") << 0.0f << 0.0f << 24.9974 << missing
                                         << missing;
    // One above the failing word 0x8624 and a real reading again, so the decoder may not treat a
    // range around that word as missing.
    QTest::newRow("humidity 86 25 present")
        << QByteArray::fromHex("b4568625") << 0.0f << 0.0f << 24.9974 << 0.0005 << -90.8726;
    // Only the flag is set, so the reading itself is 0, which converts to -46.85; the calibration
    // of 0.5 lifts it to -46.35.
    QTest::newRow("temperature word 0x8000")
        << QByteArray::fromHex("8000b958") << 0.5f << 0.0f << -46.35 << 49.9998 << -52.4171;
}

void RecordDecoderTest::sampleValues()
{
    QFETCH(QByteArray, valueBytes);
    QFETCH(float, tempCalibration);
    QFETCH(float, humiCalibration);
    QFETCH(double, temperature);
    QFETCH(double, humidity);
    QFETCH(double, dew);

    LoggedData data;
    QDateTime current;
    decodeRecordBlock(time1 + valueBytes, 0x80, tempCalibration, humiCalibration, current, data);
    QCOMPARE(data.size(), 1);
    const auto check = [](float value, double expected) {
        // A missing value must match exactly, as the tolerance below would also accept a number
        // close to it. Widening a float to double loses nothing, so the value survives the double
        // column unchanged.
        if (expected == double(missingValue))
            return value == missingValue;
        return qAbs(double(value) - expected) < 0.01;
    };
    QVERIFY2(check(data.temperatures().at(0), temperature), qPrintable(QString::number(data.temperatures().at(0))));
    QVERIFY2(check(data.humidities().at(0), humidity), qPrintable(QString::number(data.humidities().at(0))));
    QVERIFY2(check(data.dewPoints().at(0), dew), qPrintable(QString::number(data.dewPoints().at(0))));
}

void RecordDecoderTest::timeStamps_data()
{
    QTest::addColumn<QByteArray>("timeBytes");
    QTest::addColumn<QDateTime>("expected");

    QTest::newRow("2024-03-15 10:20:30") << time1 << QDateTime(QDate(2024, 3, 15), QTime(10, 20, 30));
    // 63 is the highest year that six bits can hold. The first byte is 0xFF as in the end marker,
    // but the other three are not, so this is still a record.
    QTest::newRow("2063-12-31 23:59:59") << QByteArray::fromHex("ff3f7efb")
                                         << QDateTime(QDate(2063, 12, 31), QTime(23, 59, 59));
    // The fields are six bits of year, four of month, five of day, five of hour, six of minute and
    // six of second. 0x635e starts 011000 1101 01111: year 24, month 13, day 15.
    QTest::newRow("month 13") << QByteArray::fromHex("635ea51e") << QDateTime();
    QTest::newRow("day 0") << QByteArray::fromHex("60c0a51e") << QDateTime();
    QTest::newRow("30 February") << QByteArray::fromHex("60bca51e") << QDateTime();
    QTest::newRow("hour 24") << QByteArray::fromHex("60df851e") << QDateTime();
    QTest::newRow("minute 60") << QByteArray::fromHex("60deaf1e") << QDateTime();
}

void RecordDecoderTest::timeStamps()
{
    QFETCH(QByteArray, timeBytes);
    QFETCH(QDateTime, expected);

    LoggedData data;
    // Starts out valid, so the last check shows that an impossible time replaces it instead of
    // leaving the previous one in place.
    QDateTime current = QDateTime(QDate(2020, 1, 1), QTime(0, 0));
    decodeRecordBlock(timeBytes + presentValues, 0x80, 0.0f, 0.0f, current, data);
    QCOMPARE(data.size(), 1); // an invalid time stamp is stored all the same
    QCOMPARE(data.timeStamps().at(0).isValid(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(data.timeStamps().at(0), expected);
    QCOMPARE(current, data.timeStamps().at(0));
}

void RecordDecoderTest::memoryEndWithoutMarker_data()
{
    QTest::addColumn<qint32>("address");
    QTest::addColumn<int>("records");

    QTest::newRow("last block") << SampleMemory::end - 32 << 4;
    // Only 16 of the 32 bytes lie before the end of the memory, so two of the four records count.
    QTest::newRow("block reaching over the end") << SampleMemory::end - 16 << 2;
    QTest::newRow("at the end") << SampleMemory::end << 0;
}

void RecordDecoderTest::memoryEndWithoutMarker()
{
    QFETCH(qint32, address);
    QFETCH(int, records);

    LoggedData data;
    QDateTime current;
    const QByteArray block =
        time1 + presentValues + time1 + presentValues + time1 + presentValues + time1 + presentValues;
    const RecordBlockResult r = decodeRecordBlock(block, address, 0.0f, 0.0f, current, data);
    QCOMPARE(r.recordsDecoded, records);
    QCOMPARE(data.size(), records);
    QVERIFY(r.endReached);
    QVERIFY(!r.endMarker);
    // This comes to SampleMemory::end in each row; for the second one it is end - 16 + 8 * 2.
    QCOMPARE(r.nextAddress, address + 8 * records);
    QVERIFY(debug->lines().isEmpty());
}

void RecordDecoderTest::shortReadDecodesWholeRecordsOnly()
{
    LoggedData data;
    QDateTime current;
    const QByteArray twelveBytes = time1 + presentValues + time2;
    const RecordBlockResult r = decodeRecordBlock(twelveBytes, 0x80, 0.0f, 0.0f, current, data);
    QCOMPARE(r.recordsDecoded, 1);
    // The four bytes left over are a time without values. The address stops in front of them, so a
    // later read can fetch that record whole.
    QCOMPARE(r.nextAddress, 0x88);
    QVERIFY(!r.endReached);

    // An empty block does not mean the end of the data: nothing is decoded and the address stays
    // put.
    const RecordBlockResult none = decodeRecordBlock(QByteArrayView(), 0x88, 0.0f, 0.0f, current, data);
    QCOMPARE(none.recordsDecoded, 0);
    QCOMPARE(none.nextAddress, 0x88);
    QVERIFY(!none.endReached);
    QCOMPARE(data.size(), 1);
}

QTEST_APPLESS_MAIN(RecordDecoderTest)
#include "tst_recorddecoder.moc"
