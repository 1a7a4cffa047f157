/*
 * Converts between the bit masks and thresholds of a logger's record and the settings that the
 * configuration page shows. The page's settings are mostly combo indices, where 0 means "disabled"
 * for an alarm, so the tables and item lists here must keep their order. pageConfigurationOf does
 * the whole conversion from a record, with alarmIndicesOf supplying the thresholds. A
 * temperature-only model overrides the logging and humidity alarm settings wherever a model code
 * is passed.
 */
#include "config/configuration.h"

#include "config/alarmscales.h"
#include "device/loggerconfig.h"

#include <QCoreApplication>

#include <iterator>

namespace {
// Indexed by the interval setting: new entries change the meaning of stored indices unless they go
// at the end, and IntervalIndices in pageConfigurationOf has to match the length.
constexpr int IntervalSeconds[] = {1, 10, 30, 60, 600, 1800, 3600};
constexpr int DisplayWindowSizes[] = {-1, 5, 10, 50, 100};
} // namespace

// Alarm thresholds are compared as indices, which stand for the same temperature only in the same
// unit; `fahrenheit` is therefore part of the comparison.
bool Configuration::operator==(const Configuration &o) const
{
    return deviceId == o.deviceId && loggingStart == o.loggingStart && loggingStartTime == o.loggingStartTime
           && loggingInterval == o.loggingInterval && loggingIntervalMaskTime == o.loggingIntervalMaskTime
           && temperatureLoggingEnable == o.temperatureLoggingEnable
           && temperatureAlarmThresholdHigh == o.temperatureAlarmThresholdHigh
           && temperatureAlarmThresholdLow == o.temperatureAlarmThresholdLow
           && humidityLoggingEnable == o.humidityLoggingEnable
           && humidityAlarmThresholdHigh == o.humidityAlarmThresholdHigh
           && humidityAlarmThresholdLow == o.humidityAlarmThresholdLow && fahrenheit == o.fahrenheit;
}

void initialiseConfiguration(Configuration &c, int modelCode)
{
    c.deviceId = QStringLiteral("New Device");
    c.loggingStart = StartOnDisconnection;
    c.loggingStartTime.clear();
    // An index, not seconds: entry 1 of IntervalSeconds is 10 seconds.
    c.loggingInterval = 1;
    c.temperatureLoggingEnable = true;
    c.temperatureAlarmThresholdHigh = 0;
    c.temperatureAlarmThresholdLow = 0;
    c.humidityLoggingEnable = true;
    if (modelCode == TemperatureOnlyModel) {
        c.humidityLoggingEnable = false;
        c.temperatureLoggingEnable = true;
    }
    c.humidityAlarmThresholdHigh = 0;
    c.humidityAlarmThresholdLow = 0;
    c.fahrenheit = false;
}

// A temperature-only model logs temperature whatever the box says, since it has no other channel
// to log.
bool effectiveTemperatureLogging(bool checked, int modelCode)
{
    return modelCode == TemperatureOnlyModel ? true : checked;
}

bool effectiveHumidityLogging(bool checked, int modelCode)
{
    return modelCode == TemperatureOnlyModel ? false : checked;
}

// The position of an item is the start mode's number, and pageConfigurationOf accepts numbers
// below 4, one for each item here.
QStringList startModeItems()
{
    return {QCoreApplication::translate("MainWindow", "  On Disconnection"),
            QCoreApplication::translate("MainWindow", "  At Specified Time"),
            QCoreApplication::translate("MainWindow", "  Button Press"),
            QCoreApplication::translate("MainWindow", "  Real Time Logging")};
}

// Index 3 gives 60 seconds; an index outside the table, such as -1 from an empty combo, gives 0.
int intervalSeconds(int intervalIndex)
{
    if (intervalIndex < 0 || intervalIndex >= int(std::size(IntervalSeconds)))
        return 0;
    return IntervalSeconds[intervalIndex];
}

// An index outside the table gives the same -1 as the first entry.
int displayWindowSize(int displayWindowIndex)
{
    if (displayWindowIndex < 0 || displayWindowIndex >= int(std::size(DisplayWindowSizes)))
        return -1;
    return DisplayWindowSizes[displayWindowIndex];
}

// Either of the two low bits is enough, while logTypeMask sets both. A mask of 0x01 therefore
// reads as temperature on and is written back as 0x03.
bool logsTemperature(uint8_t maskLogType)
{
    return (maskLogType & 0x03) != 0;
}

bool logsHumidity(uint8_t maskLogType)
{
    return (maskLogType & 0x04) != 0;
}

uint8_t logTypeMask(bool temperature, bool humidity)
{
    return static_cast<uint8_t>((temperature ? 0x03 : 0) | (humidity ? 0x04 : 0));
}

// Uses the same bits that alarmIndicesOf reads. With only the two high alarms set the mask is 0x02
// | 0x08 = 0x0A; an index of -1 counts as disabled, like 0.
uint8_t alarmEnableMask(int tempLowIndex, int tempHighIndex, int humiLowIndex, int humiHighIndex)
{
    return static_cast<uint8_t>((tempLowIndex > 0 ? 0x01 : 0) | (tempHighIndex > 0 ? 0x02 : 0)
                                | (humiLowIndex > 0 ? 0x04 : 0) | (humiHighIndex > 0 ? 0x08 : 0));
}

// The mask decides whether a threshold counts at all. An enabled threshold that is off its scale
// also ends as 0, so the page shows it as disabled.
AlarmIndices alarmIndicesOf(const LoggerConfig &config, bool fahrenheit, int modelCode)
{
    const uint8_t mask = config.mask_temp_humi_alarm;
    AlarmIndices indices;
    // In the order the page sets the combos, so the debug lines come out in that order too.
    indices.temperatureLow = (mask & 0x01) ? temperatureToIndex(config.temp_alarm_low, fahrenheit) : 0;
    indices.temperatureHigh = (mask & 0x02) ? temperatureToIndex(config.temp_alarm_high, fahrenheit) : 0;
    indices.humidityLow = (mask & 0x04) ? humidityToIndex(config.humi_alarm_low) : 0;
    indices.humidityHigh = (mask & 0x08) ? humidityToIndex(config.humi_alarm_high) : 0;
    // Clears the humidity alarms even when the record's mask has their bits set.
    if (modelCode == TemperatureOnlyModel) {
        indices.humidityLow = 0;
        indices.humidityHigh = 0;
    }
    return indices;
}

// Starts from what the page shows and replaces only what the record can supply, so the unit of
// `shown` is kept and a field with an unusable value stays as it was.
Configuration pageConfigurationOf(const LoggerConfig &record, int modelCode, const Configuration &shown)
{
    // The page's combos keep their item when asked for one they do not have.
    constexpr int StartModes = 4;
    constexpr int IntervalIndices = 7;
    Configuration c = shown;
    c.deviceId = targetIdText(record);
    if (record.logging_start < StartModes)
        c.loggingStart = record.logging_start;
    // The record's alarm_mask is taken as the interval index: 0 to 6 are accepted, and 7 or more
    // leaves the shown interval.
    if (record.alarm_time.alarm_mask < IntervalIndices)
        c.loggingInterval = record.alarm_time.alarm_mask;
    const QDateTime start = loggingStartDateTime(record);
    // A record without a valid start time leaves the shown text in place; the mask time below is
    // treated the same way.
    if (start.isValid())
        c.loggingStartTime = start.toString(PageDateTimeFormat);
    const QDateTime mask = intervalMaskDateTime(record);
    if (mask.isValid())
        c.loggingIntervalMaskTime = mask.toString(PageDateTimeFormat);
    c.temperatureLoggingEnable = effectiveTemperatureLogging(logsTemperature(record.mask_log_type), modelCode);
    c.humidityLoggingEnable = effectiveHumidityLogging(logsHumidity(record.mask_log_type), modelCode);
    // The indices depend on the unit, so they are worked out in the page's own unit, carried over
    // from `shown`.
    const AlarmIndices indices = alarmIndicesOf(record, c.fahrenheit, modelCode);
    c.temperatureAlarmThresholdHigh = indices.temperatureHigh;
    c.temperatureAlarmThresholdLow = indices.temperatureLow;
    c.humidityAlarmThresholdHigh = indices.humidityHigh;
    c.humidityAlarmThresholdLow = indices.humidityLow;
    return c;
}
