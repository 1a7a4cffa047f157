#pragma once

#include <QProcessEnvironment>
#include <QString>

#include "archive/archivetypes.h"

// Where an archive lives. Three forms of location text are understood:
//   off                                     no archive at all
//   postgresql://USER@HOST[:PORT]/DB        a PostgreSQL server (postgres:// is taken too)
//   postgresql://USER@/DB?host=/run/dir     a server reached through the Unix socket in /run/dir
//   anything else                           the path of a SQLite file (made absolute)
// A URL never carries a password: the server's password comes from libpq's own places
// (PGPASSWORD, PGPASSFILE, ~/.pgpass), so that it is never on a command line or in a log.
enum class ArchiveEngine { Off, SQLite, PostgreSQL };

struct ArchiveLocation
{
    ArchiveEngine engine = ArchiveEngine::Off;
    QString path; // SQLite: the file
    QString user; // PostgreSQL: empty for libpq's default (PGUSER, the login name)
    QString host; // a host name, or the folder of the server's Unix socket
    int port = 0; // 0 for libpq's default
    QString database;

    bool isOff() const { return engine == ArchiveEngine::Off; }
    // What a user is shown: "off", the file's path, or the URL (never with a password).
    QString displayName() const;
};

// Whether there is an archive at location to read: a SQLite file that exists, or a server (whose
// database its administrator makes). Opening one creates it, so what only reads asks this first.
bool archiveExists(const ArchiveLocation &location);

struct ArchiveLocationResult
{
    ArchiveLocation location;
    ArchiveError error; // None when the text was understood
    bool ok() const { return !error.isError(); }
};

// One location text as above. A URL with a password in it is refused, and the message does not
// repeat the password.
ArchiveLocationResult parseArchiveLocation(const QString &text);

// $XDG_DATA_HOME/datalogger/archive.sqlite, or ~/.local/share/datalogger/archive.sqlite when
// XDG_DATA_HOME is not set (or not absolute, which the XDG base directory rules ignore).
QString defaultArchivePath(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// The archive both programs use: the caller's --archive value when one was given (not empty),
// else the environment variable DATALOGGER_ARCHIVE when set and not empty, else the default.
ArchiveLocationResult
resolveArchiveLocation(const QString &archiveOption,
                       const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// The name of the environment variable that names the archive.
inline const QString ArchiveEnvironmentVariable = QStringLiteral("DATALOGGER_ARCHIVE");

// The site whose loggers a program files and reads: siteOption when given (not null), else
// DATALOGGER_SITE when set, else null (a PC's own archive: the site "", and lists of every site).
QString resolveArchiveSite(const QString &siteOption,
                           const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
inline const QString SiteEnvironmentVariable = QStringLiteral("DATALOGGER_SITE");

// The archive of the demos, whose simulated loggers must never join a real logger's history: the
// one DATALOGGER_ARCHIVE names when it is set and not empty, else demo-archive.sqlite beside the
// default archive.
QString demoArchiveText(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// For a demo's main(), before anything reads the archive's location: DATALOGGER_ARCHIVE is set to
// demoArchiveText(), so that the programs and whatever they start keep to it (--archive still wins).
void keepDemoToItsArchive();
