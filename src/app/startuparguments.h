#pragma once

#include <QString>
#include <QStringList>

// What the window's program was asked on its command line: a data file to open, or a text to print.
struct StartupArguments
{
    enum Action { OpenWindow, PrintVersion, PrintHelp, WrongUsage };
    Action action = OpenWindow;
    QString file; // OpenWindow: the data file to open, or empty
    QString error; // WrongUsage: what was wrong
    QString archive; // --archive PATH|URL|off, or empty for the environment's or the default archive
    QString site; // --site NAME, or null for the environment's or none
};

// arguments without the program name. --version and --help win wherever they stand before "--",
// so that they are answered before anything else looks at the arguments.
StartupArguments parseStartupArguments(const QStringList &arguments);

// The text of --help.
QString startupHelpText();
