#include "app/startuparguments.h"

StartupArguments parseStartupArguments(const QStringList &arguments)
{
    StartupArguments result;
    QStringList files;
    bool optionsEnded = false;
    for (const QString &argument : arguments) {
        if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            files.append(argument);
        } else if (argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (argument == QLatin1String("--version")) {
            return {StartupArguments::PrintVersion, QString(), QString()};
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            return {StartupArguments::PrintHelp, QString(), QString()};
        } else if (result.error.isEmpty()) {
            result.error = QStringLiteral("unknown option '%1'").arg(argument);
        }
    }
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
    return QStringLiteral("Usage: datalogger [FILE]\n"
                          "\n"
                          "Configures USB temperature and humidity data loggers and shows their recordings.\n"
                          "FILE, a data file, is opened as the Open button opens it.\n"
                          "\n"
                          "Options:\n"
                          "  -h, --help   this text\n"
                          "  --version    the version\n");
}
