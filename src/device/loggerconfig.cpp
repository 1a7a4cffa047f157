/*
 * Converts the logger's settings between a LoggerConfig record and the 92-byte image at the bottom
 * of its flash, and between the packed BCD clock fields of that record and Qt date-times. Encoding
 * and decoding share one table of image offsets, so a changed offset moves a field in both
 * directions at once. Thresholds pass through the sensor conversion formulas, and decoding adds
 * the calibration offsets on the way. Test an image with isErasedConfigImage before decoding it,
 * since the decoder turns whatever bytes it gets, even missing ones, into a record.
 */
#include "device/loggerconfig.h"

#include <QDebug>

#include <cmath>

namespace {

// Image offsets.
constexpr int PowerOnStatus = 0x00;
constexpr int TargetRevId = 0x01;
constexpr int PasswdEnable = 0x02;
constexpr int Empty = 0x03;
constexpr int LoggingStart = 0x04;
constexpr int MaskLogType = 0x05;
constexpr int MaskTempHumiAlarm = 0x06;
// The clock takes eight bytes, the logging start six and the interval alarm nine: 0x07 + 8 = 0x0F,
// 0x0F + 6 = 0x15, 0x15 + 9 = 0x1E. The blocks touch, so none can grow without overwriting the
// next.
constexpr int RtcTimeAt = 0x07;
constexpr int LogStartTimeAt = 0x0F;
constexpr int AlarmTimeAt = 0x15;
// The four thresholds are two-byte words, hence the steps of two.
constexpr int TempAlarmLow = 0x1E;
constexpr int TempAlarmHigh = 0x20;
constexpr int HumiAlarmLow = 0x22;
constexpr int HumiAlarmHigh = 0x24;
constexpr int ShockBufferSize = 0x26;
// Twenty bytes, up to 0x3A; no field is assigned between there and TargetId.
constexpr int ShockSettingsAt = 0x27;
constexpr int TargetId = 0x40;
constexpr int TargetPassword = 0x50;
// The two interval words end at 0x5B, the last byte that ConfigImage::Size allows.
constexpr int AlarmIntervalHigh = 0x58;
constexpr int AlarmIntervalLow = 0x5A;

// Sensor conversion constants, the same the samples use.
constexpr double TempSpan = 175.72;
constexpr double TempOffset = 46.85;
constexpr double HumiSpan = 125.0;
constexpr double HumiOffset = 6.0;
constexpr double FullScale = 65536.0;

// Truncation toward zero, keeping the low 16 bits. Values far outside any sensor word
// (or not a number) would make the integer conversion undefined, so they become 0.
uint16_t truncatedLow16(double value)
{
    // The test is negated because a comparison with NaN is false, so NaN ends up here too. Values
    // that pass are wrapped, not clamped: -1.5 becomes -1 and gives 0xFFFF, while 65536.0 gives 0.
    if (!(std::fabs(value) < 2147483647.0))
        return 0;
    return static_cast<uint16_t>(static_cast<int32_t>(std::trunc(value)) & 0xFFFF);
}

// Low byte first: 40000 is 0x9C40 and is stored as 0x40, 0x9C. The image must already reach index
// at + 1.
void putWord(QByteArray &image, int at, uint32_t value)
{
    image[at] = static_cast<char>(value & 0xFF);
    image[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// Keeps only a reference, so the image has to outlive the reader.
class ImageReader
{
public:
    explicit ImageReader(const QByteArray &image) : image(image) {}

    // Bytes the read did not deliver count as erased flash.
    uint8_t byte(int at) const { return at < image.size() ? static_cast<uint8_t>(image.at(at)) : 0xFF; }
    // A word wholly beyond the end reads as 0xFFFF; one cut in half gets 0xFF as its high byte.
    uint16_t word(int at) const { return static_cast<uint16_t>(byte(at) | (byte(at + 1) << 8)); }

private:
    const QByteArray &image;
};

} // namespace

bool RtcTime::operator==(const RtcTime &o) const
{
    return year == o.year && month == o.month && day == o.day && weekday == o.weekday && hour == o.hour && min == o.min
           && sec == o.sec && calib == o.calib;
}

bool RtcAlarm::operator==(const RtcAlarm &o) const
{
    return month == o.month && day == o.day && weekday == o.weekday && hour == o.hour && min == o.min && sec == o.sec
           && no_of_alarms == o.no_of_alarms && alarm_mask == o.alarm_mask && chime == o.chime;
}

// Floats are compared exactly, so a record that went through an image can differ from its source:
// a threshold of 25 °C comes back as about 24.997.
bool LoggerConfig::operator==(const LoggerConfig &o) const
{
    return power_on_status == o.power_on_status && target_rev_id == o.target_rev_id && passwd_enable == o.passwd_enable
           && empty == o.empty && logging_start == o.logging_start && mask_log_type == o.mask_log_type
           && mask_temp_humi_alarm == o.mask_temp_humi_alarm && rtc_time == o.rtc_time
           && log_start_time == o.log_start_time && alarm_time == o.alarm_time && temp_alarm_low == o.temp_alarm_low
           && temp_alarm_high == o.temp_alarm_high && humi_alarm_low == o.humi_alarm_low
           && humi_alarm_high == o.humi_alarm_high && shock_buffer_size == o.shock_buffer_size
           && shock_settings == o.shock_settings && target_id == o.target_id && target_password == o.target_password
           && alarm_interval_high == o.alarm_interval_high && alarm_interval_Low == o.alarm_interval_Low;
}

// Inverts the sensor formula and drops the fraction: 25 °C gives 71.85 / 175.72 * 65536 =
// 26796.96, stored as 26796.
uint16_t encodeTemperatureThreshold(float celsius)
{
    return truncatedLow16((double(celsius) + TempOffset) / TempSpan * FullScale);
}

float decodeTemperatureThreshold(uint16_t raw, float tempCalibration)
{
    return static_cast<float>(raw * TempSpan / FullScale - TempOffset + tempCalibration);
}

// Same scheme with the humidity constants: 50 % gives 56 / 125 * 65536 = 29360.1, stored as 29360.
uint16_t encodeHumidityThreshold(float percent)
{
    return truncatedLow16((double(percent) + HumiOffset) / HumiSpan * FullScale);
}

float decodeHumidityThreshold(uint16_t raw, float humiCalibration)
{
    return static_cast<float>(raw * HumiSpan / FullScale - HumiOffset + humiCalibration);
}

// Applies no calibration itself: the record must come with the offsets already taken off its
// thresholds, whereas decodeConfigImage returns thresholds with the offsets added. Passing a
// decoded record straight back would therefore shift them by the offset.
QByteArray encodeConfigImage(const LoggerConfig &c)
{
    // Filling with 0xFF first gives the unassigned bytes before TargetId their erased value.
    QByteArray image(ConfigImage::Size, char(0xFF));
    auto put = [&image](int at, uint8_t value) { image[at] = static_cast<char>(value); };

    put(PowerOnStatus, c.power_on_status);
    // The record's own target_rev_id is ignored, so a revision read from a logger is not written
    // back.
    put(TargetRevId, 0x00);
    put(PasswdEnable, c.passwd_enable);
    put(Empty, 0x00);
    put(LoggingStart, c.logging_start);
    put(MaskLogType, c.mask_log_type);
    put(MaskTempHumiAlarm, c.mask_temp_humi_alarm);

    const uint8_t rtc[8] = {c.rtc_time.year, c.rtc_time.month, c.rtc_time.day, c.rtc_time.weekday,
                            c.rtc_time.hour, c.rtc_time.min,   c.rtc_time.sec, c.rtc_time.calib};
    for (int i = 0; i < 8; ++i)
        put(RtcTimeAt + i, rtc[i]);

    // The image has no year for either alarm; the readers at the end of this file borrow the
    // clock's year.
    const RtcAlarm &s = c.log_start_time;
    const uint8_t start[6] = {s.month, s.day, s.weekday, s.hour, s.min, s.sec};
    for (int i = 0; i < 6; ++i)
        put(LogStartTimeAt + i, start[i]);

    const RtcAlarm &a = c.alarm_time;
    const uint8_t alarm[9] = {a.month, a.day, a.weekday, a.hour, a.min, a.sec, a.no_of_alarms, a.alarm_mask, a.chime};
    for (int i = 0; i < 9; ++i)
        put(AlarmTimeAt + i, alarm[i]);

    putWord(image, TempAlarmLow, encodeTemperatureThreshold(c.temp_alarm_low));
    putWord(image, TempAlarmHigh, encodeTemperatureThreshold(c.temp_alarm_high));
    putWord(image, HumiAlarmLow, encodeHumidityThreshold(c.humi_alarm_low));
    putWord(image, HumiAlarmHigh, encodeHumidityThreshold(c.humi_alarm_high));

    // One byte on the logger: the integer part, low 8 bits.
    put(ShockBufferSize, static_cast<uint8_t>(truncatedLow16(c.shock_buffer_size) & 0xFF));
    for (int i = 0; i < int(c.shock_settings.size()); ++i)
        put(ShockSettingsAt + i, c.shock_settings[i]);

    for (int i = 0; i < int(c.target_id.size()); ++i)
        put(TargetId + i, c.target_id[i]);
    for (int i = 0; i < int(c.target_password.size()); ++i)
        put(TargetPassword + i, c.target_password[i]);

    // The cast makes the shift in putWord work on an unsigned value; an interval of 65536 would be
    // stored as 0.
    putWord(image, AlarmIntervalHigh, static_cast<uint32_t>(c.alarm_interval_high));
    putWord(image, AlarmIntervalLow, static_cast<uint32_t>(c.alarm_interval_Low));
    return image;
}

// Never fails: a short or empty image still gives a full record, with 0xFF in place of the absent
// bytes.
LoggerConfig decodeConfigImage(const QByteArray &image, float tempCalibration, float humiCalibration)
{
    const ImageReader in(image);
    LoggerConfig c;

    c.power_on_status = in.byte(PowerOnStatus);
    c.target_rev_id = in.byte(TargetRevId);
    // The password is not taken from the image: this flag is cleared here and target_password is
    // filled with blanks below, whatever the bytes say.
    c.passwd_enable = 0;
    c.empty = in.byte(Empty);
    c.logging_start = in.byte(LoggingStart);
    c.mask_log_type = in.byte(MaskLogType);
    c.mask_temp_humi_alarm = in.byte(MaskTempHumiAlarm);

    c.rtc_time.year = in.byte(RtcTimeAt + 0);
    c.rtc_time.month = in.byte(RtcTimeAt + 1);
    c.rtc_time.day = in.byte(RtcTimeAt + 2);
    c.rtc_time.weekday = in.byte(RtcTimeAt + 3);
    c.rtc_time.hour = in.byte(RtcTimeAt + 4);
    c.rtc_time.min = in.byte(RtcTimeAt + 5);
    c.rtc_time.sec = in.byte(RtcTimeAt + 6);
    c.rtc_time.calib = in.byte(RtcTimeAt + 7);

    c.log_start_time.month = in.byte(LogStartTimeAt + 0);
    c.log_start_time.day = in.byte(LogStartTimeAt + 1);
    c.log_start_time.weekday = in.byte(LogStartTimeAt + 2);
    c.log_start_time.hour = in.byte(LogStartTimeAt + 3);
    c.log_start_time.min = in.byte(LogStartTimeAt + 4);
    c.log_start_time.sec = in.byte(LogStartTimeAt + 5);
    // Not stored by the logger.
    c.log_start_time.no_of_alarms = 1;
    // These fixed values do not reach an image, but they do count when two records are compared.
    c.log_start_time.alarm_mask = 0x24;
    c.log_start_time.chime = 0;

    c.alarm_time.month = in.byte(AlarmTimeAt + 0);
    c.alarm_time.day = in.byte(AlarmTimeAt + 1);
    c.alarm_time.weekday = in.byte(AlarmTimeAt + 2);
    c.alarm_time.hour = in.byte(AlarmTimeAt + 3);
    c.alarm_time.min = in.byte(AlarmTimeAt + 4);
    c.alarm_time.sec = in.byte(AlarmTimeAt + 5);
    c.alarm_time.no_of_alarms = in.byte(AlarmTimeAt + 6);
    c.alarm_time.alarm_mask = in.byte(AlarmTimeAt + 7);
    c.alarm_time.chime = in.byte(AlarmTimeAt + 8);

    c.temp_alarm_low = decodeTemperatureThreshold(in.word(TempAlarmLow), tempCalibration);
    c.temp_alarm_high = decodeTemperatureThreshold(in.word(TempAlarmHigh), tempCalibration);
    c.humi_alarm_low = decodeHumidityThreshold(in.word(HumiAlarmLow), humiCalibration);
    c.humi_alarm_high = decodeHumidityThreshold(in.word(HumiAlarmHigh), humiCalibration);

    c.shock_buffer_size = static_cast<float>(in.byte(ShockBufferSize));
    // The defaults must go in before the threshold byte, or they would overwrite the value read
    // from the image.
    c.shock_settings = DefaultShockSettings;
    c.shock_settings[ConfigImage::ShockThreshByte] = in.byte(ShockSettingsAt + ConfigImage::ShockThreshByte);

    for (int i = 0; i < int(c.target_id.size()); ++i)
        c.target_id[i] = in.byte(TargetId + i);
    c.target_password.fill(BlankPasswordByte);

    // The words are unsigned, so a decoded interval lies in 0..65535 although the field is a
    // signed 32-bit integer.
    c.alarm_interval_high = in.word(AlarmIntervalHigh);
    c.alarm_interval_Low = in.word(AlarmIntervalLow);
    return c;
}

// Missing bytes count as 0xFF, so an empty read is also reported as erased. An image from
// encodeConfigImage never is, because its bytes 1 and 3 are 0x00.
bool isErasedConfigImage(const QByteArray &image)
{
    const ImageReader in(image);
    for (int i = 0; i < 16; ++i) {
        if (in.byte(i) != 0xFF)
            return false;
    }
    return true;
}

// Only the last two decimal digits survive: 59 gives 0x59 and 124 gives 0x24.
uint8_t toBcd(int value)
{
    // In C++ the remainder of a negative number is negative; adding 100 and reducing again brings
    // it into 0..99, so -1 becomes 99.
    const int v = ((value % 100) + 100) % 100;
    return static_cast<uint8_t>(((v / 10) << 4) | (v % 10));
}

// The mask removes register bits that are not part of the tens digit: 0x92 with mask 0x1 gives 12.
// The units digit is not checked, so 0x0F gives 15.
int fromBcd(uint8_t bcd, uint8_t tensMask)
{
    return 10 * ((bcd >> 4) & tensMask) + (bcd & 0x0F);
}

RtcTime rtcTimeFromDateTime(const QDateTime &dateTime)
{
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    RtcTime t;
    // The century is implied: 2024 is kept as 0x24, and loggerYear adds the 2000 back.
    t.year = toBcd(date.year() - 2000);
    t.month = toBcd(date.month()) & 0x1F;
    t.day = toBcd(date.day()) & 0x3F;
    // Qt counts Monday as 1 and Sunday as 7, which fits in three bits without BCD.
    t.weekday = static_cast<uint8_t>(date.dayOfWeek() & 0x07);
    t.hour = toBcd(time.hour()) & 0x3F;
    t.min = toBcd(time.minute()) & 0x7F;
    t.sec = toBcd(time.second()) & 0x7F;
    t.calib = 0;
    return t;
}

// Goes through rtcTimeFromDateTime so that alarms and clock share the same encoding; the year is
// dropped because an alarm has no field for it.
void setAlarmDateTime(RtcAlarm &alarm, const QDateTime &dateTime)
{
    const RtcTime t = rtcTimeFromDateTime(dateTime);
    alarm.month = t.month;
    alarm.day = t.day;
    alarm.weekday = t.weekday;
    alarm.hour = t.hour;
    alarm.min = t.min;
    alarm.sec = t.sec;
}

int loggerYear(const RtcTime &time)
{
    return 2000 + fromBcd(time.year, 0xF);
}

// The year is a plain number, the other fields are BCD. Erased fields are rejected by the validity
// check: a month of 0xFF decodes to 10 + 15 = 25.
QDateTime bcdDateTime(int year, uint8_t month, uint8_t day, uint8_t hour, uint8_t min, uint8_t sec)
{
    const QDate date(year, fromBcd(month, 0x1), fromBcd(day, 0x3));
    const QTime time(fromBcd(hour, 0x3), fromBcd(min, 0x7), fromBcd(sec, 0x7));
    // QDateTime would turn an invalid time into midnight.
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time);
}

QDateTime loggerDateTime(const RtcTime &t)
{
    return bcdDateTime(loggerYear(t), t.month, t.day, t.hour, t.min, t.sec);
}

// The caller's year decides validity as well: an alarm on 29 February is valid for 2024 but not
// for 2023.
QDateTime alarmDateTime(const RtcAlarm &a, int year)
{
    return bcdDateTime(year, a.month, a.day, a.hour, a.min, a.sec);
}

// The limit counts bytes, not characters. A name of 16 bytes or more fills the array and leaves no
// terminating zero.
std::array<uint8_t, 16> targetIdFromText(const QString &name)
{
    std::array<uint8_t, 16> id{};
    const QByteArray utf8 = name.toUtf8();
    for (int i = 0; i < int(id.size()) && i < utf8.size(); ++i)
        id[i] = static_cast<uint8_t>(utf8.at(i));
    return id;
}

// Bounding the scan by the array size is what handles a name that fills all 16 bytes.
QString targetIdText(const LoggerConfig &config)
{
    const char *bytes = reinterpret_cast<const char *>(config.target_id.data());
    int length = 0;
    while (length < int(config.target_id.size()) && bytes[length] != '\0')
        ++length;
    return QString::fromUtf8(bytes, length);
}

// Bytes are shown in decimal, BCD fields included, so a minute of 59, held as 0x59, appears as 89.
void printConfiguration(const LoggerConfig &c)
{
    auto line = [](const char *label, auto value) { qDebug().nospace().noquote() << label << value; };
    auto byteLine = [&line](const char *label, uint8_t value) { line(label, int(value)); };

    byteLine("power_on_status = ", c.power_on_status);
    byteLine("target_rev_id = ", c.target_rev_id);
    byteLine("passwd_enable = ", c.passwd_enable);
    byteLine("empty = ", c.empty);
    byteLine("logging_start = ", c.logging_start);
    byteLine("mask_log_type = ", c.mask_log_type);
    byteLine("mask_temp_humi_alarm = ", c.mask_temp_humi_alarm);

    byteLine("rtc_time.year  = ", c.rtc_time.year);
    byteLine("rtc_time.month = ", c.rtc_time.month);
    byteLine("rtc_time.day = ", c.rtc_time.day);
    byteLine("rtc_time.weekday = ", c.rtc_time.weekday);
    byteLine("rtc_time.hour = ", c.rtc_time.hour);
    byteLine("rtc_time.min = ", c.rtc_time.min);
    byteLine("rtc_time.sec = ", c.rtc_time.sec);
    byteLine("rtc_time.calib = ", c.rtc_time.calib);

    byteLine("log_start_time.month = ", c.log_start_time.month);
    byteLine("log_start_time.day = ", c.log_start_time.day);
    byteLine("log_start_time.weekday = ", c.log_start_time.weekday);
    byteLine("log_start_time.hour = ", c.log_start_time.hour);
    byteLine("log_start_time.min = ", c.log_start_time.min);
    byteLine("log_start_time.sec = ", c.log_start_time.sec);
    byteLine("log_start_time.no_of_alarms = ", c.log_start_time.no_of_alarms);
    byteLine("log_start_time.alarm_mask = ", c.log_start_time.alarm_mask);
    byteLine("log_start_time.chime = ", c.log_start_time.chime);

    byteLine("alarm_time.month = ", c.alarm_time.month);
    byteLine("alarm_time.day = ", c.alarm_time.day);
    byteLine("alarm_time.weekday = ", c.alarm_time.weekday);
    byteLine("alarm_time.hour = ", c.alarm_time.hour);
    byteLine("alarm_time.min = ", c.alarm_time.min);
    byteLine("alarm_time.sec = ", c.alarm_time.sec);
    byteLine("alarm_time.no_of_alarms = ", c.alarm_time.no_of_alarms);
    byteLine("alarm_time.alarm_mask = ", c.alarm_time.alarm_mask);
    byteLine("alarm_time.chime = ", c.alarm_time.chime);

    line("temp_alarm_low = ", c.temp_alarm_low);
    line("temp_alarm_high = ", c.temp_alarm_high);
    line("humi_alarm_low = ", c.humi_alarm_low);
    line("humi_alarm_high = ", c.humi_alarm_high);
    line("shock_buffer_size = ", c.shock_buffer_size);

    // The explicit length takes in the zero padding too, unlike targetIdText.
    line("target_id = ",
         QString::fromUtf8(reinterpret_cast<const char *>(c.target_id.data()), int(c.target_id.size())));
    line("target_password = ",
         QString::fromUtf8(reinterpret_cast<const char *>(c.target_password.data()), int(c.target_password.size())));
    line("alarm_interval_high = ", c.alarm_interval_high);
    line("alarm_interval_Low = ", c.alarm_interval_Low);
}

// A clock year of 0x24 with a start of month 0x03, day 0x15 gives 15 March 2024; the result is
// invalid if the stored fields form no date-time.
QDateTime loggingStartDateTime(const LoggerConfig &config)
{
    return alarmDateTime(config.log_start_time, loggerYear(config.rtc_time));
}

QDateTime intervalMaskDateTime(const LoggerConfig &config)
{
    return alarmDateTime(config.alarm_time, loggerYear(config.rtc_time));
}
