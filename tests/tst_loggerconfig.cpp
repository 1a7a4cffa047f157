/*
 * Checks how a logger's settings travel between LoggerConfig and the raw flash image, along with
 * the calibration bytes, names and BCD clock fields that go with them. One sample record is
 * encoded and compared byte by byte at fixed offsets, then decoded again, which brings out the
 * fields that are deliberately not sent or not read back. The other tests feed tables of edge
 * cases through the converters: wrapped thresholds, disagreeing calibration copies, cut names and
 * invalid dates. No logger is needed and no state is shared, because each test builds its own
 * record or image.
 */
#include <QtTest>

#include "bytes.h"
#include "debugcapture.h"
#include "device/calibration.h"
#include "device/loggerconfig.h"

namespace {

// QByteArray holds plain char, which may be signed. Without the cast a stored 0xFF could compare
// as -1 instead of 255.
uint8_t at(const QByteArray &image, int offset)
{
    return static_cast<uint8_t>(image.at(offset));
}

// Words lie low byte first: AC 68 reads as 0x68AC, which is 26796. The offset must leave room for
// a second byte.
uint16_t wordAt(const QByteArray &image, int offset)
{
    return static_cast<uint16_t>(at(image, offset) | (at(image, offset + 1) << 8));
}

// A record as configureDevice leaves it, with every field distinct enough to catch a swapped offset.
LoggerConfig sampleRecord()
{
    LoggerConfig c;
    c.power_on_status = 1;
    c.target_rev_id = 0x5A; // never sent
    c.passwd_enable = 0;
    c.empty = 0x77; // never sent
    c.logging_start = 1;
    c.mask_log_type = 0x07;
    c.mask_temp_humi_alarm = 0x0F;
    c.rtc_time = {0x14, 0x12, 0x31, 3, 0x23, 0x59, 0x58, 0};
    c.log_start_time = {0x01, 0x02, 4, 0x05, 0x06, 0x07, 9, 9, 9}; // trailing three never sent
    c.alarm_time = {0x11, 0x12, 5, 0x13, 0x14, 0x15, 0, 3, 1};
    c.temp_alarm_low = -10.3f;
    c.temp_alarm_high = 25.0f;
    c.humi_alarm_low = 20.0f;
    c.humi_alarm_high = 50.0f;
    c.shock_buffer_size = WrittenShockBufferSize;
    c.shock_settings[ConfigImage::ShockThreshByte] = 0;
    // Zero differs from the 0x0C that decoding puts here, so the round trip can tell a default
    // from a value read back.
    c.shock_settings[ConfigImage::ShockBandwidthByte] = 0;
    c.target_id = targetIdFromText(QStringLiteral("Fridge 3"));
    c.target_password.fill(BlankPasswordByte);
    c.alarm_interval_high = WrittenAlarmIntervalHigh;
    c.alarm_interval_Low = WrittenAlarmIntervalLow;
    return c;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs each as a test. A slot ending
// in _data is not a test itself: it fills the table for its namesake, which then runs once per
// row.
class LoggerConfigTest : public QObject
{
    Q_OBJECT

private slots:
    void encodeLaysOutTheImage();
    void imageRoundTrip();
    void decodeAppliesTheReadExceptions();
    void erasedImage();
    void thresholdEncoding_data();
    void thresholdEncoding();
    void calibration_data();
    void calibration();
    void targetId_data();
    void targetId();
    void bcdEncodeMasksTheFields();
    void bcdDecode_data();
    void bcdDecode();
    void printConfigurationLabels();
};

void LoggerConfigTest::encodeLaysOutTheImage()
{
    const QByteArray image = encodeConfigImage(sampleRecord());
    // The last field starts at 0x58 and takes 4 bytes: 88 + 4 = 92.
    QCOMPARE(image.size(), 92);

    QCOMPARE(at(image, 0x00), uint8_t(1));
    // The record holds 0x5A for this byte and 0x77 for the one at 0x03, yet both go out as zero.
    QCOMPARE(at(image, 0x01), uint8_t(0x00));
    QCOMPARE(at(image, 0x03), uint8_t(0x00));
    QCOMPARE(at(image, 0x04), uint8_t(1));
    QCOMPARE(at(image, 0x05), uint8_t(0x07));
    QCOMPARE(at(image, 0x06), uint8_t(0x0F));
    QCOMPARE(image.mid(0x07, 8), bytes({0x14, 0x12, 0x31, 3, 0x23, 0x59, 0x58, 0}));
    // Only six of the nine fields are written, so alarm_time starts at 0x0F + 6 = 0x15. Sending
    // the three trailing nines would shift everything behind them.
    QCOMPARE(image.mid(0x0F, 6), bytes({0x01, 0x02, 4, 0x05, 0x06, 0x07}));
    QCOMPARE(image.mid(0x15, 9), bytes({0x11, 0x12, 5, 0x13, 0x14, 0x15, 0, 3, 1}));
    // The expected words fit raw = (t + 46.85) / 175.72 * 65536 with the fraction dropped: -10.3
    // gives 13631.6, stored as 13631. For humidity they fit (rh + 6) / 125 * 65536, so 50 gives
    // 29360.1, stored as 29360.
    QCOMPARE(wordAt(image, 0x1E), uint16_t(13631));
    QCOMPARE(wordAt(image, 0x20), uint16_t(26796));
    QCOMPARE(wordAt(image, 0x24), uint16_t(29360));
    QCOMPARE(at(image, 0x26), uint8_t(0x40));
    // The shock settings fill 0x27 to 0x3A. Counted from 0x27, byte 7 and byte 14 are the two the
    // sample record sets to zero.
    QCOMPARE(image.mid(0x27, 20), bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x70, 0, 0, 0, 0, 0x08, 0, 0, 0x0B, 0x9F}));
    // Filler between the shock settings and the name at 0x40.
    QCOMPARE(image.mid(0x3B, 5), QByteArray(5, char(0xFF)));
    QCOMPARE(image.mid(0x40, 16), QByteArray("Fridge 3") + QByteArray(8, '\0'));
    QCOMPARE(image.mid(0x50, 8), QByteArray(8, ' '));
    // Low byte first again: E3 FF is 65507 and 40 9C is 40000.
    QCOMPARE(image.mid(0x58, 4), bytes({0xE3, 0xFF, 0x40, 0x9C}));
}

void LoggerConfigTest::imageRoundTrip()
{
    const LoggerConfig written = sampleRecord();
    // Zero calibration offsets, so the thresholds come back unshifted.
    const LoggerConfig read = decodeConfigImage(encodeConfigImage(written), 0.0f, 0.0f);

    LoggerConfig expected = written;
    expected.target_rev_id = 0;
    expected.empty = 0;
    // These three fields have no place in the image, so the decoder supplies fixed values and the
    // nines of the sample record are lost.
    expected.log_start_time.no_of_alarms = 1;
    expected.log_start_time.alarm_mask = 0x24;
    expected.log_start_time.chime = 0;
    // Byte 14 comes back as the default; only byte 7 is taken from the logger.
    expected.shock_settings = DefaultShockSettings;
    expected.shock_settings[ConfigImage::ShockThreshByte] = 0;

    // Thresholds come back within one raw step; compare them apart.
    QVERIFY(qAbs(read.temp_alarm_low - written.temp_alarm_low) < 0.0027f);
    // The limits sit just above one raw step: 175.72 / 65536 is about 0.00268 degrees, and 125 /
    // 65536 is about 0.00191 %RH.
    QVERIFY(qAbs(read.temp_alarm_high - written.temp_alarm_high) < 0.0027f);
    QVERIFY(qAbs(read.humi_alarm_low - written.humi_alarm_low) < 0.0020f);
    QVERIFY(qAbs(read.humi_alarm_high - written.humi_alarm_high) < 0.0020f);
    // Taking over the expected thresholds lets the comparison below demand exact equality of the
    // other fields.
    LoggerConfig comparable = read;
    comparable.temp_alarm_low = expected.temp_alarm_low;
    comparable.temp_alarm_high = expected.temp_alarm_high;
    comparable.humi_alarm_low = expected.humi_alarm_low;
    comparable.humi_alarm_high = expected.humi_alarm_high;
    QVERIFY(comparable == expected);

    // What was read is written back unchanged, but for the thresholds: truncation may lose a raw step.
    const QByteArray thresholdsBlanked(8, '\0');
    // The eight blanked bytes are the four threshold words at 0x1E to 0x25. Each replacement has
    // the length of what it replaces, so later offsets stay put. The 0x0C is the default that
    // decoding placed in shock byte 14, which the second encoding then writes out.
    QCOMPARE(encodeConfigImage(read).replace(0x1E, 8, thresholdsBlanked),
             encodeConfigImage(written).replace(0x1E, 8, thresholdsBlanked).replace(0x27 + 14, 1, bytes({0x0C})));
}

void LoggerConfigTest::decodeAppliesTheReadExceptions()
{
    // Four bytes longer than an encoded image, and filled with 0x55 so that a field really taken
    // from the image is easy to tell from one the decoder sets itself.
    QByteArray image(96, char(0x55));
    image[0x01] = char(0x12);
    image[0x02] = char(0x01);
    image[0x03] = char(0x34);
    image.replace(0x58, 4, bytes({0x34, 0x12, 0x00, 0x80}));

    const LoggerConfig c = decodeConfigImage(image, 0.0f, 0.0f);
    // Encoding writes zero for this field and for empty, but decoding does take both from the
    // image.
    QCOMPARE(c.target_rev_id, uint8_t(0x12));
    QCOMPARE(c.empty, uint8_t(0x34));
    // The image holds 1 at 0x02, and the field still decodes as 0.
    QCOMPARE(c.passwd_enable, uint8_t(0));
    QCOMPARE(c.log_start_time.no_of_alarms, uint8_t(1));
    QCOMPARE(c.log_start_time.alarm_mask, uint8_t(0x24));
    QCOMPARE(c.log_start_time.chime, uint8_t(0));
    // Unlike log_start_time, alarm_time has its last three fields in the image, so the filler
    // shows through.
    QCOMPARE(c.alarm_time.chime, uint8_t(0x55));
    ShockSettings shock = DefaultShockSettings;
    shock[7] = 0x55;
    QVERIFY(c.shock_settings == shock);
    QCOMPARE(c.shock_buffer_size, 85.0f);
    // The password is not taken from the image either: the filler at 0x50 is ignored and blanks
    // are returned.
    QVERIFY(c.target_password == (std::array<uint8_t, 8>{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}));
    QCOMPARE(c.alarm_interval_high, 0x1234);
    // The word is read as unsigned: 0x8000 must give 32768, not -32768.
    QCOMPARE(c.alarm_interval_Low, 0x8000);

    // A short read decodes what it has; the rest counts as erased flash.
    const LoggerConfig shortRead = decodeConfigImage(QByteArray(32, char(0x01)), 0.0f, 0.0f);
    QCOMPARE(shortRead.power_on_status, uint8_t(0x01));
    // The 32 bytes end at 0x1F, well before the name at 0x40.
    QCOMPARE(shortRead.target_id[0], uint8_t(0xFF));
}

void LoggerConfigTest::erasedImage()
{
    // Only the first 16 bytes decide: zeros after them do not matter, while clearing byte 15, the
    // last of them, is enough to make the image count as written.
    QVERIFY(isErasedConfigImage(QByteArray(16, char(0xFF)) + QByteArray(16, '\0')));
    QByteArray image(32, char(0xFF));
    image[15] = 0x00;
    QVERIFY(!isErasedConfigImage(image));
}

void LoggerConfigTest::thresholdEncoding_data()
{
    QTest::addColumn<bool>("temperature");
    QTest::addColumn<float>("recordValue"); // threshold minus offset
    QTest::addColumn<float>("calibration");
    QTest::addColumn<int>("raw");
    QTest::addColumn<float>("decoded");

    QTest::newRow("25.0 C") << true << 25.0f << 0.0f << 26796 << 25.0f;
    QTest::newRow("-10.3 C") << true << -10.3f << 0.0f << 13631 << -10.3f;
    // The offset is added on decoding only. The record holds 25.0 - 0.3 = 24.7, which is stored as
    // 26685, and reading adds 0.3 to return 25.0.
    QTest::newRow("25.0 C, offset +0.3") << true << 24.7f << 0.3f << 26685 << 25.0f;
    // Below -46.85 the raw value turns negative: -3.15 / 175.72 * 65536 truncates to -1174, which
    // wraps to 65536 - 1174 = 64362 and reads back as 125.72.
    QTest::newRow("-50 C wraps to 16 bits") << true << -50.0f << 0.0f << 64362 << 125.72f;
    QTest::newRow("50.0 %RH") << false << 50.0f << 0.0f << 29360 << 50.0f;
    // The same wrap for humidity: -1 / 125 * 65536 truncates to -524, stored as 65012 and read
    // back as 118.
    QTest::newRow("below -6 %RH wraps") << false << -7.0f << 0.0f << 65012 << 118.0f;
}

void LoggerConfigTest::thresholdEncoding()
{
    QFETCH(bool, temperature);
    QFETCH(float, recordValue);
    QFETCH(float, calibration);
    QFETCH(int, raw);
    QFETCH(float, decoded);

    LoggerConfig c;
    (temperature ? c.temp_alarm_high : c.humi_alarm_high) = recordValue;
    const QByteArray image = encodeConfigImage(c);
    const int offset = temperature ? 0x20 : 0x24;
    QCOMPARE(at(image, offset), uint8_t(raw & 0xFF));
    QCOMPARE(at(image, offset + 1), uint8_t(raw >> 8));

    // The offset goes only to the quantity under test; the other gets zero.
    const LoggerConfig read =
        decodeConfigImage(image, temperature ? calibration : 0.0f, temperature ? 0.0f : calibration);
    const float back = temperature ? read.temp_alarm_high : read.humi_alarm_high;
    const float step = temperature ? 0.0027f : 0.0020f;
    QVERIFY2(qAbs(back - decoded) <= step, qPrintable(QString::number(double(back))));
}

void LoggerConfigTest::calibration_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<float>("temperature");
    QTest::addColumn<float>("humidity");

    // The bytes are stored inverted and count tenths, so erased flash (0xFF) means an offset of
    // zero.
    QTest::newRow("erased") << QByteArray(10, char(0xFF)) << 0.0f << 0.0f;
    QTest::newRow("one copy off") << bytes({0xFE, 0xFE, 0xFE, 0xFE, 0x00}) << 0.1f << 0.1f;
    QTest::newRow("first copy off") << bytes({0x00, 0xFE, 0xFE, 0xFE, 0xFE}) << 0.1f << 0.1f;
    // Four of the five copies must agree. Three equal ones are not enough, and the offset falls
    // back to zero.
    QTest::newRow("three against two") << bytes({0xFE, 0xFE, 0xFE, 0xF0, 0xF0}) << 0.0f << 0.0f;
    QTest::newRow("+1.2 C") << QByteArray(5, char(~0x0C)) << 1.2f << 1.2f;
    QTest::newRow("13 is no temperature offset") << QByteArray(5, char(~0x0D)) << 0.0f << 1.3f;
    // The two decoders read negative values differently. Inverted back, the byte is 0xFE:
    // temperature takes its complement, 1, as -0.1, while humidity takes it as a two's complement
    // number, -2, giving -0.2.
    QTest::newRow("-0.1 C") << QByteArray(5, char(~0xFE)) << -0.1f << -0.2f;
    QTest::newRow("-1.2 C") << QByteArray(5, char(~0xF3)) << -1.2f << -1.3f;
    // Temperature accepts at most 12 tenths either way. The complement of 0xF2 is 13, so it yields
    // zero, while humidity reads -14 tenths.
    QTest::newRow("0xF2 is no temperature offset") << QByteArray(5, char(~0xF2)) << 0.0f << -1.4f;
    // 0x9A is -102 in two's complement and is refused, whereas 0x9C, which is -100, is still
    // accepted as -10.0.
    QTest::newRow("-102 is no humidity offset") << QByteArray(5, char(~0x9A)) << 0.0f << 0.0f;
    QTest::newRow("+2.0 %RH") << QByteArray(5, char(~0x14)) << 0.0f << 2.0f;
    QTest::newRow("-10.0 %RH") << QByteArray(5, char(~0x9C)) << 0.0f << -10.0f;
    QTest::newRow("only the first five bytes count")
        << bytes({~0x14, ~0x14, ~0x14, ~0x14, ~0x14, 0, 0, 0, 0, 0}) << 0.0f << 2.0f;
    // Two matching copies cannot make up the needed four, so both offsets are zero.
    QTest::newRow("short read") << bytes({~0x14, ~0x14}) << 0.0f << 0.0f;
}

void LoggerConfigTest::calibration()
{
    QFETCH(QByteArray, stored);
    QFETCH(float, temperature);
    QFETCH(float, humidity);
    QCOMPARE(decodeTempCalibration(stored), temperature);
    QCOMPARE(decodeHumiCalibration(stored), humidity);
}

void LoggerConfigTest::targetId_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("shown");

    QTest::newRow("short, padded") << QStringLiteral("Fridge 3") << QByteArray("Fridge 3") + QByteArray(8, '\0')
                                   << QStringLiteral("Fridge 3");
    QTest::newRow("exactly 16") << QStringLiteral("0123456789ABCDEF") << QByteArray("0123456789ABCDEF")
                                << QStringLiteral("0123456789ABCDEF");
    QTest::newRow("20 characters cut") << QStringLiteral("0123456789ABCDEFGHIJ") << QByteArray("0123456789ABCDEF")
                                       << QStringLiteral("0123456789ABCDEF");
    QTest::newRow("empty") << QString() << QByteArray(16, '\0') << QString();
    // Eight two-byte characters fill the 16 bytes exactly.
    QTest::newRow("umlauts") << QStringLiteral("\u00e4\u00f6\u00fc\u00e4\u00f6\u00fc\u00e4\u00f6\u00fc")
                             << QStringLiteral("\u00e4\u00f6\u00fc\u00e4\u00f6\u00fc\u00e4\u00f6").toUtf8()
                             << QStringLiteral("\u00e4\u00f6\u00fc\u00e4\u00f6\u00fc\u00e4\u00f6");
    // The cut is at 16 bytes even inside a character, as the logger has always been written.
    QTest::newRow("cut inside a character")
        << QStringLiteral("012345678901234\u00e4") << QByteArray("012345678901234\xc3")
        << QStringLiteral("012345678901234\ufffd");
}

void LoggerConfigTest::targetId()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, stored);
    QFETCH(QString, shown);

    LoggerConfig c;
    c.target_id = targetIdFromText(name);
    // Going through the encoder checks the padding and the cut at 16 bytes as they reach the
    // image, not just in the record.
    QCOMPARE(encodeConfigImage(c).mid(0x40, 16), stored);
    // The text stops before the zero padding. A lone 0xC3 left by a cut is half a UTF-8 character
    // and shows as U+FFFD.
    QCOMPARE(targetIdText(c), shown);
}

void LoggerConfigTest::bcdEncodeMasksTheFields()
{
    // A Wednesday.
    const QDateTime when(QDate(2014, 12, 31), QTime(23, 59, 58));
    const RtcTime t = rtcTimeFromDateTime(when);
    QVERIFY(t == (RtcTime{0x14, 0x12, 0x31, 3, 0x23, 0x59, 0x58, 0}));
    // Weekdays run from Monday = 1, so this Sunday is 7 and not 0.
    QCOMPARE(rtcTimeFromDateTime(QDateTime(QDate(2023, 1, 1), QTime(0, 0, 0))).weekday, uint8_t(7));

    RtcAlarm alarm{0, 0, 0, 0, 0, 0, 1, 0x24, 0};
    // An alarm has no year; the date only supplies month, day and weekday. The last three fields
    // must keep the values they had before the call.
    setAlarmDateTime(alarm, QDateTime(QDate(1900, 2, 9), QTime(8, 7, 6)));
    QVERIFY(alarm == (RtcAlarm{0x02, 0x09, 5, 0x08, 0x07, 0x06, 1, 0x24, 0}));

    QCOMPARE(toBcd(59), uint8_t(0x59));
    QCOMPARE(toBcd(7), uint8_t(0x07));
}

void LoggerConfigTest::bcdDecode_data()
{
    QTest::addColumn<QByteArray>("fields"); // year, month, day, hour, min, sec
    QTest::addColumn<QDateTime>("expected");

    QTest::newRow("plain") << bytes({0x14, 0x12, 0x31, 0x23, 0x59, 0x58})
                           << QDateTime(QDate(2014, 12, 31), QTime(23, 59, 58));
    // Flag bits above the BCD digits are dropped: 0xF1 becomes month 0x11, 0xC5 day 0x05, 0xD3
    // hour 0x13, and minutes and seconds lose their top bit.
    QTest::newRow("high bits masked off") << bytes({0x24, 0xF1, 0xC5, 0xD3, 0x80 | 0x45, 0x80 | 0x30})
                                          << QDateTime(QDate(2024, 11, 5), QTime(13, 45, 30));
    // 0x13 survives the masking as month 13, so the date is rejected as invalid and not rolled
    // over into the next year.
    QTest::newRow("month 13") << bytes({0x24, 0x13, 0x01, 0x00, 0x00, 0x00}) << QDateTime();
    QTest::newRow("hour 24") << bytes({0x24, 0x01, 0x01, 0x24, 0x00, 0x00}) << QDateTime();
    QTest::newRow("erased") << bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}) << QDateTime();
}

void LoggerConfigTest::bcdDecode()
{
    QFETCH(QByteArray, fields);
    QFETCH(QDateTime, expected);

    RtcTime t;
    t.year = at(fields, 0);
    t.month = at(fields, 1);
    t.day = at(fields, 2);
    t.hour = at(fields, 3);
    t.min = at(fields, 4);
    t.sec = at(fields, 5);
    QCOMPARE(loggerDateTime(t), expected);

    // The same fields must give the same moment through the alarm path, with the year, which an
    // alarm lacks, borrowed from the clock.
    RtcAlarm a;
    a.month = t.month;
    a.day = t.day;
    a.hour = t.hour;
    a.min = t.min;
    a.sec = t.sec;
    QCOMPARE(alarmDateTime(a, loggerYear(t)), expected);
}

void LoggerConfigTest::printConfigurationLabels()
{
    LoggerConfig c = sampleRecord();
    c.shock_buffer_size = 64.0f;
    // -10.5 is exact in binary, so the printed text does not depend on rounding.
    c.temp_alarm_low = -10.5f;

    const QStringList capturedMessages = debugLinesOf([&] { printConfiguration(c); });

    // The order and spacing of the lines count too. BCD fields are printed as plain decimal bytes,
    // so hour 0x23 appears as 35. The name is printed with its zero padding, here 8 null
    // characters after "Fridge 3", unlike the text from targetIdText.
    const QStringList expected = {
        "power_on_status = 1",
        "target_rev_id = 90",
        "passwd_enable = 0",
        "empty = 119",
        "logging_start = 1",
        "mask_log_type = 7",
        "mask_temp_humi_alarm = 15",
        "rtc_time.year  = 20",
        "rtc_time.month = 18",
        "rtc_time.day = 49",
        "rtc_time.weekday = 3",
        "rtc_time.hour = 35",
        "rtc_time.min = 89",
        "rtc_time.sec = 88",
        "rtc_time.calib = 0",
        "log_start_time.month = 1",
        "log_start_time.day = 2",
        "log_start_time.weekday = 4",
        "log_start_time.hour = 5",
        "log_start_time.min = 6",
        "log_start_time.sec = 7",
        "log_start_time.no_of_alarms = 9",
        "log_start_time.alarm_mask = 9",
        "log_start_time.chime = 9",
        "alarm_time.month = 17",
        "alarm_time.day = 18",
        "alarm_time.weekday = 5",
        "alarm_time.hour = 19",
        "alarm_time.min = 20",
        "alarm_time.sec = 21",
        "alarm_time.no_of_alarms = 0",
        "alarm_time.alarm_mask = 3",
        "alarm_time.chime = 1",
        "temp_alarm_low = -10.5",
        "temp_alarm_high = 25",
        "humi_alarm_low = 20",
        "humi_alarm_high = 50",
        "shock_buffer_size = 64",
        QStringLiteral("target_id = Fridge 3") + QString(8, QChar(0)),
        "target_password =         ",
        "alarm_interval_high = 65507",
        "alarm_interval_Low = 40000",
    };
    QCOMPARE(capturedMessages, expected);
}

// Runs with a core application only, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(LoggerConfigTest)
#include "tst_loggerconfig.moc"
