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

    // A value as it is bound: NULL when absent, else the value as the data file prints it (%g), so
    // that two values are equal in the archive exactly when a data file prints them the same.
    QVariant valueBinding(float value) const;
    // The same as a field of COPY's text format (\N when absent), for staging by COPY; and as the
    // integer SQLite stores (none when absent).
    QByteArray valueInCopy(float value) const;
    std::optional<qint64> valueBits(float value) const;
    // A stored value read back; missingValue for NULL.
    float valueOf(const QVariant &stored) const;
};

const ArchiveDialect &archiveDialect(ArchiveEngine engine);

// The schema version this program writes and reads.
constexpr int ArchiveSchemaVersion = 1;

// The statements that take a schema from version - 1 to version (1 .. ArchiveSchemaVersion).
// Each version's migration is written once and never changed after it was released.
QStringList archiveMigration(int version, const ArchiveDialect &dialect);
