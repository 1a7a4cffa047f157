/*
 * Thins a long recording to two rows per run, keeping each channel's extremes. add() carries the
 * open run over from chunk to chunk, closeRun() writes it out when the next begins, and finish()
 * writes the last one, so it must be called to get complete rows.
 */
#include "data/rowdecimator.h"

#include "data/conversions.h"

#include <cmath>

namespace {

bool present(float value)
{
    // A NaN taken as a run's first value would stick, as no later comparison with it is true.
    return value != missingValue && std::isfinite(value);
}

} // namespace

RowDecimator::RowDecimator(qint64 rows, int runs) : m_rows(qMax<qint64>(rows, 1)), m_runs(qMax(runs, 1)) {}

void RowDecimator::add(const DataFileSamples &chunk)
{
    const qsizetype count = chunk.timeStamps.size();
    for (qsizetype i = 0; i < count; ++i, ++m_seen) {
        // With 10 rows and 3 runs, rows 0 to 3 fall in run 0, 4 to 6 in run 1 and 7 to 9 in run 2.
        // Rows beyond the announced number join the last run.
        const qint64 run = qMin<qint64>(m_seen, m_rows - 1) * m_runs / m_rows;
        if (run != m_run) {
            closeRun();
            m_run = run;
        }
        const QDateTime &stamp = chunk.timeStamps.at(i);
        if (stamp.isValid()) {
            if (!m_firstStamp.isValid())
                m_firstStamp = stamp;
            m_lastStamp = stamp;
        }
        const float values[3] = {chunk.temperatures.value(i, missingValue), chunk.humidities.value(i, missingValue),
                                 chunk.dewPoints.value(i, missingValue)};
        for (int c = 0; c < 3; ++c) {
            Extremes &e = m_channels[c];
            const float value = values[c];
            if (!present(value))
                continue;
            if (!e.any) {
                e.any = true;
                e.lowest = e.highest = value;
                e.lowestFirst = true;
            } else if (value < e.lowest) {
                e.lowest = value;
                // The newest extreme is the later one: 5, 7, 3 ends with lowestFirst false and is
                // written as 7, then 3.
                e.lowestFirst = false;
            } else if (value > e.highest) {
                e.highest = value;
                e.lowestFirst = true;
            }
        }
    }
}

void RowDecimator::closeRun()
{
    if (m_run < 0)
        return;
    float first[3];
    float second[3];
    for (int c = 0; c < 3; ++c) {
        const Extremes &e = m_channels[c];
        first[c] = !e.any ? missingValue : e.lowestFirst ? e.lowest : e.highest;
        second[c] = !e.any ? missingValue : e.lowestFirst ? e.highest : e.lowest;
        m_channels[c] = Extremes();
    }
    m_result.timeStamps << m_firstStamp << m_lastStamp;
    m_result.temperatures << first[0] << second[0];
    m_result.humidities << first[1] << second[1];
    m_result.dewPoints << first[2] << second[2];
    m_firstStamp = QDateTime();
    m_lastStamp = QDateTime();
}

DataFileSamples RowDecimator::finish()
{
    closeRun();
    m_run = -1;
    return std::move(m_result);
}
