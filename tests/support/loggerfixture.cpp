/*
 * Puts simulated loggers on the one shared SimulatedBus and returns BKHID to a closed state before
 * and after each test. The fixture owns the loggers while the bus is handed plain pointers, so the
 * destructor empties the bus before the loggers are freed. The recording variants build on plug()
 * and then fill the logger's memory.
 */
#include "loggerfixture.h"

#include <cmath>

#include "data/conversions.h"
#include "data/pcclock.h"
#include "demorecording.h"
#include "device/bkhid.h"
#include "recordencoder.h"
#include "sensorraw.h"

namespace {
// The uncalibrated sensor word whose record the download reads closest to `celsius`: a record keeps
// only the word's top 15 bits.
int nearestRecordedRaw(double celsius)
{
    const float calibration = float(DemoRecording::TemperatureCalibration);
    const int guess = SensorRaw::fromCelsius(celsius - DemoRecording::TemperatureCalibration);
    int nearest = guess;
    // Tries the neighbours because the recorded word is coarser than the guess; on a tie the guess
    // itself wins.
    for (int raw = guess - 4; raw <= guess + 4; ++raw) {
        const auto error = [&](int candidate) {
            return std::abs(rawToCelsius(recordWordRaw(RecordEncoder::presentWord(uint16_t(candidate))), calibration)
                            - celsius);
        };
        if (error(raw) < error(nearest))
            nearest = raw;
    }
    return nearest;
}

void resetLink()
{
    BKHID.closeDevice();
    BKHID.modelCode = 0;
    BKHID.lastResult = 0;
}
}

LoggerFixture::LoggerFixture()
{
    SimulatedBus::unplugAll();
    resetLink();
    SimulatedBus::clearLog();
}

LoggerFixture::~LoggerFixture()
{
    // Closes BKHID while its logger is still plugged; the log is cleared last to drop what this
    // leaves there.
    resetLink();
    SimulatedBus::unplugAll();
    SimulatedBus::clearLog();
}

SimulatedLogger &LoggerFixture::plug(int model)
{
    // Held by pointer, so returned references survive the vector growing.
    loggers.push_back(std::make_unique<SimulatedLogger>(model));
    SimulatedLogger &logger = *loggers.back();
    logger.pcClock = currentPcTime;
    SimulatedBus::plug(&logger);
    return logger;
}

SimulatedLogger &LoggerFixture::plugWithRecording(int model, const QDateTime &end, int days)
{
    SimulatedLogger &logger = plug(model);
    DemoRecording::load(logger, end, days);
    return logger;
}

SimulatedLogger &LoggerFixture::plugWithTemperatures(int model, const QDateTime &end, const QVector<double> &celsius)
{
    // Loaded for its configuration and calibration; the samples are planted afterwards.
    SimulatedLogger &logger = plugWithRecording(model, end, 1);
    QList<RecordEncoder::Sample> samples;
    for (int i = 0; i < celsius.size(); ++i) {
        RecordEncoder::Sample sample;
        // The last sample falls on `end`: of three, the first is two intervals earlier.
        sample.time = end.addSecs(qint64(i + 1 - int(celsius.size())) * DemoRecording::IntervalSeconds);
        sample.temperatureRaw = nearestRecordedRaw(celsius.at(i));
        if (model != 2)
            sample.humidityRaw = SensorRaw::fromHumidity(50 - DemoRecording::HumidityCalibration);
        samples.append(sample);
    }
    logger.plantSamples(RecordEncoder::records(samples));
    return logger;
}

void LoggerFixture::unplug(SimulatedLogger &logger)
{
    SimulatedBus::unplug(&logger);
}

void LoggerFixture::replug(SimulatedLogger &logger)
{
    SimulatedBus::plug(&logger);
}
