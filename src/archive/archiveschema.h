#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

#include "archive/archivelocation.h"

// Everything in which the two engines differ, in one place: the rest of the archive writes its
// SQL once, for both. Both speak INSERT ... ON CONFLICT DO NOTHING, UPDATE ... FROM and
// INSERT ... RETURNING, so what differs is little.
struct ArchiveDialect
{
    QString driver; // the Qt SQL driver
    QString identityColumn; // an id the database numbers
    QString keyedTableOptions; // after the closing parenthesis of a table with a composite key
    QString beginWrite; // starts a transaction that will write
    QString lockRow; // after a SELECT that locks the rows it reads until the end of the transaction
    QString schemaLock; // a statement that serialises schema changes, empty when beginWrite does
    QString wallClockOfSeconds; // %1: seconds of the wall clock, as a date-time without a zone
    // How a sample value is stored: a 4-byte float on PostgreSQL (REAL); on SQLite, whose REAL takes
    // 8 bytes, the float's IEEE 754 bits as an INTEGER (4 bytes), which the view turns back.
    bool valuesAsFloatBits = false;
    QString valueType;
    QString valueInView; // %1: a stored value, as a number
    // Staging, as each engine loads in bulk: PostgreSQL by COPY, SQLite by one prepared INSERT
    // bound anew for each row. rowsPerInsert: the values one statement may take otherwise.
    bool stagesByCopy = false;
    int rowsPerInsert = 1;
    // A sample's instant in UTC: epoch seconds on SQLite (an INTEGER of 4 bytes until 2038), a
    // timestamptz on PostgreSQL. %1: seconds, or an instant.
    QString instantType;
    QString instantOfSeconds;
    QString secondsOfInstant;
    // The view's logger_time: %1 an instant, %2 the clock offset in seconds.
    QString loggerTimeInView;
    // Ids of loggers and downloads inside a sample (4 bytes on PostgreSQL; SQLite sizes integers).
    QString sampleIdType;
    // After the closing parenthesis of the table sample: its key, and how it is partitioned.
    QString sampleTableOptions;
    // Statements after the table sample is made (its indexes; PostgreSQL's partition maker).
    QStringList sampleTableExtras;
    // PostgreSQL partitions sample by month: sample_partition(instant) makes the month of it, and
    // stagedPartitions makes every month the staged samples fall in.
    bool partitionsSamples = false;
    QString stagedPartitions;
    // %1: an instant; its month in UTC as "YYYY-MM-01".
    QString monthOfInstant;
    // Rebuilding a table others refer to: what DROP TABLE needs, what sets the id counter after
    // rows were copied with their ids (%1: the table), and the reference from download to logger.
    QString dropReferenced;
    QString restartIdentity;
    QString loggerReference;
    // Serialises appends to the audit trail until the transaction ends (empty: beginWrite does), and
    // a query of the database role in use (empty: the engine has none).
    QString trailLock;
    QString databaseRole;
    // Statements after the audit trail is made: what keeps records from being changed.
    QStringList guardStatements;
    // The same for the calibration certificates, made with the instrument register.
    QStringList certificateGuards;
    // A column of bytes (a certificate's file).
    QString bytesType;
    // Lifts the server's bound of a statement until the transaction ends (empty: there is none).
    QString unboundedStatements;

    // A value as it is bound: NULL when absent, else the value as the data file prints it (%g), so
    // that two values are equal in the archive exactly when a data file prints them the same.
    QVariant valueBinding(float value) const;
    // The bits of the float the value's printed text reads back as (none when absent): what SQLite
    // stores, and what PostgreSQL's binary COPY sends for a REAL.
    std::optional<qint64> valueBits(float value) const;
    // A stored value read back; missingValue for NULL.
    float valueOf(const QVariant &stored) const;
};

const ArchiveDialect &archiveDialect(ArchiveEngine engine);

// The schema version this program writes and reads.
// The version that adds the profiles assigned to loggers.
constexpr int ProfileAssignmentSchemaVersion = 3;
// The version that adds the audit trail.
constexpr int AuditTrailSchemaVersion = 4;
// The version that adds the instrument register and its calibration certificates.
constexpr int InstrumentRegisterSchemaVersion = 5;
constexpr int ArchiveSchemaVersion = InstrumentRegisterSchemaVersion;

// What takes a schema from version - 1 to version (1 .. ArchiveSchemaVersion): statements, then
// (when fillsClockOffsets) the program gives every download without a clock offset the PC zone's
// offset at its first sample and makes the partitions its samples need, then the finishing
// statements. Each version's migration is written once and never changed after it was released.
struct ArchiveMigration
{
    QStringList statements;
    bool fillsClockOffsets = false;
    QStringList finish;
    // Whether the version has the audit trail, which records the migration.
    bool recordsMigration = false;
};
ArchiveMigration archiveMigration(int version, const ArchiveDialect &dialect);
