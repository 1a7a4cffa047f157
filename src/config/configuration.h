#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

#include "device/loggermodel.h"

struct LoggerConfig;

// The settings as the configuration page shows them. Temperature thresholds are indices in the
// scale of the page unit, so they mean something only together with `fahrenheit`.
struct Configuration
{
    QString deviceId = QStringLiteral("New Device");
    int loggingStart = 0;
    QString loggingStartTime;
    int loggingInterval = 1;
    QString loggingIntervalMaskTime;
    bool temperatureLoggingEnable = true;
    int temperatureAlarmThresholdHigh = 0;
    int temperatureAlarmThresholdLow = 0;
    bool humidityLoggingEnable = true;
    int humidityAlarmThresholdHigh = 0;
    int humidityAlarmThresholdLow = 0;
    bool fahrenheit = false;

    bool operator==(const Configuration &other) const;
    bool operator!=(const Configuration &other) const { return !(*this == other); }
};

// Start modes, numbered as the logger's logging_start.
enum StartMode { StartOnDisconnection = 0, StartAtSpecifiedTime = 1, StartByButton = 2, StartRealTime = 3 };

// Text form of the two page date-times (no year).
inline const QString PageDateTimeFormat = QStringLiteral("MM.dd hh:mm:ss");
// How the logger clock is shown.
inline const QString LoggerTimeFormat = QStringLiteral("yyyy.MM.dd hh:mm:ss");

// The defaults the page starts with; loggingIntervalMaskTime is left as it is.
void initialiseConfiguration(Configuration &configuration, int modelCode);

// The model-2 rule of every transfer: temperature always on, humidity always off.
bool effectiveTemperatureLogging(bool checked, int modelCode);
bool effectiveHumidityLogging(bool checked, int modelCode);

// Item texts of the start-mode combo, index = start mode.
QStringList startModeItems();

// Seconds of an interval index (1 s .. 1 h); 0 for any other index.
int intervalSeconds(int intervalIndex);
// Samples of a display-window index (5, 10, 50, 100 for 1..4); -1 for "All Data" or any other index.
int displayWindowSize(int displayWindowIndex);

// Logging channels of the record's mask_log_type, and the mask written for two check boxes.
bool logsTemperature(uint8_t maskLogType);
bool logsHumidity(uint8_t maskLogType);
uint8_t logTypeMask(bool temperature, bool humidity);

// mask_temp_humi_alarm from the four combo indices: an alarm is on for any item but "disabled".
// An index of -1 (no current item) counts as "disabled", as its alarm line does.
uint8_t alarmEnableMask(int tempLowIndex, int tempHighIndex, int humiLowIndex, int humiHighIndex);

// The four combo indices a logger record selects (temperature indices in the page unit);
// an alarm not enabled in mask_temp_humi_alarm selects "disabled". Humidity is "disabled" for model 2.
struct AlarmIndices
{
    int temperatureLow = 0;
    int temperatureHigh = 0;
    int humidityLow = 0;
    int humidityHigh = 0;
};
AlarmIndices alarmIndicesOf(const LoggerConfig &config, bool fahrenheit, int modelCode);

// The page as it shows a logger's record, for the window and the command line alike: what the
// record sets comes from it; the unit, a start mode or an interval the page has no item for, and a
// date-time the record holds none of stay as `shown` has them.
Configuration pageConfigurationOf(const LoggerConfig &record, int modelCode, const Configuration &shown);
