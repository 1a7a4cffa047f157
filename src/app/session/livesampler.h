#pragma once

#include <QDateTime>

#include <array>
#include <cstdint>

#include "data/livesample.h"

class BKHIDc;

// One live sample as the logger thread takes it.
struct LiveReading
{
    QDateTime time;
    LiveMeasurement live{0, 0};
    Acceleration acceleration{0, 0, 0};
    bool failed = false; // the link failed during the sample: nothing here was measured
};

// One live sample of real-time logging: the sensor chip's temperature and humidity, each after its
// measurement wait (through sleepMilliseconds, pcclock.h), then the accelerometer.
class LiveSampler
{
public:
    explicit LiveSampler(BKHIDc &link) : link(link) {}

    // Stamped with the PC clock (currentPcTime) when it starts.
    LiveReading take();
    LiveMeasurement readHumiChip();
    Acceleration readAdxlData();

    // The sensor chip needs this long to finish a measurement.
    static constexpr int MeasurementWaitMs = 160;

private:
    BKHIDc &link;
    std::array<uint8_t, 128> reply{};
};
