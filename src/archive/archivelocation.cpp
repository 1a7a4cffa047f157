/*
 * Turns the text that names an archive into a location: off, an SQLite file or a PostgreSQL
 * database, or else an error kind. resolveArchiveLocation picks the text from option, environment
 * or default path and gives it to parseArchiveLocation, which passes PostgreSQL URLs on to a
 * parser of their own. displayName goes the other way and builds a text for people to read. The
 * demo works through the same environment variable, so it has to be set before the environment is
 * read for resolving.
 */
#include "archive/archivelocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

const QString OffText = QStringLiteral("off");

bool isPostgresUrl(const QString &text)
{
    return text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
           || text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

// Applied to each part after the splitting, so an encoded separator does not split: the user a%40b
// becomes a@b.
QString decoded(const QString &part)
{
    return QUrl::fromPercentEncoding(part.toUtf8());
}

ArchiveLocationResult failure(ArchiveError::Kind kind, const QString &detail = QString())
{
    ArchiveLocationResult result;
    result.error = ArchiveError(kind);
    result.error.detail = detail;
    return result;
}

// postgresql://USER@HOST:PORT/DB?host=DIR&port=N. Parsed by hand rather than with QUrl, so that
// an empty host before the socket parameter and the refusal of a password are under our control.
ArchiveLocationResult parsePostgresUrl(const QString &text)
{
    // Relies on the caller having seen "://" in the text, as isPostgresUrl makes sure.
    QString rest = text.mid(text.indexOf(QLatin1String("://")) + 3);
    // The parameters are cut off first, because a socket directory such as ?host=/run/pg has
    // slashes that would otherwise end up in the database name.
    QString query;
    const int queryStart = rest.indexOf(QLatin1Char('?'));
    if (queryStart >= 0) {
        query = rest.mid(queryStart + 1);
        rest.truncate(queryStart);
    }
    const int slash = rest.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return failure(ArchiveError::Kind::UrlNoDatabase);
    const QString authority = rest.left(slash);
    ArchiveLocation location;
    location.engine = ArchiveEngine::PostgreSQL;
    location.database = decoded(rest.mid(slash + 1));
    // Tested after decoding, so a%2Fb is refused just like a/b.
    if (location.database.isEmpty() || location.database.contains(QLatin1Char('/')))
        return failure(ArchiveError::Kind::UrlNoDatabase);

    QString hostPort = authority;
    const int at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        const QString userInfo = authority.left(at);
        // Never echo the text: it holds the password.
        if (userInfo.contains(QLatin1Char(':')))
            return failure(ArchiveError::Kind::UrlPassword);
        location.user = decoded(userInfo);
        hostPort = authority.mid(at + 1);
    }
    // A closing bracket at the end means that the last colon belongs to an IPv6 address: [::1] has
    // no port, while [::1]:5433 gives port 5433 and leaves [::1]. The brackets are then taken off,
    // and displayName puts them back.
    const int colon = hostPort.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0 && !hostPort.endsWith(QLatin1Char(']'))) {
        bool ok = false;
        location.port = hostPort.mid(colon + 1).toInt(&ok);
        if (!ok || location.port <= 0 || location.port > 65535)
            return failure(ArchiveError::Kind::UrlBadPort);
        hostPort.truncate(colon);
    }
    if (hostPort.startsWith(QLatin1Char('[')) && hostPort.endsWith(QLatin1Char(']')))
        hostPort = hostPort.mid(1, hostPort.size() - 2);
    location.host = decoded(hostPort);

    // Parameters come after the authority and override its host and port. Cutting only at the
    // first "=" keeps any further ones in the value.
    for (const QString &parameter : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const QString key = parameter.section(QLatin1Char('='), 0, 0);
        const QString value = decoded(parameter.section(QLatin1Char('='), 1));
        if (key == QLatin1String("host") && !value.isEmpty()) {
            location.host = value;
        } else if (key == QLatin1String("port")) {
            bool ok = false;
            location.port = value.toInt(&ok);
            if (!ok || location.port <= 0 || location.port > 65535)
                return failure(ArchiveError::Kind::UrlBadPort);
        } else if (key == QLatin1String("password")) {
            return failure(ArchiveError::Kind::UrlPassword);
        } else {
            // Only the key goes into the error, not the value, which may be something that should
            // not be shown.
            return failure(ArchiveError::Kind::UrlUnknownParameter, key);
        }
    }
    if (location.host.isEmpty())
        return failure(ArchiveError::Kind::UrlNoServer);
    ArchiveLocationResult result;
    result.location = location;
    return result;
}

} // namespace

// For PostgreSQL the answer is true without asking the server; only connecting can tell more.
bool archiveExists(const ArchiveLocation &location)
{
    switch (location.engine) {
    case ArchiveEngine::Off:
        return false;
    case ArchiveEngine::SQLite:
        return QFileInfo::exists(location.path);
    case ArchiveEngine::PostgreSQL:
        break;
    }
    return true;
}

QString ArchiveLocation::displayName() const
{
    switch (engine) {
    case ArchiveEngine::Off:
        return OffText;
    case ArchiveEngine::SQLite:
        return path;
    case ArchiveEngine::PostgreSQL:
        break;
    }
    const QString userPart = user.isEmpty() ? QString() : user + QLatin1Char('@');
    const QString portPart = port > 0 ? QStringLiteral(":%1").arg(port) : QString();
    if (host.startsWith(QLatin1Char('/')))
        return QStringLiteral("postgresql://%1/%2?host=%3%4")
            .arg(userPart, database, host, port > 0 ? QStringLiteral("&port=%1").arg(port) : QString());
    const QString hostPart = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return QStringLiteral("postgresql://%1%2%3/%4").arg(userPart, hostPart, portPart, database);
}

ArchiveLocationResult parseArchiveLocation(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return failure(ArchiveError::Kind::NoLocation);
    // Comes before the reading as a file name, so a file that is really called off has to be given
    // as ./off.
    if (trimmed.compare(OffText, Qt::CaseInsensitive) == 0)
        return {};
    if (isPostgresUrl(trimmed))
        return parsePostgresUrl(trimmed);
    // Any other scheme is refused here; it would otherwise be taken for the name of an SQLite
    // file.
    if (trimmed.contains(QLatin1String("://")))
        return failure(ArchiveError::Kind::UnknownUrl);
    ArchiveLocationResult result;
    result.location.engine = ArchiveEngine::SQLite;
    result.location.path = QDir::cleanPath(QFileInfo(text).absoluteFilePath());
    return result;
}

QString defaultArchivePath(const QProcessEnvironment &environment)
{
    QString base = environment.value(QStringLiteral("XDG_DATA_HOME"));
    // A relative XDG_DATA_HOME is ignored like an unset one, so the archive does not depend on the
    // working directory.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = environment.value(QStringLiteral("HOME"), QDir::homePath()) + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/datalogger/archive.sqlite"));
}

// The option wins over the environment, and that over the default path. An empty option or
// variable counts as not given.
ArchiveLocationResult resolveArchiveLocation(const QString &archiveOption, const QProcessEnvironment &environment)
{
    if (!archiveOption.isEmpty())
        return parseArchiveLocation(archiveOption);
    const QString fromEnvironment = environment.value(ArchiveEnvironmentVariable);
    if (!fromEnvironment.isEmpty())
        return parseArchiveLocation(fromEnvironment);
    return parseArchiveLocation(defaultArchivePath(environment));
}

QString resolveArchiveSite(const QString &siteOption, const QProcessEnvironment &environment)
{
    if (!siteOption.isNull())
        return siteOption;
    // Here an empty value is a choice, the empty site, and only null means that none was named.
    // The test is therefore contains, and the added "" keeps a variable that is set but empty from
    // becoming null.
    if (environment.contains(SiteEnvironmentVariable))
        return environment.value(SiteEnvironmentVariable) + QStringLiteral("");
    return QString();
}

QString demoArchiveText(const QProcessEnvironment &environment)
{
    const QString named = environment.value(ArchiveEnvironmentVariable);
    if (!named.isEmpty())
        return named;
    return QFileInfo(defaultArchivePath(environment)).absolutePath() + QStringLiteral("/demo-archive.sqlite");
}

void keepDemoToItsArchive()
{
    // Changes the environment of this process, so a QProcessEnvironment copied earlier does not
    // see it. A second call finds the variable set and keeps its value.
    qputenv(qPrintable(ArchiveEnvironmentVariable), QFile::encodeName(demoArchiveText()));
}
