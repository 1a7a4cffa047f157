// A site's archive as its history grows: 10 loggers at one minute, one month, then twelve months,
// on both engines (PostgreSQL on a throwaway server of its own, started with fsync on and stopped
// at the end). At each size it times what a site asks every day, about its latest data:
//   `archive list`;
//   `stats --logger` of one logger over the last month;
//   the dashboard's "all loggers, the last 24 hours" on the view readings;
//   the dashboard's "one logger, the last 30 days by the hour" on readings;
//   `stats --site --all` of every logger over the last month;
// and reports each at twelve months over the same at one month (<= 1.5 x: what is asked about a
// month may not grow with the years behind it). Then a site of 100 loggers with a month each:
// `stats --site --all` of them all within 5 s on PostgreSQL. Each figure is the best of a few runs,
// by wall time: the server does much of the work.
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "archive/archive.h"
#include "benchmeasure.h"
#include "cli/commandline.h"
#include "data/conversions.h"
#include "data/datafile.h"

namespace {

constexpr int Loggers = 10;
constexpr int Months = 12;
constexpr int Runs = 5;
const QString Site = QStringLiteral("bench-site");
// The site summary's own archive: many loggers, one month.
constexpr int SiteLoggers = 100;
constexpr int SiteRuns = 3;

QString loggerName(int logger)
{
    return QStringLiteral("Room%1").arg(logger);
}

QDateTime monthStart(int month)
{
    return QDateTime(QDate(2025, 1, 1).addMonths(month), QTime(0, 0), Qt::UTC);
}

// A month at one minute of one logger, with a daily cycle.
LoggedData month(int month, int logger)
{
    const QDateTime start = monthStart(month);
    const int samples = int(start.secsTo(monthStart(month + 1)) / 60);
    QVector<QDateTime> times(samples);
    QVector<float> temperatures(samples), humidities(samples), dewPoints(samples);
    for (int i = 0; i < samples; ++i) {
        const double day = 2 * M_PI * i / 1440.0;
        times[i] = start.addSecs(qint64(i) * 60);
        temperatures[i] = float(std::round((logger + 18 + 4 * std::sin(day)) * 10) / 10);
        humidities[i] = float(std::round((55 - 15 * std::sin(day)) * 10) / 10);
        dewPoints[i] = dewPoint(temperatures[i], humidities[i]);
    }
    LoggedData data;
    data.replaceSamples(times, temperatures, humidities, dewPoints);
    return data;
}

void importMonths(const ArchiveLocation &location, int from, int to, int loggers = Loggers)
{
    QString error;
    const std::unique_ptr<Archive> archive = Archive::open(location, &error);
    if (!archive)
        qFatal("%s", qPrintable(error));
    archive->setSite(Site);
    Configuration configuration;
    configuration.loggingInterval = 3; // one minute
    for (int m = from; m < to; ++m) {
        for (int logger = 0; logger < loggers; ++logger) {
            configuration.deviceId = loggerName(logger);
            const ImportResult result =
                archive->importDataSet(1, loggerName(logger), month(m, logger), configuration, {});
            if (!result.ok())
                qFatal("%s", qPrintable(result.error.text()));
        }
    }
}

double best(const std::function<void()> &work, int runs = Runs)
{
    double fastest = 1e9;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer wall;
        wall.start();
        work();
        fastest = std::min(fastest, wall.nsecsElapsed() * 1e-9);
    }
    return fastest;
}

void command(const QStringList &arguments)
{
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    CommandLine::Environment env;
    env.out = &out;
    env.err = &err;
    if (CommandLine::run(arguments, env) != 0)
        qFatal("%s: %s", qPrintable(arguments.join(' ')), err.data().constData());
}

// A dashboard's connection of its own, as a reader of the view.
class Dashboard
{
public:
    explicit Dashboard(const ArchiveLocation &location) : m_postgres(location.engine == ArchiveEngine::PostgreSQL)
    {
        m_database = QSqlDatabase::addDatabase(m_postgres ? "QPSQL" : "QSQLITE", "dashboard");
        if (m_postgres) {
            m_database.setHostName(location.host);
            m_database.setUserName(location.user);
            m_database.setDatabaseName(location.database);
        } else {
            m_database.setDatabaseName(location.path);
        }
        if (!m_database.open())
            qFatal("dashboard: %s", qPrintable(m_database.lastError().text()));
    }
    ~Dashboard()
    {
        m_database.close();
        m_database = QSqlDatabase();
        QSqlDatabase::removeDatabase("dashboard");
    }

    // The time filter as a dashboard sends it (its macro expands into the statement's text).
    QString timeFilter(const QDateTime &from, const QDateTime &to) const
    {
        if (m_postgres)
            return QStringLiteral("time_stamp BETWEEN '%1' AND '%2'")
                .arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate));
        return QStringLiteral("time_stamp BETWEEN %1 AND %2").arg(from.toSecsSinceEpoch()).arg(to.toSecsSinceEpoch());
    }

    // Every logger's temperature over a range, one series each.
    int allLoggers(const QDateTime &from, const QDateTime &to)
    {
        return rows(QStringLiteral("SELECT time_stamp, site || ' ' || logger AS metric, temperature FROM readings"
                                   " WHERE %1 ORDER BY 1, 2")
                        .arg(timeFilter(from, to)));
    }

    // One logger's temperature by the hour over a range.
    int oneLoggerHourly(const QString &logger, const QDateTime &from, const QDateTime &to)
    {
        const QString hour =
            m_postgres ? QStringLiteral("date_trunc('hour', time_stamp)") : QStringLiteral("time_stamp / 3600 * 3600");
        return rows(QStringLiteral("SELECT %1 AS time, avg(temperature) FROM readings WHERE site = '%2'"
                                   " AND logger = '%3' AND %4 GROUP BY 1 ORDER BY 1")
                        .arg(hour, Site, logger, timeFilter(from, to)));
    }

private:
    int rows(const QString &sql)
    {
        QSqlQuery query(m_database);
        query.setForwardOnly(true);
        if (!query.exec(sql))
            qFatal("dashboard: %s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
        int count = 0;
        while (query.next())
            ++count;
        return count;
    }

    bool m_postgres;
    QSqlDatabase m_database;
};

struct Figures
{
    double list = 0;
    double stats = 0;
    double lastDay = 0;
    double hourly = 0;
    double site = 0;
};

// The four questions about the latest of months months.
Figures measure(const ArchiveLocation &location, int months)
{
    const QString archive = location.engine == ArchiveEngine::PostgreSQL ? location.displayName() : location.path;
    const QDateTime end = monthStart(months).addSecs(-60);
    const QDateTime lastMonth = monthStart(months - 1);
    Figures f;
    f.list = best([&] { command({"archive", "list", "--archive", archive}); });
    f.stats = best([&] {
        command({"stats", "--logger", loggerName(3), "--site", Site, "--from", lastMonth.toString("yyyy-MM-dd"), "--to",
                 end.toString("yyyy-MM-dd hh:mm:ss"), "--archive", archive});
    });
    f.site = best([&] {
        command({"stats", "--all", "--site", Site, "--from", lastMonth.toString("yyyy-MM-dd"), "--to",
                 end.toString("yyyy-MM-dd hh:mm:ss"), "--archive", archive});
    });
    Dashboard dashboard(location);
    int lastDayRows = 0;
    f.lastDay = best([&] { lastDayRows = dashboard.allLoggers(end.addDays(-1), end); });
    int hourlyRows = 0;
    f.hourly = best([&] { hourlyRows = dashboard.oneLoggerHourly(loggerName(3), end.addDays(-30), end); });
    if (lastDayRows != Loggers * (24 * 60 + 1) || hourlyRows < 30 * 24)
        qFatal("the dashboard's queries read %d and %d rows", lastDayRows, hourlyRows);
    return f;
}

void run(const ArchiveLocation &location, const char *engine)
{
    QElapsedTimer built;
    built.start();
    importMonths(location, 0, 1);
    std::printf("%s: %d loggers x one month built in %.1f s\n", engine, Loggers, built.nsecsElapsed() * 1e-9);
    const Figures one = measure(location, 1);
    built.restart();
    importMonths(location, 1, Months);
    std::printf("%s: %d loggers x %d months built in %.1f s\n", engine, Loggers, Months, built.nsecsElapsed() * 1e-9);
    const Figures twelve = measure(location, Months);
    const struct
    {
        const char *what;
        double one;
        double twelve;
    } questions[] = {
        {"archive list", one.list, twelve.list},
        {"a month's stats --logger", one.stats, twelve.stats},
        {"dashboard, all loggers, the last 24 h", one.lastDay, twelve.lastDay},
        {"dashboard, one logger, 30 days by the hour", one.hourly, twelve.hourly},
        {"a month's stats --site --all", one.site, twelve.site},
    };
    for (const auto &q : questions) {
        std::printf("%s: %-44s %8.4f s at one month, %8.4f s at twelve\n", engine, q.what, q.one, q.twelve);
        reportGoal(qPrintable(QStringLiteral("%1: %2, twelve months over one").arg(engine, q.what)), q.twelve / q.one,
                   1.5, "x");
    }
}

// stats --site --all of SiteLoggers loggers, a month each. On PostgreSQL the BRIN ranges of a bulk
// load are summarised by autovacuum a little later: the goal is measured after that, as a site's
// daily question finds them, and the figure just after the load is shown beside it.
void siteSummary(const ArchiveLocation &location, const char *engine, const std::function<void()> &summarise)
{
    QElapsedTimer built;
    built.start();
    importMonths(location, 0, 1, SiteLoggers);
    std::printf("%s: %d loggers x one month built in %.1f s\n", engine, SiteLoggers, built.nsecsElapsed() * 1e-9);
    const QString archive = location.engine == ArchiveEngine::PostgreSQL ? location.displayName() : location.path;
    const auto ask = [&] { command({"stats", "--all", "--site", Site, "--archive", archive, "--json"}); };
    if (summarise) {
        std::printf("%s: stats --site --all of %d loggers x a month %8.3f s, its BRIN ranges not summarised yet\n",
                    engine, SiteLoggers, best(ask, 1));
        summarise();
    }
    const double seconds = best(ask, SiteRuns);
    std::printf("%s: stats --site --all of %d loggers x a month %8.3f s\n", engine, SiteLoggers, seconds);
    if (location.engine == ArchiveEngine::PostgreSQL)
        reportGoal(
            qPrintable(QStringLiteral("%1: stats --site --all, %2 loggers x a month").arg(engine).arg(SiteLoggers)),
            seconds, 5, "s");
}

} // namespace

int main(int argc, char **argv)
{
    // As datalogger-cli does: local time conversions read the zone once.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    QCoreApplication application(argc, argv);
    QTemporaryDir scratch;
    ArchiveLocation sqlite;
    sqlite.engine = ArchiveEngine::SQLite;
    sqlite.path = scratch.filePath("site.sqlite");
    run(sqlite, "SQLite");
    ArchiveLocation sqliteSite = sqlite;
    sqliteSite.path = scratch.filePath("many.sqlite");
    siteSummary(sqliteSite, "SQLite", {});

    const QString folder = QStringLiteral("/tmp/datalogger-pg-site-%1").arg(QCoreApplication::applicationPid());
    const QString script = QStringLiteral(POSTGRES_SERVER_SCRIPT);
    if (QProcess::execute("bash", {script, "start", folder, "--durable"}) != 0) {
        std::printf("PostgreSQL: no throwaway server could be started; its figures are missing\n");
        return 1;
    }
    QProcess::execute("psql", {"-q", "-h", folder, "-U", "dltest", "-d", "postgres", "-c", "CREATE DATABASE site"});
    ArchiveLocation postgres;
    postgres.engine = ArchiveEngine::PostgreSQL;
    postgres.host = folder;
    postgres.user = QStringLiteral("dltest");
    postgres.database = QStringLiteral("site");
    run(postgres, "PostgreSQL");
    QProcess::execute("psql", {"-q", "-h", folder, "-U", "dltest", "-d", "postgres", "-c", "CREATE DATABASE many"});
    ArchiveLocation postgresSite = postgres;
    postgresSite.database = QStringLiteral("many");
    siteSummary(postgresSite, "PostgreSQL", [&] {
        QProcess::execute("psql", {"-q", "-o", "/dev/null", "-h", folder, "-U", "dltest", "-d", "many", "-c",
                                   "SELECT brin_summarize_new_values(i.inhrelid::regclass) FROM pg_inherits i"
                                   " WHERE i.inhparent = 'sample_time'::regclass"});
    });
    QProcess::execute("bash", {script, "stop", folder});
    return goalsExitCode();
}
