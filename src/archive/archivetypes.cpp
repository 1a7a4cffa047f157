/*
 * Turns archive errors into text for the window or the command line, and holds small helpers for
 * import counts, channel names and archived ranges. For an error, its kind selects a template with
 * numbered placeholders, a second function lists the values for them in the same order, and a
 * third puts them in. The window form is translated, the command line form stays English and on
 * one line. A new kind of error therefore needs its template and its list of values to agree.
 */
#include "archive/archivetypes.h"

#include <QCoreApplication>
#include <QStringList>

#include "archive/archiveschema.h"

// Adds field by field, so a new count has to be added here too, or it would be lost from the sums.
ImportCounts &ImportCounts::operator+=(const ImportCounts &other)
{
    newSamples += other.newSamples;
    duplicates += other.duplicates;
    filled += other.filled;
    conflicts += other.conflicts;
    invalid += other.invalid;
    return *this;
}

// There is no default case, so a compiler can point out a channel added later. Dew point leaves
// the switch and is returned below, which gives every path a value.
QString channelName(Channel channel)
{
    switch (channel) {
    case Channel::Temperature:
        return QStringLiteral("temperature");
    case Channel::Humidity:
        return QStringLiteral("humidity");
    case Channel::DewPoint:
        break;
    }
    return QStringLiteral("dew point");
}

// Gives an archived range the form of a data file's contents, for code that works on those.
DataFileContents rangeAsDataFile(const ArchivedRange &range)
{
    DataFileContents contents;
    contents.model = range.model;
    contents.configuration = range.configuration;
    // A range without a stored configuration gets the initial one for its model.
    if (!range.hasConfiguration)
        initialiseConfiguration(contents.configuration, range.model);
    // Set after the initialisation, which could otherwise overwrite it. The archive's logger name
    // also takes the place of the id in a stored configuration.
    contents.configuration.deviceId = range.loggerName;
    contents.samples = dataFileSamples(range.data);
    return contents;
}

namespace {

// A sentence for the window (marked for translation) and its clause for the command line.
struct ErrorTemplate
{
    // Both forms are filled from one list of values, so %1, %2 and so on must mean the same in
    // each. Both pointers are null where a kind has no template.
    const char *window;
    const char *line;
};

// Fills %1 in the errors about a URL; it is not marked for translation, so the window shows it in
// English too.
const char *const UrlUsage =
    "expected postgresql://USER@HOST[:PORT]/DATABASE or postgresql://USER@/DATABASE?host=SOCKETDIR";

// %1, %2, ... of text replaced in one pass, so that a value holding "%2" stays as it is.
QString filled(const QString &text, const QStringList &values)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Exactly one digit is read, so a template can use %1 to %9. From "%1: %2" with the values
        // "a%2" and "b" comes "a%2: b": what was put in is not searched again, which chained calls
        // of arg() would do.
        if (text.at(i) == u'%' && i + 1 < text.size() && text.at(i + 1).isDigit()) {
            const int n = text.at(i + 1).digitValue();
            // A %0, or a number beyond the list, is kept as it stands, and so is a percent sign
            // without a digit.
            if (n >= 1 && n <= values.size()) {
                out += values.at(n - 1);
                ++i;
                continue;
            }
        }
        out += text.at(i);
    }
    return out;
}

// Chooses the text by kind, and in two cases by a field as well. The strings are only marked for
// translation here; text() looks them up, so that the language in use at that moment counts.
ErrorTemplate templateOf(const ArchiveError &error)
{
    using Kind = ArchiveError::Kind;
    switch (error.kind) {
    case Kind::None:
    case Kind::Other:
        break;
    case Kind::Off:
        return {QT_TRANSLATE_NOOP("MainWindow", "The archive is off."), "the archive is off"};
    case Kind::Stopped:
        return {QT_TRANSLATE_NOOP("MainWindow", "The work on the archive %1 was stopped."),
                "the work on the archive %1 was stopped"};
    case Kind::NoDriver:
        return {QT_TRANSLATE_NOOP("MainWindow", "Qt's %1 driver is not installed; the archive %2 cannot be opened."),
                "qt's %1 driver is not installed; the archive %2 cannot be opened"};
    case Kind::CannotCreate:
        // With a folder set, the folder was what could not be created, and valuesOf() puts it in
        // place of the archive's location.
        if (!error.folder.isEmpty())
            return {QT_TRANSLATE_NOOP("MainWindow", "Cannot create the archive folder %1: %2."),
                    "cannot create the archive folder %1: %2"};
        return {QT_TRANSLATE_NOOP("MainWindow", "Cannot create the archive %1: %2."),
                "cannot create the archive %1: %2"};
    case Kind::ServerUnreachable:
        return {QT_TRANSLATE_NOOP("MainWindow", "Cannot connect to the archive %1 (%2)."),
                "cannot connect to the archive %1 (%2)"};
    case Kind::NewerSchema:
        return {QT_TRANSLATE_NOOP("MainWindow", "The archive %1 was written by a newer version of this program (schema "
                                                "%2; this one knows up to %3)."),
                "the archive %1 was written by a newer version of this program (schema %2; this one knows up to %3)"};
    case Kind::Closed:
        return {QT_TRANSLATE_NOOP("MainWindow", "The archive %1 is closed."), "the archive %1 is closed"};
    case Kind::PermissionDenied:
        return {QT_TRANSLATE_NOOP("MainWindow", "The role %1 may not %2 the archive %3 (%4)."),
                "the role %1 may not %2 the archive %3 (%4)"};
    case Kind::Unanswered:
        return {QT_TRANSLATE_NOOP("MainWindow", "The archive %1 did not answer within %2 seconds; its server may be "
                                                "stopped or out of reach."),
                "the archive %1 did not answer within %2 seconds; its server may be stopped or out of reach"};
    case Kind::ConnectionLost:
        return {QT_TRANSLATE_NOOP("MainWindow", "The connection to the archive %1 was lost (%2); nothing was changed."),
                "the connection to the archive %1 was lost (%2); nothing was changed"};
    case Kind::NotFound:
        return {QT_TRANSLATE_NOOP("MainWindow", "The archive %1 does not exist on the server (%2)."),
                "the archive %1 does not exist on the server (%2)"};
    case Kind::LoginRefused:
        return {QT_TRANSLATE_NOOP("MainWindow", "The server refused the login to the archive %1 (%2)."),
                "the server refused the login to the archive %1 (%2)"};
    case Kind::ReadOnly:
        return {QT_TRANSLATE_NOOP("MainWindow",
                                  "The archive %1 is read-only: its file or its folder may not be written (%2)."),
                "the archive %1 is read-only: its file or its folder may not be written (%2)"};
    case Kind::Corrupt:
        return {QT_TRANSLATE_NOOP("MainWindow", "The archive %1 is damaged or not an archive (%2)."),
                "the archive %1 is damaged or not an archive (%2)"};
    case Kind::DiskFull:
        return {QT_TRANSLATE_NOOP("MainWindow", "The disk of the archive %1 is full; nothing was changed."),
                "the disk of the archive %1 is full; nothing was changed"};
    case Kind::CannotOpen:
        return {QT_TRANSLATE_NOOP("MainWindow", "Cannot open the archive %1 (%2)."), "cannot open the archive %1 (%2)"};
    case Kind::Busy:
        return {QT_TRANSLATE_NOOP("MainWindow", "The archive %1 stayed busy with another program's import; try again."),
                "the archive %1 stayed busy with another program's import; try again"};
    case Kind::NoLocation:
        return {QT_TRANSLATE_NOOP("MainWindow", "No archive named: give a path, a postgresql:// URL or \"off\"."),
                "no archive named: give a path, a postgresql:// URL or \"off\""};
    case Kind::UnknownUrl:
        return {QT_TRANSLATE_NOOP("MainWindow",
                                  "Unknown kind of archive URL; a path, a postgresql:// URL or \"off\" is expected."),
                "unknown kind of archive URL; a path, a postgresql:// URL or \"off\" is expected"};
    case Kind::UrlNoDatabase:
        return {QT_TRANSLATE_NOOP("MainWindow", "The archive URL names no database: %1."),
                "the archive URL names no database: %1"};
    case Kind::UrlPassword:
        return {QT_TRANSLATE_NOOP("MainWindow", "The archive URL must not carry a password; give it in PGPASSWORD, "
                                                "~/.pgpass or the file PGPASSFILE names."),
                "the archive URL must not carry a password; give it in PGPASSWORD, ~/.pgpass or the file PGPASSFILE "
                "names"};
    case Kind::UrlBadPort:
        return {QT_TRANSLATE_NOOP("MainWindow", "The archive URL has no valid port: %1."),
                "the archive URL has no valid port: %1"};
    case Kind::UrlUnknownParameter:
        // The placeholders stand out of order on purpose: %1 is the usage text in all the URL
        // errors that show it, and the parameter is %2.
        return {QT_TRANSLATE_NOOP("MainWindow", "The archive URL has an unknown parameter \"%2\": %1."),
                "the archive URL has an unknown parameter \"%2\": %1"};
    case Kind::UrlNoServer:
        return {QT_TRANSLATE_NOOP("MainWindow", "The archive URL names no server: %1."),
                "the archive URL names no server: %1"};
    case Kind::FileTooLarge:
        return {QT_TRANSLATE_NOOP("MainWindow", "%1 is too large to be a data file; it was not imported."),
                "%1 is too large to be a data file; it was not imported"};
    case Kind::FileOutOfMemory:
        return {QT_TRANSLATE_NOOP("MainWindow", "Not enough memory to read %1; it was not imported."),
                "not enough memory to read %1; it was not imported"};
    case Kind::FileUnreadable:
        return {QT_TRANSLATE_NOOP("MainWindow", "Cannot read %1; it was not imported."),
                "cannot read %1; it was not imported"};
    case Kind::NotADataFile:
        return {QT_TRANSLATE_NOOP("MainWindow", "%1 is not a data file (invalid logger type); it was not imported."),
                "%1 is not a data file (invalid logger type); it was not imported"};
    case Kind::FileCorruptConfiguration:
        return {QT_TRANSLATE_NOOP("MainWindow", "%1 has a corrupted configuration; it was not imported."),
                "%1 has a corrupted configuration; it was not imported"};
    case Kind::NoDownload:
        return {QT_TRANSLATE_NOOP("MainWindow",
                                  "The archive %1 has no download %2 of the logger \"%3\" of model %4 to add to."),
                "the archive %1 has no download %2 of the logger \"%3\" of model %4 to add to"};
    case Kind::NoLogger:
        // Model 0 means that no model was asked for, so the sentence leaves it out; the value for
        // %3 is still listed and goes unused.
        if (error.model != 0)
            return {QT_TRANSLATE_NOOP("MainWindow", "The archive %1 has no logger %2 of model %3."),
                    "the archive %1 has no logger %2 of model %3"};
        return {QT_TRANSLATE_NOOP("MainWindow", "The archive %1 has no logger %2."), "the archive %1 has no logger %2"};
    case Kind::AmbiguousLogger:
        return {QT_TRANSLATE_NOOP("MainWindow", "The archive %1 has loggers %2 of models %3; say which model."),
                "the archive %1 has loggers %2 of models %3; say which model"};
    case Kind::LoggerVanished:
        return {QT_TRANSLATE_NOOP("MainWindow", "The logger vanished from the archive %1 during the import."),
                "the logger vanished from the archive %1 during the import"};
    case Kind::StatementMismatch:
        return {QT_TRANSLATE_NOOP("MainWindow",
                                  "A statement for the archive %1 has %2 placeholders for %3 values; it was not run."),
                "A statement for the archive %1 has %2 placeholders for %3 values; it was not run"};
    case Kind::Failed:
        return {QT_TRANSLATE_NOOP("MainWindow", "Could not %1 the archive %2: %3."), "could not %1 the archive %2: %3"};
    }
    // Reached by None and Other, which have no template; the callers test for the null pointer.
    return {nullptr, nullptr};
}

// What the template's %1, %2, ... stand for.
QStringList valuesOf(const ArchiveError &error, bool window)
{
    using Kind = ArchiveError::Kind;
    const QString where = error.where;
    switch (error.kind) {
    // The templates of these kinds hold no placeholders, or there is no template at all.
    case Kind::None:
    case Kind::Other:
    case Kind::Off:
    case Kind::UrlPassword:
    case Kind::NoLocation:
    case Kind::UnknownUrl:
        return {};
    case Kind::NoDriver:
        return {error.detail, where};
    case Kind::CannotCreate:
        return {error.folder.isEmpty() ? where : error.folder, error.detail};
    case Kind::NewerSchema:
        // First the schema found in the archive, then the newest one this program knows.
        return {where, QString::number(error.schema), QString::number(ArchiveSchemaVersion)};
    case Kind::PermissionDenied:
        return {error.role, error.action, where, error.detail};
    case Kind::Unanswered:
        return {where, QString::number(error.seconds)};
    case Kind::UrlNoDatabase:
    case Kind::UrlBadPort:
    case Kind::UrlNoServer:
    case Kind::UrlUnknownParameter:
        // Only the unknown parameter's template uses the detail; the others show the usage text
        // alone.
        return {QString::fromLatin1(UrlUsage), error.detail};
    // These errors are about the file being imported, so they name its path and not the archive.
    case Kind::FileTooLarge:
    case Kind::FileOutOfMemory:
    case Kind::FileUnreadable:
    case Kind::NotADataFile:
    case Kind::FileCorruptConfiguration:
        return {error.path};
    case Kind::NoDownload:
        return {where, QString::number(error.download), error.logger, QString::number(error.model)};
    case Kind::NoLogger:
    case Kind::AmbiguousLogger: {
        // A logger may have an empty name, and a pair of empty quotes would say little, so words
        // take its place. Only the window gets them translated.
        QString shown = !error.logger.isEmpty() ? QStringLiteral("\"%1\"").arg(error.logger)
                        : window                ? QCoreApplication::translate("MainWindow", "without a name")
                                                : QStringLiteral("without a name");
        // The site is put into its own piece before that is appended, so a "%1" in the logger's
        // name is left alone. A logger "A" at a site "B" is shown as "A" at the site "B", with
        // both names in quotes.
        if (!error.site.isEmpty())
            shown += (window ? QCoreApplication::translate("MainWindow", " at the site \"%1\"")
                             : QStringLiteral(" at the site \"%1\""))
                         .arg(error.site);
        // Without a logger the one model asked for is shown; with several matches it is the text
        // listing their models.
        return {where, shown, error.kind == Kind::NoLogger ? QString::number(error.model) : error.models};
    }
    case Kind::StatementMismatch:
        return {where, QString::number(error.placeholders), QString::number(error.values)};
    case Kind::Failed:
        return {error.action, where, error.detail};
    // These kinds share the list after the switch: the archive's location and the detail, which
    // some of their templates leave out.
    case Kind::Stopped:
    case Kind::ServerUnreachable:
    case Kind::Closed:
    case Kind::ConnectionLost:
    case Kind::NotFound:
    case Kind::LoginRefused:
    case Kind::ReadOnly:
    case Kind::Corrupt:
    case Kind::DiskFull:
    case Kind::CannotOpen:
    case Kind::Busy:
    case Kind::LoggerVanished:
        break;
    }
    return {where, error.detail};
}

} // namespace

// Wraps a finished sentence that has no kind of its own. An empty sentence gives the kind None, so
// a caller can pass on a text that may be empty without making an error of it.
ArchiveError ArchiveError::other(const QString &sentence)
{
    ArchiveError error(sentence.isEmpty() ? Kind::None : Kind::Other);
    error.message = sentence;
    return error;
}

// The sentence for the window, in the language in use. A message of the kind Other is returned as
// it is, without translation, and None gives a null string.
QString ArchiveError::text() const
{
    if (kind == Kind::Other)
        return message;
    const ErrorTemplate form = templateOf(*this);
    if (!form.window)
        return QString();
    return filled(QCoreApplication::translate("MainWindow", form.window), valuesOf(*this, true));
}

// The clause for the command line: no full stop at the end, no capital unless a name or
// abbreviation needs it, and no translation.
QString ArchiveError::commandLineText() const
{
    QString line;
    if (kind == Kind::Other) {
        // A sentence without a kind: made a clause as well as it can be.
        line = message.simplified();
        // Takes off one full stop only, so an ellipsis of three would keep two.
        if (line.endsWith(u'.'))
            line.chop(1);
        // The second letter decides: "Cannot open it" becomes "cannot open it", while "URL not
        // known" keeps its capitals, as an abbreviation should.
        if (line.size() > 1 && line.at(0).isUpper() && line.at(1).isLower())
            line[0] = line.at(0).toLower();
        return line;
    }
    const ErrorTemplate form = templateOf(*this);
    if (!form.line)
        return QString();
    // One line, whatever a detail or a path held.
    return filled(QString::fromUtf8(form.line), valuesOf(*this, false)).simplified();
}
