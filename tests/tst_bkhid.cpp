/*
 * Checks the exact bytes that the logger link exchanges over HID, using simulated loggers on a
 * fake bus in place of hardware. Tests set up a LoggerFixture, plug in SimulatedLogger objects,
 * open the link and compare the recorded calls and requests with expected ones. Most go through
 * the shared BKHID object, whose report buffer, model code and last result outlive a single
 * command. That is why several tests fill the buffer with a known pattern first, and why expected
 * requests spell out the tail bytes that a command leaves alone as well as those it sets.
 */
#include <QtTest>
#include <cstring>
#include <functional>

#include "bytes.h"
#include "data/pcclock.h"
#include "debugcapture.h"
#include "device/bkhid.h"
#include "loggerfixture.h"

namespace {
// A request: the given leading bytes, then `filler` up to 65 bytes.
QByteArray request(std::initializer_list<int> head, const QByteArray &filler = QByteArray(65, char(0xFF)))
{
    // Byte 0 is the report ID that hidapi expects in front of the payload, so 65 bytes carry 64
    // bytes of data.
    QByteArray out = bytes(head);
    // The filler keeps its own positions: after a head of 3 bytes, filler bytes 3 to 64 land at 3
    // to 64. This lets a whole previous buffer serve as filler, which is what an unrefilled
    // request shows behind its head.
    out += filler.mid(out.size(), 65 - out.size());
    return out;
}

// What the buffer holds before an unrefilled request: a pattern no command would produce.
QByteArray leftover()
{
    QByteArray out(65, '\0');
    // Gives 0x40 to 0x80, all different and none equal to 0xFF, so a leftover byte can be told
    // from a refilled one and from a shifted one.
    for (int i = 0; i < 65; ++i)
        out[i] = char(0x40 + i);
    return out;
}

void fillReport(const QByteArray &content)
{
    // Copies without a length check, so the content must fit the report buffer; the callers here
    // pass the 65 bytes of leftover().
    std::memcpy(BKHID.report, content.constData(), size_t(content.size()));
}

QByteArray view(const uint8_t *data, int n)
{
    return QByteArray(reinterpret_cast<const char *>(data), n);
}

// One row of the command table: how to prepare the logger, which call to make, and the request,
// return value and output it must give.
struct CommandCase
{
    const char *name;
    // May be empty (nullptr); commands() tests for that before calling it.
    std::function<void(SimulatedLogger &)> setUp;
    bool refilled;
    std::function<int(uint8_t *out)> run;
    QByteArray expectedRequest;
    int expectedResult;
    // Its length matters as well as its content: the output byte right after it must stay
    // untouched. An empty array therefore means that the command writes nothing at the start of
    // out.
    QByteArray expectedOut;
};

const QList<CommandCase> &commandCases()
{
    // Built once and kept for the whole run, so the reference and the row names taken from it stay
    // valid. The readClock row matches the time pinned in init(), one decimal digit per half byte:
    // 2024-02-29, weekday 4, 13:45:07, so minute 45 is 0x45 and not 0x2D. Its output is 65 bytes
    // long, 8 of clock data and 57 zeros.
    static const QList<CommandCase> cases = {
        {"readClock", nullptr, true, [](uint8_t *out) { return BKHID.readClock(out); }, request({0x00, 0x70, 0x01}), 64,
         bytes({0x24, 0x02, 0x29, 0x04, 0x13, 0x45, 0x07, 0x00}) + QByteArray(57, '\0')},
        {"resetDataPointer", nullptr, true, [](uint8_t *) { return BKHID.resetDataPointer(); },
         request({0x00, 0x60, 0x00}), 0, QByteArray()},
        {"startHumiMeasurement temperature", nullptr, false,
         [](uint8_t *out) { return BKHID.startHumiMeasurement(true, out); },
         request({0x00, 0x91, 0x01, 0x01}, leftover()), 0, bytes({0x00})},
        {"startHumiMeasurement humidity, chip absent", [](SimulatedLogger &l) { l.sensorChipPresent = false; }, false,
         [](uint8_t *out) { return BKHID.startHumiMeasurement(false, out); },
         request({0x00, 0x91, 0x01, 0x00}, leftover()), 0, bytes({0x01})},
        {"readHumiResult", [](SimulatedLogger &l) { l.rawTemperature = 0x6A3C; }, false,
         [](uint8_t *out) { return BKHID.readHumiResult(out); }, request({0x00, 0x91, 0x01, 0x02}, leftover()), 0,
         bytes({0x6A, 0x3C, 0x00, 0x00})},
        {"readAccelerometer",
         [](SimulatedLogger &l) {
             // Axis values come out low byte first: -2 gives FE FF, 0x0102 gives 02 01 and 256
             // gives 00 01.
             l.accel[0] = -2;
             l.accel[1] = 0x0102;
             l.accel[2] = 256;
         },
         true, [](uint8_t *out) { return BKHID.readAccelerometer(out); }, request({0x00, 0x91, 0x05, 0x02}), 0,
         bytes({0xFE, 0xFF, 0x02, 0x01, 0x00, 0x01})},
        {"readBatteryStatus",
         [](SimulatedLogger &l) {
             // Unlike the axis values, the battery word comes out high byte first, 0B B8, followed
             // by the charge flag.
             l.batteryWord = 0x0BB8;
             l.fullyCharged = 1;
         },
         true, [](uint8_t *out) { return BKHID.readBatteryStatus(out); }, request({0x00, 0x91, 0x07, 0x00}), 0,
         bytes({0x0B, 0xB8, 0x01})},
        {"readFirmwareRevision", nullptr, true, [](uint8_t *out) { return BKHID.readFirmwareRevision(out); },
         request({0x00, 0x91, 0x08, 0x00}), 0, bytes({1, 0, 16})},
        {"writeMemory", nullptr, false,
         [](uint8_t *) {
             // Holds more data than the length of 2 asks for: only 0x12 and 0x34 may reach the
             // request, and leftover bytes must follow them. The address 0x7FFFFE travels low byte
             // first as FE FF 7F 00.
             const uint8_t data[5] = {0x12, 0x34, 0x56, 0x78, 0x9A};
             BKHID.writeMemory(0x7FFFFE, 2, data);
             // A fixed 0 to fit the table, so for this row the expected result says nothing about
             // writeMemory(); the request bytes are the real check.
             return 0;
         },
         request({0x00, 0x91, 0x09, 0x00, 0xFE, 0xFF, 0x7F, 0x00, 0x02, 0x12, 0x34}, leftover()), 0, QByteArray()},
        {"readMemory",
         [](SimulatedLogger &l) {
             l.setFlash(0x75, bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
         },
         true,
         [](uint8_t *out) {
             // Four address bytes, low byte first, then the length. The output repeats these five
             // bytes before the data, so reading 10 bytes fills 15.
             const uint8_t block[5] = {0x75, 0x00, 0x00, 0x00, 10};
             return BKHID.readMemory(block, out);
         },
         request({0x00, 0x91, 0x09, 0x01, 0x75, 0x00, 0x00, 0x00, 0x0A}), 0,
         bytes({0x75, 0x00, 0x00, 0x00, 0x0A, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10})},
        {"eraseSector", nullptr, true,
         [](uint8_t *) {
             // Sent in the order given, which is low byte first as in the memory commands:
             // 0x030000.
             const uint8_t address[4] = {0x00, 0x00, 0x03, 0x00};
             return BKHID.eraseSector(address);
         },
         request({0x00, 0x91, 0x09, 0x02, 0x00, 0x00, 0x03, 0x00}), 0, QByteArray()},
        {"readFlashStatus busy", [](SimulatedLogger &l) { l.busyPollsLeft = 1; }, true,
         [](uint8_t *) { return BKHID.readFlashStatus(); }, request({0x00, 0x91, 0x09, 0x04}), 0x03, QByteArray()},
        {"readFlashStatus ready", nullptr, true, [](uint8_t *) { return BKHID.readFlashStatus(); },
         request({0x00, 0x91, 0x09, 0x04}), 0x00, QByteArray()},
    };
    return cases;
}
}

// Qt Test calls the private slots one by one, and a slot ending in _data supplies the rows for the
// slot of the same name. Each test creates its own LoggerFixture, so plugged loggers and the call
// log are not carried over.
class BkhidTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test and every data row, which keeps clock readings independent of the
    // real time.
    void init() { pinPcTime(QDateTime(QDate(2024, 2, 29), QTime(13, 45, 7))); }
    void cleanup() { unpinPcTime(); }

    void openTriesProductIdsInOrder()
    {
        LoggerFixture bus;
        QVERIFY(!BKHID.openDevice());
        // The log proves the order as well as the set: a failed open moves on to the next product
        // ID, and the search ends after three.
        QCOMPARE(bus.calls(),
                 QStringList({"hid_open 2058:2015 none", "hid_open 2058:2012 none", "hid_open 2058:2014 none"}));
        QCOMPARE(BKHID.modelCode, 0);
        QVERIFY(!BKHID.device);
    }

    void modelCodeFollowsProductId_data()
    {
        QTest::addColumn<QList<int>>("plugged");
        QTest::addColumn<int>("modelCode");
        // Number of hid_open calls until one succeeds, which is the place of the product ID in the
        // search order 0x2015, 0x2012, 0x2014.
        QTest::addColumn<int>("opens");
        QTest::newRow("0x2012") << QList<int>{1} << 1 << 2;
        QTest::newRow("0x2015") << QList<int>{2} << 2 << 1;
        QTest::newRow("0x2014") << QList<int>{3} << 3 << 3;
        // The plugged list gives model codes in plugging order. The search order decides the
        // winner, so {3, 1, 2} still opens model 2 at the first attempt.
        QTest::newRow("0x2015 wins over 0x2012") << QList<int>{1, 2} << 2 << 1;
        QTest::newRow("0x2015 wins over all") << QList<int>{3, 1, 2} << 2 << 1;
        QTest::newRow("0x2012 wins over 0x2014") << QList<int>{3, 1} << 1 << 2;
    }
    void modelCodeFollowsProductId()
    {
        QFETCH(QList<int>, plugged);
        QFETCH(int, modelCode);
        QFETCH(int, opens);
        LoggerFixture bus;
        for (int model : plugged)
            bus.plug(model);
        QVERIFY(BKHID.openDevice());
        QCOMPARE(BKHID.modelCode, modelCode);
        QCOMPARE(bus.calls().size(), opens);
        QVERIFY(bus.calls().last().endsWith(" ok"));
    }

    void twoLoggersOfOneModelOpenTheFirst()
    {
        LoggerFixture bus;
        SimulatedLogger &first = bus.plug(1);
        bus.plug(1);
        QVERIFY(BKHID.openDevice());
        BKHID.resetDataPointer();
        // Only the opened logger can count the reset, so the counter shows which of two identical
        // ones was chosen.
        QCOMPARE(first.dataPointerResets, 1);
    }

    void modelCodeKeptAfterLoss()
    {
        LoggerFixture bus;
        SimulatedLogger &logger = bus.plug(3);
        QVERIFY(BKHID.openDevice());
        bus.unplug(logger);
        uint8_t out[65];
        QCOMPARE(BKHID.readClock(out), -1);
        BKHID.closeDevice();
        QVERIFY(!BKHID.openDevice());
        // Neither the failed read, nor closing, nor a failed open clears the model code; only the
        // next successful open replaces it. Code that reads it must not take a nonzero value as a
        // sign of an open link.
        QCOMPARE(BKHID.modelCode, 3);
        bus.replug(logger);
        bus.plug(2);
        QVERIFY(BKHID.openDevice());
        QCOMPARE(BKHID.modelCode, 2);
    }

    void commands_data()
    {
        // Rows carry an index into commandCases(), so CommandCase itself need not be registered as
        // a Qt metatype.
        QTest::addColumn<int>("row");
        for (int i = 0; i < commandCases().size(); ++i)
            QTest::newRow(commandCases().at(i).name) << i;
    }
    void commands()
    {
        QFETCH(int, row);
        const CommandCase &c = commandCases().at(row);
        LoggerFixture bus;
        SimulatedLogger &logger = bus.plug(1);
        if (c.setUp)
            c.setUp(logger);
        QVERIFY(BKHID.openDevice());
        // Must come right before the command under test, because unrefilled requests are expected
        // to show this pattern behind their own bytes.
        fillReport(leftover());
        // Drops the open call, leaving only what the command itself causes.
        bus.clearLog();

        uint8_t out[4096];
        // 0xEE marks bytes that the command has not written.
        std::memset(out, 0xEE, sizeof out);
        QCOMPARE(c.run(out), c.expectedResult);

        const QList<HidExchange> exchanges = bus.exchanges();
        QCOMPARE(exchanges.size(), 1);
        QCOMPARE(exchanges.at(0).request.toHex(' '), c.expectedRequest.toHex(' '));
        QCOMPARE(exchanges.at(0).readResult, 64);
        QCOMPARE(view(out, int(c.expectedOut.size())).toHex(' '), c.expectedOut.toHex(' '));
        QCOMPARE(uint8_t(out[c.expectedOut.size()]), uint8_t(0xEE)); // nothing more copied
    }

    void readClockOnUnpluggedLogger()
    {
        LoggerFixture bus;
        SimulatedLogger &logger = bus.plug(1);
        QVERIFY(BKHID.openDevice());
        bus.unplug(logger);
        uint8_t out[65];
        std::memset(out, 0xAB, sizeof out);
        // The output is written even on failure: 8 bytes of the buffer, which still holds the
        // request (00 70 01 and then FF), followed by zeros. Callers must check for -1 before
        // using the data.
        QCOMPARE(BKHID.readClock(out), -1);
        QCOMPARE(BKHID.lastResult, -1);
        QCOMPARE(view(out, 8).toHex(' '), request({0x00, 0x70, 0x01}).left(8).toHex(' '));
        QCOMPARE(view(out + 8, 57), QByteArray(57, '\0'));
    }

    void readMemoryCopiesAtMost57Bytes_data()
    {
        QTest::addColumn<int>("lengthByte");
        QTest::addColumn<int>("copied");
        QTest::newRow("10") << 10 << 10;
        QTest::newRow("57") << 57 << 57;
        // A 64-byte reply has its data from byte 7 on, so 64 - 7 = 57 bytes is the most it can
        // hold; larger length bytes are cut to that. The row with 255 also shows that the byte is
        // taken as unsigned.
        QTest::newRow("58") << 58 << 57;
        QTest::newRow("255") << 255 << 57;
    }
    void readMemoryCopiesAtMost57Bytes()
    {
        QFETCH(int, lengthByte);
        QFETCH(int, copied);
        LoggerFixture bus;
        SimulatedLogger &logger = bus.plug(1);
        QByteArray reply(64, '\0');
        // Differs from the requested address byte 0x80, so the test can tell that the five header
        // bytes in out come from the reply and not from the request.
        reply[2] = 0x11;
        reply[6] = char(lengthByte);
        for (int i = 7; i < 64; ++i)
            reply[i] = char(i);
        logger.forcedReply = reply;
        QVERIFY(BKHID.openDevice());

        uint8_t out[128];
        std::memset(out, 0xEE, sizeof out);
        // Asks for 32 bytes, yet the copied count follows the length byte in the reply.
        const uint8_t block[5] = {0x80, 0, 0, 0, 32};
        QCOMPARE(BKHID.readMemory(block, out), 0);
        QCOMPARE(view(out, 5), reply.mid(2, 5));
        QCOMPARE(view(out + 5, copied), reply.mid(7, copied));
        QCOMPARE(out[5 + copied], uint8_t(0xEE));
    }

    void writeConfigurationSendsTwoReports()
    {
        LoggerFixture bus;
        bus.plug(1);
        QVERIFY(BKHID.openDevice());
        bus.clearLog();
        QByteArray image(92, '\0');
        for (int i = 0; i < 92; ++i)
            image[i] = char(i + 1); // image bytes 1 and 3 are nonzero on purpose
        // Image offsets 0x22 to 0x25 land two places later in the report, at 36 to 39, the
        // positions named in the buf_ debug lines. Read low byte first they give the logged 7234
        // and a65d.
        image[0x22] = char(0x34);
        image[0x23] = char(0x72);
        image[0x24] = char(0x5D);
        image[0x25] = char(0xA6);

        int result = -1;
        const QStringList debugLines = debugLinesOf([&] { result = BKHID.writeConfiguration(image, 4, 30.5f, 80.0f); });
        QCOMPARE(result, 0);

        const QList<HidExchange> exchanges = bus.exchanges();
        QCOMPARE(exchanges.size(), 2);
        QByteArray first = QByteArray(65, char(0xFF));
        first[0] = 0x00;
        first[1] = 0x10;
        // Image bytes 0 to 58 go to report bytes 2 to 60, and bytes 61 to 64 stay 0xFF.
        first.replace(2, 59, image.left(59));
        // Image bytes 1 and 3 are sent as zero whatever the image holds; the fill above makes them
        // 2 and 4 so that the clearing shows.
        first[3] = 0x00;
        first[5] = 0x00;
        QCOMPARE(exchanges.at(0).request.toHex(' '), first.toHex(' '));
        QByteArray second = QByteArray(65, char(0xFF));
        second[0] = 0x00;
        second[1] = 0x11;
        // The second report starts at image byte 64, so bytes 59 to 63 are not sent in either
        // report. The mask and the two humidity arguments appear only in the debug lines, not in
        // these requests.
        second.replace(2, 28, image.mid(64, 28));
        QCOMPARE(exchanges.at(1).request.toHex(' '), second.toHex(' '));

        QCOMPARE(debugLines, QStringList({
                                 ">>>>----------------- BRO Alarm_Mask:  4",
                                 "---------------- Test Humidity Low = 7234",
                                 "---------------- Test Humidity High = a65d",
                                 "---------------- Test Humidity Low = 30.500000",
                                 "---------------- Test Humidity High = 80.000000",
                                 "---------------- buf_36 = 34",
                                 "---------------- buf_37 = 72",
                                 "---------------- buf_38 = 5d",
                                 "---------------- buf_39 = a6",
                             }));
    }

    void writeConfigurationRefusesShortImage()
    {
        LoggerFixture bus;
        bus.plug(1);
        QVERIFY(BKHID.openDevice());
        bus.clearLog();
        // The second report reads up to image byte 91, so 92 bytes are needed. One byte fewer is
        // refused before any bus call, so no half-written configuration results.
        QCOMPARE(BKHID.writeConfiguration(QByteArray(91, '\0'), 0, 0, 0), -1);
        QVERIFY(bus.calls().isEmpty());
    }

    void readAccelerometerStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("result");
        QTest::newRow("0xAA") << 0xAA << 0;
        QTest::newRow("0x00") << 0x00 << -1;
        QTest::newRow("0xAB") << 0xAB << -1;
        QTest::newRow("0x55") << 0x55 << -1;
        QTest::newRow("0xFF") << 0xFF << -1;
    }
    void readAccelerometerStatus()
    {
        QFETCH(int, status);
        QFETCH(int, result);
        LoggerFixture bus;
        SimulatedLogger &logger = bus.plug(3);
        logger.forcedReply = bytes({status, 1, 2, 3, 4, 5, 6, 7});
        QVERIFY(BKHID.openDevice());
        uint8_t out[8];
        std::memset(out, 0xEE, sizeof out);
        QCOMPARE(BKHID.readAccelerometer(out), result);
        // The six axis bytes are copied whatever the status is, so the return value alone tells
        // whether they count. The seventh output byte stays untouched.
        QCOMPARE(view(out, 7), bytes({1, 2, 3, 4, 5, 6, 0xEE}));
    }

    void readMemoryBlockMakes128ChunkReadsWithoutRefilling()
    {
        LoggerFixture bus;
        SimulatedLogger &logger = bus.plug(3);
        QByteArray content(4096, '\0');
        // Without the i / 256 term the pattern would repeat every 256 bytes, and a chunk read from
        // the wrong page could pass unnoticed.
        for (int i = 0; i < content.size(); ++i)
            content[i] = char((i * 7 + i / 256) & 0xFF);
        logger.setFlash(0x1080, content);
        QVERIFY(BKHID.openDevice());
        fillReport(leftover());
        bus.clearLog();

        static uint8_t out[4096];
        QCOMPARE(BKHID.readMemoryBlock(0x1080, out), 0);
        QCOMPARE(view(out, 4096), content);

        const QList<HidExchange> exchanges = bus.exchanges();
        QCOMPARE(exchanges.size(), 128);
        // Tracks what the report buffer holds before each request, starting with the pattern set
        // above.
        QByteArray before = leftover();
        for (int k = 0; k < 128; ++k) {
            // Steps by 32 bytes, 128 times 32 being 4096. At k = 4 the address is 0x1100, sent as
            // 00 11 00 00, which checks the carry into the second byte.
            const uint32_t address = 0x1080 + 32 * k;
            const QByteArray expected = request({0x00, 0x91, 0x09, 0x01, int(address & 0xFF),
                                                 int((address >> 8) & 0xFF), int(address >> 16), 0x00, 0x20},
                                                before);
            QCOMPARE(exchanges.at(k).request.toHex(' '), expected.toHex(' '));
            // The reply is one byte shorter than the buffer, so byte 64 keeps its 0x80 from the
            // first pattern through all 128 reads.
            before = exchanges.at(k).reply + leftover().right(1); // the reply fills bytes 0..63
        }
    }

    void commandsWithoutDeviceDoNoIo()
    {
        LoggerFixture bus;
        // Plugged in but not opened: the command must fail because there is no open handle, not
        // because the bus is empty.
        bus.plug(1);
        uint8_t out[65];
        QCOMPARE(BKHID.readClock(out), -1);
        QCOMPARE(BKHID.lastResult, -1);
        QVERIFY(bus.calls().isEmpty());
    }

    // After a failed exchange the link fails at once until a logger is opened again, so that a
    // logger that stopped answering blocks the window for one time-out only.
    void failedLinkStaysFailedUntilReopened_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("no answer") << "noAnswer";
        QTest::newRow("unplugged after 2 exchanges") << "unplug";
        QTest::newRow("reply cut off after 63 bytes") << "short";
    }
    void failedLinkStaysFailedUntilReopened()
    {
        QFETCH(QString, fault);
        LoggerFixture bus;
        SimulatedLogger &logger = bus.plug(1);
        QVERIFY(BKHID.openDevice());
        uint8_t out[4096];
        if (fault == "noAnswer") {
            logger.noAnswer = true;
        } else if (fault == "short") {
            logger.shortReplyBytes = 63;
        } else {
            // The first two reads must still succeed, so the fault strikes a link that has already
            // worked.
            logger.unplugAfterExchanges = 2;
            QCOMPARE(BKHID.readClock(out), 64);
            QCOMPARE(BKHID.readClock(out), 64);
        }
        bus.clearLog();
        QCOMPARE(BKHID.readClock(out), -1);
        QVERIFY(BKHID.linkFailed());
        // One exchange only: a failed command is not tried again.
        QCOMPARE(bus.exchanges().size(), 1);

        bus.clearLog();
        const uint8_t block[5] = {0x80, 0, 0, 0, 32};
        QCOMPARE(BKHID.readClock(out), -1);
        BKHID.readMemory(block, out);
        BKHID.readMemoryBlock(0x80, out);
        BKHID.readBatteryStatus(out);
        QCOMPARE(BKHID.lastResult, -1);
        QVERIFY(bus.calls().isEmpty());
        // The failed link stops the bus traffic but not the building of requests: the buffer holds
        // the head of the last command, readBatteryStatus(), with 0xFF behind it.
        QCOMPARE(view(BKHID.report, 9).toHex(' '), request({0x00, 0x91, 0x07, 0x00}).left(9).toHex(' '));

        BKHID.closeDevice();
        // The faults are removed before reopening, so the last read tests the link's recovery and
        // not the logger's fault.
        logger.noAnswer = false;
        logger.shortReplyBytes = 0;
        logger.unplugAfterExchanges = -1;
        bus.replug(logger);
        QVERIFY(BKHID.openDevice());
        // A successful open is what clears the failed state.
        QVERIFY(!BKHID.linkFailed());
        QCOMPARE(BKHID.readClock(out), 64);
    }

    void destructorClosesAnOpenHandle()
    {
        LoggerFixture bus;
        bus.plug(1);
        {
            // A separate link object in its own block, so that its destructor runs before the log
            // is compared. With the open call cleared from the log, the close must be the only
            // entry.
            BKHIDc link;
            QVERIFY(link.openDevice());
            bus.clearLog();
        }
        QCOMPARE(bus.calls(), QStringList{"hid_close"});
    }
};

// Supplies main(). The moc file is included after it because the Q_OBJECT class is defined in a
// .cpp file; without that include its meta-object code would be missing at link time.
QTEST_MAIN(BkhidTest)
#include "tst_bkhid.moc"
