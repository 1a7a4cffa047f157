/*
 * Connects to an archive kept in SQLite or PostgreSQL, brings its tables up to the current schema
 * and runs statements on it. open() is connect() followed by migrate(); after that, statements go
 * through Qt's driver by way of exec(), or straight to libpq and sqlite3 for bulk rows. On
 * PostgreSQL, statements are armed with a watch thread before they are sent and disarmed
 * afterwards, so that a silent server does not block the caller. Failures are kept in m_lastError
 * and m_failure, which lastError() turns into an ArchiveError, so an error has to be described
 * before later statements replace it.
 */
#include "archive/archiveconnection.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <QSqlDriver>
#include <QVector>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/archivemerge.h"
#include "archive/archivetrail.h"
#include "data/tableexport.h"

namespace {

// How long one statement of a migration of existing samples may go without an answer.
constexpr int MigrationAnswerSeconds = 24 * 3600;

// Qt keeps its connections in a registry by name, so two archives open at once need different
// names. fetchAndAddRelaxed returns the old value: the first name ends in 1.
QString nextConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("datalogger-archive-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

// SQLite's primary result codes (the low byte of an extended code).
enum SqliteCode {
    SqliteBusy = 5,
    SqliteReadOnly = 8,
    SqliteCorrupt = 11,
    SqliteFull = 13,
    SqliteCantOpen = 14,
    SqliteNotADatabase = 26
};

// Gives one line to show the user: the database's text, or the driver's where that is empty, cut
// at the first line break and freed of its severity. "ERROR:  relation x does not exist\nLINE 1:
// ..." becomes "relation x does not exist".
QString messageOf(const QSqlError &error)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    // libpq's texts run over several lines ("server closed the connection unexpectedly\n\tThis ...")
    // and start with their severity.
    text = text.section(QLatin1Char('\n'), 0, 0).trimmed();
    for (const char *severity : {"ERROR:", "FATAL:", "PANIC:"}) {
        if (text.startsWith(QLatin1String(severity)))
            return text.mid(int(std::strlen(severity))).trimmed();
    }
    return text;
}

// Creates the missing folders of path, each private to the user (0700).
bool makePrivateFolders(const QString &path, ArchiveError *error)
{
    // Collected from the innermost folder outwards but prepended, so that parents are created
    // first: with only /a present, /a/b/c gives /a/b, then /a/b/c.
    QStringList missing;
    QString folder = QDir::cleanPath(path);
    while (!folder.isEmpty() && !QFileInfo::exists(folder)) {
        missing.prepend(folder);
        const QString parent = QFileInfo(folder).path();
        // The root is its own parent; without this check the loop would not end there.
        if (parent == folder)
            break;
        folder = parent;
    }
    for (const QString &each : missing) {
        // EEXIST is no failure: another process may have created the folder since the check above.
        if (::mkdir(QFile::encodeName(each).constData(), 0700) != 0 && errno != EEXIST) {
            ArchiveError failure;
            failure.kind = ArchiveError::Kind::CannotCreate;
            failure.folder = each;
            failure.detail = QString::fromLocal8Bit(std::strerror(errno));
            *error = failure;
            return false;
        }
    }
    return true;
}

// How long a server is waited for. DATALOGGER_ARCHIVE_TIMEOUT (whole seconds) sets the bound of a
// statement; the other waits follow from it.
struct ServerWaits
{
    int statementSeconds; // the server's own statement_timeout
    int answerSeconds; // a statement still without an answer then is cut off here
    int connectSeconds; // libpq's connect_timeout (at least 2)
};

// By default the server gets 30 seconds, the answer 30 + 7 = 37 and connecting 5. With the
// variable at 1 they are 1, 2 and 2. The answer bound is the later one, so that a server still
// working can cancel the statement itself and say so before the connection is cut.
ServerWaits serverWaits()
{
    bool ok = false;
    int seconds = qEnvironmentVariableIntValue("DATALOGGER_ARCHIVE_TIMEOUT", &ok);
    // A value out of range is replaced by 30, not moved to the nearest bound: 5000 gives 30. The
    // upper bound also keeps the later conversions to milliseconds within an int.
    if (!ok || seconds < 1 || seconds > 3600)
        seconds = 30;
    return {seconds, seconds + std::max(1, seconds / 4), std::clamp(seconds / 4, 2, 5)};
}

// libpq waits for an answer as long as the server takes: a stopped server, or one behind a network
// partition that keepalives cannot see (a Unix socket has none), would hold the program for ever.
// This thread shuts down the socket of a statement that is past its bound, so that libpq sees the
// connection end and the statement fails. A connection that is interrupted fails its statement
// under way at once, and every later one before it is sent.
class AnswerWatch
{
public:
    using Clock = std::chrono::steady_clock;

    static AnswerWatch &instance()
    {
        // Never destroyed: its thread may still wait when the program ends.
        static AnswerWatch *watch = new AnswerWatch;
        return *watch;
    }

    // The key is the address of the ArchiveConnection, not of the libpq connection. An entry
    // already there is replaced, along with its flags.
    void add(const void *connection, int socket)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        Watched entry;
        entry.socket = socket;
        watched[connection] = entry;
    }

    // To be called before the driver closes the socket: the system may give the number to another
    // file, which a late shutdown would then hit.
    void remove(const void *connection)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        watched.erase(connection);
    }

    // False when the connection was interrupted: the statement is not to be sent.
    bool arm(const void *connection, int seconds)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const auto found = watched.find(connection);
        // An unknown connection is let through without a bound. That is the case for SQLite, which
        // has no socket to watch.
        if (found == watched.end())
            return true;
        if (found->second.interrupted)
            return false;
        found->second.armed = true;
        // Only the cut of the previous statement is forgotten here; an interruption stays and
        // refuses the later statements too.
        found->second.cut = false;
        found->second.deadline = Clock::now() + std::chrono::seconds(seconds);
        if (!running) {
            // One thread serves the connections of the whole program. It is started under the
            // lock, so it first looks at the map when this call has released it.
            running = true;
            std::thread([this] { watch(); }).detach();
        }
        // The thread may be asleep without a time limit, or until a later deadline than this one,
        // and has to work out its next wake-up again.
        changed.notify_one();
        return true;
    }

    // True when the statement was cut off (past its bound, or interrupted).
    bool disarm(const void *connection)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const auto found = watched.find(connection);
        if (found == watched.end())
            return false;
        found->second.armed = false;
        // True even if the answer arrived just before the cut: the socket is shut down by then, so
        // the connection is of no further use.
        return found->second.cut || found->second.interrupted;
    }

    void interrupt(const void *connection)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const auto found = watched.find(connection);
        if (found == watched.end())
            return;
        // The flag is for the statements to come, which arm() refuses. The socket is shut down
        // only under a statement that is being waited for.
        found->second.interrupted = true;
        if (found->second.armed)
            cut(found->second);
    }

private:
    // State of one connection, guarded by the mutex. The flags armed and cut belong to the latest
    // statement, while interrupted belongs to the connection and outlasts it.
    struct Watched
    {
        int socket = -1;
        bool armed = false;
        bool cut = false;
        bool interrupted = false;
        Clock::time_point deadline;
    };

    // The caller holds the mutex. Disarming here keeps the thread from cutting the same statement
    // again on its next round.
    static void cut(Watched &statement)
    {
        // The socket stays open, so its number cannot go to another file; libpq closes it.
        ::shutdown(statement.socket, SHUT_RDWR);
        statement.cut = true;
        statement.armed = false;
    }

    // Each round cuts what is past its deadline and then sleeps until the earliest one left: with
    // deadlines 10 and 37 seconds away it sleeps for 10. The lock is given up only while waiting,
    // so arm() and disarm() see no half-finished round. A wake-up without cause merely leads to
    // another round.
    void watch()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            Clock::time_point next = Clock::time_point::max();
            const Clock::time_point now = Clock::now();
            for (auto &[connection, statement] : watched) {
                if (!statement.armed)
                    continue;
                if (statement.deadline <= now)
                    cut(statement);
                else
                    next = std::min(next, statement.deadline);
            }
            // The maximum stands for "nothing armed"; the thread then sleeps until arm() notifies
            // it.
            if (next == Clock::time_point::max())
                changed.wait(lock);
            else
                changed.wait_until(lock, next);
        }
    }

    // Guards both the map and the running flag. It is not held while a statement runs, so one slow
    // server does not hold up the others.
    std::mutex mutex;
    std::condition_variable changed;
    std::map<const void *, Watched> watched;
    bool running = false;
};

// The libpq connection under a PostgreSQL connection, or null.
PGconn *pgConnectionOf(const QSqlDatabase &database)
{
    const QVariant handle = database.driver()->handle();
    // The driver's name for the type depends on how its libpq header names the struct.
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    // The variant holds the pointer itself, so constData() is the address of a pointer. The cast
    // checks nothing, which is why the type's name is compared first.
    return *static_cast<PGconn *const *>(handle.constData());
}

// The socket of a PostgreSQL connection, or -1.
int socketOf(const QSqlDatabase &database)
{
    PGconn *connection = pgConnectionOf(database);
    return connection ? PQsocket(connection) : -1;
}

// The SQLite counterpart, null when the driver's handle is of another type. The handle still
// belongs to the driver and must not be closed by the callers.
sqlite3 *sqliteConnectionOf(const QSqlDatabase &database)
{
    const QVariant handle = database.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

// The sentence of a failed libpq result, else the connection's.
QString pgMessage(PGconn *connection, const PGresult *result)
{
    // libpq may have no result to give, for instance when the statement could not be sent; the
    // reason is then found on the connection.
    const char *text = result ? PQresultErrorMessage(result) : nullptr;
    if (!text || !*text)
        text = PQerrorMessage(connection);
    return QString::fromUtf8(text).trimmed();
}

// The five-character SQLSTATE, or an empty string for failures that libpq reports by itself.
// remember() relies on the difference: with no code it judges by the text.
QString pgCode(const PGresult *result)
{
    const char *code = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return code ? QString::fromLatin1(code) : QString();
}

// PostgreSQL's text cannot hold a NUL character, so each one is replaced by U+FFFD, which keeps
// the length of the string. Null strings and values of other types pass unchanged.
QVariant storable(const QVariant &value)
{
    if (value.metaType().id() != QMetaType::QString || value.isNull())
        return value;
    QString text = value.toString();
    text.replace(QChar(0), QChar::ReplacementCharacter);
    return text;
}

} // namespace

// Opens nothing yet. The name is fixed for the life of the object and is used again at each
// connect().
ArchiveConnection::ArchiveConnection(const ArchiveLocation &location)
    : m_location(location), m_dialect(archiveDialect(location.engine)), m_connectionName(nextConnectionName())
{}

ArchiveConnection::~ArchiveConnection()
{
    close();
}

void ArchiveConnection::close()
{
    AnswerWatch::instance().remove(this);
    if (m_open && m_location.engine == ArchiveEngine::SQLite && !m_interrupted) {
        // Statistics of the tables, where they are missing or the tables have grown many times over:
        // without them a question across loggers ("every logger, the last day") reads every sample.
        // Sampled, so that it takes milliseconds; on a read-only archive it fails harmlessly.
        runDirect(QStringLiteral("PRAGMA analysis_limit=400"));
        runDirect(QStringLiteral("PRAGMA optimize"));
    }
    if (m_database.isValid()) {
        // Qt asks that no QSqlDatabase object refers to a connection when it is removed, so the
        // member is emptied before the name is given back.
        m_database.close();
        m_database = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
    // With the driver gone the statements are dropped without a word to a server that may be lost.
    m_failedStatements.clear();
    m_open = false;
}

// Makes sure that the file is there, as an empty one if need be, which SQLite takes for a new
// database. A file that exists keeps its mode.
bool ArchiveConnection::prepareSqliteFile(ArchiveError *error)
{
    const QFileInfo file(m_location.path);
    if (!makePrivateFolders(file.path(), error))
        return false;
    if (file.exists())
        return true;
    // Created here rather than by SQLite so that it is private from the start; SQLite gives its
    // journal files the mode of the archive.
    const int fd =
        ::open(QFile::encodeName(m_location.path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // O_EXCL fails with EEXIST when another process created the file after the check above. That
    // file is used as it is, and there is no descriptor to close.
    if (fd < 0 && errno != EEXIST) {
        ArchiveError failure;
        failure.kind = ArchiveError::Kind::CannotCreate;
        failure.where = m_location.path;
        failure.detail = QString::fromLocal8Bit(std::strerror(errno));
        *error = failure;
        return false;
    }
    if (fd >= 0)
        ::close(fd);
    return true;
}

// Starts afresh each time, so it also serves to reconnect. On failure *error is filled and the
// connection is closed again.
bool ArchiveConnection::connect(ArchiveError *error)
{
    close();
    m_connectionLost = false;
    m_unanswered = false;
    m_lastError = QSqlError();
    m_failure = ArchiveError();
    if (m_location.engine == ArchiveEngine::Off) {
        *error = errorOf(ArchiveError::Kind::Off);
        return false;
    }
    // The interruption is not among the states reset above: an interrupted connection refuses to
    // be opened again.
    if (m_interrupted) {
        *error = errorOf(ArchiveError::Kind::Stopped);
        return false;
    }
    if (!QSqlDatabase::isDriverAvailable(m_dialect.driver)) {
        *error = errorOf(ArchiveError::Kind::NoDriver, m_location.engine == ArchiveEngine::SQLite
                                                           ? QStringLiteral("SQLite")
                                                           : QStringLiteral("PostgreSQL"));
        return false;
    }
    if (m_location.engine == ArchiveEngine::SQLite && !prepareSqliteFile(error))
        return false;

    m_database = QSqlDatabase::addDatabase(m_dialect.driver, m_connectionName);
    if (m_location.engine == ArchiveEngine::SQLite) {
        m_database.setDatabaseName(m_location.path);
        // Another program's write transaction is waited for, up to a minute.
        m_database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=60000"));
    } else {
        // No password is ever set here: libpq takes it from PGPASSWORD, PGPASSFILE or ~/.pgpass.
        m_database.setHostName(m_location.host);
        if (m_location.port > 0)
            m_database.setPort(m_location.port);
        if (!m_location.user.isEmpty())
            m_database.setUserName(m_location.user);
        m_database.setDatabaseName(m_location.database);
        // Waits bounded on every side: connecting, a peer gone silent on TCP (keepalives, unacknowledged
        // data), a statement the server takes too long over (below), and one it never answers (the watch).
        const ServerWaits waits = serverWaits();
        m_statementSeconds = waits.statementSeconds;
        m_answerSeconds = waits.answerSeconds;
        // With the default bound of 37 seconds a probe is 7: keepalives start after 7 idle seconds
        // and three more go unanswered at intervals of 7, so a dead peer is noticed after about 28
        // seconds, before the watch would act.
        const int probe = std::max(1, waits.answerSeconds / 5);
        m_database.setConnectOptions(QStringLiteral("connect_timeout=%1;keepalives=1;keepalives_idle=%2;"
                                                    "keepalives_interval=%2;keepalives_count=3;tcp_user_timeout=%3;"
                                                    "application_name=datalogger")
                                         .arg(waits.connectSeconds)
                                         .arg(probe)
                                         .arg(waits.answerSeconds * 1000));
    }
    if (!m_database.open()) {
        remember(m_database.lastError());
        if (m_location.engine == ArchiveEngine::PostgreSQL) {
            // libpq says "connection to server on socket ... failed: FATAL:  database ... does not exist".
            QString reason = messageOf(m_lastError);
            // Keeps everything after the first "failed: ". The severity only now stands at the
            // start of the text, where messageOf() could not find it.
            if (reason.contains(QLatin1String("failed: ")))
                reason = reason.section(QLatin1String("failed: "), 1).trimmed();
            for (const char *severity : {"ERROR:", "FATAL:"}) {
                if (reason.startsWith(QLatin1String(severity)))
                    reason = reason.mid(int(std::strlen(severity))).trimmed();
            }
            *error = errorOf(ArchiveError::Kind::ServerUnreachable, reason);
        } else {
            *error = describe(QStringLiteral("open"));
        }
        close();
        return false;
    }
    // Set before the statements below, since run() refuses to work on a connection that is not
    // open.
    m_open = true;
    if (m_location.engine == ArchiveEngine::PostgreSQL) {
        // The watch can begin only now that there is a socket; until here connect_timeout bounds
        // the wait.
        const int socket = socketOf(m_database);
        if (socket >= 0)
            AnswerWatch::instance().add(this, socket);
    }
    if (m_location.engine == ArchiveEngine::SQLite) {
        // WAL lets readers go on while one process imports; NORMAL syncing is safe with WAL against a
        // killed process. journal_mode fails harmlessly on a read-only archive, which can still be read.
        run(QStringLiteral("PRAGMA journal_mode=WAL"));
        // These settings belong to the connection, not to the file, so they are made at each
        // connect. A negative cache_size counts in KiB: about 16 MB here.
        for (const char *pragma :
             {"PRAGMA synchronous=NORMAL", "PRAGMA temp_store=MEMORY", "PRAGMA cache_size=-16000"}) {
            if (!run(QString::fromLatin1(pragma))) {
                *error = describe(QStringLiteral("open"));
                // Closed only after the error is described: close() runs statements of its own on
                // an open SQLite archive, and they may replace the error.
                close();
                return false;
            }
        }
        m_roleName.clear();
    } else {
        // Notices and warnings ("already exists, skipping") would go to standard error; errors come
        // back with the statement that failed.
        QSqlQuery query = newQuery();
        // SET takes no bound values, hence set_config for the timeout. Its last argument, false,
        // makes the setting last for the session rather than for one transaction. It counts in
        // milliseconds: 30 seconds are sent as 30000.
        if (!run(QStringLiteral("SET client_min_messages = error"))
            || !run(QStringLiteral("SELECT set_config('statement_timeout', ?, false)"),
                    {QString::number(m_statementSeconds * 1000)})
            || !run(query, QStringLiteral("SELECT current_user")) || !query.next()) {
            *error = describe(QStringLiteral("open"));
            close();
            return false;
        }
        // The role the server really uses, for the message about a missing permission; the
        // location may name no user at all.
        m_roleName = query.value(0).toString();
    }
    return true;
}

bool ArchiveConnection::open(ArchiveError *error)
{
    return connect(error) && migrate(error);
}

// Reconnects only after a loss. A connection that was closed on purpose, or not opened yet, is
// reported as Closed. If the reconnect fails in a way that remember() again takes for a loss, the
// next call tries once more.
bool ArchiveConnection::ensureOpen(ArchiveError *error)
{
    if (m_open && !m_connectionLost)
        return true;
    if (!m_open && !m_connectionLost) {
        *error = errorOf(ArchiveError::Kind::Closed);
        return false;
    }
    return open(error);
}

// Runs the missing migrations and the record of them in one transaction, so that a failure leaves
// the archive at its earlier version. A schema newer than this program knows is refused before
// anything is written.
bool ArchiveConnection::migrate(ArchiveError *error)
{
    // Zero stands both for an archive without the table and for an empty table, whose MAX is null.
    // False means that the version could not be read.
    auto currentVersion = [this](int *version) {
        *version = 0;
        // tables() puts its questions to the server without passing through exec(), so it is armed
        // and disarmed by hand.
        if (m_interrupted || !AnswerWatch::instance().arm(this, m_answerSeconds))
            return false;
        const bool known = m_database.tables().contains(QStringLiteral("schema_version"));
        if (AnswerWatch::instance().disarm(this)) {
            m_unanswered = m_connectionLost = true;
            return false;
        }
        if (!known)
            return true;
        QSqlQuery query = newQuery();
        if (!run(query, QStringLiteral("SELECT MAX(version) FROM schema_version")))
            return false;
        if (query.next())
            *version = query.value(0).toInt();
        return true;
    };
    // tables() swallows errors: a damaged file shows itself on the first statement.
    if (!run(QStringLiteral("SELECT 1")) || !currentVersion(&m_schemaVersion)) {
        *error = describe(QStringLiteral("read"));
        close();
        return false;
    }
    if (m_schemaVersion > ArchiveSchemaVersion) {
        ArchiveError failure = lastError(QString());
        failure.kind = ArchiveError::Kind::NewerSchema;
        failure.schema = m_schemaVersion;
        *error = failure;
        close();
        return false;
    }
    if (m_schemaVersion == ArchiveSchemaVersion)
        return true;

    // Checked again inside the transaction: another process may have been first.
    auto migrated = [this, &currentVersion](ArchiveTransaction &transaction) {
        // The lock comes before the version is read again; otherwise two processes could both read
        // the old version and both migrate.
        if (!transaction.began() || (!m_dialect.schemaLock.isEmpty() && !run(m_dialect.schemaLock))
            || !run(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER PRIMARY KEY)"))
            || !currentVersion(&m_schemaVersion))
            return false;
        // Rewriting an archive's history takes as long as the history is: its statements are not
        // bounded as a day's work is (a new archive has nothing to rewrite).
        if (m_schemaVersion > 0) {
            if (!m_dialect.unboundedStatements.isEmpty() && !run(m_dialect.unboundedStatements))
                return false;
            // Lifting the server's bound is not enough, as the watch would still cut the statement
            // off after its own. The former value is put back after the transaction, whatever its
            // outcome.
            m_answerSeconds = MigrationAnswerSeconds;
        }
        const int migratedFrom = m_schemaVersion;
        bool recordsMigration = false;
        // Starts after the version just read: an archive at 2 with a target of 4 runs 3 and 4. If
        // another process has finished the work meanwhile, the loop runs no step and just the
        // commit is left.
        for (int version = m_schemaVersion + 1; version <= ArchiveSchemaVersion; ++version) {
            const ArchiveMigration migration = archiveMigration(version, m_dialect);
            for (const QString &statement : migration.statements) {
                if (!run(statement))
                    return false;
            }
            // Between the two lists, because it reads sample_v1 and fills download.clock_offset:
            // the first list must have left both in place, and the second must not run before the
            // offsets are there.
            if (migration.fillsClockOffsets && !fillClockOffsets())
                return false;
            for (const QString &statement : migration.finish) {
                if (!run(statement))
                    return false;
            }
            // Each version adds a row of its own, so the table's highest number is the current
            // version.
            if (!run(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"), {version}))
                return false;
            recordsMigration = migration.recordsMigration;
        }
        // The trail begins after the history the archive had: what came before is not sealed.
        if (recordsMigration) {
            QSqlQuery query = newQuery();
            if (!run(query, QStringLiteral("SELECT (SELECT COALESCE(MAX(id), 0) FROM download),"
                                           " (SELECT COUNT(*) FROM sample)"))
                || !query.next())
                return false;
            // The value called downloads_before is the highest download id, 0 for an empty table,
            // while samples_before is a true count. A double holds whole numbers exactly up to
            // 2^53.
            const QJsonObject details{{"from", migratedFrom},
                                      {"to", ArchiveSchemaVersion},
                                      {"downloads_before", double(query.value(0).toLongLong())},
                                      {"samples_before", double(query.value(1).toLongLong())}};
            query.finish();
            if (!appendAuditEvent(*this, AuditKind::Migration, details))
                return false;
        }
        return transaction.commit();
    };
    // Declared outside the lambda, so that it is still open when the error has been described and
    // the rollback is due.
    ArchiveTransaction transaction(*this);
    const int answerSeconds = m_answerSeconds;
    const bool ok = migrated(transaction);
    m_answerSeconds = answerSeconds;
    if (!ok) {
        *error = describe(QStringLiteral("create the tables of"));
        // Must come before close(), while there is a connection to send the ROLLBACK on. The
        // destructor then finds the transaction done and does nothing.
        transaction.rollback();
        close();
        return false;
    }
    m_schemaVersion = ArchiveSchemaVersion;
    return true;
}

// Gives a UTC offset to each download that has none, then prepares the partitions that the samples
// will need once they are placed by instant. Called from migrate(), inside its transaction.
bool ArchiveConnection::fillClockOffsets()
{
    // The first sample each download kept, for one that recorded no first time.
    QHash<qint64, qint64> kept;
    QSqlQuery query = newQuery();
    if (!run(query, QStringLiteral("SELECT download_id, MIN(taken_at) FROM sample_v1 GROUP BY download_id")))
        return false;
    while (query.next())
        kept.insert(query.value(0).toLongLong(), query.value(1).toLongLong());
    query.finish();
    // The rows are read to the end before the first update, so that no SELECT is still reading the
    // table that is being changed.
    QVector<QPair<qint64, QVariant>> downloads;
    if (!run(query, QStringLiteral("SELECT id, first_time FROM download WHERE clock_offset IS NULL")))
        return false;
    while (query.next())
        downloads.append({query.value(0).toLongLong(), query.value(1)});
    query.finish();
    for (const auto &[id, firstOffered] : downloads) {
        const auto samples = kept.constFind(id);
        // As a file's samples are given their instants: the PC zone's offset at the first sample.
        QDateTime first;
        // The recorded first time is preferred, then the earliest sample kept. A download with
        // neither passes an invalid QDateTime on to recordingUtcOffset().
        if (!firstOffered.isNull())
            first = wallClockFromSeconds(firstOffered.toLongLong());
        else if (samples != kept.constEnd())
            first = wallClockFromSeconds(*samples);
        const int offset = recordingUtcOffset({first});
        if (!run(QStringLiteral("UPDATE download SET clock_offset = ? WHERE id = ?"), {offset, id}))
            return false;
    }
    if (!m_dialect.partitionsSamples)
        return true;
    // Needs the offsets stored above, since a sample may change months with them: one taken at
    // 00:30 on the first of a month, at an offset of one hour, has its instant at 23:30 in the
    // month before. A set keeps each month once.
    std::set<qint64> months;
    if (!monthsOfInstants(
            *this,
            QStringLiteral("SELECT %1 AS instant FROM sample_v1 s JOIN download d ON d.id = s.download_id")
                .arg(m_dialect.instantOfSeconds.arg(QStringLiteral("s.taken_at - d.clock_offset"))),
            &months))
        return false;
    // Asked for month by month rather than from first to last, so that a gap of years without
    // samples asks for no partitions.
    for (const qint64 month : months) {
        if (!ensureSamplePartitions(*this, month, month))
            return false;
    }
    return true;
}

// Forward only spares the driver from keeping the rows already passed; results can be walked with
// next() but not backwards.
QSqlQuery ArchiveConnection::newQuery() const
{
    QSqlQuery query(m_database);
    query.setForwardOnly(true);
    return query;
}

// Returns false so that callers can end with "return ok || remember(...)". Clearing m_failure lets
// lastError() go by this error instead of an older failure.
bool ArchiveConnection::remember(const QSqlError &error)
{
    m_lastError = error;
    m_failure = ArchiveError();
    if (m_location.engine == ArchiveEngine::PostgreSQL) {
        const QString code = error.nativeErrorCode();
        const QString text = messageOf(error);
        // SQLSTATE class 08 covers connection failures, and 57P01 and its neighbours a server that
        // is shutting down. Without a code the text decides: "server closed the connection
        // unexpectedly" counts as a loss. The flag then stays set until connect() clears it.
        if (code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("57P"))
            || (code.isEmpty()
                && (text.contains(QLatin1String("connection"), Qt::CaseInsensitive)
                    || text.contains(QLatin1String("server"), Qt::CaseInsensitive))))
            m_connectionLost = true;
    }
    return false;
}

// The way for statements that go through Qt's driver: arm, run, disarm. The statement is passed as
// a function so that preparing and executing are bounded alike.
bool ArchiveConnection::exec(QSqlQuery &query, const std::function<bool()> &statement)
{
    // The flag is tested as well because the watch knows nothing of SQLite connections.
    if (m_interrupted || !AnswerWatch::instance().arm(this, m_answerSeconds)) {
        m_failure = errorOf(ArchiveError::Kind::Stopped);
        return false;
    }
    const bool ok = statement();
    // Asked before the statement's own result is looked at: after a cut the connection is lost
    // even if the statement seemed to succeed. remember() goes first, and the flags are then set
    // whatever it made of the text.
    if (AnswerWatch::instance().disarm(this)) {
        remember(query.lastError());
        m_unanswered = m_connectionLost = true;
        return false;
    }
    return ok || remember(query.lastError());
}

// Counts each question mark in the text, those inside quotes included, so a statement must not
// contain a literal one. Two placeholders with one value are refused here, before anything is
// sent, and both numbers go into the error.
bool ArchiveConnection::valuesMatch(const QString &sql, qsizetype values)
{
    const qsizetype placeholders = sql.count(QLatin1Char('?'));
    if (placeholders == values)
        return true;
    Q_ASSERT_X(false, "ArchiveConnection", "the values bound do not match the statement's placeholders");
    m_failure = errorOf(ArchiveError::Kind::StatementMismatch);
    m_failure.placeholders = placeholders;
    m_failure.values = values;
    return false;
}

// Keeps the failed statement instead of destroying it here: releasing a prepared statement may
// send the server a command, which an aborted transaction would refuse. rollback() and close() let
// go of them. The caller gets a fresh query in its place and can go on using the variable.
bool ArchiveConnection::failed(QSqlQuery &query)
{
    m_failedStatements.push_back(std::move(query));
    query = newQuery();
    return false;
}

bool ArchiveConnection::run(QSqlQuery &query, const QString &sql, const QVariantList &values)
{
    if (!m_open || !valuesMatch(sql, values.size()))
        return false;
    // Without values nothing is prepared, so a failure leaves no prepared statement to be kept by
    // failed().
    if (values.isEmpty())
        return exec(query, [&] { return query.exec(sql); });
    return prepare(query, sql) && runPrepared(query, values);
}

bool ArchiveConnection::run(const QString &sql, const QVariantList &values)
{
    QSqlQuery query = newQuery();
    return run(query, sql, values);
}

// For a statement that is run many times: prepare() once, then runPrepared() with each set of
// values. After a failure the query is a new, empty one and has to be prepared again.
bool ArchiveConnection::prepare(QSqlQuery &query, const QString &sql)
{
    if (!m_open)
        return false;
    return exec(query, [&] { return query.prepare(sql); }) || failed(query);
}

bool ArchiveConnection::runPrepared(QSqlQuery &query, const QVariantList &values)
{
    // The placeholders are counted in the text the query was last prepared with.
    if (!m_open || !valuesMatch(query.lastQuery(), values.size()))
        return false;
    return exec(query,
                [&] {
                    // Values are bound by position from 0, in the order of the question marks.
                    for (int i = 0; i < values.size(); ++i)
                        query.bindValue(i, storable(values.at(i)));
                    return query.exec();
                })
           || failed(query);
}

bool ArchiveConnection::runDirect(const QString &sql)
{
    if (!m_open || !valuesMatch(sql, 0))
        return false;
    QSqlQuery query = newQuery();
    return exec(query, [&] { return query.exec(sql); });
}

// Puts an error from libpq or sqlite3 into the form of a Qt error, so that remember() and
// lastError() treat both alike. The fixed sentence is the driver's text, which messageOf() shows
// only when the native text is empty.
bool ArchiveConnection::rememberNative(const QString &text, const QString &code)
{
    return remember(QSqlError(QStringLiteral("Unable to load rows"), text, QSqlError::StatementError, code));
}

// Loads rows through PostgreSQL's COPY; sql has to be a COPY ... FROM STDIN. next() fills the
// buffer and returns whether there is more to come. The watch is armed once for the whole copy, so
// the time that next() takes counts towards the bound too.
bool ArchiveConnection::copyIn(const QString &sql, const std::function<bool(QByteArray &rows)> &next)
{
    if (!m_open || !valuesMatch(sql, 0))
        return false;
    PGconn *connection = pgConnectionOf(m_database);
    if (!connection) {
        m_failure = ArchiveError::other(
            QStringLiteral("The archive %1 has no connection to load rows through.").arg(m_location.displayName()));
        return false;
    }
    if (m_interrupted || !AnswerWatch::instance().arm(this, m_answerSeconds)) {
        m_failure = errorOf(ArchiveError::Kind::Stopped);
        return false;
    }
    QString text;
    QString code;
    bool ok = false;
    PGresult *result = PQexec(connection, sql.toUtf8().constData());
    if (PQresultStatus(result) != PGRES_COPY_IN) {
        text = pgMessage(connection, result);
        code = pgCode(result);
        PQclear(result);
    } else {
        PQclear(result);
        QByteArray rows;
        bool sent = true;
        for (bool more = true; more && sent;) {
            rows.clear();
            // The rows delivered along with a false are still sent. An empty buffer is skipped
            // without ending the copy.
            more = next(rows);
            sent = rows.isEmpty() || PQputCopyData(connection, rows.constData(), int(rows.size())) == 1;
        }
        if (!sent)
            text = pgMessage(connection, nullptr);
        // A row that could not be sent ends the copy with an error: the server keeps none of it.
        if (PQputCopyEnd(connection, sent ? nullptr : "rows could not be sent") != 1 && text.isEmpty())
            text = pgMessage(connection, nullptr);
        // libpq takes no further command until its results have been read up to null. The copy has
        // succeeded only if the server confirms it and the sending went well.
        while (PGresult *end = PQgetResult(connection)) {
            if (PQresultStatus(end) == PGRES_COMMAND_OK) {
                ok = sent;
            } else if (text.isEmpty() || code.isEmpty()) {
                // An error of the server that carries a code replaces a text without one, since
                // remember() and lastError() go by the code.
                text = pgMessage(connection, end);
                code = pgCode(end);
            }
            PQclear(end);
        }
    }
    if (AnswerWatch::instance().disarm(this)) {
        rememberNative(text, code);
        m_unanswered = m_connectionLost = true;
        return false;
    }
    return ok || rememberNative(text, code);
}

// Inserts rows from one flat list, row after row, with nullopt stored as NULL: six values in three
// columns make two rows. columns must be at least 1, as the loop advances by it. No transaction is
// begun here; without one of the caller's, SQLite commits each row by itself.
bool ArchiveConnection::insertRows(const QString &sql, int columns, const std::vector<std::optional<qint64>> &values)
{
    if (!m_open || !valuesMatch(sql, columns))
        return false;
    sqlite3 *connection = sqliteConnectionOf(m_database);
    if (!connection) {
        m_failure = ArchiveError::other(
            QStringLiteral("The archive %1 has no connection to load rows through.").arg(m_location.displayName()));
        return false;
    }
    // Looked at once, before the first row: the watch cannot stop SQLite, so an interruption
    // during the loop takes effect at the next statement.
    if (m_interrupted) {
        m_failure = errorOf(ArchiveError::Kind::Stopped);
        return false;
    }
    sqlite3_stmt *statement = nullptr;
    const QByteArray text = sql.toUtf8();
    int status = sqlite3_prepare_v2(connection, text.constData(), int(text.size()), &statement, nullptr);
    for (size_t row = 0; status == SQLITE_OK && row + columns <= values.size(); row += columns) {
        for (int column = 0; column < columns && status == SQLITE_OK; ++column) {
            const std::optional<qint64> &value = values[row + column];
            // SQLite numbers its parameters from 1, the columns here count from 0.
            status =
                value ? sqlite3_bind_int64(statement, column + 1, *value) : sqlite3_bind_null(statement, column + 1);
        }
        if (status == SQLITE_OK) {
            status = sqlite3_step(statement);
            // A finished step has to be reset before new values can be bound; the reset also turns
            // the status back to SQLITE_OK, which keeps the loop going. Another outcome of the
            // step ends it as a failure.
            if (status == SQLITE_DONE)
                status = sqlite3_reset(statement);
        }
    }
    const bool ok = status == SQLITE_OK;
    if (!ok)
        rememberNative(QString::fromUtf8(sqlite3_errmsg(connection)),
                       QString::number(sqlite3_extended_errcode(connection)));
    // Finalized after the message and the code have been read from the connection, which a later
    // call could change.
    sqlite3_finalize(statement);
    return ok;
}

// Hands the rows to a callback one at a time. The pointer leads to a buffer that is filled again
// for the next row, so the callback must copy what it wants to keep. On SQLite the rows arrive
// while the statement is running, so some may have been handed out before a failure is returned.
bool ArchiveConnection::selectRows(const QString &sql, const std::vector<qint64> &values, int columns,
                                   const std::function<void(const std::optional<qint64> *row)> &row)
{
    if (!m_open || !valuesMatch(sql, qsizetype(values.size())))
        return false;
    if (m_interrupted) {
        m_failure = errorOf(ArchiveError::Kind::Stopped);
        return false;
    }
    std::vector<std::optional<qint64>> fields(size_t(std::max(columns, 0)));
    if (m_location.engine == ArchiveEngine::SQLite) {
        sqlite3 *connection = sqliteConnectionOf(m_database);
        if (!connection) {
            m_failure = ArchiveError::other(
                QStringLiteral("The archive %1 has no connection to read rows through.").arg(m_location.displayName()));
            return false;
        }
        sqlite3_stmt *statement = nullptr;
        const QByteArray text = sql.toUtf8();
        int status = sqlite3_prepare_v2(connection, text.constData(), int(text.size()), &statement, nullptr);
        // A wrong number of columns is turned into an error here, so that the buffer, sized for
        // the columns expected, always fits the row.
        if (status == SQLITE_OK && sqlite3_column_count(statement) != columns)
            status = SQLITE_MISUSE;
        for (size_t i = 0; status == SQLITE_OK && i < values.size(); ++i)
            status = sqlite3_bind_int64(statement, int(i) + 1, values[i]);
        // SQLITE_ROW enters the body, which sets the status back to SQLITE_OK for the next step.
        // SQLITE_DONE is the one ending that counts as success.
        while (status == SQLITE_OK && (status = sqlite3_step(statement)) == SQLITE_ROW) {
            for (int column = 0; column < columns; ++column) {
                if (sqlite3_column_type(statement, column) == SQLITE_NULL)
                    fields[size_t(column)].reset();
                else
                    fields[size_t(column)] = sqlite3_column_int64(statement, column);
            }
            row(fields.data());
            status = SQLITE_OK;
        }
        const bool ok = status == SQLITE_DONE;
        if (!ok)
            rememberNative(QString::fromUtf8(sqlite3_errmsg(connection)),
                           QString::number(sqlite3_extended_errcode(connection)));
        sqlite3_finalize(statement);
        return ok;
    }

    PGconn *connection = pgConnectionOf(m_database);
    if (!connection) {
        m_failure = ArchiveError::other(
            QStringLiteral("The archive %1 has no connection to read rows through.").arg(m_location.displayName()));
        return false;
    }
    // libpq numbers its placeholders.
    QString numbered;
    numbered.reserve(sql.size() + 16);
    int placeholder = 0;
    // "a = ? AND b < ?" becomes "a = $1 AND b < $2". valuesMatch() has already made sure that
    // there are as many values as numbers.
    for (QChar c : sql) {
        if (c == QLatin1Char('?'))
            numbered += QLatin1Char('$') + QString::number(++placeholder);
        else
            numbered += c;
    }
    // Bound and answered in binary: nothing to format or to parse on either side.
    constexpr Oid Int8 = 20, Int2 = 21, Int4 = 23, Float4 = 700;
    std::vector<qint64> bigEndian;
    std::vector<const char *> pointers;
    std::vector<Oid> types(values.size(), Int8);
    std::vector<int> lengths(values.size(), int(sizeof(qint64)));
    std::vector<int> formats(values.size(), 1);
    bigEndian.reserve(values.size());
    // PostgreSQL's binary format has the highest byte first, whatever the order on this machine.
    for (qint64 value : values)
        bigEndian.push_back(qToBigEndian(value));
    // The addresses are taken once bigEndian has its final size, as a growing vector may move its
    // elements. It must stay unchanged until PQexecParams has returned.
    for (const qint64 &value : bigEndian)
        pointers.push_back(reinterpret_cast<const char *>(&value));
    if (!AnswerWatch::instance().arm(this, m_answerSeconds)) {
        m_failure = errorOf(ArchiveError::Kind::Stopped);
        return false;
    }
    PGresult *result = PQexecParams(connection, numbered.toUtf8().constData(), int(values.size()), types.data(),
                                    pointers.data(), lengths.data(), formats.data(), 1);
    QString text;
    QString code;
    bool ok = PQresultStatus(result) == PGRES_TUPLES_OK;
    if (!ok) {
        text = pgMessage(connection, result);
        code = pgCode(result);
    }
    // Disarmed before the rows are handed out: the whole answer is in memory by now, and the time
    // the callbacks take does not count against the server.
    if (AnswerWatch::instance().disarm(this)) {
        PQclear(result);
        rememberNative(text, code);
        m_unanswered = m_connectionLost = true;
        return false;
    }
    // The texts set here and below reach remember() without a code, so the word "connection" or
    // "server" in them would be taken for a lost connection.
    if (ok && PQnfields(result) != columns) {
        ok = false;
        text = QStringLiteral("a statement answered %1 columns, not %2").arg(PQnfields(result)).arg(columns);
    }
    for (int column = 0; ok && column < columns; ++column) {
        // The types are checked before the first row goes out, because the decoding below goes by
        // length alone.
        const Oid type = PQftype(result, column);
        if (type != Int8 && type != Int4 && type != Int2 && type != Float4) {
            ok = false;
            text = QStringLiteral("a statement answered a column of type %1, not a number").arg(type);
        }
    }
    const int rows = ok ? PQntuples(result) : 0;
    for (int r = 0; r < rows; ++r) {
        for (int column = 0; column < columns; ++column) {
            std::optional<qint64> &field = fields[size_t(column)];
            if (PQgetisnull(result, r, column)) {
                field.reset();
                continue;
            }
            const char *bytes = PQgetvalue(result, r, column);
            switch (PQgetlength(result, r, column)) {
            case 8:
                field = qFromBigEndian<qint64>(bytes);
                break;
            case 4:
                // Both int4 and float4 come this way. A float4 is passed on as its bits, not as
                // its value: 1.0 arrives as 0x3F800000, that is 1065353216, and the callback has
                // to turn it back.
                field = qFromBigEndian<qint32>(bytes);
                break;
            // The type check leaves int2 as the remaining case, two bytes with their sign kept.
            default:
                field = qFromBigEndian<qint16>(bytes);
                break;
            }
        }
        row(fields.data());
    }
    PQclear(result);
    return ok || rememberNative(text, code);
}

// The opening statement differs between the engines and comes from the dialect. ArchiveTransaction
// calls this and sees to it that a commit or a rollback follows.
bool ArchiveConnection::begin()
{
    return runDirect(m_dialect.beginWrite);
}

bool ArchiveConnection::commit()
{
    return runDirect(QStringLiteral("COMMIT"));
}

void ArchiveConnection::rollback()
{
    // On a lost connection there is nothing to send: the server drops an open transaction when its
    // session ends.
    if (!m_open || m_connectionLost)
        return;
    // The failure that led here is the one to report, not one of the rollback.
    const QSqlError kept = m_lastError;
    const ArchiveError keptFailure = m_failure;
    runDirect(QStringLiteral("ROLLBACK"));
    // Released after the ROLLBACK, when the server accepts commands again.
    m_failedStatements.clear();
    m_lastError = kept;
    m_failure = keptFailure;
}

// Begins at once. A failed begin shows in began(); commit() then returns false and rollback() does
// nothing.
ArchiveTransaction::ArchiveTransaction(ArchiveConnection &connection)
    : m_connection(connection), m_began(connection.begin())
{}

// Leaving the scope without a commit undoes the work, so early returns need no rollback of their
// own.
ArchiveTransaction::~ArchiveTransaction()
{
    rollback();
}

bool ArchiveTransaction::commit()
{
    if (!m_began || m_done)
        return false;
    // A failed commit leaves m_done false, so that the transaction is still rolled back, by the
    // caller or the destructor.
    if (!m_connection.commit())
        return false;
    m_done = true;
    return true;
}

void ArchiveTransaction::rollback()
{
    if (!m_began || m_done)
        return;
    // Set first, so that a second call, such as the destructor's, sends no other ROLLBACK.
    m_done = true;
    m_connection.rollback();
}

// The flag refuses the statements to come, and the watch ends the one under way on PostgreSQL. An
// SQLite statement that is already running goes on to its end, as it has no socket to shut down.
void ArchiveConnection::interrupt()
{
    m_interrupted = true;
    AnswerWatch::instance().interrupt(this);
}

// Lets other code report a failure of its own through this connection. It takes precedence in
// lastError() until remember() or connect() clears it.
void ArchiveConnection::setFailure(const QString &message)
{
    m_failure = ArchiveError::other(message);
}

void ArchiveConnection::setFailure(const ArchiveError &error)
{
    m_failure = error;
}

ArchiveError ArchiveConnection::errorOf(ArchiveError::Kind kind, const QString &detail) const
{
    ArchiveError error(kind, m_location.displayName());
    error.detail = detail;
    return error;
}

ArchiveError ArchiveConnection::describe(const QString &action) const
{
    return lastError(action);
}

// Chooses the kind of error from the state kept by the last failure. It changes nothing, so it can
// be asked repeatedly.
ArchiveError ArchiveConnection::lastError(const QString &action) const
{
    using Kind = ArchiveError::Kind;
    ArchiveError error;
    error.where = m_location.displayName();
    error.action = action;
    error.detail = messageOf(m_lastError);
    // A failure noted explicitly wins over the driver's error and is returned as it stands,
    // without the action given here.
    if (m_failure.isError())
        return m_failure;
    // Closed is reported only when no error text is left; after a failed open, the reason for that
    // failure is the more useful answer.
    if (!m_open && error.detail.isEmpty()) {
        error.kind = Kind::Closed;
        return error;
    }
    if (m_location.engine == ArchiveEngine::PostgreSQL) {
        const QString code = m_lastError.nativeErrorCode();
        if (code == QLatin1String("42501")) {
            error.kind = Kind::PermissionDenied;
            error.role = m_roleName.isEmpty() ? m_location.user : m_roleName;
        } else if (m_unanswered || code == QLatin1String("57014")) {
            // Tested before the lost connection, because a statement cut off by the watch sets
            // both flags. 57014 is the server's own cancellation at its statement_timeout.
            error.kind = Kind::Unanswered;
            // Names the bound that really applied: by default 37 seconds when the watch cut the
            // statement off, 30 when the server did.
            error.seconds = m_unanswered ? m_answerSeconds : m_statementSeconds;
        } else if (m_connectionLost) {
            error.kind = Kind::ConnectionLost;
        } else if (code == QLatin1String("3D000")) {
            error.kind = Kind::NotFound;
        } else if (code.startsWith(QLatin1String("28"))) {
            error.kind = Kind::LoginRefused;
        } else {
            error.kind = Kind::Failed;
        }
        return error;
    }
    // The low byte of an extended code is the primary one: 264 & 0xff is 8, SqliteReadOnly. A
    // missing code becomes 0 and ends in the default, Failed.
    switch (m_lastError.nativeErrorCode().toInt() & 0xff) {
    case SqliteReadOnly:
        error.kind = Kind::ReadOnly;
        break;
    case SqliteCorrupt:
    case SqliteNotADatabase:
        error.kind = Kind::Corrupt;
        break;
    case SqliteFull:
        error.kind = Kind::DiskFull;
        break;
    case SqliteCantOpen:
        error.kind = Kind::CannotOpen;
        break;
    case SqliteBusy:
        error.kind = Kind::Busy;
        break;
    default:
        error.kind = Kind::Failed;
        break;
    }
    return error;
}
