/*
 * Finds the one archived logger a request means, and reads or replaces the ordered list of
 * profiles assigned to it. An assignment with content carries its profiles in that text, while one
 * without content refers to a built-in profile by name. Reading goes from the request to a logger
 * id, then to the stored rows, then through the parser. Writing parses first, then replaces the
 * rows and adds an audit event in one transaction. A logger id of 0 means that no single logger
 * was found, and the reason is in the caller's error.
 */
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlQuery>

#include "archive/archive.h"
#include "archive/archiveconnection.h"
#include "archive/archivemerge.h"
#include "archive/archivetrail.h"

namespace {

// The profiles of one assignment; nothing, with the reason, when it does not read.
std::optional<QVector<Profile>> profilesOf(const ProfileAssignment &assignment, QString &error)
{
    // Content wins over the name: with a text present, the name is not looked up even if a
    // built-in profile has it.
    if (assignment.content.isEmpty()) {
        if (const std::optional<Profile> builtIn = builtInProfile(assignment.name))
            return QVector<Profile>{*builtIn};
        error = QStringLiteral("no built-in profile %1").arg(assignment.name);
        return std::nullopt;
    }
    return readProfiles(assignment.content.toUtf8(), error);
}

} // namespace

// Needs an open connection, so callers run ensureOpen() first. Returns 0 with *error filled when
// the query fails, nothing matches or several loggers match. *model is written for each row read,
// so it means something only when the returned id is not 0.
qint64 Archive::loggerId(const RangeQuery &request, ArchiveError *error, bool lock, int *model)
{
    ArchiveConnection &db = *m_connection;
    const QString name = archivedLoggerName(request.loggerName);
    // A null string would be bound as NULL, and "site = NULL" matches no row. A request without a
    // site therefore asks for the logger whose site is the empty text.
    const QString site = request.site.isNull() ? QStringLiteral("") : request.site;
    QVariantList values{name, site};
    QString modelFilter;
    if (request.model != 0) {
        modelFilter = QStringLiteral(" AND model = ?");
        values.append(request.model);
    }
    QSqlQuery query = db.newQuery();
    if (!db.run(query,
                QStringLiteral("SELECT id, model FROM logger WHERE name = ? AND site = ?%1 ORDER BY model%2")
                    .arg(modelFilter, lock ? db.dialect().lockRow : QString()),
                values)) {
        *error = db.describe(QStringLiteral("read"));
        return 0;
    }
    qint64 id = 0;
    QStringList models;
    while (query.next()) {
        id = query.value(0).toLongLong();
        if (model)
            *model = query.value(1).toInt();
        models << query.value(1).toString();
    }
    query.finish();
    // The id is that of the last row read, so it counts only when there was exactly one. If the
    // request leaves the model at 0 and the name and site exist under models 1 and 2, the error
    // lists "1, 2" and the caller has to name one.
    if (models.size() == 1)
        return id;
    *error = ArchiveError(models.isEmpty() ? ArchiveError::Kind::NoLogger : ArchiveError::Kind::AmbiguousLogger,
                          displayName());
    error->logger = name;
    error->site = site;
    error->model = request.model;
    error->models = models.join(QLatin1String(", "));
    return 0;
}

ArchiveList<ProfileAssignment> Archive::profileAssignments(const RangeQuery &request)
{
    ArchiveConnection &db = *m_connection;
    ArchiveList<ProfileAssignment> list;
    if (!db.ensureOpen(&list.error))
        return list;
    const qint64 logger = loggerId(request, &list.error);
    if (logger == 0)
        return list;
    QSqlQuery query = db.newQuery();
    if (!db.run(query, QStringLiteral("SELECT name, content FROM logger_profile WHERE logger_id = ? ORDER BY position"),
                {logger})) {
        list.error = db.describe(QStringLiteral("read"));
        return list;
    }
    while (query.next())
        list.items.append({query.value(0).toString(), query.value(1).toString()});
    return list;
}

// All or nothing: the first assignment that does not read empties the list, so a caller never
// works with part of a logger's profiles.
ArchiveList<AssignedProfile> Archive::assignedProfiles(const RangeQuery &request)
{
    const ArchiveList<ProfileAssignment> assignments = profileAssignments(request);
    ArchiveList<AssignedProfile> list;
    list.error = assignments.error;
    for (const ProfileAssignment &assignment : assignments.items) {
        QString reason;
        const std::optional<QVector<Profile>> profiles = profilesOf(assignment, reason);
        if (!profiles) {
            list.items.clear();
            list.error =
                ArchiveError::other(QStringLiteral("the profile %1 assigned in the archive %2 does not read: %3")
                                        .arg(assignment.name, displayName(), reason));
            return list;
        }
        // One text can hold several profiles. Each is listed with the source it came from, the
        // whole text or the built-in name.
        for (const Profile &profile : *profiles)
            list.items.append({profile, assignment.content.isEmpty() ? assignment.name : assignment.content});
    }
    return list;
}

// Replaces the whole list. An empty vector removes the logger's assignments and is still audited.
ArchiveError Archive::assignProfiles(const RangeQuery &request, const QVector<ProfileAssignment> &profiles)
{
    ArchiveConnection &db = *m_connection;
    ArchiveError error;
    // Checked before the database is touched, so a profile that does not read leaves the stored
    // list as it was.
    for (const ProfileAssignment &assignment : profiles) {
        QString reason;
        if (!profilesOf(assignment, reason))
            return ArchiveError::other(QStringLiteral("%1 is no profile: %2").arg(assignment.name, reason));
    }
    if (!db.ensureOpen(&error))
        return error;
    ArchiveTransaction transaction(db);
    if (!transaction.began())
        return db.describe(QStringLiteral("write"));
    int model = 0;
    const qint64 logger = loggerId(request, &error, true, &model);
    if (logger == 0)
        return error;
    if (!db.run(QStringLiteral("DELETE FROM logger_profile WHERE logger_id = ?"), {logger}))
        return db.describe(QStringLiteral("write"));
    // Empty texts are bound as such, never as NULL.
    for (int i = 0; i < profiles.size(); ++i) {
        // The index becomes the position by which profileAssignments() sorts, which keeps the
        // caller's order.
        if (!db.run(QStringLiteral("INSERT INTO logger_profile (logger_id, position, name, content)"
                                   " VALUES (?, ?, ?, ?)"),
                    {logger, i, profiles.at(i).name + QStringLiteral(""), profiles.at(i).content + QStringLiteral("")}))
            return db.describe(QStringLiteral("write"));
    }
    QJsonArray assigned;
    for (const ProfileAssignment &assignment : profiles) {
        QJsonObject entry{{QStringLiteral("name"), assignment.name}};
        // The audit event carries a digest instead of the text, enough to tell later whether a
        // given text was the one assigned.
        if (!assignment.content.isEmpty())
            entry.insert(
                QStringLiteral("content_sha256"),
                QString::fromLatin1(
                    QCryptographicHash::hash(assignment.content.toUtf8(), QCryptographicHash::Sha256).toHex()));
        assigned.append(entry);
    }
    const QJsonObject details{{QStringLiteral("logger"), request.loggerName},
                              {QStringLiteral("model"), model},
                              {QStringLiteral("site"), request.site},
                              {QStringLiteral("profiles"), assigned}};
    // The event is written before the commit, so the new list and its record are stored together
    // or not at all.
    if (!appendAuditEvent(db, AuditKind::ProfileAssigned, details) || !transaction.commit())
        return db.describe(QStringLiteral("write"));
    return error;
}
