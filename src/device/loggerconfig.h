#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>

#include "device/flashmap.h"

// The logger clock as the configuration record holds it; every field packed BCD except weekday.
struct RtcTime
{
    uint8_t year = 0;
    uint8_t month = 0;
    uint8_t day = 0;
    uint8_t weekday = 0;
    uint8_t hour = 0;
    uint8_t min = 0;
    uint8_t sec = 0;
    uint8_t calib = 0;

    bool operator==(const RtcTime &other) const;
    bool operator!=(const RtcTime &other) const { return !(*this == other); }
};

// A clock alarm: the start time of logging, or the logging-interval alarm.
struct RtcAlarm
{
    uint8_t month = 0;
    uint8_t day = 0;
    uint8_t weekday = 0;
    uint8_t hour = 0;
    uint8_t min = 0;
    uint8_t sec = 0;
    uint8_t no_of_alarms = 0;
    uint8_t alarm_mask = 0;
    uint8_t chime = 0;

    bool operator==(const RtcAlarm &other) const;
    bool operator!=(const RtcAlarm &other) const { return !(*this == other); }
};

using ShockSettings = std::array<uint8_t, 20>;

// The accelerometer block the logger expects; only bytes 7 and 14 ever change.
constexpr ShockSettings DefaultShockSettings = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00,
                                                0x70, 0x00, 0x00, 0x00, 0x0C, 0x08, 0x00, 0x00, 0x0B, 0x9F};

// The logger's settings as it stores them in the first bytes of its flash.
struct LoggerConfig
{
    uint8_t power_on_status = 0;
    uint8_t target_rev_id = 0;
    uint8_t passwd_enable = 0;
    uint8_t empty = 0;
    uint8_t logging_start = 0;
    uint8_t mask_log_type = 0;
    uint8_t mask_temp_humi_alarm = 0;
    RtcTime rtc_time;
    RtcAlarm log_start_time;
    RtcAlarm alarm_time;
    float temp_alarm_low = 0.0f;
    float temp_alarm_high = 0.0f;
    float humi_alarm_low = 0.0f;
    float humi_alarm_high = 0.0f;
    float shock_buffer_size = 0.0f;
    ShockSettings shock_settings = DefaultShockSettings;
    std::array<uint8_t, 16> target_id{};
    std::array<uint8_t, 8> target_password{};
    int32_t alarm_interval_high = 0;
    int32_t alarm_interval_Low = 0;

    bool operator==(const LoggerConfig &other) const;
    bool operator!=(const LoggerConfig &other) const { return !(*this == other); }
};

namespace ConfigImage {
constexpr int Size = FlashMap::ConfigImageSize; // bytes 0x00..0x5B
constexpr int FirstReportBytes = 59; // image bytes 0..58 go in the first report
constexpr int SecondReportOffset = 0x40; // image bytes 64..91 go in the second report
constexpr int SecondReportBytes = 28;
constexpr int ShockThreshByte = 7;
constexpr int ShockBandwidthByte = 14;
} // namespace ConfigImage

// Values the application always writes.
constexpr float WrittenShockBufferSize = 64.0f;
constexpr int32_t WrittenAlarmIntervalHigh = 65507;
constexpr int32_t WrittenAlarmIntervalLow = 40000;
constexpr uint8_t BlankPasswordByte = 0x20;

// Record -> image bytes 0x00..0x5B (bytes 0x3B..0x3F are 0xFF). Bytes 1 and 3 are always 0x00,
// the trailing fields of log_start_time are not stored, the interval fields keep their low 16 bits.
QByteArray encodeConfigImage(const LoggerConfig &config);

// Image (as read from flash address 0x00, at least 92 bytes; missing bytes count as erased) -> record.
// The thresholds are decoded with the calibration offsets of the logger the image came from.
LoggerConfig decodeConfigImage(const QByteArray &image, float tempCalibration, float humiCalibration);

// An erased image: all of its first 16 bytes are 0xFF. It is never decoded.
bool isErasedConfigImage(const QByteArray &image);

// Threshold <-> raw sensor word. Encode takes the value with the calibration offset already
// subtracted; decode adds the offset back.
uint16_t encodeTemperatureThreshold(float celsius);
float decodeTemperatureThreshold(uint16_t raw, float tempCalibration);
uint16_t encodeHumidityThreshold(float percent);
float decodeHumidityThreshold(uint16_t raw, float humiCalibration);

// Packed BCD: two decimal digits, tens in the high nibble.
uint8_t toBcd(int value);
// The tens digit is masked with tensMask (0x1 month, 0x3 day and hour, 0x7 minute and second, 0xF year).
int fromBcd(uint8_t bcd, uint8_t tensMask = 0xF);

// Date-time -> clock fields, with the register masks; calib is 0.
RtcTime rtcTimeFromDateTime(const QDateTime &dateTime);
// Sets month, day, weekday, hour, min and sec only; the trailing three fields are left as they are.
void setAlarmDateTime(RtcAlarm &alarm, const QDateTime &dateTime);

// Clock fields -> date-time; invalid when the fields do not form a date and a time.
int loggerYear(const RtcTime &time);
QDateTime loggerDateTime(const RtcTime &time);
QDateTime alarmDateTime(const RtcAlarm &alarm, int year);
// The record's logging start and interval mask times, in the year of its clock.
QDateTime loggingStartDateTime(const LoggerConfig &config);
QDateTime intervalMaskDateTime(const LoggerConfig &config);
// Decoding of packed BCD fields with the masks; invalid when they form no date-time.
QDateTime bcdDateTime(int year, uint8_t month, uint8_t day, uint8_t hour, uint8_t min, uint8_t sec);

// Device name <-> target_id: the first 16 UTF-8 bytes, padded with 0x00; read up to the first 0x00.
std::array<uint8_t, 16> targetIdFromText(const QString &name);
QString targetIdText(const LoggerConfig &config);

// The diagnostic dump, one debug line per field.
void printConfiguration(const LoggerConfig &config);
