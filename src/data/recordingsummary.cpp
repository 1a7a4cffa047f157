#include "data/recordingsummary.h"

#include "config/alarmscales.h"
#include "config/configuration.h"
#include "data/conversions.h"
#include "device/loggermodel.h"

#include <future>

namespace {

// Below this a thread of its own costs more than the channel it would work out.
constexpr qsizetype ParallelRows = 20000;

// A temperature limit in °C, converted as a reading of that unit is, so that a reading equal to it
// stays equal.
std::optional<double> celsiusOf(std::optional<double> value, bool fahrenheit)
{
    if (!value || !fahrenheit)
        return value;
    return fahrenheitToCelsius(float(*value));
}

std::optional<double> fileTemperatureLimit(int index, bool fileFahrenheit)
{
    const std::optional<int> value = temperatureIndexValue(index, fileFahrenheit);
    if (!value)
        return std::nullopt;
    return celsiusOf(double(*value), fileFahrenheit);
}

std::optional<double> fileHumidityLimit(int index)
{
    const std::optional<int> value = humidityIndexValue(index);
    return value ? std::optional<double>(*value) : std::nullopt;
}

} // namespace

QString loggerModelName(int modelCode)
{
    switch (modelCode) {
    case 1:
        return QStringLiteral("PX-REC-Q1.0TH (temperature and humidity)");
    case 2:
        return QStringLiteral("PX-REC-Q1.0T (temperature only)");
    case 3:
        return QStringLiteral("Corvane (temperature and humidity)");
    default:
        return QStringLiteral("no logger");
    }
}

RecordingSummary summariseRecording(const DataFileContents &file, const SummaryOptions &options)
{
    const Configuration &c = file.configuration;
    const DataFileSamples &samples = file.samples;
    RecordingSummary summary;
    summary.model = file.model;
    // The name comes from the logger or the file: anything may be in it.
    summary.deviceId = printableText(c.deviceId);
    summary.fahrenheit = options.fahrenheit.value_or(c.fahrenheit);
    summary.intervalSeconds = intervalSeconds(c.loggingInterval);
    summary.rows = int(samples.timeStamps.size());
    summary.hasHumidity = modelLogsHumidity(file.model);
    for (const QDateTime &stamp : samples.timeStamps) {
        if (!stamp.isValid())
            continue;
        if (!summary.first.isValid())
            summary.first = stamp;
        summary.last = stamp;
    }

    // Each sample counts with the interval it was recorded at: as its source knows it (in the
    // archive, its download's) or else the file's, unless the samples' spacing shows another.
    const IntervalRuns intervals =
        sampleIntervals(samples.timeStamps,
                        samples.intervals.isEmpty() ? IntervalRuns{{0, summary.intervalSeconds}} : samples.intervals);

    // Everything is worked out in °C; given limits are in the unit asked for.
    StatisticsSettings temperature;
    temperature.intervals = intervals;
    temperature.kinetic = true;
    temperature.activationEnergy = options.activationEnergy;
    temperature.high = options.temperatureHigh ? celsiusOf(options.temperatureHigh, summary.fahrenheit)
                                               : fileTemperatureLimit(c.temperatureAlarmThresholdHigh, c.fahrenheit);
    temperature.low = options.temperatureLow ? celsiusOf(options.temperatureLow, summary.fahrenheit)
                                             : fileTemperatureLimit(c.temperatureAlarmThresholdLow, c.fahrenheit);

    // The channels are independent of each other: a year of samples is summarised on every core at
    // once, so that the window's panel keeps up with it.
    std::future<ChannelStatistics> humidityPart;
    std::future<ChannelStatistics> dewPointPart;
    if (summary.hasHumidity) {
        StatisticsSettings humidity;
        humidity.intervals = intervals;
        humidity.high = options.humidityHigh ? options.humidityHigh : fileHumidityLimit(c.humidityAlarmThresholdHigh);
        humidity.low = options.humidityLow ? options.humidityLow : fileHumidityLimit(c.humidityAlarmThresholdLow);
        StatisticsSettings dew;
        dew.intervals = intervals;
        // Deferred as well: where no thread can be had, the caller works them out itself.
        const std::launch policy = samples.timeStamps.size() >= ParallelRows
                                       ? std::launch::async | std::launch::deferred
                                       : std::launch::deferred;
        humidityPart = std::async(policy, [&samples, humidity] {
            return channelStatistics(samples.timeStamps, samples.humidities, humidity);
        });
        dewPointPart = std::async(
            policy, [&samples, dew] { return channelStatistics(samples.timeStamps, samples.dewPoints, dew); });
    }
    summary.temperature = channelStatistics(samples.timeStamps, samples.temperatures, temperature);
    if (summary.hasHumidity) {
        summary.humidity = humidityPart.get();
        summary.dewPoint = dewPointPart.get();
    }
    if (summary.fahrenheit) {
        summary.temperature = statisticsInFahrenheit(summary.temperature);
        summary.dewPoint = statisticsInFahrenheit(summary.dewPoint);
    }
    return summary;
}

QString durationText(qint64 seconds)
{
    const qint64 days = seconds / 86400;
    const qint64 rest = seconds % 86400;
    const QString clock = QStringLiteral("%1:%2:%3")
                              .arg(rest / 3600, 2, 10, QLatin1Char('0'))
                              .arg(rest / 60 % 60, 2, 10, QLatin1Char('0'))
                              .arg(rest % 60, 2, 10, QLatin1Char('0'));
    return days > 0 ? QStringLiteral("%1 d %2").arg(days).arg(clock) : clock;
}

QString printableText(const QString &text)
{
    QString printable = text;
    for (QChar &c : printable) {
        if (c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter;
    }
    return printable;
}
