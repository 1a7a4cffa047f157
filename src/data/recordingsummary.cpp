/*
 * Works out the statistics and profile verdicts of a recording, either from a whole file at once
 * or from chunks of rows. Both ways begin with summaryStart, which settles units, limits and
 * intervals, and both calculate in °C and convert to °F as the very last step. The whole-file way
 * spreads the channels over threads when there are many rows. The chunked way takes any number of
 * add() calls and then finish(), holding back the newest rows until the samples after them show
 * their interval. Small helpers for model names, durations, printable text and alarm limits
 * complete it.
 */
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

// The index is looked up on the scale of the file's own unit, and the limit found there is
// returned in °C. An index without a value means no limit, which stays empty instead of turning
// into 0.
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

// The summary's fields that come from the file's head, and the settings of its three channels.
struct SummaryStart
{
    RecordingSummary summary;
    StatisticsSettings temperature;
    StatisticsSettings humidity;
    StatisticsSettings dewPoint;
};

SummaryStart summaryStart(int model, const Configuration &c, const SummaryOptions &options)
{
    SummaryStart start;
    RecordingSummary &summary = start.summary;
    summary.model = model;
    // The name comes from the logger or the file: anything may be in it.
    summary.deviceId = printableText(c.deviceId);
    // The unit asked for wins over the file's. It also governs the limits given in the options,
    // while the file's threshold indexes below are still read in c.fahrenheit: with a °F file
    // summarised in °C, a given limit of 25 is 25 °C, but a file limit is converted from °F.
    summary.fahrenheit = options.fahrenheit.value_or(c.fahrenheit);
    summary.intervalSeconds = intervalSeconds(c.loggingInterval);
    summary.hasHumidity = modelLogsHumidity(model);

    // Everything is worked out in °C; given limits are in the unit asked for.
    StatisticsSettings &temperature = start.temperature;
    temperature.intervalSeconds = summary.intervalSeconds;
    temperature.kinetic = true;
    temperature.activationEnergy = options.activationEnergy;
    // Each limit falls back on its own: giving only a high limit leaves the file's low limit in
    // force.
    temperature.high = options.temperatureHigh ? celsiusOf(options.temperatureHigh, summary.fahrenheit)
                                               : fileTemperatureLimit(c.temperatureAlarmThresholdHigh, c.fahrenheit);
    temperature.low = options.temperatureLow ? celsiusOf(options.temperatureLow, summary.fahrenheit)
                                             : fileTemperatureLimit(c.temperatureAlarmThresholdLow, c.fahrenheit);
    StatisticsSettings &humidity = start.humidity;
    humidity.intervalSeconds = summary.intervalSeconds;
    humidity.high = options.humidityHigh ? options.humidityHigh : fileHumidityLimit(c.humidityAlarmThresholdHigh);
    humidity.low = options.humidityLow ? options.humidityLow : fileHumidityLimit(c.humidityAlarmThresholdLow);
    // The dew point gets an interval but no limits, as neither the options nor the configuration
    // name one for it.
    start.dewPoint.intervalSeconds = summary.intervalSeconds;
    return start;
}

// Must run once, after all statistics are finished, since limits and readings are compared in °C
// until then. Humidity is a percentage and needs no conversion; the verdicts are left as they were
// judged.
void inFahrenheitWhenAsked(RecordingSummary &summary)
{
    if (summary.fahrenheit) {
        summary.temperature = statisticsInFahrenheit(summary.temperature);
        summary.dewPoint = statisticsInFahrenheit(summary.dewPoint);
    }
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
    const DataFileSamples &samples = file.samples;
    const SummaryStart start = summaryStart(file.model, file.configuration, options);
    RecordingSummary summary = start.summary;
    summary.rows = int(samples.timeStamps.size());
    // First and last go by row order, not by the earliest and latest time. Rows without a valid
    // stamp still count in rows.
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
    StatisticsSettings temperature = start.temperature;
    temperature.intervals = intervals;
    StatisticsSettings humidity = start.humidity;
    humidity.intervals = intervals;
    StatisticsSettings dew = start.dewPoint;
    dew.intervals = intervals;

    // The channels are independent of each other: a year of samples is summarised on every core at
    // once, so that the window's panel keeps up with it.
    std::future<ChannelStatistics> humidityPart;
    std::future<ChannelStatistics> dewPointPart;
    if (summary.hasHumidity) {
        // Deferred as well: where no thread can be had, the caller works them out itself.
        const std::launch policy = samples.timeStamps.size() >= ParallelRows
                                       ? std::launch::async | std::launch::deferred
                                       : std::launch::deferred;
        // The samples are captured by reference, so file must stay alive until the task has ended.
        // It does: a started task is waited for by its future's get() or destructor, and a
        // deferred one runs inside get(). The settings are copied.
        humidityPart = std::async(policy, [&samples, humidity] {
            return channelStatistics(samples.timeStamps, samples.humidities, humidity);
        });
        dewPointPart = std::async(
            policy, [&samples, dew] { return channelStatistics(samples.timeStamps, samples.dewPoints, dew); });
    }
    std::future<QVector<ProfileVerdict>> verdicts;
    if (!options.profiles.isEmpty()) {
        // A copy, so that clearing the humidity and dew point of a temperature-only model leaves
        // the caller's samples alone. Without the clearing, the profiles would be judged on
        // channels the model does not log.
        DataFileSamples judged = samples;
        if (!summary.hasHumidity) {
            judged.humidities.clear();
            judged.dewPoints.clear();
        }
        const std::launch policy = samples.timeStamps.size() >= ParallelRows
                                       ? std::launch::async | std::launch::deferred
                                       : std::launch::deferred;
        verdicts = std::async(policy, [judged = std::move(judged), intervals, profiles = options.profiles] {
            return judge(judged, intervals, profiles);
        });
    }
    // Temperature is worked out on the calling thread while started tasks run beside it. Below
    // ParallelRows nothing runs beside it: the get() calls then do the deferred work here, one
    // after the other.
    summary.temperature = channelStatistics(samples.timeStamps, samples.temperatures, temperature);
    // The future is valid only when profiles were asked for; get() on an empty one is undefined.
    if (verdicts.valid())
        summary.verdicts = verdicts.get();
    if (summary.hasHumidity) {
        summary.humidity = humidityPart.get();
        summary.dewPoint = dewPointPart.get();
    }
    inFahrenheitWhenAsked(summary);
    return summary;
}

// Each member takes its part from a fresh summaryStart, which depends on its arguments alone, so
// the four results agree with each other.
RecordingSummariser::RecordingSummariser(int model, const Configuration &configuration, const SummaryOptions &options)
    : m_summary(summaryStart(model, configuration, options).summary),
      m_temperature(summaryStart(model, configuration, options).temperature),
      m_humidity(summaryStart(model, configuration, options).humidity),
      m_dewPoint(summaryStart(model, configuration, options).dewPoint), m_judge(options.profiles)
{}

namespace {

// A sample's interval shows in its spacing to two samples either side.
constexpr int SpacingContext = 2;

template<typename T>
void appendRows(QVector<T> &to, const QVector<T> &from, qsizetype first)
{
    // mid() from beyond the end gives an empty vector, so a channel with no values is simply
    // carried on empty.
    to.append(from.mid(first));
}

} // namespace

void RecordingSummariser::add(const DataFileSamples &rows)
{
    const qsizetype count = rows.timeStamps.size();
    m_summary.rows += int(count);
    for (qsizetype i = 0; i < count; ++i) {
        const QDateTime &stamp = rows.timeStamps.at(i);
        if (stamp.isValid()) {
            if (!m_summary.first.isValid())
                m_summary.first = stamp;
            m_summary.last = stamp;
        }
    }
    // The rows wait until the samples after them are known: their spacing tells their interval.
    m_pending.timeStamps += rows.timeStamps;
    // Values are matched to time stamps by index, so a channel needs a value for every row or none
    // at all.
    m_pending.temperatures += rows.temperatures;
    m_pending.humidities += rows.humidities;
    m_pending.dewPoints += rows.dewPoints;
    // The newest two rows are held back. After a first chunk of 10 rows, rows 0 to 7 are judged
    // and rows 6 to 9 stay pending, 6 and 7 as context only. With fewer than three rows the end is
    // not above 0 and nothing is judged yet.
    judgePending(m_pending.timeStamps.size() - SpacingContext);
}

void RecordingSummariser::judgePending(qsizetype end)
{
    if (end <= m_judged)
        return;
    // Run positions count from the start of m_pending, context rows included. The context gives
    // the first unjudged row the spacing before it, so a chunk boundary does not change its
    // interval.
    const IntervalRuns intervals = sampleIntervals(m_pending.timeStamps, {{0, m_summary.intervalSeconds}});
    int nextRun = 0;
    int seconds = 0;
    for (qsizetype i = m_judged; i < end; ++i) {
        // Takes the last run starting at or before row i. On the first pass this also skips the
        // runs that ended within the context rows.
        while (nextRun < intervals.size() && intervals.at(nextRun).first <= i)
            seconds = intervals.at(nextRun++).seconds;
        const QDateTime &stamp = m_pending.timeStamps.at(i);
        const float temperature = m_pending.temperatures.value(i, missingValue);
        // A temperature-only model passes missing values to the profiles, whatever the rows hold,
        // to match the cleared channels in summariseRecording.
        const float humidity = m_summary.hasHumidity ? m_pending.humidities.value(i, missingValue) : missingValue;
        const float dew = m_summary.hasHumidity ? m_pending.dewPoints.value(i, missingValue) : missingValue;
        m_temperature.add(stamp, temperature, seconds);
        if (m_summary.hasHumidity) {
            m_humidity.add(stamp, humidity, seconds);
            m_dewPoint.add(stamp, dew, seconds);
        }
        m_judge.add(stamp, temperature, humidity, dew, seconds);
    }
    // What is kept: the rows judged last, as context, and those not judged yet.
    const qsizetype keep = qMax<qsizetype>(0, end - SpacingContext);
    DataFileSamples kept;
    appendRows(kept.timeStamps, m_pending.timeStamps, keep);
    appendRows(kept.temperatures, m_pending.temperatures, keep);
    appendRows(kept.humidities, m_pending.humidities, keep);
    appendRows(kept.dewPoints, m_pending.dewPoints, keep);
    m_pending = std::move(kept);
    // Rebases the index to the shortened vectors: with end 8 and keep 6, the next row to judge
    // moves from index 8 to index 2. Adding the kept context again would count those rows twice.
    m_judged = end - keep;
}

RecordingSummary RecordingSummariser::finish()
{
    // No samples follow any more, so the rows held back are judged with the spacing known so far.
    // This has to come before the accumulators are finished, or the last two rows would be lost.
    judgePending(m_pending.timeStamps.size());
    RecordingSummary summary = m_summary;
    summary.temperature = m_temperature.finish();
    if (summary.hasHumidity) {
        summary.humidity = m_humidity.finish();
        summary.dewPoint = m_dewPoint.finish();
    }
    summary.verdicts = m_judge.finish();
    inFahrenheitWhenAsked(summary);
    return summary;
}

// Days are split off first, so the clock part stays below 24 hours. For 184500 seconds, 2 days
// leave 11700, which is 3 hours and 15 minutes: "2 d 03:15:00". Without a whole day the day part
// is dropped.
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
    // Works on a copy and replaces one character by one, so the length and the positions of the
    // other characters stay the same.
    for (QChar &c : printable) {
        if (c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter;
    }
    return printable;
}

AlarmLimits configurationAlarmLimits(const Configuration &c)
{
    // The order must follow the fields of AlarmLimits. All four have the same type, so the
    // compiler would not notice a swap.
    return {fileTemperatureLimit(c.temperatureAlarmThresholdHigh, c.fahrenheit),
            fileTemperatureLimit(c.temperatureAlarmThresholdLow, c.fahrenheit),
            fileHumidityLimit(c.humidityAlarmThresholdHigh), fileHumidityLimit(c.humidityAlarmThresholdLow)};
}
