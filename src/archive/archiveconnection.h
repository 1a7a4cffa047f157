#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include "archive/archivelocation.h"
#include "archive/archiveschema.h"
#include "archive/archivetypes.h"

// One archive's database connection, named uniquely so that every Archive (and so every thread)
// has its own, with the statements' plumbing and the translation of database errors into
// ArchiveErrors.
class ArchiveConnection
{
public:
    explicit ArchiveConnection(const ArchiveLocation &location);
    ~ArchiveConnection();
    ArchiveConnection(const ArchiveConnection &) = delete;
    ArchiveConnection &operator=(const ArchiveConnection &) = delete;

    // Connects, creates or migrates the schema. False with *error set.
    bool open(ArchiveError *error);
    void close();
    bool isOpen() const { return m_open; }
    // After a lost connection, connects again (the server may be back); false with *error set.
    bool ensureOpen(ArchiveError *error);

    const ArchiveLocation &location() const { return m_location; }
    const ArchiveDialect &dialect() const { return m_dialect; }
    int schemaVersion() const { return m_schemaVersion; }

    // Runs sql with values bound to its ? placeholders in order; a NUL in a text is bound as U+FFFD,
    // since neither engine keeps one. False on failure, which is kept for describe(). No SQL text
    // holds a value, nor a ? of its own: a statement whose values do not match its placeholders
    // is refused (and asserted in a debug build).
    bool run(QSqlQuery &query, const QString &sql, const QVariantList &values = {});
    bool run(const QString &sql, const QVariantList &values = {});
    // The same in two steps, for a statement run many times with other values.
    bool prepare(QSqlQuery &query, const QString &sql);
    bool runPrepared(QSqlQuery &query, const QVariantList &values);
    // Runs sql as it is, unprepared: a statement without values.
    bool runDirect(const QString &sql);
    // The engines' own bulk loads, for many rows of values that travel apart from the SQL text.
    // PostgreSQL: sql is a COPY ... FROM STDIN; each call of next appends rows in COPY's text
    // format to its buffer and returns false when there are no more.
    bool copyIn(const QString &sql, const std::function<bool(QByteArray &rows)> &next);
    // SQLite: sql is an INSERT of one row's placeholders, all integers; it runs once per row of
    // values (columns to a row, a null where the value is absent), bound anew each time to one
    // statement that the engine prepared once.
    bool insertRows(const QString &sql, int columns, const std::vector<std::optional<qint64>> &values);
    // Both engines: sql is a SELECT of columns integers or REALs, its placeholders integers; each row
    // is read without a QVariant (a REAL as its float's bits, none where NULL). For the many rows of
    // one logger's stretch of time.
    bool selectRows(const QString &sql, const std::vector<qint64> &values, int columns,
                    const std::function<void(const std::optional<qint64> *row)> &row);
    QSqlQuery newQuery() const;

    // The last failure, its kind and its details. action says what was being done, as in
    // "import into", "read", "copy into".
    ArchiveError describe(const QString &action) const;
    ArchiveError lastError(const QString &action) const;
    // A failure not from the database (a file that cannot be read, a name that is not there).
    void setFailure(const ArchiveError &error);
    // The same in a sentence of its own, of no kind.
    void setFailure(const QString &message);
    // From any thread: the statement waiting on the server now fails at once, and so does every
    // later one; the connection is of no more use. For a program that will not wait any longer.
    void interrupt();

private:
    friend class ArchiveTransaction;
    bool begin(); // a transaction that will write
    bool commit();
    void rollback();
    // Every statement goes through here, bounded in how long it may wait for the server.
    bool exec(QSqlQuery &query, const std::function<bool()> &statement);
    bool connect(ArchiveError *error);
    bool prepareSqliteFile(ArchiveError *error);
    bool migrate(ArchiveError *error);
    bool fillClockOffsets();
    bool remember(const QSqlError &error);
    // A failure of this archive of the kind, with its detail.
    ArchiveError errorOf(ArchiveError::Kind kind, const QString &detail = QString()) const;
    bool valuesMatch(const QString &sql, qsizetype values);
    bool failed(QSqlQuery &query);
    // A failure of the engine's own interface, kept as the driver would keep it.
    bool rememberNative(const QString &text, const QString &code);

    ArchiveLocation m_location;
    const ArchiveDialect &m_dialect;
    QString m_connectionName;
    QSqlDatabase m_database;
    bool m_open = false;
    bool m_connectionLost = false;
    bool m_unanswered = false; // the last statement was cut off without an answer
    std::atomic<bool> m_interrupted{false};
    int m_statementSeconds = 0; // the server's bound of a statement
    int m_answerSeconds = 0; // this side's
    int m_schemaVersion = 0;
    QString m_roleName;
    QSqlError m_lastError;
    // Statements that failed, kept until the rollback: PostgreSQL frees a prepared statement with
    // a statement of its own, which a failed transaction refuses.
    std::vector<QSqlQuery> m_failedStatements;
    ArchiveError m_failure;
};

// A transaction that will write, begun when made and rolled back unless committed: a step that
// fails returns, and nothing of what it did is kept. The failure that led to the rollback stays
// the one describe() reports.
class ArchiveTransaction
{
public:
    explicit ArchiveTransaction(ArchiveConnection &connection);
    ~ArchiveTransaction();
    ArchiveTransaction(const ArchiveTransaction &) = delete;
    ArchiveTransaction &operator=(const ArchiveTransaction &) = delete;

    // False when the transaction could not begin (the failure is the connection's).
    bool began() const { return m_began; }
    // Commits; false on failure, and the transaction is then rolled back when it ends.
    bool commit();
    // Rolls back now, before the connection is closed (the destructor would after).
    void rollback();

private:
    ArchiveConnection &m_connection;
    bool m_began = false;
    bool m_done = false;
};
