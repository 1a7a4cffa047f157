/*
 * Makes throwaway archives for either engine, builds data sets to fill them and reads stored rows
 * back without going through Archive. A PostgreSQL location comes from the shared test server
 * through runAsSuperuser, while a SQLite location is just a new path in a scratch folder. dataSet
 * and rowsOf turn text lines into samples and back, so that a test can compare plain strings.
 * OwnServer and ArchiveTimeout change things outside the test program, a server process and an
 * environment variable, and undo that in their destructors.
 */
#include "archivetesting.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include "data/conversions.h"
#include "data/datafile.h"

namespace ArchiveTesting {

void addEngineRows()
{
    QTest::addColumn<QString>("engine");
    QTest::newRow("sqlite") << SQLite;
    QTest::newRow("postgresql") << PostgreSQL;
}

QString postgresSocketFolder(QString *why)
{
    // An unset variable and an empty one look alike here: both return an empty folder. *why is
    // written only in that case, so the caller need not clear it on success.
    const QString folder = qEnvironmentVariable("DATALOGGER_TEST_POSTGRES");
    if (folder.isEmpty() && why)
        *why = QStringLiteral("no test server: run through ctest, which starts one (DATALOGGER_TEST_POSTGRES)");
    return folder;
}

bool runAsSuperuser(const QString &database, const QStringList &statements, QString *error)
{
    // Qt keeps connections by name. Every QSqlDatabase and QSqlQuery on this one must be destroyed
    // before removeDatabase, hence the inner block; otherwise Qt warns that the connection is
    // still in use.
    const QString name = QStringLiteral("archive-test-superuser");
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(postgresSocketFolder());
        db.setUserName(QStringLiteral("dltest"));
        db.setDatabaseName(database);
        ok = db.open();
        if (!ok && error)
            *error = db.lastError().text();
        for (const QString &statement : statements) {
            QSqlQuery query(db);
            // Once opening or a statement has failed, the remaining statements are skipped, so
            // *error keeps the first failure.
            if (!ok || query.exec(statement))
                continue;
            ok = false;
            if (error)
                *error = statement + QStringLiteral(": ") + query.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

QStringList selectRows(const ArchiveLocation &location, const QString &sql)
{
    const QString name = QStringLiteral("archive-test-direct");
    QStringList rows;
    {
        const bool sqlite = location.engine == ArchiveEngine::SQLite;
        QSqlDatabase db = QSqlDatabase::addDatabase(sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), name);
        if (sqlite) {
            db.setDatabaseName(location.path);
        } else {
            db.setHostName(location.host);
            db.setUserName(location.user);
            db.setDatabaseName(location.database);
        }
        QSqlQuery query(db);
        if (!db.open() || !query.exec(sql))
            rows << QStringLiteral("error: ") + query.lastError().text() + db.lastError().text();
        // After a failed query next() returns false at once, and the result is the single "error:
        // " row.
        while (query.next()) {
            QStringList values;
            // NULL and empty text look the same in the result: the values 1, NULL and x give
            // "1||x".
            for (int i = 0; i < query.record().count(); ++i)
                values << (query.value(i).isNull() ? QString() : query.value(i).toString());
            rows << values.join(QLatin1Char('|'));
        }
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

ArchiveLocation newPostgresDatabase(QString *error)
{
    static int counter = 0;
    ArchiveLocation location;
    location.engine = ArchiveEngine::PostgreSQL;
    location.host = postgresSocketFolder();
    location.user = QStringLiteral("dltest");
    // The process number and the counter keep test programs that run side by side apart: the
    // second database of process 4321 is archive_4321_2. The DROP below removes one left by an
    // earlier process with the same number.
    location.database = QStringLiteral("archive_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    // PostgreSQL refuses CREATE DATABASE inside a transaction, so the statements run one by one.
    // On failure the location comes back with its engine Off, which the caller has to test.
    if (!runAsSuperuser(QStringLiteral("postgres"),
                        {QStringLiteral("SET client_min_messages = warning"),
                         QStringLiteral("DROP DATABASE IF EXISTS %1").arg(location.database),
                         QStringLiteral("CREATE DATABASE %1").arg(location.database)},
                        error))
        location.engine = ArchiveEngine::Off;
    return location;
}

ArchiveLocation ScratchArchives::fresh(const QString &engine)
{
    if (engine == PostgreSQL) {
        QString error;
        const ArchiveLocation location = newPostgresDatabase(&error);
        if (location.isOff())
            qWarning("no test database: %s", qPrintable(error));
        return location;
    }
    ArchiveLocation location;
    location.engine = ArchiveEngine::SQLite;
    // Only the path is made up here; neither the subfolder nor the file is created yet.
    location.path = m_folder.filePath(QStringLiteral("archive-%1/archive.sqlite").arg(++m_files));
    return location;
}

std::unique_ptr<Archive> openArchive(const ArchiveLocation &location, QString *error)
{
    return Archive::open(location, error);
}

LoggedData dataSet(const QStringList &rows)
{
    LoggedData data;
    auto value = [](const QString &text) { return text == QLatin1String("-") ? missingValue : text.toFloat(); };
    for (const QString &row : rows) {
        // Date, time and temperature are required; humidity and dew point may be left out and then
        // count as "-". So "2026-03-01 10:00:00 21.5" gives a temperature and two missing values.
        const QStringList fields = row.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QDateTime local = QDateTime::fromString(fields.at(0) + QLatin1Char(' ') + fields.at(1),
                                                      QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        // Only the calendar and clock parts of the parsed stamp are used; sampleDateTime decides
        // what kind of time the sample carries.
        const QDateTime time = sampleDateTime(local.date().year(), local.date().month(), local.date().day(),
                                              local.time().hour(), local.time().minute(), local.time().second());
        data.appendSample(time, value(fields.at(2)), value(fields.value(3, QStringLiteral("-"))),
                          value(fields.value(4, QStringLiteral("-"))));
    }
    return data;
}

LoggedData steadyDataSet(const QDateTime &start, int n, int interval, float offset)
{
    QVector<QDateTime> times(n);
    QVector<float> temperatures(n), humidities(n), dewPoints(n);
    for (int i = 0; i < n; ++i) {
        // The product is formed in 64 bits, so that a long series at a wide interval does not
        // overflow int.
        times[i] = start.addSecs(qint64(i) * interval);
        // Temperatures repeat after 200 samples and humidities after 500. With offset 0, sample
        // 250 has 20 + 50 / 10 = 25.0 °C and 30 + 250 / 10 = 55.0 %.
        temperatures[i] = offset + 20.0f + float(i % 200) / 10.0f;
        humidities[i] = 30.0f + float(i % 500) / 10.0f;
        dewPoints[i] = dewPoint(temperatures[i], humidities[i]);
    }
    LoggedData data;
    data.replaceSamples(times, temperatures, humidities, dewPoints);
    return data;
}

QStringList rowsOf(const LoggedData &data)
{
    QStringList rows;
    for (int i = 0; i < data.size(); ++i) {
        auto text = [](float value) { return value == missingValue ? QStringLiteral("-") : dataFileNumber(value); };
        rows << QStringLiteral("%1 %2 %3 %4")
                    .arg(data.timeStamps().at(i).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                         text(data.temperatures().at(i)), text(data.humidities().at(i)), text(data.dewPoints().at(i)));
    }
    return rows;
}

OwnServer::OwnServer()
{
    static int counter = 0;
    m_folder = QStringLiteral("/tmp/datalogger-pg-own-%1-%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    // A failed start is only remembered: the test must check started() before it uses location().
    m_started = run(QStringLiteral("start"));
}

OwnServer::~OwnServer()
{
    // The script thaws a frozen server before it stops it.
    run(QStringLiteral("stop"));
}

bool OwnServer::run(const QString &action, const QStringList &arguments) const
{
    // Waits for the script to end. QProcess::execute returns a negative number when bash cannot
    // start or crashes, which counts as failure like any other exit code but 0.
    return QProcess::execute(QStringLiteral("bash"),
                             QStringList{QStringLiteral(POSTGRES_SERVER_SCRIPT), action, m_folder} + arguments)
           == 0;
}

ArchiveLocation OwnServer::location() const
{
    ArchiveLocation location;
    location.engine = ArchiveEngine::PostgreSQL;
    location.host = m_folder;
    location.user = QStringLiteral("dltest");
    location.database = QStringLiteral("postgres");
    return location;
}

// The initialisers save the old state before the body overwrites it. m_wasSet is needed because
// qgetenv returns an empty array both for an unset variable and for an empty one.
ArchiveTimeout::ArchiveTimeout(int seconds)
    : m_before(qgetenv("DATALOGGER_ARCHIVE_TIMEOUT")), m_wasSet(qEnvironmentVariableIsSet("DATALOGGER_ARCHIVE_TIMEOUT"))
{
    qputenv("DATALOGGER_ARCHIVE_TIMEOUT", QByteArray::number(seconds));
}

ArchiveTimeout::~ArchiveTimeout()
{
    if (m_wasSet)
        qputenv("DATALOGGER_ARCHIVE_TIMEOUT", m_before);
    else
        qunsetenv("DATALOGGER_ARCHIVE_TIMEOUT");
}

QString importerProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/archive_importer");
}

} // namespace ArchiveTesting
