#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

#include "config/configuration.h"
#include "data/loggeddata.h"
#include "device/loggerconfig.h"

class BKHIDc;

// A synchronous read-out of the open logger through the device link and the decoders, for the
// command line: the configuration, then the whole sample memory in one go. The download is the
// window's, whose presence timer runs it a few blocks per tick.
namespace LoggerReadout {

struct Status
{
    bool answered = false; // every exchange got its reply
    QString firmware; // "2.1.7"
    int batteryPercent = -1; // -1: not read
    QDateTime clock; // invalid when the logger's clock fields form no date-time
    bool configured = false; // the configuration image is not erased
    LoggerConfig config;
    bool hasSamples = false; // the first sample record or word is written
};

// Clock, firmware, battery, configuration and whether the sample memory holds anything.
Status readStatus(BKHIDc &link);

// The configuration image (three 32-byte reads), decoded with the calibration offsets. False when
// an exchange failed or a read came back short; `erased` is set for an erased image.
bool readConfiguration(BKHIDc &link, float tempCalibration, float humiCalibration, LoggerConfig &config, bool &erased);

// The configuration as the window's configuration page shows a freshly read logger, so that the
// file written from it is the one the window's Save writes. `now` stands in for the PC clock: the
// page's start time is one hour ahead of it unless the logger holds a start time.
Configuration pageConfiguration(const LoggerConfig &config, int model, bool fahrenheit, const QDateTime &now);

// Reads the sample memory of the open logger (BKHID) from its start until the end of the data,
// through the window's DownloadSession. `progress` gets the share of the memory read so far,
// 0..1000. False when an exchange failed (the logger was unplugged).
bool downloadSamples(int model, float tempCalibration, float humiCalibration, LoggedData &data,
                     const std::function<void(int permille, int samples)> &progress);

} // namespace LoggerReadout
