#pragma once

#include <QString>
#include <QStringList>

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
    int rowsPerInsert = 1; // rows of one multi-row INSERT when staging samples
};

const ArchiveDialect &archiveDialect(ArchiveEngine engine);

// The schema version this program writes and reads.
constexpr int ArchiveSchemaVersion = 1;

// The statements that take a schema from version - 1 to version (1 .. ArchiveSchemaVersion).
// Each version's migration is written once and never changed after it was released.
QStringList archiveMigration(int version, const ArchiveDialect &dialect);
