// The commands on data files: stats, report and export.
#include "cli/archiveparts.h"
#include "cli/commandparts.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

#include "data/datafile.h"
#include "data/datafileaccess.h"
#include "data/recordingsummary.h"
#include "data/tableexport.h"
#include "view/report.h"

namespace CommandLine {

namespace {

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

bool numberOption(const QCommandLineParser &parser, const QString &name, std::optional<double> &value, QString &error)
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
    o["lowest"] =
        any ? QJsonValue(QJsonObject{{"value", rounded(s.lowest)}, {"time", stampJson(s.lowestAt)}}) : QJsonValue();
    o["highest"] =
        any ? QJsonValue(QJsonObject{{"value", rounded(s.highest)}, {"time", stampJson(s.highestAt)}}) : QJsonValue();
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

QString channelText(const QString &title, const ChannelStatistics &s, const QString &unit, bool kinetic, double energy)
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
    line(QStringLiteral("high limit"),
         s.high ? fixed(*s.high) + QStringLiteral(", time above ") + durationText(s.secondsAbove)
                : QStringLiteral("none"));
    line(QStringLiteral("low limit"),
         s.low ? fixed(*s.low) + QStringLiteral(", time below ") + durationText(s.secondsBelow)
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

} // namespace

int stats(const QStringList &arguments, Environment &env)
{
    QCommandLineParser parser;
    int code = Success;
    QList<QCommandLineOption> options = summaryOptions() + archiveSourceOptions();
    options << QCommandLineOption(QStringLiteral("json"));
    if (!parse(parser, QStringLiteral("stats"), arguments, options, env, code))
        return code;
    SummaryOptions summaryOptions;
    ArchiveSource source;
    QString error;
    if (!readSummaryOptions(parser, summaryOptions, error) || !readArchiveSource(parser, env, source, error))
        return usage(env, error, QStringLiteral("stats"));
    // A logger's archived range takes the place of the one file.
    const QStringList files = source.requested ? QStringList{QString()} : parser.positionalArguments();
    if (source.requested && !parser.positionalArguments().isEmpty())
        return usage(env, QStringLiteral("stats takes data files or --logger, not both"), QStringLiteral("stats"));
    if (files.isEmpty())
        return usage(env, QStringLiteral("stats needs at least one data file"), QStringLiteral("stats"));

    const bool json = parser.isSet(QStringLiteral("json"));
    const QString sourceKey = source.requested ? QStringLiteral("archive") : QStringLiteral("file");
    QJsonArray documents;
    QString text;
    for (const QString &path : files) {
        DataFileContents contents;
        if (source.requested && !loadArchivedRange(source, env, contents))
            return Failure;
        if (!source.requested && !loadDataFile(path, contents, error)) {
            fail(env, error);
            code = Failure;
            continue;
        }
        const RecordingSummary s = summariseRecording(contents, summaryOptions);
        const QString sourceName = source.requested ? source.location.displayName() : path;
        const QString unit = unitName(s.fahrenheit);
        if (json) {
            QJsonObject channels{{"temperature", channelJson(s.temperature, true)}};
            if (s.hasHumidity) {
                channels["humidity"] = channelJson(s.humidity, false);
                channels["dewPoint"] = channelJson(s.dewPoint, false);
            }
            documents.append(QJsonObject{{sourceKey, sourceName},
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
                    .arg(source.requested ? sourceKey + u' ' + sourceName : path, s.deviceId, loggerModelName(s.model))
                    .arg(s.intervalSeconds)
                    .arg(s.rows);
        text += channelText(QStringLiteral("temperature"), s.temperature, unit, true, summaryOptions.activationEnergy);
        if (s.hasHumidity) {
            text +=
                QLatin1Char('\n') + channelText(QStringLiteral("humidity"), s.humidity, QStringLiteral("%"), false, 0);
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
    QList<QCommandLineOption> options = summaryOptions() + archiveSourceOptions();
    options << QCommandLineOption(QStringList{QStringLiteral("o"), QStringLiteral("output")}, QString(),
                                  QStringLiteral("OUT"));
    if (!parse(parser, QStringLiteral("report"), arguments, options, env, code))
        return code;
    SummaryOptions summaryOptions;
    ArchiveSource source;
    QString error;
    if (!readSummaryOptions(parser, summaryOptions, error) || !readArchiveSource(parser, env, source, error))
        return usage(env, error, QStringLiteral("report"));
    if (parser.positionalArguments().size() != (source.requested ? 0 : 1))
        return usage(env,
                     source.requested ? QStringLiteral("report takes a data file or --logger, not both")
                                      : QStringLiteral("report needs exactly one data file"),
                     QStringLiteral("report"));
    const QString output = parser.value(QStringLiteral("output"));
    if (output.isEmpty())
        return usage(env, QStringLiteral("report needs -o OUT.pdf, OUT.png or OUT.svg"), QStringLiteral("report"));
    if (source.requested && isArchiveFile(output, source.location))
        return usage(env, QStringLiteral("%1 is the archive itself; choose another output").arg(output),
                     QStringLiteral("report"));
    const std::optional<Report::Format> format = Report::formatOfPath(output);
    if (!format)
        return usage(env, QStringLiteral("%1: the report is written as .pdf, .png or .svg").arg(output),
                     QStringLiteral("report"));

    DataFileContents contents;
    QString title;
    if (source.requested) {
        if (!loadArchivedRange(source, env, contents))
            return Failure;
        title = QStringLiteral("archive");
    } else {
        const QString path = parser.positionalArguments().first();
        if (!loadDataFile(path, contents, error))
            return fail(env, error);
        title = QFileInfo(path).fileName();
    }
    const RecordingSummary summary = summariseRecording(contents, summaryOptions);
    if (!Report::write(output, *format, contents, summary, title, &error))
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
        QCommandLineOption(QStringList{QStringLiteral("o"), QStringLiteral("output")}, QString(),
                           QStringLiteral("OUT")),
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

} // namespace CommandLine
