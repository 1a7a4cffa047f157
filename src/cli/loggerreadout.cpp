#include "cli/loggerreadout.h"

#include <QByteArray>

#include <cstring>

#include "app/downloadsession.h"
#include "app/pcclock.h"
#include "app/statustexts.h"
#include "config/alarmscales.h"
#include "device/bkhid.h"

namespace LoggerReadout {

namespace {

constexpr int ConfigBlockBytes = 32;
constexpr int StartModes = 4;
constexpr int IntervalIndices = 7;

// One 32-byte memory read into out (5 header bytes, then the data). False on a failed exchange.
bool readBlock(BKHIDc &link, quint32 address, uint8_t *out)
{
    link.readMemory(address, ConfigBlockBytes, out);
    return link.lastResult >= 0 && !link.linkFailed();
}

int permilleOf(qint32 address)
{
    return int(qint64(address - SampleMemory::start) * 1000 / (SampleMemory::end - SampleMemory::start));
}

} // namespace

bool readConfiguration(BKHIDc &link, float tempCalibration, float humiCalibration, LoggerConfig &config, bool &erased)
{
    QByteArray image(ConfigImage::Size, char(0xFF));
    uint8_t buffer[5 + BKHIDc::MaxReadData + 8] = {};
    erased = false;
    for (int at = 0; at < ConfigImage::Size; at += ConfigBlockBytes) {
        if (!readBlock(link, quint32(at), buffer) || buffer[4] != ConfigBlockBytes)
            return false;
        if (at == 0 && isErasedConfigImage(QByteArray(reinterpret_cast<const char *>(buffer + 5), 16))) {
            erased = true;
            return true;
        }
        std::memcpy(image.data() + at, buffer + 5, size_t(qMin(ConfigBlockBytes, ConfigImage::Size - at)));
    }
    config = decodeConfigImage(image, tempCalibration, humiCalibration);
    return true;
}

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

bool downloadSamples(int model, float tempCalibration, float humiCalibration, LoggedData &data,
                     const std::function<void(int permille, int samples)> &progress)
{
    data.clearAll();
    // The window's download, run tick after tick without the presence timer in between.
    DownloadSession session;
    session.tempCalibration = tempCalibration;
    session.humiCalibration = humiCalibration;
    session.start();
    while (session.pending) {
        const DownloadSession::Tick tick = session.tick(model);
        data.append(tick.samples);
        // The window waits for the next probe to notice; here nobody is left to retry.
        if (BKHID.linkFailed())
            return false;
        if (progress)
            progress(tick.finished ? 1000 : permilleOf(session.readAddress), data.size());
    }
    return true;
}

Status readStatus(BKHIDc &link)
{
    Status status;
    uint8_t reply[BKHIDc::RequestLength + 8] = {};
    link.readClock(reply);
    status.clock = loggerClockDateTime(reply);

    link.readFirmwareRevision(reply);
    status.firmware = QStringLiteral("%1.%2.%3").arg(reply[0]).arg(reply[1]).arg(reply[2]);

    link.readBatteryStatus(reply);
    const uint16_t word = uint16_t(reply[0] << 8 | reply[1]);
    status.batteryPercent = batteryDisplay(link.modelCode, batteryLevelValue(link.modelCode, word)).percent;

    bool erased = false;
    const float calT = link.readTempCalibration();
    const float calH = link.readHumiCalibration();
    if (readConfiguration(link, calT, calH, status.config, erased))
        status.configured = !erased;

    uint8_t block[5 + BKHIDc::MaxReadData + 8] = {};
    if (readBlock(link, SampleMemory::start, block))
        status.hasSamples = !(block[5] == 0xFF && block[6] == 0xFF && block[7] == 0xFF && block[8] == 0xFF);
    status.answered = !link.linkFailed();
    return status;
}

} // namespace LoggerReadout
