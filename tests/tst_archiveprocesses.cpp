/*
 * Imports into one archive from several processes at once, and breaks imports off in the middle,
 * on both SQLite and PostgreSQL. The engine comes from global test data, and init() copies it to a
 * member before each run of a slot. Most tests take a fresh location, write data files into a
 * temporary folder, start importer programs on them and read the result back through an Archive
 * opened in this process. The children are kept in step by lines of text: they report "holding" or
 * "ready", and a waiting one starts when it is sent "go".
 */
#include <QtTest>

#include <csignal>
#include <unistd.h>

#include "archive/archive.h"
#include "archive/archivetesthook.h"
#include "archivetesting.h"
#include "data/datafile.h"

using namespace ArchiveTesting;

namespace {

// A download of the logger `name`, written as a data file for a child process to import.
QString writeFile(const QString &path, const QString &name, const LoggedData &data, int model = 1)
{
    // The importer finds the logger's name in the file's configuration, so files written with the
    // same name add to the same logger.
    Configuration configuration;
    configuration.deviceId = name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // The file is flushed and closed when the QFile goes out of scope on return, so the data is
    // complete before a child is started on the path.
    file.write(writeDataFile(model, configuration, data.timeStamps(), data.temperatures(), data.humidities(),
                             data.dewPoints()));
    return path;
}

QString urlOf(const ArchiveLocation &location)
{
    return location.engine == ArchiveEngine::SQLite ? location.path : location.displayName();
}

// A child importing file into the archive at location, with the importer's options.
std::unique_ptr<QProcess> startImporter(const ArchiveLocation &location, const QString &file,
                                        const QStringList &options = {})
{
    // Does not wait for the start; a program that cannot be started shows up when the caller waits
    // for its line or its end. The QProcess destructor kills a child still running, so a test that
    // fails early leaves none behind.
    auto process = std::make_unique<QProcess>();
    process->setProgram(importerProgram());
    process->setArguments(QStringList{urlOf(location), file} + options);
    process->start();
    return process;
}

// True if the child's next line is the expected one. The line is consumed, so a later read of the
// output begins after it. The limit of 60 seconds holds for each wait for more output, and a child
// that ends without a full line gives false.
bool waitForLine(QProcess &process, const QByteArray &line)
{
    // Looks at the buffer first: the line may have arrived already, and waiting for new output
    // would then block for nothing.
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(60000))
            return false;
    }
    return process.readLine().trimmed() == line;
}

// A snapshot of the archive as text: for each logger a line with its counters, then its samples.
// Comparing two snapshots therefore finds a changed download or conflict count as well as a
// changed sample.
QStringList contentsOf(Archive &archive)
{
    QStringList lines;
    for (const ArchivedLogger &logger : archive.loggers().items) {
        lines << QStringLiteral("%1 %2 %3 %4")
                     .arg(logger.name)
                     .arg(logger.samples)
                     .arg(logger.downloads)
                     .arg(logger.conflicts);
        // The two empty times leave the range open at both ends.
        lines << rowsOf(archive.range({logger.name, logger.model, {}, {}}).data);
    }
    return lines;
}

} // namespace

class ArchiveProcessesTest : public QObject
{
    Q_OBJECT

private:
    QString engine;
    ScratchArchives scratch;
    // Shared by the runs for both engines, which is why the file names below begin with the
    // engine.
    QTemporaryDir files;

private slots:
    // Global data: QtTest runs every test slot once for each engine row.
    void initTestCase_data() { addEngineRows(); }

    void init()
    {
        QFETCH_GLOBAL(QString, engine);
        // The fetched variable hides the member of the same name, hence this->.
        this->engine = engine;
        QString why;
        // A skip in init() also skips the test slot it was called for, so without a usable server
        // only the PostgreSQL runs drop out.
        if (engine == PostgreSQL && postgresSocketFolder(&why).isEmpty())
            QSKIP(qPrintable(why));
    }

    // Killed between writing everything and committing, an import leaves nothing behind.
    void killedImportLeavesTheArchiveAsBefore()
    {
        const ArchiveLocation location = scratch.fresh(engine);
        QString error;
        std::unique_ptr<Archive> archive = Archive::open(location, &error);
        QVERIFY2(archive, qPrintable(error));
        const QDateTime start = sampleDateTime(2025, 2, 1, 0, 0, 0);
        Configuration configuration;
        configuration.deviceId = "Killed";
        QVERIFY(archive->importDataSet(1, "Killed", steadyDataSet(start, 1000), configuration, {}).ok());
        const QStringList before = contentsOf(*archive);

        // With one sample a minute, the archive holds minutes 0 to 999 and this file covers 500 to
        // 5499. The two share 500 minutes, where the added 0.5 makes the values differ.
        const QString file = writeFile(files.filePath(engine + "-killed.csv"), "Killed",
                                       steadyDataSet(start.addSecs(500 * 60), 5000, 60, 0.5));
        std::unique_ptr<QProcess> child = startImporter(location, file, {"--hold"});
        // The kill must wait for this line; sent earlier, it could hit a child that has not
        // written anything yet, and the test would prove nothing. SIGKILL cannot be caught, so the
        // child gets no chance to roll back by itself.
        QVERIFY(waitForLine(*child, "holding"));
        ::kill(pid_t(child->processId()), SIGKILL);
        // Makes sure the process is gone before the archive is read and written again.
        QVERIFY(child->waitForFinished(60000));

        QCOMPARE(contentsOf(*archive), before);
        // Nothing is left locked either: the next import goes through.
        const ImportResult next = archive->importDataFile(file);
        QVERIFY2(next.ok(), qPrintable(next.error.text()));
        // Of the 5000 samples, 4500 lie after minute 999 and are new; the 500 shared ones
        // conflict. Had the killed import left its samples behind, there would be fewer new ones.
        QCOMPARE(next.counts.newSamples, 4500);
        QCOMPARE(next.counts.conflicts, 500);
    }

    // Two overlapping downloads of one logger imported at the same moment: every sample once.
    void twoOverlappingImportsAtOnce()
    {
        const ArchiveLocation location = scratch.fresh(engine);
        QString error;
        std::unique_ptr<Archive> archive = Archive::open(location, &error);
        QVERIFY2(archive, qPrintable(error));
        const QDateTime start = sampleDateTime(2025, 2, 1, 0, 0, 0);
        // The first file covers minutes 0 to 19999, the second 10000 to 29999, so 10000 samples
        // are in both with equal values.
        const QString first = writeFile(files.filePath(engine + "-early.csv"), "Shared", steadyDataSet(start, 20000));
        const QString second =
            writeFile(files.filePath(engine + "-late.csv"), "Shared", steadyDataSet(start.addSecs(10000 * 60), 20000));

        std::vector<std::unique_ptr<QProcess>> children;
        // Each child stops before its import, and no "go" is sent until all have reported "ready".
        // Otherwise the time a process takes to start could keep the imports from overlapping.
        for (const QString &file : {first, second})
            children.push_back(startImporter(location, file, {"--wait"}));
        for (auto &child : children)
            QVERIFY(waitForLine(*child, "ready"));
        // Sent through at once: QProcess writes what it buffered for a child only while it waits on
        // that child, and the imports would follow one another.
        for (auto &child : children) {
            child->write("go\n");
            QVERIFY(child->waitForBytesWritten(10000));
        }
        qint64 newSamples = 0;
        for (auto &child : children) {
            QVERIFY(child->waitForFinished(120000));
            const QByteArray output = child->readAllStandardOutput();
            QVERIFY2(child->exitCode() == 0, child->readAllStandardError().constData());
            // The "ready" line has been consumed already, so the words counted here are those of
            // the importer's summary: word 1 is the number of new samples, word 7 that of
            // conflicts. value() gives an empty array for a missing word, so a shorter summary
            // fails the comparison instead of reading out of bounds.
            const QList<QByteArray> words = output.simplified().split(' ');
            newSamples += words.value(1).toLongLong();
            QCOMPARE(words.value(7), QByteArray("0")); // no conflicts
        }
        // Which child stores the 10000 shared samples depends on timing, so only the sum is
        // certain: 20000 from one and 10000 from the other.
        QCOMPARE(newSamples, 30000);
        const QVector<ArchivedLogger> loggers = archive->loggers().items;
        QCOMPARE(loggers.size(), 1);
        QCOMPARE(loggers.at(0).samples, 30000);
        // Both downloads are recorded, although part of one brought nothing new.
        QCOMPARE(loggers.at(0).downloads, 2);
        QCOMPARE(archive->range({"Shared", 1, {}, {}}).data.size(), 30000);
    }

    // Across a month's end, so that on PostgreSQL all eight need the same two new partitions at once.
    void eightLoggersAtOnce()
    {
        const ArchiveLocation location = scratch.fresh(engine);
        QString error;
        std::unique_ptr<Archive> archive = Archive::open(location, &error);
        QVERIFY2(archive, qPrintable(error));
        std::vector<std::unique_ptr<QProcess>> children;
        for (int i = 0; i < 8; ++i) {
            // 5000 minutes from noon on 31 January reach 23:19 on 3 February. The first 720
            // samples fall in January and the rest in February, so each child needs both months.
            const QString file = writeFile(files.filePath(QStringLiteral("%1-room%2.csv").arg(engine).arg(i)),
                                           QStringLiteral("Room%1").arg(i),
                                           steadyDataSet(sampleDateTime(2025, 1, 31, 12, 0, 0), 5000, 60, float(i)));
            children.push_back(startImporter(location, file, {"--wait"}));
        }
        for (auto &child : children)
            QVERIFY(waitForLine(*child, "ready"));
        // Sent through at once: QProcess writes what it buffered for a child only while it waits on
        // that child, and the imports would follow one another.
        for (auto &child : children) {
            child->write("go\n");
            QVERIFY(child->waitForBytesWritten(10000));
        }
        for (auto &child : children) {
            QVERIFY(child->waitForFinished(120000));
            QVERIFY2(child->exitCode() == 0, child->readAllStandardError().constData());
        }
        const QVector<ArchivedLogger> loggers = archive->loggers().items;
        QCOMPARE(loggers.size(), 8);
        // Each logger must have exactly its own samples; a child that lost a race for a partition
        // may not have dropped any.
        for (const ArchivedLogger &logger : loggers) {
            QCOMPARE(logger.samples, 5000);
            QCOMPARE(logger.downloads, 1);
        }
    }

    // An archive that may not be written refuses an import with one clear message and stays as it was:
    // a reader role on the server, a file its user may not write.
    void readOnlyArchiveRefusesImports()
    {
        const ArchiveLocation location = scratch.fresh(engine);
        QString error;
        {
            // The inner block closes this archive again before the rights are changed and others
            // open it.
            std::unique_ptr<Archive> archive = Archive::open(location, &error);
            QVERIFY2(archive, qPrintable(error));
            QVERIFY(
                archive->importDataSet(1, "Kept", steadyDataSet(sampleDateTime(2025, 1, 1, 0, 0, 0), 10), {}, {}).ok());
        }
        // The logger's name differs from the stored one, so anything that slipped through would
        // show as a second logger in the count at the end.
        const QString file = writeFile(files.filePath(engine + "-refused.csv"), "Refused",
                                       steadyDataSet(sampleDateTime(2025, 1, 1, 0, 0, 0), 10));
        QString message;
        if (engine == PostgreSQL) {
            // Roles belong to the whole server: one of this database's own.
            const QString reader = "reader_" + location.database;
            QVERIFY2(runAsSuperuser(location.database,
                                    {"CREATE ROLE " + reader + " LOGIN",
                                     "GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + reader},
                                    &error),
                     qPrintable(error));
            ArchiveLocation asReader = location;
            asReader.user = reader;
            // Opening must succeed for a reader; the refusal is expected from the import alone.
            std::unique_ptr<Archive> archive = Archive::open(asReader, &error);
            QVERIFY2(archive, qPrintable(error));
            QCOMPARE(archive->loggers().items.size(), 1); // reading is allowed
            const ImportResult refused = archive->importDataFile(file);
            QVERIFY(!refused.ok());
            message = refused.error.text();
            // Compared in full: the sentence names role and archive, and the server's own reason
            // follows in parentheses.
            QCOMPARE(message, QStringLiteral("The role %1 may not import into the archive %2 (permission denied for "
                                             "table logger).")
                                  .arg(reader, asReader.displayName()));
            // The writer's rights as the README grants them are enough to import.
            const QString writer = "writer_" + location.database;
            QVERIFY2(runAsSuperuser(location.database,
                                    {"CREATE ROLE " + writer + " LOGIN", "GRANT USAGE ON SCHEMA public TO " + writer,
                                     "GRANT SELECT, INSERT, UPDATE ON logger, download, sample, conflict TO " + writer,
                                     "GRANT SELECT, INSERT ON audit_event TO " + writer,
                                     "GRANT SELECT ON schema_version, readings TO " + writer},
                                    &error),
                     qPrintable(error));
            ArchiveLocation asWriter = location;
            asWriter.user = writer;
            std::unique_ptr<Archive> writing = Archive::open(asWriter, &error);
            QVERIFY2(writing, qPrintable(error));
            // Same logger, start and length as the data stored above, so all 10 samples count as
            // duplicates. The download itself is still recorded, which matters for the count at
            // the end.
            const ImportResult written = writing->importDataFile(writeFile(
                files.filePath(engine + "-kept.csv"), "Kept", steadyDataSet(sampleDateTime(2025, 1, 1, 0, 0, 0), 10)));
            QVERIFY2(written.ok(), qPrintable(written.error.text()));
            QCOMPARE(written.counts.duplicates, 10);
        } else {
            // Root writes whatever the modes say, so the import runs as nobody there.
            const QString folder = QFileInfo(location.path).path();
            // The folder loses its write permission too, since SQLite creates its journal files
            // beside the database.
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther
                                                      | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
            QVERIFY(QFile::setPermissions(location.path, QFile::ReadOwner | QFile::ReadOther | QFile::ReadGroup));
            // A temporary folder is open to its owner only. The execute bit lets another user pass
            // through to the archive and the data file without listing the folder.
            QVERIFY(QFile::setPermissions(scratch.folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                                | QFile::ExeOther | QFile::ExeGroup));
            QVERIFY(QFile::setPermissions(files.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                            | QFile::ExeOther | QFile::ExeGroup));
            QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadOther | QFile::ReadGroup));
            QProcess child;
            // For any other user the missing write bits are enough, so the importer runs directly.
            if (::geteuid() == 0)
                child.start("runuser", {"-u", "nobody", "--", importerProgram(), location.path, file});
            else
                child.start(importerProgram(), {location.path, file});
            QVERIFY(child.waitForFinished(60000));
            QCOMPARE(child.exitCode(), 1);
            message = QString::fromLocal8Bit(child.readAllStandardError()).trimmed();
            QVERIFY2(message.contains("read-only"), qPrintable(message));
            // Gives the owner the write permission back before the archive is opened again below.
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            QVERIFY(QFile::setPermissions(location.path, QFile::ReadOwner | QFile::WriteOwner));
        }
        // Both branches have left their refusal in message, and it must be a single line.
        QCOMPARE(message.count('\n'), 0);
        std::unique_ptr<Archive> archive = Archive::open(location, &error);
        QVERIFY2(archive, qPrintable(error));
        QCOMPARE(archive->loggers().items.size(), 1);
        // PostgreSQL has two downloads, the first one and the writer's duplicate import; SQLite
        // has only the first.
        QCOMPARE(archive->downloads().items.size(), engine == PostgreSQL ? 2 : 1); // the writer's
    }

    // A damaged file, or a folder that cannot be made, gives one clear message; so does a
    // database that is not there or a server that does not answer.
    void unusableArchivesSayWhy_data()
    {
        // forEngine limits a row to one engine, what selects the way the location is spoiled, and
        // message is a part of the expected error.
        QTest::addColumn<QString>("forEngine");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("message");
        QTest::newRow("damaged file") << SQLite << "damaged"
                                      << "is damaged or not an archive";
        QTest::newRow("folder that cannot be made") << SQLite << "no folder"
                                                    << "Cannot create the archive folder";
        QTest::newRow("no such database") << PostgreSQL << "no database"
                                          << "(database \"not_there\" does not exist)";
        QTest::newRow("no server") << PostgreSQL << "no server"
                                   << "Cannot connect to the archive";
    }

    void unusableArchivesSayWhy()
    {
        QFETCH(QString, forEngine);
        QFETCH(QString, what);
        QFETCH(QString, message);
        // The global engine rows multiply with these rows, so every case also comes up for the
        // engine it does not fit.
        if (forEngine != engine)
            QSKIP("a case of the other engine");
        ArchiveLocation location = scratch.fresh(engine);
        if (what == "damaged") {
            // The folder is made first, since opening a QFile for writing does not create missing
            // folders.
            QVERIFY(QDir().mkpath(QFileInfo(location.path).path()));
            QFile file(location.path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The file has content but does not begin with the SQLite header, so it cannot be
            // taken for a new, empty database.
            file.write(QByteArray(8192, '\x5a'));
        } else if (what == "no folder") {
            // A plain file stands where a folder would have to be made. This fails for root as
            // well, whom missing permissions would not stop.
            QFile blocker(scratch.folder() + "/a-file");
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            location.path = blocker.fileName() + "/datalogger/archive.sqlite";
        } else if (what == "no database") {
            location.database = "not_there";
        } else {
            // A host that is a path means a socket folder; no server listens in this one.
            location.host = files.path();
        }
        QString error;
        QVERIFY(!Archive::open(location, &error));
        QVERIFY2(error.contains(message), qPrintable(error));
        QCOMPARE(error.count('\n'), 0);
    }

    // The server goes away in the middle of an import: one clear error, the archive as before,
    // and the same archive object imports again once the server is back.
    void serverStoppedInTheMiddleOfAnImport()
    {
        if (engine == SQLite)
            QSKIP("a SQLite archive has no server");
        // A server of this test's own, so that halting it does not disturb the one the other tests
        // use. The process id keeps parallel runs apart, and the path stays short because the
        // system limits the length of a socket path.
        const QString folder = QStringLiteral("/tmp/datalogger-pg-stop-%1").arg(QCoreApplication::applicationPid());
        // Runs the script to its end, so the action is complete when the call returns; true means
        // exit code 0.
        auto server = [&](const QString &action) {
            return QProcess::execute("bash", {POSTGRES_SERVER_SCRIPT, action, folder}) == 0;
        };
        QVERIFY(server("start"));
        // Stopped and removed however the test ends.
        const std::unique_ptr<void, std::function<void(void *)>> removal(&server, [&](void *) { server("stop"); });
        ArchiveLocation location;
        location.engine = ArchiveEngine::PostgreSQL;
        location.host = folder;
        location.user = "dltest";
        location.database = "postgres";
        QString error;
        // Declared after the guard that stops the server, so it is destroyed first and closes its
        // connection while the server's folder still exists.
        std::unique_ptr<Archive> archive = Archive::open(location, &error);
        QVERIFY2(archive, qPrintable(error));
        const QDateTime start = sampleDateTime(2025, 2, 1, 0, 0, 0);
        QVERIFY(archive->importDataSet(1, "Gone", steadyDataSet(start, 100), {}, {}).ok());

        // The hook is called from within importDataSet in this process, so the server halts at the
        // same step each time, without any timing.
        setImportStepHook([&](ImportStep step) {
            if (step == ImportStep::Staged)
                server("halt");
        });
        const ImportResult lost = archive->importDataSet(1, "Gone", steadyDataSet(start, 1000), {}, {});
        // Cleared at once: the import after the restart must not halt the server again, and the
        // hook refers to the local variable server.
        setImportStepHook({});
        QVERIFY(!lost.ok());
        QVERIFY2(lost.error.text().startsWith(
                     QStringLiteral("The connection to the archive %1 was lost").arg(location.displayName())),
                 qPrintable(lost.error.text()));
        QCOMPARE(lost.error.text().count('\n'), 0);

        QVERIFY(server("resume"));
        // Uses the same Archive object without opening it again, so it has to connect anew by
        // itself.
        const ImportResult after = archive->importDataSet(1, "Gone", steadyDataSet(start, 1000), {}, {});
        QVERIFY2(after.ok(), qPrintable(after.error.text()));
        // 100 of the 1000 samples were stored before the halt, which leaves 900. A smaller number
        // would mean that the lost import had kept some.
        QCOMPARE(after.counts.newSamples, 900);
        // The first import and the last; the lost one leaves no download behind.
        QCOMPARE(archive->downloads().items.size(), 2);
    }
};

QTEST_GUILESS_MAIN(ArchiveProcessesTest)
#include "tst_archiveprocesses.moc"
