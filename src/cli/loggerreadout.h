#pragma once

#include <QDateTime>

#include <functional>

#include "config/configuration.h"
#include "data/loggeddata.h"
#include "device/loggerconfig.h"

class BKHIDc;

// What the command line adds to the window's workflows for a read-out without a window: the
// configuration page a freshly read logger would show, and the whole download in one go.
namespace LoggerReadout {

// The configuration as the window's configuration page shows a freshly read logger, so that the
// file written from it is the one the window's Save writes. `now` stands in for the PC clock: the
// page's start time is one hour ahead of it unless the logger holds a start time.
Configuration pageConfiguration(const LoggerConfig &config, int model, bool fahrenheit, const QDateTime &now);

// Reads the sample memory of the open logger from its start until the end of the data, through
// the window's DownloadSession, tick after tick. `progress` gets the share of the memory read so
// far, 0..1000. False when an exchange failed (the logger was unplugged).
bool downloadSamples(BKHIDc &link, int model, float tempCalibration, float humiCalibration, LoggedData &data,
                     const std::function<void(int permille, int samples)> &progress);

} // namespace LoggerReadout
