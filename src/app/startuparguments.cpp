/*
 * Sorts the command line into options and files in one pass, then decides what the program is to
 * do. Version and help return from inside the loop, while errors are only noted, so that a later
 * --help is still answered. The number of files is checked after the loop, and any error turns the
 * action into WrongUsage.
 */
#include "app/startuparguments.h"

StartupArguments parseStartupArguments(const QStringList &arguments)
{
    StartupArguments result;
    QStringList files;
    bool optionsEnded = false;
    const QString archiveOption = QStringLiteral("--archive");
    const QString siteOption = QStringLiteral("--site");
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // A lone "-" counts as a file name, and so does everything after "--", even when it starts
        // with a dash.
        if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            files.append(argument);
        } else if (argument == archiveOption && i + 1 < arguments.size()) {
            // Stepping i past the value keeps it from being read again as a file or an option.
            result.archive = arguments.at(++i);
        } else if (argument.startsWith(archiveOption + QLatin1Char('='))) {
            // Skips the option's name and the equals sign: "--archive=off" leaves "off".
            result.archive = argument.mid(archiveOption.size() + 1);
        } else if (argument == archiveOption && result.error.isEmpty()) {
            // Reached only when the option is the last argument. An error already noted is kept,
            // so the user reads about the first one.
            result.error = QStringLiteral("--archive needs a path, a postgresql:// URL or 'off'");
        } else if (argument == siteOption && i + 1 < arguments.size()) {
            result.site = arguments.at(++i);
        } else if (argument.startsWith(siteOption + QLatin1Char('='))) {
            result.site = argument.mid(siteOption.size() + 1);
        } else if (argument == siteOption && result.error.isEmpty()) {
            result.error = QStringLiteral("--site needs a name");
        } else if (argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (argument == QLatin1String("--version")) {
            // A fresh result, so that errors and values gathered so far are dropped.
            return {StartupArguments::PrintVersion, QString(), QString(), QString(), QString()};
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            return {StartupArguments::PrintHelp, QString(), QString(), QString(), QString()};
        } else if (result.error.isEmpty()) {
            result.error = QStringLiteral("unknown option '%1'").arg(argument);
        }
    }
    // An error in the options takes precedence over too many files.
    if (result.error.isEmpty() && files.size() > 1)
        result.error = QStringLiteral("one data file at most");
    if (!result.error.isEmpty()) {
        result.action = StartupArguments::WrongUsage;
        return result;
    }
    if (!files.isEmpty())
        result.file = files.first();
    return result;
}

QString startupHelpText()
{
    return QStringLiteral("Usage: datalogger [--archive PATH|URL|off] [--site NAME] [FILE]\n"
                          "\n"
                          "Configures USB temperature and humidity data loggers and shows their recordings.\n"
                          "FILE, a data file, is opened as the Open button opens it.\n"
                          "\n"
                          "Options:\n"
                          "  --archive PATH|URL|off   the archive every download goes into (default:\n"
                          "                           DATALOGGER_ARCHIVE, else\n"
                          "                           $XDG_DATA_HOME/datalogger/archive.sqlite)\n"
                          "  --site NAME              the site this PC's loggers are archived under\n"
                          "                           (default: DATALOGGER_SITE, else none)\n"
                          "  -h, --help               this text\n"
                          "  --version                the version\n");
}
