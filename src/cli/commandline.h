#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

#include "device/permissioncheck.h"

class QIODevice;

// datalogger-cli: the subcommands' arguments and output. What they do lives in data/ (statistics,
// export, the data file), view/ (the report) and the device link.
namespace CommandLine {

// Breached: the samples broke a rule they are held to (a profile, or the alarm limits of a
// download), where the command was asked to say so.
enum ExitCode { Success = 0, Failure = 1, Usage = 2, Breached = 3 };

// Where a run reads and writes; main() gives the process's streams, tests give buffers.
struct Environment
{
    QIODevice *out = nullptr;
    QIODevice *err = nullptr;
    // A progress bar is drawn on err only when it is a terminal.
    bool errIsTerminal = false;
    // Where `list` looks for logger nodes it may not open.
    QString sysfsRoot = QStringLiteral("/sys/class/hidraw");
    QString devRoot = QStringLiteral("/dev");
    std::function<NodeAccess(const QString &)> accessOf = hidrawNodeAccess;
    // Where DATALOGGER_ARCHIVE and XDG_DATA_HOME are read, so that tests name their own archive.
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
};

// arguments without the program name: {"stats", "file.csv", "--json"}.
int run(const QStringList &arguments, Environment &environment);

// For a program's main(), before the application object: Qt's own notes kept off standard error,
// the time zone read once, and painting off screen.
void prepareProcess();
// For a program's main(), after it: the process's arguments and standard streams.
int runOnStandardStreams();

// The help texts, as `--help` prints them.
QString mainHelp();
QString commandHelp(const QString &command);

} // namespace CommandLine
