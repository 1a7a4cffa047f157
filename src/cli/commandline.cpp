// The help texts, the choice of subcommand and what the subcommands share.
#include "cli/commandline.h"
#include "cli/commandparts.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileDevice>
#include <QIODevice>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "data/atomicfile.h"
#include "data/recordingsummary.h"
#include "version.h"

namespace CommandLine {

// Starts every message of fail() and also takes the place of the program's own path in the list
// given to the option parser.
const QString Program = QStringLiteral("datalogger-cli");

namespace {

// ---- Help texts

const char *const MainHelpText =
    "Usage: datalogger-cli COMMAND [OPTIONS] [FILE...]\n"
    "\n"
    "Reads USB temperature and humidity data loggers without a window, keeps every download in\n"
    "an archive, and summarises, reports and exports data files and archived history.\n"
    "\n"
    "Commands:\n"
    "  list       list the loggers plugged in\n"
    "  download   read a logger's configuration and samples into a data file and the archive\n"
    "  stats      statistics of data files or of a logger's archived history\n"
    "  report     a one-page report (PDF, PNG or SVG) of a data file or of archived history\n"
    "  export     the samples of a data file as CSV or JSON\n"
    "  archive    import into, list, export from and copy the archive of every download\n"
    "  verify     checks a report or export against the archive that recorded it\n"
    "\n"
    "The archive is $XDG_DATA_HOME/datalogger/archive.sqlite (~/.local/share/datalogger/\n"
    "archive.sqlite) unless --archive PATH|URL or the environment variable DATALOGGER_ARCHIVE\n"
    "(a path, a postgresql:// URL, or 'off') names another.\n"
    "\n"
    "A data file's rows end at the first line that is not a sample row: a command works on the\n"
    "rows before it, says on standard error where they stopped, and fails. A value that is not a\n"
    "number is read as missing; 'stats' and 'archive import' say how many there were.\n"
    "\n"
    "Run 'datalogger-cli COMMAND --help' for a command's options.\n"
    "Exit status: 0 success, 1 failure, 2 wrong usage, 3 a breach of a profile or of the alarm\n"
    "limits (--fail-on-breach). Errors go to standard error, one line each.\n";

// Like the other help texts, this is printed as it stands: write() adds no line break, so the last
// line must bring its own.
const char *const ListHelpText =
    "Usage: datalogger-cli list\n"
    "\n"
    "Lists the loggers plugged in, one line each: model, device name, firmware, battery, the\n"
    "logger's clock, and whether it is logging (configured and holding samples) or waiting to\n"
    "start. One logger of each model is found. A logger whose device node this user may not open\n"
    "is listed with the permission problem and how to get access: the udev rule to install, or\n"
    "the group datalogger to join.\n"
    "\n"
    "Exit status: 0 when at least one logger was listed, 1 when none was found.\n";

// Holds characters outside ASCII (°), so the source has to stay UTF-8 and the text must be turned
// into a QString with fromUtf8().
const char *const DownloadHelpText =
    "Usage: datalogger-cli download [-o FILE] [--fahrenheit] [--quiet | --verbose]\n"
    "                               [--archive PATH|URL | --no-archive] [--site NAME]\n"
    "                               [--fail-on-breach]\n"
    "\n"
    "Reads the configuration and the whole sample memory of the logger plugged in, writes a\n"
    "data file exactly as the window's Save writes it, and adds the samples to the archive.\n"
    "The file appears only when the download is complete: an unplugged logger leaves no file\n"
    "behind.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE   the file to write ('-' for standard output); by default\n"
    "                      DEVICE_YYYYMMDD-HHMMSS.csv in the current folder\n"
    "  --fahrenheit        temperatures in °F (dew points stay in °C, as in every data file)\n"
    "  -q, --quiet         no progress bar\n"
    "  -v, --verbose       every step and the device link's diagnostics on standard error\n"
    "  --archive PATH|URL  the archive to add the samples to\n"
    "                      (see 'datalogger-cli archive --help')\n"
    "  --no-archive        write the data file only\n"
    "  --site NAME         the site the logger is archived under (default: $DATALOGGER_SITE,\n"
    "                      else none); the logger's clock is read at the end, so that each\n"
    "                      sample has its instant in UTC\n"
    "  --fail-on-breach    when the samples breach the profiles the archive assigns to the\n"
    "                      logger (without any, its alarm limits), one line per breach on\n"
    "                      standard error and the exit status 3\n"
    "\n"
    "A progress bar is drawn on standard error when it is a terminal. When the samples cannot be\n"
    "archived, the data file is still written, the reason goes to standard error and the exit\n"
    "status is 1, so that a timer notices; 'archive import' adds the file later. With\n"
    "--fail-on-breach, a download that breaches them is written and archived all the same, then\n"
    "exits with 3, so that a timer or cron tells someone; a reading equal to a limit is not\n"
    "beyond it unless a profile's rule says so (>=, <=).\n";

// Defaults and exit statuses are plain words here; nothing ties them to the code that applies
// them, so a change there has to be repeated here. The report help refers to this text for the
// logger and range options.
const char *const StatsHelpText =
    "Usage: datalogger-cli stats FILE... [--json] [--celsius | --fahrenheit] [--high T] [--low T]\n"
    "                            [--rh-high H] [--rh-low H] [--mkt-dh KJ]\n"
    "                            [--profile NAME|FILE]... [--fail-on-breach]\n"
    "       datalogger-cli stats --logger NAME [--model N] [--site NAME] [--from T] [--to T]\n"
    "                            [--archive PATH|URL] [--budget [--since T]] [--json]\n"
    "                            [the options above]\n"
    "       datalogger-cli stats --logger A --logger B... | --all [--site NAME] [--from T] [--to T]\n"
    "                            [--archive PATH|URL] [--json] [the options above]\n"
    "\n"
    "Per file and channel (temperature, humidity, dew point): samples and missing values, first\n"
    "and last time, lowest and highest with their times, mean, standard deviation, mean kinetic\n"
    "temperature, the time above the high and below the low alarm limit, and the excursions\n"
    "beyond them with the first one. Limits are those of the file's configuration unless given.\n"
    "A sample counts for the time to the next one, at most twice the logging interval it was\n"
    "recorded at; a reading equal to a limit is not beyond it. After the channels, each profile's\n"
    "verdict, pass or fail, and its rules, each with what decided it and when it was first breached.\n"
    "\n"
    "Options:\n"
    "  --json              one JSON document instead of text\n"
    "  --celsius           temperatures in °C (default: the file's unit)\n"
    "  --fahrenheit        temperatures in °F\n"
    "  --high T, --low T   temperature limits, in the unit shown (files in both units\n"
    "                      need --celsius or --fahrenheit)\n"
    "  --rh-high H, --rh-low H\n"
    "                      humidity limits in %\n"
    "  --mkt-dh KJ         activation energy of the mean kinetic temperature in kJ/mol\n"
    "                      (default 83.144)\n"
    "  --profile NAME|FILE judge by a profile: vaccine-shipping, refrigerator, freezer,\n"
    "                      controlled-room, controlled-cold, or a JSON file of your own;\n"
    "                      more than once for several\n"
    "  --fail-on-breach    exit status 3 when a profile fails (by default 0)\n"
    "\n"
    "Instead of files, a logger's history from the archive, with the configuration of its latest\n"
    "download in the range:\n"
    "  --logger NAME       the logger's device name ('' for a logger without one)\n"
    "  --model N           its model, 1, 2 or 3, when loggers of two models share the name\n"
    "  --site NAME         its site (default: $DATALOGGER_SITE, else none)\n"
    "  --from T, --to T    the range, YYYY-MM-DD or 'YYYY-MM-DD HH:MM:SS' as the logger's clock\n"
    "                      reads (a date alone: from the start or to the end of that day);\n"
    "                      by default the whole history\n"
    "  --archive PATH|URL  the archive (see 'datalogger-cli archive --help')\n"
    "  --budget            per cumulative rule, the time beyond its limit over the logger's\n"
    "                      whole history and what is left of its duration\n"
    "  --since T           the budget from T on instead of the whole history\n"
    "Without --profile, the logger is judged by the profiles assigned to it in the archive\n"
    "('datalogger-cli archive profile'). Its history ends with its record of review: each\n"
    "signature of samples in the range ('datalogger-cli archive sign'; broken once they changed),\n"
    "each acknowledged excursion with its comment ('archive acknowledge'), and each download at\n"
    "which the logger's clock had drifted more than a minute from the time it was set to.\n"
    "\n"
    "Several loggers side by side, each summarised as it is alone (in the unit asked for, else\n"
    "that of the first), in one table: samples, lowest, highest, mean, MKT, time above and\n"
    "below, profile verdicts, asset and location; then the hottest and the coldest logger by\n"
    "highest and lowest and by mean (ties named together; loggers without temperatures left out):\n"
    "  --logger NAME...    --logger more than once: those loggers, in that order\n"
    "  --all               every logger of the site (--site, else $DATALOGGER_SITE, else none)\n";

// Sends the reader to 'stats' for --logger and the range instead of explaining them again, so
// those descriptions must stay in the stats text.
const char *const ReportHelpText =
    "Usage: datalogger-cli report FILE -o OUT.pdf|OUT.png|OUT.svg [--celsius | --fahrenheit]\n"
    "                             [--high T] [--low T] [--rh-high H] [--rh-low H] [--mkt-dh KJ]\n"
    "                             [--profile NAME|FILE]... [--fail-on-breach]\n"
    "       datalogger-cli report --logger NAME [--model N] [--site NAME] [--from T] [--to T]\n"
    "                             [--archive PATH|URL] -o OUT.pdf|OUT.png|OUT.svg\n"
    "                             [the options above]\n"
    "       datalogger-cli report --logger A --logger B... | --all [--site NAME] [--from T] [--to T]\n"
    "                             [--archive PATH|URL] -o OUT.pdf|OUT.png|OUT.svg [the options above]\n"
    "       datalogger-cli report ... -o OUT.pdf --sign-key KEY --sign-cert CERT\n"
    "                             [--sign-passphrase-file FILE]\n"
    "\n"
    "Writes a one-page report of a data file or of a logger's history in the archive: the device,\n"
    "model, interval, period and unit; the chart as the window draws it with the alarm limits;\n"
    "the statistics of every channel; the first ten excursions and how many there are; with\n"
    "--profile, a box above the chart with each profile's verdict and its rules. The\n"
    "format follows the suffix: an A4 PDF, a 1600x1000 PNG, or an SVG of that size. The options,\n"
    "--logger and the range included, are those of 'stats'.\n"
    "\n"
    "Of several loggers (as 'stats' chooses them), a mapping report: their temperatures on one\n"
    "chart, one colour and line each, named in the legend; the table of 'stats'; the hottest and\n"
    "the coldest named; then, on further pages of the PDF, the excursions of each logger. The\n"
    "first page stands alone (a PNG or an SVG is that page). It is not signed; its first page\n"
    "states each logger's samples and the first characters of their digest, and the archive\n"
    "event it was made from, and the report is recorded with every logger's range and digest.\n"
    "\n"
    "A PDF report is signed (adbe.pkcs7.detached, as PDF readers check it) with:\n"
    "  --sign-key KEY      the signer's private key (PEM); one protected by a passphrase\n"
    "                      asks for it on the terminal\n"
    "  --sign-cert CERT    the key's certificate (PEM), followed by its issuers' if any\n"
    "  --sign-passphrase-file FILE\n"
    "                      the passphrase as the first line of FILE, which only its owner may\n"
    "                      read (for scripts); the passphrase is never an argument\n";

// Shown by 'verify --help' through commandHelp(); the exit statuses it promises are what scripts
// rely on.
const char *const VerifyHelpText =
    "Usage: datalogger-cli verify REPORT [--archive PATH|URL]\n"
    "\n"
    "Checks a report (or an archive export) against the archive: every report of a logger's\n"
    "history (or of several loggers) and every export written to a file is recorded there with its\n"
    "SHA-256 and the digest of the samples it covers. Says when, from what and by whom it was made,\n"
    "and exits with 0 when the file is the one recorded and its samples read the same from the\n"
    "archive today; with 1 when the file changed (its SHA-256 matches no recorded report) or its\n"
    "samples changed since (of several loggers: naming whose).\n"
    "A report of a data file is not from the archive and is not recorded.\n";

// The -o here is optional, unlike that of 'report': without it the table goes to standard output.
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
    "  --iso-time          times as 2026-03-01T08:00:00+01:00, all with the PC's UTC offset\n"
    "                      at the first sample; by default 2026-03-01 08:00:00\n"
    "  --celsius, --fahrenheit\n"
    "                      the temperature unit (default: the file's unit)\n"
    "  -o, --output OUT    write to a file instead of standard output\n";

} // namespace

// ---- Output

void write(QIODevice *device, const QString &text)
{
    // A null device drops the text, so a caller may leave a stream out. The result of the write is
    // not looked at here; for standard output CheckedOutput remembers a failure and run() acts on
    // it.
    if (device)
        device->write(text.toUtf8());
}

// Prints one line and hands code back, so that a command can report and leave in a single return
// statement. The final line break is added after printableText() has dealt with the message.
int fail(Environment &env, const QString &message, int code)
{
    // A name from a file or the command line must not break the one line, nor steer the terminal.
    write(env.err, Program + QStringLiteral(": ") + printableText(message) + QLatin1Char('\n'));
    return code;
}

// Adds where to find help: for the command "archive" the line ends in "(see 'datalogger-cli
// archive --help')", for an empty command in "(see 'datalogger-cli --help')".
int usage(Environment &env, const QString &message, const QString &command)
{
    // arg() applies to the literal only, not to message in front of it, so a "%1" typed by the
    // user stays as it is.
    return fail(
        env,
        message + QStringLiteral(" (see '%1%2 --help')").arg(Program, command.isEmpty() ? QString() : u' ' + command),
        Usage);
}

// To be called before the output is opened, since opening may already empty the input. Success
// means the caller may go on; anything else is the exit status, with the message already printed.
int refuseToReplaceInput(Environment &env, const QString &path, const QStringList &inputs, const QString &command)
{
    // The answer is the input as the user named it, which can differ from path when two names lead
    // to one file; that is why the message shows both.
    const QString input = inputReplacedBy(path, inputs);
    if (input.isEmpty())
        return Success;
    return usage(env, QStringLiteral("the output %1 is the input %2; choose another output").arg(path, input), command);
}

namespace {

// Qt's debug output belongs to --verbose only; without it the one-line error rule holds.
QIODevice *diagnosticSink = nullptr;
// Qt takes a plain function as message handler, with no room for an object, so the sink has to be
// a variable of the file. Only one sink can be in force at a time.
void diagnostics(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // A null sink swallows the message. Fatal ones are not written to the sink either; Qt ends the
    // process once the handler returns.
    if (diagnosticSink && type != QtFatalMsg)
        diagnosticSink->write(message.toUtf8() + '\n');
}

} // namespace

// Keeps the handler that was there so the destructor can put it back. The sink is borrowed: it
// must live at least as long as this object, or be null for silence.
DiagnosticsTo::DiagnosticsTo(QIODevice *sink) : previous(qInstallMessageHandler(diagnostics))
{
    diagnosticSink = sink;
}

DiagnosticsTo::~DiagnosticsTo()
{
    // Objects have to end in the reverse order of their creation, as local variables do, or an
    // older handler would replace a newer one. Afterwards the sink is null, the same silence that
    // dispatch() sets up around a command.
    qInstallMessageHandler(previous);
    diagnosticSink = nullptr;
}

// ---- Shared options

bool parse(QCommandLineParser &parser, const QString &command, const QStringList &arguments,
           const QList<QCommandLineOption> &options, Environment &env, int &code)
{
    // Letters after a single dash are short options: -qv is -q -v, and -oFILE is -o with the value
    // FILE.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.addOptions(options);
    // Added apart from options, so the loop below does not see it and giving --help twice is no
    // mistake.
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
    // The first of arguments is the command word; it is dropped and Program put in its place,
    // because the parser ignores the first element. parse() is used rather than process(), which
    // would print and end the process itself instead of leaving the exit status to the caller.
    if (!parser.parse(QStringList{Program} + arguments.mid(1))) {
        code = usage(env, parser.errorText(), command);
        return false;
    }
    // Comes before the checks below, so 'stats --high 1 --high 2 --help' prints the help. False
    // with code Success tells the caller to stop without an error; callers return code whenever
    // parse() is false.
    if (parser.isSet(QStringLiteral("help"))) {
        write(env.out, commandHelp(command));
        code = Success;
        return false;
    }
    // Holds one entry per occurrence, under the name that was typed: "-o a --output b" gives "o"
    // and "output".
    const QStringList given = parser.optionNames();
    for (const QCommandLineOption &option : options) {
        // Messages use the last name of an option, so one declared as o and output is called
        // --output even when -o was typed. Declare the long name last.
        const QString last = option.names().last();
        const QString name = (last.size() > 1 ? QStringLiteral("--") : QStringLiteral("-")) + last;
        // Counts all names of the option together, so "-o a --output b" counts as two and is
        // refused like "-o a -o b".
        const auto times =
            std::count_if(given.begin(), given.end(), [&](const QString &n) { return option.names().contains(n); });
        // The later of two values would silently win over the earlier; profiles add up, and so do the
        // loggers a summary or a report sets side by side.
        const bool severalLoggers = option.names().contains(QStringLiteral("logger"))
                                    && (command == QLatin1String("stats") || command == QLatin1String("report"));
        // Needs an entry for each further option that may be repeated; without one the second use
        // is refused below. Where it is allowed, the command has to read values(), since value()
        // returns only the last.
        const bool repeatable = option.names().contains(QStringLiteral("profile"))
                                || option.names().contains(QStringLiteral("set")) || severalLoggers;
        // An example of the difference by command: --logger A --logger B passes for 'stats', but
        // 'archive sign' parses as "archive" and gets the usage error.
        if (times > 1 && !repeatable) {
            code = usage(env, QStringLiteral("%1 is given more than once").arg(name), command);
            return false;
        }
        // An empty --logger names the logger without a device name; elsewhere an empty value is a slip.
        const bool emptyMeansSomething = option.names().contains(QStringLiteral("logger"));
        // An empty valueName() marks a switch, which has no value to check. values() collects what
        // was given under any name of the option, so one empty value among several --profile is
        // found too; times keeps options not given out of the test.
        if (!option.valueName().isEmpty() && times >= 1 && !emptyMeansSomething
            && parser.values(option.names().first()).contains(QString())) {
            code = usage(env, QStringLiteral("%1 needs a value").arg(name), command);
            return false;
        }
    }
    return true;
}

// ---- Shared output

QString stampText(const QDateTime &stamp)
{
    // Written as the stamp reads, with a 24-hour clock and without converting it or naming an
    // offset: 2026-03-01 08:00:00. An invalid stamp is "-", so a column or a sentence never has a
    // hole.
    return stamp.isValid() ? stamp.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QStringLiteral("-");
}

// ---- Help and the choice of subcommand

QString mainHelp()
{
    return QString::fromUtf8(MainHelpText);
}

// Has to be kept in step with the commands in dispatch(): one added there but not here would
// answer --help with the main text instead of its own.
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
    // The archive text is not among the constants above, because archiveHelp() supplies it.
    if (command == QLatin1String("archive"))
        return archiveHelp();
    if (command == QLatin1String("verify"))
        return QString::fromUtf8(VerifyHelpText);
    // Reached for an empty or unknown name as well, so the result is the general help and never an
    // empty text.
    return mainHelp();
}

namespace {

// Chooses by the first argument and passes the whole list on, command word included, because
// parse() skips exactly that one element. The return value is the exit status.
int dispatch(const QStringList &arguments, Environment &env)
{
    if (arguments.isEmpty())
        return usage(env, QStringLiteral("a command is needed"), QString());
    const QString command = arguments.first();
    // Looked for in first place only: 'help stats' prints the main text, while 'stats --help' goes
    // to the command and its own help.
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        write(env.out, mainHelp());
        return Success;
    }
    // DATALOGGER_VERSION has to be a quoted string, since QStringLiteral() joins its prefix to the
    // literal at compile time.
    if (command == QLatin1String("--version")) {
        write(env.out, QStringLiteral("%1 %2\n").arg(Program, QStringLiteral(DATALOGGER_VERSION)));
        return Success;
    }
    // Diagnostics of the layers below stay out of the output unless a command asks for them.
    DiagnosticsTo silence(nullptr);
    // From here on the silence lasts until the chosen command has returned. A command that wants
    // diagnostics makes a DiagnosticsTo of its own inside this one.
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
    if (command == QLatin1String("archive"))
        return archive(arguments, env);
    if (command == QLatin1String("verify"))
        return verifyReport(arguments, env);
    // Names are compared exactly, so 'List' ends here too. No command is passed to usage(), which
    // makes the hint point at the main help.
    return usage(env, QStringLiteral("unknown command '%1'").arg(command), QString());
}

// Standard output as the commands see it: every write is carried through to the end or found to
// fail (a full disk takes part of a write first and refuses only the rest), and remembered.
class CheckedOutput : public QIODevice
{
public:
    // Opened at once because QIODevice refuses to write while closed. The wrapped device must
    // already be open; it is neither closed nor deleted here.
    explicit CheckedOutput(QIODevice *device) : device(device) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    // The reason doubles as the flag, so a failure must never leave it empty; writeData() puts in
    // a text of its own for that case.
    bool failed() const { return !reason.isEmpty(); }
    QString failure() const { return reason; }
    // What may still sit in the device's own buffer reaches it.
    void finish()
    {
        // Only file devices have flush(); for others, a memory buffer for instance, the cast gives
        // null and there is nothing to do. After an earlier failure the flush is skipped, so the
        // first reason is the one reported.
        auto *file = qobject_cast<QFileDevice *>(device);
        if (!failed() && file && !file->flush())
            reason = file->errorString();
    }

protected:
    // QIODevice demands this function, but the device is open for writing only; -1 says that
    // nothing can be read.
    qint64 readData(char *, qint64) override { return -1; }
    // Repeats until everything is taken: of 10000 bytes a device may accept 4096, then 4096, then
    // 1808. If it accepts 4096 and then refuses, the whole write counts as failed, although the
    // first part has gone out.
    qint64 writeData(const char *data, qint64 size) override
    {
        // Once a write has failed the later ones are refused too; otherwise the output could go on
        // after a gap and look complete.
        if (failed())
            return -1;
        for (qint64 done = 0; done < size;) {
            const qint64 written = device->write(data + done, size - done);
            // Zero counts as a refusal as well: done would not move and the loop would never end.
            if (written <= 0) {
                reason = device->errorString();
                // Without this text failed() would still say no, and run() would report success
                // for output that was lost.
                if (reason.isEmpty())
                    reason = QStringLiteral("the write was refused");
                return -1;
            }
            done += written;
        }
        return size;
    }

private:
    // Borrowed from the caller, and has to outlive this object.
    QIODevice *device;
    // Empty as long as every write has succeeded; afterwards the first failure, which nothing
    // overwrites.
    QString reason;
};

} // namespace

// Runs one command and makes lost output count. The commands ignore the result of write(), so this
// is the one place where a full disk or a closed pipe behind standard output turns into an exit
// status.
int run(const QStringList &arguments, Environment &env)
{
    // Without an output there is nothing to check, and write() drops the text.
    if (!env.out)
        return dispatch(arguments, env);
    CheckedOutput out(env.out);
    // A copy is changed, not env itself: out ends with this function, and the caller's env must
    // not be left pointing at it. The error stream is shared, so messages arrive as before.
    Environment checked = env;
    checked.out = &out;
    const int code = dispatch(arguments, checked);
    // Output that did not arrive is no success, whatever the command thought.
    out.finish();
    // Asked only after finish(), which can itself find the failure. It replaces the command's own
    // status, a 3 for a breach included, because a reader of the output would have only part of
    // it.
    if (out.failed())
        return fail(env, QStringLiteral("cannot write standard output: %1").arg(out.failure()));
    return code;
}

namespace {
// Qt's own notes (a missing runtime folder, font fallbacks) are no errors of this program: only
// its one-line messages reach standard error.
void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Debug, info and warning messages are dropped. This handler serves outside dispatch(); while
    // a command runs, DiagnosticsTo has its own in place and puts this one back afterwards.
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "datalogger-cli: %s\n", qPrintable(message));
}
} // namespace

// To be called before the application object is created, since Qt chooses its platform plugin
// then, and before the first local time is converted. TZ and QT_QPA_PLATFORM keep a value that is
// already set and not empty.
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

// Needs an application object, because the arguments are taken from QCoreApplication. The result
// is meant as the exit status of the process.
int runOnStandardStreams()
{
    // Straight to the descriptors: a write that fails says so at once, not at some later flush.
    QFile out;
    QFile err;
    // A QFile opened on a descriptor leaves it open when closed, unless told otherwise. Both
    // streams are unbuffered, so text on standard output and standard error appears in the order
    // it was written.
    out.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered);
    err.open(STDERR_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered);
    Environment environment;
    // The environment points at the two local files, so it must not be kept beyond this function.
    environment.out = &out;
    environment.err = &err;
    environment.errIsTerminal = isatty(STDERR_FILENO);
    // The first argument is the program's own path; without it the list starts with the command
    // word, as dispatch() expects.
    const int code = run(QCoreApplication::arguments().mid(1), environment);
    // Ends only the QFile; descriptor 1 stays open and is closed by ::close() below, whose result
    // shows a late failure. That is skipped after Failure, which has been reported already. EBADF
    // means the descriptor was not open, so no output was lost in closing it. Standard error is
    // still open for the message.
    out.close();
    // Some file systems report a failed write only when the file is closed.
    if (code != Failure && ::close(STDOUT_FILENO) != 0 && errno != EBADF)
        return fail(environment, QStringLiteral("cannot write standard output: %1").arg(systemErrorText(errno)));
    return code;
}

} // namespace CommandLine
