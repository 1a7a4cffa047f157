#pragma once

#include <QStringList>

#include "archive/archivelocation.h"

// The archive the window uses: "--archive PATH|URL" (or "--archive=PATH|URL") among the program's
// arguments, else DATALOGGER_ARCHIVE, else the default file, as the command line decides it.
// Other arguments are left alone.
ArchiveLocationResult windowArchiveLocation(const QStringList &arguments);
