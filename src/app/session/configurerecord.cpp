/*
 * Turns the configuration page into the record written to the logger, and then into the JSON
 * details of that configure. The record starts as a copy of the one last read, so a field not
 * assigned here goes back to the logger unchanged. The details take the thresholds from the page's
 * texts but the clock and start time from the written record, so both arguments must belong to the
 * same configure.
 */
#include "app/session/configurerecord.h"

#include <QDebug>

#include "config/alarmscales.h"
#include "config/configuration.h"

LoggerConfig buildConfigureRecord(const ConfigurePage &page, const QDateTime &now, float tempCalibration,
                                  float humiCalibration)
{
    qDebug("Configuration !");
    LoggerConfig record = page.base;
    record.power_on_status = 1;
    qDebug("Disable password protection");
    record.passwd_enable = 0;
    record.empty = 0;
    record.logging_start = uint8_t(page.loggingStart);
    record.mask_log_type = logTypeMask(page.logTemperature, page.logHumidity);
    record.mask_temp_humi_alarm =
        alarmEnableMask(page.tempLow.index, page.tempHigh.index, page.humiLow.index, page.humiHigh.index);

    // This time comes back as clock_after in the event details.
    record.rtc_time = rtcTimeFromDateTime(now);

    RtcAlarm &start = record.log_start_time;
    if (record.logging_start == StartAtSpecifiedTime) {
        qDebug("Logging start at specefic type");
        const QDateTime startTime = page.startTime;
        qDebug().nospace() << "-------- Month" << startTime.date().month();
        qDebug().nospace() << "-------- Day" << startTime.date().day();
        setAlarmDateTime(start, startTime);
        qDebug().noquote().nospace() << "Month=" << start.month << " Day=" << start.day << " weekday=" << start.weekday
                                     << " hour= " << start.hour << " min= " << start.min << " sec=" << start.sec;
    } else {
        // Cleared because the copied base may still hold the start time of an earlier configure.
        start.month = start.day = start.weekday = start.hour = start.min = start.sec = 0;
    }

    setAlarmDateTime(record.alarm_time, page.intervalTime);
    // Set after setAlarmDateTime, so these values stand whatever that call does to the rest of the
    // structure.
    record.alarm_time.no_of_alarms = 0;
    // Keeps the low eight bits: a mask of 0x180 would be stored as 0x80.
    record.alarm_time.alarm_mask = uint8_t(page.intervalMask);
    record.alarm_time.chime = 1;
    qDebug("Alarm mask = 0x%X", unsigned(record.alarm_time.alarm_mask));

    const bool fahrenheit = page.fahrenheit;
    record.temp_alarm_low = recordThreshold(page.tempLow.index, page.tempLow.text, fahrenheit, tempCalibration);
    record.temp_alarm_high = recordThreshold(page.tempHigh.index, page.tempHigh.text, fahrenheit, tempCalibration);
    // Humidity has no Fahrenheit scale, so the unit flag is false whatever the page shows. Each
    // pair of thresholds uses the offset of its own sensor.
    record.humi_alarm_low = recordThreshold(page.humiLow.index, page.humiLow.text, false, humiCalibration);
    record.humi_alarm_high = recordThreshold(page.humiHigh.index, page.humiHigh.text, false, humiCalibration);

    record.shock_buffer_size = WrittenShockBufferSize;
    // Shock threshold and bandwidth are forced to zero, not carried over from the base record.
    record.shock_settings[ConfigImage::ShockThreshByte] = 0;
    record.shock_settings[ConfigImage::ShockBandwidthByte] = 0;
    qDebug() << "Thresh=" << 0;
    qDebug() << "Bandwidht index =" << 0;

    record.target_id = targetIdFromText(page.deviceId);
    // Goes with passwd_enable = 0 above: no password from the base record is written back.
    record.target_password.fill(BlankPasswordByte);
    record.alarm_interval_Low = WrittenAlarmIntervalLow;
    record.alarm_interval_high = WrittenAlarmIntervalHigh;
    return record;
}

QString storedDeviceName(const QString &pageText)
{
    // Encodes the text into a scratch record and reads it back, so the result shows whatever the
    // stored form changes or drops.
    LoggerConfig record;
    record.target_id = targetIdFromText(pageText);
    return targetIdText(record);
}

QJsonObject configureEventDetails(const ConfigurePage &page, const LoggerConfig &written, const ConfigureEvent &event)
{
    const QString stamp = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    const bool humidity = modelLogsHumidity(event.model);
    // A model without humidity is reported as logging temperature even if the page's flag is off,
    // since that flag counts only where there is a choice between the two.
    QJsonObject settings{
        {QStringLiteral("device_name"), storedDeviceName(page.deviceId)},
        {QStringLiteral("start"), event.startText},
        {QStringLiteral("interval"), event.intervalText},
        {QStringLiteral("log_temperature"), humidity ? page.logTemperature : true},
        {QStringLiteral("temperature_low"), page.tempLow.text},
        {QStringLiteral("temperature_high"), page.tempHigh.text},
        {QStringLiteral("unit"), page.fahrenheit ? QStringLiteral("°F") : QStringLiteral("°C")},
    };
    // Taken from the written record, not from the page, so the trail shows the start time as the
    // logger got it. Left out for the other start modes, where the record holds zeros.
    if (page.loggingStart == StartAtSpecifiedTime)
        settings.insert(QStringLiteral("start_time"), loggingStartDateTime(written).toString(stamp));
    if (humidity) {
        settings.insert(QStringLiteral("log_humidity"), page.logHumidity);
        settings.insert(QStringLiteral("humidity_low"), page.humiLow.text);
        settings.insert(QStringLiteral("humidity_high"), page.humiHigh.text);
    }
    QJsonObject details{{QStringLiteral("logger"), storedDeviceName(page.deviceId)},
                        {QStringLiteral("model"), event.model},
                        {QStringLiteral("site"), event.site},
                        {QStringLiteral("settings"), settings},
                        {QStringLiteral("clock_after"), loggerDateTime(written.rtc_time).toString(stamp)}};
    // Without a valid earlier reading both keys are left out, so a reader must not expect them.
    // The logger's clock is written without a zone, as the logger keeps none; the PC's is
    // converted to UTC and ends in Z.
    if (event.clockBefore.isValid()) {
        details.insert(QStringLiteral("clock_before"), event.clockBefore.toString(stamp));
        details.insert(QStringLiteral("clock_before_pc"), event.pcBefore.toUTC().toString(Qt::ISODate));
    }
    return details;
}
