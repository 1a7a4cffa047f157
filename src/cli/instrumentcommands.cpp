// The archive's instrument register: archive instrument and archive calibration.
#include "cli/archiveparts.h"
#include "cli/commandparts.h"

#include <QCommandLineParser>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "data/atomicfile.h"
#include "data/pcclock.h"
#include "data/recordingsummary.h"

namespace CommandLine {

namespace {

// Passed to parse(), usage() and openNamedArchive() by each subcommand here, so a usage error is
// reported against the archive command. The messages spell out the subcommand themselves where it
// matters.
const QString Command = QStringLiteral("archive");

// The empty second argument is the option's help description. The value name has to be non-empty:
// QCommandLineParser treats an option without one as a plain flag and takes no value for it.
QCommandLineOption valueOption(const char *name, const char *value)
{
    return QCommandLineOption(QLatin1String(name), QString(), QLatin1String(value));
}

// Parses the arguments of `name`, a command about one logger that takes no arguments: the
// logger's options and `more`, --logger required. False with `code` set when the command is done.
bool parseLoggerCommand(QCommandLineParser &parser, const QString &name, const QStringList &arguments,
                        const QList<QCommandLineOption> &more, Environment &env, RangeQuery &logger, int &code)
{
    if (!parse(parser, Command, arguments, loggerOptions() + more, env, code))
        return false;
    QString error;
    // Each failing branch leaves its message in error, readLogger() included, so the single
    // usage() call below serves all three. Only the branch where readLogger() succeeds leaves the
    // function with true.
    if (!parser.positionalArguments().isEmpty())
        error = QStringLiteral("%1 takes no arguments").arg(name);
    else if (!parser.isSet(QStringLiteral("logger")))
        error = QStringLiteral("%1 needs --logger NAME").arg(name);
    else if (readLogger(parser, env, logger, error))
        return true;
    code = usage(env, error, Command);
    return false;
}

QString fileText(const CalibrationCertificate &c)
{
    // An empty file name is the mark of a certificate stored without a file; the JSON listing uses
    // the same test.
    if (c.fileName.isEmpty())
        return QStringLiteral("no file");
    // The three values go into one arg() call, which substitutes them in a single pass. With
    // chained calls a file name holding a marker, such as "scan%2.pdf", would have its own text
    // replaced by the size.
    return QStringLiteral("file %1 (%2 bytes, SHA-256 %3)").arg(c.fileName, QString::number(c.fileSize), c.fileSha256);
}

// The calendar day in the PC's local zone, because due dates are plain dates without a zone. At
// 23:30 UTC on 1 March a PC two hours ahead already gets 2 March.
QDate today()
{
    return currentPcTime().toLocalTime().date();
}

int showInstrument(Archive &archive, const RangeQuery &logger, Environment &env)
{
    const ArchivedInstrument got = archive.instrument(logger);
    if (!got.ok())
        return archiveFailure(env, got.error);
    const InstrumentRecord &r = got.record;
    const auto orNone = [](const QString &text) { return text.isEmpty() ? QStringLiteral("none") : text; };
    QString text =
        QStringLiteral("%1: asset %2, location %3, description %4\n")
            .arg(loggerText(r.model, r.loggerName, r.site), orNone(r.asset), orNone(r.location), orNone(r.description));
    // A logger may have no calibration at all, so the optional is tested before it is dereferenced
    // and before overdue() is asked.
    if (r.lastCalibration)
        text += QStringLiteral("last calibration %1%2\n")
                    .arg(calibrationText(*r.lastCalibration),
                         r.overdue(today()) ? QStringLiteral(" (overdue)") : QString());
    else
        text += QStringLiteral("last calibration none\n");
    text += QStringLiteral("calibration offsets %1\n").arg(calibrationOffsetsText(r));
    QString lines;
    // printableText() runs on one line at a time so that the newlines laid out above stay out of
    // it. The text ends in a newline, which would give an empty last piece and a blank line of
    // output if empty parts were kept.
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts))
        lines += printableText(line) + u'\n';
    write(env.out, lines);
    return Success;
}

// All options are checked before the archive is opened for writing, so a usage error never gets as
// far as opening it.
int calibrationAdd(const QStringList &arguments, Environment &env)
{
    QCommandLineParser parser;
    int code = Success;
    const QList<QCommandLineOption> options{
        valueOption("date", "D"),
        valueOption("due", "D"),
        valueOption("lab", "L"),
        valueOption("certificate", "NO"),
        valueOption("uncertainty", "TEXT"),
        valueOption("file", "CERT.pdf"),
    };
    RangeQuery logger;
    if (!parseLoggerCommand(parser, QStringLiteral("archive calibration add"), arguments, options, env, logger, code))
        return code;
    // value() gives an empty string for an option that was not passed, so one test catches both a
    // missing option and a blank one such as --lab " ". The order of the table decides which is
    // reported first. --file is left out because it is optional.
    for (const auto &[option, value] : {std::pair<const char *, const char *>{"date", "D"},
                                        {"due", "D"},
                                        {"lab", "L"},
                                        {"certificate", "NO"},
                                        {"uncertainty", "TEXT"}}) {
        if (parser.value(QLatin1String(option)).trimmed().isEmpty())
            return usage(env, QStringLiteral("archive calibration add needs --%1 %2").arg(option, value), Command);
    }
    CalibrationCertificate certificate;
    // Each option is paired with the field it fills. fromString() gives an invalid date for text
    // in another format and for days that don't exist, so 2024-02-30 is refused like 30.02.2024.
    for (const auto &[option, date] :
         {std::pair<const char *, QDate *>{"date", &certificate.date}, {"due", &certificate.due}}) {
        *date = QDate::fromString(parser.value(QLatin1String(option)), QStringLiteral("yyyy-MM-dd"));
        if (!date->isValid())
            return usage(env, QStringLiteral("--%1 takes a date YYYY-MM-DD").arg(option), Command);
    }
    certificate.laboratory = parser.value(QStringLiteral("lab"));
    certificate.number = parser.value(QStringLiteral("certificate"));
    certificate.uncertainty = parser.value(QStringLiteral("uncertainty"));
    const QString file = parser.value(QStringLiteral("file"));
    // Without --file the name is empty and the certificate is added with no file. An explicit
    // empty value is refused here, since addCalibration() would receive the same empty string in
    // both cases.
    if (parser.isSet(QStringLiteral("file")) && file.isEmpty())
        return usage(env, QStringLiteral("--file needs a CERT.pdf"), Command);
    const std::unique_ptr<Archive> archive = openNamedArchive(parser, Command, env, code, true);
    if (!archive)
        return code;
    qint64 id = 0;
    const ArchiveError failed = archive->addCalibration(logger, certificate, file, &id);
    if (failed.isError())
        return archiveFailure(env, failed);
    // The number printed is the one calibrationExtract() takes as its argument.
    write(env.out, QStringLiteral("certificate #%1 added\n").arg(id));
    return Success;
}

// --logger is an optional filter here, so this command parses its own options instead of using
// parseLoggerCommand(). The filters run in order: site, logger, then due date.
int calibrationList(const QStringList &arguments, Environment &env)
{
    QCommandLineParser parser;
    int code = Success;
    const QList<QCommandLineOption> options{
        archiveOption(),
        siteOption(),
        valueOption("logger", "NAME"),
        valueOption("due-within", "DAYS"),
        QCommandLineOption(QStringLiteral("json")),
    };
    if (!parse(parser, Command, arguments, options, env, code))
        return code;
    if (!parser.positionalArguments().isEmpty())
        return usage(env, QStringLiteral("archive calibration list takes no arguments"), Command);
    // Empty means no due filter, which differs from 0: that keeps what is due today or earlier.
    std::optional<int> within;
    if (parser.isSet(QStringLiteral("due-within"))) {
        bool ok = false;
        within = parser.value(QStringLiteral("due-within")).toInt(&ok);
        // toInt() returns 0 for text it can't read, so without ok a typing mistake would pass as
        // --due-within 0.
        if (!ok || *within < 0)
            return usage(env, QStringLiteral("--due-within takes a number of days, 0 or more"), Command);
    }
    const std::unique_ptr<Archive> archive = openNamedArchive(parser, Command, env, code, false);
    if (!archive)
        return code;
    const ArchiveList<CalibrationCertificate> listed = archive->calibrations(siteOf(parser, env));
    if (!listed.ok())
        return archiveFailure(env, listed.error);
    QVector<CalibrationCertificate> certificates = listed.items;
    if (parser.isSet(QStringLiteral("logger"))) {
        const QString name = parser.value(QStringLiteral("logger"));
        // The match is exact and case-sensitive, and on the name alone: loggers that share it but
        // differ in model or site all stay. remove_if keeps the order of the rest, which the
        // search for the latest calibration below depends on.
        certificates.erase(std::remove_if(certificates.begin(), certificates.end(),
                                          [&name](const CalibrationCertificate &c) { return c.loggerName != name; }),
                           certificates.end());
    }
    // Read once, so the due filter and the overdue marks use the same day even if midnight passes
    // during the run.
    const QDate now = today();
    if (within) {
        // What is due is each logger's latest calibration; the ones it replaced are history.
        QVector<CalibrationCertificate> due;
        for (qsizetype i = 0; i < certificates.size(); ++i) {
            const CalibrationCertificate &c = certificates.at(i);
            // Relies on the list holding each logger's certificates side by side, oldest first. A
            // row is the latest when it ends the list or the next row differs in site, model or
            // name: of A 2022, A 2023, B 2021, the last two qualify. A different sort order would
            // make this pick the wrong rows.
            const bool latest = i + 1 == certificates.size() || certificates.at(i + 1).site != c.site
                                || certificates.at(i + 1).model != c.model
                                || certificates.at(i + 1).loggerName != c.loggerName;
            // There is no lower bound, so overdue calibrations are included. With 30 days on 1
            // March, everything due up to and including 31 March is kept.
            if (latest && c.due <= now.addDays(*within))
                due.append(c);
        }
        certificates = due;
    }
    if (parser.isSet(QStringLiteral("json"))) {
        QJsonArray array;
        for (const CalibrationCertificate &c : certificates) {
            // JSON numbers are doubles, so the 64-bit id is converted explicitly; whole numbers
            // stay exact up to 2^53.
            QJsonObject item{{"id", double(c.id)},
                             {"site", c.site},
                             {"model", c.model},
                             {"logger", c.loggerName},
                             {"date", c.date.toString(Qt::ISODate)},
                             {"due", c.due.toString(Qt::ISODate)},
                             {"overdue", calibrationOverdue(c, now)},
                             {"laboratory", c.laboratory},
                             {"certificate", c.number},
                             {"uncertainty", c.uncertainty},
                             {"addedAt", c.addedAt.toString(Qt::ISODate)}};
            // The key is left out when there is no file, so a reader must test for "file" before
            // using it.
            if (!c.fileName.isEmpty())
                item.insert(QStringLiteral("file"),
                            QJsonObject{{"name", c.fileName}, {"bytes", double(c.fileSize)}, {"sha256", c.fileSha256}});
            array.append(item);
        }
        // Written even when nothing matched, so the output is still a valid, empty array.
        env.out->write(QJsonDocument(array).toJson(QJsonDocument::Indented));
        return Success;
    }
    QString lines;
    for (const CalibrationCertificate &c : certificates) {
        lines +=
            printableText(QStringLiteral("#%1 %2: %3; %4%5")
                              .arg(QString::number(c.id), loggerText(c.model, c.loggerName, c.site), calibrationText(c),
                                   fileText(c), calibrationOverdue(c, now) ? QStringLiteral("; overdue") : QString()))
            + u'\n';
    }
    write(env.out, lines);
    return Success;
}

int calibrationExtract(const QStringList &arguments, Environment &env)
{
    QCommandLineParser parser;
    int code = Success;
    const QList<QCommandLineOption> options{
        archiveOption(),
        QCommandLineOption(QStringList{QStringLiteral("o"), QStringLiteral("output")}, QString(),
                           QStringLiteral("FILE")),
    };
    if (!parse(parser, Command, arguments, options, env, code))
        return code;
    bool ok = false;
    // value(0) gives an empty string when no argument was passed, and its conversion fails, so ok
    // covers both a missing and a non-numeric id. The size test below refuses extra arguments.
    const qint64 id = parser.positionalArguments().value(0).toLongLong(&ok);
    if (parser.positionalArguments().size() != 1 || !ok)
        return usage(env, QStringLiteral("archive calibration extract needs the certificate's number"), Command);
    const QString output = parser.value(QStringLiteral("output"));
    if (output.isEmpty())
        return usage(env, QStringLiteral("archive calibration extract needs -o FILE"), Command);
    // The location is resolved as a step of its own, because the output path has to be compared
    // with it before the archive is opened.
    ArchiveLocation location;
    QString error;
    if (!resolveArchive(parser, env, location, error))
        return usage(env, error, Command);
    // writeFileAtomically() replaces its target, so naming the archive as output would overwrite
    // the register with one certificate.
    if (isArchiveFile(output, location))
        return usage(env, QStringLiteral("%1 is the archive itself; choose another output").arg(output), Command);
    const std::unique_ptr<Archive> archive = openArchiveToRead(location, env);
    if (!archive)
        return Failure;
    QByteArray content;
    // The whole file is read into memory first, so an unknown id or a failed read leaves an
    // existing output file untouched.
    const ArchiveError failed = archive->calibrationFile(id, &content);
    if (failed.isError())
        return archiveFailure(env, failed);
    // "-" means standard output. The bytes are written raw, with no message added, so they can be
    // piped into another program.
    if (output == QLatin1String("-")) {
        env.out->write(content);
        return Success;
    }
    if (!writeFileAtomically(output, content, &error))
        return fail(env, error);
    return Success;
}

} // namespace

// Shows the record when none of the three options is given; otherwise it changes the record and
// prints nothing on success.
int archiveInstrument(const QStringList &arguments, Environment &env)
{
    QCommandLineParser parser;
    int code = Success;
    const QList<QCommandLineOption> options{valueOption("asset", "A"), valueOption("location", "L"),
                                            valueOption("description", "D")};
    RangeQuery logger;
    if (!parseLoggerCommand(parser, QStringLiteral("archive instrument"), arguments, options, env, logger, code))
        return code;
    InstrumentChange change;
    for (const auto &[option, field] : {std::pair<const char *, std::optional<QString> *>{"asset", &change.asset},
                                        {"location", &change.location},
                                        {"description", &change.description}}) {
        // Only options that were passed fill their optional; the others stay unset, which marks
        // those fields as not part of the change.
        if (parser.isSet(QLatin1String(option)))
            *field = parser.value(QLatin1String(option)) + QStringLiteral("");
    }
    // Tests whether the optionals are set, not their text, so --asset "" counts as a change. The
    // result also decides whether the archive is opened for writing, so merely showing an
    // instrument doesn't ask for that.
    const bool changes = change.asset || change.location || change.description;
    const std::unique_ptr<Archive> archive = openNamedArchive(parser, Command, env, code, changes);
    if (!archive)
        return code;
    if (!changes)
        return showInstrument(*archive, logger, env);
    const ArchiveError failed = archive->setInstrument(logger, change);
    return failed.isError() ? archiveFailure(env, failed) : Success;
}

int archiveCalibration(const QStringList &arguments, Environment &env)
{
    const QString sub = arguments.value(1);
    // Keeps the subcommand's name as the first element, in the place where a parser expects the
    // program name. From calibration, extract, 5 this leaves extract, 5, and calibrationExtract()
    // finds 5 as its first positional argument.
    const QStringList rest = arguments.mid(1);
    if (sub == QLatin1String("add"))
        return calibrationAdd(rest, env);
    if (sub == QLatin1String("list"))
        return calibrationList(rest, env);
    if (sub == QLatin1String("extract"))
        return calibrationExtract(rest, env);
    // value(1) is empty when no subcommand was typed, which gets a message listing the choices
    // instead of the unknown-command one.
    if (sub.isEmpty())
        return usage(env, QStringLiteral("archive calibration needs a command: add, list or extract"), Command);
    return usage(env, QStringLiteral("unknown archive calibration command '%1'").arg(sub), Command);
}

} // namespace CommandLine
