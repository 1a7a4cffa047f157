#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

#include "data/attestations.h"
#include "data/datafile.h"
#include "data/instrument.h"
#include "data/profiles.h"
#include "data/statistics.h"

// The statistics of a whole data file: its three channels judged against the file's alarm limits
// (or limits given instead), in the unit asked for.

// The logger model as a person knows it, for titles and listings.
QString loggerModelName(int modelCode);

struct SummaryOptions
{
    // The unit of every temperature in and out; none: the file's own unit.
    std::optional<bool> fahrenheit;
    // Limits that replace the file's, in that unit (temperature) and in % (humidity).
    std::optional<double> temperatureHigh;
    std::optional<double> temperatureLow;
    std::optional<double> humidityHigh;
    std::optional<double> humidityLow;
    double activationEnergy = DefaultActivationEnergy; // kJ/mol
    QVector<Profile> profiles; // judged as well, in this order
};

// Where a report's samples came from, stated on it so that a later check can find them again.
struct SamplesRecord
{
    QString samplesDigest; // samplesDigest() of exactly the samples the report covers
    qint64 samples = 0;
    qint64 event = 0; // the archive event it was made from; 0: not from the archive
    QString eventHash;
};

struct RecordingSummary
{
    int model = 0;
    QString deviceId; // control characters replaced (printableText)
    bool fahrenheit = false; // the unit of the temperature figures below
    int intervalSeconds = 0; // 0 when the file names no interval
    int rows = 0;
    QDateTime first; // first and last row with a valid time stamp
    QDateTime last;
    bool hasHumidity = false; // humidity and dew point are meaningful (models 1 and 3)
    ChannelStatistics temperature;
    ChannelStatistics humidity;
    ChannelStatistics dewPoint;
    QVector<ProfileVerdict> verdicts; // one per profile asked for
    // The logger's entry in the instrument register, where the report's source has one.
    std::optional<InstrumentRecord> instrument;
    std::optional<SamplesRecord> record; // printed as the report's Record line when known
    // Of an archived range: its signatures, acknowledged excursions and drifted clocks (set by
    // whoever read it from the archive; none for a file).
    RangeAttestations attestations;
};

RecordingSummary summariseRecording(const DataFileContents &file, const SummaryOptions &options);

// The same summary of a file read a chunk of rows at a time, in bounded memory.
class RecordingSummariser
{
public:
    RecordingSummariser(int model, const Configuration &configuration, const SummaryOptions &options);
    void add(const DataFileSamples &rows);
    RecordingSummary finish();

private:
    // Adds the pending rows before `end` to the channels, each with the interval it was recorded at.
    void judgePending(qsizetype end);

    RecordingSummary m_summary;
    DataFileSamples m_pending; // rows before m_judged are context only
    qsizetype m_judged = 0;
    ChannelAccumulator m_temperature;
    ChannelAccumulator m_humidity;
    ChannelAccumulator m_dewPoint;
    ProfileJudge m_judge;
};

// "2 d 03:15:00", "00:10:00": a duration as the report and the listing show it.
QString durationText(qint64 seconds);

// `text` with every control character (a line break, an escape sequence, a NUL) replaced by U+FFFD:
// safe on a terminal, in one line of text and in XML.
QString printableText(const QString &text);

// The alarm limits of a configuration as the statistics judge a file against them: temperatures in
// °C, humidity in %; none where the page says "disabled".
struct AlarmLimits
{
    std::optional<double> temperatureHigh;
    std::optional<double> temperatureLow;
    std::optional<double> humidityHigh;
    std::optional<double> humidityLow;
};
AlarmLimits configurationAlarmLimits(const Configuration &configuration);
