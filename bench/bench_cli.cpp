// The command line on large data files: stats over 500,000 rows, reports of 65,520 rows, stats,
// report and export of a 1 GB file (some 15 million rows, read in bounded memory); and on
// the archive: stats and export of a year of one logger at 1 minute from SQLite and PostgreSQL.
// Each measured command runs in a fresh child process, so that its peak memory is its own.
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <cmath>

#include "archive/archive.h"
#include "archivetesting.h"
#include "benchmeasure.h"
#include "cli/commandline.h"
#include "data/conversions.h"
#include "data/datafile.h"

namespace {

// A model 1 file at the 10-s interval with a daily cycle, alarms at 25/15 °C and 80/30 %.
void writeRecording(const QString &path, int rows)
{
    Configuration c;
    c.deviceId = QStringLiteral("Bench");
    c.loggingInterval = 1;
    c.temperatureAlarmThresholdHigh = 81 - 25;
    c.temperatureAlarmThresholdLow = 81 - 15;
    c.humidityAlarmThresholdHigh = 101 - 80;
    c.humidityAlarmThresholdLow = 101 - 30;
    QVector<QDateTime> stamps(rows);
    QVector<float> t(rows), h(rows), d(rows);
    const QDateTime start(QDate(2025, 1, 1), QTime(0, 0));
    for (int i = 0; i < rows; ++i) {
        const double day = 2 * M_PI * i / 8640.0;
        stamps[i] = start.addSecs(10LL * i);
        t[i] = float(20 + 6 * std::sin(day) + 0.3 * std::sin(i * 0.7));
        h[i] = float(55 - 20 * std::sin(day));
        d[i] = dewPoint(t[i], h[i]);
    }
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(writeDataFile(1, c, stamps, t, h, d));
}

// A model 1 file of at least `bytes`, written a day of rows at a time so that it is never held whole.
void writeLongRecording(const QString &path, qint64 bytes)
{
    Configuration c;
    c.deviceId = QStringLiteral("Bench");
    c.loggingInterval = 1;
    c.temperatureAlarmThresholdHigh = 81 - 25;
    c.temperatureAlarmThresholdLow = 81 - 15;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    const QByteArray head = writeDataFile(1, c, {}, {}, {}, {});
    file.write(head);
    const int rowsPerDay = 8640;
    QVector<QDateTime> stamps(rowsPerDay);
    QVector<float> t(rowsPerDay), h(rowsPerDay), d(rowsPerDay);
    const QDateTime start(QDate(2020, 1, 1), QTime(0, 0));
    for (qint64 day = 0; file.size() < bytes; ++day) {
        for (int i = 0; i < rowsPerDay; ++i) {
            const double phase = 2 * M_PI * i / rowsPerDay;
            stamps[i] = start.addSecs((day * rowsPerDay + i) * 10);
            t[i] = float(20 + 6 * std::sin(phase) + 0.3 * std::sin(i * 0.7) + 0.01 * double(day % 100));
            h[i] = float(55 - 20 * std::sin(phase));
            d[i] = dewPoint(t[i], h[i]);
        }
        // The same rows without the head (their numbers start again at 1, which the reader ignores).
        file.write(writeDataFile(1, c, stamps, t, h, d).mid(head.size()));
    }
}

// A year of one logger at 1 minute (525,600 samples) imported into the archive at location.
bool archiveYear(const ArchiveLocation &location, QTextStream &out)
{
    QString error;
    const std::unique_ptr<Archive> archive = Archive::open(location, &error);
    if (!archive) {
        out << "cannot open " << location.displayName() << ": " << error << '\n';
        return false;
    }
    Configuration c;
    initialiseConfiguration(c, 1);
    c.deviceId = QStringLiteral("Bench");
    c.loggingInterval = 3; // 1 min
    c.temperatureAlarmThresholdHigh = 81 - 25;
    c.temperatureAlarmThresholdLow = 81 - 15;
    const LoggedData year = ArchiveTesting::steadyDataSet(QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC), 525600);
    QElapsedTimer timer;
    timer.start();
    const ImportResult result = archive->importDataSet(1, c.deviceId, year, c, Provenance{});
    if (!result.ok()) {
        out << "cannot import into " << location.displayName() << ": " << result.error.text() << '\n';
        return false;
    }
    out << "(a year imported into " << location.displayName() << " in " << timer.elapsed() / 1000.0 << " s)\n";
    return true;
}

// The throwaway server of the tests, in a folder of its own; stopped when this goes.
struct PostgresServer
{
    QString folder = QStringLiteral("/tmp/datalogger-pg-bench-%1").arg(QCoreApplication::applicationPid());
    bool started = false;
    QString script = QStringLiteral(BENCH_SOURCE_DIR "/../tests/support/postgres-server.sh");
    PostgresServer()
    {
        started = QProcess::execute(QStringLiteral("bash"), {script, QStringLiteral("start"), folder}) == 0;
        if (started)
            qputenv("DATALOGGER_TEST_POSTGRES", folder.toUtf8());
    }
    ~PostgresServer()
    {
        if (started)
            QProcess::execute(QStringLiteral("bash"), {script, QStringLiteral("stop"), folder});
    }
};

// Peak memory of this process image in MiB. getrusage's maximum would carry the parent's over exec.
double peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return peakRssKiB() / 1024.0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// Child: one command, then its wall time, CPU time and peak memory on standard output.
int measure(const QStringList &arguments)
{
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    CommandLine::Environment env;
    env.out = &out;
    env.err = &err;
    QElapsedTimer wall;
    wall.start();
    const double cpu = cpuSeconds();
    const int code = CommandLine::run(arguments, env);
    QTextStream(stdout) << wall.nsecsElapsed() / 1e9 << ' ' << cpuSeconds() - cpu << ' ' << peakMegabytes() << ' '
                        << code << '\n';
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As datalogger-cli does: local time conversions read the zone once.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    QGuiApplication app(argc, argv);
    QStringList arguments = app.arguments();
    if (arguments.size() > 1 && arguments.at(1) == QLatin1String("--measure"))
        return measure(arguments.mid(2));

    QTemporaryDir dir;
    const QString big = dir.filePath("rows500000.csv");
    const QString full = dir.filePath("rows65520.csv");
    writeRecording(big, 500000);
    writeRecording(full, 65520);
    const QString gigabyte = dir.filePath("gigabyte.csv");
    writeLongRecording(gigabyte, 1LL << 30);

    QTextStream out(stdout);
    ArchiveLocation sqlite;
    sqlite.engine = ArchiveEngine::SQLite;
    sqlite.path = dir.filePath("archive.sqlite");
    if (!archiveYear(sqlite, out))
        return 1;
    PostgresServer server;
    QString error;
    const ArchiveLocation postgres = server.started ? ArchiveTesting::newPostgresDatabase(&error) : ArchiveLocation();
    if (postgres.isOff() || !archiveYear(postgres, out)) {
        out << "no PostgreSQL server for the benchmark " << error << '\n';
        return 1;
    }
    const QStringList year{QStringLiteral("--logger"), QStringLiteral("Bench")};

    struct Case
    {
        QString name;
        QStringList arguments;
        double seconds;
        double megabytes;
        // Judged by wall time: the work is shared with a database server.
        bool wall = false;
    };
    const QList<Case> cases{
        {QStringLiteral("stats, 500000 rows"), {QStringLiteral("stats"), big}, 0.5, 100},
        {QStringLiteral("stats --json, 500000 rows"),
         {QStringLiteral("stats"), big, QStringLiteral("--json")},
         0.5,
         100},
        {QStringLiteral("report PDF, 65520 rows"),
         {QStringLiteral("report"), full, QStringLiteral("-o"), dir.filePath("r.pdf")},
         1,
         0},
        {QStringLiteral("report PNG, 65520 rows"),
         {QStringLiteral("report"), full, QStringLiteral("-o"), dir.filePath("r.png")},
         1,
         0},
        {QStringLiteral("report SVG, 65520 rows"),
         {QStringLiteral("report"), full, QStringLiteral("-o"), dir.filePath("r.svg")},
         1,
         0},
        {QStringLiteral("export csv, 500000 rows"),
         {QStringLiteral("export"), big, QStringLiteral("-o"), dir.filePath("e.csv")},
         0,
         0},
        {QStringLiteral("stats, a 1 GB file"), {QStringLiteral("stats"), gigabyte}, 0, 200},
        {QStringLiteral("report PNG, a 1 GB file"),
         {QStringLiteral("report"), gigabyte, QStringLiteral("-o"), dir.filePath("g.png")},
         0,
         200},
        {QStringLiteral("export csv, a 1 GB file"),
         {QStringLiteral("export"), gigabyte, QStringLiteral("-o"), dir.filePath("g-table.csv")},
         0,
         200},
        {QStringLiteral("stats, a year at 1 min from SQLite"),
         QStringList{QStringLiteral("stats")} + year + QStringList{QStringLiteral("--archive"), sqlite.path}, 1, 0},
        {QStringLiteral("archive export, a year at 1 min from SQLite"),
         QStringList{QStringLiteral("archive"), QStringLiteral("export")} + year
             + QStringList{QStringLiteral("--archive"), sqlite.path, QStringLiteral("-o"), dir.filePath("y.csv")},
         1, 0},
        {QStringLiteral("stats, a year at 1 min from PostgreSQL"),
         QStringList{QStringLiteral("stats")} + year + QStringList{QStringLiteral("--archive"), postgres.displayName()},
         2, 0, true},
    };
    bool failed = false;
    for (const Case &c : cases) {
        // The best of three runs by CPU time: the machine is shared, so wall time says more about
        // the neighbours than about the program. Where a server does part of the work, by wall time.
        double best = 0;
        double cpu = 0;
        double memory = 0;
        bool ran = true;
        for (int run = 0; run < 3 && ran; ++run) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        QStringList{QStringLiteral("--measure")} + c.arguments);
            child.waitForFinished(120000);
            const QStringList figures = QString::fromLatin1(child.readAllStandardOutput()).split(u' ');
            if (figures.size() < 4 || figures.at(3).trimmed() != QLatin1String("0")) {
                out << c.name << ": failed\n";
                ran = false;
                break;
            }
            const bool better = c.wall ? figures.at(0).toDouble() < best : figures.at(1).toDouble() < cpu;
            if (better || run == 0) {
                best = figures.at(0).toDouble();
                cpu = figures.at(1).toDouble();
                memory = figures.at(2).toDouble();
            }
        }
        if (!ran) {
            failed = true;
            out.flush();
            continue;
        }
        out << QStringLiteral("%1: %2 s wall, %3 s CPU, peak %4 MiB\n")
                   .arg(c.name)
                   .arg(best, 0, 'f', 3)
                   .arg(cpu, 0, 'f', 3)
                   .arg(memory, 0, 'f', 1);
        out.flush();
        if (c.seconds > 0)
            reportGoal(
                qPrintable(
                    QStringLiteral("cli: %1, %2").arg(c.name, c.wall ? QStringLiteral("wall") : QStringLiteral("CPU"))),
                c.wall ? best : cpu, c.seconds, "s");
        if (c.megabytes > 0)
            reportGoal(qPrintable(QStringLiteral("cli: %1, peak memory").arg(c.name)), memory, c.megabytes, "MB");
    }
    return failed ? 1 : goalsExitCode();
}
