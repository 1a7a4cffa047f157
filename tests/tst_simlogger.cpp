/*
 * Exercises a simulated logger the way a driver would: ask sends a raw request, and the tests
 * compare the reply or the simulated flash behind it. Time comes from a replaceable pcClock
 * function, so a test moves the logger's clock by changing a variable. The later tests check the
 * two encoders that produce recordings, eight-byte records and a packed stream of 16-bit words,
 * against words worked out by hand. The last one loads a demo recording into each model and looks
 * for it in the flash.
 */
#include <QtTest>

#include "bytes.h"
#include "demorecording.h"
#include "packedstreamencoder.h"
#include "recordencoder.h"
#include "simulatedlogger.h"

namespace {
// Sends one request (the given bytes, 0xFF after them) and returns the reply, empty when silent.
QByteArray ask(SimulatedLogger &logger, const QByteArray &head)
{
    // The request is one byte longer than the reply. The head overwrites the start of the padding,
    // so the length stays 65 for any head that fits.
    QByteArray request(65, char(0xFF));
    request.replace(0, head.size(), head);
    QByteArray reply(64, '\0');
    if (!logger.exchange(reinterpret_cast<const uint8_t *>(request.constData()),
                         reinterpret_cast<uint8_t *>(reply.data())))
        return QByteArray();
    return reply;
}

// The address goes out low byte first and the count follows it: 0x7FFFFC becomes FC FF 7F 00.
QByteArray readRequest(uint32_t address, int count)
{
    return bytes({0x00, 0x91, 0x09, 0x01, int(address & 0xFF), int((address >> 8) & 0xFF), int((address >> 16) & 0xFF),
                  int(address >> 24), count});
}

// Every word takes four digits and a space, leading zeros included, so a test can skip n words by
// dropping 5 * n characters.
QByteArray hexWords(const QList<uint16_t> &words)
{
    QByteArray out;
    for (uint16_t w : words)
        out += QByteArray::number(w, 16).rightJustified(4, '0') + ' ';
    return out.trimmed();
}

const QDateTime fixtureTime(QDate(2023, 6, 15), QTime(12, 34, 56));
}

class SimLoggerTest : public QObject
{
    Q_OBJECT
private slots:
    void identity_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("productId");
        QTest::newRow("1") << 1 << 0x2012;
        QTest::newRow("2") << 2 << 0x2015;
        QTest::newRow("3") << 3 << 0x2014;
    }
    void identity()
    {
        QFETCH(int, model);
        QFETCH(int, productId);
        SimulatedLogger logger(model);
        QCOMPARE(int(logger.productId()), productId);
        const QByteArray flash = logger.readFlash(0, 0x800000);
        QCOMPARE(flash.size(), 0x800000);
        // Counting 0xFF over the whole 0x800000 bytes shows that a new logger starts fully erased.
        QCOMPARE(flash.count(char(0xFF)), 0x800000);
    }

    void eraseKeepsFlashBusyForSetPolls()
    {
        SimulatedLogger logger(1);
        // The two bytes straddle a sector border: 0x11 is the last byte of sector 0 and 0x22 the
        // first of sector 1. The 0x33 below is the last byte of sector 1, so both edges of the
        // erase are covered.
        logger.setFlash(0x0FFFF, bytes({0x11, 0x22}));
        logger.setFlash(0x1FFFF, bytes({0x33}));
        logger.eraseBusyPolls = 3;
        const QByteArray status = bytes({0x00, 0x91, 0x09, 0x04});

        QCOMPARE(uint8_t(ask(logger, status).at(7)), uint8_t(0x00));
        // The address bytes 00 00 01 00 are 0x010000, the start of sector 1 with sectors of
        // 0x10000 bytes.
        QVERIFY(!ask(logger, bytes({0x00, 0x91, 0x09, 0x02, 0x00, 0x00, 0x01, 0x00})).isEmpty());
        // Bit 0 of the status means busy. Each poll uses up one of the three, so the fourth reads
        // 0x00 again.
        for (int poll = 0; poll < 3; ++poll)
            QCOMPARE(ask(logger, status).at(7) & 1, 1);
        QCOMPARE(uint8_t(ask(logger, status).at(7)), uint8_t(0x00));

        QCOMPARE(logger.erasedSectors, QList<int>{1});
        QCOMPARE(logger.readFlash(0x0FFFF, 3), bytes({0x11, 0xFF, 0xFF}));
        QCOMPARE(logger.readFlash(0x1FFFF, 2), bytes({0xFF, 0xFF}));
    }

    void writeOnlyClearsBits()
    {
        SimulatedLogger logger(1);
        ask(logger, bytes({0x00, 0x91, 0x09, 0x00, 0xFE, 0xFF, 0x7F, 0x00, 2, 0xF0, 0x0F}));
        QCOMPARE(logger.readFlash(0x7FFFFE, 2), bytes({0xF0, 0x0F}));
        // Writing without an erase can turn ones into zeros but not back: 0xF0 & 0x3C = 0x30, and
        // 0x0F & 0xFF leaves 0x0F as it was.
        ask(logger, bytes({0x00, 0x91, 0x09, 0x00, 0xFE, 0xFF, 0x7F, 0x00, 2, 0x3C, 0xFF}));
        QCOMPARE(logger.readFlash(0x7FFFFE, 2), bytes({0x30, 0x0F}));
    }

    void readAnswersCountAndData_data()
    {
        QTest::addColumn<uint>("address");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("answered");
        QTest::newRow("10 at 0x75") << 0x75u << 10 << 10;
        QTest::newRow("32 at 0x80") << 0x80u << 32 << 32;
        // Seven bytes of the 64-byte reply go to the header, which leaves 57 for data. The reply
        // states the count it really carries.
        QTest::newRow("64 is cut to 57") << 0x80u << 64 << 57;
        // Only four of the eight bytes asked for exist, 0x7FFFFC to 0x7FFFFF; the rest must read
        // as 0xFF.
        QTest::newRow("past the end reads erased") << 0x7FFFFCu << 8 << 8;
    }
    void readAnswersCountAndData()
    {
        QFETCH(uint, address);
        QFETCH(int, count);
        QFETCH(int, answered);
        SimulatedLogger logger(1);
        QByteArray content(0x100, '\0');
        // Each byte holds its own address, so a read that is off by any number of bytes shows up.
        for (int i = 0; i < content.size(); ++i)
            content[i] = char(i);
        logger.setFlash(0, content);
        logger.setFlash(0x7FFFFC, bytes({1, 2, 3, 4}));

        const QByteArray reply = ask(logger, readRequest(address, count));
        // The address is echoed in reply bytes 2 to 5; it stood at 4 to 7 in the request.
        QCOMPARE(reply.mid(2, 4), readRequest(address, count).mid(4, 4));
        QCOMPARE(int(uint8_t(reply.at(6))), answered);
        QByteArray expected = logger.readFlash(address, answered);
        if (address == 0x7FFFFC)
            expected = bytes({1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF});
        QCOMPARE(reply.mid(7, answered), expected);
    }

    void configurationReportsWriteTheImage()
    {
        SimulatedLogger logger(1);
        QDateTime pc(QDate(2024, 1, 1), QTime(0, 0));
        logger.pcClock = [&pc] { return pc; };
        QByteArray image(92, '\0');
        // The pattern never gives 0xFF within the 92 bytes, so a byte that was not written cannot
        // be mistaken for one that was.
        for (int i = 0; i < 92; ++i)
            image[i] = char(0xA0 ^ i);
        // rtc_time 2024-03-05 (Tuesday) 17:08:09
        image.replace(0x07, 8, bytes({0x24, 0x03, 0x05, 0x02, 0x17, 0x08, 0x09, 0x00}));

        // The first report carries bytes 0 to 58, the second carries 64 to 91. The five bytes
        // between them stay erased, and so does 0x5C, the first byte after the image.
        ask(logger, bytes({0x00, 0x10}) + image.left(59));
        ask(logger, bytes({0x00, 0x11}) + image.mid(64, 28));

        const QByteArray stored = logger.configurationImage();
        QCOMPARE(stored.left(59), image.left(59));
        QCOMPARE(stored.mid(59, 5), QByteArray(5, char(0xFF))); // not carried by the reports
        QCOMPARE(stored.mid(64, 28), image.mid(64, 28));
        QCOMPARE(logger.readFlash(0x5C, 1), QByteArray(1, char(0xFF)));
        // The time inside the image also sets the logger's clock. Its digits are BCD, so 0x17
        // means 17 hours.
        QCOMPARE(logger.clock(), QDateTime(QDate(2024, 3, 5), QTime(17, 8, 9)));
    }

    void clockRunsWithThePcClockInBcd()
    {
        SimulatedLogger logger(2);
        QDateTime pc(QDate(2024, 1, 1), QTime(0, 0));
        logger.pcClock = [&pc] { return pc; };
        logger.setClock(QDateTime(QDate(2031, 12, 31), QTime(23, 59, 30)));
        // The lambda reads pc by reference, so this alone moves the logger on by 45 seconds, from
        // 23:59:30 over the turn of the year to 00:00:15.
        pc = pc.addSecs(45);
        const QByteArray reply = ask(logger, bytes({0x00, 0x70, 0x01}));
        // Year, month, day, weekday, hour, minute and second in BCD: 0x32 is 2032, and 1 January
        // of that year is a Thursday, 4.
        QCOMPARE(reply.left(8), bytes({0x32, 0x01, 0x01, 0x04, 0x00, 0x00, 0x15, 0x00}));
    }

    void peripherals()
    {
        SimulatedLogger logger(3);
        logger.rawTemperature = 0x1234;
        logger.rawHumidity = 0x5678;
        logger.accel[0] = -256;
        // A measurement is started first and fetched with a second request, which returns the one
        // started last: 0x00 starts humidity, 0x01 temperature. The values come high byte first.
        QCOMPARE(ask(logger, bytes({0x00, 0x91, 0x01, 0x00})).at(0), char(0));
        QCOMPARE(ask(logger, bytes({0x00, 0x91, 0x01, 0x02})).mid(1, 2), bytes({0x56, 0x78}));
        QCOMPARE(ask(logger, bytes({0x00, 0x91, 0x01, 0x01})).at(0), char(0));
        QCOMPARE(ask(logger, bytes({0x00, 0x91, 0x01, 0x02})).mid(1, 2), bytes({0x12, 0x34}));
        logger.sensorChipPresent = false;
        QCOMPARE(ask(logger, bytes({0x00, 0x91, 0x01, 0x01})).at(0), char(1));
        // -256 is 0xFF00, sent low byte first after the 0xAA, unlike the sensor words above.
        QCOMPARE(ask(logger, bytes({0x00, 0x91, 0x05, 0x02})).left(3), bytes({0xAA, 0x00, 0xFF}));
        QCOMPARE(ask(logger, bytes({0x00, 0x60, 0x00})).size(), 64);
        QCOMPARE(logger.dataPointerResets, 1);
    }

    void calibrationCopies()
    {
        SimulatedLogger logger(1);
        logger.setCalibration(-1, 20);
        // Each value is stored five times as its complement, the second argument at 0x75 and the
        // first at 0x7A. The exception is -1, whose complement would be 0x00 and which is stored
        // as 0x01.
        QCOMPARE(logger.readFlash(0x75, 10), QByteArray(5, char(~20)) + QByteArray(5, char(0x01)));
        logger.setCalibration(12, -100);
        // The complement of -100 is 99. Going from 0x01 to ~12 sets bits again, so setCalibration
        // replaces the bytes and is not bound by the rule for flash writes.
        QCOMPARE(logger.readFlash(0x75, 10), QByteArray(5, char(99)) + QByteArray(5, char(~12)));
    }

    void faultSwitches()
    {
        SimulatedLogger logger(1);
        logger.unplugAfterExchanges = 1;
        // The one exchange allowed is still answered; the next one finds the logger unplugged.
        QVERIFY(!ask(logger, bytes({0x00, 0x70, 0x01})).isEmpty());
        QVERIFY(ask(logger, bytes({0x00, 0x70, 0x01})).isEmpty());
        QVERIFY(logger.unplugged);

        SimulatedLogger silent(1);
        silent.noAnswer = true;
        QVERIFY(ask(silent, bytes({0x00, 0x70, 0x01})).isEmpty());

        SimulatedLogger noisy(1);
        noisy.garbageReplies = true;
        const QByteArray first = ask(noisy, readRequest(0x80, 32));
        QCOMPARE(first.size(), 64);
        // Garbage keeps the full reply length but changes from one reply to the next, even for the
        // same request.
        QVERIFY(first != ask(noisy, readRequest(0x80, 32)));
    }

    // 2023-06-15 12:34:56 packs as 010111 0110 01111 01100 100010 111000.
    void recordEncoder()
    {
        QCOMPARE(RecordEncoder::packTime(fixtureTime), 0x5D9EC8B8u);
        // A raw value loses its lowest bit and gains the flag: 0x6A3C >> 1 = 0x351E, with 0x8000
        // set 0xB51E. Likewise 0x7B40 becomes 0xBDA0.
        RecordEncoder::Sample both{fixtureTime, 0x6A3C, 0x7B40};
        QCOMPARE(RecordEncoder::record(both).toHex(' '), QByteArray("5d 9e c8 b8 b5 1e bd a0"));
        // -1 stands for no value and gives a word of zeros with the flag clear. The humidity
        // 0x0001 shifts down to 0 but keeps its flag, so 80 00 is still a reading.
        RecordEncoder::Sample humidityOnly{fixtureTime.addSecs(-4), -1, 0x0001};
        QCOMPARE(RecordEncoder::record(humidityOnly).toHex(' '), QByteArray("5d 9e c8 b4 00 00 80 00"));
        // This form takes finished words and writes them unchanged, which allows failure codes
        // that no sample would produce.
        QCOMPARE(RecordEncoder::record(fixtureTime, 0xB51E, RecordEncoder::HumidityFailureA).toHex(' '),
                 QByteArray("5d 9e c8 b8 b5 1e 86 24"));
        const QByteArray all = RecordEncoder::records({both, humidityOnly});
        // Two records of eight bytes and eight bytes of 0xFF as the end marker, which the second
        // argument can turn off.
        QCOMPARE(all.size(), 24);
        QCOMPARE(all.right(8), QByteArray(8, char(0xFF)));
        QCOMPARE(RecordEncoder::records({both}, false).size(), 8);
    }

    // Time group 2023-06-15 12:34:56, interval 2: 825d 8cf6 922e 98xx.
    void packedStreamMode3()
    {
        PackedStreamEncoder stream;
        stream.timeGroup(fixtureTime, 2, 3);
        // The low seven bits of both values share a word: 0x23 << 7 | 0x6D = 0x11ED. The bits
        // above them go into a second word: 0xC000 | 13 << 5 | 3 = 0xC1A3.
        stream.sample(0x6A3, 0x1ED); // A 13, B 3: high bits unknown yet
        stream.sample(0x6A5, 0x1F0); // same high bits
        // The low bits are those of the first sample, so the data word is 0x11ED again and only
        // the new high-bits word, 0xC1C1, tells the two apart.
        stream.sample(0x723, 0x0ED); // A 14, B 1
        QCOMPARE(hexWords(stream.words()), QByteArray("825d 8cf6 922e 9803 11ed c1a3 12f0 11ed c1c1"));
        QCOMPARE(stream.bytes().left(4).toHex(' '), QByteArray("82 5d 8c f6"));
    }

    void packedStreamModes1And2()
    {
        PackedStreamEncoder stream;
        stream.timeGroup(fixtureTime, 1, 1);
        // Three values make one pair and a single left over. The single puts its low bits where
        // the first of a pair would be and is closed by the marker 0xA000.
        stream.samples({0x6A3, 0x6A5, 0x700});
        // pair with its high-bits word; single with new high bits and the marker
        QCOMPARE(hexWords(stream.words()), QByteArray("815d 8cf6 922e 9801 11a5 c1ad 0000 c1c0 a000"));

        PackedStreamEncoder sameHighBits;
        sameHighBits.timeGroup(fixtureTime, 7, 2);
        sameHighBits.pair(0x701, 0x77F); // high bits 14 and 14, unknown to the decoder
        sameHighBits.pair(0x702, 0x703); // known: no high-bits word
        sameHighBits.single(0x704); // known: data word and marker only
        sameHighBits.pair(0x080, 0x700); // high bits 1 then 14
        // Skips the four words of the time group, 20 characters. The encoder repeats the high bits
        // only when they change: 14 and 14 give 0xC1CE once, and 1 and 14 then give 0xC02E.
        QCOMPARE(hexWords(sameHighBits.words()).mid(20), QByteArray("00ff c1ce 0103 0200 a000 0000 c02e"));
        QCOMPARE(sameHighBits.words().at(3), uint16_t(0x9802));
    }

    void demoRecording_data()
    {
        QTest::addColumn<int>("model");
        QTest::newRow("records") << 1;
        QTest::newRow("temperature only") << 2;
        QTest::newRow("packed stream") << 3;
    }
    void demoRecording()
    {
        QFETCH(int, model);
        SimulatedLogger logger(model);
        QDateTime pc(QDate(2024, 5, 10), QTime(15, 3, 20));
        logger.pcClock = [&pc] { return pc; };
        const QDateTime end(QDate(2024, 5, 10), QTime(15, 0));
        DemoRecording::load(logger, end, 1);

        QCOMPARE(logger.configurationImage(), DemoRecording::configurationImage(model, end.addDays(-1)));
        // The clock is set to the end of the recording, not to the PC's time, which is 200 seconds
        // later.
        QCOMPARE(logger.clock(), end);
        QCOMPARE(logger.readFlash(0x7A, 5), QByteArray(5, char(~3)));
        QCOMPARE(logger.readFlash(0x75, 5), QByteArray(5, char(~15)));
        const QDateTime start = end.addDays(-1);
        if (model == 3) {
            // The stream opens with a time group for the start of the recording; its last byte is
            // the mode, 3.
            QCOMPARE(logger.readFlash(0x80, 8).toHex(' '), QByteArray("84 61 8a 97 94 00 98 03"));
        } else {
            const uint32_t stamp = RecordEncoder::packTime(start);
            QCOMPARE(logger.readFlash(0x80, 4),
                     bytes({int(stamp >> 24), int((stamp >> 16) & 0xFF), int((stamp >> 8) & 0xFF), int(stamp & 0xFF)}));
            // One day at six samples an hour, with both the first and the last moment included:
            // 145 records.
            const int samples = 24 * 6 + 1;
            // The records fill 8 * 145 = 1160 bytes, so the end marker must start at 0x508. The
            // next check makes sure that the record before it is not already erased flash.
            QCOMPARE(logger.readFlash(0x80 + 8 * samples, 8), QByteArray(8, char(0xFF)));
            QVERIFY(uint8_t(logger.flashByte(0x80 + 8 * (samples - 1))) != 0xFF);
            // model 2 logs no humidity
            QCOMPARE(logger.flashByte(0x86) == 0x00, model == 2);
        }
    }
};

QTEST_MAIN(SimLoggerTest)
#include "tst_simlogger.moc"
