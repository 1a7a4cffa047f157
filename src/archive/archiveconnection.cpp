#include "archive/archiveconnection.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlField>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
bool makePrivateFolders(const QString &path, QString *error)
{
    QStringList missing;
    QString folder = QDir::cleanPath(path);
    while (!folder.isEmpty() && !QFileInfo::exists(folder)) {
        missing.prepend(folder);
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            break;
        folder = parent;
    }
    for (const QString &each : missing) {
        if (::mkdir(QFile::encodeName(each).constData(), 0700) != 0 && errno != EEXIST) {
            *error = QStringLiteral("Cannot create the archive folder %1: %2.")
                         .arg(each, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    return true;
}

} // namespace

ArchiveConnection::ArchiveConnection(const ArchiveLocation &location)
    : m_location(location), m_dialect(archiveDialect(location.engine)), m_connectionName(nextConnectionName())
{}

ArchiveConnection::~ArchiveConnection()
{
    close();
}

void ArchiveConnection::close()
{
    if (m_database.isValid()) {
        m_database.close();
        m_database = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
    m_open = false;
}

bool ArchiveConnection::prepareSqliteFile(QString *error)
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
    if (fd < 0 && errno != EEXIST) {
        *error = QStringLiteral("Cannot create the archive %1: %2.")
                     .arg(m_location.path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (fd >= 0)
        ::close(fd);
    return true;
}

bool ArchiveConnection::connect(QString *error)
{
    close();
    m_connectionLost = false;
    m_lastError = QSqlError();
    m_failure.clear();
    if (m_location.engine == ArchiveEngine::Off) {
        *error = QStringLiteral("The archive is off.");
        return false;
    }
    if (!QSqlDatabase::isDriverAvailable(m_dialect.driver)) {
        *error = QStringLiteral("Qt's %1 driver is not installed; the archive %2 cannot be opened.")
                     .arg(m_location.engine == ArchiveEngine::SQLite ? QStringLiteral("SQLite")
                                                                     : QStringLiteral("PostgreSQL"),
                          m_location.displayName());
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
        m_database.setConnectOptions(QStringLiteral("connect_timeout=15;application_name=datalogger"));
    }
    if (!m_database.open()) {
        remember(m_database.lastError());
        if (m_location.engine == ArchiveEngine::PostgreSQL) {
            // libpq says "connection to server on socket ... failed: FATAL:  database ... does not exist".
            QString reason = messageOf(m_lastError);
            if (reason.contains(QLatin1String("failed: ")))
                reason = reason.section(QLatin1String("failed: "), 1).trimmed();
            for (const char *severity : {"ERROR:", "FATAL:"}) {
                if (reason.startsWith(QLatin1String(severity)))
                    reason = reason.mid(int(std::strlen(severity))).trimmed();
            }
            *error = QStringLiteral("Cannot connect to the archive %1 (%2).").arg(m_location.displayName(), reason);
        } else {
            *error = describe(QStringLiteral("open"));
        }
        close();
        return false;
    }
    m_open = true;
    if (m_location.engine == ArchiveEngine::SQLite) {
        // WAL lets readers go on while one process imports; NORMAL syncing is safe with WAL against a
        // killed process. journal_mode fails harmlessly on a read-only archive, which can still be read.
        run(QStringLiteral("PRAGMA journal_mode=WAL"));
        for (const char *pragma :
             {"PRAGMA synchronous=NORMAL", "PRAGMA temp_store=MEMORY", "PRAGMA cache_size=-16000"}) {
            if (!run(QString::fromLatin1(pragma))) {
                *error = describe(QStringLiteral("open"));
                close();
                return false;
            }
        }
        m_roleName.clear();
    } else {
        // Notices and warnings ("already exists, skipping") would go to standard error; errors come
        // back with the statement that failed.
        QSqlQuery query = newQuery();
        if (!run(QStringLiteral("SET client_min_messages = error"))
            || !run(query, QStringLiteral("SELECT current_user")) || !query.next()) {
            *error = describe(QStringLiteral("open"));
            close();
            return false;
        }
        m_roleName = query.value(0).toString();
    }
    return true;
}

bool ArchiveConnection::open(QString *error)
{
    return connect(error) && migrate(error);
}

bool ArchiveConnection::ensureOpen(QString *error)
{
    if (m_open && !m_connectionLost)
        return true;
    if (!m_open && !m_connectionLost) {
        *error = QStringLiteral("The archive %1 is closed.").arg(m_location.displayName());
        return false;
    }
    return open(error);
}

bool ArchiveConnection::migrate(QString *error)
{
    auto currentVersion = [this](int *version) {
        *version = 0;
        if (!m_database.tables().contains(QStringLiteral("schema_version")))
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
        *error = QStringLiteral("The archive %1 was written by a newer version of this program (schema %2; this one "
                                "knows up to %3).")
                     .arg(m_location.displayName())
                     .arg(m_schemaVersion)
                     .arg(ArchiveSchemaVersion);
        close();
        return false;
    }
    if (m_schemaVersion == ArchiveSchemaVersion)
        return true;

    // Checked again inside the transaction: another process may have been first.
    bool ok = begin() && (m_dialect.schemaLock.isEmpty() || run(m_dialect.schemaLock))
              && run(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER PRIMARY KEY)"))
              && currentVersion(&m_schemaVersion);
    for (int version = m_schemaVersion + 1; ok && version <= ArchiveSchemaVersion; ++version) {
        for (const QString &statement : archiveMigration(version, m_dialect))
            ok = ok && run(statement);
        ok = ok && run(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"), {version});
    }
    ok = ok && commit();
    if (!ok) {
        *error = describe(QStringLiteral("create the tables of"));
        rollback();
        close();
        return false;
    }
    m_schemaVersion = ArchiveSchemaVersion;
    return true;
}

QSqlQuery ArchiveConnection::newQuery() const
{
    QSqlQuery query(m_database);
    query.setForwardOnly(true);
    return query;
}

bool ArchiveConnection::remember(const QSqlError &error)
{
    m_lastError = error;
    m_failure.clear();
    if (m_location.engine == ArchiveEngine::PostgreSQL) {
        const QString code = error.nativeErrorCode();
        const QString text = messageOf(error);
        if (code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("57P"))
            || (code.isEmpty()
                && (text.contains(QLatin1String("connection"), Qt::CaseInsensitive)
                    || text.contains(QLatin1String("server"), Qt::CaseInsensitive))))
            m_connectionLost = true;
    }
    return false;
}

// The values go into the text as the driver quotes them, rather than through a prepared statement:
// the PostgreSQL driver would spend three round trips on each statement (prepare, execute,
// deallocate), and a deallocation in a failed transaction fails with a warning of its own.
QString ArchiveConnection::withValues(const QString &sql, const QVariantList &values) const
{
    if (values.isEmpty())
        return sql;
    QString text;
    text.reserve(sql.size() + values.size() * 12);
    int next = 0;
    for (QChar c : sql) {
        if (c != QLatin1Char('?') || next >= values.size()) {
            text += c;
            continue;
        }
        QVariant value = values.at(next++);
        // A NUL would end the statement's text in SQLite and libpq alike, and PostgreSQL stores
        // none in a text: it goes in as U+FFFD, as every output shows a control character.
        if (value.typeId() == QMetaType::QString && value.toString().contains(QChar(0)))
            value = value.toString().replace(QChar(0), QChar::ReplacementCharacter);
        QSqlField field(QString(), value.metaType());
        field.setValue(value);
        text += m_database.driver()->formatValue(field);
    }
    return text;
}

bool ArchiveConnection::run(QSqlQuery &query, const QString &sql, const QVariantList &values)
{
    if (!m_open)
        return false;
    if (!query.exec(withValues(sql, values)))
        return remember(query.lastError());
    return true;
}

bool ArchiveConnection::run(const QString &sql, const QVariantList &values)
{
    QSqlQuery query = newQuery();
    return run(query, sql, values);
}

bool ArchiveConnection::runDirect(const QString &sql)
{
    if (!m_open)
        return false;
    QSqlQuery query = newQuery();
    if (!query.exec(sql))
        return remember(query.lastError());
    return true;
}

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
    if (!m_open || m_connectionLost)
        return;
    // The failure that led here is the one to report, not one of the rollback.
    const QSqlError kept = m_lastError;
    const QString keptFailure = m_failure;
    runDirect(QStringLiteral("ROLLBACK"));
    m_lastError = kept;
    m_failure = keptFailure;
}

void ArchiveConnection::setFailure(const QString &message)
{
    m_failure = message;
}

QString ArchiveConnection::describe(const QString &action) const
{
    if (!m_failure.isEmpty())
        return m_failure;
    const QString where = m_location.displayName();
    const QString message = messageOf(m_lastError);
    if (!m_open && message.isEmpty())
        return QStringLiteral("The archive %1 is closed.").arg(where);
    if (m_location.engine == ArchiveEngine::PostgreSQL) {
        const QString code = m_lastError.nativeErrorCode();
        if (code == QLatin1String("42501"))
            return QStringLiteral("The role %1 may not %2 the archive %3 (%4).")
                .arg(m_roleName.isEmpty() ? m_location.user : m_roleName, action, where, message);
        if (m_connectionLost)
            return QStringLiteral("The connection to the archive %1 was lost (%2); nothing was changed.")
                .arg(where, message);
        if (code == QLatin1String("3D000"))
            return QStringLiteral("The archive %1 does not exist on the server (%2).").arg(where, message);
        if (code.startsWith(QLatin1String("28")))
            return QStringLiteral("The server refused the login to the archive %1 (%2).").arg(where, message);
        return QStringLiteral("Could not %1 the archive %2: %3.").arg(action, where, message);
    }
    switch (m_lastError.nativeErrorCode().toInt() & 0xff) {
    case SqliteReadOnly:
        return QStringLiteral("The archive %1 is read-only: its file or its folder may not be written (%2).")
            .arg(where, message);
    case SqliteCorrupt:
    case SqliteNotADatabase:
        return QStringLiteral("The archive %1 is damaged or not an archive (%2).").arg(where, message);
    case SqliteFull:
        return QStringLiteral("The disk of the archive %1 is full; nothing was changed.").arg(where);
    case SqliteCantOpen:
        return QStringLiteral("Cannot open the archive %1 (%2).").arg(where, message);
    case SqliteBusy:
        return QStringLiteral("The archive %1 stayed busy with another program's import; try again.").arg(where);
    default:
        return QStringLiteral("Could not %1 the archive %2: %3.").arg(action, where, message);
    }
}
