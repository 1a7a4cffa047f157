// The help texts, the choice of subcommand and what the subcommands share.
#include "cli/commandline.h"
#include "cli/commandparts.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QIODevice>
#include <QSaveFile>

#include <cstdio>
#include <unistd.h>

#include "data/datafileaccess.h"
#include "version.h"

namespace CommandLine {

const QString Program = QStringLiteral("datalogger-cli");

namespace {

// ---- Help texts

const char *const MainHelpText =
    "Usage: datalogger-cli COMMAND [OPTIONS] [FILE...]\n"
    "\n"
    "Reads USB temperature and humidity data loggers without a window, and summarises,\n"
    "reports and exports their data files.\n"
    "\n"
    "Commands:\n"
    "  list       list the loggers plugged in\n"
    "  download   read a logger's configuration and samples into a data file\n"
    "  stats      statistics of data files\n"
    "  report     a one-page report (PDF, PNG or SVG) of a data file\n"
    "  export     the samples of a data file as CSV or JSON\n"
    "\n"
    "Run 'datalogger-cli COMMAND --help' for a command's options.\n"
    "Exit status: 0 success, 1 failure, 2 wrong usage. Errors go to standard error, one line each.\n";

const char *const ListHelpText =
    "Usage: datalogger-cli list\n"
    "\n"
    "Lists the loggers plugged in, one line each: model, device name, firmware, battery, the\n"
    "logger's clock, and whether it is logging (configured and holding samples) or waiting to\n"
    "start. One logger of each model is found. A logger whose device node this user may not open\n"
    "is listed with the permission problem and the udev rule to install.\n"
    "\n"
    "Exit status: 0 when at least one logger was listed, 1 when none was found.\n";

const char *const DownloadHelpText =
    "Usage: datalogger-cli download [-o FILE] [--fahrenheit] [--quiet | --verbose]\n"
    "\n"
    "Reads the configuration and the whole sample memory of the logger plugged in and writes a\n"
    "data file exactly as the window's Save writes it. The file appears only when the download\n"
    "is complete: an unplugged logger leaves no file behind.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE   the file to write ('-' for standard output); by default\n"
    "                      DEVICE_YYYYMMDD-HHMMSS.csv in the current folder\n"
    "  --fahrenheit        temperatures in °F (dew points stay in °C, as in every data file)\n"
    "  -q, --quiet         no progress bar\n"
    "  -v, --verbose       every step and the device link's diagnostics on standard error\n"
    "\n"
    "A progress bar is drawn on standard error when it is a terminal.\n";

const char *const StatsHelpText =
    "Usage: datalogger-cli stats FILE... [--json] [--celsius | --fahrenheit] [--high T] [--low T]\n"
    "                            [--rh-high H] [--rh-low H] [--mkt-dh KJ]\n"
    "\n"
    "Per file and channel (temperature, humidity, dew point): samples and missing values, first\n"
    "and last time, lowest and highest with their times, mean, standard deviation, mean kinetic\n"
    "temperature, the time above the high and below the low alarm limit, and the excursions\n"
    "beyond them with the first one. Limits are those of the file's configuration unless given.\n"
    "A sample counts for the time to the next one, at most twice the logging interval.\n"
    "\n"
    "Options:\n"
    "  --json              one JSON document instead of text\n"
    "  --celsius           temperatures in °C (default: the file's unit)\n"
    "  --fahrenheit        temperatures in °F\n"
    "  --high T, --low T   temperature limits, in the unit shown\n"
    "  --rh-high H, --rh-low H\n"
    "                      humidity limits in %\n"
    "  --mkt-dh KJ         activation energy of the mean kinetic temperature in kJ/mol\n"
    "                      (default 83.144)\n";

const char *const ReportHelpText =
    "Usage: datalogger-cli report FILE -o OUT.pdf|OUT.png|OUT.svg [--celsius | --fahrenheit]\n"
    "                             [--high T] [--low T] [--rh-high H] [--rh-low H] [--mkt-dh KJ]\n"
    "\n"
    "Writes a one-page report of a data file: the device, model, interval, period and unit; the\n"
    "chart as the window draws it with the alarm limits; the statistics of every channel; the\n"
    "first ten excursions and how many there are. The format follows the suffix: an A4 PDF, a\n"
    "1600x1000 PNG, or an SVG of that size. The options are those of 'stats'.\n";

const char *const ExportHelpText =
    "Usage: datalogger-cli export FILE [--format csv|json] [--decimal-comma] [--iso-time]\n"
    "                             [--celsius | --fahrenheit] [-o OUT]\n"
    "\n"
    "Writes the samples of a data file as a table for spreadsheets and scripts: a header row\n"
    "with the units, then one row per sample; missing values are empty (null in JSON).\n"
    "\n"
    "Options:\n"
    "  --format csv|json   the table format (default csv)\n"
    "  --decimal-comma     decimal comma, fields separated by semicolons (csv only)\n"
    "  --iso-time          times as 2026-03-01T08:00:00+01:00, with the PC's UTC offset;\n"
    "                      by default 2026-03-01 08:00:00\n"
    "  --celsius, --fahrenheit\n"
    "                      the temperature unit (default: the file's unit)\n"
    "  -o, --output OUT    write to a file instead of standard output\n";

} // namespace

// ---- Output

void write(QIODevice *device, const QString &text)
{
    if (device)
        device->write(text.toUtf8());
}

int fail(Environment &env, const QString &message, int code)
{
    write(env.err, Program + QStringLiteral(": ") + message + QLatin1Char('\n'));
    return code;
}

int usage(Environment &env, const QString &message, const QString &command)
{
    return fail(
        env,
        message + QStringLiteral(" (see '%1%2 --help')").arg(Program, command.isEmpty() ? QString() : u' ' + command),
        Usage);
}

// Writes bytes to `path` so that the file is either the whole of them or untouched.
bool writeAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    // A device node or a FIFO is never replaced by a regular file.
    if (!isDataFileSaveTarget(path)) {
        *error = QStringLiteral("cannot write %1: not a regular file").arg(path);
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

namespace {

// Qt's debug output belongs to --verbose only; without it the one-line error rule holds.
QIODevice *diagnosticSink = nullptr;
void diagnostics(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (diagnosticSink && type != QtFatalMsg)
        diagnosticSink->write(message.toUtf8() + '\n');
}

} // namespace

DiagnosticsTo::DiagnosticsTo(QIODevice *sink) : previous(qInstallMessageHandler(diagnostics))
{
    diagnosticSink = sink;
}

DiagnosticsTo::~DiagnosticsTo()
{
    qInstallMessageHandler(previous);
    diagnosticSink = nullptr;
}

// ---- Shared options

bool parse(QCommandLineParser &parser, const QString &command, const QStringList &arguments,
           const QList<QCommandLineOption> &options, Environment &env, int &code)
{
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.addOptions(options);
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
    if (!parser.parse(QStringList{Program} + arguments.mid(1))) {
        code = usage(env, parser.errorText(), command);
        return false;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        write(env.out, commandHelp(command));
        code = Success;
        return false;
    }
    return true;
}

// ---- Shared output

QString stampText(const QDateTime &stamp)
{
    return stamp.isValid() ? stamp.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QStringLiteral("-");
}

// ---- Help and the choice of subcommand

QString mainHelp()
{
    return QString::fromUtf8(MainHelpText);
}

QString commandHelp(const QString &command)
{
    if (command == QLatin1String("list"))
        return QString::fromUtf8(ListHelpText);
    if (command == QLatin1String("download"))
        return QString::fromUtf8(DownloadHelpText);
    if (command == QLatin1String("stats"))
        return QString::fromUtf8(StatsHelpText);
    if (command == QLatin1String("report"))
        return QString::fromUtf8(ReportHelpText);
    if (command == QLatin1String("export"))
        return QString::fromUtf8(ExportHelpText);
    return mainHelp();
}

int run(const QStringList &arguments, Environment &env)
{
    if (arguments.isEmpty())
        return usage(env, QStringLiteral("a command is needed"), QString());
    const QString command = arguments.first();
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        write(env.out, mainHelp());
        return Success;
    }
    if (command == QLatin1String("--version")) {
        write(env.out, QStringLiteral("%1 %2\n").arg(Program, QStringLiteral(DATALOGGER_VERSION)));
        return Success;
    }
    // Diagnostics of the layers below stay out of the output unless a command asks for them.
    DiagnosticsTo silence(nullptr);
    if (command == QLatin1String("list"))
        return list(arguments, env);
    if (command == QLatin1String("download"))
        return download(arguments, env);
    if (command == QLatin1String("stats"))
        return stats(arguments, env);
    if (command == QLatin1String("report"))
        return report(arguments, env);
    if (command == QLatin1String("export"))
        return exportTable(arguments, env);
    return usage(env, QStringLiteral("unknown command '%1'").arg(command), QString());
}

namespace {
// Qt's own notes (a missing runtime folder, font fallbacks) are no errors of this program: only
// its one-line messages reach standard error.
void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "datalogger-cli: %s\n", qPrintable(message));
}
} // namespace

void prepareProcess()
{
    qInstallMessageHandler(quietMessages);
    // Without TZ the C library looks at /etc/localtime again for every local time it converts,
    // which dominates reading a large data file. The same zone, read once.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    // The reports are painted off screen: no display is needed, and none is opened.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

int runOnStandardStreams()
{
    QFile out;
    QFile err;
    out.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered);
    err.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered);
    Environment environment;
    environment.out = &out;
    environment.err = &err;
    environment.errIsTerminal = isatty(STDERR_FILENO);
    return run(QCoreApplication::arguments().mid(1), environment);
}

} // namespace CommandLine
