#include "commandline.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

#include <cmath>

#include "bkhid.h"
#include "datafile.h"
#include "datafileaccess.h"
#include "loggerreadout.h"
#include "pcclock.h"
#include "recordingsummary.h"
#include "report.h"
#include "tableexport.h"

namespace CommandLine {

namespace {

const QString Program = QStringLiteral("datalogger-cli");
const QString TextStamp = QStringLiteral("yyyy-MM-dd hh:mm:ss");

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

// ---- Output

void write(QIODevice *device, const QString &text)
{
    if (device)
        device->write(text.toUtf8());
}

int fail(Environment &env, const QString &message, int code = Failure)
{
    write(env.err, Program + QStringLiteral(": ") + message + QLatin1Char('\n'));
    return code;
}

int usage(Environment &env, const QString &message, const QString &command)
{
    return fail(env,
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

// Qt's debug output belongs to --verbose only; without it the one-line error rule holds.
QIODevice *diagnosticSink = nullptr;
void diagnostics(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (diagnosticSink && type != QtFatalMsg)
        diagnosticSink->write(message.toUtf8() + '\n');
}

class DiagnosticsTo
{
public:
    explicit DiagnosticsTo(QIODevice *sink) : previous(qInstallMessageHandler(diagnostics))
    {
        diagnosticSink = sink;
    }
    ~DiagnosticsTo()
    {
        qInstallMessageHandler(previous);
        diagnosticSink = nullptr;
    }

private:
    QtMessageHandler previous;
};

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

const QList<QCommandLineOption> &summaryOptions()
{
    static const QList<QCommandLineOption> options{
        QCommandLineOption(QStringLiteral("celsius")),
        QCommandLineOption(QStringLiteral("fahrenheit")),
        QCommandLineOption(QStringLiteral("high"), QString(), QStringLiteral("T")),
        QCommandLineOption(QStringLiteral("low"), QString(), QStringLiteral("T")),
        QCommandLineOption(QStringLiteral("rh-high"), QString(), QStringLiteral("H")),
        QCommandLineOption(QStringLiteral("rh-low"), QString(), QStringLiteral("H")),
        QCommandLineOption(QStringLiteral("mkt-dh"), QString(), QStringLiteral("KJ")),
    };
    return options;
}

bool numberOption(const QCommandLineParser &parser, const QString &name, std::optional<double> &value,
                  QString &error)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const double number = parser.value(name).toDouble(&ok);
    if (!ok || !std::isfinite(number)) {
        error = QStringLiteral("--%1 needs a number, not '%2'").arg(name, parser.value(name));
        return false;
    }
    value = number;
    return true;
}

bool unitOption(const QCommandLineParser &parser, std::optional<bool> &fahrenheit, QString &error)
{
    if (parser.isSet(QStringLiteral("celsius")) && parser.isSet(QStringLiteral("fahrenheit"))) {
        error = QStringLiteral("--celsius and --fahrenheit exclude each other");
        return false;
    }
    if (parser.isSet(QStringLiteral("celsius")))
        fahrenheit = false;
    if (parser.isSet(QStringLiteral("fahrenheit")))
        fahrenheit = true;
    return true;
}

bool readSummaryOptions(const QCommandLineParser &parser, SummaryOptions &options, QString &error)
{
    std::optional<double> energy;
    if (!unitOption(parser, options.fahrenheit, error) || !numberOption(parser, "high", options.temperatureHigh, error)
        || !numberOption(parser, "low", options.temperatureLow, error)
        || !numberOption(parser, "rh-high", options.humidityHigh, error)
        || !numberOption(parser, "rh-low", options.humidityLow, error)
        || !numberOption(parser, "mkt-dh", energy, error))
        return false;
    if (energy) {
        if (*energy <= 0) {
            error = QStringLiteral("--mkt-dh must be above 0");
            return false;
        }
        options.activationEnergy = *energy;
    }
    return true;
}

// Reads and parses a data file as the window opens one without a logger.
bool loadDataFile(const QString &path, DataFileContents &contents, QString &error)
{
    DataFileBytes bytes = readDataFileBytes(path);
    switch (bytes.access) {
    case DataFileAccess::Read:
        break;
    case DataFileAccess::CannotOpen:
        error = QStringLiteral("cannot open %1: %2")
                    .arg(path, QFileInfo::exists(path) ? QStringLiteral("not a readable regular file")
                                                       : QStringLiteral("No such file or directory"));
        return false;
    case DataFileAccess::TooLarge:
        error = QStringLiteral("%1 is larger than any data file (%2 MiB)").arg(path).arg(maxDataFileSize >> 20);
        return false;
    case DataFileAccess::OutOfMemory:
        error = QStringLiteral("not enough memory to read %1").arg(path);
        return false;
    }
    contents = readDataFile(bytes.contents, false, 0);
    bytes.contents.clear();
    switch (contents.error) {
    case DataFileError::None:
        return true;
    case DataFileError::InvalidType:
        error = QStringLiteral("%1 is not a logger data file (unknown logger type)").arg(path);
        return false;
    case DataFileError::CorruptedConfiguration:
        error = QStringLiteral("%1 has a corrupted configuration block").arg(path);
        return false;
    }
    return false;
}

QString unitName(bool fahrenheit)
{
    return fahrenheit ? QStringLiteral("°F") : QStringLiteral("°C");
}

QString stampText(const QDateTime &stamp)
{
    return stamp.isValid() ? stamp.toString(TextStamp) : QStringLiteral("-");
}

QJsonValue stampJson(const QDateTime &stamp)
{
    return stamp.isValid() ? QJsonValue(stamp.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss"))) : QJsonValue();
}

QString fixed(double value)
{
    return QString::number(value, 'f', 2);
}

// Rounded as the text shows it, so that JSON readers see no float noise.
double rounded(double value)
{
    return std::round(value * 1000) / 1000;
}

// ---- stats

QJsonObject excursionJson(const Excursion &e)
{
    return QJsonObject{{"limit", e.limit == Limit::High ? "high" : "low"},
                       {"start", stampJson(e.start)},
                       {"end", stampJson(e.end)},
                       {"seconds", double(e.seconds)},
                       {"extreme", rounded(e.extreme)},
                       {"ongoing", e.ongoing}};
}

QJsonObject channelJson(const ChannelStatistics &s, bool kinetic)
{
    QJsonObject o{{"samples", s.samples}, {"missing", s.missing}};
    const bool any = s.samples > 0;
    o["first"] = stampJson(s.first);
    o["last"] = stampJson(s.last);
    o["lowest"] = any ? QJsonValue(QJsonObject{{"value", rounded(s.lowest)}, {"time", stampJson(s.lowestAt)}})
                      : QJsonValue();
    o["highest"] = any ? QJsonValue(QJsonObject{{"value", rounded(s.highest)}, {"time", stampJson(s.highestAt)}})
                       : QJsonValue();
    o["mean"] = any ? QJsonValue(rounded(s.mean)) : QJsonValue();
    o["standardDeviation"] = any ? QJsonValue(rounded(s.standardDeviation)) : QJsonValue();
    if (kinetic)
        o["meanKineticTemperature"] = s.meanKinetic ? QJsonValue(rounded(*s.meanKinetic)) : QJsonValue();
    o["high"] = s.high ? QJsonValue(rounded(*s.high)) : QJsonValue();
    o["low"] = s.low ? QJsonValue(rounded(*s.low)) : QJsonValue();
    o["secondsAbove"] = double(s.secondsAbove);
    o["secondsBelow"] = double(s.secondsBelow);
    o["excursions"] = int(s.excursions.size());
    o["firstExcursion"] = s.excursions.isEmpty() ? QJsonValue() : QJsonValue(excursionJson(s.excursions.first()));
    return o;
}

QString channelText(const QString &title, const ChannelStatistics &s, const QString &unit, bool kinetic,
                    double energy)
{
    QString text = QStringLiteral("%1 [%2]\n").arg(title, unit);
    auto line = [&](const QString &label, const QString &value) {
        text += QStringLiteral("  %1 %2\n").arg(label.leftJustified(20), value);
    };
    line(QStringLiteral("samples"), QStringLiteral("%1 (%2 missing)").arg(s.samples).arg(s.missing));
    if (s.samples > 0) {
        line(QStringLiteral("first, last"), stampText(s.first) + QStringLiteral(", ") + stampText(s.last));
        line(QStringLiteral("lowest"), fixed(s.lowest) + QStringLiteral(" at ") + stampText(s.lowestAt));
        line(QStringLiteral("highest"), fixed(s.highest) + QStringLiteral(" at ") + stampText(s.highestAt));
        line(QStringLiteral("mean"), fixed(s.mean));
        line(QStringLiteral("standard deviation"), fixed(s.standardDeviation));
        if (kinetic && s.meanKinetic)
            line(QStringLiteral("mean kinetic"),
                 fixed(*s.meanKinetic) + QStringLiteral(" (%1 kJ/mol)").arg(QString::number(energy)));
    }
    line(QStringLiteral("high limit"), s.high ? fixed(*s.high) + QStringLiteral(", time above ")
                                                    + durationText(s.secondsAbove)
                                              : QStringLiteral("none"));
    line(QStringLiteral("low limit"), s.low ? fixed(*s.low) + QStringLiteral(", time below ")
                                                  + durationText(s.secondsBelow)
                                            : QStringLiteral("none"));
    line(QStringLiteral("excursions"), QString::number(s.excursions.size()));
    if (!s.excursions.isEmpty()) {
        const Excursion &e = s.excursions.first();
        line(QStringLiteral("first excursion"),
             QStringLiteral("%1 from %2 to %3 (%4), %5 %6%7")
                 .arg(e.limit == Limit::High ? QStringLiteral("above") : QStringLiteral("below"), stampText(e.start),
                      stampText(e.end), durationText(e.seconds),
                      e.limit == Limit::High ? QStringLiteral("max") : QStringLiteral("min"), fixed(e.extreme),
                      e.ongoing ? QStringLiteral(", still beyond at the end") : QString()));
    }
    return text;
}

int stats(const QStringList &arguments, Environment &env)
{
    QCommandLineParser parser;
    int code = Success;
    QList<QCommandLineOption> options = summaryOptions();
    options << QCommandLineOption(QStringLiteral("json"));
    if (!parse(parser, QStringLiteral("stats"), arguments, options, env, code))
        return code;
    SummaryOptions summaryOptions;
    QString error;
    if (!readSummaryOptions(parser, summaryOptions, error))
        return usage(env, error, QStringLiteral("stats"));
    const QStringList files = parser.positionalArguments();
    if (files.isEmpty())
        return usage(env, QStringLiteral("stats needs at least one data file"), QStringLiteral("stats"));

    const bool json = parser.isSet(QStringLiteral("json"));
    QJsonArray documents;
    QString text;
    for (const QString &path : files) {
        DataFileContents contents;
        if (!loadDataFile(path, contents, error)) {
            fail(env, error);
            code = Failure;
            continue;
        }
        const RecordingSummary s = summariseRecording(contents, summaryOptions);
        const QString unit = unitName(s.fahrenheit);
        if (json) {
            QJsonObject channels{{"temperature", channelJson(s.temperature, true)}};
            if (s.hasHumidity) {
                channels["humidity"] = channelJson(s.humidity, false);
                channels["dewPoint"] = channelJson(s.dewPoint, false);
            }
            documents.append(QJsonObject{{"file", path},
                                         {"device", s.deviceId},
                                         {"model", s.model},
                                         {"modelName", loggerModelName(s.model)},
                                         {"intervalSeconds", s.intervalSeconds},
                                         {"temperatureUnit", unit},
                                         {"rows", s.rows},
                                         {"first", stampJson(s.first)},
                                         {"last", stampJson(s.last)},
                                         {"activationEnergy", summaryOptions.activationEnergy},
                                         {"channels", channels}});
            continue;
        }
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += QStringLiteral("%1\n  device %2, %3, interval %4 s, %5 rows\n\n")
                    .arg(path, s.deviceId, loggerModelName(s.model))
                    .arg(s.intervalSeconds)
                    .arg(s.rows);
        text += channelText(QStringLiteral("temperature"), s.temperature, unit, true, summaryOptions.activationEnergy);
        if (s.hasHumidity) {
            text += QLatin1Char('\n') + channelText(QStringLiteral("humidity"), s.humidity, QStringLiteral("%"), false, 0);
            text += QLatin1Char('\n') + channelText(QStringLiteral("dew point"), s.dewPoint, unit, false, 0);
        }
    }
    if (json) {
        if (!documents.isEmpty())
            env.out->write(QJsonDocument(documents).toJson(QJsonDocument::Indented));
    } else {
        write(env.out, text);
    }
    return code;
}

// ---- report

int report(const QStringList &arguments, Environment &env)
{
    QCommandLineParser parser;
    int code = Success;
    QList<QCommandLineOption> options = summaryOptions();
    options << QCommandLineOption(QStringList{QStringLiteral("o"), QStringLiteral("output")}, QString(), QStringLiteral("OUT"));
    if (!parse(parser, QStringLiteral("report"), arguments, options, env, code))
        return code;
    SummaryOptions summaryOptions;
    QString error;
    if (!readSummaryOptions(parser, summaryOptions, error))
        return usage(env, error, QStringLiteral("report"));
    if (parser.positionalArguments().size() != 1)
        return usage(env, QStringLiteral("report needs exactly one data file"), QStringLiteral("report"));
    const QString output = parser.value(QStringLiteral("output"));
    if (output.isEmpty())
        return usage(env, QStringLiteral("report needs -o OUT.pdf, OUT.png or OUT.svg"), QStringLiteral("report"));
    const std::optional<Report::Format> format = Report::formatOfPath(output);
    if (!format)
        return usage(env, QStringLiteral("%1: the report is written as .pdf, .png or .svg").arg(output),
                     QStringLiteral("report"));

    const QString path = parser.positionalArguments().first();
    DataFileContents contents;
    if (!loadDataFile(path, contents, error))
        return fail(env, error);
    const RecordingSummary summary = summariseRecording(contents, summaryOptions);
    if (!Report::write(output, *format, contents, summary, QFileInfo(path).fileName(), &error))
        return fail(env, error);
    return Success;
}

// ---- export

int exportTable(const QStringList &arguments, Environment &env)
{
    QCommandLineParser parser;
    int code = Success;
    const QList<QCommandLineOption> options{
        QCommandLineOption(QStringLiteral("format"), QString(), QStringLiteral("csv|json"), QStringLiteral("csv")),
        QCommandLineOption(QStringLiteral("decimal-comma")),
        QCommandLineOption(QStringLiteral("iso-time")),
        QCommandLineOption(QStringLiteral("celsius")),
        QCommandLineOption(QStringLiteral("fahrenheit")),
        QCommandLineOption(QStringList{QStringLiteral("o"), QStringLiteral("output")}, QString(), QStringLiteral("OUT")),
    };
    if (!parse(parser, QStringLiteral("export"), arguments, options, env, code))
        return code;
    ExportOptions exportOptions;
    const QString format = parser.value(QStringLiteral("format"));
    if (format == QLatin1String("json"))
        exportOptions.format = ExportOptions::Format::Json;
    else if (format != QLatin1String("csv"))
        return usage(env, QStringLiteral("--format is csv or json, not '%1'").arg(format), QStringLiteral("export"));
    exportOptions.decimalComma = parser.isSet(QStringLiteral("decimal-comma"));
    if (exportOptions.decimalComma && exportOptions.format == ExportOptions::Format::Json)
        return usage(env, QStringLiteral("--decimal-comma applies to csv only"), QStringLiteral("export"));
    exportOptions.offsetTimes = parser.isSet(QStringLiteral("iso-time"));
    std::optional<bool> fahrenheit;
    QString error;
    if (!unitOption(parser, fahrenheit, error))
        return usage(env, error, QStringLiteral("export"));
    if (parser.positionalArguments().size() != 1)
        return usage(env, QStringLiteral("export needs exactly one data file"), QStringLiteral("export"));

    DataFileContents contents;
    if (!loadDataFile(parser.positionalArguments().first(), contents, error))
        return fail(env, error);
    exportOptions.fahrenheit = fahrenheit.value_or(contents.configuration.fahrenheit);
    const QByteArray table = ::exportTable(contents, exportOptions);
    const QString output = parser.value(QStringLiteral("output"));
    if (output.isEmpty() || output == QLatin1String("-")) {
        env.out->write(table);
        return Success;
    }
    if (!writeAtomically(output, table, &error))
        return fail(env, error);
    return Success;
}

// ---- list

QString startModeText(const LoggerConfig &config)
{
    switch (config.logging_start) {
    case 0:
        return QStringLiteral("starts on disconnection");
    case 1:
        return QStringLiteral("starts at a set time");
    case 2:
        return QStringLiteral("starts by button press");
    default:
        return QStringLiteral("real-time logging");
    }
}

int list(const QStringList &arguments, Environment &env)
{
    QCommandLineParser parser;
    int code = Success;
    if (!parse(parser, QStringLiteral("list"), arguments, {}, env, code))
        return code;
    if (!parser.positionalArguments().isEmpty())
        return usage(env, QStringLiteral("list takes no arguments"), QStringLiteral("list"));

    int listed = 0;
    for (int model : {1, 2, 3}) {
        if (!BKHID.openModel(model))
            continue;
        const LoggerReadout::Status status = LoggerReadout::readStatus(BKHID);
        BKHID.closeDevice();
        ++listed;
        if (!status.answered) {
            write(env.out, QStringLiteral("%1: not answering\n").arg(loggerModelName(model)));
            continue;
        }
        QString state = QStringLiteral("not configured");
        if (status.configured) {
            state = status.hasSamples ? QStringLiteral("logging: yes (holds samples; ") + startModeText(status.config)
                                            + u')'
                                      : QStringLiteral("logging: no (waiting, ") + startModeText(status.config) + u')';
        }
        const QString name = status.configured ? targetIdText(status.config) : QString();
        write(env.out, QStringLiteral("%1: \"%2\", firmware %3, battery %4%, clock %5, %6\n")
                           .arg(loggerModelName(model), name, status.firmware)
                           .arg(status.batteryPercent)
                           .arg(stampText(status.clock), state));
    }
    for (const QString &node : inaccessibleLoggerNodes(env.sysfsRoot, env.devRoot, env.accessOf)) {
        ++listed;
        write(env.out, QStringLiteral("%1: a logger this user may not open (permission denied); install the udev "
                                      "rule: sudo install -m 644 69-datalogger.rules /etc/udev/rules.d/ && sudo "
                                      "udevadm control --reload-rules && sudo udevadm trigger "
                                      "--subsystem-match=hidraw, then replug the logger\n")
                           .arg(node));
    }
    if (listed == 0)
        return fail(env, QStringLiteral("no logger found"));
    return Success;
}

// ---- download

QString defaultFileName(const QString &deviceId, const QDateTime &time)
{
    QString name = deviceId;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]+")), QStringLiteral("_"));
    name.remove(QRegularExpression(QStringLiteral("^[._]+|_+$")));
    if (name.isEmpty())
        name = QStringLiteral("logger");
    return name + u'_' + time.toString(QStringLiteral("yyyyMMdd-hhmmss")) + QStringLiteral(".csv");
}

class ProgressBar
{
public:
    ProgressBar(QIODevice *device, bool shown) : device(device), shown(shown) {}
    void show(int permille, int samples)
    {
        if (!shown || permille / 10 == lastPercent)
            return;
        lastPercent = permille / 10;
        constexpr int Width = 40;
        const int filled = permille * Width / 1000;
        write(device, QStringLiteral("\rdownload [%1%2] %3%  %4 samples")
                          .arg(QString(filled, u'#'), QString(Width - filled, u' '))
                          .arg(lastPercent, 3)
                          .arg(samples));
    }
    void finish()
    {
        if (shown && lastPercent >= 0)
            write(device, QStringLiteral("\n"));
    }

private:
    QIODevice *device;
    bool shown;
    int lastPercent = -1;
};

int download(const QStringList &arguments, Environment &env)
{
    QCommandLineParser parser;
    int code = Success;
    const QList<QCommandLineOption> options{
        QCommandLineOption(QStringList{QStringLiteral("o"), QStringLiteral("output")}, QString(), QStringLiteral("FILE")),
        QCommandLineOption(QStringLiteral("fahrenheit")),
        QCommandLineOption(QStringList{QStringLiteral("q"), QStringLiteral("quiet")}),
        QCommandLineOption(QStringList{QStringLiteral("v"), QStringLiteral("verbose")}),
    };
    if (!parse(parser, QStringLiteral("download"), arguments, options, env, code))
        return code;
    if (!parser.positionalArguments().isEmpty())
        return usage(env, QStringLiteral("download takes no file arguments; use -o FILE"), QStringLiteral("download"));
    const bool quiet = parser.isSet(QStringLiteral("quiet"));
    const bool verbose = parser.isSet(QStringLiteral("verbose"));
    if (quiet && verbose)
        return usage(env, QStringLiteral("--quiet and --verbose exclude each other"), QStringLiteral("download"));
    DiagnosticsTo diagnostics(verbose ? env.err : nullptr);
    auto say = [&](const QString &text) {
        if (verbose)
            write(env.err, text + u'\n');
    };

    if (!BKHID.openDevice()) {
        const QStringList denied = inaccessibleLoggerNodes(env.sysfsRoot, env.devRoot, env.accessOf);
        if (!denied.isEmpty())
            return fail(env, QStringLiteral("cannot open %1 (permission denied); install the udev rule "
                                            "69-datalogger.rules (see 'man datalogger-cli') and replug the logger")
                                 .arg(denied.first()));
        return fail(env, QStringLiteral("no logger found"));
    }
    const int model = BKHID.modelCode;
    struct Closer
    {
        ~Closer() { BKHID.closeDevice(); }
    } closer;
    say(QStringLiteral("logger: %1").arg(loggerModelName(model)));

    const float calT = BKHID.readTempCalibration();
    const float calH = BKHID.readHumiCalibration();
    LoggerConfig config;
    bool erased = false;
    if (!LoggerReadout::readConfiguration(BKHID, calT, calH, config, erased))
        return fail(env, QStringLiteral("the logger stopped answering while its configuration was read"));
    if (erased)
        return fail(env, QStringLiteral("the logger is not configured (its configuration is erased)"));
    const QDateTime now = currentPcTime();
    const Configuration page =
        LoggerReadout::pageConfiguration(config, model, parser.isSet(QStringLiteral("fahrenheit")), now);
    say(QStringLiteral("device name: %1").arg(page.deviceId));

    LoggedData data;
    ProgressBar bar(env.err, env.errIsTerminal && !quiet && !verbose);
    const bool complete = LoggerReadout::downloadSamples(model, calT, calH, data, [&](int permille, int samples) {
        bar.show(permille, samples);
    });
    bar.finish();
    if (!complete)
        return fail(env, QStringLiteral("the logger stopped answering during the download; nothing was written"));
    say(QStringLiteral("samples: %1").arg(data.size()));

    const QByteArray contents =
        writeDataFile(model, page, data.timeStamps(), data.temperatures(), data.humidities(), data.dewPoints());
    QString output = parser.value(QStringLiteral("output"));
    if (output == QLatin1String("-")) {
        env.out->write(contents);
        return Success;
    }
    if (output.isEmpty())
        output = defaultFileName(page.deviceId, now);
    QString error;
    if (!writeAtomically(output, contents, &error))
        return fail(env, error);
    if (!quiet && (env.errIsTerminal || verbose))
        write(env.err, QStringLiteral("%1 samples written to %2\n").arg(data.size()).arg(output));
    return Success;
}

} // namespace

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

} // namespace CommandLine
