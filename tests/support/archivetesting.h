#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "archive/archive.h"
#include "data/loggeddata.h"

// Archives for tests on both engines: a SQLite file in a scratch folder, or a new database on the
// throwaway PostgreSQL server that CTest starts (its socket folder in DATALOGGER_TEST_POSTGRES).
// Nothing here ever reaches another server.
namespace ArchiveTesting {

inline const QString SQLite = QStringLiteral("sqlite");
inline const QString PostgreSQL = QStringLiteral("postgresql");

// Adds the column "engine" with a row per engine (for initTestCase_data).
void addEngineRows();

// The socket folder of the test server, or empty (with *why set) when the tests run without one.
QString postgresSocketFolder(QString *why = nullptr);

// A new, empty database on the test server; its URL names it and the role "dltest".
ArchiveLocation newPostgresDatabase(QString *error);
// Runs statements on the test server's database `database` as its superuser. False on failure.
bool runAsSuperuser(const QString &database, const QStringList &statements, QString *error = nullptr);

// The rows of a query on the archive at location, read directly (not through Archive), each row's
// values joined by "|".
QStringList selectRows(const ArchiveLocation &location, const QString &sql);

// A fresh, empty archive location of the engine.
class ScratchArchives
{
public:
    ArchiveLocation fresh(const QString &engine);
    QString folder() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    int m_files = 0;
};

// A PostgreSQL server of the test's own, not the shared one, so that the test may halt or freeze
// it (see postgres-server.sh); thawed and removed however the test ends.
class OwnServer
{
public:
    OwnServer();
    ~OwnServer();
    OwnServer(const OwnServer &) = delete;
    OwnServer &operator=(const OwnServer &) = delete;

    bool started() const { return m_started; }
    // halt, resume, freeze, thaw; true when the script succeeded.
    bool run(const QString &action, const QStringList &arguments = {}) const;
    // Its "postgres" database, as the role dltest.
    ArchiveLocation location() const;

private:
    QString m_folder;
    bool m_started = false;
};

// Sets the archive's timeout variable for as long as it lives, then restores it.
class ArchiveTimeout
{
public:
    explicit ArchiveTimeout(int seconds);
    ~ArchiveTimeout();

private:
    QByteArray m_before;
    bool m_wasSet;
};

// Opens location, failing the test (through QVERIFY2 in the caller) when it cannot: returns null
// and sets *error.
std::unique_ptr<Archive> openArchive(const ArchiveLocation &location, QString *error);

// A data set from lines "yyyy-MM-dd hh:mm:ss T H D" with "-" for a missing value.
LoggedData dataSet(const QStringList &rows);
// n samples every `interval` seconds from start, with values that change from sample to sample.
LoggedData steadyDataSet(const QDateTime &start, int n, int interval = 60, float offset = 0);
// Every sample of a range as one line "yyyy-MM-dd hh:mm:ss T H D", values as a data file prints them.
QStringList rowsOf(const LoggedData &data);

// The path of the importer program that the tests start as child processes.
QString importerProgram();

} // namespace ArchiveTesting
