#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "cli/commandline.h"

class QCommandLineOption;
class QCommandLineParser;
class QDateTime;
class QIODevice;

// What the subcommands share, and the subcommands themselves; only the command line's own files
// include this.
namespace CommandLine {

extern const QString Program;

void write(QIODevice *device, const QString &text);
// One line "datalogger-cli: message" on standard error; returns code.
int fail(Environment &env, const QString &message, int code = Failure);
// fail() with a pointer to the command's help, exit code Usage.
int usage(Environment &env, const QString &message, const QString &command);
// A usage error when the output `path` would replace one of `inputs`; Success otherwise.
int refuseToReplaceInput(Environment &env, const QString &path, const QStringList &inputs, const QString &command);

// Qt's debug output goes to `sink` (nowhere when null) while this lives.
class DiagnosticsTo
{
public:
    explicit DiagnosticsTo(QIODevice *sink);
    ~DiagnosticsTo();
    DiagnosticsTo(const DiagnosticsTo &) = delete;
    DiagnosticsTo &operator=(const DiagnosticsTo &) = delete;

private:
    QtMessageHandler previous;
};

// Parses a subcommand's arguments (arguments[0] is its name) with -h/--help added. False when the
// command is done: a usage error or the help printed, with `code` to return.
bool parse(QCommandLineParser &parser, const QString &command, const QStringList &arguments,
           const QList<QCommandLineOption> &options, Environment &env, int &code);

// A time stamp as the text output shows it; "-" when there is none.
QString stampText(const QDateTime &stamp);

// The subcommands: arguments as run() got them.
int list(const QStringList &arguments, Environment &env);
int download(const QStringList &arguments, Environment &env);
int stats(const QStringList &arguments, Environment &env);
int report(const QStringList &arguments, Environment &env);
int exportTable(const QStringList &arguments, Environment &env);
int archive(const QStringList &arguments, Environment &env);
// archive instrument and archive calibration (instrumentcommands.cpp).
int archiveInstrument(const QStringList &arguments, Environment &env);
int archiveCalibration(const QStringList &arguments, Environment &env);
int verifyReport(const QStringList &arguments, Environment &env);
// archive sign and archive acknowledge (arguments[0] is the subcommand's name).
int archiveSign(const QStringList &arguments, Environment &env);
int archiveAcknowledge(const QStringList &arguments, Environment &env);

QString archiveHelp();

} // namespace CommandLine
