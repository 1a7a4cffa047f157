#include <QtTest>

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>

#include "app/pcclock.h"
#include "cli/commandline.h"
#include "data/conversions.h"
#include "data/datafile.h"
#include "device/bkhid.h"
#include "loggerfixture.h"
#include "windowharness.h"

namespace {

const QDateTime Now(QDate(2024, 3, 1), QTime(12, 0, 0));
const QDateTime RecordingEnd(QDate(2024, 3, 1), QTime(11, 50, 0));

struct Result
{
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// One run of the command line in-process, with a /sys and /dev of its own.
struct Cli
{
    QTemporaryDir system;
    QSet<QString> denied;
    bool errIsTerminal = false;

    Cli()
    {
        QDir(system.path()).mkpath("sys/class/hidraw");
        QDir(system.path()).mkpath("dev");
    }
    // A logger's hidraw node that this user may not open.
    void addDeniedLogger(const QString &name)
    {
        const QString device = system.filePath("sys/class/hidraw/" + name + "/device");
        QDir().mkpath(device);
        QFile uevent(device + "/uevent");
        QVERIFY(uevent.open(QIODevice::WriteOnly));
        uevent.write("HID_ID=0003:00002058:00002012\nHID_NAME=Logger\n");
        QFile node(system.filePath("dev/" + name));
        QVERIFY(node.open(QIODevice::WriteOnly));
        denied.insert(name);
    }

    Result operator()(const QStringList &arguments)
    {
        QBuffer out;
        QBuffer err;
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        CommandLine::Environment env;
        env.out = &out;
        env.err = &err;
        env.errIsTerminal = errIsTerminal;
        env.sysfsRoot = system.filePath("sys/class/hidraw");
        env.devRoot = system.filePath("dev");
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

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

// An error is one line on standard error.
bool oneErrorLine(const Result &r)
{
    return r.err.startsWith("datalogger-cli: ") && r.err.endsWith('\n') && r.err.count('\n') == 1;
}

// The window's Save of a logger's recording after a read, as the user gets it.
QByteArray windowSave(const QString &path)
{
    MainWindow w;
    w.dialogs.saveFileName = [path](QWidget *, const QString &, const QString &) { return path; };
    invoke(w, "checkUSBdevice");
    invoke(w, "on_readDevicePushButton_clicked");
    MainWindowTestAccess a(w);
    for (int i = 0; i < 1000 && a.downloadPending(); ++i)
        invoke(w, "checkUSBdevice");
    invoke(w, "on_p2_SaveButton_clicked");
    BKHID.closeDevice();
    return readFile(path);
}

// A model 1 file in °C with the high alarm at 25 °C and the low one at 10 °C, samples 10 min apart.
QByteArray recordingFile(const QVector<float> &temperatures, const QVector<float> &humidities)
{
    Configuration c;
    c.deviceId = QStringLiteral("ColdRoom");
    c.loggingInterval = 4; // 10 min
    c.temperatureAlarmThresholdHigh = 81 - 25;
    c.temperatureAlarmThresholdLow = 81 - 10;
    c.humidityAlarmThresholdHigh = 101 - 80;
    QVector<QDateTime> stamps;
    QVector<float> dew;
    for (int i = 0; i < temperatures.size(); ++i) {
        stamps.append(Now.addSecs(600 * i));
        dew.append(humidities.at(i) == missingValue || temperatures.at(i) == missingValue
                       ? missingValue
                       : dewPoint(temperatures.at(i), humidities.at(i)));
    }
    return writeDataFile(1, c, stamps, temperatures, humidities, dew);
}

} // namespace

class CliTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { pinPcTime(Now); }
    void cleanup()
    {
        unpinPcTime();
        BKHID.closeDevice();
    }

    void downloadEqualsTheWindowsSave_data();
    void downloadEqualsTheWindowsSave();
    void downloadToStandardOutputAndDefaultName();
    void progressOnATerminal();
    void unplugMidDownloadLeavesNoFile_data();
    void unplugMidDownloadLeavesNoFile();
    void noLoggerAndNoPermission();
    void listShowsEveryModel();
    void usageErrors_data();
    void usageErrors();
    void helpTexts();
    void statsTextAndJson();
    void statsOfUnreadableFiles();
    void exportTables();
    void reportPdf();
    void reportPngShowsTheCurves();
    void reportSvg();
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
    QVERIFY(saved.count("\r\n") > 400);

    Cli cli;
    const Result r = cli({"download", "-o", dir.filePath("cli.csv")});
    QCOMPARE(r.code, 0);
    QVERIFY(r.err.isEmpty()); // quiet when standard error is no terminal
    QCOMPARE(readFile(dir.filePath("cli.csv")), saved);
}

void CliTest::downloadToStandardOutputAndDefaultName()
{
    QTemporaryDir dir;
    LoggerFixture bus;
    bus.plugWithRecording(1, RecordingEnd, 1);
    Cli cli;
    const Result toStdout = cli({"download", "-o", "-", "--fahrenheit"});
    QCOMPARE(toStdout.code, 0);
    QVERIFY(toStdout.out.startsWith("# Tervolan PX-REC-Q1.0TH Logger \r\n"));
    QVERIFY(toStdout.out.contains("Celcius/Fahrenheit,Fahrenheit\r\n"));

    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const Result named = cli({"download", "--verbose"});
    QDir::setCurrent(previous);
    QCOMPARE(named.code, 0);
    QVERIFY2(named.err.contains("samples: 145\n"), named.err.right(300).constData());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"Greenhouse_20240301-120000.csv"}));
}

void CliTest::progressOnATerminal()
{
    QTemporaryDir dir;
    LoggerFixture bus;
    bus.plugWithRecording(1, RecordingEnd, 1);
    Cli cli;
    cli.errIsTerminal = true;
    const QString path = dir.filePath("day.csv");
    const Result r = cli({"download", "-o", path});
    QCOMPARE(r.code, 0);
    // The bar is redrawn in place and ends full, with every sample counted.
    QVERIFY2(r.err.startsWith("\rdownload ["), r.err.constData());
    QVERIFY2(r.err.endsWith("] 100%  145 samples\n145 samples written to " + path.toUtf8() + "\n"), r.err.constData());
    QCOMPARE(r.err.count('\n'), 2);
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
    const QString earlier = dir.filePath("earlier.csv");
    writeFile(earlier, "an earlier download\n");

    Cli cli;
    const Result r = cli({"download", "-o", earlier});
    QCOMPARE(r.code, 1);
    QVERIFY2(oneErrorLine(r), r.err.constData());
    QVERIFY(r.err.contains("stopped answering"));
    QCOMPARE(readFile(earlier), QByteArray("an earlier download\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"earlier.csv"}));
}

void CliTest::noLoggerAndNoPermission()
{
    LoggerFixture bus;
    Cli cli;
    const Result none = cli({"download", "-o", "unused.csv"});
    QCOMPARE(none.code, 1);
    QCOMPARE(none.err, QByteArray("datalogger-cli: no logger found\n"));
    QCOMPARE(cli({"list"}).code, 1);

    cli.addDeniedLogger("hidraw3");
    const Result denied = cli({"download"});
    QCOMPARE(denied.code, 1);
    QVERIFY(oneErrorLine(denied));
    QVERIFY(denied.err.contains("hidraw3 (permission denied)"));
    QVERIFY(denied.err.contains("69-datalogger.rules"));

    const Result listed = cli({"list"});
    QCOMPARE(listed.code, 0);
    QVERIFY(listed.out.contains("hidraw3: a logger this user may not open (permission denied)"));
    QVERIFY(listed.out.contains("/etc/udev/rules.d/"));
    QVERIFY(!QFile::exists("unused.csv"));
}

void CliTest::listShowsEveryModel()
{
    LoggerFixture bus;
    SimulatedLogger &recorded = bus.plugWithRecording(3, RecordingEnd);
    recorded.firmware[0] = 2;
    recorded.firmware[1] = 1;
    recorded.firmware[2] = 7;
    recorded.setClock(Now);
    bus.plug(2); // fresh from the factory
    Cli cli;
    const Result r = cli({"list"});
    QCOMPARE(r.code, 0);
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).startsWith("PX-REC-Q1.0T (temperature only): \"\", firmware 1.0.16"), lines.at(0));
    QVERIFY(lines.at(0).endsWith("not configured"));
    QVERIFY2(lines.at(1).startsWith("Corvane (temperature and humidity): \"Greenhouse\", firmware 2.1.7"), lines.at(1));
    QVERIFY(lines.at(1).contains("clock 2024-03-01 12:00:00"));
    QVERIFY(lines.at(1).contains("logging: yes"));
}

void CliTest::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no command") << QStringList();
    QTest::newRow("unknown command") << QStringList{"frobnicate"};
    QTest::newRow("unknown option") << QStringList{"stats", "--bogus", "a.csv"};
    QTest::newRow("stats without file") << QStringList{"stats"};
    QTest::newRow("limit not a number") << QStringList{"stats", "a.csv", "--high", "warm"};
    QTest::newRow("two units") << QStringList{"stats", "a.csv", "--celsius", "--fahrenheit"};
    QTest::newRow("report without output") << QStringList{"report", "a.csv"};
    QTest::newRow("report to unknown format") << QStringList{"report", "a.csv", "-o", "a.txt"};
    QTest::newRow("export format") << QStringList{"export", "a.csv", "--format", "xml"};
    QTest::newRow("decimal comma in json") << QStringList{"export", "a.csv", "--format", "json", "--decimal-comma"};
    QTest::newRow("download argument") << QStringList{"download", "a.csv"};
    QTest::newRow("quiet and verbose") << QStringList{"download", "-q", "-v"};
}

void CliTest::usageErrors()
{
    QFETCH(QStringList, arguments);
    Cli cli;
    const Result r = cli(arguments);
    QCOMPARE(r.code, 2);
    QVERIFY2(oneErrorLine(r), r.err.constData());
    QVERIFY(r.out.isEmpty());
}

void CliTest::helpTexts()
{
    const QByteArray readme = readFile(FIXTURE_DIR "/../../README.md");
    QVERIFY(!readme.isEmpty());
    Cli cli;
    QCOMPARE(cli({"--help"}).out, CommandLine::mainHelp().toUtf8());
    const Result version = cli({"--version"});
    QCOMPARE(version.code, 0);
    QVERIFY2(
        QRegularExpression("^datalogger-cli \\d+\\.\\d+\\.\\d+\n$").match(QString::fromUtf8(version.out)).hasMatch(),
        version.out.constData());
    QVERIFY(readme.contains(CommandLine::mainHelp().toUtf8()));
    for (const char *command : {"list", "download", "stats", "report", "export"}) {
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
    // Two samples above 25 °C (20 min), one below 10 °C (10 min); humidity once above 80 %.
    writeFile(path, recordingFile({20, 30, 31, 20, 5, 20}, {50, 50, 85, 50, 50, missingValue}));

    Cli cli;
    const Result text = cli({"stats", path});
    QCOMPARE(text.code, 0);
    const QString out = QString::fromUtf8(text.out);
    QVERIFY2(out.contains("temperature [°C]\n  samples              6 (0 missing)\n"), qPrintable(out));
    QVERIFY(out.contains("  lowest               5.00 at 2024-03-01 12:40:00\n"));
    QVERIFY(out.contains("  high limit           25.00, time above 00:20:00\n"));
    QVERIFY(out.contains("  low limit            10.00, time below 00:10:00\n"));
    QVERIFY(out.contains("  excursions           2\n"));
    QVERIFY(out.contains(
        "  first excursion      above from 2024-03-01 12:10:00 to 2024-03-01 12:30:00 (00:20:00), max 31.00\n"));
    QVERIFY(out.contains("humidity [%]\n  samples              5 (1 missing)\n"));

    const Result json = cli({"stats", path, "--json", "--fahrenheit", "--high", "86", "--mkt-dh", "60"});
    QCOMPARE(json.code, 0);
    const QJsonObject file = QJsonDocument::fromJson(json.out).array().at(0).toObject();
    QCOMPARE(file["device"].toString(), QString("ColdRoom"));
    QCOMPARE(file["intervalSeconds"].toInt(), 600);
    QCOMPARE(file["temperatureUnit"].toString(), QString("°F"));
    const QJsonObject t = file["channels"].toObject()["temperature"].toObject();
    QCOMPARE(t["high"].toDouble(), 86.0);
    QCOMPARE(t["secondsAbove"].toDouble(), 600.0); // only 31 °C = 87.8 °F is above 86 °F
    QCOMPARE(t["lowest"].toObject()["value"].toDouble(), 41.0);
    QCOMPARE(t["excursions"].toInt(), 2);
    QCOMPARE(t["firstExcursion"].toObject()["limit"].toString(), QString("high"));
    QVERIFY(t["meanKineticTemperature"].toDouble() > t["mean"].toDouble());
    QCOMPARE(file["channels"].toObject()["humidity"].toObject()["secondsAbove"].toDouble(), 600.0);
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
    const Result r = cli({"stats", dir.filePath("missing.csv"), bad, good});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err.count('\n'), 2);
    QVERIFY(r.err.contains("cannot open " + dir.filePath("missing.csv").toUtf8()));
    QVERIFY(r.err.contains("bad.csv is not a logger data file"));
    QVERIFY(r.out.startsWith(good.toUtf8())); // the readable file is still summarised
}

void CliTest::exportTables()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("room.csv");
    writeFile(path, recordingFile({21.5f, missingValue}, {50, 60}));

    Cli cli;
    const Result csv = cli({"export", path});
    QCOMPARE(csv.code, 0);
    QCOMPARE(csv.out, QByteArray("Time,Temperature [°C],Humidity [%],Dew point [°C]\r\n"
                                 "2024-03-01 12:00:00,21.5,50,10.6408\r\n"
                                 "2024-03-01 12:10:00,,60,\r\n"));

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
    QVERIFY(samples.at(0).toObject()["time"].toString().size() > 19);
    QVERIFY(samples.at(1).toObject()["temperature"].isNull());
    QCOMPARE(samples.at(1).toObject()["humidity"].toDouble(), 60.0);
}

namespace {

// A day of 10-min samples swinging between about 14 and 28 °C, humidity against it.
QString dayFile(const QTemporaryDir &dir)
{
    QVector<float> t;
    QVector<float> h;
    for (int i = 0; i < 144; ++i) {
        const double phase = 2 * M_PI * i / 144;
        t.append(float(21 - 7 * std::cos(phase)));
        h.append(float(60 + 20 * std::cos(phase)));
    }
    const QString path = dir.filePath("day.csv");
    writeFile(path, recordingFile(t, h));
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
    QVERIFY(info.waitForFinished(30000));
    QCOMPARE(info.exitCode(), 0);
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    QVERIFY2(text.contains(QRegularExpression("Pages:\\s+1\\n")), qPrintable(text));
    QVERIFY(text.contains(QRegularExpression("Page size:\\s+595.* x 84[12].*A4")));
}

void CliTest::reportPngShowsTheCurves()
{
    QTemporaryDir dir;
    Cli cli;
    const QString out = dir.filePath("report.png");
    QCOMPARE(cli({"report", dayFile(dir), "-o", out}).code, 0);
    const QImage image(out);
    QCOMPARE(image.size(), QSize(1600, 1000));

    // The chart lies below the title block; count curve pixels in it by their print colours.
    const QRect chart(100, 180, 1400, 300);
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
    QVERIFY2(humidity > 1000, qPrintable(QString::number(humidity)));
    QVERIFY2(dew > 1000, qPrintable(QString::number(dew)));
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

    const Result missing = cli({"report", dir.filePath("none.csv"), "-o", dir.filePath("none.pdf")});
    QCOMPARE(missing.code, 1);
    QVERIFY(oneErrorLine(missing));
    QVERIFY(!QFile::exists(dir.filePath("none.pdf")));
}

QTEST_MAIN(CliTest)
#include "tst_cli.moc"
