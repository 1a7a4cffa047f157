// The commands on loggers: list and download.
#include "cli/archiveparts.h"
#include "cli/commandparts.h"

#include <QCommandLineParser>
#include <QIODevice>
#include <QRegularExpression>

#include "app/session/configurationreader.h"
#include "app/session/loggersession.h"
#include "app/session/statusreader.h"
#include "cli/loggerreadout.h"
#include "data/atomicfile.h"
#include "data/breachwatch.h"
#include "data/datafile.h"
#include "data/pcclock.h"
#include "data/recordingsummary.h"
#include "device/bkhid.h"

namespace CommandLine {

namespace {

// ---- list

QString startModeText(const LoggerConfig &config)
{
    // Only the codes 0, 1 and 2 have a text of their own. Any other value, whatever it is, reads
    // as real-time logging, so a further start mode needs its own case here before `list` can tell
    // it apart.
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

} // namespace

// Tries one model after another on the shared BKHID handle, then adds the nodes that this user may
// not open. Both kinds go into `listed`, and only a count of zero makes the command fail: a logger
// that doesn't answer or may not be opened was still found, so it gets its line and the result
// stays Success.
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
        // With only a model 2 logger plugged in, models 1 and 3 leave here without a line. A
        // logger that can't be opened for want of permission is told by the second loop instead.
        if (!BKHID.openModel(model))
            continue;
        // The window's own reads: the clock, the status, the configuration.
        LoggerStatusReader status(BKHID);
        const QDateTime clock = status.loggerTime();
        const StatusReadings readings = status.readStatus();
        const ConfigurationRead read = ConfigurationReader(BKHID).read(ConfigurationReader::MemoryDump::None);
        const bool holdsSamples = status.holdsSamples();
        // Asked once, after the last read and before the device is closed, so that it stands for
        // the clock, the status, the configuration and the samples together. On a failure none of
        // these readings is printed.
        const bool answered = !BKHID.linkFailed();
        // Both outcomes below need the handle closed, and one of them leaves by `continue`, so it
        // is closed ahead of the branch and is free for the next model.
        BKHID.closeDevice();
        ++listed;
        if (!answered) {
            write(env.out, QStringLiteral("%1: not answering\n").arg(loggerModelName(model)));
            continue;
        }
        // Holds unless the configuration could be decoded. A decoded start code 2 without samples
        // gives "logging: no (waiting, starts by button press)"; with samples it gives "logging:
        // yes (holds samples; starts by button press)".
        QString state = QStringLiteral("not configured");
        if (read.decoded) {
            state = holdsSamples ? QStringLiteral("logging: yes (holds samples; ") + startModeText(read.config) + u')'
                                 : QStringLiteral("logging: no (waiting, ") + startModeText(read.config) + u')';
        }
        const QString name = read.decoded ? printableText(targetIdText(read.config)) : QString();
        const int battery = batteryDisplay(model, batteryLevelValue(model, readings.batteryWord)).percent;
        // The values go in by a single `arg` call, which replaces the placeholders in one pass.
        // With chained calls a device name that contains "%3" would be taken for a placeholder and
        // swallow the next value. This form takes only strings, hence QString::number for the
        // figures.
        write(env.out,
              QStringLiteral("%1: \"%2\", firmware %3.%4.%5, battery %6%, clock %7, %8\n")
                  .arg(loggerModelName(model), name, QString::number(readings.major), QString::number(readings.minor),
                       QString::number(readings.build), QString::number(battery), stampText(clock), state));
    }
    for (const QString &node : inaccessibleLoggerNodes(env.sysfsRoot, env.devRoot, env.accessOf)) {
        ++listed;
        // A node the rule has given to the group needs only the membership; any other needs the rule first.
        if (hidrawNodeGroup(node) == QLatin1String(loggerGroup)) {
            write(env.out, QStringLiteral("%1: a logger this user may not open (permission denied); %2\n")
                               .arg(node, joinLoggerGroupAdvice()));
            continue;
        }
        // The group comes before the rule, for udev to find it when it reads the rule.
        write(env.out, QStringLiteral("%1: a logger this user may not open (permission denied); install the udev "
                                      "rule and its group: sudo groupadd -f --system %2 && sudo install -m 644 "
                                      "69-datalogger.rules /etc/udev/rules.d/ && sudo udevadm control --reload-rules "
                                      "&& sudo udevadm trigger --subsystem-match=hidraw, then replug the logger; for "
                                      "downloads by a timer or cron, also %3\n")
                           .arg(node, QLatin1String(loggerGroup), joinLoggerGroupAdvice()));
    }
    if (listed == 0)
        return fail(env, QStringLiteral("no logger found"));
    return Success;
}

namespace {

// ---- download

QString defaultFileName(const QString &deviceId, const QDateTime &time)
{
    // A name such as "Cold room #2" becomes "Cold_room_2": each run of characters outside the set
    // turns into one underscore, so path separators can't get into the file name.
    QString name = deviceId;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]+")), QStringLiteral("_"));
    // Leading dots go so that the file is neither hidden nor a step up the tree: "../x" is ".._x"
    // after the replacement and "x" here. Underscores left at either end go with them.
    name.remove(QRegularExpression(QStringLiteral("^[._]+|_+$")));
    // Reached by an empty name and also by one made up wholly of replaced characters, which
    // shrinks to "_" and then to nothing.
    if (name.isEmpty())
        name = QStringLiteral("logger");
    return name + u'_' + time.toString(QStringLiteral("yyyyMMdd-hhmmss")) + QStringLiteral(".csv");
}

// Draws one line over and over by returning to its start. It keeps the last percentage drawn,
// which both limits the redrawing and tells `finish` whether there is a line to end.
class ProgressBar
{
public:
    ProgressBar(QIODevice *device, bool shown) : device(device), shown(shown) {}
    void show(int permille, int samples)
    {
        // Redraws only when the whole percentage changes: 430 to 439 permille all count as 43, so
        // they give one write. The sample count on the line is therefore as old as the last change
        // of percentage.
        if (!shown || permille / 10 == lastPercent)
            return;
        lastPercent = permille / 10;
        constexpr int Width = 40;
        // Expects 0 to 1000 permille, so that the filled and the empty part add up to Width.
        // Multiplying first keeps the integer division from losing everything: 435 * 40 / 1000
        // gives 17 filled and 23 empty.
        const int filled = permille * Width / 1000;
        write(device, QStringLiteral("\rdownload [%1%2] %3%  %4 samples")
                          .arg(QString(filled, u'#'), QString(Width - filled, u' '))
                          .arg(lastPercent, 3)
                          .arg(samples));
    }
    void finish()
    {
        // Without a drawn bar there is no line to end, and a bare newline would show up in quiet
        // or redirected runs.
        if (shown && lastPercent >= 0)
            write(device, QStringLiteral("\n"));
    }

private:
    QIODevice *device;
    bool shown;
    // No percentage equals -1, so the very first call draws even at 0 percent.
    int lastPercent = -1;
};

} // namespace

// Refuses bad options first, then reads the logger, writes the file, archives the samples and at
// last judges breaches. Each failure up to the writing of the file returns at once, so a file that
// can't be written also keeps the samples out of the archive.
int download(const QStringList &arguments, Environment &env)
{
    QCommandLineParser parser;
    int code = Success;
    const QList<QCommandLineOption> options{
        QCommandLineOption(QStringList{QStringLiteral("o"), QStringLiteral("output")}, QString(),
                           QStringLiteral("FILE")),
        QCommandLineOption(QStringLiteral("fahrenheit")),
        QCommandLineOption(QStringList{QStringLiteral("q"), QStringLiteral("quiet")}),
        QCommandLineOption(QStringList{QStringLiteral("v"), QStringLiteral("verbose")}),
        archiveOption(),
        siteOption(),
        QCommandLineOption(QStringLiteral("no-archive")),
        QCommandLineOption(QStringLiteral("fail-on-breach")),
    };
    if (!parse(parser, QStringLiteral("download"), arguments, options, env, code))
        return code;
    if (!parser.positionalArguments().isEmpty())
        return usage(env, QStringLiteral("download takes no file arguments; use -o FILE"), QStringLiteral("download"));
    const bool quiet = parser.isSet(QStringLiteral("quiet"));
    const bool verbose = parser.isSet(QStringLiteral("verbose"));
    if (quiet && verbose)
        return usage(env, QStringLiteral("--quiet and --verbose exclude each other"), QStringLiteral("download"));
    const bool archived = !parser.isSet(QStringLiteral("no-archive"));
    if (!archived && parser.isSet(QStringLiteral("archive")))
        return usage(env, QStringLiteral("--archive and --no-archive exclude each other"), QStringLiteral("download"));
    // A location that names no archive is refused before the logger is touched.
    ArchiveLocation archiveLocation;
    QString archiveError;
    if (archived && !resolveArchive(parser, env, archiveLocation, archiveError))
        return usage(env, archiveError, QStringLiteral("download"));
    // Writing the download over the archive would replace it, so this output is refused while
    // nothing has been read or written yet.
    if (archived && isArchiveFile(parser.value(QStringLiteral("output")), archiveLocation))
        return usage(env, QStringLiteral("%1 is the archive itself; choose another output").arg(parser.value("output")),
                     QStringLiteral("download"));
    DiagnosticsTo diagnostics(verbose ? env.err : nullptr);
    auto say = [&](const QString &text) {
        if (verbose)
            write(env.err, text + u'\n');
    };

    if (!BKHID.openDevice()) {
        // The nodes are looked through only after opening has failed, to tell a logger without
        // permission from no logger at all.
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
        // Closes the device on every return below. Locals are destroyed in reverse order, so the
        // session declared after this object is gone before the device it uses is closed.
        ~Closer() { BKHID.closeDevice(); }
    } closer;
    say(QStringLiteral("logger: %1").arg(loggerModelName(model)));

    // The window's session, its jobs run at once: no event loop is needed.
    LoggerSession session(BKHID);
    ConfigurationRead read;
    // The callback has run by the time this call returns, which is why `read` can be tested on the
    // very next line.
    session.readConfiguration(ConfigurationReader::MemoryDump::None,
                              [&read](const ConfigurationRead &found) { read = found; });
    // Neither decoded nor erased means that no usable answer came. This is tested before `erased`,
    // so that a broken link isn't reported as an unconfigured logger.
    if (BKHID.linkFailed() || (!read.decoded && !read.erased))
        return fail(env, QStringLiteral("the logger stopped answering while its configuration was read"));
    if (read.erased)
        return fail(env, QStringLiteral("the logger is not configured (its configuration is erased)"));
    session.readCalibration(true);
    // Taken once, so that the page's start time and the default file name come from the same
    // moment.
    const QDateTime now = currentPcTime();
    const Configuration page =
        LoggerReadout::pageConfiguration(read.config, model, parser.isSet(QStringLiteral("fahrenheit")), now);
    say(QStringLiteral("device name: %1").arg(printableText(page.deviceId)));

    // The bar goes to standard error, which leaves standard output to the data when the output is
    // "-". It stays off with --verbose, whose own lines go to the same stream.
    ProgressBar bar(env.err, env.errIsTerminal && !quiet && !verbose);
    // Starts as false, so a download whose completion is never told counts as failed.
    bool complete = false;
    session.downloadWhole(
        page, [&](int permille, int samples) { bar.show(permille, samples); },
        [&complete](bool done) { complete = done; });
    // Ends the bar's line before either outcome is told, so that a message starts on a line of its
    // own.
    bar.finish();
    if (!complete)
        return fail(env, QStringLiteral("the logger stopped answering during the download; nothing was written"));
    const LoggerSession::FinishedDownload finished = session.takeFinishedDownload();
    // A reference into `finished`, which must therefore live as long as `data` is used, down to
    // the breaches.
    const LoggedData &data = finished.samples;
    say(QStringLiteral("samples: %1").arg(data.size()));

    const QByteArray contents =
        writeDataFile(model, page, data.timeStamps(), data.temperatures(), data.humidities(), data.dewPoints());
    QString output = parser.value(QStringLiteral("output"));
    if (output == QLatin1String("-")) {
        env.out->write(contents);
    } else {
        // Filled in place because archiveDownload is handed the same variable further down and so
        // gets the name really used, not the empty option.
        if (output.isEmpty())
            output = defaultFileName(page.deviceId, now);
        QString error;
        if (!writeFileAtomically(output, contents, &error))
            return fail(env, error);
        if (!quiet && (env.errIsTerminal || verbose))
            write(env.err, QStringLiteral("%1 samples written to %2\n").arg(data.size()).arg(output));
    }
    // Remains Success when there is nothing to archive, whether by --no-archive or by a location
    // that is switched off.
    int result = Success;
    if (archived && !archiveLocation.isOff())
        result = archiveDownload(archiveLocation, siteOf(parser, env), model, page, data,
                                 {finished.loggerTime, finished.pcTime}, output, quiet,
                                 !quiet && (env.errIsTerminal || verbose), env, finished.calibration);
    if (!parser.isSet(QStringLiteral("fail-on-breach")))
        return result;
    // Judged by the logger's profiles in the archive when it has any, else by its alarm limits. An
    // archive that did not take the samples is not asked: its failure is told already.
    QVector<Profile> profiles;
    if (result == Success && archived && !archiveLocation.isOff())
        result = downloadedLoggerProfiles(archiveLocation, siteOf(parser, env), model, page.deviceId, env, profiles);
    // Told even when quiet: they are what the timer runs it for.
    const QList<Breach> breaches = ::breaches(data, profiles, page, model);
    // The lines are written whatever `result` holds, but Breached replaces only Success, so a
    // script sees the archive's failure first.
    for (const Breach &breach : breaches)
        write(env.err, printableText(QStringLiteral("breach: %1").arg(breachText(breach))) + u'\n');
    // A failure to archive stays the failure it is: the file waits to be imported.
    return result == Success && !breaches.isEmpty() ? Breached : result;
}

} // namespace CommandLine
