/*
 * Tests the archive through its public interface against real databases, running the test slots
 * once per storage engine. A test takes a fresh location, imports small data sets written as text
 * rows, and compares counts, ranges, download records and conflicts with literal expectations.
 * Where the interface could agree with itself and still be wrong, plain SQL on the same database
 * gives a second answer. The PC clock is pinned around each test function, so import times are
 * fixed. Error texts, migration, copying between engines, sealing and verification, and the rights
 * of database roles are covered as well.
 */
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include "archive/archive.h"
#include "archive/archiveconnection.h"
#include "archive/archiveschema.h"
#include "archivetesting.h"
#include "data/conversions.h"
#include "data/datafile.h"
#include "data/pcclock.h"
#include "scopedtimezone.h"
#include "testfiles.h"

#include <sys/stat.h>

using namespace ArchiveTesting;

namespace {

using Counts = QList<qint64>; // new, duplicates, filled, conflicts

// The order is that of Counts: new, duplicates, filled, conflicts. As one list, a single QCOMPARE
// checks all four, and an expectation such as {1, 1, 0, 0} stands for one new sample and one
// duplicate.
Counts countsOf(const ImportCounts &c)
{
    return {c.newSamples, c.duplicates, c.filled, c.conflicts};
}

Configuration configurationNamed(const QString &name)
{
    // The interval is a code and not a number of seconds: rangeAndLists() shows code 1 coming back
    // as 10 seconds and code 4 as 600. The record read back from the archive is compared with this
    // whole structure in conflictSaysWhereEachValueCameFrom(), so the values set here have to
    // survive storage.
    Configuration configuration;
    configuration.deviceId = name;
    configuration.loggingInterval = 3;
    configuration.temperatureAlarmThresholdHigh = 5;
    return configuration;
}

Provenance windowDownload()
{
    // No clock times are set, so a download made with this counts as one whose logger clock was
    // not read. downloadWithClock() starts from the same provenance and adds the two readings.
    Provenance provenance;
    provenance.kind = ProvenanceKind::WindowDownload;
    return provenance;
}

// Every sample, download and conflict of an archive, ids left out, so that two archives compare.
QStringList contentsOf(Archive &archive)
{
    QStringList lines;
    for (const ArchivedLogger &logger : archive.loggers().items) {
        lines << QStringLiteral("logger %1 %2 %3 %4 %5 %6 %7 %8")
                     .arg(logger.site)
                     .arg(logger.model)
                     .arg(logger.name, logger.first.toString(Qt::ISODate), logger.last.toString(Qt::ISODate))
                     .arg(logger.samples)
                     .arg(logger.downloads)
                     .arg(logger.conflicts);
        // Site and model are both given, because loggers may share a name. Without a site the
        // query finds the logger that has none, and with model 0 a name that two models share is
        // refused.
        const ArchivedRange range = archive.range({logger.name, logger.model, {}, {}, logger.site});
        lines << rowsOf(range.data);
    }
    // Databases hand out ids of their own, so a copied download may have another id than its
    // source. Conflicts are therefore written with the position of the download in the list,
    // counted from 1; an id that is not in the list would come out as 0.
    QHash<qint64, int> downloadNumber;
    for (const DownloadRecord &d : archive.downloads().items) {
        downloadNumber.insert(d.id, downloadNumber.size() + 1);
        // Two counts are packed into one number: 2 new samples and 1 duplicate give 2001. They
        // stay readable apart as long as a download has fewer than 1000 duplicates, which holds
        // for the data compared with this.
        lines << QStringLiteral("download %1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11")
                     .arg(d.site, d.loggerName)
                     .arg(d.importedAt.toSecsSinceEpoch())
                     .arg(int(d.provenance.kind))
                     .arg(d.provenance.filePath, d.provenance.sha256, d.provenance.hostName, d.provenance.userName)
                     .arg(d.configuration.deviceId)
                     .arg(d.counts.newSamples * 1000 + d.counts.duplicates)
                     .arg(d.clockOffset)
                     .arg(d.clockMeasured ? QString::number(d.clockDrift) : QStringLiteral("-"));
    }
    // The conflicts come after the downloads because they need the numbering built in that loop
    // for both sides of the disagreement.
    for (const SampleConflict &c : archive.conflicts().items) {
        lines << QStringLiteral("conflict %1 %2 %3 %4 %5 %6 %7 %8")
                     .arg(c.site, c.loggerName, c.timeStamp.toString(Qt::ISODate), channelName(c.channel),
                          dataFileNumber(c.archivedValue))
                     .arg(downloadNumber.value(c.archivedDownloadId))
                     .arg(dataFileNumber(c.importedValue))
                     .arg(downloadNumber.value(c.importedDownloadId));
    }
    return lines;
}

// The instant of a row of readings as UTC seconds, on either engine.
QString instantSeconds(const ArchiveLocation &location)
{
    // PostgreSQL keeps the instant as a time stamp, from which the epoch has to be extracted,
    // while the SQLite column already holds whole seconds. The text is pasted into a larger query,
    // so it has to remain one SQL expression.
    return location.engine == ArchiveEngine::PostgreSQL
               ? QStringLiteral("CAST(EXTRACT(EPOCH FROM time_stamp) AS BIGINT)")
               : QStringLiteral("time_stamp");
}

// Every row of readings: site, logger, model, instant (UTC seconds), the logger's time, temperature.
QStringList readingsOf(const ArchiveLocation &location)
{
    // The explicit order makes the rows comparable between engines, since SQL promises none
    // without it. The temperature comes last in the list because the loop below finds it as the
    // final field and prints it anew.
    QStringList rows =
        selectRows(location, QStringLiteral("SELECT site, logger, model, %1, CAST(logger_time AS TEXT), temperature"
                                            " FROM readings ORDER BY site, logger, model, time_stamp")
                                 .arg(instantSeconds(location)));
    // Each engine prints a float its own way; as a data file prints it, they agree.
    for (QString &row : rows)
        row = row.section('|', 0, -2) + '|' + dataFileNumber(row.section('|', -1).toFloat());
    return rows;
}

// What counting the base tables says of each logger, as "site|model|name|first|last|samples|downloads|conflicts".
QStringList countedLoggers(const ArchiveLocation &location)
{
    // The archive stores instants, and the download's clock offset turns them back into the time
    // the logger wrote. An instant of 23:30 UTC with an offset of 3600 counts as 00:30 of the next
    // day on the logger.
    const QString loggerTime = location.engine == ArchiveEngine::PostgreSQL
                                   ? QStringLiteral("CAST(EXTRACT(EPOCH FROM s.time_stamp) AS BIGINT) + d.clock_offset")
                                   : QStringLiteral("s.time_stamp + d.clock_offset");
    // Separate subqueries keep the counts independent: joining samples, downloads and conflicts in
    // one query would multiply the rows with each other. They also keep a logger without samples
    // in the result, with empty first and last times.
    return selectRows(
        location,
        QStringLiteral(
            "SELECT l.site, l.model, l.name,"
            " (SELECT MIN(%1) FROM sample s JOIN download d ON d.id = s.download_id WHERE s.logger_id = l.id),"
            " (SELECT MAX(%1) FROM sample s JOIN download d ON d.id = s.download_id WHERE s.logger_id = l.id),"
            " (SELECT COUNT(*) FROM sample s WHERE s.logger_id = l.id),"
            " (SELECT COUNT(*) FROM download d WHERE d.logger_id = l.id),"
            " (SELECT COUNT(*) FROM conflict c WHERE c.logger_id = l.id)"
            " FROM logger l ORDER BY l.site, l.name, l.model")
            .arg(loggerTime));
}

// Writes the archive's own list in the field order of countedLoggers(), so that the two can be
// compared line by line. A logger without samples has invalid times, which become empty fields
// just as SQL NULL does there. The order of the loggers is compared too: by site, then name, then
// model.
QStringList listedLoggers(Archive &archive)
{
    QStringList lines;
    for (const ArchivedLogger &l : archive.loggers().items) {
        lines << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                     .arg(l.site)
                     .arg(l.model)
                     .arg(l.name)
                     .arg(l.first.isValid() ? QString::number(l.first.toSecsSinceEpoch()) : QString())
                     .arg(l.last.isValid() ? QString::number(l.last.toSecsSinceEpoch()) : QString())
                     .arg(l.samples)
                     .arg(l.downloads)
                     .arg(l.conflicts);
    }
    return lines;
}

// A download whose logger clock read `loggerTime` when the PC's read `utc`.
Provenance downloadWithClock(const QDateTime &loggerTime, const QDateTime &utc)
{
    // The difference between the two readings gives the clock offset of the download: a logger at
    // 09:00:05 when UTC is 08:00:00 has the offset 3605. The logger's time is a wall clock without
    // a zone, whereas the second argument has to be real UTC.
    Provenance provenance = windowDownload();
    provenance.clock.loggerTime = loggerTime;
    provenance.clock.pcTime = utc;
    return provenance;
}

// Errors of the archive /a/b.sqlite, as the library makes them.
const QString Where = QStringLiteral("/a/b.sqlite");
// A macro rather than a constant, because it is joined to the neighbouring literals inside
// QStringLiteral, and only string literals can be joined that way.
#define USAGE "expected postgresql://USER@HOST[:PORT]/DATABASE or postgresql://USER@/DATABASE?host=SOCKETDIR"
using Kind = ArchiveError::Kind;

// The base of the builders below for errors that name an archive: it sets the kind and the
// location, and they fill in the further fields their sentence needs. Errors about a URL or a data
// file are built without it, as they have no archive to name.
ArchiveError at(Kind kind, const QString &detail = QString())
{
    ArchiveError error(kind, Where);
    error.detail = detail;
    return error;
}

ArchiveError folder(const QString &path, const QString &detail)
{
    // The kind is the same as for a file that cannot be created. A folder that is set changes the
    // sentence to "Cannot create the archive folder /a", naming the folder and not the archive.
    ArchiveError error = at(Kind::CannotCreate, detail);
    error.folder = path;
    return error;
}

ArchiveError newer(int schema)
{
    ArchiveError error = at(Kind::NewerSchema);
    error.schema = schema;
    return error;
}

ArchiveError denied(const QString &role, const QString &action, const QString &detail)
{
    // The action is a verb phrase set into "may not ... the archive", so "import into" reads as
    // "may not import into the archive /a/b.sqlite".
    ArchiveError error = at(Kind::PermissionDenied, detail);
    error.role = role;
    error.action = action;
    return error;
}

ArchiveError unanswered(int seconds)
{
    ArchiveError error = at(Kind::Unanswered);
    error.seconds = seconds;
    return error;
}

ArchiveError parameter(const QString &key)
{
    // The name of the unknown parameter travels in the detail field, and no location is set: a URL
    // that was refused leads to no archive.
    ArchiveError error(Kind::UrlUnknownParameter);
    error.detail = key;
    return error;
}

ArchiveError file(Kind kind, const QString &path)
{
    // These errors are about the file being imported, so the path stands where other errors have
    // the location of the archive.
    ArchiveError error(kind);
    error.path = path;
    return error;
}

ArchiveError noDownload(qint64 download, const QString &logger, int model)
{
    ArchiveError error = at(Kind::NoDownload);
    error.download = download;
    error.logger = logger;
    error.model = model;
    return error;
}

ArchiveError logger(Kind kind, const QString &name, int model)
{
    // Model 0 means that no model was asked for: the text then leaves out "of model". An empty
    // name changes the wording to "no logger without a name" instead of showing empty quotes.
    ArchiveError error = at(kind);
    error.logger = name;
    error.model = model;
    return error;
}

ArchiveError ambiguous(const QString &name, const QString &models)
{
    // The models arrive as finished text, such as "1, 2", and are put into the sentence unchanged.
    ArchiveError error = at(Kind::AmbiguousLogger);
    error.logger = name;
    error.models = models;
    return error;
}

ArchiveError mismatch(qsizetype placeholders, qsizetype values)
{
    ArchiveError error = at(Kind::StatementMismatch);
    error.placeholders = placeholders;
    error.values = values;
    return error;
}

ArchiveError failed(const QString &action, const QString &detail)
{
    // Used for database failures that have no kind of their own: the action says what was tried,
    // as in "Could not read", and the detail is what the database answered.
    ArchiveError error = at(Kind::Failed, detail);
    error.action = action;
    return error;
}

// Marks every text of the window's context, so that a test sees which went through it.
class MarkingTranslator : public QTranslator
{
public:
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        // A null string tells Qt that this translator has no text, so it asks the next one and in
        // the end uses the source text. Texts of other contexts therefore stay unmarked.
        if (QByteArray(context) != "MainWindow")
            return QString();
        return QStringLiteral("[%1]").arg(QString::fromUtf8(sourceText));
    }
    // A QTranslator that has loaded no file calls itself empty, and installTranslator() reports
    // failure for an empty one. The test checks that result, so this override is needed.
    bool isEmpty() const override { return false; }
};

} // namespace

// Lets ArchiveError be the type of a test data column. The macro specialises a template of Qt, so
// it has to stand outside the unnamed namespace and before the first addColumn<ArchiveError>().
Q_DECLARE_METATYPE(ArchiveError)

class ArchiveTest : public QObject
{
    Q_OBJECT

private:
    // The engine of the current run, copied by init() from the global data row. Helpers and test
    // bodies read it to choose the SQL, the fixture and the kind of location.
    QString engine;
    // Gives out the places where the test databases live. The tests count loggers and downloads
    // from zero, so they depend on fresh() giving a location that no earlier test has filled.
    ScratchArchives scratch;

    // Returns null on failure, after logging the reason, and the callers check the pointer with
    // QVERIFY. The check cannot be made here, since QVERIFY leaves the function with a plain
    // return and so needs one that returns void.
    std::unique_ptr<Archive> freshArchive()
    {
        QString error;
        std::unique_ptr<Archive> archive = Archive::open(scratch.fresh(engine), &error);
        if (!archive)
            qWarning("cannot open a fresh archive: %s", qPrintable(error));
        return archive;
    }

private slots:
    // Rows added here are global test data: Qt Test repeats the test slots for each of them, and
    // for every local data row within it. init() reads the row for the engine.
    void initTestCase_data() { addEngineRows(); }

    // Each kind's sentence for the window and its clause for the command line, as both programs
    // show them; a value is put in as it is, whatever it holds.
    void errorTexts_data()
    {
        // The expected window sentence and command-line clause are written out in full and not
        // derived from one another, so a wrong rule for turning the one into the other cannot
        // hide.
        QTest::addColumn<ArchiveError>("error");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("commandLine");
        // An error that holds nothing has empty texts. errorTexts() takes an empty window text as
        // the sign that isError() has to be false, and this row is the one that tests it.
        QTest::newRow("none") << ArchiveError() << QStringLiteral("") << QStringLiteral("");
        // Shows the usual relation of the two texts: the command line's begins with a small letter
        // and has no full stop, so that it can follow a program name and a colon.
        QTest::newRow("other") << ArchiveError::other("The import stopped short.")
                               << QStringLiteral("The import stopped short.")
                               << QStringLiteral("the import stopped short");
        QTest::newRow("off") << ArchiveError(Kind::Off) << QStringLiteral("The archive is off.")
                             << QStringLiteral("the archive is off");
        QTest::newRow("stopped") << at(Kind::Stopped)
                                 << QStringLiteral("The work on the archive /a/b.sqlite was stopped.")
                                 << QStringLiteral("the work on the archive /a/b.sqlite was stopped");
        // The first letter is lowered even in a name: "Qt's" becomes "qt's". The driver's name
        // comes from the detail and keeps its capitals.
        QTest::newRow("no driver")
            << at(Kind::NoDriver, "SQLite")
            << QStringLiteral("Qt's SQLite driver is not installed; the archive /a/b.sqlite cannot be opened.")
            << QStringLiteral("qt's SQLite driver is not installed; the archive /a/b.sqlite cannot be opened");
        QTest::newRow("cannot create file")
            << at(Kind::CannotCreate, "Permission denied")
            << QStringLiteral("Cannot create the archive /a/b.sqlite: Permission denied.")
            << QStringLiteral("cannot create the archive /a/b.sqlite: Permission denied");
        QTest::newRow("cannot create folder")
            << folder("/a", "Permission denied")
            << QStringLiteral("Cannot create the archive folder /a: Permission denied.")
            << QStringLiteral("cannot create the archive folder /a: Permission denied");
        QTest::newRow("unreachable") << at(Kind::ServerUnreachable, "timeout expired")
                                     << QStringLiteral("Cannot connect to the archive /a/b.sqlite (timeout expired).")
                                     << QStringLiteral("cannot connect to the archive /a/b.sqlite (timeout expired)");
        // Only the upper limit comes from the constant, so the row goes on working when the schema
        // version is raised. The 99 is simply the version claimed by the archive.
        QTest::newRow("newer schema") << newer(99)
                                      << QStringLiteral("The archive /a/b.sqlite was written by a newer version of "
                                                        "this program (schema 99; this one knows up to %1).")
                                             .arg(ArchiveSchemaVersion)
                                      << QStringLiteral("the archive /a/b.sqlite was written by a newer version of "
                                                        "this program (schema 99; this one knows up to %1)")
                                             .arg(ArchiveSchemaVersion);
        QTest::newRow("closed") << at(Kind::Closed) << QStringLiteral("The archive /a/b.sqlite is closed.")
                                << QStringLiteral("the archive /a/b.sqlite is closed");
        QTest::newRow("cannot open")
            << at(Kind::CannotOpen, "unable to open database file")
            << QStringLiteral("Cannot open the archive /a/b.sqlite (unable to open database file).")
            << QStringLiteral("cannot open the archive /a/b.sqlite (unable to open database file)");
        QTest::newRow("read-only") << at(Kind::ReadOnly, "attempt to write a readonly database")
                                   << QStringLiteral("The archive /a/b.sqlite is read-only: its file or its folder may "
                                                     "not be written (attempt to write a readonly database).")
                                   << QStringLiteral("the archive /a/b.sqlite is read-only: its file or its folder may "
                                                     "not be written (attempt to write a readonly database)");
        QTest::newRow("corrupt")
            << at(Kind::Corrupt, "file is not a database")
            << QStringLiteral("The archive /a/b.sqlite is damaged or not an archive (file is not a database).")
            << QStringLiteral("the archive /a/b.sqlite is damaged or not an archive (file is not a database)");
        QTest::newRow("disk full")
            << at(Kind::DiskFull, "database or disk is full")
            << QStringLiteral("The disk of the archive /a/b.sqlite is full; nothing was changed.")
            << QStringLiteral("the disk of the archive /a/b.sqlite is full; nothing was changed");
        QTest::newRow("busy")
            << at(Kind::Busy, "database is locked")
            << QStringLiteral("The archive /a/b.sqlite stayed busy with another program's import; try again.")
            << QStringLiteral("the archive /a/b.sqlite stayed busy with another program's import; try again");
        // The quotes inside the server's message have to reach both texts as they are, without
        // being escaped or doubled.
        QTest::newRow("not found")
            << at(Kind::NotFound, "database \"x\" does not exist")
            << QStringLiteral("The archive /a/b.sqlite does not exist on the server (database \"x\" does not exist).")
            << QStringLiteral("the archive /a/b.sqlite does not exist on the server (database \"x\" does not exist)");
        QTest::newRow("permission")
            << denied("reader", "import into", "permission denied for table sample")
            << QStringLiteral(
                   "The role reader may not import into the archive /a/b.sqlite (permission denied for table sample).")
            << QStringLiteral(
                   "the role reader may not import into the archive /a/b.sqlite (permission denied for table sample)");
        QTest::newRow("login")
            << at(Kind::LoginRefused, "password authentication failed")
            << QStringLiteral(
                   "The server refused the login to the archive /a/b.sqlite (password authentication failed).")
            << QStringLiteral(
                   "the server refused the login to the archive /a/b.sqlite (password authentication failed)");
        QTest::newRow("lost") << at(Kind::ConnectionLost, "server closed the connection unexpectedly")
                              << QStringLiteral("The connection to the archive /a/b.sqlite was lost (server closed the "
                                                "connection unexpectedly); nothing was changed.")
                              << QStringLiteral("the connection to the archive /a/b.sqlite was lost (server closed the "
                                                "connection unexpectedly); nothing was changed");
        QTest::newRow("unanswered") << unanswered(12)
                                    << QStringLiteral("The archive /a/b.sqlite did not answer within 12 seconds; its "
                                                      "server may be stopped or out of reach.")
                                    << QStringLiteral("the archive /a/b.sqlite did not answer within 12 seconds; its "
                                                      "server may be stopped or out of reach");
        QTest::newRow("no location") << ArchiveError(Kind::NoLocation)
                                     << QStringLiteral("No archive named: give a path, a postgresql:// URL or \"off\".")
                                     << QStringLiteral("no archive named: give a path, a postgresql:// URL or \"off\"");
        QTest::newRow("unknown url")
            << ArchiveError(Kind::UnknownUrl)
            << QStringLiteral("Unknown kind of archive URL; a path, a postgresql:// URL or \"off\" is expected.")
            << QStringLiteral("unknown kind of archive URL; a path, a postgresql:// URL or \"off\" is expected");
        // The usage text ends without a full stop. The window's sentence adds one after it, and
        // the command line's clause ends with the word SOCKETDIR.
        QTest::newRow("url no database") << ArchiveError(Kind::UrlNoDatabase)
                                         << QStringLiteral("The archive URL names no database: " USAGE ".")
                                         << QStringLiteral("the archive URL names no database: " USAGE "");
        QTest::newRow("url password") << ArchiveError(Kind::UrlPassword)
                                      << QStringLiteral("The archive URL must not carry a password; give it in "
                                                        "PGPASSWORD, ~/.pgpass or the file PGPASSFILE names.")
                                      << QStringLiteral("the archive URL must not carry a password; give it in "
                                                        "PGPASSWORD, ~/.pgpass or the file PGPASSFILE names");
        QTest::newRow("url port") << ArchiveError(Kind::UrlBadPort)
                                  << QStringLiteral("The archive URL has no valid port: " USAGE ".")
                                  << QStringLiteral("the archive URL has no valid port: " USAGE "");
        QTest::newRow("url parameter") << parameter(
            "sslmode") << QStringLiteral("The archive URL has an unknown parameter \"sslmode\": " USAGE ".")
                                       << QStringLiteral("the archive URL has an unknown parameter \"sslmode\": " USAGE
                                                         "");
        QTest::newRow("url no server") << ArchiveError(Kind::UrlNoServer)
                                       << QStringLiteral("The archive URL names no server: " USAGE ".")
                                       << QStringLiteral("the archive URL names no server: " USAGE "");
        // A sentence that begins with an inserted value keeps its first letter in both texts.
        // Lowering it would change "Big.txt" into the name of another file on a file system that
        // tells cases apart.
        QTest::newRow("file too large")
            << file(Kind::FileTooLarge, "Big.txt")
            << QStringLiteral("Big.txt is too large to be a data file; it was not imported.")
            << QStringLiteral("Big.txt is too large to be a data file; it was not imported");
        QTest::newRow("file out of memory")
            << file(Kind::FileOutOfMemory, "/d/f.txt")
            << QStringLiteral("Not enough memory to read /d/f.txt; it was not imported.")
            << QStringLiteral("not enough memory to read /d/f.txt; it was not imported");
        QTest::newRow("file unreadable") << file(Kind::FileUnreadable, "/d/f.txt")
                                         << QStringLiteral("Cannot read /d/f.txt; it was not imported.")
                                         << QStringLiteral("cannot read /d/f.txt; it was not imported");
        QTest::newRow("not a data file")
            << file(Kind::NotADataFile, "Notes.txt")
            << QStringLiteral("Notes.txt is not a data file (invalid logger type); it was not imported.")
            << QStringLiteral("Notes.txt is not a data file (invalid logger type); it was not imported");
        QTest::newRow("corrupt configuration")
            << file(Kind::FileCorruptConfiguration, "/d/f.txt")
            << QStringLiteral("/d/f.txt has a corrupted configuration; it was not imported.")
            << QStringLiteral("/d/f.txt has a corrupted configuration; it was not imported");
        QTest::newRow("no download")
            << noDownload(7, "Van", 2)
            << QStringLiteral("The archive /a/b.sqlite has no download 7 of the logger \"Van\" of model 2 to add to.")
            << QStringLiteral("the archive /a/b.sqlite has no download 7 of the logger \"Van\" of model 2 to add to");
        // With model 0 the sentence ends after the name; the next row has model 2 and gains "of
        // model 2".
        QTest::newRow("no logger") << logger(Kind::NoLogger, "Truck", 0)
                                   << QStringLiteral("The archive /a/b.sqlite has no logger \"Truck\".")
                                   << QStringLiteral("the archive /a/b.sqlite has no logger \"Truck\"");
        QTest::newRow("no logger of model")
            << logger(Kind::NoLogger, "Van", 2)
            << QStringLiteral("The archive /a/b.sqlite has no logger \"Van\" of model 2.")
            << QStringLiteral("the archive /a/b.sqlite has no logger \"Van\" of model 2");
        QTest::newRow("no logger without a name")
            << logger(Kind::NoLogger, "", 0) << QStringLiteral("The archive /a/b.sqlite has no logger without a name.")
            << QStringLiteral("the archive /a/b.sqlite has no logger without a name");
        QTest::newRow("ambiguous")
            << ambiguous("Truck", "1, 2")
            << QStringLiteral("The archive /a/b.sqlite has loggers \"Truck\" of models 1, 2; say which model.")
            << QStringLiteral("the archive /a/b.sqlite has loggers \"Truck\" of models 1, 2; say which model");
        QTest::newRow("vanished")
            << at(Kind::LoggerVanished)
            << QStringLiteral("The logger vanished from the archive /a/b.sqlite during the import.")
            << QStringLiteral("the logger vanished from the archive /a/b.sqlite during the import");
        // The command-line text keeps its capital here: "A statement" is the same in both, and
        // only the full stop goes.
        QTest::newRow("mismatch")
            << mismatch(2, 1)
            << QStringLiteral(
                   "A statement for the archive /a/b.sqlite has 2 placeholders for 1 values; it was not run.")
            << QStringLiteral(
                   "A statement for the archive /a/b.sqlite has 2 placeholders for 1 values; it was not run");
        QTest::newRow("failed") << failed("read", "no such table: sample")
                                << QStringLiteral("Could not read the archive /a/b.sqlite: no such table: sample.")
                                << QStringLiteral("could not read the archive /a/b.sqlite: no such table: sample");
        // The detail holds "%2", which would be replaced if values were inserted one after another
        // into the growing text. The window keeps the line break and the spaces, while the command
        // line folds them into a single space to stay on one line.
        QTest::newRow("failed, detail with %2 and lines")
            << failed("read", "50%2 of\n  it")
            << QStringLiteral("Could not read the archive /a/b.sqlite: 50%2 of\n  it.")
            << QStringLiteral("could not read the archive /a/b.sqlite: 50%2 of it");
    }

    void errorTexts()
    {
        QFETCH(ArchiveError, error);
        QFETCH(QString, window);
        QFETCH(QString, commandLine);
        QCOMPARE(error.text(), window);
        QCOMPARE(error.commandLineText(), commandLine);
        // isError() has to agree with the texts: an error that says something is an error, and the
        // empty one is not.
        QCOMPARE(error.isError(), !window.isEmpty());
    }

    // The window's sentence is translated in the window's context; the command line's is not.
    void errorTextsAreTranslated()
    {
        // The marks make translation visible without a language file. Both texts are taken while
        // the translator is installed, and it is removed before the comparisons, so a failing
        // QCOMPARE, which returns at once, cannot leave it in place for later lines.
        MarkingTranslator marking;
        QVERIFY(QCoreApplication::installTranslator(&marking));
        const ArchiveError missing = logger(Kind::NoLogger, "", 0);
        const QString window = missing.text();
        const QString commandLine = missing.commandLineText();
        QCoreApplication::removeTranslator(&marking);
        // The brackets are nested because "without a name" is translated as a phrase of its own
        // and then put into the translated sentence. If either were left out of translation, its
        // pair of brackets would be missing.
        QCOMPARE(window, QStringLiteral("[The archive /a/b.sqlite has no logger [without a name].]"));
        QCOMPARE(commandLine, QStringLiteral("the archive /a/b.sqlite has no logger without a name"));
    }

    // Runs before each test function and data row. The engine has to be set first, as
    // freshArchive() and the scratch locations depend on it. On a machine where no PostgreSQL
    // server can be used, its runs are skipped with the reason given, and those for SQLite still
    // count.
    void init()
    {
        QFETCH_GLOBAL(QString, engine);
        this->engine = engine;
        QString why;
        if (engine == PostgreSQL && postgresSocketFolder(&why).isEmpty())
            QSKIP(qPrintable(why));
        // With the clock pinned, the import time of a download is known exactly, and
        // conflictSaysWhereEachValueCameFrom() compares it. It also removes a difference between
        // runs from the contents that copies are compared by.
        pinPcTime(QDateTime(QDate(2026, 5, 4), QTime(12, 0), Qt::UTC));
    }

    // Qt Test calls this after a failed test function too, so a failure does not leave the pinned
    // clock behind.
    void cleanup() { unpinPcTime(); }

    void createsTheSchemaOnceAndOpensItAgain()
    {
        // The location is kept because the archive is opened twice. The inner block ends the first
        // Archive before the second is made, so what the second one finds has come from the
        // database and not from memory.
        const ArchiveLocation location = scratch.fresh(engine);
        QString error;
        {
            std::unique_ptr<Archive> archive = Archive::open(location, &error);
            QVERIFY2(archive, qPrintable(error));
            QCOMPARE(archive->schemaVersion(), ArchiveSchemaVersion);
            QVERIFY(archive
                        ->importDataSet(1, "Fridge", dataSet({"2025-01-01 00:00:00 4 50 -5"}),
                                        configurationNamed("Fridge"), windowDownload())
                        .ok());
        }
        std::unique_ptr<Archive> again = Archive::open(location, &error);
        QVERIFY2(again, qPrintable(error));
        QCOMPARE(again->loggers().items.size(), 1);
        // Only SQLite has a file whose modes can be looked at. The mask 0777 removes the file type
        // bits from st_mode; 0600 leaves the file to its owner, and 0700 does the same for the
        // folder it lies in.
        if (engine == SQLite) {
            struct stat file = {}, folder = {};
            QCOMPARE(::stat(QFile::encodeName(location.path).constData(), &file), 0);
            QCOMPARE(::stat(QFile::encodeName(QFileInfo(location.path).path()).constData(), &folder), 0);
            QCOMPARE(file.st_mode & 0777, 0600u);
            QCOMPARE(folder.st_mode & 0777, 0700u);
        }
    }

    // An archive holding baseRows of the logger "Freezer" of baseModel takes offeredRows of the
    // logger "Freezer" of offeredModel.
    void merge_data()
    {
        QTest::addColumn<int>("baseModel");
        QTest::addColumn<QStringList>("baseRows");
        QTest::addColumn<int>("offeredModel");
        QTest::addColumn<QStringList>("offeredRows");
        QTest::addColumn<Counts>("counts");
        QTest::addColumn<QStringList>("archived"); // the offered model's logger afterwards

        // A row is date, time, temperature, humidity and dew point, with "-" for a value that is
        // missing. The four rows are one minute apart, so overlaps can be built by choosing among
        // them.
        const QString a = "2025-03-01 10:00:00 21.5 40 7.4";
        const QString b = "2025-03-01 10:01:00 21.6 40.5 7.7";
        const QString c = "2025-03-01 10:02:00 21.7 41 7.9";
        const QString d = "2025-03-01 10:03:00 21.8 41.5 8.1";
        QTest::newRow("identical overlap")
            << 1 << QStringList{a, b, c} << 1 << QStringList{a, b, c} << Counts{0, 3, 0, 0} << QStringList{a, b, c};
        // Of the offered b, c and d only b is already there, which gives two new samples and one
        // duplicate, and the archive ends with all four.
        QTest::newRow("partial overlap") << 1 << QStringList{a, b} << 1 << QStringList{b, c, d} << Counts{2, 1, 0, 0}
                                         << QStringList{a, b, c, d};
        // The offered 25 at 10:01 disagrees with the archived 21.6, so it counts as a conflict and
        // the old value stays. The row c beside it is still taken: one conflict does not stop an
        // import.
        QTest::newRow("a conflict keeps the archived value")
            << 1 << QStringList{a, b} << 1 << QStringList{"2025-03-01 10:01:00 25 40.5 7.7", c} << Counts{1, 0, 0, 1}
            << QStringList{a, b, c};
        QTest::newRow("NULL filled") << 1 << QStringList{"2025-03-01 10:00:00 21.5 - -", b} << 1 << QStringList{a, b}
                                     << Counts{0, 1, 1, 0} << QStringList{a, b};
        // A sample is counted once. Here 22 disagrees with 21.5 while humidity and dew point fill
        // empty places, so the sample counts under conflicts alone. The values are filled all the
        // same, which is why the archive then holds the full row a.
        QTest::newRow("a fill beside a conflict counts as the conflict")
            << 1 << QStringList{"2025-03-01 10:00:00 21.5 - -"} << 1 << QStringList{"2025-03-01 10:00:00 22 40 7.4"}
            << Counts{0, 0, 0, 1} << QStringList{a};
        // A gap in the offered data says nothing about the archived value, so the sample is a
        // plain duplicate and 40 and 7.4 stay.
        QTest::newRow("a missing value offered fills nothing and conflicts with nothing")
            << 1 << QStringList{a} << 1 << QStringList{"2025-03-01 10:00:00 21.5 - -"} << Counts{0, 1, 0, 0}
            << QStringList{a};
        QTest::newRow("equal as a data file prints them")
            << 1 << QStringList{"2025-03-01 10:00:00 21.5 40 7.4"} << 1
            << QStringList{"2025-03-01 10:00:00 21.5000001 40.0000001 7.40000001"} << Counts{0, 1, 0, 0}
            << QStringList{a};
        QTest::newRow("model 2 without humidity")
            << 2 << QStringList{"2025-03-01 10:00:00 -3.5 - -"} << 2
            << QStringList{"2025-03-01 10:00:00 -3.5 - -", "2025-03-01 10:01:00 -3.6 - -"} << Counts{1, 1, 0, 0}
            << QStringList{"2025-03-01 10:00:00 -3.5 - -", "2025-03-01 10:01:00 -3.6 - -"};
        // A logger is identified by its model as well as its name. The instants are equal but the
        // loggers are not, so -18 is new and does not conflict with 21.5.
        QTest::newRow("two loggers of one name and different models")
            << 1 << QStringList{a, b} << 2 << QStringList{"2025-03-01 10:00:00 -18 - -"} << Counts{1, 0, 0, 0}
            << QStringList{"2025-03-01 10:00:00 -18 - -"};
        // The archive is empty at first, so the first two rows are new. The third repeats a and is
        // a duplicate, and the fourth gives 30 where b had 21.6 and is a conflict within a single
        // download: {2, 1, 0, 1}.
        QTest::newRow("a time stamp twice in one download")
            << 1 << QStringList{} << 1
            << QStringList{a, b, "2025-03-01 10:00:00 21.5 40 7.4", "2025-03-01 10:01:00 30 40.5 7.7"}
            << Counts{2, 1, 0, 1} << QStringList{a, b};
    }

    // One connection, imports that take every way in (all new, some new, all again, a value
    // filled): whatever the previous import left staged, each one's counts and seal are its own.
    void importsInTurnKeepTheirSeals()
    {
        // The archive stays open for all the imports, since the test is about what one import
        // leaves behind for the next on the same connection.
        std::unique_ptr<Archive> archive = freshArchive();
        QVERIFY(archive);
        const QString a = "2025-03-01 10:00:00 21.5 40 7.4";
        const QString b = "2025-03-01 10:01:00 21.6 40.5 7.7";
        const QString c = "2025-03-01 10:02:00 21.7 41 7.9";
        const QString d = "2025-03-01 10:03:00 21.8 41.5 8.1";
        const QString e = "2025-03-01 10:04:00 21.9 42 8.3";
        // In turn: a and b are new; b is known and c new; d is new; all four are known; the fifth
        // time comes without humidity and is new; d is known and e fills the gap; e is known.
        // Samples that were merely seen again must not be sealed a second time.
        const QPair<QStringList, Counts> imports[] = {
            {{a, b}, {2, 0, 0, 0}},
            {{b, c}, {1, 1, 0, 0}},
            {{d}, {1, 0, 0, 0}},
            {{a, b, c, d}, {0, 4, 0, 0}},
            {{"2025-03-01 10:04:00 21.9 - -"}, {1, 0, 0, 0}},
            {{d, e}, {0, 1, 1, 0}},
            {{e}, {0, 1, 0, 0}},
        };
        for (const auto &[rows, counts] : imports) {
            const ImportResult imported =
                archive->importDataSet(1, "Freezer", dataSet(rows), configurationNamed("Freezer"), windowDownload());
            QVERIFY2(imported.ok(), qPrintable(imported.error.text()));
            QCOMPARE(countsOf(imported.counts), counts);
        }
        const ArchivedRange range = archive->range({"Freezer", 1, {}, {}});
        QCOMPARE(rowsOf(range.data), (QStringList{a, b, c, d, e}));
        QCOMPARE(archive->loggers().items.constFirst().samples, qint64(5));
        // The seals are checked once at the end, because a wrong one from any of the seven imports
        // would still show. The fifth sample was touched by two imports, its arrival and its fill,
        // yet counts as one sample.
        const ArchiveVerification verified = archive->verify();
        QVERIFY2(verified.intact(), qPrintable(verified.breaks.join('\n') + verified.error.text()));
        QCOMPARE(verified.samples, qint64(5));
    }

    void merge()
    {
        QFETCH(int, baseModel);
        QFETCH(QStringList, baseRows);
        QFETCH(int, offeredModel);
        QFETCH(QStringList, offeredRows);
        QFETCH(Counts, counts);
        QFETCH(QStringList, archived);

        std::unique_ptr<Archive> archive = freshArchive();
        QVERIFY(archive);
        // The base import may be empty, as in the row about one time stamp twice, and still has to
        // succeed and leave a download record.
        const ImportResult base = archive->importDataSet(baseModel, "Freezer", dataSet(baseRows),
                                                         configurationNamed("Freezer"), windowDownload());
        QVERIFY2(base.ok(), qPrintable(base.error.text()));
        const QStringList before = contentsOf(*archive);

        // This second import is the one under test: its counts, its download record and its
        // conflicts are compared with one another and with the expected row.
        const ImportResult offered = archive->importDataSet(offeredModel, "Freezer", dataSet(offeredRows),
                                                            configurationNamed("Freezer"), windowDownload());
        QVERIFY2(offered.ok(), qPrintable(offered.error.text()));
        QCOMPARE(countsOf(offered.counts), counts);
        const ArchivedRange range = archive->range({"Freezer", offeredModel, {}, {}});
        QVERIFY2(range.ok(), qPrintable(range.error.text()));
        QCOMPARE(rowsOf(range.data), archived);
        QCOMPARE(range.model, offeredModel);

        // The import's own record and conflicts say the same.
        const QVector<DownloadRecord> downloads = archive->downloads("Freezer").items;
        QCOMPARE(downloads.constLast().id, offered.downloadId);
        QCOMPARE(countsOf(downloads.constLast().counts), counts);
        // None of the base data sets conflicts with anything, so the archive's whole list of
        // conflicts has to be as long as the list this import returned.
        QCOMPARE(offered.conflicts.size(), archive->conflicts().items.size());
        for (const SampleConflict &conflict : offered.conflicts) {
            QCOMPARE(conflict.importedDownloadId, offered.downloadId);
            // The archived side is usually the base download, but when one download holds a time
            // stamp twice, its second value conflicts with its own first one. Then both ids are
            // that of the offered download.
            QVERIFY(conflict.archivedDownloadId == base.downloadId
                    || conflict.archivedDownloadId == offered.downloadId);
            // Values are compared as a data file prints them, because that is the archive's own
            // measure of equality. A conflict between two numbers that print alike would be a
            // false one.
            QVERIFY(dataFileNumber(conflict.archivedValue) != dataFileNumber(conflict.importedValue));
        }
        // With two models under one name, a query with model 0 has to be refused as ambiguous, and
        // the logger of the base model has to come through the other's import unchanged.
        if (offeredModel != baseModel && !baseRows.isEmpty()) {
            QCOMPARE(archive->loggers().items.size(), 2);
            QVERIFY(!archive->range({"Freezer", 0, {}, {}}).ok());
            QCOMPARE(rowsOf(archive->range({"Freezer", baseModel, {}, {}}).data), baseRows);
        }
        // The same download again changes nothing.
        const ImportResult again = archive->importDataSet(offeredModel, "Freezer", dataSet(offeredRows),
                                                          configurationNamed("Freezer"), windowDownload());
        QVERIFY(again.ok());
        // A row that conflicted the first time may conflict again, so the sum leaves conflicts and
        // duplicates out. What has to be zero is anything that would change a stored sample.
        QCOMPARE(again.counts.newSamples + again.counts.filled, 0);
        QCOMPARE(rowsOf(archive->range({"Freezer", offeredModel, {}, {}}).data), archived);
        Q_UNUSED(before);
    }

    void conflictSaysWhereEachValueCameFrom()
    {
        std::unique_ptr<Archive> archive = freshArchive();
        QVERIFY(archive);
        const ImportResult first = archive->importDataSet(1, "Lab", dataSet({"2025-03-01 10:00:00 21.5 40 7.4"}),
                                                          configurationNamed("Lab"), windowDownload());
        const ImportResult second = archive->importDataFile(QString()); // unreadable: refused, nothing stored
        QVERIFY(!second.ok());
        Provenance fromCommandLine;
        // Another kind than the first download has, so that the record read back shows that each
        // download keeps its own origin.
        fromCommandLine.kind = ProvenanceKind::CommandLineDownload;
        const ImportResult third = archive->importDataSet(1, "Lab", dataSet({"2025-03-01 10:00:00 21.5 45 9"}),
                                                          configurationNamed("Lab"), fromCommandLine);
        QVERIFY2(third.ok(), qPrintable(third.error.text()));
        // The temperatures agree, but the humidity is 45 against 40 and the dew point 9 against
        // 7.4. Conflicts are recorded per channel, so this one sample gives two of them, humidity
        // first.
        QCOMPARE(third.conflicts.size(), 2);
        const SampleConflict &humidity = third.conflicts.at(0);
        QCOMPARE(humidity.channel, Channel::Humidity);
        QCOMPARE(humidity.archivedValue, 40.0f);
        QCOMPARE(humidity.archivedDownloadId, first.downloadId);
        QCOMPARE(humidity.importedValue, 45.0f);
        QCOMPARE(humidity.importedDownloadId, third.downloadId);
        QCOMPARE(third.conflicts.at(1).channel, Channel::DewPoint);
        QCOMPARE(humidity.loggerName, QStringLiteral("Lab"));
        QCOMPARE(humidity.timeStamp, sampleDateTime(2025, 3, 1, 10, 0, 0));

        const QVector<DownloadRecord> downloads = archive->downloads().items;
        QCOMPARE(downloads.size(), 2);
        QCOMPARE(downloads.at(1).provenance.kind, ProvenanceKind::CommandLineDownload);
        // The test never set a host or a user, so the archive has to fill them in at the import.
        // They depend on the machine, hence no check beyond their not being empty.
        QVERIFY(!downloads.at(1).provenance.hostName.isEmpty());
        QVERIFY(!downloads.at(1).provenance.userName.isEmpty());
        QCOMPARE(downloads.at(1).importedAt, QDateTime(QDate(2026, 5, 4), QTime(12, 0), Qt::UTC));
        QCOMPARE(downloads.at(1).configuration, configurationNamed("Lab"));
        // The logger's summary counts conflicting values, one for each channel, and so agrees with
        // the length of the conflict list rather than with the number of samples concerned.
        QCOMPARE(archive->loggers().items.at(0).conflicts, 2);
    }

    // A file in °F is archived in °C, and is the same data as the download it was saved from.
    void fahrenheitFileIsStoredInCelsius()
    {
        std::unique_ptr<Archive> archive = freshArchive();
        QVERIFY(archive);
        const LoggedData data = dataSet(
            {"2025-07-01 08:00:00 21.5 40 7.4", "2025-07-01 08:01:00 -18.3 55.5 -24.1", "2025-07-01 08:02:00 37 - -"});
        const ImportResult download =
            archive->importDataSet(1, "Room 1", data, configurationNamed("Room 1"), windowDownload());
        QVERIFY2(download.ok(), qPrintable(download.error.text()));

        // The unit lives in the configuration: with this flag writeDataFile() prints the
        // temperatures in °F, and the reader learns from the same flag in the file that it has to
        // convert them back.
        Configuration fahrenheit = configurationNamed("Room 1");
        fahrenheit.fahrenheit = true;
        const QByteArray bytes =
            writeDataFile(1, fahrenheit, data.timeStamps(), data.temperatures(), data.humidities(), data.dewPoints());
        // 21.5 °C is 70.7 °F, so the temperature is written converted, while the dew point is
        // still the 7.4 of the input. This also makes sure that the file is really in °F;
        // otherwise the duplicates below would prove nothing.
        QVERIFY(bytes.contains(",70.7,40,7.4"));
        const QString path = scratch.folder() + "/room1-" + engine + ".csv";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The file is closed before the import so that the buffered bytes are on disk when the
        // archive opens it by its path.
        file.close();

        const ImportResult imported = archive->importDataFile(path);
        QVERIFY2(imported.ok(), qPrintable(imported.error.text()));
        QCOMPARE(countsOf(imported.counts), (Counts{0, 3, 0, 0}));
        // The logger imported as "Room 1" is found as "Room1", without the space. The download and
        // the file have to arrive at the same name, or the three rows would have been new samples
        // of a second logger.
        QCOMPARE(rowsOf(archive->range({"Room1", 1, {}, {}}).data), rowsOf(data));
        const DownloadRecord record = archive->downloads().items.constLast();
        QCOMPARE(record.provenance.kind, ProvenanceKind::File);
        QCOMPARE(record.provenance.filePath, path);
        // The hash is that of the file's bytes as they were written, so a kept copy of the file
        // can later be matched with its download.
        QCOMPARE(record.provenance.sha256,
                 QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
        QVERIFY(record.configuration.fahrenheit);
        // The range takes the configuration of the latest download, unit included.
        QVERIFY(archive->range({"Room1", 1, {}, {}}).configuration.fahrenheit);
    }

    // The readings -40 .. 85 °C every 0.1 °C, archived one way, then a file of them printed another
    // way: the same readings are duplicates in any unit and to any digits the file shows; one reading
    // changed by delta °C is a conflict when the file's digits can tell it.
    void sameReadingsInAnyUnitAndDigits_data()
    {
        // The archived data and the offered file vary separately, because rounding may happen on
        // either side: a download carries the floats themselves, while a file carries them through
        // one print and one reading.
        QTest::addColumn<QString>("archivedAs"); // "download", or "°C file" / "°F file" as we write them
        QTest::addColumn<bool>("fahrenheit"); // the offered file's unit
        QTest::addColumn<QString>("format"); // how the offered file prints values; empty: as we write them
        QTest::addColumn<float>("delta");
        QTest::addColumn<int>("conflicts");

        QTest::newRow("°F file of a download") << "download" << true << "" << 0.0f << 0;
        QTest::newRow("°C file of a download") << "download" << false << "" << 0.0f << 0;
        QTest::newRow("°F file of a °C file") << "°C file" << true << "" << 0.0f << 0;
        QTest::newRow("°C file of a °F file") << "°F file" << false << "" << 0.0f << 0;
        QTest::newRow("°F to one decimal, of a download") << "download" << true << "%.1f" << 0.0f << 0;
        QTest::newRow("°F to two decimals, of a °C file") << "°C file" << true << "%.2f" << 0.0f << 0;
        QTest::newRow("°C to three decimals, of a °F file") << "°F file" << false << "%.3f" << 0.0f << 0;
        // Four significant digits mean a changing number of decimals: 68.18 keeps two, but from
        // 100 °F on only one is left. The tolerance has to follow the digits of each value and
        // cannot be one figure for the whole file.
        QTest::newRow("°F to four digits, of a download") << "download" << true << "%.4g" << 0.0f << 0;
        QTest::newRow("°F file, a reading 0.1 °C off") << "download" << true << "" << 0.1f << 1;
        // 0.003 °C is 0.0054 °F, far below one decimal, but a file written by this program shows
        // enough digits to tell it, so it has to count as a conflict.
        QTest::newRow("°F file, a reading one sensor step off") << "download" << true << "" << 0.003f << 1;
        QTest::newRow("°C file of a °F file, a reading one sensor step off") << "°F file" << false << "" << 0.003f << 1;
        QTest::newRow("°F to one decimal, a reading 0.1 °C off") << "download" << true << "%.1f" << 0.1f << 1;
        // The changed reading is 20.0 °C, or 68.0 °F. With 0.01 °C more it is 68.018 °F, which
        // still prints as 68.0, so the file cannot show the change. With 0.1 °C it prints as 68.2
        // and is a conflict, as in the row above.
        QTest::newRow("°F to one decimal cannot tell 0.01 °C") << "download" << true << "%.1f" << 0.01f << 0;
    }

    void sameReadingsInAnyUnitAndDigits()
    {
        QFETCH(QString, archivedAs);
        QFETCH(bool, fahrenheit);
        QFETCH(QString, format);
        QFETCH(float, delta);
        QFETCH(int, conflicts);

        // From -40.0 to 85.0 in steps of 0.1 there are 1251 readings. Number 600 is (-400 + 600) /
        // 10 = 20.0 °C, well inside the range.
        const int count = 1251;
        const int changed = 600;
        QVector<QDateTime> stamps;
        QVector<float> readings;
        for (int i = 0; i < count; ++i) {
            // One reading a minute keeps the time stamps distinct, so no reading can conflict with
            // another of its own data set.
            stamps << sampleDateTime(2025, 1, 1, 0, 0, 0).addSecs(60 * i);
            readings << float(-400 + i) / 10.0f;
        }
        // Builds the bytes of a data file. With an empty format they are what writeDataFile()
        // makes; otherwise the temperature of each row is printed again in the given format, while
        // the header and the other fields stay, so only the digits differ.
        auto fileOf = [&](bool inFahrenheit, const QString &printed, const QVector<float> &values) {
            Configuration c;
            initialiseConfiguration(c, 2);
            c.deviceId = "Store";
            c.fahrenheit = inFahrenheit;
            const QByteArray ours = writeDataFile(2, c, stamps, values, {}, {});
            if (printed.isEmpty())
                return ours;
            // Another program's file: the same rows, its own conversion (in double) and digits.
            QList<QByteArray> lines = ours.split('\n');
            // The text ends with a line break, so splitting leaves an empty last element. Taking
            // that one and the number of rows from the end finds the first row without knowing how
            // long the header is.
            const int firstRow = lines.size() - 1 - values.size();
            for (int i = 0; i < values.size(); ++i) {
                QList<QByteArray> fields = lines[firstRow + i].split(',');
                // The conversion is made in double, where another program's rounding can differ
                // from ours in the last digits. The archive has to accept that difference as the
                // same reading.
                const double value = inFahrenheit ? double(values.at(i)) * 9 / 5 + 32 : double(values.at(i));
                // The temperature is the last field of a row of this model, and splitting at the
                // line feed alone left the carriage return on it. The replacement has to bring one
                // back, or these lines would end differently from the header's.
                fields[7] = QString::asprintf(printed.toLatin1().constData(), value).toLatin1() + "\r";
                lines[firstRow + i] = fields.join(',');
            }
            return lines.join('\n');
        };
        // Writes the bytes to a file named after its role and the engine, so the runs for the two
        // engines do not overwrite each other, and imports it from there. Closing the file first
        // makes the data visible to the import.
        auto importFile = [&](Archive &archive, const QByteArray &bytes, const QString &name) {
            const QString path = scratch.folder() + '/' + name + '-' + engine + ".csv";
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                return ImportResult();
            file.close();
            return archive.importDataFile(path);
        };

        std::unique_ptr<Archive> archive = freshArchive();
        QVERIFY(archive);
        LoggedData download;
        // Model 2 data has no humidity or dew point here, so both columns are filled with the
        // missing value to the same length as the temperatures.
        download.replaceSamples(stamps, readings, QVector<float>(count, missingValue),
                                QVector<float>(count, missingValue));
        const ImportResult base =
            archivedAs == "download"
                ? archive->importDataSet(2, "Store", download, configurationNamed("Store"), windowDownload())
                : importFile(*archive, fileOf(archivedAs == "°F file", QString(), readings), "base");
        QVERIFY2(base.ok(), qPrintable(base.error.text()));
        // The base has to be complete before anything is offered: a reading missing from it would
        // later be counted as new, and the real cause would be hard to see.
        QCOMPARE(base.counts.newSamples, count);

        QVector<float> offered = readings;
        // With delta 0 this changes nothing, so all rows of the table share one path.
        offered[changed] += delta;
        const ImportResult imported = importFile(*archive, fileOf(fahrenheit, format, offered), "offered");
        QVERIFY2(imported.ok(), qPrintable(imported.error.text()));
        // No reading may be new or filled. With one expected conflict the others are duplicates:
        // 1251 - 1 = 1250.
        QCOMPARE(countsOf(imported.counts), (Counts{0, count - conflicts, 0, conflicts}));
        QCOMPARE(imported.conflicts.size(), conflicts);
        if (conflicts > 0)
            QCOMPARE(imported.conflicts.at(0).timeStamp, stamps.at(changed));
    }

    // A NUL, which a data file's name or page may hold, fits in no SQL text: it is stored as U+FFFD,
    // as the outputs show every control character, and the samples go in under that name.
    void nulInTextsIsStoredReplaced()
    {
        std::unique_ptr<Archive> archive = freshArchive();
        QVERIFY(archive);
        // The NUL is added as a QChar because it is meant to be inside the string: a name cut off
        // at it would be "Cold" and belong to another logger.
        const QString name = QStringLiteral("Cold") + QChar(0) + QStringLiteral("room");
        Configuration page = configurationNamed(name);
        page.loggingStartTime = QStringLiteral("01.23") + QChar(0) + QStringLiteral(" 14:05:00");
        const LoggedData data = steadyDataSet(sampleDateTime(2025, 1, 1, 0, 0, 0), 5);
        const ImportResult first = archive->importDataSet(1, name, data, page, windowDownload());
        QVERIFY2(first.ok(), qPrintable(first.error.text()));
        QCOMPARE(countsOf(first.counts), (Counts{5, 0, 0, 0}));
        const ImportResult again = archive->importDataSet(1, name, data, page, windowDownload());
        QVERIFY2(again.ok(), qPrintable(again.error.text()));
        // The second import has to replace the NUL before it looks for the logger. If it searched
        // for the raw name, it would find none, and five samples would be new under a second
        // logger.
        QCOMPARE(countsOf(again.counts), (Counts{0, 5, 0, 0}));

        const QString stored = QStringLiteral("Cold\uFFFDroom");
        QCOMPARE(archive->loggers().items.size(), 1);
        QCOMPARE(archive->loggers().items.first().name, stored);
        const DownloadRecord record = archive->downloads().items.constFirst();
        QCOMPARE(record.configuration.deviceId, stored);
        // The replacement covers the texts of the configuration page as well as the name, each
        // stored in a place of its own.
        QCOMPARE(record.configuration.loggingStartTime, QStringLiteral("01.23\uFFFD 14:05:00"));
        QCOMPARE(archive->range({stored, 1, {}, {}}).data.size(), 5);
    }

    // The wall clock the logger wrote is the key, whatever the PC's zone did at the time.
    void daylightSavingChangeKeepsTheWallClock()
    {
        // In Berlin the clock goes from 02:00 to 03:00 on 31 March 2024, so 02:00 and 02:30 do not
        // exist there, and on 27 October 02:30 comes twice. Turning the rows into local times and
        // back would move or merge them.
        const ScopedTimeZone berlin("Europe/Berlin");
        std::unique_ptr<Archive> archive = freshArchive();
        QVERIFY(archive);
        const QStringList rows{"2024-03-31 01:59:00 5 60 -2.2", "2024-03-31 02:00:00 5.1 60 -2.1",
                               "2024-03-31 02:30:00 5.2 60 -2", "2024-03-31 03:00:00 5.3 60 -1.9",
                               "2024-10-27 02:30:00 6 61 -0.9", "2024-10-27 03:00:00 6.1 61 -0.8"};
        QVERIFY(
            archive->importDataSet(1, "Cellar", dataSet(rows), configurationNamed("Cellar"), windowDownload()).ok());
        QCOMPARE(rowsOf(archive->range({"Cellar", 1, {}, {}}).data), rows);
        // Live samples as the PC took them in the hour that comes twice: the second 02:30 is the first one again.
        LoggedData live;
        live.appendSample(sampleDateTime(QDateTime(QDate(2024, 10, 27), QTime(2, 30))), 6, 61, -0.9f);
        // The provenance is that of live samples, but the merge does not depend on the kind:
        // logger and wall-clock time decide, and the sample is a duplicate.
        Provenance liveSamples;
        liveSamples.kind = ProvenanceKind::LiveSamples;
        const ImportResult again = archive->importDataSet(1, "Cellar", live, configurationNamed("Cellar"), liveSamples);
        QCOMPARE(countsOf(again.counts), (Counts{0, 1, 0, 0}));
        const ArchivedRange march =
            archive->range({"Cellar", 1, sampleDateTime(2024, 3, 31, 2, 0, 0), sampleDateTime(2024, 3, 31, 2, 59, 59)});
        // Both ends of a range are included and are read as the logger's clock. The hour that
        // Berlin skipped therefore still returns its two rows, 02:00 and 02:30.
        QCOMPARE(rowsOf(march.data), rows.mid(1, 2));
    }

    // Dashboards read the view: one row per sample with its logger, a time stamp and the values.
    void viewForDashboards()
    {
        const ArchiveLocation location = scratch.fresh(engine);
        QString error;
        std::unique_ptr<Archive> archive = Archive::open(location, &error);
        QVERIFY2(archive, qPrintable(error));
        // One row has all its values and one only a temperature, so the view has to show absent
        // values as NULL. In the joined text these are empty fields: "-0.125|||" has nothing for
        // humidity and dew point.
        QVERIFY(archive
                    ->importDataSet(1, "Fridge",
                                    dataSet({"2025-06-01 12:30:00 4.5 55.25 -3.75", "2025-06-01 12:31:00 -0.125 - -"}),
                                    configurationNamed("Fridge"), windowDownload())
                    .ok());
        // The second logger has the same instant as the first, so the view is also shown to keep
        // loggers apart by name and model.
        QVERIFY(archive
                    ->importDataSet(2, "Freezer", dataSet({"2025-06-01 12:30:00 -18.5 - -"}),
                                    configurationNamed("Freezer"), windowDownload())
                    .ok());
        // Exact binary fractions, so that each engine's own text of the number is the same.
        QCOMPARE(selectRows(location, "SELECT site, logger, model, temperature, humidity, dew_point,"
                                      " CAST(logger_time AS TEXT) FROM readings ORDER BY logger DESC, time_stamp"),
                 (QStringList{"|Fridge|1|4.5|55.25|-3.75|2025-06-01 12:30:00", "|Fridge|1|-0.125|||2025-06-01 12:31:00",
                              "|Freezer|2|-18.5|||2025-06-01 12:30:00"}));
    }

    // Live samples archived minute by minute make one download record per session.
    // Two sites' loggers of one name are two loggers: nothing of one merges into the other.
    void sitesKeepTheirLoggersApart()
    {
        std::unique_ptr<Archive> archive = freshArchive();
        QVERIFY(archive);
        // The times overlap and the values differ. If the site were left out of a logger's
        // identity, the second import would report a conflict at 10:00 and fewer new samples than
        // rows.
        const QStringList lyon{"2026-02-01 10:00:00 -18 - -", "2026-02-01 10:01:00 -18.5 - -"};
        const QStringList oslo{"2026-02-01 10:00:00 -20 - -", "2026-02-01 10:02:00 -21 - -"};
        const QStringList home{"2026-02-01 10:00:00 -19 - -"};
        for (const auto &[site, rows] :
             {std::pair{QString("Lyon"), lyon}, {QString("Oslo"), oslo}, {QString(), home}}) {
            // The site is a setting of the open archive and holds for the imports that follow,
            // until it is set again. The last turn sets an empty one, which is the logger without
            // a site.
            archive->setSite(site);
            const ImportResult result =
                archive->importDataSet(2, "Freezer", dataSet(rows), configurationNamed("Freezer"), windowDownload());
            QVERIFY2(result.ok(), qPrintable(result.error.text()));
            QCOMPARE(countsOf(result.counts), (Counts{rows.size(), 0, 0, 0}));
        }
        QStringList sites;
        for (const ArchivedLogger &logger : archive->loggers().items)
            sites << logger.site + ':' + logger.name + ':' + QString::number(logger.samples);
        QCOMPARE(sites, (QStringList{":Freezer:1", "Lyon:Freezer:2", "Oslo:Freezer:2"}));
        QCOMPARE(rowsOf(archive->range({"Freezer", 2, {}, {}, "Oslo"}).data), oslo);
        // A query without a site means the logger that has none, and not a logger of any site, so
        // it returns the single row of that one.
        QCOMPARE(rowsOf(archive->range({"Freezer", 2, {}, {}}).data), home);
        QVERIFY(archive->range({"Freezer", 2, {}, {}, "Rome"}).error.text().contains("at the site \"Rome\""));
        QCOMPARE(archive->downloads("Freezer", "Lyon").items.size(), 1);
        QCOMPARE(archive->downloads("Freezer", "Lyon").items.first().site, QString("Lyon"));
        // Here the missing site does not narrow the list: all three downloads of the name are
        // returned. That differs from range(), which has to settle on one logger.
        QCOMPARE(archive->downloads("Freezer").items.size(), 3);
        QVERIFY(archive->conflicts().items.isEmpty());
    }

    // Samples are staged as the engine loads in bulk, a block of rows at a time: every row arrives
    // once and whole, an absent value as absent, and the same rows again are all duplicates.
    void bulkLoadedRowsArriveWhole()
    {
        std::unique_ptr<Archive> archive = freshArchive();
        QVERIFY(archive);
        // Enough rows that staging them in blocks takes several. The count is checked through the
        // merge, then the rows are compared whole, and then the merge is repeated.
        const LoggedData steady = steadyDataSet(sampleDateTime(2026, 3, 1, 0, 0, 0), 9001);
        // Copies are taken so that they can be changed: every seventh row, from the first on,
        // loses its humidity and dew point. Absent values are thereby spread over all the blocks
        // and do not sit only at an edge.
        QVector<float> humidities = steady.humidities();
        QVector<float> dewPoints = steady.dewPoints();
        QVector<float> temperatures = steady.temperatures();
        for (int i = 0; i < humidities.size(); i += 7)
            humidities[i] = dewPoints[i] = missingValue;
        temperatures[4096] = -40.0f;
        // Zero is a reading like any other and must not come back as absent, which a check for "no
        // value" by truth would make of it.
        temperatures[8191] = 0.0f;
        LoggedData data;
        data.replaceSamples(steady.timeStamps(), temperatures, humidities, dewPoints);
        const ImportResult first =
            archive->importDataSet(1, "Freezer", data, configurationNamed("Freezer"), windowDownload());
        QVERIFY2(first.ok(), qPrintable(first.error.text()));
        QCOMPARE(countsOf(first.counts), (Counts{9001, 0, 0, 0}));
        const ArchivedRange range = archive->range({"Freezer", 1, {}, {}});
        QVERIFY2(range.ok(), qPrintable(range.error.text()));
        // Comparing the rows as text shows order, times and gaps at once; the counts alone would
        // not notice a value that had moved to the neighbouring row.
        QCOMPARE(rowsOf(range.data), rowsOf(data));
        const ImportResult again =
            archive->importDataSet(1, "Freezer", data, configurationNamed("Freezer"), windowDownload());
        QVERIFY2(again.ok(), qPrintable(again.error.text()));
        QCOMPARE(countsOf(again.counts), (Counts{0, 9001, 0, 0}));
    }

    // The summaries the imports keep say what counting the samples says, after every kind of merge.
    void listAgreesWithCountingTheSamples()
    {
        const ArchiveLocation location = scratch.fresh(engine);
        QString error;
        std::unique_ptr<Archive> archive = Archive::open(location, &error);
        QVERIFY2(archive, qPrintable(error));
        // The second sample lacks humidity and dew point, which leaves a gap for the next import
        // to fill.
        QVERIFY(archive
                    ->importDataSet(1, "Fridge",
                                    dataSet({"2026-01-31 23:58:00 4 50 -5", "2026-02-01 00:00:00 4.5 - -"}),
                                    configurationNamed("Fridge"), windowDownload())
                    .ok());
        // A fill, a conflict, a new sample and one time twice in a download with two values.
        QVERIFY(archive
                    ->importDataSet(1, "Fridge",
                                    dataSet({"2026-01-31 23:58:00 4.25 50 -5", "2026-02-01 00:00:00 4.5 51 -4",
                                             "2026-02-01 00:02:00 5 52 -3", "2026-02-01 00:02:00 5.5 52 -3"}),
                                    configurationNamed("Fridge"),
                                    downloadWithClock(sampleDateTime(2026, 2, 1, 1, 0, 7),
                                                      QDateTime(QDate(2026, 2, 1), QTime(0, 0), Qt::UTC)))
                    .ok());
        // From here on the imports belong to the site Depot, the live samples of "Cellar"
        // included. Its "Fridge" is a logger of its own, with 90 samples a minute apart.
        archive->setSite("Depot");
        QVERIFY(archive
                    ->importDataSet(1, "Fridge", steadyDataSet(sampleDateTime(2026, 1, 31, 23, 0, 0), 90),
                                    configurationNamed("Fridge"), windowDownload())
                    .ok());
        Provenance live;
        live.kind = ProvenanceKind::LiveSamples;
        const ImportResult first = archive->importDataSet(1, "Cellar", dataSet({"2026-03-01 08:00:00 9 - -"}),
                                                          configurationNamed("Cellar"), live);
        // The next batch goes on with the same download, so the summary has to gain two samples
        // and no download. One of them, 07:59, is earlier than the first batch, so the first time
        // has to move back and not only the last one forward.
        live.continuesDownload = first.downloadId;
        QVERIFY(archive
                    ->importDataSet(1, "Cellar", dataSet({"2026-03-01 07:59:00 9 - -", "2026-03-01 08:01:00 9 - -"}),
                                    configurationNamed("Cellar"), live)
                    .ok());
        const QStringList listed = listedLoggers(*archive);
        QCOMPARE(listed.size(), 3);
        // The list comes from kept summaries and the other side from counting the tables, so a
        // summary that was not brought up to date by one kind of merge shows here.
        QCOMPARE(listed, countedLoggers(location));
        // The literal lines guard against both sides being wrong together. The first has 3
        // samples, 2 downloads and 2 conflicts: 4.25 against 4 at 23:58, and 5.5 against 5 at
        // 00:02. The filled sample at midnight changes none of these numbers.
        QCOMPARE(listed,
                 (QStringList{"|1|Fridge|1769903880|1769904120|3|2|2", "Depot|1|Cellar|1772351940|1772352060|3|1|0",
                              "Depot|1|Fridge|1769900400|1769905740|90|1|0"}));
    }

    void instantsFollowTheClockOffset_data()
    {
        QTest::addColumn<QDateTime>("loggerClock"); // invalid: the clock was not read
        QTest::addColumn<QDateTime>("utc");
        QTest::addColumn<int>("offset");
        // The offset is split into the setting of the clock and how far it is off: 3605 is one
        // hour and 5 seconds fast. The drift is held as text so that "-" can stand for a clock
        // that was not read, which is not the same as a drift of 0.
        QTest::addColumn<QString>("drift");
        const QDateTime utc(QDate(2026, 3, 29), QTime(8, 0), Qt::UTC);
        // Berlin goes from +01:00 to +02:00 at 02:00 on that day; the logger keeps the offset it was set to.
        QTest::newRow("set in winter, five seconds fast") << sampleDateTime(2026, 3, 29, 9, 0, 5) << utc << 3605 << "5";
        // 09:59:20 against 08:00:00 UTC is 7160 seconds, which is read as two hours less 40
        // seconds and not as one hour with a large drift.
        QTest::newRow("set in summer, forty seconds slow")
            << sampleDateTime(2026, 3, 29, 9, 59, 20) << utc << 7160 << "-40";
        // 03:00 against 08:00 UTC is five hours behind, or -18000. The offset does not have to be
        // one of the PC's zone, and the drift is measured as 0.
        QTest::newRow("set in another zone") << sampleDateTime(2026, 3, 29, 3, 0, 0) << utc << -18000 << "0";
        // The first sample is from 01:00, before the change to summer time, so the offset is 3600
        // for all four samples, those after the change included.
        QTest::newRow("no clock: the zone's offset at the first sample") << QDateTime() << QDateTime() << 3600 << "-";
    }

    // Every sample's instant is the time its logger wrote less its download's clock offset, one offset
    // for the whole download, across the change to summer time.
    void instantsFollowTheClockOffset()
    {
        QFETCH(QDateTime, loggerClock);
        QFETCH(QDateTime, utc);
        QFETCH(int, offset);
        QFETCH(QString, drift);
        // The zone is set before the import, because a download whose clock was not read takes its
        // offset from there.
        const ScopedTimeZone berlin("Europe/Berlin");
        const ArchiveLocation location = scratch.fresh(engine);
        QString error;
        std::unique_ptr<Archive> archive = Archive::open(location, &error);
        QVERIFY2(archive, qPrintable(error));
        const QStringList rows{"2026-03-29 01:00:00 5 - -", "2026-03-29 02:00:00 5.5 - -", "2026-03-29 03:00:00 6 - -",
                               "2026-03-29 04:00:00 6.5 - -"};
        // An invalid clock leads to a provenance without readings, so the same body tests the
        // fallback to the zone.
        Provenance provenance = loggerClock.isValid() ? downloadWithClock(loggerClock, utc) : Provenance();
        const ImportResult result =
            archive->importDataSet(2, "Cellar", dataSet(rows), configurationNamed("Cellar"), provenance);
        QVERIFY2(result.ok(), qPrintable(result.error.text()));
        const DownloadRecord download = archive->downloads().items.value(0);
        QCOMPARE(download.clockOffset, offset);
        QCOMPARE(download.clockMeasured ? QString::number(download.clockDrift) : QString("-"), drift);
        QStringList expected;
        for (const QString &row : rows) {
            const QDateTime written = QDateTime::fromString(row.left(19), "yyyy-MM-dd hh:mm:ss");
            // The wall time is read as if it were UTC and the offset is then taken off. For
            // 01:00:00 and an offset of 3605 this gives 23:59:55 UTC of the day before, with no
            // time zone rule involved.
            const qint64 wall = QDateTime(written.date(), written.time(), Qt::UTC).toSecsSinceEpoch();
            expected << QStringLiteral("|Cellar|2|%1|%2|%3").arg(wall - offset).arg(row.left(19), row.split(' ').at(2));
        }
        QCOMPARE(readingsOf(location), expected);
        // The range is asked in the logger's time. 02:00 is an hour that Berlin skipped on that
        // day, and the rows from there on still come back.
        QCOMPARE(rowsOf(archive->range({"Cellar", 2, sampleDateTime(2026, 3, 29, 2, 0, 0), {}}).data), rows.mid(1));
        // The same samples again from a file, whose offset is the zone's: the same samples, kept as they were.
        const ImportResult again =
            archive->importDataSet(2, "Cellar", dataSet(rows), configurationNamed("Cellar"), Provenance());
        // The samples are recognised by the time the logger wrote. By instant they would differ,
        // because in some rows the first import had another offset than the zone gives, and four
        // new samples would appear beside the old ones.
        QCOMPARE(countsOf(again.counts), (Counts{0, 4, 0, 0}));
        // The instants stay those of the download that brought the samples; meeting them again
        // with another offset does not move them.
        QCOMPARE(readingsOf(location), expected);
    }

    // The dashboard's questions, as the README asks them, answer what the tables hold.
    void dashboardQueriesReturnWhatTheTablesHold()
    {
        const ArchiveLocation location = scratch.fresh(engine);
        QString error;
        std::unique_ptr<Archive> archive = Archive::open(location, &error);
        QVERIFY2(archive, qPrintable(error));
        // This is the PC's reading at both downloads. The Lyon clock reads one hour more, for an
        // offset of 3600, and the Oslo clock the same, for an offset of 0.
        const QDateTime utc(QDate(2026, 3, 2), QTime(0, 0), Qt::UTC);
        archive->setSite("Lyon");
        // Clock one hour ahead of UTC: 00:30 on the logger is 23:30 UTC the day before.
        QVERIFY(archive
                    ->importDataSet(2, "Freezer",
                                    dataSet({"2026-03-01 00:30:00 -18 - -", "2026-03-01 01:10:00 -19 - -",
                                             "2026-03-01 01:50:00 -20 - -", "2026-03-01 03:00:00 -21 - -"}),
                                    configurationNamed("Freezer"),
                                    downloadWithClock(sampleDateTime(2026, 3, 2, 1, 0, 0), utc))
                    .ok());
        archive->setSite("Oslo");
        // Oslo's 00:30 is also 00:30 UTC, so it falls between Lyon's 00:10 and 00:50 although the
        // wall times suggest another order.
        QVERIFY(archive
                    ->importDataSet(2, "Freezer", dataSet({"2026-03-01 00:30:00 -30 - -"}),
                                    configurationNamed("Freezer"),
                                    downloadWithClock(sampleDateTime(2026, 3, 2, 0, 0, 0), utc))
                    .ok());
        const bool postgres = engine == PostgreSQL;
        const QString time = instantSeconds(location);
        // One logger over a range of time; every logger since an instant; one logger by the hour.
        const QString oneLogger =
            postgres
                ? "SELECT time_stamp AS \"time\", temperature FROM readings WHERE site = 'Lyon' AND logger = 'Freezer'"
                  " AND time_stamp BETWEEN '2026-03-01T00:00:00Z' AND '2026-03-01T01:00:00Z' ORDER BY time_stamp"
                : "SELECT time_stamp AS \"time\", temperature FROM readings WHERE site = 'Lyon' AND logger = 'Freezer'"
                  " AND time_stamp BETWEEN 1772323200 AND 1772326800 ORDER BY time_stamp";
        // Site and name are joined into one label because both sites have a "Freezer", and the
        // name alone would draw them as one line.
        const QString allLoggers =
            postgres ? "SELECT time_stamp AS \"time\", site || ' ' || logger AS metric, temperature FROM readings"
                       " WHERE time_stamp >= '2026-03-01T00:00:00Z' ORDER BY 1, 2"
                     : "SELECT time_stamp AS \"time\", site || ' ' || logger AS metric, temperature FROM readings"
                       " WHERE time_stamp >= 1772323200 ORDER BY 1, 2";
        // SQLite has no date_trunc, but dividing whole seconds by 3600 drops the rest and
        // multiplying brings back the start of the hour. 00:50 is 3000 seconds after midnight,
        // which gives 0.
        const QString byHour =
            postgres
                ? "SELECT date_trunc('hour', time_stamp) AS \"time\", avg(temperature) AS temperature FROM readings"
                  " WHERE site = 'Lyon' AND logger = 'Freezer' AND time_stamp >= '2026-02-28T00:00:00Z'"
                  " GROUP BY 1 ORDER BY 1"
                : "SELECT time_stamp / 3600 * 3600 AS \"time\", avg(temperature) AS temperature FROM readings"
                  " WHERE site = 'Lyon' AND logger = 'Freezer' AND time_stamp >= 1772236800 GROUP BY 1 ORDER BY 1";
        // Wraps a query so that the instant stands in front as UTC seconds on both engines,
        // followed by the query's own columns. Its own time column is still among them, in the
        // engine's format, and dropTime() takes it out.
        auto asSeconds = [&](const QString &query) {
            return selectRows(
                location, QStringLiteral("SELECT %1, q.* FROM (%2) q")
                              .arg(postgres ? "CAST(EXTRACT(EPOCH FROM q.\"time\") AS BIGINT)" : "q.\"time\"", query));
        };
        Q_UNUSED(time)
        const qint64 midnight = QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
        // Turns minutes from midnight UTC on 1 March into the seconds the queries return; -60 is
        // 23:00 of the day before. Within this function it hides the error builder of the same
        // name.
        auto at = [&](int minutes) { return QString::number(midnight + minutes * 60); };
        // Removes the second field of a row: "seconds|time|-19" becomes "seconds|-19". The rest of
        // the row stays, whatever number of columns the query has.
        auto dropTime = [](QStringList rows) {
            for (QString &row : rows)
                row = row.section('|', 0, 0) + '|' + row.section('|', 2);
            return rows;
        };
        // Of Lyon's instants 23:30, 00:10, 00:50 and 02:00 only the middle two lie between
        // midnight and 01:00 UTC. A filter on the logger's own time would have let in 00:30
        // instead.
        QCOMPARE(dropTime(asSeconds(oneLogger)), (QStringList{at(10) + "|-19", at(50) + "|-20"}));
        QCOMPARE(dropTime(asSeconds(allLoggers)),
                 (QStringList{at(10) + "|Lyon Freezer|-19", at(30) + "|Oslo Freezer|-30", at(50) + "|Lyon Freezer|-20",
                              at(120) + "|Lyon Freezer|-21"}));
        // The hour from midnight holds -19 and -20, so its mean is -19.5. The hour from 01:00 had
        // no sample and is absent from the result, not shown as empty.
        QCOMPARE(dropTime(asSeconds(byHour)), (QStringList{at(-60) + "|-18", at(0) + "|-19.5", at(120) + "|-21"}));
    }

    // A version-1 archive, as the release before made it, migrates on first use with everything kept.
    void migratesAVersion1Archive()
    {
        // The old archive holds no clock offsets, so the migration takes them from the zone. The
        // expected 3600 and 7200 are those of Berlin before and after the change to summer time.
        const ScopedTimeZone berlin("Europe/Berlin");
        ArchiveLocation location = scratch.fresh(engine);
        QString error;
        if (engine == SQLite) {
            // The file is put in place before the first opening, so the folder has to be made by
            // hand. Its name and place are those that Archive::open() will look for.
            QVERIFY(QDir().mkpath(QFileInfo(location.path).path()));
            QVERIFY(QFile::copy(QStringLiteral(FIXTURE_DIR "/archive/v1.sqlite"), location.path));
            // QFile::copy() takes over the permissions of the source, which may be read-only in a
            // source tree, and the migration has to write to the file.
            QVERIFY(QFile::setPermissions(location.path, QFile::ReadOwner | QFile::WriteOwner));
        } else {
            QStringList statements;
            // The dump is cut at a semicolon followed by a line break, so a semicolon within a
            // line does not end a statement.
            for (const QString &statement : QString::fromUtf8(readFile(FIXTURE_DIR "/archive/v1-postgres.sql"))
                                                .split(QStringLiteral(";\n"), Qt::SkipEmptyParts)) {
                if (!statement.trimmed().isEmpty())
                    statements << statement;
            }
            QVERIFY2(runAsSuperuser(location.database, statements, &error), qPrintable(error));
        }
        // Opening is what migrates; there is no separate call. The old tables are read and changed
        // here, and what follows looks at the result.
        std::unique_ptr<Archive> archive = Archive::open(location, &error);
        QVERIFY2(archive, qPrintable(error));
        QCOMPARE(archive->schemaVersion(), ArchiveSchemaVersion);
        // The summaries of the list have to be built from the samples found, and counting those
        // samples again shows whether they were.
        QCOMPARE(listedLoggers(*archive), countedLoggers(location));
        QCOMPARE(listedLoggers(*archive),
                 (QStringList{"|2|Freezer|1774735200|1774767600|10|2|1", "|2|Fridge|1768032000|1768039200|3|1|0"}));
        QCOMPARE(rowsOf(archive->range({"Freezer", 2, {}, {}}).data),
                 (QStringList{"2026-03-28 22:00:00 -20 - -", "2026-03-28 23:00:00 -20.25 - -",
                              "2026-03-29 00:00:00 -20.5 - -", "2026-03-29 01:00:00 -20.75 - -",
                              "2026-03-29 02:00:00 -21 - -", "2026-03-29 03:00:00 -21.25 - -",
                              "2026-03-29 04:00:00 -21.5 - -", "2026-03-29 05:00:00 -21.75 - -",
                              "2026-03-29 06:00:00 -22 - -", "2026-03-29 07:00:00 -22.25 - -"}));
        QStringList downloads;
        for (const DownloadRecord &d : archive->downloads().items)
            downloads << QStringLiteral("%1 %2 %3 %4")
                             .arg(d.loggerName, QFileInfo(d.provenance.filePath).fileName())
                             .arg(d.counts.newSamples)
                             .arg(d.clockOffset);
        // A file's offset is the zone's at its first sample: the second file began in summer time.
        QCOMPARE(downloads, (QStringList{"Freezer freezer-a.csv 8 3600", "Freezer freezer-b.csv 2 7200",
                                         "Fridge fridge.csv 3 3600"}));
        // The conflict came from the second file, which gave -9.5 where the first had -21.5. Its
        // time is shown as the logger wrote it, 04:00.
        const QVector<SampleConflict> conflicts = archive->conflicts().items;
        QCOMPARE(conflicts.size(), 1);
        QCOMPARE(conflicts.first().timeStamp, sampleDateTime(2026, 3, 29, 4, 0, 0));
        QCOMPARE(conflicts.first().archivedValue, -21.5f);
        QCOMPARE(conflicts.first().importedValue, -9.5f);
        const QStringList readings = readingsOf(location);
        // Ten samples of the one logger and three of the other: the migration neither loses a row
        // nor doubles one.
        QCOMPARE(readings.size(), 13);
        // 22:00 on the logger less 3600 is 21:00 UTC. The last sample of this logger, 07:00, came
        // with the second file and loses 7200, which is 05:00 UTC.
        QCOMPARE(readings.first(), QStringLiteral("|Freezer|2|1774731600|2026-03-28 22:00:00|-20"));
        QCOMPARE(readings.at(9), QStringLiteral("|Freezer|2|1774760400|2026-03-29 07:00:00|-22.25"));
        // It goes on as any version-2 archive.
        const ImportResult more = archive->importDataSet(
            2, "Freezer", dataSet({"2026-03-29 07:00:00 -22.25 - -", "2026-03-29 08:00:00 -22.5 - -"}),
            configurationNamed("Freezer"), windowDownload());
        // 07:00 was in the old archive and has to be recognised after the migration; 08:00 is new.
        QCOMPARE(countsOf(more.counts), (Counts{1, 1, 0, 0}));
        // The trail begins with the migration, after the history it found: only the new download
        // is sealed, and no older one is missing from the trail.
        const ArchiveList<AuditEvent> trail = archive->auditTrail();
        QCOMPARE(trail.items.size(), 2);
        QCOMPARE(trail.items.first().kind, QStringLiteral("migration"));
        // The migration's event records how much was there before it, 3 downloads and 13 samples,
        // so the unsealed history has a known size.
        QVERIFY2(trail.items.first().details.contains("\"downloads_before\":3,\"from\":1,\"samples_before\":13,"),
                 qPrintable(trail.items.first().details));
        const ArchiveVerification verified = archive->verify();
        QVERIFY2(verified.intact(), qPrintable(verified.breaks.join('\n')));
        // Only the sample of 08:00 was sealed. The 13 older ones are not counted as verified, and
        // they are not reported as breaks either.
        QCOMPARE(verified.samples, 1);
        // Its loggers take profiles; one that does not read is refused and changes nothing.
        const RangeQuery freezer{"Freezer", 2, {}, {}};
        QVERIFY(!archive->assignProfiles(freezer, {{"freezer", ""}}).isError());
        // The text is JSON but its name is a number, so it does not read as a profile. The
        // assignment has to fail as a whole and keep the profile given in the line before.
        QVERIFY(archive->assignProfiles(freezer, {{"broken", "{\"name\": 1}"}}).isError());
        // "freezer" was accepted with the same second part, so what decides here is whether the
        // name is known.
        QVERIFY(archive->assignProfiles(freezer, {{"no-such-profile", ""}}).isError());
        const ArchiveList<AssignedProfile> assigned = archive->assignedProfiles(freezer);
        QVERIFY(assigned.ok());
        QCOMPARE(assigned.items.size(), 1);
        QCOMPARE(assigned.items.first().profile.rules.size(), 1);
        QVERIFY(archive->assignedProfiles({"Fridge", 2, {}, {}}).items.isEmpty());
        // The archive is closed before it is opened again, so the second opening meets a finished
        // migration on its own.
        archive.reset();
        QVERIFY(Archive::open(location, &error));
    }

    // An older program refuses an archive of a newer schema rather than damage it.
    void refusesANewerSchema()
    {
        const ArchiveLocation location = scratch.fresh(engine);
        QString error;
        // The Archive made here is dropped at once: it is only needed to create the schema that
        // the next lines alter.
        QVERIFY(Archive::open(location, &error));
        // One above the version this program knows is the nearest case that has to be refused, and
        // it follows the constant when that is raised.
        const QString newer = QString::number(ArchiveSchemaVersion + 1);
        if (engine == SQLite) {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "newer");
            db.setDatabaseName(location.path);
            QVERIFY(db.open());
            // The row is added beside the existing one and does not replace it, so the opening has
            // to go by the higher version. The query is a temporary and is gone before the
            // connection is closed.
            QVERIFY(QSqlQuery(db).exec("INSERT INTO schema_version (version) VALUES (" + newer + ")"));
            db.close();
            // Qt warns that a connection is still in use when it is removed while a QSqlDatabase
            // refers to it, so the variable is emptied first.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase("newer");
        } else {
            QVERIFY(runAsSuperuser(location.database, {"INSERT INTO schema_version (version) VALUES (" + newer + ")"}));
        }
        QVERIFY(!Archive::open(location, &error));
        // The message has to name the archive and both versions, so that the reader can tell that
        // the program is the older part.
        QCOMPARE(error, QStringLiteral("The archive %1 was written by a newer version of this program (schema %2; this "
                                       "one knows up to %3).")
                            .arg(location.displayName(), newer, QString::number(ArchiveSchemaVersion)));
    }

    void liveSamplesContinueTheirDownload()
    {
        std::unique_ptr<Archive> archive = freshArchive();
        QVERIFY(archive);
        Provenance live;
        live.kind = ProvenanceKind::LiveSamples;
        // The first batch has no download to continue, so it makes one. Its id is then handed on
        // in the provenance, and the caller has to keep it for the whole session.
        const ImportResult first = archive->importDataSet(
            1, "Desk", dataSet({"2025-05-05 09:00:00 22 45 9.6", "2025-05-05 09:00:30 22.1 45 9.7"}),
            configurationNamed("Desk"), live);
        QVERIFY2(first.ok(), qPrintable(first.error.text()));
        live.continuesDownload = first.downloadId;
        // The batch overlaps the last by one sample, 09:00:30, which is recognised as a duplicate;
        // only 09:01:00 is new.
        const ImportResult next = archive->importDataSet(
            1, "Desk", dataSet({"2025-05-05 09:00:30 22.1 45 9.7", "2025-05-05 09:01:00 22.2 45 9.8"}),
            configurationNamed("Desk"), live);
        QVERIFY2(next.ok(), qPrintable(next.error.text()));
        QCOMPARE(next.downloadId, first.downloadId);
        QCOMPARE(countsOf(next.counts), (Counts{1, 1, 0, 0}));
        const QVector<DownloadRecord> downloads = archive->downloads().items;
        QCOMPARE(downloads.size(), 1);
        // The record adds up the batches: 2 + 1 new and 0 + 1 duplicates. The result of the second
        // import, in contrast, tells only of its own batch.
        QCOMPARE(countsOf(downloads.at(0).counts), (Counts{3, 1, 0, 0}));
        // The span of the download grows as well: it began with the first batch and ends with the
        // last sample of the second.
        QCOMPARE(downloads.at(0).first, sampleDateTime(2025, 5, 5, 9, 0, 0));
        QCOMPARE(downloads.at(0).last, sampleDateTime(2025, 5, 5, 9, 1, 0));
        // Only a download of the same logger goes on; anything else is refused whole.
        const ImportResult elsewhere = archive->importDataSet(2, "Desk", dataSet({"2025-05-05 09:02:00 22 - -"}),
                                                              configurationNamed("Desk"), live);
        // The id belongs to the logger of model 1 and is offered for model 2 under the same name,
        // so the import is refused.
        QVERIFY(!elsewhere.ok());
        QVERIFY2(elsewhere.error.text().contains("has no download"), qPrintable(elsewhere.error.text()));
        // The refusal has to take back everything, so no empty logger of model 2 may remain from
        // the attempt.
        QCOMPARE(archive->loggers().items.size(), 1);
    }

    void rangeAndLists()
    {
        std::unique_ptr<Archive> archive = freshArchive();
        QVERIFY(archive);
        // The two downloads get different interval codes so that later checks can tell which
        // download a configuration or a sample came from.
        Configuration early = configurationNamed("Van");
        early.loggingInterval = 1;
        Configuration late = configurationNamed("Van");
        late.loggingInterval = 4;
        const QDateTime start = sampleDateTime(2025, 1, 1, 0, 0, 0);
        // 100 samples a minute apart, then 50 more a day later, and a logger without a name that
        // begins at the same time as the first.
        QVERIFY(archive->importDataSet(1, "Van", steadyDataSet(start, 100), early, windowDownload()).ok());
        QVERIFY(archive->importDataSet(1, "Van", steadyDataSet(start.addDays(1), 50), late, windowDownload()).ok());
        QVERIFY(archive->importDataSet(2, "", steadyDataSet(start, 10), configurationNamed(""), windowDownload()).ok());

        const QVector<ArchivedLogger> loggers = archive->loggers().items;
        QCOMPARE(loggers.size(), 2);
        QCOMPARE(loggers.at(0).name, QString()); // the logger without a name is one of its own
        QCOMPARE(loggers.at(0).model, 2);
        QCOMPARE(loggers.at(1).samples, 150);
        QCOMPARE(loggers.at(1).downloads, 2);
        QCOMPARE(loggers.at(1).first, start);
        // 50 samples a minute apart span 49 minutes, so the last is 49 * 60 seconds after the
        // first of that day.
        QCOMPARE(loggers.at(1).last, start.addDays(1).addSecs(49 * 60));
        QCOMPARE(archive->downloads("Van").items.size(), 2);
        // An empty name asks for the logger without a name and finds one download; leaving the
        // name out, as in the next line, asks for all of them.
        QCOMPARE(archive->downloads("").items.size(), 1);
        QCOMPARE(archive->downloads().items.size(), 3);

        // Model 0 leaves the model open, which works while only one model has the name.
        const ArchivedRange first = archive->range({"Van", 0, start.addSecs(600), start.addSecs(1200)});
        QVERIFY2(first.ok(), qPrintable(first.error.text()));
        // From 600 to 1200 seconds with one sample a minute gives 11 samples, because both ends
        // count.
        QCOMPARE(first.data.size(), 11);
        QCOMPARE(first.configuration.loggingInterval, 1);
        // An open end reaches the second download, and the range then takes the configuration of
        // the later one, with code 4.
        QCOMPARE(archive->range({"Van", 0, start, {}}).configuration.loggingInterval, 4);
        QCOMPARE(archive->range({"Van", 0, {}, {}}).data.size(), 150);
        // Each sample keeps the interval of the download that brought it.
        QCOMPARE(first.data.recordedIntervals(), (IntervalRuns{{0, 10}}));
        // A run is the index of its first sample and the interval in seconds: 10 seconds from
        // sample 0 and 600 from sample 100, where the second download begins.
        QCOMPARE(archive->range({"Van", 0, {}, {}}).data.recordedIntervals(), (IntervalRuns{{0, 10}, {100, 600}}));
        // Starting at minute 99 leaves one sample of the first download, so the second run begins
        // at index 1. The indices count within the range and not within the logger.
        QCOMPARE(archive->range({"Van", 0, start.addSecs(99 * 60), {}}).data.recordedIntervals(),
                 (IntervalRuns{{0, 10}, {1, 600}}));
        const ArchivedRange none = archive->range({"Van", 0, start.addYears(5), {}});
        // A known logger without samples in the range is no error; the result is just empty. An
        // unknown name or model is one, as the lines after show.
        QVERIFY(none.ok());
        QCOMPARE(none.data.size(), 0);
        QCOMPARE(archive->range({"Truck", 0, {}, {}}).error.text(),
                 QStringLiteral("The archive %1 has no logger \"Truck\".").arg(archive->displayName()));
        const ArchivedRange otherModel = archive->range({"Van", 2, {}, {}});
        QCOMPARE(otherModel.error.kind, ArchiveError::Kind::NoLogger);
        QCOMPARE(otherModel.error.commandLineText(),
                 QStringLiteral("the archive %1 has no logger \"Van\" of model 2").arg(archive->displayName()));
    }

    // A transaction keeps what it did only when committed; one that ends otherwise, or is rolled
    // back, leaves the archive as it was.
    void transactionRollsBackUnlessCommitted()
    {
        // Works on the connection itself, beneath Archive. Opening it also leaves the tables
        // ready, as the inserts go straight into one of them.
        ArchiveConnection connection(scratch.fresh(engine));
        ArchiveError error;
        QVERIFY2(connection.open(&error), qPrintable(error.text()));
        const QString insert = QStringLiteral("INSERT INTO logger (model, name) VALUES (?, ?)");
        {
            // The transaction ends with its block. Nothing commits it, so leaving the block has to
            // undo the insert.
            ArchiveTransaction transaction(connection);
            QVERIFY(transaction.began());
            QVERIFY(connection.run(insert, {1, QStringLiteral("Dropped")}));
        }
        {
            // A new transaction on the same connection can begin because the block before has
            // ended the last one.
            ArchiveTransaction transaction(connection);
            QVERIFY(connection.run(insert, {1, QStringLiteral("Undone")}));
            transaction.rollback();
            // After a rollback there is nothing left to commit, and saying so keeps a caller from
            // reporting success for work that was undone.
            QVERIFY(!transaction.commit());
        }
        {
            ArchiveTransaction transaction(connection);
            QVERIFY(connection.run(insert, {1, QStringLiteral("Kept")}));
            QVERIFY(transaction.commit());
        }
        QSqlQuery query = connection.newQuery();
        // Read after all three blocks and outside a transaction, so the list shows what the
        // database kept. One name of three may be left.
        QVERIFY(connection.run(query, QStringLiteral("SELECT name FROM logger ORDER BY name")));
        QStringList names;
        while (query.next())
            names << query.value(0).toString();
        QCOMPARE(names, QStringList{"Kept"});
    }

    // A statement whose values do not match its placeholders is refused before it reaches the
    // database; a debug build stops at it.
    void valuesMustMatchThePlaceholders()
    {
#ifndef QT_NO_DEBUG
        QSKIP("a debug build asserts on the mismatch");
#endif
        // A bare connection is used so that the statement and its values reach the check directly.
        ArchiveConnection connection(scratch.fresh(engine));
        ArchiveError error;
        QVERIFY2(connection.open(&error), qPrintable(error.text()));
        const QString insert = QStringLiteral("INSERT INTO logger (model, name) VALUES (?, ?)");
        QVERIFY(!connection.run(insert, {1}));
        // describe() turns the failure of the last statement into an error, with the action as the
        // verb for kinds that need one. For this kind the two counts tell what went wrong.
        QVERIFY2(connection.describe("import into").text().contains("2 placeholders for 1 values"),
                 qPrintable(connection.describe("import into").text()));
        QVERIFY(!connection.run(insert));
        // Too many values are refused as too few are, even where the statement has no placeholder
        // at all.
        QVERIFY(!connection.run(QStringLiteral("SELECT 1"), {1}));
        // runDirect() takes no values, so a statement with placeholders has nothing to fill them
        // with and is refused as well.
        QVERIFY(!connection.runDirect(insert));
        QSqlQuery query = connection.newQuery();
        QVERIFY(connection.prepare(query, insert));
        // A wrong number of values must not spoil the prepared statement: the next line runs the
        // same query with the right number.
        QVERIFY(!connection.runPrepared(query, {1, "Fridge", 2}));
        QVERIFY(connection.runPrepared(query, {1, "Fridge"}));
        QVERIFY(connection.run(query, QStringLiteral("SELECT COUNT(*) FROM logger")) && query.next());
        // Only the one insert with matching values reached the table; the refused ones left no
        // row.
        QCOMPARE(query.value(0).toInt(), 1);
    }

    // Copied to the other engine and back, an archive comes back the same; copying again adds nothing.
    void copyBothWaysAndBack()
    {
        const ArchiveLocation originalLocation = scratch.fresh(engine);
        QString error;
        std::unique_ptr<Archive> original = Archive::open(originalLocation, &error);
        QVERIFY2(original, qPrintable(error));
        // The target is the other engine, so the run for SQLite needs the PostgreSQL server as
        // well and has to ask for it again: init() asks only when the run itself is on PostgreSQL.
        const QString other = engine == SQLite ? PostgreSQL : SQLite;
        QString why;
        if (other == PostgreSQL && postgresSocketFolder(&why).isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY(original
                    ->importDataSet(1, "Freezer",
                                    dataSet({"2025-03-01 10:00:00 -18 - -", "2025-03-01 10:01:00 -18.5 50 -25"}),
                                    configurationNamed("Freezer"), windowDownload())
                    .ok());
        // At 10:00 the temperature conflicts while humidity and dew point fill a gap, so the copy
        // has to carry over a conflict and a sample whose values came from two downloads.
        QVERIFY(original
                    ->importDataSet(1, "Freezer",
                                    dataSet({"2025-03-01 10:00:00 -19 45 -27", "2025-03-01 10:02:00 -18.1 50 -24"}),
                                    configurationNamed("Freezer"), windowDownload())
                    .ok());
        // Model 2 of the same name, to show that the copy keeps the two apart.
        QVERIFY(original
                    ->importDataSet(2, "Freezer", steadyDataSet(sampleDateTime(2025, 3, 1, 0, 0, 0), 500),
                                    configurationNamed("Freezer"), windowDownload())
                    .ok());
        // Another site's logger of the same name, its clock read at the download, over a month's end.
        original->setSite("Depot");
        QVERIFY(original
                    ->importDataSet(1, "Freezer", steadyDataSet(sampleDateTime(2025, 3, 31, 23, 0, 0), 120),
                                    configurationNamed("Freezer"),
                                    downloadWithClock(sampleDateTime(2025, 4, 1, 11, 0, 9),
                                                      QDateTime(QDate(2025, 4, 1), QTime(9, 0), Qt::UTC)))
                    .ok());
        // Taken from the source before any copy is made, and compared with it again at the very
        // end, after a copy has come back into it.
        const QStringList expected = contentsOf(*original);
        const QStringList readings = readingsOf(originalLocation);
        // Two checks of the expectation itself: without a conflict and a second site in it, equal
        // contents would prove less than the test claims.
        QVERIFY(expected.join('\n').contains("conflict"));
        QVERIFY(expected.join('\n').contains("logger Depot 1 Freezer"));

        const ArchiveLocation thereLocation = scratch.fresh(other);
        std::unique_ptr<Archive> there = Archive::open(thereLocation, &error);
        QVERIFY2(there, qPrintable(error));
        const ImportResult out = original->copyInto(*there);
        QVERIFY2(out.ok(), qPrintable(out.error.text()));
        // 3 samples of the first logger, 500 of model 2 and 120 of the other site make 623.
        QCOMPARE(out.counts.newSamples, 623);
        QCOMPARE(contentsOf(*there), expected);
        // The readings are compared by SQL as well, because the instants depend on each download's
        // clock offset, which has to come across with the samples.
        QCOMPARE(readingsOf(thereLocation), readings);

        const ArchiveLocation backLocation = scratch.fresh(engine);
        std::unique_ptr<Archive> back = Archive::open(backLocation, &error);
        QVERIFY2(back, qPrintable(error));
        // The way back starts from the copy and not from the original, so a loss on the first way
        // cannot be made good on the second.
        QVERIFY(there->copyInto(*back).ok());
        QCOMPARE(contentsOf(*back), expected);
        QCOMPARE(readingsOf(backLocation), readings);

        const ImportResult again = original->copyInto(*there);
        QVERIFY2(again.ok(), qPrintable(again.error.text()));
        // Copying again finds all samples there. The contents stay equal too, so no second set of
        // download records or conflicts has been added.
        QCOMPARE(countsOf(again.counts), (Counts{0, 623, 0, 0}));
        QCOMPARE(contentsOf(*there), expected);
        QVERIFY(back->copyInto(*original).ok());
        // Copying the returned archive into its own source has to leave that one unchanged, just
        // like any repeated copy.
        QCOMPARE(contentsOf(*original), expected);
    }

    // Two downloads of one logger, then a change made directly in the database (SQLite through its
    // file, PostgreSQL as the tables' owner): verification names what changed.
    void verifyNamesEveryBreak_data()
    {
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QStringList>("breaks");
        QTest::newRow("intact") << QStringList() << QStringList();
        // The statement picks the earliest sample of the first download, which is that of
        // 14:00:00. The break names the logger, the sample's time and the download whose seal no
        // longer fits.
        QTest::newRow("a sample changed")
            << QStringList{"UPDATE sample SET temperature = temperature + 1 WHERE download_id = 1"
                           " AND time_stamp = (SELECT MIN(time_stamp) FROM sample WHERE download_id = 1)"}
            << QStringList{"sample Freezer-003 2026-03-02 14:00:00 changed after download #1"};
        // Filling a gap is allowed to an import, but an import seals what it fills. Done by hand,
        // the value has no seal, so it is reported as a change.
        QTest::newRow("an empty value filled by hand")
            << QStringList{"UPDATE sample SET humidity = dew_point WHERE download_id = 2"
                           " AND time_stamp = (SELECT MAX(time_stamp) FROM sample WHERE download_id = 2)"}
            << QStringList{"sample Freezer-003 2026-03-02 14:14:00 changed after download #2"};
        QTest::newRow("a sample removed")
            << QStringList{"DELETE FROM sample WHERE download_id = 2"
                           " AND time_stamp = (SELECT MIN(time_stamp) FROM sample WHERE download_id = 2)"}
            << QStringList{"sample Freezer-003 2026-03-02 14:10:00 removed after download #2"};
        // The samples are deleted before their download, so none is left that refers to it.
        // Verification then reports the download alone and not each of its five samples.
        QTest::newRow("a download removed")
            << QStringList{"DELETE FROM sample WHERE download_id = 2", "DELETE FROM download WHERE id = 2"}
            << QStringList{"download #2 removed"};
        // Event 1 is the creation, event 2 the first download and event 3 the second. Taking out
        // the middle one leaves a gap in the numbers and a download that no event speaks of, so
        // there are two breaks.
        QTest::newRow("an event removed") << QStringList{"DELETE FROM audit_event WHERE seq = 2"}
                                          << QStringList{"event #2 removed", "download #1 not in the trail"};
        // With the last event gone the numbers have no gap. What gives it away is the second
        // download, which is still in its table without an event.
        QTest::newRow("the last event removed")
            << QStringList{"DELETE FROM audit_event WHERE seq = 3"} << QStringList{"download #2 not in the trail"};
        // The number 0 is a parking place for the exchange, so that two events do not carry the
        // same number on the way. Both are complete, yet neither fits its new place in the chain.
        QTest::newRow("events reordered") << QStringList{"UPDATE audit_event SET seq = 0 WHERE seq = 2",
                                                         "UPDATE audit_event SET seq = 2 WHERE seq = 3",
                                                         "UPDATE audit_event SET seq = 3 WHERE seq = 0"}
                                          << QStringList{"event #2 changed", "event #3 changed"};
        QTest::newRow("an event's details changed")
            << QStringList{"UPDATE audit_event SET details = REPLACE(details, '\"added\":5', '\"added\":4')"
                           " WHERE seq = 3"}
            << QStringList{"event #3 changed"};
    }

    void verifyNamesEveryBreak()
    {
        QFETCH(QStringList, changes);
        QFETCH(QStringList, breaks);
        const ArchiveLocation location = scratch.fresh(engine);
        QString error;
        {
            // The archive is closed at the end of the block, so the changes are made to a database
            // that nothing else holds open, and the later verification starts anew.
            std::unique_ptr<Archive> archive = Archive::open(location, &error);
            QVERIFY2(archive, qPrintable(error));
            QVERIFY(archive
                        ->importDataSet(1, "Freezer-003", steadyDataSet(sampleDateTime(2026, 3, 2, 14, 0, 0), 5),
                                        configurationNamed("Freezer-003"), windowDownload())
                        .ok());
            // The second download's last sample has no humidity.
            LoggedData later =
                dataSet({"2026-03-02 14:10:00 4 50 -5", "2026-03-02 14:11:00 4 50 -5", "2026-03-02 14:12:00 4 50 -5",
                         "2026-03-02 14:13:00 4 50 -5", "2026-03-02 14:14:00 4 9999 -5"});
            QVERIFY(archive->importDataSet(1, "Freezer-003", later, configurationNamed("Freezer-003"), windowDownload())
                        .ok());
            const ArchiveVerification intact = archive->verify();
            // The trail has to be whole before it is tampered with; otherwise a break found later
            // might not come from the change under test.
            QVERIFY(intact.intact());
            QCOMPARE(intact.events, 3); // the archive's creation and two downloads
            QCOMPARE(intact.samples, 10);
        }
        // selectRows() gives an empty list for a statement that succeeds without returning rows. A
        // failure would show up as text, so the comparison also proves that the change was carried
        // out.
        for (const QString &change : changes)
            QCOMPARE(selectRows(location, change), QStringList());
        std::unique_ptr<Archive> archive = Archive::open(location, &error);
        QVERIFY2(archive, qPrintable(error));
        const ArchiveVerification found = archive->verify();
        // ok() says that verification could be carried out, not that all is well: an archive with
        // breaks is still read without an error, and the breaks are in their own list.
        QVERIFY2(found.ok(), qPrintable(found.error.text()));
        QCOMPARE(found.breaks, breaks);
        // Another logger's samples are not this one's: only the chain and the downloads.
        const ArchiveVerification other = archive->verify(QStringLiteral("Fridge"), QString());
        // Limited to a logger that does not exist here, verification still checks the chain of
        // events, which concerns the whole archive, and may report breaks of that kind.
        QVERIFY(other.ok());
        for (const QString &line : other.breaks)
            QVERIFY2(!line.startsWith("sample "), qPrintable(line));
    }

    // A fill, a live session's batches and a copy each seal what they added or filled: the copy
    // verifies intact, and a filled value changed afterwards is named after the download that filled it.
    void fillsLiveSessionsAndCopiesAreSealed()
    {
        const ArchiveLocation location = scratch.fresh(engine);
        QString error;
        std::unique_ptr<Archive> archive = Archive::open(location, &error);
        QVERIFY2(archive, qPrintable(error));
        QVERIFY(archive
                    ->importDataSet(1, "Van", dataSet({"2026-03-02 14:00:00 4 9999 -5", "2026-03-02 14:01:00 4 50 -5"}),
                                    configurationNamed("Van"), windowDownload())
                    .ok());
        // The first row fills the humidity that was missing at 14:00, and the second adds 14:02.
        // From now on the sample of 14:00 has its values from two downloads.
        const ImportResult fill =
            archive->importDataSet(1, "Van", dataSet({"2026-03-02 14:00:00 4 51 -5", "2026-03-02 14:02:00 4 52 -5"}),
                                   configurationNamed("Van"), windowDownload());
        QVERIFY(fill.ok());
        QCOMPARE(fill.counts.filled, 1);
        Provenance live;
        live.kind = ProvenanceKind::LiveSamples;
        const ImportResult first = archive->importDataSet(1, "Live", dataSet({"2026-03-02 15:00:00 4 50 -5"}),
                                                          configurationNamed("Live"), live);
        QVERIFY(first.ok());
        // The second batch goes on with the first one's download, so there is one download record,
        // while the trail below gains an event for each batch.
        live.continuesDownload = first.downloadId;
        QVERIFY(archive
                    ->importDataSet(1, "Live", dataSet({"2026-03-02 15:01:00 5 50 -5", "2026-03-02 15:02:00 6 50 -5"}),
                                    configurationNamed("Live"), live)
                    .ok());
        ArchiveVerification verified = archive->verify();
        QVERIFY(verified.intact());
        // Three samples of "Van" and three of "Live". The filled one counts once, although two
        // downloads sealed parts of it.
        QCOMPARE(verified.samples, 6);
        const ArchiveList<AuditEvent> trail = archive->auditTrail();
        QStringList kinds;
        for (const AuditEvent &event : trail.items)
            kinds << event.kind;
        // The first event is called a migration although the archive is new, because creating the
        // schema is recorded in the same way.
        QCOMPARE(kinds, (QStringList{"migration", "download", "download", "live session", "live session"}));

        const ArchiveLocation copyLocation = scratch.fresh(engine);
        std::unique_ptr<Archive> copy = Archive::open(copyLocation, &error);
        QVERIFY2(copy, qPrintable(error));
        // The seals are not carried over as they are: the copy seals what it receives in events of
        // its own, and has to be whole by its own trail.
        QVERIFY(archive->copyInto(*copy).ok());
        verified = copy->verify();
        QVERIFY2(verified.intact(), qPrintable(verified.breaks.join('\n')));
        QCOMPARE(verified.samples, 6);
        // Two loggers were copied, so with the creation there are three events, fewer than the
        // five of the source.
        QCOMPARE(copy->auditTrail().items.size(), 3); // its creation and one copy per logger

        // The sample still belongs to download 1, by which the statement finds it, but its
        // humidity was filled by download 2.
        QCOMPARE(selectRows(location, "UPDATE sample SET humidity = humidity + 1 WHERE download_id = 1"
                                      " AND time_stamp = (SELECT MIN(time_stamp) FROM sample WHERE download_id = 1)"),
                 QStringList());
        verified = archive->verify();
        // The seal that breaks is that of the fill, so the message names download 2. Going by the
        // sample's own download would name the wrong one.
        QCOMPARE(verified.breaks, QStringList{"sample Van 2026-03-02 14:00:00 changed after download #2"});
    }

    // On PostgreSQL the database itself keeps the records: a role other than the owner, even one
    // granted every right, may fill an empty value and nothing more.
    void onlyTheOwnerChangesKeptRecords_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("allowed");
        // The condition matters: the statement touches only rows where the humidity is empty,
        // which is the single change to a sample's values that an import by another role needs to
        // make.
        QTest::newRow("fill an empty value") << "UPDATE sample SET humidity = 50 WHERE humidity IS NULL" << true;
        // A live session that goes on adds to the counts of its download, so these columns have to
        // stay open to a role that may import.
        QTest::newRow("grow a download's counts") << "UPDATE download SET duplicates = duplicates + 1" << true;
        QTest::newRow("change a value") << "UPDATE sample SET temperature = 7" << false;
        QTest::newRow("empty a value") << "UPDATE sample SET dew_point = NULL" << false;
        // Moving a sample to another download would change where it claims to come from without
        // touching a measured value.
        QTest::newRow("move a sample") << "UPDATE sample SET download_id = 2" << false;
        QTest::newRow("delete a sample") << "DELETE FROM sample" << false;
        // TRUNCATE empties a table without deleting row by row, and PostgreSQL does not fire row
        // triggers for it, so it needs a case of its own beside DELETE.
        QTest::newRow("truncate samples") << "TRUNCATE sample" << false;
        QTest::newRow("change a download's source") << "UPDATE download SET source = 'file'" << false;
        QTest::newRow("delete a download") << "DELETE FROM download" << false;
        QTest::newRow("change a conflict") << "UPDATE conflict SET imported_value = 1" << false;
        QTest::newRow("delete a conflict") << "DELETE FROM conflict" << false;
        QTest::newRow("truncate conflicts") << "TRUNCATE conflict" << false;
        QTest::newRow("change an event") << "UPDATE audit_event SET kind = 'import'" << false;
        QTest::newRow("delete an event") << "DELETE FROM audit_event" << false;
        QTest::newRow("truncate the trail") << "TRUNCATE audit_event" << false;
    }

    void onlyTheOwnerChangesKeptRecords()
    {
        QFETCH(QString, statement);
        QFETCH(bool, allowed);
        if (engine != PostgreSQL)
            QSKIP("SQLite has no roles: its file's modes keep it");
        const ArchiveLocation location = scratch.fresh(engine);
        QString error;
        {
            std::unique_ptr<Archive> archive = Archive::open(location, &error);
            QVERIFY2(archive, qPrintable(error));
            // The sample lacks its humidity, so the statement that fills an empty value has a row
            // to work on.
            QVERIFY(archive
                        ->importDataSet(1, "Fridge", dataSet({"2026-03-02 14:00:00 4 9999 -5"}),
                                        configurationNamed("Fridge"), windowDownload())
                        .ok());
            // The second import offers 5 against 4. That gives the statements about conflicts a
            // row, and makes the download 2 to which one of them tries to move a sample.
            QVERIFY(archive
                        ->importDataSet(1, "Fridge", dataSet({"2026-03-02 14:00:00 5 9999 -5"}),
                                        configurationNamed("Fridge"), windowDownload())
                        .ok()); // a conflict
        }
        // Roles belong to the whole PostgreSQL server and not to one database, so the name
        // includes that of the database to keep the roles of different tests apart.
        const QString writer = "writer_" + location.database;
        // The role gets every right on the tables, so a refusal cannot come from a missing grant.
        // It has to come from the archive's own rule, whose wording is checked below.
        QVERIFY2(runAsSuperuser(location.database,
                                {"CREATE ROLE " + writer + " LOGIN", "GRANT ALL ON SCHEMA public TO " + writer,
                                 "GRANT ALL ON ALL TABLES IN SCHEMA public TO " + writer},
                                &error),
                 qPrintable(error));
        // The same database with only the user changed; the location without it connects as the
        // owner.
        ArchiveLocation asWriter = location;
        asWriter.user = writer;
        const QStringList answer = selectRows(asWriter, statement);
        if (allowed) {
            // An allowed statement returns no rows and no error text, so the answer is empty.
            QCOMPARE(answer, QStringList());
        } else {
            // A refused statement gives one line with the server's message, which has to be the
            // archive's own sentence and not an ordinary complaint about permissions.
            QCOMPARE(answer.size(), 1);
            QVERIFY2(answer.first().contains("is refused: the archive keeps its records as they were written"),
                     qPrintable(answer.first()));
        }
        // The owner still may; what it changes, verification finds.
        QCOMPARE(selectRows(location, statement), QStringList());
        std::unique_ptr<Archive> archive = Archive::open(location, &error);
        QVERIFY2(archive, qPrintable(error));
        // Only ok() is asked, not intact(): the owner has just run the same statement, so breaks
        // may be found, but verification still has to come to its end.
        QVERIFY(archive->verify().ok());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The generated moc file has to
// be included after the class, because a class with Q_OBJECT in a source file has its meta-object
// code there.
QTEST_GUILESS_MAIN(ArchiveTest)
#include "tst_archive.moc"
