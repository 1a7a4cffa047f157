#pragma once

#include <QJsonObject>
#include <QString>

#include "archive/archiveconnection.h"
#include "archive/archivemerge.h"
#include "archive/archivetypes.h"

// The audit trail: one row per event that creates or changes a record, chained by SHA-256, each
// step inside the caller's transaction.

// The kinds of event. Imports and copies seal the samples they add or fill; the others are
// written by the features that make them.
namespace AuditKind {
inline const QString Import = QStringLiteral("import"); // a data file
inline const QString Download = QStringLiteral("download"); // a logger read by either program
inline const QString LiveSession = QStringLiteral("live session"); // one batch of live samples
inline const QString Copy = QStringLiteral("copy"); // another archive's logger merged in
inline const QString Migration = QStringLiteral("migration"); // the schema created or migrated
inline const QString Configure = QStringLiteral("configure");
inline const QString ReportWritten = QStringLiteral("report");
inline const QString ExportWritten = QStringLiteral("export");
inline const QString ProfileAssigned = QStringLiteral("profile");
inline const QString Acknowledgement = QStringLiteral("acknowledgement");
inline const QString Signature = QStringLiteral("signature");
inline const QString Instrument = QStringLiteral("instrument"); // a logger's asset, location or description set
inline const QString Calibration = QStringLiteral("calibration"); // a calibration certificate added
} // namespace AuditKind

// Appends one event, serialised with every other writer of the trail until the transaction ends.
bool appendAuditEvent(ArchiveConnection &connection, const QString &kind, const QJsonObject &details);

// After mergeStaged(), with the counts that merge added: seals what the merge added (the staged samples that were new)
// and filled (archived samples that had an empty value the staged one gave) into details: "samples" (how many),
// "samples_sha256" (the digest of their canonical lines, in the order of download and time) and "seals" (per download
// that owns one of them, its samples' fingerprints).
// stagedSamples, when given, are the samples merged (staged, or inserted without the stage when all were new), which
// spare reading them back when all are new.
bool sealMergedSamples(ArchiveConnection &connection, const ImportCounts &merged, QJsonObject *details,
                       const QVector<StagedSample> *stagedSamples = nullptr);

// What sealMergedSamples() writes into details when every one of samples was new: of them alone, so
// that it can be made while they are being written.
QJsonObject sealOfNewSamples(const ArchiveDialect &dialect, const QVector<StagedSample> &samples);

// The hash of an event from the previous event's hash and its fields (see archivetrail.cpp).
QString auditEventHash(const QString &previousHash, const AuditEvent &event);

// Recomputes the chain and every sealed sample; only the loggers of this name and site when they
// are not null.
ArchiveVerification verifyArchive(ArchiveConnection &connection, const QString &loggerName, const QString &site);
// The trail, in order.
ArchiveList<AuditEvent> readAuditTrail(ArchiveConnection &connection);
