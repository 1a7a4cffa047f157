// The statistics panel's summary: every channel of a 65,520-sample memory and of a year at the
// 1-min interval (525,600 samples), whole and zoomed to a tenth, as the window works it out; and
// that year judged against every built-in profile at once.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <cmath>

#include "benchmeasure.h"
#include "data/conversions.h"
#include "data/profiles.h"
#include "data/rangesummary.h"
#include "data/statisticstext.h"

namespace {

constexpr int Runs = 15;

// A model 1 recording at the 1-min interval with a daily cycle crossing alarms at 25/15 °C and
// 80/30 %, with a missing value now and then.
DataFileContents recording(int rows)
{
    DataFileContents file;
    file.model = 1;
    file.configuration.deviceId = QStringLiteral("Bench");
    file.configuration.loggingInterval = 2; // 1 min
    file.configuration.temperatureAlarmThresholdHigh = 81 - 25;
    file.configuration.temperatureAlarmThresholdLow = 81 - 15;
    file.configuration.humidityAlarmThresholdHigh = 101 - 80;
    file.configuration.humidityAlarmThresholdLow = 101 - 30;
    DataFileSamples &s = file.samples;
    s.timeStamps.resize(rows);
    s.temperatures.resize(rows);
    s.humidities.resize(rows);
    s.dewPoints.resize(rows);
    const QDateTime start(QDate(2025, 1, 1), QTime(0, 0));
    for (int i = 0; i < rows; ++i) {
        const double day = 2 * M_PI * i / 1440.0;
        s.timeStamps[i] = start.addSecs(60LL * i);
        s.temperatures[i] = i % 997 == 0 ? missingValue : float(20 + 6 * std::sin(day) + 0.3 * std::sin(i * 0.7));
        s.humidities[i] = float(55 - 30 * std::sin(day));
        s.dewPoints[i] =
            s.temperatures[i] == missingValue ? missingValue : dewPoint(s.temperatures[i], s.humidities[i]);
    }
    return file;
}

struct Timing
{
    double median = 0;
    double worst = 0;
    // Processor time of all threads, per summary: on a busy machine the wall time says more of
    // the other programs than of this one.
    double cpu = 0;
};

// The panel's whole job: the summary of the rows, then its lines.
Timing timeSummary(const DataFileContents &file, const RowRange &rows)
{
    QVector<double> ms;
    const double cpuStart = cpuSeconds();
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const RangeSummary shown = summariseRows(file, rows, SummaryOptions());
        int lines = 0;
        for (const StatisticsChannel &channel : statisticsChannels(shown.summary))
            lines += int(channelStatisticsLines(channel, DefaultActivationEnergy).size());
        ms.append(double(timer.nsecsElapsed()) / 1e6);
        if (lines == 0)
            return {};
    }
    const double cpu = (cpuSeconds() - cpuStart) * 1000 / Runs;
    std::sort(ms.begin(), ms.end());
    return {ms.at(Runs / 2), ms.last(), cpu};
}

// Processor time of one judgement of the recording against every built-in profile, the best of a
// few, with the rolling windows of 24 hours and 30 days among them.
double timeJudgement(const DataFileContents &file)
{
    const IntervalRuns intervals = sampleIntervals(file.samples.timeStamps, {{0, 60}});
    double best = INFINITY;
    for (int run = 0; run < 5; ++run) {
        const double cpuStart = cpuSeconds();
        const QVector<ProfileVerdict> verdicts = judge(file.samples, intervals, builtInProfiles());
        best = std::min(best, (cpuSeconds() - cpuStart) * 1000);
        if (verdicts.size() != builtInProfiles().size())
            return INFINITY;
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    struct Goal
    {
        int rows;
        double ms;
    };
    for (const Goal goal : {Goal{65520, 20}, Goal{525600, 100}}) {
        const DataFileContents file = recording(goal.rows);
        const Timing whole = timeSummary(file, RowRange{0, goal.rows - 1});
        const Timing tenth = timeSummary(file, RowRange{goal.rows / 2, goal.rows / 2 + goal.rows / 10 - 1});
        out << QString("summary of %1 samples: median %2 ms, worst %3 ms, processor %4 ms\n")
                   .arg(goal.rows)
                   .arg(whole.median, 0, 'f', 1)
                   .arg(whole.worst, 0, 'f', 1)
                   .arg(whole.cpu, 0, 'f', 1);
        out.flush();
        reportGoal(qPrintable(QString("statistics: summary of %1 samples, median").arg(goal.rows)), whole.median,
                   goal.ms, "ms");
        out << QString("  zoomed to a tenth of them: median %1 ms, worst %2 ms\n")
                   .arg(tenth.median, 0, 'f', 1)
                   .arg(tenth.worst, 0, 'f', 1);
        if (goal.rows == 525600) {
            const double judged = timeJudgement(file);
            out << QString("judged against every built-in profile: processor %1 ms\n").arg(judged, 0, 'f', 1);
            out.flush();
            reportGoal("statistics: 525600 samples judged against every built-in profile, processor", judged, 100,
                       "ms");
        }
    }
    out << QString("peak memory: %1 MiB\n").arg(peakRssKiB() / 1024.0, 0, 'f', 1);
    out.flush();
    return goalsExitCode();
}
