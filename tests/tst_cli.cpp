/*
 * Tests the command line program, nearly all of it by calling CommandLine::run in this process.
 * The Cli helper gives each run buffers for its output, a made-up device tree and a rule for which
 * device nodes may be opened, and returns the exit code with both outputs. Simulated loggers serve
 * the downloads; the other commands read files written into a temporary folder. Results are
 * checked against the window's own save, the library's summaries and exports, drawn pixels, and
 * external PDF tools. The PC's time is pinned around every test, and one test starts the real
 * program on a terminal.
 */
#include <QtTest>

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cmath>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "cli/commandline.h"
#include "data/conversions.h"
#include "data/datafile.h"
#include "data/datafileaccess.h"
#include "data/loggeddata.h"
#include "data/pcclock.h"
#include "data/profiles.h"
#include "data/recordingsummary.h"
#include "data/samplesdigest.h"
#include "data/statisticstext.h"
#include "data/tableexport.h"
#include "device/bkhid.h"
#include "loggerfixture.h"
#include "scopedtimezone.h"
#include "signingtesting.h"
#include "statisticsfixture.h"
#include "testfiles.h"
#include "view/mappingreport.h"
#include "view/plotterpainter.h"
#include "view/report.h"
#include "windowharness.h"

namespace {

// The pinned time of the PC. It appears in the default name of a download, and helper files start
// their samples at it.
const QDateTime Now(QDate(2024, 3, 1), QTime(12, 0, 0));
const QDateTime RecordingEnd(QDate(2024, 3, 1), QTime(11, 50, 0));

struct Result
{
    // Starts at a value no test expects, so a result that was never filled in cannot pass for
    // success.
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// One run of the command line in-process, with a /sys and /dev of its own.
struct Cli
{
    QTemporaryDir system;
    // Holds bare node names such as "hidraw3", not paths; accessOf below compares them with the
    // last part of the path it is asked about.
    QSet<QString> denied;
    bool errIsTerminal = false;
    // Not owned. When set, the output goes there and Result::out stays empty, and the device has
    // to stay open until the run is over.
    QIODevice *out = nullptr; // standard output; a buffer when none

    Cli()
    {
        // Empty folders stand for a system without any hidraw device, so a logger plugged into the
        // machine that runs the tests is not seen here.
        QDir(system.path()).mkpath("sys/class/hidraw");
        QDir(system.path()).mkpath("dev");
    }
    // A logger's hidraw node that this user may not open.
    void addDeniedLogger(const QString &name)
    {
        // Follows the layout of the kernel's sysfs, where each hidraw entry has a device folder
        // holding a uevent file.
        const QString device = system.filePath("sys/class/hidraw/" + name + "/device");
        QDir().mkpath(device);
        QFile uevent(device + "/uevent");
        QVERIFY(uevent.open(QIODevice::WriteOnly));
        // HID_ID holds the bus, the vendor and the product in hexadecimal. It is readable even
        // where the node itself cannot be opened, and so tells that a logger is there.
        uevent.write("HID_ID=0003:00002058:00002012\nHID_NAME=Logger\n");
        // The node has to exist as a file, since accessOf reports a path that is not there as
        // missing before it looks at the denied names.
        QFile node(system.filePath("dev/" + name));
        QVERIFY(node.open(QIODevice::WriteOnly));
        denied.insert(name);
    }

    // Runs the program once with fresh buffers, so nothing of an earlier run shows up in the
    // result. The tree, the denied names and the terminal flag carry over from one run to the
    // next.
    Result operator()(const QStringList &arguments)
    {
        QBuffer out;
        QBuffer err;
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        CommandLine::Environment env;
        env.out = this->out ? this->out : &out;
        env.err = &err;
        env.errIsTerminal = errIsTerminal;
        // The archive has tests of its own; these never reach the user's.
        env.variables.insert(QStringLiteral("DATALOGGER_ARCHIVE"), QStringLiteral("off"));
        env.sysfsRoot = system.filePath("sys/class/hidraw");
        env.devRoot = system.filePath("dev");
        // Decides access by the test's own set instead of by file permissions, which would not
        // hold back a test run as root.
        env.accessOf = [this](const QString &path) {
            if (!QFile::exists(path))
                return NodeAccess::Missing;
            return denied.contains(QFileInfo(path).fileName()) ? NodeAccess::Denied : NodeAccess::Usable;
        };
        Result r;
        r.code = CommandLine::run(arguments, env);
        r.out = out.data();
        r.err = err.data();
        return r;
    }
};

// An error is one line on standard error.
bool oneErrorLine(const Result &r)
{
    // Asks for exactly one line break, at the very end, so neither a second message nor a usage
    // text may follow the error.
    return r.err.startsWith("datalogger-cli: ") && r.err.endsWith('\n') && r.err.count('\n') == 1;
}

// The window's Save of a logger's recording after a read, as the user gets it.
QByteArray windowSave(const QString &path)
{
    MainWindow w;
    // Answers the file dialog with the wanted path, as no user is there to do so.
    w.dialogs.saveFileName = [path](QWidget *, const QString &, const QString &) { return path; };
    invoke(w, "checkUSBdevice");
    invoke(w, "on_readDevicePushButton_clicked");
    MainWindowTestAccess a(w);
    // Each check carries the download on a little. The bound makes a stuck download end here, and
    // the comparison of the files then fails.
    for (int i = 0; i < 1000 && a.downloadPending(); ++i)
        invoke(w, "checkUSBdevice");
    invoke(w, "on_p2_SaveButton_clicked");
    // The device is shared by the whole process; closing it leaves the logger free for the command
    // line run that follows.
    BKHID.closeDevice();
    return readFile(path);
}

// The data file of a logger with samples ten minutes apart from Now on. The temperatures are given
// in °C even when the file itself is to be in °F.
QByteArray recordingFile(const QVector<float> &temperatures, const QVector<float> &humidities,
                         const QString &deviceId = QStringLiteral("ColdRoom"), bool fahrenheit = false)
{
    return StatisticsFixture::recordingFile(temperatures, humidities, Now, deviceId, fahrenheit);
}

} // namespace

class CliTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { pinPcTime(Now); }
    void cleanup()
    {
        // Runs after failed tests as well, so neither a pinned clock nor an open device reaches
        // the next one.
        unpinPcTime();
        BKHID.closeDevice();
    }

    void downloadEqualsTheWindowsSave_data();
    void downloadEqualsTheWindowsSave();
    void downloadToStandardOutputAndDefaultName();
    void progressOnATerminal();
    void downloadFailsOnABreach_data();
    void downloadFailsOnABreach();
    void unplugMidDownloadLeavesNoFile_data();
    void unplugMidDownloadLeavesNoFile();
    void noLoggerAndNoPermission();
    void listShowsEveryModel();
    void listShowsAHostileNameOnce_data();
    void listShowsAHostileNameOnce();
    void usageErrors_data();
    void usageErrors();
    void helpTexts();
    void statsTextAndJson();
    void statsOfUnreadableFiles();
    void filesCutShortSayWhereTheyStopped_data();
    void filesCutShortSayWhereTheyStopped();
    void statsCountUnreadableValues();
    void exportTables();
    void reportPdf();
    void reportPngShowsTheCurves();
    void reportSvg();
    void mappingReportPages_data();
    void mappingReportPages();
    void mappingReportFirstPageNamesEveryLogger();
    void signedReport();
    void signingFailures_data();
    void signingFailures();
    void passphraseAskedOnTheTerminal();
    void outputThatIsAnInputIsRefused_data();
    void outputThatIsAnInputIsRefused();
    void failedWritesAreFailures_data();
    void failedWritesAreFailures();
    void outputFileFailuresInTheSystemsWords();
    void limitsAcrossUnits();
    void isoTimeHasThePcsOffset_data();
    void isoTimeHasThePcsOffset();
    void isoTimeKeepsOneOffsetPerRecording_data();
    void isoTimeKeepsOneOffsetPerRecording();
    void mktAtExtremeEnergies();
    void hostileNames_data();
    void hostileNames();
    void reportsOfTinyFiles_data();
    void reportsOfTinyFiles();
    void streamedFilesAgreeWithTheWholeFile_data();
    void streamedFilesAgreeWithTheWholeFile();
    void filesBeyondTheWindowsBound();
    void reportChartShowsTime();
    void statsJudgesByProfiles();
    void profileFailures_data();
    void profileFailures();
    void reportCarriesTheVerdict();
};

void CliTest::downloadEqualsTheWindowsSave_data()
{
    QTest::addColumn<int>("model");
    QTest::newRow("records, temperature and humidity") << 1;
    QTest::newRow("records, temperature only") << 2;
    QTest::newRow("packed stream") << 3;
}

void CliTest::downloadEqualsTheWindowsSave()
{
    QFETCH(int, model);
    QTemporaryDir dir;
    LoggerFixture bus;
    bus.plugWithRecording(model, RecordingEnd);
    const QByteArray saved = windowSave(dir.filePath("window.csv"));
    // A day at ten minutes makes 145 samples, so the three days of the recording come to more than
    // 400 lines. The check keeps an empty or broken save from serving as the reference.
    QVERIFY(saved.count("\r\n") > 400);

    Cli cli;
    const Result r = cli({"download", "-o", dir.filePath("cli.csv")});
    QCOMPARE(r.code, 0);
    QVERIFY(r.err.isEmpty()); // quiet when standard error is no terminal
    // Compared byte for byte: header, line ends and number format all have to match what the
    // window writes.
    QCOMPARE(readFile(dir.filePath("cli.csv")), saved);
}

void CliTest::downloadToStandardOutputAndDefaultName()
{
    QTemporaryDir dir;
    LoggerFixture bus;
    bus.plugWithRecording(1, RecordingEnd, 1);
    Cli cli;
    // A single dash as the file name sends the file to standard output.
    const Result toStdout = cli({"download", "-o", "-", "--fahrenheit"});
    QCOMPARE(toStdout.code, 0);
    QVERIFY(toStdout.out.startsWith("# Tervolan PX-REC-Q1.0TH Logger \r\n"));
    QVERIFY(toStdout.out.contains("Celcius/Fahrenheit,Fahrenheit\r\n"));

    // The current folder belongs to the whole process. It is set back before the checks, because a
    // failing check leaves the function at once.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const Result named = cli({"download", "--verbose"});
    QDir::setCurrent(previous);
    QCOMPARE(named.code, 0);
    // One day at ten minutes is 24 times 6 samples, plus the one at the other end.
    QVERIFY2(named.err.contains("samples: 145\n"), named.err.right(300).constData());
    // The name is made of the device's name and the pinned time, and nothing else may appear in
    // the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"Greenhouse_20240301-120000.csv"}));
}

void CliTest::progressOnATerminal()
{
    QTemporaryDir dir;
    LoggerFixture bus;
    bus.plugWithRecording(1, RecordingEnd, 1);
    Cli cli;
    // Progress is drawn only for a terminal; the buffer taking the output is declared to be one
    // here.
    cli.errIsTerminal = true;
    const QString path = dir.filePath("day.csv");
    const Result r = cli({"download", "-o", path});
    QCOMPARE(r.code, 0);
    // The bar is redrawn in place and ends full, with every sample counted.
    QVERIFY2(r.err.startsWith("\rdownload ["), r.err.constData());
    QVERIFY2(r.err.endsWith("] 100%  145 samples\n145 samples written to " + path.toUtf8() + "\n"), r.err.constData());
    // The bar is redrawn with carriage returns alone. The line breaks are the one that ends the
    // bar and the one after the summary line.
    QCOMPARE(r.err.count('\n'), 2);
}

void CliTest::downloadFailsOnABreach_data()
{
    QTest::addColumn<QVector<double>>("temperatures"); // the logger's alarms: 10 and 30 °C
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("err");

    // Six samples ending at 11:50 start at 11:00, so 35 falls on 11:10 and 5 on 11:40. The 36
    // belongs to the excursion of 35 and is not told again.
    const QVector<double> beyond{20, 35, 36, 20, 5, 20};
    QTest::newRow("beyond, told even when quiet")
        << beyond << QStringList{"--fail-on-breach", "--quiet"} << 3
        << QByteArray("breach: temperature above the high alarm limit 30 °C at 2024-03-01 11:10:00: 35.00 °C\n"
                      "breach: temperature below the low alarm limit 10 °C at 2024-03-01 11:40:00: 5.00 °C\n");
    // The same limits and readings converted: 30 °C is 86 °F and 35 °C is 95 °F; 10 °C is 50 °F
    // and 5 °C is 41 °F.
    QTest::newRow("beyond, in °F") << beyond << QStringList{"--fahrenheit", "--fail-on-breach"} << 3
                                   << QByteArray("breach: temperature above the high alarm limit 86 °F at 2024-03-01 "
                                                 "11:10:00: 95.00 °F\n"
                                                 "breach: temperature below the low alarm limit 50 °F at 2024-03-01 "
                                                 "11:40:00: 41.00 °F\n");
    QTest::newRow("beyond, without the option") << beyond << QStringList() << 0 << QByteArray();
    // 29.9 and 10.1 are just inside, so the option alone must not change the exit status.
    QTest::newRow("within") << QVector<double>{20, 29.9, 10.1, 20, 25, 20} << QStringList{"--fail-on-breach"} << 0
                            << QByteArray();
}

// The download is written whatever it holds; a breach makes the exit status 3 only when asked.
void CliTest::downloadFailsOnABreach()
{
    QFETCH(QVector<double>, temperatures);
    QFETCH(QStringList, options);
    QFETCH(int, code);
    QFETCH(QByteArray, err);
    QTemporaryDir dir;
    LoggerFixture bus;
    bus.plugWithTemperatures(1, RecordingEnd, temperatures);
    Cli cli;
    const QString path = dir.filePath("day.csv");
    const Result r = cli(QStringList{"download", "-o", path} + options);
    QCOMPARE(QString::fromUtf8(r.err), QString::fromUtf8(err));
    QCOMPARE(r.code, code);
    // Reads the written file back and counts its rows, so that a breach cannot pass with a file
    // cut short or left out.
    QCOMPARE(readDataFile(readFile(path), false, 0).samples.timeStamps.size(), temperatures.size());
}

void CliTest::unplugMidDownloadLeavesNoFile_data()
{
    QTest::addColumn<int>("model");
    QTest::newRow("records") << 1;
    QTest::newRow("packed stream") << 3;
}

void CliTest::unplugMidDownloadLeavesNoFile()
{
    QFETCH(int, model);
    QTemporaryDir dir;
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plugWithRecording(model, RecordingEnd);
    // The configuration takes a dozen exchanges, the three days of records about a hundred, the
    // first block of the packed stream more than sixty.
    logger.unplugAfterExchanges = 60;
    // A file already stands at the output path, which shows that a failed download neither
    // replaces nor empties it.
    const QString earlier = dir.filePath("earlier.csv");
    writeFile(earlier, "an earlier download\n");

    Cli cli;
    const Result r = cli({"download", "-o", earlier});
    QCOMPARE(r.code, 1);
    QVERIFY2(oneErrorLine(r), r.err.constData());
    QVERIFY(r.err.contains("stopped answering"));
    QCOMPARE(readFile(earlier), QByteArray("an earlier download\n"));
    // No other ordinary file may be left beside the earlier one, such as a half-written download.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"earlier.csv"}));
}

void CliTest::noLoggerAndNoPermission()
{
    LoggerFixture bus;
    Cli cli;
    // With no logger on the bus and no node in the made-up tree, the command fails before it
    // writes its output file.
    const Result none = cli({"download", "-o", "unused.csv"});
    QCOMPARE(none.code, 1);
    QCOMPARE(none.err, QByteArray("datalogger-cli: no logger found\n"));
    QCOMPARE(cli({"list"}).code, 1);

    // From here on a logger is present but may not be opened, which calls for advice instead of
    // "no logger found".
    cli.addDeniedLogger("hidraw3");
    const Result denied = cli({"download"});
    QCOMPARE(denied.code, 1);
    QVERIFY(oneErrorLine(denied));
    QVERIFY(denied.err.contains("hidraw3 (permission denied)"));
    QVERIFY(denied.err.contains("69-datalogger.rules"));

    // Listing succeeds here, since a logger that cannot be opened is still one to show; with no
    // logger at all it failed above.
    const Result listed = cli({"list"});
    QCOMPARE(listed.code, 0);
    // The node is not the group's: the rule and the group are missing, and the membership for unattended downloads.
    QVERIFY2(
        listed.out.endsWith(
            "hidraw3: a logger this user may not open (permission denied); install the udev rule and its group: "
            "sudo groupadd -f --system datalogger && sudo install -m 644 69-datalogger.rules /etc/udev/rules.d/ && "
            "sudo udevadm control --reload-rules && sudo udevadm trigger --subsystem-match=hidraw, then replug the "
            "logger; for downloads by a timer or cron, also add yourself to the group datalogger (sudo usermod -aG "
            "datalogger $USER) and log in again\n"),
        listed.out.constData());
    // Covers the first download, which named a file in the current folder.
    QVERIFY(!QFile::exists("unused.csv"));
}

void CliTest::listShowsEveryModel()
{
    LoggerFixture bus;
    SimulatedLogger &recorded = bus.plugWithRecording(3, RecordingEnd);
    // These three bytes make up the version 2.1.7 expected below. The second logger keeps the
    // simulation's 1.0.16.
    recorded.firmware[0] = 2;
    recorded.firmware[1] = 1;
    recorded.firmware[2] = 7;
    recorded.setClock(Now);
    bus.plug(2); // fresh from the factory
    Cli cli;
    const Result r = cli({"list"});
    QCOMPARE(r.code, 0);
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    // One line for each logger. The one plugged in second is listed first, so the order is not
    // that of plugging in.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).startsWith("PX-REC-Q1.0T (temperature only): \"\", firmware 1.0.16"), lines.at(0));
    QVERIFY(lines.at(0).endsWith("not configured"));
    QVERIFY2(lines.at(1).startsWith("Corvane (temperature and humidity): \"Greenhouse\", firmware 2.1.7"), lines.at(1));
    QVERIFY(lines.at(1).contains("clock 2024-03-01 12:00:00"));
    QVERIFY(lines.at(1).contains("logging: yes"));
}

void CliTest::listShowsAHostileNameOnce_data()
{
    QTest::addColumn<QByteArray>("name"); // ten bytes, where the recording's name was
    QTest::addColumn<QString>("shown");
    const QString bad(QChar::ReplacementCharacter);
    // If the line were built by chained calls of QString::arg, the %1 and %2 in the name would be
    // taken for places to fill.
    QTest::newRow("placeholders") << QByteArray("Fr%1%2%L1%") << QString("Fr%1%2%L1%");
    // The escape and bell characters each become one replacement character, while the printable
    // ones between them stay. A terminal then shows the name instead of obeying it.
    QTest::newRow("escapes") << QByteArray("\x1b]0;t\x07\x1b[2J") << (bad + "]0;t" + bad + bad + "[2J");
}

void CliTest::listShowsAHostileNameOnce()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plugWithRecording(3, RecordingEnd);
    QByteArray image = logger.configurationImage();
    // Writes over the name's ten bytes in place. The new name has the same length, so the rest of
    // the image does not move.
    image.replace(0x40, name.size(), name);
    logger.setConfigurationImage(image);
    Cli cli;
    const Result r = cli({"list"});
    QCOMPARE(r.code, 0);
    // The expected line is joined with plus signs and not with arg(), so the placeholders in the
    // name are left alone here as well.
    QVERIFY2(
        r.out.startsWith(("Corvane (temperature and humidity): \"" + shown + "\", firmware 1.0.16, battery ").toUtf8()),
        r.out.constData());
    QVERIFY(!r.out.contains('\x1b') && !r.out.contains('\x07'));
}

void CliTest::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The rows up to the end of this table are all calls that must be refused on their arguments
    // alone. The files they name need not exist.
    QTest::newRow("no command") << QStringList();
    QTest::newRow("unknown command") << QStringList{"frobnicate"};
    QTest::newRow("unknown option") << QStringList{"stats", "--bogus", "a.csv"};
    QTest::newRow("stats without file") << QStringList{"stats"};
    QTest::newRow("limit not a number") << QStringList{"stats", "a.csv", "--high", "warm"};
    QTest::newRow("two units") << QStringList{"stats", "a.csv", "--celsius", "--fahrenheit"};
    QTest::newRow("report without output") << QStringList{"report", "a.csv"};
    QTest::newRow("report to unknown format") << QStringList{"report", "a.csv", "-o", "a.txt"};
    QTest::newRow("export format") << QStringList{"export", "a.csv", "--format", "xml"};
    // JSON has its own fixed form for numbers, so asking for a decimal comma there is a
    // contradiction and not an option to be ignored.
    QTest::newRow("decimal comma in json") << QStringList{"export", "a.csv", "--format", "json", "--decimal-comma"};
    QTest::newRow("download argument") << QStringList{"download", "a.csv"};
    QTest::newRow("quiet and verbose") << QStringList{"download", "-q", "-v"};
    // With the high limit under the low one every reading would be beyond one of them, so the pair
    // is refused.
    QTest::newRow("high below low") << QStringList{"stats", "a.csv", "--high", "2", "--low", "8"};
    QTest::newRow("humidity high below low")
        << QStringList{"report", "a.csv", "-o", "a.pdf", "--rh-high", "20", "--rh-low", "80"};
    // Giving an option twice is refused instead of letting the last one win, and the same goes for
    // flags and for an option's short and long names together.
    QTest::newRow("repeated limit") << QStringList{"stats", "a.csv", "--high", "8", "--high", "9"};
    QTest::newRow("repeated flag") << QStringList{"stats", "a.csv", "--json", "--json"};
    QTest::newRow("output by both names") << QStringList{"export", "a.csv", "-o", "a.json", "--output", "b.json"};
    QTest::newRow("empty output, download") << QStringList{"download", "-o", ""};
    QTest::newRow("empty output, export") << QStringList{"export", "a.csv", "-o", ""};
    QTest::newRow("empty output, report") << QStringList{"report", "a.csv", "--output="};
    // The key and the certificate are only of use together, so either of them alone is an error.
    QTest::newRow("key without certificate") << QStringList{"report", "a.csv", "-o", "a.pdf", "--sign-key", "k.pem"};
    QTest::newRow("certificate without key") << QStringList{"report", "a.csv", "-o", "a.pdf", "--sign-cert", "c.pem"};
    QTest::newRow("empty passphrase file") << QStringList{
        "report", "a.csv", "-o", "a.pdf", "--sign-key", "k.pem", "--sign-cert", "c.pem", "--sign-passphrase-file="};
    QTest::newRow("passphrase file without key")
        << QStringList{"report", "a.csv", "-o", "a.pdf", "--sign-passphrase-file", "p"};
    // Signing applies to PDF reports, so a PNG output cannot be combined with a key even when the
    // pair is complete.
    QTest::newRow("signing a PNG") << QStringList{"report",     "a.csv", "-o",          "a.png",
                                                  "--sign-key", "k.pem", "--sign-cert", "c.pem"};
    // Without a profile, stats has no verdict that could fail, so the option would have no effect.
    QTest::newRow("breach without profile") << QStringList{"stats", "a.csv", "--fail-on-breach"};
    QTest::newRow("unknown profile") << QStringList{"stats", "a.csv", "--profile", "fridge"};
    // The first profile is a valid one; the empty second one has to be noticed all the same.
    QTest::newRow("empty profile") << QStringList{"report",    "a.csv",   "-o",        "a.pdf",
                                                  "--profile", "freezer", "--profile="};
}

void CliTest::usageErrors()
{
    QFETCH(QStringList, arguments);
    Cli cli;
    const Result r = cli(arguments);
    // Exit status 2 marks a wrong call, as against 1 for a failure while working and 3 for a
    // breach.
    QCOMPARE(r.code, 2);
    QVERIFY2(oneErrorLine(r), r.err.constData());
    // Standard output stays empty, so a script reading it never takes an error for data.
    QVERIFY(r.out.isEmpty());
}

void CliTest::helpTexts()
{
    // The README is found relative to the fixtures' folder, whose path is built into the test.
    const QByteArray readme = readFile(FIXTURE_DIR "/../../README.md");
    QVERIFY(!readme.isEmpty());
    Cli cli;
    QCOMPARE(cli({"--help"}).out, CommandLine::mainHelp().toUtf8());
    const Result version = cli({"--version"});
    QCOMPARE(version.code, 0);
    // The version itself is left open and only its form of three numbers is checked, so a new
    // release does not break the test.
    QVERIFY2(
        QRegularExpression("^datalogger-cli \\d+\\.\\d+\\.\\d+\n$").match(QString::fromUtf8(version.out)).hasMatch(),
        version.out.constData());
    QVERIFY(readme.contains(CommandLine::mainHelp().toUtf8()));
    // A new command has to be added to this list by hand for its help text to be compared with the
    // README.
    for (const char *command : {"list", "download", "stats", "report", "export", "archive", "verify"}) {
        const Result r = cli({command, "--help"});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.startsWith(QByteArray("Usage: datalogger-cli ") + command));
        // The README quotes every help text as the program prints it.
        QVERIFY2(readme.contains(r.out), command);
    }
}

void CliTest::statsTextAndJson()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("room.csv");
    writeFile(path, recordingFile(StatisticsFixture::KnownTemperatures, StatisticsFixture::KnownHumidities));

    Cli cli;
    const Result text = cli({"stats", path});
    QCOMPARE(text.code, 0);
    const QString out = QString::fromUtf8(text.out);
    // The data has six rows with one humidity missing, so that channel reports five samples while
    // the temperature reports six.
    QVERIFY2(out.contains("temperature [°C]\n  samples              6 (0 missing)\n"), qPrintable(out));
    QVERIFY(out.contains("humidity [%]\n  samples              5 (1 missing)\n"));
    for (const StatisticsFixture::KnownLine &known : StatisticsFixture::KnownLines) {
        // Labels are padded to 20 characters, which lines up the values in one column; the check
        // covers that layout as well.
        const QString line = QStringLiteral("  %1 %2\n")
                                 .arg(QString::fromUtf8(known.label).leftJustified(20), QString::fromUtf8(known.value));
        QVERIFY2(out.contains(line), qPrintable(line));
    }

    // The file is in °C, but the option asks for °F, so the limit of 86 is also read in °F and
    // equals 30 °C.
    const Result json = cli({"stats", path, "--json", "--fahrenheit", "--high", "86", "--mkt-dh", "60"});
    QCOMPARE(json.code, 0);
    const QJsonObject file = QJsonDocument::fromJson(json.out).array().at(0).toObject();
    QCOMPARE(file["device"].toString(), QString("ColdRoom"));
    QCOMPARE(file["intervalSeconds"].toInt(), 600);
    QCOMPARE(file["temperatureUnit"].toString(), QString("°F"));
    const QJsonObject t = file["channels"].toObject()["temperature"].toObject();
    QCOMPARE(t["high"].toDouble(), 86.0);
    // One reading above the limit stands for one interval of ten minutes, hence 600 seconds.
    QCOMPARE(t["secondsAbove"].toDouble(), 600.0); // only 31 °C = 87.8 °F is above 86 °F
    // The lowest reading of 5 °C, converted.
    QCOMPARE(t["lowest"].toObject()["value"].toDouble(), 41.0);
    QCOMPARE(t["excursions"].toInt(), 2);
    QCOMPARE(t["firstExcursion"].toObject()["limit"].toString(), QString("high"));
    // The kinetic mean weighs warm readings more, so with this energy it lies above the plain
    // mean.
    QVERIFY(t["meanKineticTemperature"].toDouble() > t["mean"].toDouble());
    QCOMPARE(file["channels"].toObject()["humidity"].toObject()["secondsAbove"].toDouble(), 600.0);
    // The dew point has no limit; it is written as null instead of as a number that could be
    // mistaken for one.
    QVERIFY(file["channels"].toObject()["dewPoint"].toObject()["high"].isNull());
}

void CliTest::statsOfUnreadableFiles()
{
    QTemporaryDir dir;
    const QString good = dir.filePath("good.csv");
    writeFile(good, recordingFile({20, 21}, {50, 50}));
    const QString bad = dir.filePath("bad.csv");
    writeFile(bad, "just some text\n");

    Cli cli;
    // The readable file comes last, so the test also shows that the command goes on after two
    // failures. Each of them adds one line to standard error, and together they make the exit
    // status 1.
    const Result r = cli({"stats", dir.filePath("missing.csv"), bad, good});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err.count('\n'), 2);
    QVERIFY(r.err.contains("cannot open " + dir.filePath("missing.csv").toUtf8()));
    QVERIFY(r.err.contains("bad.csv is not a logger data file"));
    QVERIFY(r.out.startsWith(good.toUtf8())); // the readable file is still summarised
}

namespace {

// A recording file with its lines changed: `line` (1-based) replaced by `text`, or `text` put before it.
QByteArray editedLine(QByteArray file, int line, const QByteArray &text, bool insert)
{
    // Splitting at the line feed leaves the carriage return on each line, so new text has to bring
    // its own to keep the line ends alike. The line number must lie within the file.
    QList<QByteArray> lines = file.split('\n');
    if (insert)
        lines.insert(line - 1, text + '\r');
    else
        lines[line - 1] = text + '\r';
    return lines.join('\n');
}

} // namespace

void CliTest::filesCutShortSayWhereTheyStopped_data()
{
    QTest::addColumn<QStringList>("arguments"); // OUT: the output file
    QTest::newRow("stats") << QStringList{"stats"};
    QTest::newRow("stats json") << QStringList{"stats", "--json"};
    QTest::newRow("report") << QStringList{"report", "-o", "OUT.svg"};
    QTest::newRow("export") << QStringList{"export"};
    QTest::newRow("export to a file") << QStringList{"export", "-o", "OUT.csv"};
}

void CliTest::filesCutShortSayWhereTheyStopped()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    // Six rows from line 18 on, an empty line after the fourth: the last two are not read.
    const QString path = dir.filePath("cut\x01short.csv");
    const QByteArray whole = recordingFile({20, 21, 22, 23, 24, 25}, {50, 50, 50, 50, 50, 50});
    writeFile(path, editedLine(whole, 22, "", true));
    arguments.replaceInStrings("OUT", dir.filePath("out"));
    // Taken before the input's path is added, while the output is still the last argument.
    const QString output = arguments.contains("-o") ? arguments.last() : QString();

    Cli cli;
    // This appends the path to `arguments` itself, so the runs further down can use the list as it
    // is.
    const Result r = cli(arguments << path);
    QCOMPARE(r.code, 1);
    // The control character in the file's name is shown as a replacement character. The message
    // gives the line and how many lines were left out.
    QCOMPARE(QString::fromUtf8(r.err), "datalogger-cli: " + dir.filePath("cut\uFFFDshort.csv")
                                           + ": line 22 is not a sample row; the 2 lines after it were not read\n");
    // The rows before the line are done with as a whole file would be.
    const QByteArray done = output.isEmpty() ? r.out : readFile(output);
    // Each command shows its number of rows in its own way: a JSON field, a heading, text in the
    // drawing, or one table line per row beside the header.
    if (arguments.first() == "stats" && arguments.contains("--json"))
        QCOMPARE(QJsonDocument::fromJson(done).array().at(0)["rows"].toInt(), 4);
    else if (arguments.first() == "stats")
        QVERIFY2(done.contains(", 4 rows\n"), done.constData());
    else if (arguments.first() == "report")
        QVERIFY(done.contains("4 rows"));
    else
        QCOMPARE(done.count('\n'), 1 + 4);

    // The file repaired, or merely ending in empty lines, reads whole and without a word.
    for (const QByteArray &repaired : {whole, whole + "\r\n\r\n"}) {
        writeFile(path, repaired);
        if (!output.isEmpty())
            QFile::remove(output);
        const Result again = cli(arguments);
        // Empty lines at the very end cut nothing off, so they must not raise the error that an
        // empty line between rows does.
        QCOMPARE(again.code, 0);
        QCOMPARE(again.err, QByteArray());
    }
}

void CliTest::statsCountUnreadableValues()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("room.csv");
    QByteArray file = recordingFile({20, 21, 22, 23}, {50, 50, 50, 50});
    file = editedLine(file, 19, ",,2,2024-03-01,12:10:00,,2024-03-01 12:10:00,n/a,50,", false);
    // The third sample has a humidity with two dots and a dew point that is not a number. With the
    // temperature above that makes three unreadable values.
    file = editedLine(file, 20, ",,3,2024-03-01,12:20:00,,2024-03-01 12:20:00,22,5..1,nan", false);
    writeFile(path, file);

    Cli cli;
    const Result text = cli({"stats", path});
    // Unreadable values are reported in the summary itself and are no failure: the status stays 0
    // and standard error stays empty.
    QCOMPARE(text.code, 0);
    QCOMPARE(text.err, QByteArray());
    const QString out = QString::fromUtf8(text.out);
    QVERIFY2(out.contains(", 4 rows, 3 unreadable values (read as missing)\n"), qPrintable(out));
    QVERIFY(out.contains("temperature [°C]\n  samples              3 (1 missing)\n"));
    QVERIFY(out.contains("humidity [%]\n  samples              3 (1 missing)\n"));
    QVERIFY(out.contains("  lowest               20.00 at")); // no false 0 °C

    const Result json = cli({"stats", "--json", path});
    QCOMPARE(json.code, 0);
    QCOMPARE(QJsonDocument::fromJson(json.out).array().at(0)["unreadableValues"].toInt(), 3);

    writeFile(path, recordingFile({20}, {50}));
    // With nothing unreadable the text leaves the remark out, while the JSON below still has the
    // field with 0. Its default of -1 tells an absent field from a zero.
    QVERIFY(!cli({"stats", path}).out.contains("unreadable"));
    QCOMPARE(QJsonDocument::fromJson(cli({"stats", "--json", path}).out).array().at(0)["unreadableValues"].toInt(-1),
             0);
}

void CliTest::exportTables()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("room.csv");
    // The second row has no temperature, so its dew point cannot be worked out either. Both cells
    // are left empty while the humidity is kept.
    writeFile(path, recordingFile({21.5f, missingValue}, {50, 60}));

    Cli cli;
    const Result csv = cli({"export", path});
    QCOMPARE(csv.code, 0);
    QCOMPARE(csv.out, QByteArray("Time,Temperature [°C],Humidity [%],Dew point [°C]\r\n"
                                 "2024-03-01 12:00:00,21.5,50,10.6408\r\n"
                                 "2024-03-01 12:10:00,,60,\r\n"));

    // With a comma as the decimal mark, the columns are separated by semicolons instead. 21.5 °C
    // becomes 70.7 °F, written as 70,7.
    const Result comma = cli({"export", path, "--decimal-comma", "--fahrenheit"});
    QCOMPARE(comma.out, QByteArray("Time;Temperature [°F];Humidity [%];Dew point [°F]\r\n"
                                   "2024-03-01 12:00:00;70,7;50;51,15344\r\n"
                                   "2024-03-01 12:10:00;;60;\r\n"));

    const QString json = dir.filePath("room.json");
    QCOMPARE(cli({"export", path, "--format", "json", "--iso-time", "-o", json}).code, 0);
    const QJsonObject document = QJsonDocument::fromJson(readFile(json)).object();
    const QJsonArray samples = document["samples"].toArray();
    QCOMPARE(samples.size(), 2);
    QCOMPARE(document["units"].toObject()["temperature"].toString(), QString("°C"));
    const QDateTime first = QDateTime::fromString(samples.at(0).toObject()["time"].toString(), Qt::ISODate);
    QCOMPARE(first, Now); // the offset makes it the same moment anywhere
    // A date and time without an offset takes 19 characters, so anything longer carries an offset
    // or a Z.
    QVERIFY(samples.at(0).toObject()["time"].toString().size() > 19);
    // A missing value is null in JSON, which keeps it apart from a reading of 0.
    QVERIFY(samples.at(1).toObject()["temperature"].isNull());
    QCOMPARE(samples.at(1).toObject()["humidity"].toDouble(), 60.0);
}

namespace {

// Writes a day's recording into the folder and returns its path. A second call writes the same
// file again, so it may be called once for the command and once for the check.
QString dayFile(const QTemporaryDir &dir)
{
    const QString path = dir.filePath("day.csv");
    writeFile(path, recordingFile(StatisticsFixture::dayTemperatures(), StatisticsFixture::dayHumidities()));
    return path;
}

} // namespace

void CliTest::reportPdf()
{
    const QString pdfinfo = QStandardPaths::findExecutable("pdfinfo");
    if (pdfinfo.isEmpty())
        QSKIP("pdfinfo (poppler-utils) is not installed");
    QTemporaryDir dir;
    Cli cli;
    const QString out = dir.filePath("report.pdf");
    QCOMPARE(cli({"report", dayFile(dir), "-o", out}).code, 0);
    QProcess info;
    info.start(pdfinfo, {out});
    // Allows the tool half a minute and checks that it ended, since reading its exit code earlier
    // would tell nothing.
    QVERIFY(info.waitForFinished(30000));
    QCOMPARE(info.exitCode(), 0);
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    QVERIFY2(text.contains(QRegularExpression("Pages:\\s+1\\n")), qPrintable(text));
    // A4 measures about 595.3 by 841.9 points, so the height may be given as 841 or 842 depending
    // on rounding.
    QVERIFY(text.contains(QRegularExpression("Page size:\\s+595.* x 84[12].*A4")));
}

void CliTest::reportPngShowsTheCurves()
{
    QTemporaryDir dir;
    Cli cli;
    const QString out = dir.filePath("report.png");
    QCOMPARE(cli({"report", dayFile(dir), "-o", out}).code, 0);
    const QImage image(out);
    // The positions below are given in pixels and hold only for this size.
    QCOMPARE(image.size(), QSize(1600, 1000));

    // The chart lies below the title block; count curve pixels in it by their print colours.
    const QRect chart(100, 180, 1400, 300);
    // Counts pixels of exactly the given colour. Smoothed edges are blends with the background and
    // do not count.
    auto pixels = [&](QRgb colour) {
        int n = 0;
        for (int y = chart.top(); y <= chart.bottom(); ++y) {
            for (int x = chart.left(); x <= chart.right(); ++x)
                n += image.pixel(x, y) == colour;
        }
        return n;
    };
    const int temperature = pixels(qRgb(0xd0, 0x10, 0x10));
    const int humidity = pixels(qRgb(0x00, 0x80, 0xa8));
    const int dew = pixels(qRgb(0x10, 0x90, 0x20));
    // A curve crossing the chart colours at least one pixel per column it spans.
    QVERIFY2(temperature > 1000, qPrintable(QString::number(temperature)));
    // The bound asks for 1000 pixels in a rectangle 1400 columns wide, which leaves room for
    // places where the curves cover one another.
    QVERIFY2(humidity > 1000, qPrintable(QString::number(humidity)));
    QVERIFY2(dew > 1000, qPrintable(QString::number(dew)));
}

namespace {

// Loggers of a day at 10 minutes, each with `excursions` readings above its high limit of 8 °C, the
// later loggers a little warmer.
QVector<MappingReport::Logger> mappingLoggers(int count, int excursions)
{
    // The summary is made from the same contents as each logger's file, so the report's figures
    // and its curves belong together.
    QVector<MappingReport::Logger> loggers;
    for (int l = 0; l < count; ++l) {
        DataFileContents file;
        file.model = 2;
        initialiseConfiguration(file.configuration, 2);
        // Padded to two digits, so that no name is the beginning of another, as "Spot-1" would be
        // of "Spot-12".
        file.configuration.deviceId = QStringLiteral("Spot-%1").arg(l + 1, 2, 10, QLatin1Char('0'));
        file.configuration.loggingInterval = 4;
        // 144 samples at ten minutes make a whole day.
        for (int i = 0; i < 144; ++i) {
            file.samples.timeStamps.append(QDateTime(QDate(2026, 3, 2), QTime(0, 0), Qt::UTC).addSecs(600 * i));
            // A warm reading stands at every fourth place, beginning with the second, so each is
            // an excursion of its own. With 3 excursions these are samples 1, 5 and 9; a day has
            // room for 36. Logger index 11 reaches 10.1 °C.
            file.samples.temperatures.append(i % 4 == 1 && i / 4 < excursions ? 9.0f + 0.1f * l : 5.0f + 0.01f * l);
        }
        SummaryOptions options;
        // Sets the limit for the summary alone and leaves the thresholds of the file's
        // configuration as they are.
        options.temperatureHigh = 8;
        loggers.append({file.configuration.deviceId, {}, {}, file, summariseRecording(file, options)});
    }
    return loggers;
}

const QSizeF A4(1587, 2245); // at the report's 192 dpi

} // namespace

void CliTest::mappingReportPages_data()
{
    QTest::addColumn<int>("loggers");
    QTest::addColumn<int>("excursions");
    QTest::addColumn<int>("pages");
    // The pages depend on two lists: the table with a row for each logger and the excursions,
    // which fill pages of their own. The rows vary one of them at a time.
    QTest::newRow("a dozen, none beyond") << 12 << 0 << 1;
    QTest::newRow("a dozen, each beyond") << 12 << 3 << 2;
    QTest::newRow("a table longer than the first page") << 60 << 0 << 2;
    // 12 loggers with 30 excursions each give 360 entries to spread over the pages.
    QTest::newRow("many excursions each") << 12 << 30 << 4;
}

void CliTest::mappingReportPages()
{
    QFETCH(int, loggers);
    QFETCH(int, excursions);
    QFETCH(int, pages);
    const QVector<MappingReport::Logger> site = mappingLoggers(loggers, excursions);
    // The count worked out beforehand and the pages really written, read back with pdfinfo below,
    // must agree.
    QCOMPARE(MappingReport::pageCount(A4, site), pages);
    QTemporaryDir dir;
    const QString pdf = dir.filePath("map.pdf");
    QString error;
    QVERIFY2(MappingReport::write(pdf, Report::Format::Pdf, site, "site", {}, &error), qPrintable(error));
    QProcess info;
    info.start("pdfinfo", {pdf});
    QVERIFY(info.waitForFinished());
    const QString told = QString::fromUtf8(info.readAllStandardOutput());
    QVERIFY2(told.contains(QRegularExpression(QStringLiteral("\\nPages: +%1\\n").arg(pages))), qPrintable(told));
}

// The page that stands alone: every logger in the legend and in the table, the hottest named.
void CliTest::mappingReportFirstPageNamesEveryLogger()
{
    QTemporaryDir dir;
    const QString svg = dir.filePath("map.svg");
    QString error;
    QVector<MappingReport::Logger> loggers = mappingLoggers(12, 1);
    for (int l = 0; l < loggers.size(); ++l) {
        // Each logger gets a digest of one repeated letter, from a for the first to l for the
        // twelfth, so its row can be recognised by the letter.
        const QString digest = QString(64, QLatin1Char('a' + l));
        // All loggers share the archive event 7, which lets the page name that one event for the
        // whole report.
        loggers[l].summary.record = SamplesRecord{digest, 144, 7, QString(64, QLatin1Char('e'))};
    }
    QVERIFY2(MappingReport::write(svg, Report::Format::Svg, loggers, "Cold room", {}, &error), qPrintable(error));
    const QByteArray page = readFile(svg);
    for (int l = 1; l <= 12; ++l) {
        const QByteArray name = QStringLiteral("Spot-%1").arg(l, 2, 10, QLatin1Char('0')).toUtf8();
        // The brackets make sure the name is the whole text of an element. It has to occur at
        // least twice, in the legend and in the table.
        QVERIFY2(page.count(">" + name + "<") >= 2, name.constData());
        // Each logger's digest begins in its row, the table whole on the page.
        QVERIFY2(page.contains(">" + QByteArray(12, char('a' + l - 1)) + "<"), name.constData());
    }
    // The last logger has the highest reading: 9.0 plus 0.1 times 11.
    QVERIFY(page.contains(">Spot-12 (10.10 °C)<"));
    // 12 loggers with 144 samples each are 1728. The event's digest is cut to its first 12
    // characters.
    QVERIFY(page.contains("12 loggers, 1728 samples   ·   made from archive event #7 (eeeeeeeeeeee)"));
}

void CliTest::reportSvg()
{
    QTemporaryDir dir;
    Cli cli;
    const QString out = dir.filePath("report.svg");
    QCOMPARE(cli({"report", dayFile(dir), "-o", out}).code, 0);
    const QByteArray svg = readFile(out);
    QVERIFY(svg.contains("<svg"));
    QVERIFY(svg.contains("ColdRoom"));
    QVERIFY(svg.contains("</svg>"));
    // The Record line names the samples by their digest; a file is not from the archive.
    const DataFileSamples day = readDataFile(readFile(dayFile(dir)), false, 0).samples;
    LoggedData samples;
    // The digest is taken from the samples as read back from the file, not from the values it was
    // written from, because writing them as text may round them.
    samples.replaceSamples(day.timeStamps, day.temperatures, day.humidities, day.dewPoints);
    QVERIFY2(svg.contains(QStringLiteral("%1 samples, SHA-256 %2   ·   not from the archive")
                              .arg(samples.size())
                              .arg(samplesDigest(samples))
                              .toUtf8()),
             svg.constData());

    // An input that is not there has to fail before an output file is created.
    const Result missing = cli({"report", dir.filePath("none.csv"), "-o", dir.filePath("none.pdf")});
    QCOMPARE(missing.code, 1);
    QVERIFY(oneErrorLine(missing));
    QVERIFY(!QFile::exists(dir.filePath("none.pdf")));
}

void CliTest::signedReport()
{
    if (QStandardPaths::findExecutable("pdfsig").isEmpty())
        QSKIP("pdfsig (poppler-utils) is not installed");
    QTemporaryDir dir;
    // Writes a key, its certificate and a file with the passphrase; the command is given the paths
    // of all three.
    const SigningTesting::IdentityFiles files =
        SigningTesting::writeIdentity(dir, SigningTesting::KeyType::Rsa, "correct horse");
    const QString out = dir.filePath("report.pdf");
    Cli cli;
    const Result r = cli({"report", dayFile(dir), "-o", out, "--sign-key", files.key, "--sign-cert", files.certificate,
                          "--sign-passphrase-file", files.passphrase});
    QVERIFY2(r.code == 0, r.err.constData());
    // Signing succeeds without a word, so neither output may hold anything, the passphrase
    // included.
    QVERIFY(r.err.isEmpty() && r.out.isEmpty());
    // The signature is judged by a separate program, not by the code that made it.
    const SigningTesting::Verdict verdict = SigningTesting::pdfsig(out);
    QVERIFY2(SigningTesting::validSignature(verdict), qPrintable(verdict.text));
}

void CliTest::signingFailures_data()
{
    QTest::addColumn<QString>("problem");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("error");
    // KEY, CERT and PASSPHRASE in the expected messages are replaced by the real paths once the
    // temporary folder is known.
    QTest::newRow("wrong passphrase") << "wrong passphrase" << 1 << "wrong passphrase for KEY";
    QTest::newRow("key of another certificate") << "other key" << 1 << "KEY is not the key of the certificate in CERT";
    QTest::newRow("missing key") << "missing key" << 1 << "cannot read KEY: No such file or directory";
    QTest::newRow("missing passphrase file")
        << "missing passphrase file" << 1 << "cannot read PASSPHRASE: No such file or directory";
    // Writing the report over the key would destroy it, so this is refused as a wrong call with
    // status 2 and a hint at the help text.
    QTest::newRow("output is the key") << "output is the key" << 2
                                       << "the output KEY is the input KEY; choose another output "
                                          "(see 'datalogger-cli report --help')";
}

void CliTest::signingFailures()
{
    QFETCH(QString, problem);
    QFETCH(int, code);
    QFETCH(QString, error);
    QTemporaryDir dir;
    SigningTesting::IdentityFiles files = SigningTesting::writeIdentity(dir, SigningTesting::KeyType::Ec, "right");
    QString out = dir.filePath("report.pdf");
    if (problem == "wrong passphrase")
        SigningTesting::writePrivateFile(files.passphrase, "wrong\n");
    // A fresh key takes the place of the first one, while the certificate still belongs to the old
    // key.
    if (problem == "other key")
        SigningTesting::writePrivateFile(
            files.key, SigningTesting::keyPem(SigningTesting::newKey(SigningTesting::KeyType::Ec).get()));
    if (problem == "missing key")
        files.key = dir.filePath("none.pem");
    if (problem == "missing passphrase file")
        files.passphrase = dir.filePath("none");
    if (problem == "output is the key") {
        // A key named as a report might be, so that only its being the key refuses it.
        QVERIFY(QFile::rename(files.key, dir.filePath("key.pdf")));
        // The output and the key become one and the same path. The name ends in .pdf, so the
        // choice of format has nothing to object to.
        out = files.key = dir.filePath("key.pdf");
    }
    // Read before the run, to compare with the file afterwards: no failure may change the key.
    const QByteArray key = readFile(files.key);
    Cli cli;
    const Result r = cli({"report", dayFile(dir), "-o", out, "--sign-key", files.key, "--sign-cert", files.certificate,
                          "--sign-passphrase-file", files.passphrase});
    QCOMPARE(r.code, code);
    QVERIFY2(oneErrorLine(r), r.err.constData());
    // The replacement minds upper and lower case, so the ordinary words "key" and "certificate" in
    // the messages stay as they are.
    error.replace("KEY", files.key).replace("CERT", files.certificate).replace("PASSPHRASE", files.passphrase);
    QCOMPARE(QString::fromUtf8(r.err), "datalogger-cli: " + error + "\n");
    QVERIFY(!QFile::exists(dir.filePath("report.pdf")));
    QCOMPARE(readFile(files.key), key);
}

// The real program on a terminal of its own: the passphrase is asked for there, and not echoed.
void CliTest::passphraseAskedOnTheTerminal()
{
    if (QStandardPaths::findExecutable("pdfsig").isEmpty())
        QSKIP("pdfsig (poppler-utils) is not installed");
    QTemporaryDir dir;
    const SigningTesting::IdentityFiles files =
        SigningTesting::writeIdentity(dir, SigningTesting::KeyType::Ec, "typed, never shown");
    const QString out = dir.filePath("report.pdf");
    // This list owns the bytes that argv points into and has to stay alive and unchanged until the
    // program is started.
    const QList<QByteArray> arguments{DATALOGGER_CLI,
                                      "report",
                                      QFile::encodeName(dayFile(dir)),
                                      "-o",
                                      QFile::encodeName(out),
                                      "--sign-key",
                                      QFile::encodeName(files.key),
                                      "--sign-cert",
                                      QFile::encodeName(files.certificate)};
    std::vector<char *> argv;
    for (const QByteArray &argument : arguments)
        argv.push_back(const_cast<char *>(argument.constData()));
    // execv finds the end of the arguments by this null pointer. The array is complete before the
    // fork, which leaves the child nothing to do but execv and _exit.
    argv.push_back(nullptr);

    int terminal = -1;
    // The child gets a new terminal as its controlling terminal and as its three standard streams;
    // the parent reads and writes the other end. The prompt could not be reached through plain
    // pipes if the program opens its terminal directly.
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    QVERIFY(child >= 0);
    if (child == 0) {
        execv(argv[0], argv.data());
        // Reached only when the program could not be started. _exit keeps the child from running
        // the test program's own clean-up.
        _exit(127);
    }
    // Everything the program shows on its terminal, until it closes it; a stuck program fails the
    // test instead of hanging it.
    QByteArray shown;
    // Collects output until the wanted text has been seen; with an empty text it reads on until
    // the program closes the terminal. It returns false when that does not come about.
    const auto readUntil = [&](const QByteArray &wanted) {
        while (wanted.isEmpty() || !shown.contains(wanted)) {
            pollfd ready{terminal, POLLIN, 0};
            // The minute counts anew for every wait, so a slow program that keeps writing is not
            // cut off.
            if (poll(&ready, 1, 60000) <= 0)
                return false;
            char buffer[4096];
            const ssize_t n = ::read(terminal, buffer, sizeof buffer);
            // On Linux, reading after the other end has closed gives an error instead of an end of
            // file, so both count as the end. That is success only when the end was what was
            // waited for.
            if (n <= 0)
                return wanted.isEmpty();
            shown.append(buffer, n);
        }
        return true;
    };
    const bool prompted = readUntil("Passphrase for " + QFile::encodeName(files.key) + ": ");
    // 18 characters and the line break that ends the entry. It is sent only after the prompt, by
    // which time the program is waiting for it.
    if (prompted)
        QCOMPARE(::write(terminal, "typed, never shown\n", 19), ssize_t(19));
    const bool ended = prompted && readUntil(QByteArray());
    // Kills a program that is stuck, as the wait below has no time limit of its own.
    if (!ended)
        kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ::close(terminal);
    QVERIFY2(prompted && ended, shown.constData());
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, shown.constData());
    // The text holds all that appeared on the terminal, so an echo of the passphrase would be
    // found here.
    QVERIFY2(!shown.contains("typed"), shown.constData());
    const SigningTesting::Verdict verdict = SigningTesting::pdfsig(out);
    QVERIFY2(SigningTesting::validSignature(verdict), qPrintable(verdict.text));
}

void CliTest::outputThatIsAnInputIsRefused_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("input"); // the data file's name
    QTest::addColumn<QString>("given"); // how the input is named on the command line
    QTest::addColumn<QString>("output"); // how the output is
    QTest::addColumn<QString>("link"); // a symbolic link to the input, "" for none
    QTest::addColumn<QString>("hardLink");

    QTest::newRow("export, same name") << "export"
                                       << "data.csv"
                                       << "data.csv"
                                       << "data.csv"
                                       << ""
                                       << "";
    // The path goes into the folder "sub" and out again, so comparing the names as text would take
    // it for another file.
    QTest::newRow("export, other spelling") << "export"
                                            << "data.csv"
                                            << "data.csv"
                                            << "./sub/../data.csv"
                                            << ""
                                            << "";
    QTest::newRow("export, through a link") << "export"
                                            << "data.csv"
                                            << "data.csv"
                                            << "link.csv"
                                            << "link.csv"
                                            << "";
    // Here the input is named by the link and the output by the file itself, the reverse of the
    // row before.
    QTest::newRow("export, input through a link") << "export"
                                                  << "data.csv"
                                                  << "link.csv"
                                                  << "data.csv"
                                                  << "link.csv"
                                                  << "";
    // A hard link is a second name of equal standing with nothing to resolve, so only the identity
    // of the file on disk gives it away.
    QTest::newRow("export, hard link") << "export"
                                       << "data.csv"
                                       << "data.csv"
                                       << "hard.csv"
                                       << ""
                                       << "hard.csv";
    QTest::newRow("report, same name") << "report"
                                       << "data.pdf"
                                       << "data.pdf"
                                       << "data.pdf"
                                       << ""
                                       << "";
    QTest::newRow("report, through a link") << "report"
                                            << "data.svg"
                                            << "data.svg"
                                            << "link.svg"
                                            << "link.svg"
                                            << "";
}

void CliTest::outputThatIsAnInputIsRefused()
{
    QFETCH(QString, command);
    QFETCH(QString, input);
    QFETCH(QString, given);
    QFETCH(QString, output);
    QFETCH(QString, link);
    QFETCH(QString, hardLink);
    QTemporaryDir dir;
    // Needed for the spelling through "sub/..", which leads nowhere unless the folder exists.
    QDir(dir.path()).mkdir("sub");
    const QByteArray recording = recordingFile({20, 21}, {50, 50});
    writeFile(dir.filePath(input), recording);
    // The link's target is a bare name, which is looked up in the folder where the link stands.
    if (!link.isEmpty())
        QVERIFY(QFile::link(input, dir.filePath(link)));
    if (!hardLink.isEmpty())
        QCOMPARE(::link(QFile::encodeName(dir.filePath(input)), QFile::encodeName(dir.filePath(hardLink))), 0);

    Cli cli;
    const Result r = cli({command, dir.filePath(given), "-o", dir.filePath(output)});
    QCOMPARE(r.code, 2);
    QVERIFY2(oneErrorLine(r), r.err.constData());
    QVERIFY2(r.err.contains("is the input"), r.err.constData());
    // The refusal has to come before the output is opened, as opening it for writing would already
    // have emptied the input.
    QCOMPARE(readFile(dir.filePath(input)), recording);
    // A link must still be a link, not a new file put in its place; without a link the input must
    // not have turned into one.
    QCOMPARE(QFileInfo(dir.filePath(link.isEmpty() ? input : link)).isSymLink(), !link.isEmpty());
}

void CliTest::failedWritesAreFailures_data()
{
    QTest::addColumn<QStringList>("arguments"); // FILE stands for a data file
    QTest::addColumn<bool>("logger");
    QTest::newRow("export csv") << QStringList{"export", "FILE"} << false;
    QTest::newRow("export json") << QStringList{"export", "FILE", "--format", "json", "-o", "-"} << false;
    QTest::newRow("stats") << QStringList{"stats", "FILE"} << false;
    QTest::newRow("stats json") << QStringList{"stats", "FILE", "--json"} << false;
    QTest::newRow("download") << QStringList{"download", "-o", "-"} << true;
    // Help goes to standard output too, so failing to write it is a failure like any other.
    QTest::newRow("help") << QStringList{"stats", "--help"} << false;
}

void CliTest::failedWritesAreFailures()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, logger);
    QTemporaryDir dir;
    const QString path = dir.filePath("room.csv");
    writeFile(path, recordingFile(QVector<float>(3000, 20.5f), QVector<float>(3000, 50)));
    arguments.replaceInStrings("FILE", path);
    LoggerFixture bus;
    if (logger)
        bus.plugWithRecording(1, RecordingEnd, 1);

    // Linux lets this device be opened and then fails each write with "No space left on device".
    // Unbuffered, the error arises at the write and not later when a buffer is emptied.
    QFile full("/dev/full");
    QVERIFY(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    Cli cli;
    cli.out = &full;
    const Result r = cli(arguments);
    // The program's message carries the system's own reason, and the partly handled command may
    // not add a second line.
    QCOMPARE(r.err, QByteArray("datalogger-cli: cannot write standard output: No space left on device\n"));
    QCOMPARE(r.code, 1);
}

void CliTest::outputFileFailuresInTheSystemsWords()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("room.csv");
    writeFile(path, recordingFile(QVector<float>(3000, 20.5f), QVector<float>(3000, 50)));
    Cli cli;

    // Two links that point at each other can never be resolved, which the system reports in words
    // of its own.
    QVERIFY(QFile::link("loop-b.csv", dir.filePath("loop-a.csv")));
    QVERIFY(QFile::link("loop-a.csv", dir.filePath("loop-b.csv")));
    const Result loop = cli({"export", path, "-o", dir.filePath("loop-a.csv")});
    QCOMPARE(loop.code, 1);
    QCOMPARE(loop.err, "datalogger-cli: cannot write " + dir.filePath("loop-a.csv").toUtf8()
                           + ": Too many levels of symbolic links\n");

    // A file system that takes 64 KiB and no more: the write fails part way, the earlier file stays
    // and nothing is left beside it.
    const QString earlier = dir.filePath("table.csv");
    writeFile(earlier, "an earlier table\n");
    rlimit saved;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit capped = saved;
    // Only the soft limit is lowered. The hard one stays, so the process may raise the limit again
    // without special rights.
    capped.rlim_cur = 64 * 1024;
    // Going over the limit raises a signal that ends the process by default. Ignored, it lets the
    // write return the error "File too large" instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &capped), 0);
    const Result cut = cli({"export", path, "-o", earlier});
    // Standard output to a file there takes the first 64 KiB of a write and refuses the rest.
    QFile redirected(dir.filePath("redirected.csv"));
    QVERIFY(redirected.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    cli.out = &redirected;
    const Result cutShort = cli({"export", path});
    cli.out = nullptr;
    // The limit holds for the whole process, so it is lifted and the signal's handler put back
    // before the results are checked.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    QCOMPARE(cut.code, 1);
    QCOMPARE(cut.err, "datalogger-cli: cannot write " + earlier.toUtf8() + ": File too large\n");
    QCOMPARE(readFile(earlier), QByteArray("an earlier table\n"));
    // The five are the data file, the two looping links, the earlier table and the redirected
    // output. Hidden files are listed to catch a leftover temporary one, and system files because
    // links that lead nowhere are counted among them.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 5);
    QCOMPARE(cutShort.code, 1);
    QCOMPARE(cutShort.err, QByteArray("datalogger-cli: cannot write standard output: File too large\n"));
    // Exactly the bytes the limit let through: what was written before the failure stays in the
    // file.
    QCOMPARE(redirected.size(), 64 * 1024);
}

void CliTest::limitsAcrossUnits()
{
    QTemporaryDir dir;
    const QString celsius = dir.filePath("c.csv");
    const QString fahrenheit = dir.filePath("f.csv");
    writeFile(celsius, recordingFile({5, 6}, {50, 50}));
    // The same readings in a file that is kept in °F.
    writeFile(fahrenheit, recordingFile({5, 6}, {50, 50}, "ColdRoom", true));
    Cli cli;

    // A bare 8 would mean 8 °C for one file and 8 °F for the other, so the command asks for a unit
    // instead of choosing one.
    const Result mixed = cli({"stats", celsius, fahrenheit, "--high", "8", "--low", "2"});
    QCOMPARE(mixed.code, 2);
    QVERIFY2(oneErrorLine(mixed), mixed.err.constData());
    QVERIFY(mixed.err.contains("--celsius or --fahrenheit"));
    QVERIFY(mixed.out.isEmpty());

    // Said in one unit, both files are judged in it.
    const Result said = cli({"stats", celsius, fahrenheit, "--high", "8", "--celsius", "--json"});
    QCOMPARE(said.code, 0);
    const QJsonArray files = QJsonDocument::fromJson(said.out).array();
    QCOMPARE(files.size(), 2);
    for (const QJsonValue &file : files) {
        QCOMPARE(file["temperatureUnit"].toString(), QString("°C"));
        QCOMPARE(file["channels"]["temperature"]["high"].toDouble(), 8.0);
    }
    // Humidity limits, one unit among the files, or one file: nothing to ask.
    QCOMPARE(cli({"stats", celsius, fahrenheit, "--rh-high", "70"}).code, 0);
    // Two files in the same unit leave no doubt, even when they are one file given twice.
    QCOMPARE(cli({"stats", celsius, celsius, "--high", "8"}).code, 0);
    QCOMPARE(cli({"stats", fahrenheit, "--high", "40"}).code, 0);
}

void CliTest::isoTimeHasThePcsOffset_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("stamp"); // as the logger wrote it
    QTest::addColumn<QString>("expected");
    // Stamps are built in UTC so that any time of day can be written down, even one that local
    // clocks skip. Only the date and time fields reach the file.
    auto at = [](int y, int m, int d, int h, int min) { return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC); };
    QTest::newRow("Berlin, winter") << QByteArray("Europe/Berlin") << at(2026, 12, 12, 20, 0)
                                    << "2026-12-12T20:00:00+01:00";
    QTest::newRow("Berlin, summer") << QByteArray("Europe/Berlin") << at(2026, 7, 1, 12, 0)
                                    << "2026-07-01T12:00:00+02:00";
    // In 2026 Berlin's clocks go from 2:00 to 3:00 on 29 March. This stamp is the last minute
    // before it, and the next row is the first moment after it.
    QTest::newRow("Berlin, before spring change")
        << QByteArray("Europe/Berlin") << at(2026, 3, 29, 1, 59) << "2026-03-29T01:59:00+01:00";
    QTest::newRow("Berlin, after spring change")
        << QByteArray("Europe/Berlin") << at(2026, 3, 29, 3, 0) << "2026-03-29T03:00:00+02:00";
    // On 25 October the hour from 2:00 to 3:00 comes twice. The two rows take times on either side
    // of it, whose offsets are not in doubt.
    QTest::newRow("Berlin, before autumn change")
        << QByteArray("Europe/Berlin") << at(2026, 10, 25, 1, 59) << "2026-10-25T01:59:00+02:00";
    QTest::newRow("Berlin, after autumn change")
        << QByteArray("Europe/Berlin") << at(2026, 10, 25, 3, 0) << "2026-10-25T03:00:00+01:00";
    QTest::newRow("New York") << QByteArray("America/New_York") << at(2026, 1, 15, 8, 0) << "2026-01-15T08:00:00-05:00";
    // An offset that is not a whole number of hours has to keep its minutes.
    QTest::newRow("Kolkata") << QByteArray("Asia/Kolkata") << at(2026, 1, 15, 8, 0) << "2026-01-15T08:00:00+05:30";
    QTest::newRow("UTC") << QByteArray("UTC") << at(2026, 1, 15, 8, 0) << "2026-01-15T08:00:00Z";
}

void CliTest::isoTimeHasThePcsOffset()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, stamp);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath("one.csv");
    writeFile(path, writeDataFile(2, Configuration(), {stamp}, {20.0f}, {}, {}));
    // The zone is set only after the file is written, and it is in force when the export works out
    // the offset.
    const ScopedTimeZone local(zone.constData());
    Cli cli;
    const Result r = cli({"export", path, "--iso-time"});
    QCOMPARE(r.code, 0);
    const QList<QByteArray> lines = r.out.split('\n');
    QVERIFY(lines.size() > 1);
    QCOMPARE(QString::fromUtf8(lines.at(1).split(',').first()), expected);
}

void CliTest::isoTimeKeepsOneOffsetPerRecording_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("first"); // as the logger wrote it; then every half hour, four stamps
    QTest::addColumn<QStringList>("expected");
    auto at = [](int y, int m, int d, int h, int min) { return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC); };
    // The offset of the first stamp holds for the whole recording, since the logger's clock did
    // not jump. So 02:00 is written with +01:00, although Berlin's clocks never showed it that
    // day.
    QTest::newRow("Berlin, across the spring change")
        << QByteArray("Europe/Berlin") << at(2026, 3, 29, 1, 0)
        << QStringList{"2026-03-29T01:00:00+01:00", "2026-03-29T01:30:00+01:00", "2026-03-29T02:00:00+01:00",
                       "2026-03-29T02:30:00+01:00"};
    // Even the first stamp is a time that local clocks skip. It takes the offset from before the
    // change and the later ones keep it.
    QTest::newRow("Berlin, from the hour the spring change skips")
        << QByteArray("Europe/Berlin") << at(2026, 3, 29, 2, 30)
        << QStringList{"2026-03-29T02:30:00+01:00", "2026-03-29T03:00:00+01:00", "2026-03-29T03:30:00+01:00",
                       "2026-03-29T04:00:00+01:00"};
    // Staying with +02:00 keeps the written times half an hour apart. Changing to +01:00 on the
    // way would stretch one of the steps to an hour and a half.
    QTest::newRow("Berlin, across the autumn change")
        << QByteArray("Europe/Berlin") << at(2026, 10, 25, 1, 30)
        << QStringList{"2026-10-25T01:30:00+02:00", "2026-10-25T02:00:00+02:00", "2026-10-25T02:30:00+02:00",
                       "2026-10-25T03:00:00+02:00"};
    QTest::newRow("New York, across the spring change")
        << QByteArray("America/New_York") << at(2026, 3, 8, 1, 30)
        << QStringList{"2026-03-08T01:30:00-05:00", "2026-03-08T02:00:00-05:00", "2026-03-08T02:30:00-05:00",
                       "2026-03-08T03:00:00-05:00"};
}

void CliTest::isoTimeKeepsOneOffsetPerRecording()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, first);
    QFETCH(QStringList, expected);
    // As many stamps as expected texts, half an hour apart.
    QVector<QDateTime> stamps;
    for (int i = 0; i < expected.size(); ++i)
        stamps << first.addSecs(i * 1800);
    QTemporaryDir dir;
    const QString path = dir.filePath("recording.csv");
    writeFile(path, writeDataFile(2, Configuration(), stamps, QVector<float>(stamps.size(), 20.0f), {}, {}));
    const ScopedTimeZone local(zone.constData());
    Cli cli;
    const Result r = cli({"export", path, "--iso-time"});
    QCOMPARE(r.code, 0);
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    QStringList times;
    // Starts at 1 to leave out the header; trimmed() has already removed the line break at the
    // end, which would give an empty row.
    for (int i = 1; i < lines.size(); ++i)
        times << QString::fromUtf8(lines.at(i).split(',').first());
    QCOMPARE(times, expected);
}

void CliTest::mktAtExtremeEnergies()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("room.csv");
    writeFile(path, recordingFile({5, 15, 25, 35}, {50, 50, 50, 50}));
    Cli cli;
    // The largest energies weigh the warmest sample alone; the line is there, not dropped.
    const Result text = cli({"stats", path, "--mkt-dh", "1e308"});
    QCOMPARE(text.code, 0);
    // 35 is the warmest of the four readings. An energy this large would overflow a plain
    // exponential sum, yet the result has to be a finite number.
    QVERIFY2(text.out.contains("  mean kinetic         35.00 (1e+308 kJ/mol)\n"), text.out.constData());
    const Result json = cli({"stats", path, "--json", "--mkt-dh", "1e-300"});
    const QJsonObject t = QJsonDocument::fromJson(json.out).array().at(0)["channels"]["temperature"].toObject();
    QCOMPARE(t["meanKineticTemperature"].toDouble(), 19.573); // the harmonic mean of the kelvins

    // What still has no value says why.
    const QString cold = dir.filePath("cold.csv");
    // -300 °C lies below absolute zero at -273.15 °C, where the formula has no meaning.
    writeFile(cold, recordingFile({20, -300}, {50, 50}));
    const Result none = cli({"stats", cold});
    QCOMPARE(none.code, 0);
    QVERIFY2(none.out.contains("  mean kinetic         none: a temperature at or below absolute zero\n"),
             none.out.constData());
}

void CliTest::hostileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("escape sequence") << QString("Cold\x1b[2J\x1b[31mRoom");
    QTest::newRow("bell and backspace") << QString("Cold\a\b\bRoom");
    // A control character above the ASCII range, which some terminals take for the start of an
    // escape sequence just as they do escape and bracket.
    QTest::newRow("C1 control") << QString("Cold") + QChar(0x9b) + QString("31mRoom");
    // Much wider than the title line, so the drawing has to shorten it.
    QTest::newRow("300 characters") << QString(300, u'W');
}

void CliTest::hostileNames()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = dir.filePath("room.csv");
    writeFile(path, recordingFile({20, 21, 22}, {50, 50, 50}, name));
    Cli cli;

    const Result text = cli({"stats", path});
    QCOMPARE(text.code, 0);
    // Only line breaks may remain of all control characters, wherever in the text the name
    // appears.
    for (const QChar c : QString::fromUtf8(text.out))
        QVERIFY2(c == u'\n' || c.category() != QChar::Other_Control, qPrintable(QString::number(c.unicode(), 16)));

    const QString svg = dir.filePath("room.svg");
    QCOMPARE(cli({"report", path, "-o", svg}).code, 0);
    // XML does not allow characters such as escape at all, so one left in the name would make the
    // parser report an error.
    QXmlStreamReader xml(readFile(svg));
    while (!xml.atEnd())
        xml.readNext();
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));

    // The name ends before the heading at the right ("Recording report", drawn fainter than the
    // name): nothing there is as dark as the name's ink.
    const QString png = dir.filePath("room.png");
    QCOMPARE(cli({"report", path, "-o", png}).code, 0);
    const QImage image(png);
    // Looks through the title line's height in the last 200 columns. A name running on into them
    // would leave pixels darker than the grey allowed here.
    for (int y = 40; y < 84; ++y) {
        for (int x = Report::PngWidth - 200; x < Report::PngWidth; ++x)
            QVERIFY2(qGray(image.pixel(x, y)) > 0x50, qPrintable(QString("%1,%2").arg(x).arg(y)));
    }
}

void CliTest::reportsOfTinyFiles_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("stamps"); // time stamps among the x labels
    QTest::newRow("no rows") << 0 << 0;
    QTest::newRow("one row") << 1 << 1;
    QTest::newRow("two rows") << 2 << 2;
}

void CliTest::reportsOfTinyFiles()
{
    QFETCH(int, rows);
    QFETCH(int, stamps);
    QTemporaryDir dir;
    const QString path = dir.filePath("tiny.csv");
    // All readings are equal, so the curve is flat and its range has no height, which is the hard
    // case for the axis labels.
    writeFile(path, recordingFile(QVector<float>(rows, 20), QVector<float>(rows, 50)));
    Cli cli;
    QCOMPARE(cli({"report", path, "-o", dir.filePath("tiny.svg")}).code, 0);

    DataFileContents contents = readDataFile(readFile(path), false, 0);
    const RecordingSummary summary = summariseRecording(contents, SummaryOptions());
    const PlotSnapshot shot = Report::chartSnapshot(contents, summary, QSize(1520, 460));
    QStringList labels = PlotterPainter::xTickLabels(shot.leftRange, shot.timeStamps);
    // Ticks without a time stamp have empty labels and do not count.
    labels.removeAll(QString());
    QCOMPARE(labels.size(), stamps);
    // A set drops duplicates, so the equal size shows that a single row is not labelled with the
    // same time at several ticks.
    QCOMPARE(QSet<QString>(labels.begin(), labels.end()).size(), stamps); // each stamp once
    // Up to five characters is what a rounded number takes. A step that came out uneven would show
    // as a long row of decimals.
    for (const QString &label :
         PlotterPainter::yTickLabels(shot.leftRange.yMin, shot.leftRange.yMax, shot.leftRange.yTickCount, false))
        QVERIFY2(label.size() <= 5, qPrintable(label));
}

void CliTest::reportChartShowsTime()
{
    // Five samples ten minutes apart, then, two hours after the fifth, five more: the chart's x counts ten
    // minutes, the samples after the gap lie at 16 … 20, and the gap between 4 and 16 is shaded.
    DataFileContents contents = readDataFile(recordingFile(QVector<float>(10, 20), QVector<float>(10, 50)), false, 0);
    QCOMPARE(contents.error, DataFileError::None);
    // Adds 6600 seconds to the last five stamps: the sixth sample moves from 50 to 160 minutes,
    // two hours after the fifth at 40.
    for (int i = 5; i < 10; ++i)
        contents.samples.timeStamps[i] = contents.samples.timeStamps.at(i).addSecs(2 * 3600 - 600);
    const RecordingSummary summary = summariseRecording(contents, SummaryOptions());
    const PlotSnapshot shot = Report::chartSnapshot(contents, summary, QSize(1520, 460));
    // The gap is given by the index of the last sample before it and its length in seconds.
    const QVector<TimeAxis::Gap> gap{{4, 7200}};
    QCOMPARE(shot.axis.gaps(), gap);
    // The last sample moves from 90 to 200 minutes, which is 20 intervals of ten.
    QCOMPARE(shot.leftRange.xMax, 20.0);
    QImage image(shot.size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    PlotterPainter(painter, shot).paint();
    // Finishes the drawing before its pixels are read.
    painter.end();
    // Halfway along the gap, clear of grid lines and curves, the plot area is shaded.
    const int middle = int(50 + 10.5 * (PlotMargin::right(1520) - 50) / 20.0);
    QCOMPARE(image.pixelColor(middle, 60), shot.gapShade);
    // A second point two pixels further left makes sure that an area is filled and not just a line
    // drawn.
    QCOMPARE(image.pixelColor(middle - 2, 60), shot.gapShade);
}

// The command line draws reports and some tests open a real window, so a GUI application is
// needed.
QTEST_MAIN(CliTest)
namespace {

// `rows` samples of a logger from 2024, every `seconds`, of the model, with a daily swing across
// the limits (25 and 10 °C, 80 % humidity), a missing value now and then, a gap of a day and an
// invalid time stamp: every path of the statistics.
QByteArray longRecording(int model, int rows, int seconds, bool fahrenheit = false)
{
    Configuration c;
    initialiseConfiguration(c, model);
    c.deviceId = QStringLiteral("Archive");
    c.fahrenheit = fahrenheit;
    c.loggingInterval = 3; // 1 min
    c.temperatureAlarmThresholdHigh = 81 - 25;
    c.temperatureAlarmThresholdLow = 81 - 10;
    c.humidityAlarmThresholdHigh = 101 - 80;
    QVector<QDateTime> stamps(rows);
    QVector<float> t(rows), h(rows), d(rows);
    // In UTC, which knows no shifts of its own: the file holds the wall-clock fields alone.
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    // The number of samples in a day, 1440 at one minute and 8640 at ten seconds; it sets the
    // length of one swing.
    const int perDay = 86400 / seconds;
    for (int i = 0; i < rows; ++i) {
        // Rows after the middle are a day later, which makes the gap.
        const qint64 at = qint64(i) * seconds + (i > rows / 2 ? 86400 : 0);
        // One row a third of the way in has no valid time, so a reader that takes the interval
        // from neighbouring stamps has to cope with it.
        stamps[i] = i == rows / 3 ? QDateTime() : start.addSecs(at);
        const double phase = 2 * M_PI * (i % perDay) / perDay;
        // Swings between 7 and a little over 27 °C, which crosses both temperature limits each
        // day. The small term makes neighbouring values differ.
        t[i] = i % 101 == 7 ? missingValue : float(17 + 10 * std::sin(phase) + 0.01 * (i % 13));
        h[i] = i % 89 == 3 ? missingValue : float(60 + 25 * std::cos(phase));
        // Worked out from the values as stored, and missing when either of them is, as in a file
        // from a logger.
        d[i] = t[i] == missingValue || h[i] == missingValue ? missingValue : dewPoint(t[i], h[i]);
    }
    return writeDataFile(model, c, stamps, t, h, d);
}

} // namespace

void CliTest::streamedFilesAgreeWithTheWholeFile_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<double>("high"); // given in the file's unit; NaN: the file's own
    QTest::addColumn<double>("low");
    QTest::addColumn<bool>("judged"); // by every built-in profile
    // Stands for "not given" in the columns for the limits, where any real number could be a
    // limit.
    const double none = qQNaN();
    QTest::newRow("known recording") << recordingFile(StatisticsFixture::KnownTemperatures,
                                                      StatisticsFixture::KnownHumidities)
                                     << QStringList() << none << none << false;
    QTest::newRow("°F, limits given") << recordingFile(StatisticsFixture::KnownTemperatures,
                                                       StatisticsFixture::KnownHumidities, "Room", true)
                                      << QStringList{"--high", "80", "--low", "50"} << 80.0 << 50.0 << false;
    // A header without samples has to give the same summary by both ways of reading too.
    QTest::newRow("no rows") << recordingFile({}, {}) << QStringList() << none << none << false;
    QTest::newRow("model 2, a day at 1 min") << longRecording(2, 1440, 60) << QStringList() << none << none << false;
    // Several chunks of rows, some megabytes of file.
    QTest::newRow("model 1, 80000 rows at 1 min")
        << longRecording(1, 80000, 60) << QStringList() << none << none << false;
    QTest::newRow("model 3 in °F, 70000 rows at 10 s")
        << longRecording(3, 70000, 10, true) << QStringList{"--low", "60"} << none << 60.0 << false;
    // A sample's interval shows in its neighbours' spacing, across the end of a chunk too.
    // Judged as the rows stream by: 55 days at 1 min cross the 30-day windows, the chunks and a gap.
    QTest::newRow("judged, 80000 rows") << longRecording(1, 80000, 60) << QStringList() << none << none << true;
    QTest::newRow("judged in °F, 70000 rows at 10 s")
        << longRecording(3, 70000, 10, true) << QStringList() << none << none << true;
    // With 131073 rows the middle is row 65536, and from row 65537 on the stamps are a day later.
    // The gap thus falls right beside a multiple of 65536.
    QTest::newRow("a gap where a chunk ends")
        << longRecording(1, 2 * 65536 + 1, 60) << QStringList() << none << none << false;
}

void CliTest::streamedFilesAgreeWithTheWholeFile()
{
    QFETCH(QByteArray, contents);
    QFETCH(QStringList, options);
    QFETCH(double, high);
    QFETCH(double, low);
    QFETCH(bool, judged);
    QTemporaryDir dir;
    const QString path = dir.filePath("history.csv");
    writeFile(path, contents);
    // The reference: the whole file read into memory at once and summarised by the library,
    // against which the command's output is held.
    const DataFileContents whole = readDataFile(contents, false, 0);
    QCOMPARE(whole.error, DataFileError::None);
    SummaryOptions summaryOptions;
    // A limit is set only when the row gives one; otherwise both ways use the limits in the file's
    // configuration.
    if (!std::isnan(high))
        summaryOptions.temperatureHigh = high;
    if (!std::isnan(low))
        summaryOptions.temperatureLow = low;
    // The same profiles go into the library's options and onto the command line, in the same
    // order, so the verdicts can be compared one after another.
    if (judged) {
        summaryOptions.profiles = builtInProfiles();
        for (const Profile &profile : builtInProfiles())
            options << "--profile" << profile.name;
    }
    const RecordingSummary expected = summariseRecording(whole, summaryOptions);

    Cli cli;
    const Result stats = cli(QStringList{"stats", path} + options);
    QCOMPARE(stats.code, 0);
    const QString text = QString::fromUtf8(stats.out);
    QVERIFY2(text.contains(QStringLiteral(", %1 rows\n").arg(whole.samples.timeStamps.size())), qPrintable(text));
    QString statistics = summaryStatisticsText(expected, DefaultActivationEnergy);
    QCOMPARE(expected.verdicts.size(), summaryOptions.profiles.size());
    // Each verdict follows the statistics after an empty line, with its figures in the file's
    // unit.
    for (const ProfileVerdict &verdict : expected.verdicts)
        statistics += QLatin1Char('\n') + profileVerdictText(verdict, expected.fahrenheit);
    // Compares from the end, as the lines above the statistics name the file. On failure only the
    // last 2000 characters are printed.
    QVERIFY2(text.endsWith(statistics), qPrintable(text.right(2000) + "\n--- expected:\n" + statistics));

    for (const ExportOptions::Format format : {ExportOptions::Format::Csv, ExportOptions::Format::Json}) {
        ExportOptions exportOptions;
        exportOptions.format = format;
        // The export keeps to the file's unit when no unit is asked for.
        exportOptions.fahrenheit = whole.configuration.fahrenheit;
        const bool json = format == ExportOptions::Format::Json;
        const QString out = dir.filePath(json ? "table.json" : "table.csv");
        QCOMPARE(cli({"export", path, "--format", json ? "json" : "csv", "-o", out}).code, 0);
        QVERIFY(readFile(out) == exportTable(whole, exportOptions));
    }
}

// As `archive export` writes a long history: more than the window opens, read by every command.
void CliTest::filesBeyondTheWindowsBound()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("years.csv");
    const int rows = 950000;
    writeFile(path, longRecording(1, rows, 60));
    // Makes sure the file really is over the window's bound. If that bound is raised, this fails
    // and asks for more rows, instead of the test losing its point unnoticed.
    QVERIFY(QFileInfo(path).size() > maxDataFileSize);

    Cli cli;
    const Result stats = cli({"stats", path, "--json"});
    QCOMPARE(stats.code, 0);
    const QJsonObject summary = QJsonDocument::fromJson(stats.out).array().at(0).toObject();
    QCOMPARE(summary["rows"].toInt(), rows);
    const QJsonObject temperature = summary["channels"].toObject()["temperature"].toObject();
    // Each row counts either as a sample or as missing, so the sum shows that no part of the file
    // was passed over.
    QCOMPARE(temperature["samples"].toInt() + temperature["missing"].toInt(), rows);

    const QString report = dir.filePath("years.svg");
    const Result written = cli({"report", path, "-o", report});
    QCOMPARE(written.code, 0);
    QVERIFY2(readFile(report).contains(QByteArray::number(rows) + " rows"), written.err.constData());
}

namespace {

// Ten minutes apart from 12:00: above 8 °C from 12:10 for an hour, below 2 °C for ten minutes.
const QVector<float> DoorOpen{5, 9, 9, 9, 9, 9, 9, 5, 1, 5};
// Exactly 50 %, which is the limit in the test's own profile below. Being on it does not break a
// rule that says "above".
const QVector<float> DoorHumidities(10, 50);

} // namespace

void CliTest::statsJudgesByProfiles()
{
    QTemporaryDir dir;
    const QString celsius = dir.filePath("fridge.csv");
    const QString fahrenheit = dir.filePath("fridge-f.csv");
    writeFile(celsius, recordingFile(DoorOpen, DoorHumidities));
    writeFile(fahrenheit, recordingFile(DoorOpen, DoorHumidities, "ColdRoom", true));
    const QString own = dir.filePath("own.json");
    // 48.2 °F is 9 °C, the very reading in the data, so the first rule depends on "at least"
    // holding after the conversion.
    writeFile(own, R"({"name": "door", "unit": "°F", "rules": [
        {"kind": "cumulative", "comparison": ">=", "limit": 48.2, "minutes": 30},
        {"kind": "single", "channel": "humidity", "comparison": ">", "limit": 50}]})");
    Cli cli;

    // The option takes the name of a built-in profile or the path of a file, and the verdicts come
    // out in the order given.
    const Result text = cli({"stats", celsius, "--profile", "refrigerator", "--profile", own});
    QCOMPARE(text.code, 0); // a failed verdict is no failure of the command
    const QString out = QString::fromUtf8(text.out);
    // The six readings of 9 hold from 12:10 to 13:10, a full hour. The single 1 holds ten minutes,
    // short of its fifteen. The cumulative rule reaches its half hour at 12:40.
    const QString expected = "\nprofile refrigerator: fail\n"
                             "  fail  temperature > 8 °C for 1 h at a stretch: longest 01:00:00, first breached "
                             "2024-03-01 13:10:00\n"
                             "  pass  temperature < 2 °C for 15 min at a stretch: longest 00:10:00\n"
                             "\nprofile door: fail\n"
                             "  fail  temperature ≥ 48.2 °F for 30 min in total: total 01:00:00, first breached "
                             "2024-03-01 12:40:00\n"
                             "  pass  humidity > 50 % at any reading: longest 00:00:00\n";
    QVERIFY2(out.endsWith(expected), qPrintable(out));
    // The channels come first, as without profiles.
    QVERIFY(out.startsWith(QString::fromUtf8(cli({"stats", celsius}).out)));

    // The same readings in a °F file get the same verdict; the mean kinetic temperature is in °F.
    const Result json =
        cli({"stats", celsius, fahrenheit, "--json", "--profile", "refrigerator", "--profile", "controlled-cold"});
    QCOMPARE(json.code, 0);
    const QJsonArray files = QJsonDocument::fromJson(json.out).array();
    QCOMPARE(files.size(), 2);
    // File 0 is in °C and file 1 in °F, as given on the command line.
    for (int f = 0; f < 2; ++f) {
        const QJsonArray profiles = files.at(f)["profiles"].toArray();
        QCOMPARE(profiles.size(), 2);
        QCOMPARE(profiles.at(0)["name"].toString(), QString("refrigerator"));
        QCOMPARE(profiles.at(0)["verdict"].toString(), QString("fail"));
        const QJsonObject above = profiles.at(0)["rules"].toArray().at(0).toObject();
        QCOMPARE(above["rule"].toString(), QString("temperature > 8 °C for 1 h at a stretch"));
        QCOMPARE(above["verdict"].toString(), QString("fail"));
        QCOMPARE(above["firstBreach"].toString(), QString("2024-03-01T13:10:00"));
        // The figure of a rule about duration is in seconds: the hour at a stretch.
        QCOMPARE(above["figure"].toDouble(), 3600.0);
        QCOMPARE(above["unit"].toString(), QString("s"));
        // A rule that passed has no time of breach, and that is written as null.
        QVERIFY(profiles.at(0)["rules"].toArray().at(1)["firstBreach"].isNull());
        // Shorter than its 24 hours, the recording is one window: the MKT of all ten readings.
        QCOMPARE(profiles.at(1)["verdict"].toString(), QString("pass"));
        const QJsonObject kinetic = profiles.at(1)["rules"].toArray().at(0).toObject();
        QCOMPARE(kinetic["verdict"].toString(), QString("pass"));
        const double mkt = *meanKineticTemperature(DoorOpen);
        QCOMPARE(kinetic["unit"].toString(), f == 0 ? QString("°C") : QString("°F"));
        // The reference is worked out in °C and converted for the °F file. The tolerance covers
        // the rounding in the output.
        QVERIFY(std::abs(kinetic["figure"].toDouble() - (f == 0 ? mkt : mkt * 9 / 5 + 32)) < 0.01);
        QCOMPARE(kinetic["windowStart"].toString(), QString("2024-03-01T12:00:00"));
        // The window ends at the stamp of the last sample, ten intervals' readings from 12:00 on,
        // not at the end of that reading's ten minutes.
        QCOMPARE(kinetic["windowEnd"].toString(), QString("2024-03-01T13:30:00"));
        QCOMPARE(profiles.at(1)["rules"].toArray().at(2)["firstBreach"].isNull(), true);
    }
    // Without the option the field is left out altogether, instead of being an empty list.
    QVERIFY(
        !QJsonDocument::fromJson(cli({"stats", celsius, "--json"}).out).array().at(0).toObject().contains("profiles"));

    // Only when asked, and only for a failed verdict, does the exit status tell.
    QCOMPARE(cli({"stats", celsius, "--profile", "refrigerator", "--fail-on-breach"}).code, 3);
    // One failed verdict among several profiles is enough for status 3.
    QCOMPARE(cli({"stats", celsius, "--profile", "freezer", "--profile", "controlled-room", "--fail-on-breach"}).code,
             3);
    // A profile that passes leaves the status at 0 even with the option given.
    QCOMPARE(cli({"stats", celsius, "--profile", "vaccine-shipping", "--fail-on-breach"}).code, 0);
    // A file that cannot be read is the greater failure.
    QCOMPARE(cli({"stats", celsius, dir.filePath("none.csv"), "--profile", "refrigerator", "--fail-on-breach"}).code,
             1);
}

void CliTest::profileFailures_data()
{
    QTest::addColumn<QByteArray>("profile"); // the profile file's content; empty: no file
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("error");
    QTest::newRow("not JSON") << QByteArray("{") << 1 << "is not a profile file: not JSON";
    QTest::newRow("a rule without a limit")
        << QByteArray(R"({"name": "x", "rules": [{"kind": "single", "comparison": ">"}]})") << 1
        << "is not a profile file: profile x: rule 1 'limit' needs a number";
    // Two MiB of blanks, twice the size allowed, so the size is reported and not the content.
    QTest::newRow("too large") << QByteArray(2 << 20, ' ') << 1 << "larger than a profile file (1 MiB)";
    // An empty content makes the test create a folder in the profile's place.
    QTest::newRow("a folder") << QByteArray() << 1 << "not a readable regular file";
}

void CliTest::profileFailures()
{
    QFETCH(QByteArray, profile);
    QFETCH(int, code);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString data = dir.filePath("fridge.csv");
    writeFile(data, recordingFile(DoorOpen, DoorHumidities));
    const QString path = dir.filePath("profile.json");
    if (profile.isEmpty())
        QVERIFY(QDir().mkpath(path));
    else
        writeFile(path, profile);
    Cli cli;
    // Both commands that take profiles must refuse the same file with the same words.
    for (const QStringList &command :
         {QStringList{"stats", data}, QStringList{"report", data, "-o", dir.filePath("r.pdf")}}) {
        const Result r = cli(command + QStringList{"--profile", path});
        QCOMPARE(r.code, code);
        QVERIFY2(oneErrorLine(r), r.err.constData());
        QVERIFY2(r.err.contains(error.toUtf8()), r.err.constData());
        // The profile is read before any result is printed, so no statistics come out ahead of the
        // error.
        QVERIFY(r.out.isEmpty());
    }
    // The report must not have been started either.
    QVERIFY(!QFile::exists(dir.filePath("r.pdf")));
}

// The verdict box sits between the title block and the chart: red for a breach, green without.
void CliTest::reportCarriesTheVerdict()
{
    QTemporaryDir dir;
    const QString data = dir.filePath("fridge.csv");
    writeFile(data, recordingFile(DoorOpen, DoorHumidities));
    Cli cli;
    auto boxColour = [&](const QString &profile, int expectedCode) {
        const QString out = dir.filePath(profile + ".png");
        // The report is written even when the verdict fails; with this option only the exit status
        // differs.
        const Result r = cli({"report", data, "-o", out, "--profile", profile, "--fail-on-breach"});
        // The check sits in a small function of its own because QCOMPARE leaves with a plain
        // return, which does not fit a lambda that returns a colour.
        [&] { QCOMPARE(r.code, expectedCode); }();
        const QImage image(out);
        // The box's coloured band along its left edge, under the title block.
        return image.pixel(44, 190);
    };
    QCOMPARE(boxColour("refrigerator", 3), qRgb(0xb0, 0x10, 0x10));
    QCOMPARE(boxColour("vaccine-shipping", 0), qRgb(0x10, 0x70, 0x20));
    const QString plain = dir.filePath("plain.png");
    QCOMPARE(cli({"report", data, "-o", plain}).code, 0);
    // Without a profile there is no box, and the same pixel shows the white of the page.
    QCOMPARE(QImage(plain).pixel(44, 190), qRgb(255, 255, 255));

    const QString svg = dir.filePath("fridge.svg");
    QCOMPARE(cli({"report", data, "-o", svg, "--profile", "refrigerator"}).code, 0);
    const QByteArray drawn = readFile(svg);
    // In the SVG the rule's "greater than" sign is written as an entity, so the expected text has
    // it in that form.
    for (const QByteArray &text : {QByteArray("FAIL"), QByteArray("its profile breached"),
                                   QByteArray("temperature &gt; 8 °C for 1 h at a stretch: longest 01:00:00, first "
                                              "breached 2024-03-01 13:10:00")})
        QVERIFY2(drawn.contains(text), text.constData());
}

#include "tst_cli.moc"
