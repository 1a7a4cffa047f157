// Wall times count whatever else the machine runs; the CPU time of this process is printed beside
// them (a server's own work is not in it).
//
// The archive's speed and size on both engines, against a throwaway PostgreSQL server of its own
// (started like the tests' one, with fsync on, and stopped at the end):
//   a full model-1 file (65,520 rows) into an empty archive, and the same file again
//     (SQLite: <= 0.5 s CPU each and <= 40 bytes per sample on disk; PostgreSQL: <= 2 s wall each);
//   eight processes importing eight different full files at once on PostgreSQL (<= 3 x one alone);
//   a year at one minute (525,600 samples) as a data set with its statistics
//     (SQLite <= 1 s, PostgreSQL <= 2 s).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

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

void importTwice(const ArchiveLocation &location, const QString &file, bool sqlite)
{
    std::unique_ptr<Archive> archive = openOrDie(location);
    for (const char *round : {"into an empty archive", "again (all duplicates)"}) {
        QElapsedTimer wall;
        wall.start();
        const double cpu = cpuSeconds();
        const ImportResult result = archive->importDataFile(file);
        const double cpuSpent = cpuSeconds() - cpu;
        const double wallSpent = wall.nsecsElapsed() * 1e-9;
        if (!result.ok())
            qFatal("%s", qPrintable(result.error.text()));
        const QString what = QStringLiteral("%1: a full model-1 file %2").arg(sqlite ? "SQLite" : "PostgreSQL", round);
        if (sqlite)
            report(qPrintable(what + QStringLiteral(", CPU")), cpuSpent, 0.5, "s");
        else
            report(qPrintable(what + QStringLiteral(", wall")), wallSpent, 2.0, "s");
        std::printf("%-58s %9.3f s wall, %.3f s CPU here\n", "", wallSpent, cpuSpent);
    }
    if (sqlite) {
        archive.reset(); // the last connection's close folds the write-ahead log into the file
        report("SQLite: bytes on disk per sample", double(QFileInfo(location.path).size()) / FullModel1Rows, 40, "B");
    }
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
    for (auto &child : children)
        child->write("go\n");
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
    sqlite.path = scratch.filePath("import/archive.sqlite");
    importTwice(sqlite, full, true);
    sqlite.path = scratch.filePath("year/archive.sqlite");
    yearAsDataSet(sqlite, true);

    const QString folder = QStringLiteral("/tmp/datalogger-pg-bench-%1").arg(QCoreApplication::applicationPid());
    if (!server("start", folder)) {
        std::printf("PostgreSQL: no throwaway server could be started; its figures are missing\n");
        return 1;
    }
    importTwice(postgresDatabase(folder, "import_twice"), full, false);
    yearAsDataSet(postgresDatabase(folder, "year"), false);

    QStringList files;
    for (int i = 0; i < 8; ++i)
        files << writeFile(scratch.filePath(QStringLiteral("room%1.csv").arg(i)), QStringLiteral("Room%1").arg(i),
                           recording(FullModel1Rows, 10, float(i)));
    const ArchiveLocation eight = postgresDatabase(folder, "eight");
    openOrDie(eight); // the schema, so that the children time their imports alone
    const double one = importInChildren(postgresDatabase(folder, "one"), {files.first()});
    const double all = importInChildren(eight, files);
    std::printf("%-58s %9.3f s\n", "PostgreSQL: one process importing one full file", one);
    report("PostgreSQL: eight processes, eight full files, at once", all, 3 * one, "s");
    server("stop", folder);
    return goalsExitCode();
}
