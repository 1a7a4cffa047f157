#include "cli/loggerreadout.h"

#include "app/downloadsession.h"
#include "app/pcclock.h"
#include "app/statustexts.h"
#include "config/alarmscales.h"
#include "device/bkhid.h"

namespace LoggerReadout {

namespace {

constexpr int StartModes = 4;
constexpr int IntervalIndices = 7;

int permilleOf(qint32 address)
{
    return int(qint64(address - SampleMemory::start) * 1000 / (SampleMemory::end - SampleMemory::start));
}

} // namespace

Configuration pageConfiguration(const LoggerConfig &config, int model, bool fahrenheit, const QDateTime &now)
{
    Configuration c;
    initialiseConfiguration(c, model);
    c.fahrenheit = fahrenheit;
    c.deviceId = targetIdText(config);
    // The page's combos keep their item when asked for one they do not have.
    if (config.logging_start < StartModes)
        c.loggingStart = config.logging_start;
    if (config.alarm_time.alarm_mask < IntervalIndices)
        c.loggingInterval = config.alarm_time.alarm_mask;

    const int year = loggerYear(config.rtc_time);
    const QDateTime start = alarmDateTime(config.log_start_time, year);
    c.loggingStartTime = (start.isValid() ? start : oneHourAheadOnTheMinute(now)).toString(PageDateTimeFormat);
    const QDateTime mask = alarmDateTime(config.alarm_time, year);
    c.loggingIntervalMaskTime = (mask.isValid() ? mask : oneHourAheadOnTheMinute(now)).toString(PageDateTimeFormat);

    c.temperatureLoggingEnable = effectiveTemperatureLogging(logsTemperature(config.mask_log_type), model);
    c.humidityLoggingEnable = effectiveHumidityLogging(logsHumidity(config.mask_log_type), model);
    const AlarmIndices indices = alarmIndicesOf(config, fahrenheit, model);
    c.temperatureAlarmThresholdHigh = indices.temperatureHigh;
    c.temperatureAlarmThresholdLow = indices.temperatureLow;
    c.humidityAlarmThresholdHigh = indices.humidityHigh;
    c.humidityAlarmThresholdLow = indices.humidityLow;
    return c;
}

bool downloadSamples(BKHIDc &link, int model, float tempCalibration, float humiCalibration, LoggedData &data,
                     const std::function<void(int permille, int samples)> &progress)
{
    data.clearAll();
    // The window's download, run tick after tick without the presence timer in between.
    DownloadSession session(link);
    session.tempCalibration = tempCalibration;
    session.humiCalibration = humiCalibration;
    session.start();
    while (session.pending) {
        const DownloadSession::Tick tick = session.tick(model);
        data.append(tick.samples);
        // The window waits for the next probe to notice; here nobody is left to retry.
        if (link.linkFailed())
            return false;
        if (progress)
            progress(tick.finished ? 1000 : permilleOf(session.readAddress), data.size());
    }
    return true;
}

} // namespace LoggerReadout
