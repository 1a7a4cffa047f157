#pragma once

#include <QByteArray>
#include <QDateTime>

#include <functional>

#include "data/loggeddata.h"
#include "data/streamdecoder.h"

class BKHIDc;

// One download of a logger's sample memory, a few blocks per presence tick. It lives with the
// logger session: only jobs touch it, and the samples each tick decodes go back as a batch.
class DownloadSession
{
public:
    explicit DownloadSession(BKHIDc &link) : link(link) {}

    // What one tick did.
    struct Tick
    {
        LoggedData samples; // decoded this tick, in order
        // The share of a typical download done, in per mille: below 1000 until the end, 1000 at it;
        // -1 for a single block read outside the ticks.
        int permille = 0;
        bool finished = false; // the end was reached on this tick
    };

    // Armed from the top (the read button, after a configure).
    void start();
    // A newly opened logger: a pending download starts again from the top, with that logger's
    // calibration. Returns whether one was pending.
    bool restart();
    // The download steps of one presence tick on the open logger.
    Tick tick(int model);
    // One block at readAddress into `samples`; false once the end is reached.
    bool readOneBlock(int model, LoggedData &samples);

    // Polled between the blocks of a tick: true ends the tick at its next exchange.
    std::function<bool()> stopped;

    bool pending = false;
    qint32 readAddress = SampleMemory::start;
    qint32 ticks = 0;
    qint32 count = 0;
    float tempCalibration = 0.0f;
    float humiCalibration = 0.0f;
    QDateTime currentSampleTime;
    StreamDecoder streamDecoder;

private:
    BKHIDc &link;
    QByteArray readBuffer = QByteArray(4096, '\0');
};
