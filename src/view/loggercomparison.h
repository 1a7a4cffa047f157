#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>

#include "data/loggeddata.h"
#include "view/timeaxis.h"

enum class ComparedChannel { Temperature, Humidity, DewPoint };

// One logger's samples of a range to compare. Another week of the same logger is put beside this
// one with an offset: −7 d for samples taken a week before the time they are drawn at.
struct ComparedSeries
{
    QString name; // as the archive knows the logger
    LoggedData data;
    int intervalSeconds = 0; // its logging interval, 0 when unknown
    qint64 offsetSeconds = 0;
};

// Several loggers on one time axis: the axis holds every sample of every logger at its own time,
// each logger's curve its own samples at their places on it. Loggers of different intervals line
// up on time; a logger's own gap breaks its line, and a time where none of them took a sample is a
// gap of the axis. Built off the GUI thread; the chart and the read-out only read it.
class LoggerComparison
{
public:
    struct Curve
    {
        QString legend; // "Freezer-003", "Freezer-003 −7 d"
        quint32 colour = 0; // 0xRRGGBB
        bool dashed = false; // the palette's second round
        // The logger's samples of the channel, in time order (missingValue where it has none).
        QVector<float> values;
        // For each of them: which of the comparison's samples it is (ascending), and its x there.
        QVector<int> samples;
        QVector<double> positions;
        // The logger's own gaps, numbered by its own samples.
        QVector<TimeAxis::Gap> breaks;
        int intervalSeconds = 0;
    };

    LoggerComparison() = default;
    static LoggerComparison of(const QVector<ComparedSeries> &series, ComparedChannel channel);

    bool isEmpty() const { return stamps.isEmpty(); }
    ComparedChannel channel() const { return shownChannel; }
    const QVector<QDateTime> &timeStamps() const { return stamps; }
    const TimeAxis &axis() const { return timeAxis; }
    const QVector<Curve> &curves() const { return curveList; }
    // The curve's value at the comparison's sample, missingValue where the logger took none then.
    float valueAt(int curve, int sample) const;
    // The curve's sample nearest in time to the comparison's sample: between two samples of the
    // logger with no gap between them, or no further than its interval from it; missingValue
    // otherwise.
    float valueNear(int curve, int sample) const;

    // Okabe and Ito's eight colours, which readers with any common colour blindness tell apart;
    // from the ninth logger on they come round again, dashed.
    static const QVector<quint32> &palette();
    // "Freezer-003 −7 d", "Freezer-003 +12 h", the name alone for no offset.
    static QString shiftedName(const QString &name, qint64 seconds);
    static QString channelTitle(ComparedChannel channel);

private:
    ComparedChannel shownChannel = ComparedChannel::Temperature;
    QVector<QDateTime> stamps;
    TimeAxis timeAxis;
    QVector<Curve> curveList;
};
