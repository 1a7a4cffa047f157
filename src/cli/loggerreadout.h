#pragma once

#include <QDateTime>

#include "config/configuration.h"
#include "device/loggerconfig.h"

// What the command line adds to the logger session for a read-out without a window: the
// configuration page a freshly read logger would show.
namespace LoggerReadout {

// The configuration as the window's configuration page shows a freshly read logger, so that the
// file written from it is the one the window's Save writes. `now` stands in for the PC clock: the
// page's start time is one hour ahead of it unless the logger holds a start time.
Configuration pageConfiguration(const LoggerConfig &config, int model, bool fahrenheit, const QDateTime &now);

} // namespace LoggerReadout
