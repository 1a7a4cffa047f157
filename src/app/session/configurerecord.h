#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include "device/loggerconfig.h"

// What the configuration page holds when the user configures a logger, taken on the GUI thread.
struct ConfigurePage
{
    struct Threshold
    {
        int index = 0;
        QString text;
    };

    LoggerConfig base; // the record last read from the logger: what the page does not set stays
    int loggingStart = 0;
    bool logTemperature = true;
    bool logHumidity = true;
    Threshold tempLow, tempHigh, humiLow, humiHigh;
    QDateTime startTime;
    QDateTime intervalTime;
    int intervalMask = 0;
    bool fahrenheit = false;
    QString deviceId;
};

// The record written by a configure: the page's values, the logger clock set to `now`, thresholds
// in the logger's uncalibrated scale. Writes the debug lines of the configure.
LoggerConfig buildConfigureRecord(const ConfigurePage &page, const QDateTime &now, float tempCalibration,
                                  float humiCalibration);

// The name a configure gives the logger: the page's text as the logger stores it.
QString storedDeviceName(const QString &pageText);

// What a configure records in the archive's trail: the logger, the settings written (the page's
// texts for the start, interval and thresholds) and the logger's clock before (as last read, with
// the PC's clock then) and after (as written).
struct ConfigureEvent
{
    int model = 0;
    QString site;
    QString startText;
    QString intervalText;
    QDateTime clockBefore;
    QDateTime pcBefore;
};
QJsonObject configureEventDetails(const ConfigurePage &page, const LoggerConfig &written, const ConfigureEvent &event);
