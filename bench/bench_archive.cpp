// Wall times count whatever else the machine runs; the CPU time of this process is printed beside
// them (a server's own work is not in it).
//
// The archive's speed and size on both engines, against a throwaway PostgreSQL server of its own
// (started like the tests' one, with fsync on, and stopped at the end):
//   a full model-1 file (65,520 rows) into an empty archive, beside the engine's own bulk load of
//     the same rows into a table like the archive's, in the same run (<= 1.2 x the sqlite3 shell's
//     .import, <= 1.5 x psql's \copy), and the same file again (<= the first import);
//   the bytes of the samples' table and its indexes per sample (SQLite <= 32, PostgreSQL <= 70);
//   eight processes importing eight different full files at once on PostgreSQL (<= 2.5 x one alone,
//     the best of three rounds each, on a server whose log files were made before);
//   a year at one minute (525,600 samples) as a data set with its statistics
//     (SQLite <= 1 s, PostgreSQL <= 2 s).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "archive/archive.h"
#include "benchmeasure.h"
#include "data/conversions.h"
#include "data/datafile.h"
#include "data/statistics.h"

namespace {

constexpr int FullModel1Rows = 65520;
constexpr int YearAtOneMinute = 525600;
void report(const char *what, double value, double goal, const char *unit)
{
    reportGoal(what, value, goal, unit);
}

LoggedData recording(int samples, int intervalSeconds, float offset)
{
    QVector<QDateTime> times(samples);
    QVector<float> temperatures(samples), humidities(samples), dewPoints(samples);
    const QDateTime start = sampleDateTime(2025, 1, 1, 0, 0, 0);
    for (int i = 0; i < samples; ++i) {
        times[i] = start.addSecs(qint64(i) * intervalSeconds);
        temperatures[i] = offset + 4.0f + float(i % 97) * 0.1f;
        humidities[i] = 40.0f + float(i % 301) * 0.1f;
        dewPoints[i] = dewPoint(temperatures[i], humidities[i]);
    }
    LoggedData data;
    data.replaceSamples(times, temperatures, humidities, dewPoints);
    return data;
}

QString writeFile(const QString &path, const QString &name, const LoggedData &data)
{
    Configuration configuration;
    configuration.deviceId = name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(
        writeDataFile(1, configuration, data.timeStamps(), data.temperatures(), data.humidities(), data.dewPoints()));
    return path;
}

bool server(const QString &action, const QString &folder)
{
    QStringList arguments{QStringLiteral(POSTGRES_SERVER_SCRIPT), action, folder};
    if (action == QLatin1String("start"))
        arguments << QStringLiteral("--durable");
    return QProcess::execute(QStringLiteral("bash"), arguments) == 0;
}

ArchiveLocation postgresDatabase(const QString &folder, const QString &database)
{
    QProcess::execute(QStringLiteral("psql"), {"-q", "-h", folder, "-U", "dltest", "-d", "postgres", "-c",
                                               QStringLiteral("CREATE DATABASE %1").arg(database)});
    ArchiveLocation location;
    location.engine = ArchiveEngine::PostgreSQL;
    location.host = folder;
    location.user = QStringLiteral("dltest");
    location.database = database;
    return location;
}

std::unique_ptr<Archive> openOrDie(const ArchiveLocation &location)
{
    QString error;
    std::unique_ptr<Archive> archive = Archive::open(location, &error);
    if (!archive)
        qFatal("%s", qPrintable(error));
    return archive;
}

// A command's output, or a fatal error when it fails.
QByteArray runOrDie(const QString &program, const QStringList &arguments)
{
    QProcess child;
    child.start(program, arguments);
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        qFatal("%s %s: %s", qPrintable(program), qPrintable(arguments.join(' ')),
               child.readAllStandardError().constData());
    return child.readAllStandardOutput();
}

double secondsOf(const QString &program, const QStringList &arguments)
{
    QElapsedTimer wall;
    wall.start();
    runOrDie(program, arguments);
    return wall.nsecsElapsed() * 1e-9;
}

QStringList psql(const ArchiveLocation &location, const QString &command)
{
    return {"-q",          "-X", "-At",         "-v", "ON_ERROR_STOP=1", "-h",
            location.host, "-U", location.user, "-d", location.database, "-c",
            command};
}

// What the archive's import is measured against: the engine's own bulk load of the same rows (as
// the archive stores them, dumped from it) into a fresh table made like the archive's sample table,
// with its key and indexes; the best of a few rounds.
double engineBulkLoad(const ArchiveLocation &archived, bool sqlite, const QString &scratch, int rounds)
{
    const QString rows = scratch + QStringLiteral("/rows.txt");
    double best = 1e9;
    if (sqlite) {
        QFile dump(rows);
        if (!dump.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(rows));
        dump.write(runOrDie("sqlite3", {"-csv", archived.path, "SELECT * FROM sample"}));
        dump.close();
        const QByteArray schema =
            runOrDie("sqlite3", {archived.path, "SELECT sql || ';' FROM sqlite_master WHERE tbl_name = 'sample'"
                                                " AND sql IS NOT NULL ORDER BY type DESC"});
        for (int round = 0; round < rounds; ++round) {
            const QString peer = scratch + QStringLiteral("/peer%1.sqlite").arg(round);
            runOrDie("sqlite3", {peer, "PRAGMA journal_mode=WAL", QString::fromUtf8(schema)});
            // The archive's own settings of a connection, so that both sync alike.
            best =
                std::min(best, secondsOf("sqlite3", {peer, "-cmd", "PRAGMA synchronous=NORMAL", "-cmd",
                                                     "PRAGMA cache_size=-16000", ".import --csv " + rows + " sample"}));
        }
        return best;
    }
    runOrDie("psql", psql(archived, QStringLiteral("\\copy (SELECT * FROM sample) TO '%1'").arg(rows)));
    for (int round = 0; round < rounds; ++round) {
        runOrDie("psql", psql(archived, QStringLiteral("DROP TABLE IF EXISTS peer; CREATE TABLE peer"
                                                       " (LIKE sample INCLUDING ALL)")));
        best = std::min(best, secondsOf("psql", psql(archived, QStringLiteral("\\copy peer FROM '%1'").arg(rows))));
    }
    runOrDie("psql", psql(archived, QStringLiteral("DROP TABLE peer")));
    return best;
}

// The bytes of the table sample (with its partitions) and its indexes, per sample.
double bytesPerSample(const ArchiveLocation &location, bool sqlite)
{
    if (sqlite)
        return runOrDie("sqlite3", {location.path, "SELECT 1.0 * (SELECT SUM(pgsize) FROM dbstat WHERE name IN"
                                                   " (SELECT name FROM sqlite_master WHERE tbl_name = 'sample'))"
                                                   " / (SELECT COUNT(*) FROM sample)"})
            .trimmed()
            .toDouble();
    return runOrDie("psql", psql(location, "SELECT SUM(pg_total_relation_size(c.oid))::float8"
                                           " / (SELECT COUNT(*) FROM sample) FROM pg_class c"
                                           " WHERE c.oid = 'sample'::regclass OR c.oid IN"
                                           " (SELECT inhrelid FROM pg_inherits WHERE inhparent = 'sample'::regclass)"))
        .trimmed()
        .toDouble();
}

// A full model-1 file into an empty archive and the same file again, the best of a few rounds
// (each into an archive of its own), beside the engine's own bulk load of the same rows.
void importBesideBulkLoad(const std::function<ArchiveLocation(int)> &freshArchive, const QString &file, bool sqlite,
                          const QString &scratch)
{
    constexpr int Rounds = 3;
    const char *engine = sqlite ? "SQLite" : "PostgreSQL";
    double first = 1e9, again = 1e9, firstCpu = 1e9, againCpu = 1e9;
    ArchiveLocation location;
    for (int round = 0; round < Rounds; ++round) {
        location = freshArchive(round);
        std::unique_ptr<Archive> archive = openOrDie(location);
        double *best[2][2] = {{&first, &firstCpu}, {&again, &againCpu}};
        for (auto &figures : best) {
            QElapsedTimer wall;
            wall.start();
            const double cpu = cpuSeconds();
            const ImportResult result = archive->importDataFile(file);
            const double cpuSpent = cpuSeconds() - cpu;
            const double wallSpent = wall.nsecsElapsed() * 1e-9;
            if (!result.ok())
                qFatal("%s", qPrintable(result.error.text()));
            *figures[0] = std::min(*figures[0], wallSpent);
            *figures[1] = std::min(*figures[1], cpuSpent);
        }
    }
    const double peer = engineBulkLoad(location, sqlite, scratch, Rounds);
    std::printf("%-58s %9.3f s wall, %.3f s CPU here\n",
                qPrintable(QStringLiteral("%1: a full model-1 file into an empty archive").arg(engine)), first,
                firstCpu);
    std::printf("%-58s %9.3f s wall, %.3f s CPU here\n",
                qPrintable(QStringLiteral("%1: the same file again (all duplicates)").arg(engine)), again, againCpu);
    std::printf(
        "%-58s %9.3f s wall\n",
        qPrintable(QStringLiteral("%1: %2 of the same rows").arg(engine, sqlite ? "sqlite3 .import" : "psql \\copy")),
        peer);
    reportGoal(
        qPrintable(QStringLiteral("%1: a full model-1 file's import over the engine's own bulk load").arg(engine)),
        first / peer, sqlite ? 1.2 : 1.5, "x");
    reportGoal(qPrintable(QStringLiteral("%1: importing the same file again over the first import").arg(engine)),
               again / first, 1.0, "x");
    if (sqlite)
        openOrDie(location).reset(); // the last connection's close folds the write-ahead log into the file
    reportGoal(qPrintable(QStringLiteral("%1: bytes per sample (table and indexes)").arg(engine)),
               bytesPerSample(location, sqlite), sqlite ? 32 : 70, "B");
}

void yearAsDataSet(const ArchiveLocation &location, bool sqlite)
{
    std::unique_ptr<Archive> archive = openOrDie(location);
    Configuration configuration;
    configuration.loggingInterval = 3;
    const ImportResult imported =
        archive->importDataSet(1, QStringLiteral("Year"), recording(YearAtOneMinute, 60, 0), configuration, {});
    if (!imported.ok())
        qFatal("%s", qPrintable(imported.error.text()));
    QElapsedTimer wall;
    wall.start();
    const double cpu = cpuSeconds();
    const ArchivedRange range = archive->range({QStringLiteral("Year"), 1, {}, {}});
    const double queried = wall.nsecsElapsed() * 1e-9;
    const double queriedCpu = cpuSeconds() - cpu;
    if (!range.ok() || range.data.size() != YearAtOneMinute)
        qFatal("range: %s (%d samples)", qPrintable(range.error.text()), range.data.size());
    StatisticsSettings settings;
    settings.intervalSeconds = 60;
    settings.kinetic = true;
    const ChannelStatistics temperature =
        channelStatistics(range.data.timeStamps(), range.data.temperatures(), settings);
    settings.kinetic = false;
    const ChannelStatistics humidity = channelStatistics(range.data.timeStamps(), range.data.humidities(), settings);
    const double total = wall.nsecsElapsed() * 1e-9;
    const double totalCpu = cpuSeconds() - cpu;
    if (temperature.samples != YearAtOneMinute || humidity.samples != YearAtOneMinute)
        qFatal("statistics counted %d samples", temperature.samples);
    std::printf("%-58s %9.3f s wall, %.3f s CPU here\n",
                sqlite ? "SQLite: a year at 1 minute, query alone" : "PostgreSQL: a year at 1 minute, query alone",
                queried, queriedCpu);
    report(sqlite ? "SQLite: a year at 1 minute as a data set, with statistics"
                  : "PostgreSQL: a year at 1 minute as a data set, with statistics",
           total, sqlite ? 1.0 : 2.0, "s");
    std::printf("%-58s %9.3f s CPU here\n", "", totalCpu);
}

double importInChildren(const ArchiveLocation &location, const QStringList &files)
{
    std::vector<std::unique_ptr<QProcess>> children;
    for (const QString &file : files) {
        auto child = std::make_unique<QProcess>();
        child->setProgram(QStringLiteral(ARCHIVE_IMPORTER));
        child->setArguments({location.displayName(), file, QStringLiteral("--wait")});
        child->start();
        children.push_back(std::move(child));
    }
    for (auto &child : children) {
        while (!child->canReadLine())
            child->waitForReadyRead(60000);
        child->readLine();
    }
    QElapsedTimer wall;
    wall.start();
    // Written through to each child now: QProcess sends what it buffered only while it waits on
    // that child, so that waiting for the first to finish would keep the others from starting.
    for (auto &child : children) {
        child->write("go\n");
        child->waitForBytesWritten(10000);
    }
    for (auto &child : children) {
        child->waitForFinished(600000);
        if (child->exitCode() != 0)
            qFatal("importer: %s", child->readAllStandardError().constData());
    }
    return wall.nsecsElapsed() * 1e-9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir scratch;
    const QString full = writeFile(scratch.filePath("full.csv"), "Freezer", recording(FullModel1Rows, 10, 0));

    ArchiveLocation sqlite;
    sqlite.engine = ArchiveEngine::SQLite;
    importBesideBulkLoad(
        [&](int round) {
            ArchiveLocation location = sqlite;
            location.path = scratch.filePath(QStringLiteral("import%1/archive.sqlite").arg(round));
            return location;
        },
        full, true, scratch.path());
    sqlite.path = scratch.filePath("year/archive.sqlite");
    yearAsDataSet(sqlite, true);

    const QString folder = QStringLiteral("/tmp/datalogger-pg-bench-%1").arg(QCoreApplication::applicationPid());
    if (!server("start", folder)) {
        std::printf("PostgreSQL: no throwaway server could be started; its figures are missing\n");
        return 1;
    }
    QStringList files;
    for (int i = 0; i < 8; ++i)
        files << writeFile(scratch.filePath(QStringLiteral("room%1.csv").arg(i)), QStringLiteral("Room%1").arg(i),
                           recording(FullModel1Rows, 10, float(i)));
    // First, on a quiet server: the benchmarks below leave its autovacuum busy for a while. A
    // server in service writes its log into files it recycles; a new one makes each file as it
    // goes (16 MB written and synced, one writer at a time). The same eight imports once, vacuumed,
    // and a checkpoint, leave files to recycle, as a server in service has.
    const ArchiveLocation warm = postgresDatabase(folder, "warm");
    importInChildren(warm, files);
    runOrDie("psql", psql(warm, "VACUUM"));
    runOrDie("psql", psql(warm, "CHECKPOINT"));
    double one = 1e9, all = 1e9;
    for (int round = 0; round < 3; ++round) {
        const ArchiveLocation eight = postgresDatabase(folder, QStringLiteral("eight%1").arg(round));
        openOrDie(eight); // the schema, so that the children time their imports alone
        one = std::min(one,
                       importInChildren(postgresDatabase(folder, QStringLiteral("one%1").arg(round)), {files.first()}));
        all = std::min(all, importInChildren(eight, files));
    }
    std::printf("%-58s %9.3f s\n", "PostgreSQL: one process importing one full file", one);
    std::printf("%-58s %9.3f s\n", "PostgreSQL: eight processes, eight full files, at once", all);
    reportGoal("PostgreSQL: eight importers at once over one alone", all / one, 2.5, "x");
    importBesideBulkLoad([&](int round) { return postgresDatabase(folder, QStringLiteral("import%1").arg(round)); },
                         full, false, scratch.path());
    yearAsDataSet(postgresDatabase(folder, "year"), false);

    server("stop", folder);
    return goalsExitCode();
}
