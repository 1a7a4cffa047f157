#pragma once

#include "archive/archiveconnection.h"

// Inside a copy's transaction of target: the source logger's register (which takes the place of
// the target's when it has one) and every certificate of it with its file that the target lacks.
// *certificates: how many were added. On failure *sourceFailed says which side failed.
bool copyInstrumentRegister(ArchiveConnection &source, ArchiveConnection &target, qint64 sourceLogger,
                            qint64 targetLogger, bool *sourceFailed, qint64 *certificates);

// Adds to verification one break per certificate whose file no longer matches its SHA-256 or is
// gone, and per certificate changed or removed since its event; only the loggers of this name and
// site when they are not null. False with the failure the connection's.
bool verifyCertificates(ArchiveConnection &connection, const QString &loggerName, const QString &site,
                        ArchiveVerification *verification);
