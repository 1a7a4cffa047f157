// The command line with the archive: archive import, list, export, downloads, conflicts and copy,
// stats and report of archived history, and download into the archive, on SQLite and PostgreSQL.
#include <QtTest>

#include <QBuffer>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/archivetesthook.h"
#include "archivetesting.h"
#include "cli/commandline.h"
#include "data/conversions.h"
#include "data/datafile.h"
#include "data/datafileaccess.h"
#include "data/pcclock.h"
#include "data/recordingsummary.h"
#include "data/samplesdigest.h"
#include "device/bkhid.h"
#include "loggerfixture.h"
#include "signingtesting.h"
#include "testfiles.h"

using namespace ArchiveTesting;

namespace {

const QDateTime Now(QDate(2024, 3, 1), QTime(12, 0, 0));

struct Result
{
    int code = -1;
    QByteArray out;
    QByteArray err;
    QJsonArray json() const { return QJsonDocument::fromJson(out).array(); }
};

// The command line in-process, with an archive named as DATALOGGER_ARCHIVE names it and a data
// folder of its own, so that no run reaches the user's own archive.
struct Cli
{
    QTemporaryDir home;
    QProcessEnvironment variables;

    explicit Cli(const QString &archive = QString())
    {
        variables.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
        if (!archive.isNull())
            variables.insert(QStringLiteral("DATALOGGER_ARCHIVE"), archive);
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
        env.sysfsRoot = home.filePath(QStringLiteral("no-sysfs"));
        env.devRoot = home.filePath(QStringLiteral("no-dev"));
        env.variables = variables;
        Result r;
        r.code = CommandLine::run(arguments, env);
        r.out = out.data();
        r.err = err.data();
        return r;
    }
};

// The location as --archive takes it.
QString locationText(const ArchiveLocation &location)
{
    return location.engine == ArchiveEngine::SQLite ? location.path : location.displayName();
}

bool oneErrorLine(const Result &r)
{
    return r.err.startsWith("datalogger-cli: ") && r.err.endsWith('\n') && r.err.count('\n') == 1;
}

const float None = missingValue;

// A data file of a logger, samples 10 min apart from `start` (temperatures in °C, whatever unit
// the file is written in); dew points follow the values.
QByteArray dataFile(int model, const QString &name, bool fahrenheit, const QDateTime &start,
                    const QVector<float> &temperatures, const QVector<float> &humidities)
{
    Configuration c;
    initialiseConfiguration(c, model);
    c.deviceId = name;
    c.loggingInterval = 4; // 10 min
    c.fahrenheit = fahrenheit;
    QVector<QDateTime> stamps;
    QVector<float> dew;
    for (int i = 0; i < temperatures.size(); ++i) {
        stamps.append(start.addSecs(600 * i));
        const float h = humidities.value(i, None);
        dew.append(h == None || temperatures.at(i) == None ? None : dewPoint(temperatures.at(i), h));
    }
    return writeDataFile(model, c, stamps, temperatures, model == 2 ? QVector<float>() : humidities,
                         model == 2 ? QVector<float>() : dew);
}

// Two overlapping downloads of one logger: the second, in °F, fills a missing humidity at 12:20,
// brings another temperature for 12:30 and two new samples.
struct Downloads
{
    QTemporaryDir dir;
    QString first = dir.filePath(QStringLiteral("first.csv"));
    QString second = dir.filePath(QStringLiteral("second.csv"));
    Downloads()
    {
        writeFile(first, dataFile(1, "ColdRoom", false, Now, {20, 21, 22, 23}, {50, 50, None, 50}));
        writeFile(second, dataFile(1, "ColdRoom", true, Now.addSecs(1200), {22, 25, 24, 23}, {55, 50, 50, 50}));
    }
};

// A fresh archive of the engine, or a skip when the engine's server is missing.
#define FRESH_ARCHIVE(archives, engine, location)                                                                      \
    const ArchiveLocation location = archives.fresh(engine);                                                           \
    if (location.isOff())                                                                                              \
        QSKIP("no PostgreSQL test server");

} // namespace

class CliArchiveTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { pinPcTime(Now); }
    void cleanup()
    {
        unpinPcTime();
        BKHID.closeDevice();
    }

    void importListAndExport_data() { addEngineRows(); }
    void importListAndExport();
    void importOfAFileCutShort_data() { addEngineRows(); }
    void importOfAFileCutShort();
    void downloadsAndConflicts_data() { addEngineRows(); }
    void downloadsAndConflicts();
    void statsAndReportOfArchivedHistory_data() { addEngineRows(); }
    void statsAndReportOfArchivedHistory();
    void hostileNamesInEveryOutput_data();
    void hostileNamesInEveryOutput();
    void timeBeyondLimitsAgreesWithTheArchive_data() { addEngineRows(); }
    void timeBeyondLimitsAgreesWithTheArchive();
    void sitesOnTheCommandLine_data() { addEngineRows(); }
    void sitesOnTheCommandLine();
    void downloadArchivesWhatItRead_data() { addEngineRows(); }
    void downloadArchivesWhatItRead();
    void breachedDownloadIsArchivedFirst_data() { addEngineRows(); }
    void breachedDownloadIsArchivedFirst();
    void assignedProfilesJudgeTheDownload_data() { addEngineRows(); }
    void assignedProfilesJudgeTheDownload();
    void fahrenheitFileOfADownloadIsItsDuplicate_data();
    void fahrenheitFileOfADownloadIsItsDuplicate();
    void importOfAFileBeyondTheWindowsBound_data() { addEngineRows(); }
    void importOfAFileBeyondTheWindowsBound();
    void copyBothWaysAndBack();
    void assignedProfilesJudgeTheHistory_data() { addEngineRows(); }
    void assignedProfilesJudgeTheHistory();
    void budgetOverTheWholeHistory_data() { addEngineRows(); }
    void budgetOverTheWholeHistory();
    void copyKeepsAssignedProfiles();
    void siteSummaryOfSeveralLoggers_data() { addEngineRows(); }
    void siteSummaryOfSeveralLoggers();
    void verifyAndAuditTrail_data() { addEngineRows(); }
    void verifyAndAuditTrail();
    void instrumentRegister_data() { addEngineRows(); }
    void instrumentRegister();
    void reportsAndExportsVerified_data() { addEngineRows(); }
    void reportsAndExportsVerified();
    void mappingReportsVerified_data() { addEngineRows(); }
    void mappingReportsVerified();
    void profileAssignmentsInTheTrail_data() { addEngineRows(); }
    void profileAssignmentsInTheTrail();
    void readerRoleRefusedAnImport();
    void signatureInStatsAndReport_data() { addEngineRows(); }
    void signatureInStatsAndReport();
    void acknowledgeNeedsACommentAndAnExcursion_data() { addEngineRows(); }
    void acknowledgeNeedsACommentAndAnExcursion();
    void clockDriftOverAMinuteIsNamed_data() { addEngineRows(); }
    void clockDriftOverAMinuteIsNamed();
    void unusableArchives_data();
    void unusableArchives();
    void missingArchiveMadeOnlyByWriting_data();
    void missingArchiveMadeOnlyByWriting();
    void usageErrors_data();
    void usageErrorsNameTheMistake();
    void usageErrorsNameTheMistake_data();
    void usageErrors();
    void frozenServerGivesOneLine();
};

void CliArchiveTest::importListAndExport()
{
    QFETCH(QString, engine);
    ScratchArchives archives;
    FRESH_ARCHIVE(archives, engine, location);
    Downloads files;
    Cli cli(locationText(location));

    const QString missing = files.dir.filePath("missing.csv");
    const Result imported = cli({"archive", "import", files.first, missing, files.second});
    QCOMPARE(imported.code, 1);
    QVERIFY2(oneErrorLine(imported), imported.err.constData());
    QVERIFY(imported.err.contains(missing.toUtf8()));
    QCOMPARE(imported.out, (files.first + ": 4 samples: 4 new, 0 duplicate, 0 filled, 0 conflicting\n" + files.second
                            + ": 4 samples: 2 new, 0 duplicate, 1 filled, 1 conflicting\n")
                               .toUtf8());
    const Result again = cli({"archive", "import", files.first});
    QCOMPARE(again.code, 0);
    QVERIFY(again.out.endsWith(": 4 samples: 0 new, 4 duplicate, 0 filled, 0 conflicting\n"));

    const Result list = cli({"archive", "list"});
    QCOMPARE(list.code, 0);
    QVERIFY2(list.out.startsWith("\"ColdRoom\" (model 1): 2024-03-01 12:00:00 to 2024-03-01 12:50:00, 6 samples, "
                                 "3 downloads, "),
             list.out.constData());
    const QJsonObject logger = cli({"archive", "list", "--json"}).json().at(0).toObject();
    QCOMPARE(logger["name"].toString(), QString("ColdRoom"));
    QCOMPARE(logger["model"].toInt(), 1);
    QCOMPARE(logger["samples"].toInt(), 6);
    QCOMPARE(logger["first"].toString(), QString("2024-03-01T12:00:00"));

    // The whole history as a data file: the archived value kept at 12:30, the filled humidity at
    // 12:20, and the latest download's configuration (in °F).
    const QString out = files.dir.filePath("history.csv");
    const Result exported = cli({"archive", "export", "--logger", "ColdRoom", "-o", out});
    QCOMPARE(exported.code, 0);
    QVERIFY(exported.out.isEmpty());
    const DataFileContents history = readDataFile(readFile(out), false, 0);
    QCOMPARE(history.error, DataFileError::None);
    QCOMPARE(history.model, 1);
    QCOMPARE(history.configuration.deviceId, QString("ColdRoom"));
    QVERIFY(history.configuration.fahrenheit);
    QCOMPARE(history.samples.timeStamps.size(), 6);
    QCOMPARE(dataFileNumber(history.samples.temperatures.at(3)), QString("23"));
    QCOMPARE(history.samples.humidities.at(2), 55.0f);

    // A range: from the start of a day to a time, to standard output, with the configuration of
    // the only download in it.
    const Result range =
        cli({"archive", "export", "--logger", "ColdRoom", "--from", "2024-03-01", "--to", "2024-03-01 12:10:00"});
    QCOMPARE(range.code, 0);
    const DataFileContents head = readDataFile(range.out, false, 0);
    QCOMPARE(head.samples.timeStamps, QVector<QDateTime>({Now, Now.addSecs(600)}));
    QVERIFY(!head.configuration.fahrenheit);
    const Result after = cli({"archive", "export", "--logger", "ColdRoom", "--from", "2024-03-02"});
    QCOMPARE(after.code, 0);
    QVERIFY(readDataFile(after.out, false, 0).samples.timeStamps.isEmpty());
    const Result day = cli({"archive", "export", "--logger", "ColdRoom", "--to", "2024-03-01"});
    QCOMPARE(readDataFile(day.out, false, 0).samples.timeStamps.size(), 6); // to the end of that day

    // A logger without a name is a logger of its own, and '' names it alone.
    const QString unnamed = files.dir.filePath("unnamed.csv");
    writeFile(unnamed, dataFile(1, "", false, Now, {7, 8, 9}, {40, 40, 40}));
    QCOMPARE(cli({"archive", "import", unnamed}).code, 0);
    const Result nameless = cli({"archive", "export", "--logger", ""});
    QCOMPARE(nameless.code, 0);
    QCOMPARE(readDataFile(nameless.out, false, 0).samples.timeStamps.size(), 3);
    const QJsonArray itsDownloads = cli({"archive", "downloads", "--logger", "", "--json"}).json();
    QCOMPARE(itsDownloads.size(), 1);
    QCOMPARE(itsDownloads.at(0)["from"]["path"].toString(), unnamed);
}

void CliArchiveTest::importOfAFileCutShort()
{
    QFETCH(QString, engine);
    ScratchArchives archives;
    FRESH_ARCHIVE(archives, engine, location);
    QTemporaryDir dir;
    Cli cli(locationText(location));

    // An empty line after the second of four rows (lines 18 to 21), and a temperature that is no
    // number in the first.
    const QByteArray whole = dataFile(1, "ColdRoom", false, Now, {20, 21, 22, 23}, {50, 50, 50, 50});
    QList<QByteArray> lines = whole.split('\n');
    lines.insert(19, "\r");
    QList<QByteArray> fields = lines[17].split(',');
    fields[7] = "n/a";
    lines[17] = fields.join(',');
    const QString path = dir.filePath("room.csv");
    writeFile(path, lines.join('\n'));

    const Result cut = cli({"archive", "import", path});
    QCOMPARE(cut.code, 1);
    QCOMPARE(cut.out, (path
                       + ": 2 samples: 2 new, 0 duplicate, 0 filled, 0 conflicting, 1 unreadable value "
                         "(archived as missing)\n")
                          .toUtf8());
    QCOMPARE(
        cut.err,
        ("datalogger-cli: " + path + ": line 20 is not a sample row; the 2 lines after it were not read\n").toUtf8());
    const DataFileContents kept = readDataFile(cli({"archive", "export", "--logger", "ColdRoom"}).out, false, 0);
    QCOMPARE(kept.samples.timeStamps, QVector<QDateTime>({Now, Now.addSecs(600)}));
    QCOMPARE(kept.samples.temperatures, QVector<float>({None, 21})); // not a false 0 °C

    // The repaired file adds the rest and fills the value the first one could not give.
    writeFile(path, whole);
    const Result repaired = cli({"archive", "import", path});
    QCOMPARE(repaired.code, 0);
    QCOMPARE(repaired.err, QByteArray());
    QCOMPARE(repaired.out, (path + ": 4 samples: 2 new, 1 duplicate, 1 filled, 0 conflicting\n").toUtf8());
    const DataFileContents all = readDataFile(cli({"archive", "export", "--logger", "ColdRoom"}).out, false, 0);
    QCOMPARE(all.samples.temperatures, QVector<float>({20, 21, 22, 23}));
}

void CliArchiveTest::downloadsAndConflicts()
{
    QFETCH(QString, engine);
    ScratchArchives archives;
    FRESH_ARCHIVE(archives, engine, location);
    Downloads files;
    Cli cli(locationText(location));
    QCOMPARE(cli({"archive", "import", files.first, files.second}).code, 0);
    writeFile(files.dir.filePath("other.csv"), dataFile(2, "ColdRoom", false, Now, {5}, {}));
    QCOMPARE(cli({"archive", "import", files.dir.filePath("other.csv")}).code, 0);

    const QJsonArray downloads = cli({"archive", "downloads", "--logger", "ColdRoom", "--model", "1", "--json"}).json();
    QCOMPARE(downloads.size(), 2);
    const QJsonObject second = downloads.at(1).toObject();
    QCOMPARE(second["from"]["kind"].toString(), QString("file"));
    QCOMPARE(second["from"]["path"].toString(), files.second);
    QCOMPARE(second["from"]["sha256"].toString(),
             QString::fromLatin1(QCryptographicHash::hash(readFile(files.second), QCryptographicHash::Sha256).toHex()));
    QVERIFY(!second["from"]["host"].toString().isEmpty());
    QCOMPARE(second["configuration"]["temperatureUnit"].toString(), QString("°F"));
    QCOMPARE(second["configuration"]["intervalSeconds"].toInt(), 600);
    QCOMPARE(second["counts"]["filled"].toInt(), 1);
    QCOMPARE(second["counts"]["conflicting"].toInt(), 1);
    QCOMPARE(cli({"archive", "downloads"}).out.count('\n'), 3);
    const Result text = cli({"archive", "downloads", "--logger", "ColdRoom", "--model", "2"});
    QCOMPARE(text.out.count('\n'), 1);
    QVERIFY2(text.out.contains("\"ColdRoom\" (model 2): 2024-03-01 12:00:00 to 2024-03-01 12:00:00 from file "),
             text.out.constData());
    QVERIFY(cli({"archive", "downloads", "--logger", "Nobody"}).out.isEmpty());

    // The temperature at 12:30 and the dew point that follows it: the archived values stay.
    const Result conflicts = cli({"archive", "conflicts", "--logger", "ColdRoom"});
    QCOMPARE(conflicts.code, 0);
    QVERIFY2(
        conflicts.out.contains("\"ColdRoom\" (model 1) 2024-03-01 12:30:00 temperature: archived 23 °C (download #"),
        conflicts.out.constData());
    QVERIFY(conflicts.out.contains("refused 25 °C (download #"));
    const QJsonArray json = cli({"archive", "conflicts", "--json"}).json();
    QCOMPARE(json.size(), conflicts.out.count('\n'));
    const QJsonObject temperature = json.at(0).toObject();
    QCOMPARE(temperature["archived"].toDouble(), 23.0);
    QCOMPARE(temperature["refused"].toDouble(), 25.0);
    QCOMPARE(qint64(temperature["refusedDownload"].toDouble()), qint64(second["id"].toDouble()));
    QCOMPARE(cli({"archive", "list", "--json"}).json().at(0)["conflicts"].toInt(), json.size());
}

void CliArchiveTest::statsAndReportOfArchivedHistory()
{
    QFETCH(QString, engine);
    ScratchArchives archives;
    FRESH_ARCHIVE(archives, engine, location);
    Downloads files;
    Cli cli; // the archive named on the command line this time
    const QString archive = locationText(location);
    QCOMPARE(cli({"archive", "import", files.first, files.second, "--archive", archive}).code, 0);
    const QString exported = files.dir.filePath("history.csv");
    QCOMPARE(cli({"archive", "export", "--logger", "ColdRoom", "-o", exported, "--archive", archive}).code, 0);

    // The archive gives the statistics its export gives.
    const Result fromFile = cli({"stats", exported, "--json", "--high", "72"});
    const Result fromArchive = cli({"stats", "--logger", "ColdRoom", "--json", "--high", "72", "--archive", archive});
    QCOMPARE(fromArchive.code, 0);
    QJsonObject a = fromArchive.json().at(0).toObject();
    QJsonObject f = fromFile.json().at(0).toObject();
    QCOMPARE(a["archive"].toString(), location.displayName());
    a.remove("archive");
    f.remove("file");
    for (const char *recordOnly : {"signatures", "acknowledgements", "clockDrifts"}) {
        QVERIFY(a.value(recordOnly).toArray().isEmpty());
        a.remove(recordOnly);
    }
    QCOMPARE(a, f);
    QCOMPARE(a["temperatureUnit"].toString(), QString("°F"));
    const Result text = cli({"stats", "--logger", "ColdRoom", "--to", "2024-03-01 12:10:00", "--archive", archive});
    QCOMPARE(text.code, 0);
    QVERIFY2(text.out.contains("temperature [°C]\n  samples              2 (0 missing)\n"), text.out.constData());

    const QString svg = files.dir.filePath("report.svg");
    QCOMPARE(cli({"report", "--logger", "ColdRoom", "-o", svg, "--archive", archive}).code, 0);
    QVERIFY(readFile(svg).contains("ColdRoom"));
    QVERIFY(readFile(svg).contains("   ·   made from archive event #4 ("));

    // Two loggers of one name: the model tells them apart.
    writeFile(files.dir.filePath("other.csv"), dataFile(2, "ColdRoom", false, Now, {5, 6}, {}));
    QCOMPARE(cli({"archive", "import", files.dir.filePath("other.csv"), "--archive", archive}).code, 0);
    const Result ambiguous = cli({"stats", "--logger", "ColdRoom", "--archive", archive});
    QCOMPARE(ambiguous.code, 1);
    QVERIFY2(oneErrorLine(ambiguous), ambiguous.err.constData());
    const Result model2 = cli({"stats", "--logger", "ColdRoom", "--model", "2", "--json", "--archive", archive});
    QCOMPARE(model2.code, 0);
    QCOMPARE(model2.json().at(0)["rows"].toInt(), 2);
    const Result unknown = cli({"report", "--logger", "Nobody", "-o", svg + ".svg", "--archive", archive});
    QCOMPARE(unknown.code, 1);
    QVERIFY2(oneErrorLine(unknown), unknown.err.constData());
    QVERIFY(!QFile::exists(svg + ".svg"));
}

void CliArchiveTest::hostileNamesInEveryOutput_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("deviceName");
    QTest::addColumn<QString>("shownFile"); // as every text output shows them
    QTest::addColumn<QString>("shownDevice");
    const QString bad(QChar::ReplacementCharacter);
    const struct
    {
        const char *row;
        QString fileName, deviceName, shownFile, shownDevice;
    } cases[] = {
        {"%1", "week%1.csv", "Fridge%1", "week%1.csv", "Fridge%1"},
        {"%2", "a%2b.csv", "Fr%2", "a%2b.csv", "Fr%2"},
        {"%L1", "%L1.csv", "%L1", "%L1.csv", "%L1"},
        {"%%", "100%%.csv", "%%1", "100%%.csv", "%%1"},
        {"terminal title", "t\x1b]0;title\x07.csv", "\x1b]0;pwned\x07", "t" + bad + "]0;title" + bad + ".csv",
         bad + "]0;pwned" + bad},
        {"clear screen", "c\x1b[2J.csv", "Cold\x1b[2J", "c" + bad + "[2J.csv", "Cold" + bad + "[2J"},
        {"NUL", "nul.csv", QStringLiteral("Fr") + QChar(0) + "idge", "nul.csv", "Fr" + bad + "idge"},
    };
    for (const QString &engine : {SQLite, PostgreSQL}) {
        for (const auto &c : cases)
            QTest::addRow("%s %s", qPrintable(engine), c.row)
                << engine << c.fileName << c.deviceName << c.shownFile << c.shownDevice;
    }
}

// User text (file names, device names) is substituted once and never again, and reaches no
// terminal with its control characters: every command on one table of names.
void CliArchiveTest::hostileNamesInEveryOutput()
{
    QFETCH(QString, engine);
    QFETCH(QString, fileName);
    QFETCH(QString, deviceName);
    QFETCH(QString, shownFile);
    QFETCH(QString, shownDevice);
    ScratchArchives archives;
    FRESH_ARCHIVE(archives, engine, location);
    QTemporaryDir dir;
    const QString first = dir.filePath(fileName);
    const QString second = dir.filePath("second-" + fileName);
    const QString shownFirst = dir.filePath(shownFile);
    const QString shownSecond = dir.filePath("second-" + shownFile);
    writeFile(first, dataFile(1, deviceName, false, Now, {20, 21, 22, 23}, {50, 50, None, 50}));
    writeFile(second, dataFile(1, deviceName, false, Now.addSecs(1200), {22, 25, 24, 23}, {55, 50, 50, 50}));
    Cli cli(locationText(location));
    const auto clean = [](const Result &r) {
        const QByteArray both = r.out + r.err;
        return !both.contains('\x1b') && !both.contains('\x07') && !both.contains('\0');
    };
    const QString logger = "\"" + shownDevice + "\" (model 1)";
    // The name as --logger takes it: a NUL cannot be an argument, and is looked up as shown.
    const QString named = deviceName.contains(QChar(0)) ? shownDevice : deviceName;

    const Result stats = cli({"stats", first});
    QCOMPARE(stats.code, 0);
    QVERIFY(clean(stats));
    QCOMPARE(
        stats.out.left(stats.out.indexOf("\n\n")),
        (shownFirst + "\n  device " + shownDevice + ", " + loggerModelName(1) + ", interval 600 s, 4 rows").toUtf8());
    const QString svg = dir.filePath("report.svg");
    QCOMPARE(cli({"report", first, "-o", svg}).code, 0);
    const QByteArray drawn = readFile(svg);
    QVERIFY(!drawn.contains('\x1b') && !drawn.contains('\x07'));
    QVERIFY2(drawn.contains((shownFile + "   ·   4 rows").toUtf8()), drawn.constData());

    const Result imported = cli({"archive", "import", first, second});
    QVERIFY2(imported.code == 0, imported.err.constData());
    QVERIFY(clean(imported));
    QCOMPARE(imported.out, (shownFirst + ": 4 samples: 4 new, 0 duplicate, 0 filled, 0 conflicting\n" + shownSecond
                            + ": 4 samples: 2 new, 0 duplicate, 1 filled, 1 conflicting\n")
                               .toUtf8());
    const Result list = cli({"archive", "list"});
    QVERIFY(clean(list));
    QCOMPARE(list.out,
             (logger + ": 2024-03-01 12:00:00 to 2024-03-01 12:50:00, 6 samples, 2 downloads, 2 conflicts\n").toUtf8());
    QCOMPARE(cli({"archive", "list", "--json"}).json().at(0)["name"].toString(), named);

    const Result downloads = cli({"archive", "downloads", "--logger", named});
    QVERIFY(clean(downloads));
    const QList<QByteArray> lines = downloads.out.split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines.at(0).startsWith("#1 "), lines.at(0).constData());
    QVERIFY2(lines.at(0).contains(
                 (" " + logger + ": 2024-03-01 12:00:00 to 2024-03-01 12:30:00 from file " + shownFirst + " (SHA-256 ")
                     .toUtf8()),
             lines.at(0).constData());
    QVERIFY2(lines.at(1).endsWith("; 4 samples: 2 new, 0 duplicate, 1 filled, 1 conflicting"), lines.at(1).constData());
    const Result conflicts = cli({"archive", "conflicts", "--logger", named});
    QVERIFY(clean(conflicts));
    QVERIFY2(
        conflicts.out.startsWith(
            (logger + " 2024-03-01 12:30:00 temperature: archived 23 °C (download #1), refused 25 °C (download #2)\n")
                .toUtf8()),
        conflicts.out.constData());

    // The archive gives back the name as it took it, but for a NUL, which no engine keeps.
    const QString exported = dir.filePath("history.csv");
    QCOMPARE(cli({"archive", "export", "--logger", named, "-o", exported}).code, 0);
    QCOMPARE(readDataFile(readFile(exported), false, 0).configuration.deviceId, named);
    const Result archived = cli({"stats", "--logger", named});
    QCOMPARE(archived.code, 0);
    QVERIFY(clean(archived));
    QVERIFY2(archived.out.startsWith(("archive " + location.displayName() + "\n  device " + shownDevice + ", "
                                      + loggerModelName(1) + ", interval 600 s, 6 rows\n")
                                         .toUtf8()),
             archived.out.constData());
    QCOMPARE(cli({"report", "--logger", named, "-o", svg}).code, 0);
    QVERIFY(!readFile(svg).contains('\x1b'));
    const Result otherModel = cli({"stats", "--logger", named, "--model", "2"});
    QCOMPARE(otherModel.code, 1);
    QVERIFY(clean(otherModel));
    QVERIFY2(otherModel.err.endsWith(("no logger \"" + shownDevice + "\" of model 2\n").toUtf8()),
             otherModel.err.constData());
}

void CliArchiveTest::timeBeyondLimitsAgreesWithTheArchive()
{
    QFETCH(QString, engine);
    ScratchArchives archives;
    FRESH_ARCHIVE(archives, engine, location);
    QTemporaryDir dir;
    Cli cli;
    const QString archive = locationText(location);
    auto writeRecording = [&](const QString &file, const QString &name, bool fahrenheit, int interval,
                              const QVector<int> &offsets, const QVector<float> &shown) {
        Configuration c;
        initialiseConfiguration(c, 2);
        c.deviceId = name;
        c.fahrenheit = fahrenheit;
        c.loggingInterval = interval;
        // Both limits at 46 °F, or the high one alone at 25 °C.
        c.temperatureAlarmThresholdHigh = fahrenheit ? 177 - 46 : 81 - 25;
        c.temperatureAlarmThresholdLow = fahrenheit ? 177 - 46 : 0;
        QVector<QDateTime> stamps;
        QVector<float> celsius;
        for (int i = 0; i < offsets.size(); ++i) {
            stamps.append(Now.addSecs(offsets.at(i)));
            celsius.append(fahrenheit ? fahrenheitToCelsius(shown.at(i)) : shown.at(i));
        }
        const QString path = dir.filePath(file);
        writeFile(path, writeDataFile(2, c, stamps, celsius, {}, {}));
        return path;
    };
    auto temperature = [](const Result &r) { return r.json().at(0)["channels"]["temperature"].toObject(); };
    auto times = [&](const Result &r) {
        const QJsonObject t = temperature(r);
        return QList<qint64>{qint64(t["secondsAbove"].toDouble()), qint64(t["secondsBelow"].toDouble()),
                             qint64(t["excursions"].toInt())};
    };

    // Readings at a °F limit of 46 are within it, once ten minutes above and once below.
    const QString atLimit =
        writeRecording("atlimit.csv", "Fridge", true, 4, {0, 600, 1200, 1800, 2400}, {46, 47, 46, 45, 46});
    // Ten-minute history, then an hour at one minute two hours later: the history's samples count
    // ten minutes each, its last one twenty.
    QVector<int> recentOffsets;
    for (int i = 0; i <= 60; ++i)
        recentOffsets.append(7200 + 60 * i);
    QVector<float> recentValues(recentOffsets.size(), 30);
    recentValues.last() = 20;
    const QString history =
        writeRecording("history.csv", "Store", false, 4, {0, 600, 1200, 1800, 2400, 3000, 3600}, QVector<float>(7, 30));
    const QString recent = writeRecording("recent.csv", "Store", false, 3, recentOffsets, recentValues);
    QCOMPARE(cli({"archive", "import", atLimit, history, recent, "--archive", archive}).code, 0);

    const QList<qint64> expected{600, 600, 2};
    QCOMPARE(times(cli({"stats", atLimit, "--json"})), expected);
    const Result fridge = cli({"stats", "--logger", "Fridge", "--json", "--archive", archive});
    QCOMPARE(fridge.code, 0);
    QCOMPARE(times(fridge), expected);
    const Result store = cli({"stats", "--logger", "Store", "--json", "--archive", archive});
    QCOMPARE(store.code, 0);
    QCOMPARE(times(store), (QList<qint64>{6 * 600 + 1200 + 60 * 60, 0, 1}));

    // A file exported from the archive says what the archive says.
    for (const char *name : {"Fridge", "Store"}) {
        const QString exported = dir.filePath(QStringLiteral("%1.csv").arg(name));
        QCOMPARE(cli({"archive", "export", "--logger", name, "-o", exported, "--archive", archive}).code, 0);
        const Result fromFile = cli({"stats", exported, "--json"});
        const Result fromArchive = cli({"stats", "--logger", name, "--json", "--archive", archive});
        QCOMPARE(temperature(fromFile), temperature(fromArchive));
    }
}

// --site files a download under its site and selects it; DATALOGGER_SITE stands for it; two sites'
// loggers of one name stay apart.
void CliArchiveTest::sitesOnTheCommandLine()
{
    QFETCH(QString, engine);
    ScratchArchives archives;
    FRESH_ARCHIVE(archives, engine, location);
    QTemporaryDir dir;
    const QDateTime start(QDate(2024, 2, 1), QTime(12, 0));
    const QString lyon = dir.filePath("lyon.csv");
    const QString oslo = dir.filePath("oslo.csv");
    writeFile(lyon, dataFile(2, "Freezer", false, start, {-18, -18.5}, {}));
    writeFile(oslo, dataFile(2, "Freezer", false, start, {-25, -26, -27}, {}));
    Cli cli(locationText(location));
    QCOMPARE(cli({"archive", "import", "--site", "Lyon", lyon}).code, 0);
    cli.variables.insert("DATALOGGER_SITE", "Oslo");
    const Result imported = cli({"archive", "import", oslo});
    QCOMPARE(imported.code, 0);
    QVERIFY2(imported.out.contains("3 new, 0 duplicate, 0 filled, 0 conflicting"), imported.out.constData());
    QCOMPARE(cli({"archive", "list", "--json"}).json().size(), 1);
    cli.variables.remove("DATALOGGER_SITE");

    QCOMPARE(cli({"archive", "list"}).out,
             QByteArray("\"Freezer\" (model 2, site \"Lyon\"): 2024-02-01 12:00:00 to 2024-02-01 12:10:00, 2 samples, "
                        "1 downloads, 0 conflicts\n"
                        "\"Freezer\" (model 2, site \"Oslo\"): 2024-02-01 12:00:00 to 2024-02-01 12:20:00, 3 samples, "
                        "1 downloads, 0 conflicts\n"));
    QCOMPARE(cli({"archive", "conflicts"}).out, QByteArray());
    const QJsonArray downloads = cli({"archive", "downloads", "--site", "Lyon", "--json"}).json();
    QCOMPARE(downloads.size(), 1);
    QCOMPARE(downloads.at(0)["site"].toString(), QString("Lyon"));
    const QString exported = dir.filePath("exported.csv");
    QCOMPARE(cli({"archive", "export", "--logger", "Freezer", "--site", "Oslo", "-o", exported}).code, 0);
    QCOMPARE(readDataFile(readFile(exported), false, 0).samples.temperatures, (QVector<float>{-25, -26, -27}));
    const Result stats = cli({"stats", "--logger", "Freezer", "--site", "Lyon", "--json"});
    QCOMPARE(stats.code, 0);
    QVERIFY2(stats.out.contains("\"samples\": 2"), stats.out.constData());
    // Without a site, the PC's own loggers: there is none of that name.
    const Result none = cli({"archive", "export", "--logger", "Freezer"});
    QCOMPARE(none.code, 1);
    QVERIFY2(oneErrorLine(none), none.err.constData());
    QCOMPARE(cli({"stats", lyon, "--site", "Lyon"}).code, 2);
}

void CliArchiveTest::downloadArchivesWhatItRead()
{
    QFETCH(QString, engine);
    ScratchArchives archives;
    FRESH_ARCHIVE(archives, engine, location);
    QTemporaryDir dir;
    LoggerFixture bus;
    SimulatedLogger &plugged = bus.plugWithRecording(1, Now.addSecs(-600), 1);
    plugged.pcClock = [] { return currentPcTime(); };
    plugged.setClock(Now.addSecs(7));
    Cli cli(locationText(location));

    const QString path = dir.filePath("day.csv");
    const Result first = cli({"download", "-o", path});
    QCOMPARE(first.code, 0);
    QVERIFY2(first.err.isEmpty(), first.err.constData());
    const QJsonObject logger = cli({"archive", "list", "--json"}).json().at(0).toObject();
    QCOMPARE(logger["name"].toString(), QString("Greenhouse"));
    QCOMPARE(logger["samples"].toInt(), 145);
    const Result again = cli({"download", "-o", path, "--verbose"});
    QCOMPARE(again.code, 0);
    QVERIFY2(again.err.contains(": 145 samples: 0 new, 145 duplicate, 0 filled, 0 conflicting\n"),
             again.err.constData());
    QCOMPARE(cli({"download", "-o", path, "--no-archive"}).code, 0);
    const QJsonArray downloads = cli({"archive", "downloads", "--json"}).json();
    QCOMPARE(downloads.size(), 2);
    QCOMPARE(downloads.at(0)["from"]["kind"].toString(), QString("command line"));
    // The logger's clock, read beside the PC's at the end, seven seconds ahead of UTC.
    QCOMPARE(downloads.at(0)["clock"].toObject(), (QJsonObject{{"offsetSeconds", 7}, {"driftSeconds", 7}}));

    // An archive that cannot take the samples: the file is still written, and the run fails.
    const QString corrupt = dir.filePath("corrupt.sqlite");
    writeFile(corrupt, QByteArray(8192, 'x'));
    QFile::remove(path);
    const Result failed = cli({"download", "-o", path, "--archive", corrupt});
    QCOMPARE(failed.code, 1);
    QVERIFY2(oneErrorLine(failed), failed.err.constData());
    QVERIFY(failed.err.contains("not archived"));
    QVERIFY(failed.err.contains(path.toUtf8()));
    QCOMPARE(readDataFile(readFile(path), false, 0).samples.timeStamps.size(), 145);
    QCOMPARE(readFile(corrupt), QByteArray(8192, 'x'));

    // Without DATALOGGER_ARCHIVE the download lands in the user's data folder, readable by the
    // user alone.
    Cli plain;
    QCOMPARE(plain({"download", "-o", path}).code, 0);
    const QString standard = plain.home.filePath("datalogger/archive.sqlite");
    QVERIFY(QFile::exists(standard));
    struct stat status;
    QCOMPARE(stat(QFile::encodeName(standard).constData(), &status), 0);
    QCOMPARE(status.st_mode & 0777, 0600u);
}

// A breach fails the run only once the samples are safe in the file and the archive; an archive
// that cannot take them stays the failure it is, with the breach told all the same.
void CliArchiveTest::breachedDownloadIsArchivedFirst()
{
    QFETCH(QString, engine);
    ScratchArchives archives;
    FRESH_ARCHIVE(archives, engine, location);
    QTemporaryDir dir;
    LoggerFixture bus;
    bus.plugWithTemperatures(1, Now.addSecs(-600), {20, 35, 20});
    Cli cli(locationText(location));
    const QString path = dir.filePath("day.csv");
    const QByteArray breach = "breach: temperature above the high alarm limit 30 °C at 2024-03-01 11:40:00: 35.00 °C\n";

    const Result breached = cli({"download", "-o", path, "--fail-on-breach"});
    QCOMPARE(breached.code, 3);
    QCOMPARE(breached.err, breach);
    QCOMPARE(cli({"archive", "list", "--json"}).json().at(0)["samples"].toInt(), 3);

    const QString corrupt = dir.filePath("corrupt.sqlite");
    writeFile(corrupt, QByteArray(8192, 'x'));
    const Result failed = cli({"download", "-o", path, "--fail-on-breach", "--archive", corrupt});
    QCOMPARE(failed.code, 1);
    QVERIFY2(failed.err.startsWith("datalogger-cli: the samples were not archived"), failed.err.constData());
    QVERIFY2(failed.err.endsWith("\n" + breach), failed.err.constData());
}

// A logger with profiles in the archive is judged by them alone, the alarm limits only without any.
void CliArchiveTest::assignedProfilesJudgeTheDownload()
{
    QFETCH(QString, engine);
    ScratchArchives archives;
    FRESH_ARCHIVE(archives, engine, location);
    QTemporaryDir dir;
    LoggerFixture bus;
    bus.plugWithTemperatures(1, Now.addSecs(-600), {20, 35, 20}); // the alarm limits: 10 and 30 °C
    Cli cli(locationText(location));
    const QString path = dir.filePath("day.csv");
    const QString hot = dir.filePath("hot.json");
    writeFile(hot, R"({"name": "hot", "rules": [{"kind": "single", "comparison": ">", "limit": 34}]})");

    struct Case
    {
        QStringList assigned;
        int code;
        QByteArray told;
    };
    const QList<Case> cases{
        {{}, 3, "breach: temperature above the high alarm limit 30 °C at 2024-03-01 11:40:00: 35.00 °C\n"},
        // Twenty minutes beyond 8 °C: within the hour the rule allows, whatever the alarm limits say.
        {{"refrigerator"}, 0, ""},
        {{"refrigerator", hot},
         3,
         "breach: profile hot: temperature > 34 °C at any reading at 2024-03-01 11:40:00: 35.00 °C\n"},
    };
    for (const Case &c : cases) {
        const QString named = c.assigned.join('+');
        if (!c.assigned.isEmpty()) {
            QStringList set{"archive", "profile", "--logger", "Greenhouse"};
            for (const QString &profile : c.assigned)
                set << "--set" << profile;
            const Result assigned = cli(set);
            QVERIFY2(assigned.code == 0, assigned.err.constData());
        }
        QFile::remove(path);
        const Result r = cli({"download", "-o", path, "--quiet", "--fail-on-breach"});
        QVERIFY2(r.code == c.code, qPrintable(named));
        QCOMPARE(r.err, c.told);
        QCOMPARE(readDataFile(readFile(path), false, 0).samples.timeStamps.size(), 3);
    }
    QCOMPARE(cli({"archive", "list", "--json"}).json().at(0)["samples"].toInt(), 3);
}

void CliArchiveTest::fahrenheitFileOfADownloadIsItsDuplicate_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("model");
    for (const QString &engine : {SQLite, PostgreSQL}) {
        for (int model : {1, 2, 3})
            QTest::addRow("%s, model %d", qPrintable(engine), model) << engine << model;
    }
}

// The file a download in °F was saved to holds the archived readings, printed in °F: importing it
// adds nothing and conflicts with nothing; another reading in it still conflicts.
void CliArchiveTest::fahrenheitFileOfADownloadIsItsDuplicate()
{
    QFETCH(QString, engine);
    QFETCH(int, model);
    ScratchArchives archives;
    FRESH_ARCHIVE(archives, engine, location);
    QTemporaryDir dir;
    LoggerFixture bus;
    bus.plugWithRecording(model, Now.addSecs(-600), 1);
    Cli cli(locationText(location));

    const QString path = dir.filePath("f.csv");
    const Result download = cli({"download", "--fahrenheit", "-o", path});
    QCOMPARE(download.code, 0);
    const DataFileContents file = readDataFile(readFile(path), false, 0);
    QVERIFY(file.configuration.fahrenheit);
    const qsizetype samples = file.samples.timeStamps.size();
    QVERIFY(samples > 100);

    const Result imported = cli({"archive", "import", path});
    QCOMPARE(imported.code, 0);
    QCOMPARE(imported.out,
             (QStringLiteral("%1: %2 samples: 0 new, %2 duplicate, 0 filled, 0 conflicting\n").arg(path).arg(samples))
                 .toUtf8());

    // One reading 0.2 °F warmer, printed as the file prints it.
    QList<QByteArray> lines = readFile(path).split('\n');
    const int row = int(lines.size() - 1 - samples + samples / 2);
    QList<QByteArray> fields = lines[row].split(',');
    fields[7] = dataFileNumber(fields[7].toFloat() + 0.2f).toLatin1();
    lines[row] = fields.join(',');
    const QString changed = dir.filePath("changed.csv");
    writeFile(changed, lines.join('\n'));
    const Result conflicting = cli({"archive", "import", changed});
    QCOMPARE(conflicting.code, 0);
    QVERIFY2(conflicting.out.endsWith(QStringLiteral(": %1 samples: 0 new, %2 duplicate, 0 filled, 1 conflicting\n")
                                          .arg(samples)
                                          .arg(samples - 1)
                                          .toUtf8()),
             conflicting.out.constData());
}

// Longer than the window opens: imported whole, its hash taken over every byte of it.
void CliArchiveTest::importOfAFileBeyondTheWindowsBound()
{
    QFETCH(QString, engine);
    ScratchArchives archives;
    FRESH_ARCHIVE(archives, engine, location);
    QTemporaryDir dir;
    const QString path = dir.filePath("long.csv");
    const int rows = 5000;
    QVector<float> temperatures(rows), humidities(rows);
    for (int i = 0; i < rows; ++i) {
        temperatures[i] = float(i % 300) / 10;
        humidities[i] = float(i % 90);
    }
    // The rows end at the first empty line; blank lines take the file beyond the bound.
    writeFile(path, dataFile(1, "Long", false, Now, temperatures, humidities) + "\r\n");
    QFile padded(path);
    QVERIFY(padded.open(QIODevice::Append));
    const QByteArray blank = QByteArray(1023, ' ') + '\n';
    while (padded.size() <= maxDataFileSize)
        QCOMPARE(padded.write(blank), blank.size());
    padded.close();
    Cli cli(locationText(location));

    const Result imported = cli({"archive", "import", path});
    QCOMPARE(imported.code, 0);
    QCOMPARE(imported.out, (path + ": 5000 samples: 5000 new, 0 duplicate, 0 filled, 0 conflicting\n").toUtf8());
    const QJsonObject download = cli({"archive", "downloads", "--logger", "Long", "--json"}).json().at(0).toObject();
    QCOMPARE(download["from"]["sha256"].toString(),
             QString::fromLatin1(QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex()));

    const QString exported = dir.filePath("history.csv");
    QCOMPARE(cli({"archive", "export", "--logger", "Long", "-o", exported}).code, 0);
    const Result stats = cli({"stats", exported, "--json"});
    QCOMPARE(stats.code, 0);
    QCOMPARE(QJsonDocument::fromJson(stats.out).array().at(0)["rows"].toInt(), rows);
}

void CliArchiveTest::copyBothWaysAndBack()
{
    ScratchArchives archives;
    FRESH_ARCHIVE(archives, PostgreSQL, server);
    const ArchiveLocation pc = archives.fresh(SQLite);
    const ArchiveLocation back = archives.fresh(SQLite);
    Downloads files;
    Cli cli(locationText(pc));
    QCOMPARE(cli({"archive", "import", files.first, files.second}).code, 0);

    const Result up = cli({"archive", "copy", "--to", locationText(server)});
    QCOMPARE(up.code, 0);
    QVERIFY2(up.out.endsWith(": 6 samples: 6 new, 0 duplicate, 0 filled, 0 conflicting\n"), up.out.constData());
    QVERIFY(!up.out.contains("PGPASSWORD"));
    const Result down = cli({"archive", "copy", "--from", locationText(server), "--to", locationText(back)});
    QCOMPARE(down.code, 0);
    // Everything arrived: the samples, each download and each conflict.
    for (const QStringList &command :
         {QStringList{"archive", "export", "--logger", "ColdRoom"}, QStringList{"archive", "list", "--json"},
          QStringList{"archive", "conflicts", "--json"}}) {
        const QByteArray original = cli(command + QStringList{"--archive", locationText(pc)}).out;
        QVERIFY(!original.isEmpty());
        QCOMPARE(cli(command + QStringList{"--archive", locationText(server)}).out, original);
        QCOMPARE(cli(command + QStringList{"--archive", locationText(back)}).out, original);
    }

    // Copying again adds nothing.
    const QByteArray conflicts = cli({"archive", "conflicts", "--archive", locationText(server)}).out;
    const Result twice = cli({"archive", "copy", "--to", locationText(server)});
    QVERIFY2(twice.out.endsWith(": 6 samples: 0 new, 6 duplicate, 0 filled, 0 conflicting\n"), twice.out.constData());
    QCOMPARE(cli({"archive", "conflicts", "--archive", locationText(server)}).out, conflicts);
    QCOMPARE(cli({"archive", "downloads", "--archive", locationText(back)}).out.count('\n'), 2);
}

// Two downloads of "Hot", 10 min apart, two hours between them: 20 min above 30 °C in each.
struct HotDownloads
{
    QTemporaryDir dir;
    QString first = dir.filePath(QStringLiteral("first.csv"));
    QString second = dir.filePath(QStringLiteral("second.csv"));
    QString profile = dir.filePath(QStringLiteral("hot.json"));
    HotDownloads()
    {
        writeFile(first, dataFile(1, "Hot", false, Now, {31, 31, 20, 20}, {50, 50, 50, 50}));
        writeFile(second, dataFile(1, "Hot", false, Now.addSecs(7200), {35, 20, 31, 20}, {50, 50, 50, 50}));
        writeFile(profile, R"({"name": "hot", "rules": [
            {"kind": "cumulative", "comparison": ">", "limit": 30, "minutes": 60},
            {"kind": "cumulative", "comparison": ">", "limit": 30, "minutes": 30}]})");
    }
};

void CliArchiveTest::assignedProfilesJudgeTheHistory()
{
    QFETCH(QString, engine);
    ScratchArchives archives;
    FRESH_ARCHIVE(archives, engine, location);
    HotDownloads files;
    Cli cli(locationText(location));
    QCOMPARE(cli({"archive", "import", files.first, files.second}).code, 0);
    const auto verdicts = [&](const QStringList &extra) {
        const Result r = cli(QStringList{"stats", "--logger", "Hot", "--json"} + extra);
        QStringList names;
        for (const QJsonValue &p : r.json().at(0)["profiles"].toArray())
            names << p["name"].toString() + ' ' + p["verdict"].toString();
        return names;
    };

    // Nothing assigned: no verdict, and --fail-on-breach has nothing to go by.
    QCOMPARE(cli({"archive", "profile", "--logger", "Hot"}).out, QByteArray());
    QCOMPARE(verdicts({}), QStringList());
    QCOMPARE(cli({"stats", "--logger", "Hot", "--fail-on-breach"}).code, 2);

    // Several, kept in order; the file's content is kept, not its path.
    const Result set =
        cli({"archive", "profile", "--logger", "Hot", "--set", "controlled-cold", "--set", files.profile});
    QVERIFY2(set.code == 0, set.err.constData());
    QVERIFY(QFile::remove(files.profile));
    const Result listed = cli({"archive", "profile", "--logger", "Hot"});
    QCOMPARE(listed.code, 0);
    QVERIFY2(listed.out.startsWith("controlled-cold (built in)\n"), listed.out.constData());
    QVERIFY2(listed.out.endsWith("hot (from a file)\n"
                                 "  temperature > 30 °C for 1 h in total\n"
                                 "  temperature > 30 °C for 30 min in total\n"),
             listed.out.constData());
    QCOMPARE(verdicts({}), (QStringList{"controlled-cold fail", "hot fail"}));
    const Result text = cli({"stats", "--logger", "Hot"});
    QVERIFY2(text.out.contains("\nprofile hot: fail\n"), text.out.constData());
    QCOMPARE(cli({"stats", "--logger", "Hot", "--fail-on-breach"}).code, 3);
    const QString svg = files.dir.filePath("report.svg");
    QCOMPARE(cli({"report", "--logger", "Hot", "-o", svg, "--fail-on-breach"}).code, 3);
    QVERIFY(readFile(svg).contains("hot"));
    // --profile overrides the assignment.
    QCOMPARE(verdicts({"--profile", "vaccine-shipping"}), QStringList{"vaccine-shipping pass"});
    QCOMPARE(cli({"stats", "--logger", "Hot", "--profile", "vaccine-shipping", "--fail-on-breach"}).code, 0);

    // --set again replaces; --clear removes.
    QCOMPARE(cli({"archive", "profile", "--logger", "Hot", "--set", "vaccine-shipping"}).code, 0);
    QCOMPARE(verdicts({}), QStringList{"vaccine-shipping pass"});
    QCOMPARE(cli({"archive", "profile", "--logger", "Hot", "--clear"}).code, 0);
    QCOMPARE(verdicts({}), QStringList());

    // A wrong profile or logger changes nothing and says so in one line.
    QCOMPARE(cli({"archive", "profile", "--logger", "Hot", "--set", "vaccine-shipping"}).code, 0);
    writeFile(files.profile, "{\"name\": \"broken\"}");
    for (const QStringList &wrong : {QStringList{"--logger", "Hot", "--set", files.profile},
                                     QStringList{"--logger", "Hot", "--set", "no-such-profile"},
                                     QStringList{"--logger", "Nobody", "--set", "vaccine-shipping"},
                                     QStringList{"--logger", "Hot", "--set", "vaccine-shipping", "--clear"}}) {
        const Result r = cli(QStringList{"archive", "profile"} + wrong);
        QVERIFY2(r.code == 1 || r.code == 2, r.err.constData());
        QVERIFY2(oneErrorLine(r), r.err.constData());
    }
    QCOMPARE(verdicts({}), QStringList{"vaccine-shipping pass"});

    // The window's call: each profile with its text.
    QString error;
    std::unique_ptr<Archive> archive = Archive::open(location, &error);
    QVERIFY2(archive, qPrintable(error));
    RangeQuery hot;
    hot.loggerName = QStringLiteral("Hot");
    const ArchiveList<AssignedProfile> assigned = archive->assignedProfiles(hot);
    QVERIFY(assigned.ok());
    QCOMPARE(assigned.items.size(), 1);
    QCOMPARE(assigned.items.at(0).profile.name, QStringLiteral("vaccine-shipping"));
    QCOMPARE(assigned.items.at(0).text, QStringLiteral("vaccine-shipping"));
}

void CliArchiveTest::budgetOverTheWholeHistory()
{
    QFETCH(QString, engine);
    ScratchArchives archives;
    FRESH_ARCHIVE(archives, engine, location);
    HotDownloads files;
    Cli cli(locationText(location));
    QCOMPARE(cli({"archive", "import", files.first, files.second}).code, 0);
    const auto budget = [&](const QStringList &extra) {
        const Result r = cli(QStringList{"stats", "--logger", "Hot", "--json", "--budget"} + extra);
        QStringList figures;
        for (const QJsonValue &p : r.json().at(0)["profiles"].toArray()) {
            for (const QJsonValue &b : p["budget"].toArray())
                figures << QStringLiteral("%1 %2").arg(b["usedSeconds"].toInt()).arg(b["leftSeconds"].toInt());
        }
        return figures;
    };
    // 20 min beyond in each download: 40 min of the hour used, the half hour overspent but not below 0;
    // the range shown (--to) does not bound the budget, --since does.
    QCOMPARE(budget({"--profile", files.profile}), (QStringList{"2400 1200", "2400 0"}));
    QCOMPARE(budget({"--profile", files.profile, "--to", "2024-03-01 12:30:00"}), (QStringList{"2400 1200", "2400 0"}));
    QCOMPARE(budget({"--profile", files.profile, "--since", "2024-03-01 13:00:00"}),
             (QStringList{"1200 2400", "1200 600"}));
    // Only cumulative rules have a budget; an assigned profile has one too.
    QCOMPARE(budget({"--profile", "refrigerator"}), QStringList());
    QCOMPARE(cli({"archive", "profile", "--logger", "Hot", "--set", files.profile}).code, 0);
    QCOMPARE(budget({}), (QStringList{"2400 1200", "2400 0"}));
    const Result text = cli({"stats", "--logger", "Hot", "--budget"});
    QVERIFY2(text.out.contains("  budget  temperature > 30 °C for 1 h in total: used 00:40:00, left 00:20:00\n"),
             text.out.constData());

    QCOMPARE(cli({"archive", "profile", "--logger", "Hot", "--clear"}).code, 0);
    const Result nothing = cli({"stats", "--logger", "Hot", "--budget"});
    QCOMPARE(nothing.code, 2);
    QVERIFY2(oneErrorLine(nothing), nothing.err.constData());
}

void CliArchiveTest::siteSummaryOfSeveralLoggers()
{
    QFETCH(QString, engine);
    ScratchArchives archives;
    FRESH_ARCHIVE(archives, engine, location);
    QTemporaryDir dir;
    Cli cli(locationText(location));
    // A and B tie for the highest and for the lowest mean; C is the coldest by its lowest and the
    // hottest by its mean; D has no temperature at all; E stands at another site.
    const struct
    {
        const char *name;
        int model;
        QVector<float> temperatures;
        const char *site;
    } loggers[] = {
        {"B", 1, {4, 8, 4, 4}, "Store"}, {"A", 1, {3, 8, 5, 4}, "Store"}, {"C", 1, {1, 7, 7, 7}, "Store"},
        {"D", 2, {None, None}, "Store"}, {"E", 2, {30, 31}, "Other"},
    };
    for (const auto &logger : loggers) {
        const QString path = dir.filePath(QString(logger.name) + ".csv");
        writeFile(path, dataFile(logger.model, logger.name, false, Now, logger.temperatures, {50, 50, 50, 50}));
        QCOMPARE(cli({"archive", "import", "--site", logger.site, path}).code, 0);
    }
    QCOMPARE(cli({"archive", "profile", "--logger", "A", "--site", "Store", "--set", "refrigerator"}).code, 0);

    const Result all = cli({"stats", "--site", "Store", "--all", "--json", "--high", "7.5"});
    QVERIFY2(all.code == 0, all.err.constData());
    const QJsonObject site = QJsonDocument::fromJson(all.out).object();
    QStringList names;
    for (const QJsonValue &logger : site["loggers"].toArray()) {
        names << logger["logger"].toString();
        // Each logger's figures are those of stats of it alone.
        const Result alone =
            cli({"stats", "--logger", logger["logger"].toString(), "--site", "Store", "--json", "--high", "7.5"});
        QCOMPARE(alone.code, 0);
        const QJsonObject own = alone.json().at(0).toObject();
        QCOMPARE(logger["channels"].toObject(), own["channels"].toObject());
        QCOMPARE(logger["profiles"].toArray(), own["profiles"].toArray());
        QCOMPARE(logger["rows"].toInt(), own["rows"].toInt());
    }
    QCOMPARE(names, (QStringList{"A", "B", "C", "D"}));
    const auto extreme = [&](const char *which, const char *by) {
        const QJsonValue e = site[which][by];
        return QStringLiteral("%1 %2").arg(e["loggers"].toVariant().toStringList().join(','),
                                           QString::number(e["value"].toDouble()));
    };
    QCOMPARE(extreme("hottest", "byHighest"), QString("A,B 8"));
    QCOMPARE(extreme("coldest", "byLowest"), QString("C 1"));
    QCOMPARE(extreme("hottest", "byMean"), QString("C 5.5"));
    QCOMPARE(extreme("coldest", "byMean"), QString("A,B 5"));
    QCOMPARE(site["withoutValues"].toVariant().toStringList(), QStringList{"D"});
    QCOMPARE(site["loggers"][0]["profiles"][0]["name"].toString(), QString("refrigerator"));

    // The text: one row per logger, the same figures, and the choice said in words.
    const Result text = cli({"stats", "--logger", "C", "--logger", "D", "--site", "Store"});
    QVERIFY2(text.code == 0, text.err.constData());
    QVERIFY2(text.out.startsWith("site \"Store\": 2 loggers, the whole history, temperature in °C\n"),
             text.out.constData());
    QVERIFY2(text.out.contains("\n  C             4    1.00     7.00  5.50  5.86      -      -  -  "),
             text.out.constData());
    QVERIFY2(text.out.contains("\nhottest by highest: C (7.00 °C)\ncoldest by lowest: C (1.00 °C)\n"),
             text.out.constData());
    QVERIFY2(text.out.endsWith("\nwithout temperatures, left out of the hottest and the coldest: D\n"),
             text.out.constData());

    // A range narrows every logger alike; --profile judges every one of them.
    const Result range = cli({"stats", "--all", "--site", "Store", "--to", "2024-03-01 12:00:00", "--json"});
    const QJsonObject ranged = QJsonDocument::fromJson(range.out).object();
    QCOMPARE(ranged["hottest"].toObject()["byHighest"].toObject()["loggers"].toVariant().toStringList(),
             QStringList{"B"});
    const QString warm = dir.filePath("warm.json");
    writeFile(warm,
              R"({"name": "warm", "rules": [{"kind": "single", "comparison": ">", "limit": 7.5, "minutes": 0}]})");
    QCOMPARE(cli({"stats", "--all", "--site", "Store", "--profile", warm, "--fail-on-breach"}).code, 3);
    QCOMPARE(cli({"stats", "--all", "--site", "Store", "--profile", "refrigerator", "--fail-on-breach"}).code, 0);

    const QString pdf = dir.filePath("map.pdf");
    const Result report = cli({"report", "--all", "--site", "Store", "-o", pdf});
    QVERIFY2(report.code == 0, report.err.constData());
    QVERIFY(readFile(pdf).startsWith("%PDF"));

    // Wrong choices say so in one line and write nothing.
    for (const QStringList &wrong :
         {QStringList{"stats", "--all", "--logger", "A"}, QStringList{"stats", "--all", "--budget"},
          QStringList{"stats", dir.filePath("A.csv"), "--all"},
          QStringList{"report", "--all", "--site", "Store", "-o", pdf + ".txt"},
          QStringList{"stats", "--all", "--site", "Nowhere"},
          QStringList{"stats", "--logger", "A", "--logger", "Nobody", "--site", "Store"},
          QStringList{"report", "--all", "--site", "Nowhere", "-o", pdf + ".svg"}}) {
        const Result r = cli(wrong);
        QVERIFY2(r.code == 1 || r.code == 2, qPrintable(wrong.join(' ')));
        QVERIFY2(oneErrorLine(r), r.err.constData());
        QCOMPARE(r.out, QByteArray());
    }
    QVERIFY(!QFile::exists(pdf + ".svg"));
}

void CliArchiveTest::copyKeepsAssignedProfiles()
{
    ScratchArchives archives;
    FRESH_ARCHIVE(archives, PostgreSQL, server);
    const ArchiveLocation pc = archives.fresh(SQLite);
    const ArchiveLocation back = archives.fresh(SQLite);
    HotDownloads files;
    Cli cli(locationText(pc));
    QCOMPARE(cli({"archive", "import", files.first, files.second}).code, 0);
    QCOMPARE(cli({"archive", "profile", "--logger", "Hot", "--set", files.profile, "--set", "vaccine-shipping"}).code,
             0);
    const QByteArray assigned = cli({"archive", "profile", "--logger", "Hot"}).out;
    QVERIFY(assigned.contains("hot (from a file)"));
    QCOMPARE(cli({"archive", "copy", "--to", locationText(server)}).code, 0);
    QCOMPARE(cli({"archive", "copy", "--from", locationText(server), "--to", locationText(back)}).code, 0);
    QCOMPARE(cli({"archive", "profile", "--logger", "Hot", "--archive", locationText(server)}).out, assigned);
    QCOMPARE(cli({"archive", "profile", "--logger", "Hot", "--archive", locationText(back)}).out, assigned);
}

void CliArchiveTest::verifyAndAuditTrail()
{
    QFETCH(QString, engine);
    ScratchArchives archives;
    FRESH_ARCHIVE(archives, engine, location);
    Downloads files;
    Cli cli(locationText(location));
    QCOMPARE(cli({"archive", "import", files.first, files.second}).code, 0);
    const Result intact = cli({"archive", "verify"});
    QCOMPARE(intact.code, 0);
    QCOMPARE(intact.out, QByteArray("intact: 3 events, 6 samples\n"));

    const QJsonArray trail = cli({"archive", "audit", "--json"}).json();
    QCOMPARE(trail.size(), 3);
    QCOMPARE(trail.at(0)["kind"].toString(), QString("migration"));
    const QJsonObject second = trail.at(2).toObject();
    QCOMPARE(second["kind"].toString(), QString("import"));
    QCOMPARE(second["sequence"].toInt(), 3);
    QCOMPARE(second["utc"].toString(), QString("2024-03-01T12:00:00Z"));
    QVERIFY(!second["user"].toString().isEmpty());
    QCOMPARE(second["role"].toString(), engine == PostgreSQL ? location.user : QString());
    QCOMPARE(second["details"]["file_sha256"].toString(),
             QString::fromLatin1(QCryptographicHash::hash(readFile(files.second), QCryptographicHash::Sha256).toHex()));
    QCOMPARE(second["details"]["added"].toInt(), 2);
    QCOMPARE(second["details"]["filled"].toInt(), 1);
    QCOMPARE(second["details"]["samples"].toInt(), 3); // two added, one filled
    QCOMPARE(second["details"]["samples_sha256"].toString().size(), 64);
    QVERIFY(!second["details"].toObject().contains("seals"));
    QCOMPARE(second["hash"].toString().size(), 64);
    QCOMPARE(cli({"archive", "audit"}).out.count('\n'), 3);
    QCOMPARE(cli({"archive", "audit", "--logger", "ColdRoom"}).out.count('\n'), 2);
    QCOMPARE(cli({"archive", "audit", "--to", "2024-03-01"}).out.count('\n'), 3);
    QVERIFY(cli({"archive", "audit", "--from", "2024-03-02"}).out.isEmpty());
    QCOMPARE(cli({"archive", "audit", "--from", "yesterday"}).code, 2);

    // Changed in the database itself: named, exit status 1.
    QCOMPARE(selectRows(location, "UPDATE sample SET temperature = temperature + 1"
                                  " WHERE time_stamp = (SELECT MIN(time_stamp) FROM sample)"),
             QStringList());
    const Result changed = cli({"archive", "verify"});
    QCOMPARE(changed.code, 1);
    QCOMPARE(changed.out, QByteArray("sample ColdRoom 2024-03-01 12:00:00 changed after download #1\n"));
    QCOMPARE(cli({"archive", "verify", "--logger", "Elsewhere"}).code, 0);
}

// A model 2 logger at 10 min with its high limit at 25 °C: above it from 12:20 to 12:40.
Configuration freezerConfiguration(const QString &name)
{
    Configuration c;
    initialiseConfiguration(c, 2);
    c.deviceId = name;
    c.loggingInterval = 4;
    c.temperatureAlarmThresholdHigh = 81 - 25;
    return c;
}

LoggedData freezerSamples()
{
    LoggedData data;
    const QVector<float> values{20, 21, 30, 31, 20, 20};
    for (int i = 0; i < values.size(); ++i)
        data.appendSample(sampleDateTime(2024, 3, 1, 12, 0, 0).addSecs(600 * i), values.at(i), None, None);
    return data;
}

QByteArray freezerFile(const QString &name)
{
    const LoggedData data = freezerSamples();
    return writeDataFile(2, freezerConfiguration(name), data.timeStamps(), data.temperatures(), {}, {});
}

QString accountName()
{
    const passwd *entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

void CliArchiveTest::signatureInStatsAndReport()
{
    QFETCH(QString, engine);
    ScratchArchives archives;
    FRESH_ARCHIVE(archives, engine, location);
    Downloads files;
    Cli cli(locationText(location));
    QCOMPARE(cli({"archive", "import", files.first, files.second}).code, 0);
    pinPcTime(Now.addDays(1).addSecs(130));

    const QString line =
        QStringLiteral("Approved by Dana Reyes (%1) on 2024-03-02 12:02 UTC: released").arg(accountName());
    const Result sign = cli({"archive", "sign", "--logger", "ColdRoom", "--to", "2024-03-01 12:30:00", "--meaning",
                             "approved", "--comment", "released", "--name", "Dana Reyes"});
    QCOMPARE(sign.code, 0);
    QVERIFY2(sign.out.startsWith(line.toUtf8() + "\n  4 samples from 2024-03-01 12:00:00 to 2024-03-01 12:30:00"),
             sign.out.constData());

    // The event holds what was signed; the digest is that of the range's samples.
    const QJsonArray trail = cli({"archive", "audit", "--json"}).json();
    const QJsonObject details = trail.last()["details"].toObject();
    QCOMPARE(trail.last()["kind"].toString(), QString("signature"));
    QCOMPARE(details["meaning"].toString(), QString("approved"));
    QCOMPARE(details["name"].toString(), QString("Dana Reyes"));
    QCOMPARE(details["signed_samples"].toInt(), 4);
    std::unique_ptr<Archive> archive = Archive::open(location, static_cast<QString *>(nullptr));
    QVERIFY(archive);
    RangeQuery signedRange;
    signedRange.loggerName = "ColdRoom";
    signedRange.to = sampleDateTime(2024, 3, 1, 12, 30, 0);
    QCOMPARE(details["samples_digest"].toString(), samplesDigest(archive->range(signedRange).data));
    archive.reset();
    QCOMPARE(cli({"archive", "verify"}).code, 0);

    const Result text = cli({"stats", "--logger", "ColdRoom"});
    QVERIFY2(text.out.contains("\nrecord of review\n  " + line.toUtf8() + "\n"), text.out.constData());
    const QJsonObject json = cli({"stats", "--logger", "ColdRoom", "--json"}).json().at(0).toObject();
    QCOMPARE(json["signatures"].toArray().size(), 1);
    QCOMPARE(json["signatures"][0]["broken"].toBool(), false);
    QCOMPARE(json["signatures"][0]["text"].toString(), line);
    // A range after the signed samples holds none of them.
    QVERIFY(!cli({"stats", "--logger", "ColdRoom", "--from", "2024-03-01 12:40:00"}).out.contains("record of review"));
    const QString pdf = files.dir.filePath("signed.pdf");
    QCOMPARE(cli({"report", "--logger", "ColdRoom", "-o", pdf}).code, 0);

    // A signed sample altered in the database itself: the signature is broken.
    QCOMPARE(selectRows(location, "UPDATE sample SET temperature = temperature + 1"
                                  " WHERE time_stamp = (SELECT MIN(time_stamp) FROM sample)"),
             QStringList());
    const Result broken = cli({"stats", "--logger", "ColdRoom"});
    QVERIFY2(broken.out.contains(line.toUtf8()
                                 + " (broken: the signed samples 2024-03-01 12:00:00 to 2024-03-01 "
                                   "12:30:00 changed since)\n"),
             broken.out.constData());
    QCOMPARE(cli({"stats", "--logger", "ColdRoom", "--json"}).json().at(0)["signatures"][0]["broken"].toBool(), true);

    // What cannot be signed.
    const Result empty =
        cli({"archive", "sign", "--logger", "ColdRoom", "--from", "2025-01-01", "--meaning", "reviewed"});
    QCOMPARE(empty.code, 1);
    QCOMPARE(empty.err, QByteArray("datalogger-cli: the range holds no samples to sign\n"));
    QCOMPARE(cli({"archive", "sign", "--logger", "ColdRoom", "--meaning", "liked"}).code, 2);
    QCOMPARE(cli({"archive", "sign", "--logger", "ColdRoom"}).code, 2);
    QCOMPARE(cli({"archive", "sign", "--meaning", "reviewed"}).code, 2);
    QCOMPARE(cli({"archive", "sign", "--logger", "Nobody", "--meaning", "reviewed"}).code, 1);
}

void CliArchiveTest::acknowledgeNeedsACommentAndAnExcursion()
{
    QFETCH(QString, engine);
    ScratchArchives archives;
    FRESH_ARCHIVE(archives, engine, location);
    QTemporaryDir dir;
    const QString file = dir.filePath("freezer.csv");
    writeFile(file, freezerFile("Freezer"));
    Cli cli(locationText(location));
    QCOMPARE(cli({"archive", "import", file}).code, 0);
    const int events = cli({"archive", "audit", "--json"}).json().size();

    const Result noComment = cli({"archive", "acknowledge", "--logger", "Freezer", "--at", "2024-03-01 12:30:00"});
    QCOMPARE(noComment.code, 2);
    QVERIFY2(noComment.err.contains("needs --comment TEXT"), noComment.err.constData());
    QCOMPARE(
        cli({"archive", "acknowledge", "--logger", "Freezer", "--at", "2024-03-01 12:30:00", "--comment", "  "}).code,
        2);
    const Result outside =
        cli({"archive", "acknowledge", "--logger", "Freezer", "--at", "2024-03-01 12:10:00", "--comment", "door"});
    QCOMPARE(outside.code, 1);
    QCOMPARE(outside.err, QByteArray("datalogger-cli: 2024-03-01 12:10:00 is not inside an excursion of Freezer "
                                     "beyond its alarm limits\n"));
    QCOMPARE(cli({"archive", "audit", "--json"}).json().size(), events);

    const QString line =
        QStringLiteral("temperature above from 2024-03-01 12:20:00 to 2024-03-01 12:40:00 acknowledged by Dana Reyes "
                       "(%1) on 2024-03-01 12:00 UTC: door left open during the delivery")
            .arg(accountName());
    const Result done = cli({"archive", "acknowledge", "--logger", "Freezer", "--at", "2024-03-01 12:35:00",
                             "--comment", "door left open during the delivery", "--name", "Dana Reyes"});
    QCOMPARE(done.code, 0);
    QCOMPARE(done.out, line.toUtf8() + "\n");
    const QJsonObject event = cli({"archive", "audit", "--json"}).json().last().toObject();
    QCOMPARE(event["kind"].toString(), QString("acknowledgement"));
    QCOMPARE(event["details"]["start"].toString(), QString("2024-03-01T12:20:00"));
    QCOMPARE(event["details"]["end"].toString(), QString("2024-03-01T12:40:00"));

    const Result text = cli({"stats", "--logger", "Freezer"});
    QVERIFY2(text.out.contains("\nrecord of review\n  " + line.toUtf8() + "\n"), text.out.constData());
    const QJsonObject json = cli({"stats", "--logger", "Freezer", "--json"}).json().at(0).toObject();
    QCOMPARE(json["acknowledgements"][0]["comment"].toString(), QString("door left open during the delivery"));
    QCOMPARE(json["acknowledgements"][0]["start"].toString(), QString("2024-03-01 12:20:00"));
    QCOMPARE(cli({"report", "--logger", "Freezer", "-o", dir.filePath("acknowledged.pdf")}).code, 0);
}

void CliArchiveTest::clockDriftOverAMinuteIsNamed()
{
    QFETCH(QString, engine);
    ScratchArchives archives;
    FRESH_ARCHIVE(archives, engine, location);
    // Each logger read at its last sample, its clock that far from the PC's, set an hour ahead (a zone).
    const struct
    {
        const char *name;
        int drift;
    } loggers[] = {{"Fast", 130}, {"Close", 45}, {"Slow", -61}};
    {
        std::unique_ptr<Archive> archive = Archive::open(location, static_cast<QString *>(nullptr));
        QVERIFY(archive);
        for (const auto &logger : loggers) {
            const LoggedData data = freezerSamples();
            Provenance provenance;
            provenance.kind = ProvenanceKind::CommandLineDownload;
            provenance.clock.loggerTime = data.timeStamps().last();
            provenance.clock.pcTime = QDateTime(Now.date(), Now.time(), Qt::UTC).addSecs(50 * 60 - 3600 - logger.drift);
            QVERIFY(archive->importDataSet(2, logger.name, data, freezerConfiguration(logger.name), provenance).ok());
        }
    }
    Cli cli(locationText(location));
    const QJsonArray trail = cli({"archive", "audit", "--json"}).json();
    QCOMPARE(trail.last()["details"]["clock_drift"].toInt(), -61);
    QCOMPARE(trail.last()["details"]["clock_offset"].toInt(), 3600 - 61);

    const QByteArray fast = cli({"stats", "--logger", "Fast"}).out;
    QVERIFY2(fast.contains("\n  The logger's clock was 2 min 10 s ahead of the PC's at the download of "
                           "2024-03-01 12:00 UTC\n"),
             fast.constData());
    QVERIFY(!cli({"stats", "--logger", "Close"}).out.contains("record of review"));
    QVERIFY(cli({"stats", "--logger", "Close", "--json"}).json().at(0)["clockDrifts"].toArray().isEmpty());
    const QJsonObject slow = cli({"stats", "--logger", "Slow", "--json"}).json().at(0).toObject();
    QCOMPARE(slow["clockDrifts"][0]["seconds"].toInt(), -61);
    QCOMPARE(slow["clockDrifts"][0]["text"].toString(),
             QString("The logger's clock was 1 min 1 s behind the PC's at the download of 2024-03-01 12:00 UTC"));
}

void CliArchiveTest::reportsAndExportsVerified()
{
    QFETCH(QString, engine);
    ScratchArchives archives;
    FRESH_ARCHIVE(archives, engine, location);
    Downloads files;
    Cli cli(locationText(location));
    QCOMPARE(cli({"archive", "import", files.first, files.second}).code, 0);
    const QString whole = files.dir.filePath("whole.pdf");
    const QString part = files.dir.filePath("part.pdf");
    const QString exported = files.dir.filePath("history.csv");
    QCOMPARE(cli({"report", "--logger", "ColdRoom", "-o", whole}).code, 0);
    QCOMPARE(cli({"report", "--logger", "ColdRoom", "--to", "2024-03-01 12:10:00", "-o", part}).code, 0);
    QCOMPARE(cli({"archive", "export", "--logger", "ColdRoom", "-o", exported}).code, 0);
    const QTemporaryDir keys;
    const SigningTesting::IdentityFiles identity = SigningTesting::writeIdentity(keys, SigningTesting::KeyType::Ec);
    const QString signedReport = files.dir.filePath("signed.pdf");
    const Result signing = cli({"report", "--logger", "ColdRoom", "-o", signedReport, "--sign-key", identity.key,
                                "--sign-cert", identity.certificate});
    QCOMPARE(signing.code, 0);

    // Each file is an event of the trail, with what it covers and the event it was made from.
    const QJsonArray trail = cli({"archive", "audit", "--json"}).json();
    QCOMPARE(trail.size(), 7);
    const QJsonObject report = trail.at(3)["details"].toObject();
    QCOMPARE(trail.at(3)["kind"].toString(), QString("report"));
    QCOMPARE(report["file"].toString(), QString("whole.pdf"));
    QCOMPARE(report["sha256"].toString(),
             QString::fromLatin1(QCryptographicHash::hash(readFile(whole), QCryptographicHash::Sha256).toHex()));
    QCOMPARE(report["logger"].toString(), QString("ColdRoom"));
    QCOMPARE(report["from"].toString(), QString("2024-03-01 12:00:00"));
    QCOMPARE(report["to"].toString(), QString("2024-03-01 12:50:00"));
    QCOMPARE(report["samples"].toInt(), 6);
    QCOMPARE(report["made_from"].toInt(), 3);
    QCOMPARE(report["made_from_hash"].toString(), trail.at(2)["hash"].toString());
    QCOMPARE(trail.at(4)["details"]["samples"].toInt(), 2);
    QCOMPARE(trail.at(5)["kind"].toString(), QString("export"));
    QCOMPARE(trail.at(5)["details"]["samples_sha256"].toString(), report["samples_sha256"].toString());
    QCOMPARE(trail.at(6)["details"]["sha256"].toString(),
             QString::fromLatin1(QCryptographicHash::hash(readFile(signedReport), QCryptographicHash::Sha256).toHex()));
    // The page states its samples' digest and the event; the chain still verifies.
    QCOMPARE(cli({"archive", "verify"}).code, 0);

    for (const QString &path : {whole, part, exported, signedReport}) {
        const Result verified = cli({"verify", path});
        QVERIFY2(verified.code == 0, verified.out.constData());
        QVERIFY2(verified.out.endsWith(", its samples unchanged\n"), verified.out.constData());
    }
    const Result verified = cli({"verify", whole});
    QVERIFY2(verified.out.startsWith("whole.pdf: made on 2024-03-01 12:00:00 UTC from ColdRoom 2024-03-01 12:00:00 to "
                                     "2024-03-01 12:50:00 (archive event #3) by "),
             verified.out.constData());

    // One byte of the file changed: it is no report the archive recorded.
    QByteArray bytes = readFile(signedReport);
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x01);
    const QString altered = files.dir.filePath("altered.pdf");
    writeFile(altered, bytes);
    const Result changedFile = cli({"verify", altered});
    QCOMPARE(changedFile.code, 1);
    QVERIFY2(changedFile.out.startsWith("altered.pdf changed: its SHA-256 matches no report recorded in "),
             changedFile.out.constData());

    // The latest sample altered: the reports that cover it fail, the one of the first two does not.
    QCOMPARE(selectRows(location, "UPDATE sample SET temperature = temperature + 1"
                                  " WHERE time_stamp = (SELECT MAX(time_stamp) FROM sample)"),
             QStringList());
    const Result changedSamples = cli({"verify", whole});
    QCOMPARE(changedSamples.code, 1);
    QVERIFY2(changedSamples.out.contains(", but its samples changed since: 6 samples now, SHA-256 "),
             changedSamples.out.constData());
    QCOMPARE(cli({"verify", exported}).code, 1);
    QCOMPARE(cli({"verify", signedReport}).code, 1);
    QCOMPARE(cli({"verify", part}).code, 0);
    // An event before the report's record changed: the record is no longer vouched for.
    QCOMPARE(selectRows(location, "UPDATE audit_event SET os_user = 'someone' WHERE seq = 1"), QStringList());
    const Result brokenTrail = cli({"verify", part});
    QCOMPARE(brokenTrail.code, 1);
    QVERIFY2(brokenTrail.out.endsWith(", but the archive's trail is broken at event #1 ('archive verify' says more)\n"),
             brokenTrail.out.constData());

    // A file recorded without an archive event behind it (the window's report of a data file): only
    // the file itself is checked.
    {
        QString error;
        const std::unique_ptr<Archive> archive = Archive::open(location, &error);
        QVERIFY2(archive, qPrintable(error));
        WrittenFile file;
        file.path = files.first;
        file.loggerName = QStringLiteral("ColdRoom");
        QVERIFY(!archive->recordWrittenFile(QStringLiteral("report"), file).isError());
    }
    const Result notFromTheArchive = cli({"verify", files.first});
    QCOMPARE(notFromTheArchive.code, 0);
    QVERIFY2(notFromTheArchive.out.endsWith(", not from the archive: the file as recorded\n"),
             notFromTheArchive.out.constData());

    const Result missing = cli({"verify", files.dir.filePath("none.pdf")});
    QCOMPARE(missing.code, 1);
    QVERIFY2(oneErrorLine(missing), missing.err.constData());
    QCOMPARE(cli({"verify"}).code, 2);
}

// A report of several loggers is one event listing each logger's range and digest, each checked again.
void CliArchiveTest::mappingReportsVerified()
{
    QFETCH(QString, engine);
    ScratchArchives archives;
    FRESH_ARCHIVE(archives, engine, location);
    QTemporaryDir dir;
    Cli cli(locationText(location));
    for (const char *name : {"A", "B", "C"}) {
        const QString path = dir.filePath(QString(name) + ".csv");
        const float first = float(name[0] - 'A');
        writeFile(path, dataFile(1, name, false, Now, {first, 5, 6, 7}, {50, 50, 50, 50}));
        QCOMPARE(cli({"archive", "import", "--site", "Store", path}).code, 0);
    }
    const QString map = dir.filePath("map.pdf");
    const QString pair = dir.filePath("pair.pdf");
    const QString single = dir.filePath("B.pdf");
    QCOMPARE(cli({"report", "--all", "--site", "Store", "-o", map}).code, 0);
    QCOMPARE(cli({"report", "--logger", "A", "--logger", "C", "--site", "Store", "-o", pair}).code, 0);
    QCOMPARE(cli({"report", "--logger", "B", "--site", "Store", "-o", single}).code, 0);

    const QJsonArray trail = cli({"archive", "audit", "--json"}).json();
    const QJsonObject mapped = trail.at(trail.size() - 3).toObject();
    QCOMPARE(mapped["kind"].toString(), QString("report"));
    const QJsonObject details = mapped["details"].toObject();
    QCOMPARE(details["file"].toString(), QString("map.pdf"));
    QCOMPARE(details["sha256"].toString(),
             QString::fromLatin1(QCryptographicHash::hash(readFile(map), QCryptographicHash::Sha256).toHex()));
    QCOMPARE(details["made_from"].toInt(), trail.at(trail.size() - 4)["sequence"].toInt());
    QCOMPARE(details["made_from_hash"].toString(), trail.at(trail.size() - 4)["hash"].toString());
    const QJsonArray ranges = details["loggers"].toArray();
    QCOMPARE(ranges.size(), 3);
    QStringList names;
    for (const QJsonValue &range : ranges) {
        names << range["logger"].toString();
        QCOMPARE(range["site"].toString(), QString("Store"));
        QCOMPARE(range["samples"].toInt(), 4);
    }
    QCOMPARE(names, QStringList({"A", "B", "C"}));
    // Each logger's digest is the one its own report states.
    QCOMPARE(ranges.at(1)["samples_sha256"].toString(), trail.last()["details"]["samples_sha256"].toString());
    QVERIFY(ranges.at(0)["samples_sha256"] != ranges.at(1)["samples_sha256"]);

    const Result verified = cli({"verify", map});
    QVERIFY2(verified.code == 0, verified.out.constData());
    QVERIFY2(QRegularExpression("^map.pdf: made on .* UTC from A \\S+ \\S+ to \\S+ \\S+, B .*, C .* \\(archive event "
                                "#\\d+\\) by .*, its samples unchanged\n$")
                 .match(QString::fromUtf8(verified.out))
                 .hasMatch(),
             verified.out.constData());
    QCOMPARE(cli({"verify", pair}).code, 0);

    // One byte of the file changed: it is no report the archive recorded.
    QByteArray bytes = readFile(map);
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x01);
    const QString altered = dir.filePath("altered.pdf");
    writeFile(altered, bytes);
    const Result changedFile = cli({"verify", altered});
    QCOMPARE(changedFile.code, 1);
    QVERIFY2(changedFile.out.startsWith("altered.pdf changed: its SHA-256 matches no report recorded in "),
             changedFile.out.constData());

    // A sample of B altered: the reports that cover B fail and name it; the one of A and C holds.
    QCOMPARE(selectRows(location, "UPDATE sample SET temperature = temperature + 1 WHERE download_id = 2"
                                  " AND time_stamp = (SELECT MAX(time_stamp) FROM sample WHERE download_id = 2)"),
             QStringList());
    const Result changedSamples = cli({"verify", map});
    QCOMPARE(changedSamples.code, 1);
    QVERIFY2(changedSamples.out.contains(", but the samples of B changed since: 4 samples now, SHA-256 "),
             changedSamples.out.constData());
    QVERIFY2(!changedSamples.out.contains("samples of A") && !changedSamples.out.contains("samples of C"),
             changedSamples.out.constData());
    QCOMPARE(cli({"verify", single}).code, 1);
    QCOMPARE(cli({"verify", pair}).code, 0);
}

void CliArchiveTest::profileAssignmentsInTheTrail()
{
    QFETCH(QString, engine);
    ScratchArchives archives;
    FRESH_ARCHIVE(archives, engine, location);
    Downloads files;
    Cli cli(locationText(location));
    QCOMPARE(cli({"archive", "import", files.first}).code, 0);
    QCOMPARE(cli({"archive", "profile", "--logger", "ColdRoom", "--set", "refrigerator"}).code, 0);
    QCOMPARE(cli({"archive", "profile", "--logger", "ColdRoom", "--clear"}).code, 0);
    // A refused assignment changes nothing and records nothing.
    QCOMPARE(cli({"archive", "profile", "--logger", "Nobody", "--set", "refrigerator"}).code, 1);
    const QJsonArray trail = cli({"archive", "audit", "--logger", "ColdRoom", "--json"}).json();
    QCOMPARE(trail.size(), 3);
    QCOMPARE(trail.at(1)["kind"].toString(), QString("profile"));
    QCOMPARE(trail.at(1)["details"]["model"].toInt(), 1);
    QCOMPARE(trail.at(1)["details"]["profiles"], QJsonValue(QJsonArray{QJsonObject{{"name", "refrigerator"}}}));
    QCOMPARE(trail.at(2)["details"]["profiles"], QJsonValue(QJsonArray()));
    QCOMPARE(cli({"archive", "verify"}).code, 0);
}

void CliArchiveTest::readerRoleRefusedAnImport()
{
    ScratchArchives archives;
    FRESH_ARCHIVE(archives, PostgreSQL, location);
    Downloads files;
    Cli writer(locationText(location));
    QCOMPARE(writer({"archive", "import", files.first}).code, 0);

    const QString role = QStringLiteral("reader_%1").arg(QCoreApplication::applicationPid());
    QString error;
    QVERIFY2(runAsSuperuser(location.database,
                            {"CREATE ROLE " + role + " LOGIN", "GRANT USAGE ON SCHEMA public TO " + role,
                             "GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + role},
                            &error),
             qPrintable(error));
    ArchiveLocation asReader = location;
    asReader.user = role;
    Cli reader(locationText(asReader));
    const Result refused = reader({"archive", "import", files.second});
    QCOMPARE(refused.code, 1);
    QVERIFY2(oneErrorLine(refused), refused.err.constData());
    QVERIFY2(refused.err.contains("may not"), refused.err.constData());
    QVERIFY(refused.out.isEmpty());
    // Reading is what the role is for.
    const Result list = reader({"archive", "list"});
    QCOMPARE(list.code, 0);
    QVERIFY(list.out.contains(", 4 samples, 1 downloads, 0 conflicts\n"));
    QCOMPARE(reader({"stats", "--logger", "ColdRoom"}).code, 0);
}

void CliArchiveTest::unusableArchives_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QByteArray>("corruptFile");
    QTest::newRow("corrupt file") << "corrupt.sqlite" << QByteArray(4096, '\x5a');
    QTest::newRow("folder is a file") << "plain/archive.sqlite" << QByteArray();
    QTest::newRow("off") << "off" << QByteArray();
    QTest::newRow("server not there") << "postgresql://dltest@/archive?host=/nonexistent" << QByteArray();
}

void CliArchiveTest::unusableArchives()
{
    QFETCH(QString, archive);
    QFETCH(QByteArray, corruptFile);
    QTemporaryDir dir;
    writeFile(dir.filePath("plain"), "not a folder\n");
    if (!corruptFile.isEmpty())
        writeFile(dir.filePath(archive), corruptFile);
    Downloads files;
    Cli cli(archive.contains(':') || archive == "off" ? archive : dir.filePath(archive));
    for (const QStringList &command : {QStringList{"archive", "list"}, QStringList{"archive", "import", files.first},
                                       QStringList{"stats", "--logger", "ColdRoom"}}) {
        const Result r = cli(command);
        QCOMPARE(r.code, 1);
        QVERIFY2(oneErrorLine(r), r.err.constData());
        QVERIFY(r.out.isEmpty());
    }
    if (!corruptFile.isEmpty())
        QCOMPARE(readFile(dir.filePath(archive)), corruptFile);
}

// MISSING names a SQLite archive in a folder that is not there, PRESENT one with ColdRoom in it.
void CliArchiveTest::missingArchiveMadeOnlyByWriting_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("writes");
    const QStringList missing{"--archive", "MISSING"};
    QTest::newRow("list") << QStringList{"archive", "list"} + missing << "typo" << false;
    QTest::newRow("list, control character") << QStringList{"archive", "list"} + missing << "ty\x1b[2Jpo" << false;
    QTest::newRow("stats") << QStringList{"stats", "--logger", "ColdRoom"} + missing << "typo" << false;
    QTest::newRow("report") << QStringList{"report", "--logger", "ColdRoom", "-o", "OUT.pdf"} + missing << "typo"
                            << false;
    QTest::newRow("export") << QStringList{"archive", "export", "--logger", "ColdRoom"} + missing << "typo" << false;
    QTest::newRow("downloads") << QStringList{"archive", "downloads"} + missing << "typo" << false;
    QTest::newRow("conflicts") << QStringList{"archive", "conflicts", "--json"} + missing << "typo" << false;
    QTest::newRow("copy from") << QStringList{"archive", "copy", "--from", "MISSING", "--to", "PRESENT"} << "typo"
                               << false;
    QTest::newRow("instrument shown") << QStringList{"archive", "instrument", "--logger", "ColdRoom"} + missing
                                      << "typo" << false;
    QTest::newRow("profiles listed") << QStringList{"archive", "profile", "--logger", "ColdRoom"} + missing << "typo"
                                     << false;
    QTest::newRow("calibrations listed") << QStringList{"archive", "calibration", "list"} + missing << "typo" << false;
    QTest::newRow("acknowledge") << QStringList{"archive", "acknowledge", "--logger",  "ColdRoom",
                                                "--at",    "2024-03-01",  "--comment", "door open"}
                                        + missing
                                 << "typo" << false;
    QTest::newRow("instrument set") << QStringList{"archive", "instrument", "--logger", "ColdRoom",
                                                   "--model", "1",          "--asset",  "A-1"}
                                           + missing
                                    << "typo" << true;
    QTest::newRow("import") << QStringList{"archive", "import", "FILE"} + missing << "typo" << true;
    QTest::newRow("download") << QStringList{"download", "-o", "OUT.csv"} + missing << "typo" << true;
    QTest::newRow("copy into") << QStringList{"archive", "copy", "--from", "PRESENT", "--to", "MISSING"} << "typo"
                               << true;
}

void CliArchiveTest::missingArchiveMadeOnlyByWriting()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, folder);
    QFETCH(bool, writes);
    QTemporaryDir dir;
    Downloads files;
    LoggerFixture bus;
    bus.plugWithRecording(1, Now.addSecs(-600), 1);
    const QString present = dir.filePath("present.sqlite");
    const QString missing = dir.filePath(folder + "/archive.sqlite");
    Cli cli(QStringLiteral("off"));
    QCOMPARE(cli({"archive", "import", files.first, "--archive", present}).code, 0);
    arguments.replaceInStrings("MISSING", missing);
    arguments.replaceInStrings("PRESENT", present);
    arguments.replaceInStrings("FILE", files.first);
    arguments.replaceInStrings("OUT", dir.filePath("out"));

    const Result r = cli(arguments);
    if (writes) {
        QVERIFY2(r.code == 0, r.err.constData());
        QVERIFY(QFile::exists(missing));
        QCOMPARE(cli({"archive", "list", "--archive", missing}).code, 0);
        return;
    }
    QCOMPARE(r.code, 1);
    QCOMPARE(QString::fromUtf8(r.err), "datalogger-cli: no archive at " + printableText(missing) + "\n");
    QVERIFY(r.out.isEmpty());
    QVERIFY(!QFileInfo::exists(dir.filePath(folder)));
    QVERIFY(!QFileInfo::exists(dir.filePath("out.pdf")));
}

// A logger downloaded with its calibration offsets, registered, given certificates: what archive
// list, archive instrument and archive calibration say, and the certificate's file back out.
void CliArchiveTest::instrumentRegister()
{
    QFETCH(QString, engine);
    ScratchArchives archives;
    FRESH_ARCHIVE(archives, engine, location);
    QTemporaryDir dir;
    LoggerFixture bus;
    SimulatedLogger &plugged = bus.plugWithRecording(1, Now.addSecs(-600), 1);
    plugged.setCalibration(3, -12);
    Cli cli(locationText(location));
    QCOMPARE(cli({"download", "-o", dir.filePath("day.csv")}).code, 0);

    QCOMPARE(cli({"archive", "instrument", "--logger", "Greenhouse", "--asset", "A-0017", "--location",
                  "Greenhouse 2, north"})
                 .code,
             0);
    const QString certificate = dir.filePath("C-117.pdf");
    writeFile(certificate, QByteArray("%PDF-1.4 scanned\n"));
    const QStringList add{"archive", "calibration",    "add",           "--logger", "Greenhouse",
                          "--lab",   "Metrology Nord", "--uncertainty", "±0.2 °C"};
    QCOMPARE(cli(add + QStringList{"--date", "2023-03-05", "--due", "2024-03-05", "--certificate", "C-009"}).out,
             QByteArray("certificate #1 added\n"));
    // Today is 2024-03-01: this one is due in four days, then overdue.
    QCOMPARE(cli(add
                 + QStringList{"--date", "2023-02-25", "--due", "2024-02-29", "--certificate", "C-117", "--file",
                               certificate})
                 .out,
             QByteArray("certificate #2 added\n"));

    const QByteArray sha256 =
        QCryptographicHash::hash(QByteArray("%PDF-1.4 scanned\n"), QCryptographicHash::Sha256).toHex();
    // Oldest calibration first, whatever order they were added in.
    QCOMPARE(cli({"archive", "calibration", "list"}).out,
             QByteArray("#2 \"Greenhouse\" (model 1): 2023-02-25, due 2024-02-29, Metrology Nord, certificate C-117, "
                        "uncertainty ±0.2 °C; file C-117.pdf (17 bytes, SHA-256 "
                        + sha256
                        + "); overdue\n"
                          "#1 \"Greenhouse\" (model 1): 2023-03-05, due 2024-03-05, Metrology Nord, certificate C-009, "
                          "uncertainty ±0.2 °C; no file\n"));
    // The latest calibration is C-009 by its date: due within a week, not yet overdue.
    QCOMPARE(cli({"archive", "calibration", "list", "--due-within", "3"}).out, QByteArray());
    const QJsonArray due = cli({"archive", "calibration", "list", "--due-within", "4", "--json"}).json();
    QCOMPARE(due.size(), 1);
    QCOMPARE(due.at(0)["certificate"].toString(), QStringLiteral("C-009"));
    QCOMPARE(due.at(0)["overdue"].toBool(), false);
    QCOMPARE(cli({"archive", "instrument", "--logger", "Greenhouse"}).out,
             QByteArray("\"Greenhouse\" (model 1): asset A-0017, location Greenhouse 2, north, description none\n"
                        "last calibration 2023-03-05, due 2024-03-05, Metrology Nord, certificate C-009, uncertainty "
                        "±0.2 °C\n"
                        "calibration offsets temperature +0.3 °C, humidity -1.2 %RH\n"));
    QVERIFY(cli({"archive", "list"}).out.endsWith(", asset A-0017, location Greenhouse 2, north\n"));
    // The site's table takes them from the register too.
    const QJsonObject site = QJsonDocument::fromJson(cli({"stats", "--all", "--json"}).out).object();
    const QJsonObject listed = site["loggers"].toArray().at(0).toObject();
    QCOMPARE(listed["asset"].toString(), QStringLiteral("A-0017"));
    QCOMPARE(listed["location"].toString(), QStringLiteral("Greenhouse 2, north"));

    const QString out = dir.filePath("back.pdf");
    QCOMPARE(cli({"archive", "calibration", "extract", "2", "-o", out}).code, 0);
    QCOMPARE(readFile(out), QByteArray("%PDF-1.4 scanned\n"));
    const Result none = cli({"archive", "calibration", "extract", "1", "-o", out});
    QCOMPARE(none.code, 1);
    QCOMPARE(none.err, QByteArray("datalogger-cli: certificate #1 was registered without a file\n"));

    // A week on, the latest calibration is overdue, and the listing says so.
    pinPcTime(Now.addDays(7));
    QVERIFY(cli({"archive", "list"})
                .out.endsWith(", asset A-0017, location Greenhouse 2, north, calibration overdue "
                              "(due 2024-03-05)\n"));
    QCOMPARE(cli({"archive", "list", "--json"}).json().at(0)["calibrationOverdue"].toBool(), true);
    // The report names the instrument, the overdue date in red, and the offsets the logger holds.
    const QString svg = dir.filePath("report.svg");
    QCOMPARE(cli({"report", "--logger", "Greenhouse", "-o", svg}).code, 0);
    const QString drawn = QString::fromUtf8(readFile(svg));
    for (const char *text :
         {"Asset A-0017", "location Greenhouse 2, north", "calibrated 2023-03-05 (C-009, Metrology Nord)",
          "offsets temperature +0.3 °C, humidity -1.2 %RH"})
        QVERIFY2(drawn.contains(QString::fromUtf8(text)), text);
    const qsizetype overdue = drawn.indexOf("due 2024-03-05 (overdue)");
    QVERIFY(overdue > 0);
    const qsizetype ink = drawn.lastIndexOf("fill=\"#", overdue);
    QCOMPARE(drawn.mid(ink, 14), QStringLiteral("fill=\"#b01010\""));
    QStringList kinds;
    for (const QJsonValue &event : cli({"archive", "audit", "--json"}).json())
        kinds << event["kind"].toString();
    QCOMPARE(kinds, (QStringList{"migration", "download", "instrument", "calibration", "calibration", "report"}));
    QCOMPARE(cli({"archive", "verify"}).code, 0);
}

void CliArchiveTest::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no archive command") << QStringList{"archive"};
    QTest::newRow("unknown archive command") << QStringList{"archive", "frobnicate"};
    QTest::newRow("import without file") << QStringList{"archive", "import"};
    QTest::newRow("export without logger") << QStringList{"archive", "export"};
    QTest::newRow("time not a time") << QStringList{"archive", "export", "--logger", "A", "--from", "yesterday"};
    QTest::newRow("date not a date") << QStringList{"stats", "--logger", "A", "--to", "2024-02-30"};
    QTest::newRow("from after to") << QStringList{"stats",      "--logger", "A",         "--from",
                                                  "2024-03-02", "--to",     "2024-03-01"};
    QTest::newRow("model not a model") << QStringList{"archive", "export", "--logger", "A", "--model", "4"};
    QTest::newRow("model without logger") << QStringList{"archive", "conflicts", "--model", "1"};
    QTest::newRow("file and logger") << QStringList{"stats", "a.csv", "--logger", "A"};
    QTest::newRow("range without logger") << QStringList{"report", "a.csv", "--from", "2024-03-01", "-o", "a.pdf"};
    QTest::newRow("archive and no archive") << QStringList{"download", "--archive", "a.sqlite", "--no-archive"};
    QTest::newRow("copy without target") << QStringList{"archive", "copy"};
    QTest::newRow("copy into itself") << QStringList{"archive",       "copy", "--from",
                                                     "/tmp/a.sqlite", "--to", "/tmp/a.sqlite"};
    QTest::newRow("export over the archive")
        << QStringList{"archive", "export", "--logger", "A", "--archive", "/tmp/a.sqlite", "-o", "/tmp/./a.sqlite"};
    QTest::newRow("download over the archive")
        << QStringList{"download", "--archive", "/tmp/a.sqlite", "-o", "/tmp/a.sqlite"};
    QTest::newRow("profile without logger") << QStringList{"archive", "profile", "--set", "freezer"};
    QTest::newRow("profile set and clear")
        << QStringList{"archive", "profile", "--logger", "A", "--set", "freezer", "--clear"};
    QTest::newRow("profile neither built in nor a file")
        << QStringList{"archive", "profile", "--logger", "A", "--set", "/nonexistent/rules.json"};
    QTest::newRow("budget without logger") << QStringList{"stats", "a.csv", "--profile", "freezer", "--budget"};
    QTest::newRow("since without budget") << QStringList{"stats", "--logger", "A", "--since", "2024-03-01"};
    QTest::newRow("since not a time") << QStringList{"stats", "--logger", "A", "--budget", "--since", "soon"};
    QTest::newRow("instrument without logger") << QStringList{"archive", "instrument", "--asset", "A-1"};
    QTest::newRow("calibration without command") << QStringList{"archive", "calibration"};
    QTest::newRow("calibration without due date")
        << QStringList{"archive", "calibration",   "add", "--logger",      "A",    "--date", "2024-01-01", "--lab",
                       "L",       "--certificate", "C-1", "--uncertainty", "0.2 K"};
    QTest::newRow("calibration date not a date") << QStringList{
        "archive",    "calibration", "add", "--logger",      "A",   "--date",        "2024-02-30", "--due",
        "2025-01-01", "--lab",       "L",   "--certificate", "C-1", "--uncertainty", "0.2 K"};
    QTest::newRow("due within not a number") << QStringList{"archive", "calibration", "list", "--due-within", "soon"};
    QTest::newRow("extract without output") << QStringList{"archive", "calibration", "extract", "1"};
    QTest::newRow("extract over the archive")
        << QStringList{"archive", "calibration", "extract", "1", "--archive", "/tmp/a.sqlite", "-o", "/tmp/a.sqlite"};
    QTest::newRow("password in the URL") << QStringList{"archive", "list", "--archive",
                                                        "postgresql://writer:s3cret@db.example/site"};
}

// The options every archive command about one logger or one range shares say the same of a mistake.
void CliArchiveTest::usageErrorsNameTheMistake_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    const QStringList acknowledge{"archive", "acknowledge", "--logger", "A", "--at", "2024-03-01", "--comment", "door"};
    const QString notATime = QStringLiteral("needs YYYY-MM-DD or 'YYYY-MM-DD HH:MM:SS', not");
    QTest::newRow("instrument with an argument")
        << QStringList{"archive", "instrument", "A", "--logger", "A"} << "archive instrument takes no arguments";
    QTest::newRow("instrument without logger")
        << QStringList{"archive", "instrument", "--asset", "A-1"} << "archive instrument needs --logger NAME";
    QTest::newRow("calibration add without logger")
        << QStringList{"archive", "calibration", "add", "--due", "2025-01-01"}
        << "archive calibration add needs --logger NAME";
    QTest::newRow("instrument, model not a model")
        << QStringList{"archive", "instrument", "--logger", "A", "--model", "4"} << "--model is 1, 2 or 3, not '4'";
    QTest::newRow("acknowledge, model not a model")
        << acknowledge + QStringList{"--model", "0"} << "--model is 1, 2 or 3, not '0'";
    QTest::newRow("profile, model not a model")
        << QStringList{"archive", "profile", "--logger", "A", "--model", "x"} << "--model is 1, 2 or 3, not 'x'";
    QTest::newRow("export, from not a time") << QStringList{"archive", "export", "--logger", "A", "--from", "yesterday"}
                                             << "--from " + notATime + " 'yesterday'";
    QTest::newRow("site, to not a time") << QStringList{"stats", "--all", "--to", "soon"}
                                         << "--to " + notATime + " 'soon'";
    QTest::newRow("site, from after to") << QStringList{"stats", "--all", "--from", "2024-03-02", "--to", "2024-03-01"}
                                         << "--from is after --to";
    QTest::newRow("sign, from after to") << QStringList{"archive",  "sign",   "--logger",   "A",    "--meaning",
                                                        "reviewed", "--from", "2024-03-02", "--to", "2024-03-01"}
                                         << "--from is after --to";
}

void CliArchiveTest::usageErrorsNameTheMistake()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const Result r = Cli(QStringLiteral("off"))(arguments);
    QCOMPARE(r.code, 2);
    const QString err = QString::fromUtf8(r.err);
    QVERIFY2(err.startsWith("datalogger-cli: " + message + " (see 'datalogger-cli "), r.err.constData());
    QVERIFY2(oneErrorLine(r), r.err.constData());
}

void CliArchiveTest::usageErrors()
{
    QFETCH(QStringList, arguments);
    Cli cli(QStringLiteral("off"));
    const Result r = cli(arguments);
    QCOMPARE(r.code, 2);
    QVERIFY2(oneErrorLine(r), r.err.constData());
    QVERIFY(r.out.isEmpty());
    QVERIFY(!r.err.contains("s3cret"));
}

QTEST_MAIN(CliArchiveTest)
#include "tst_cliarchive.moc"

// A server that stops answering in the middle of an import: one line and exit 1 within the bound,
// not a wait as long as the server's.
void CliArchiveTest::frozenServerGivesOneLine()
{
    QString why;
    if (postgresSocketFolder(&why).isEmpty())
        QSKIP(qPrintable(why));
    OwnServer server;
    QVERIFY(server.started());
    const ArchiveTimeout timeout(1);
    Downloads files;
    Cli cli(locationText(server.location()));
    bool frozen = false;
    setImportStepHook([&](ImportStep step) {
        if (step == ImportStep::Staged && !frozen)
            frozen = server.run("freeze", {"20"});
    });
    QElapsedTimer clock;
    clock.start();
    const Result r = cli({"archive", "import", files.first});
    const qint64 took = clock.elapsed();
    setImportStepHook({});
    QVERIFY(frozen);
    QCOMPARE(r.code, 1);
    QVERIFY2(oneErrorLine(r), r.err.constData());
    QVERIFY2(r.err.contains("did not answer within"), r.err.constData());
    QVERIFY(r.out.isEmpty());
    QVERIFY2(took < 15000, qPrintable(QString::number(took)));
}
