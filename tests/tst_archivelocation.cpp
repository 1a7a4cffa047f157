/*
 * Checks how a text, an option or an environment becomes an archive location. Each data-driven
 * slot takes its rows from the slot of the same name ending in _data, which QtTest runs first.
 * Rows of plain text go straight to parseArchiveLocation, option and environment rows go through
 * resolveArchiveLocation, and demo rows become a text that is then parsed. Results are compared
 * mainly through displayName(), so one string covers engine, user, host, port and database
 * together. The last test works on the real environment of the process and therefore saves and
 * restores DATALOGGER_ARCHIVE around its checks.
 */
#include <QtTest>

#include "archive/archivelocation.h"

class ArchiveLocationTest : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        // Holds an ArchiveEngine as an int, so that -1 can mark the rows that must be refused.
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("shown"); // the display name, or the start of the error
        QTest::newRow("off") << "off" << int(ArchiveEngine::Off) << "off";
        // The path is expected back cleaned: "a/.." cancels out and leaves /srv/archive.sqlite.
        QTest::newRow("a path") << "/srv/a/../archive.sqlite" << int(ArchiveEngine::SQLite) << "/srv/archive.sqlite";
        QTest::newRow("a server") << "postgresql://writer@db.example.org/site" << int(ArchiveEngine::PostgreSQL)
                                  << "postgresql://writer@db.example.org/site";
        // The short scheme is accepted too, but the display name uses the long one.
        QTest::newRow("a port") << "postgres://writer@db:5433/site" << int(ArchiveEngine::PostgreSQL)
                                << "postgresql://writer@db:5433/site";
        // With nothing between @ and the slash, the host parameter supplies the socket folder. Its
        // %20 is decoded, so the display name shows a plain space.
        QTest::newRow("a socket folder") << "postgresql://dltest@/archive?host=/tmp/pg%20x"
                                         << int(ArchiveEngine::PostgreSQL)
                                         << "postgresql://dltest@/archive?host=/tmp/pg x";
        QTest::newRow("no user") << "postgresql://db/site" << int(ArchiveEngine::PostgreSQL) << "postgresql://db/site";
        QTest::newRow("an IPv6 host") << "postgresql://u@[::1]:5432/site" << int(ArchiveEngine::PostgreSQL)
                                      << "postgresql://u@[::1]:5432/site";
        // The password rows share the word s3cret, which parse() looks for in the error text.
        QTest::newRow("a password") << "postgresql://writer:s3cret@db/site" << -1
                                    << "The archive URL must not carry a password";
        QTest::newRow("a password parameter")
            << "postgresql://writer@db/site?password=s3cret" << -1 << "The archive URL must not carry a password";
        QTest::newRow("no database") << "postgresql://writer@db" << -1 << "The archive URL names no database";
        QTest::newRow("no server") << "postgresql://writer@/site" << -1 << "The archive URL names no server";
        QTest::newRow("a bad port") << "postgresql://writer@db:x/site" << -1 << "The archive URL has no valid port";
        QTest::newRow("another scheme") << "mysql://writer@db/site" << -1 << "Unknown kind of archive URL";
        // A lone blank counts as no text at all.
        QTest::newRow("nothing") << " " << -1 << "No archive named";
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(int, engine);
        QFETCH(QString, shown);
        const ArchiveLocationResult result = parseArchiveLocation(text);
        if (engine < 0) {
            QVERIFY(!result.ok());
            QVERIFY2(result.error.text().startsWith(shown), qPrintable(result.error.text()));
            // An error may end up on a screen or in a log, so it must not repeat the password it
            // complains about.
            QVERIFY(!result.error.text().contains("s3cret"));
            return;
        }
        QVERIFY2(result.ok(), qPrintable(result.error.text()));
        QCOMPARE(int(result.location.engine), engine);
        QCOMPARE(result.location.displayName(), shown);
    }

    void socketFolderAndPort()
    {
        // The display name is one string; here the parts are checked one by one, with both
        // parameters after the question mark in use.
        const ArchiveLocation location =
            parseArchiveLocation("postgresql://dltest@/archive?host=/tmp/x&port=5499").location;
        QCOMPARE(location.host, QStringLiteral("/tmp/x"));
        QCOMPARE(location.port, 5499);
        QCOMPARE(location.user, QStringLiteral("dltest"));
        QCOMPARE(location.database, QStringLiteral("archive"));
    }

    // --archive first, then DATALOGGER_ARCHIVE, then the default under XDG_DATA_HOME or ~/.local/share.
    void overrideOrder_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("shown");
        // HOME is part of each row, so the expected default does not depend on who runs the test.
        const QStringList home{"HOME=/home/ann"};
        QTest::newRow("default") << "" << home << "/home/ann/.local/share/datalogger/archive.sqlite";
        QTest::newRow("XDG_DATA_HOME") << "" << (home + QStringList{"XDG_DATA_HOME=/data"})
                                       << "/data/datalogger/archive.sqlite";
        QTest::newRow("relative XDG_DATA_HOME is ignored")
            << "" << (home + QStringList{"XDG_DATA_HOME=data"}) << "/home/ann/.local/share/datalogger/archive.sqlite";
        QTest::newRow("environment") << "" << (home + QStringList{"DATALOGGER_ARCHIVE=/x/a.sqlite"}) << "/x/a.sqlite";
        QTest::newRow("environment off") << "" << (home + QStringList{"DATALOGGER_ARCHIVE=off"}) << "off";
        // The option wins even when the environment switches the archive off.
        QTest::newRow("option before environment")
            << "postgresql://w@db/site" << (home + QStringList{"DATALOGGER_ARCHIVE=off"}) << "postgresql://w@db/site";
    }

    void overrideOrder()
    {
        QFETCH(QString, option);
        QFETCH(QStringList, environment);
        QFETCH(QString, shown);
        QProcessEnvironment variables;
        // Splits at the first equals sign only: the name is section 0, and the value is everything
        // from section 1 on, so a value may itself contain one.
        for (const QString &entry : environment)
            variables.insert(entry.section('=', 0, 0), entry.section('=', 1));
        const ArchiveLocationResult result = resolveArchiveLocation(option, variables);
        QVERIFY2(result.ok(), qPrintable(result.error.text()));
        QCOMPARE(result.location.displayName(), shown);
    }

    // The demos keep to an archive of their own unless DATALOGGER_ARCHIVE names one.
    void demoArchive_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("shown");
        const QStringList home{"HOME=/home/ann"};
        QTest::newRow("default") << home << "/home/ann/.local/share/datalogger/demo-archive.sqlite";
        QTest::newRow("XDG_DATA_HOME") << (home + QStringList{"XDG_DATA_HOME=/data"})
                                       << "/data/datalogger/demo-archive.sqlite";
        QTest::newRow("environment") << (home + QStringList{"DATALOGGER_ARCHIVE=/x/a.sqlite"}) << "/x/a.sqlite";
        // A variable that is set but empty counts as not set, so the demo default applies.
        QTest::newRow("environment empty")
            << (home + QStringList{"DATALOGGER_ARCHIVE="}) << "/home/ann/.local/share/datalogger/demo-archive.sqlite";
        QTest::newRow("environment off") << (home + QStringList{"DATALOGGER_ARCHIVE=off"}) << "off";
    }

    void demoArchive()
    {
        QFETCH(QStringList, environment);
        QFETCH(QString, shown);
        QProcessEnvironment variables;
        for (const QString &entry : environment)
            variables.insert(entry.section('=', 0, 0), entry.section('=', 1));
        // demoArchiveText gives a text, not a location, so "off" and paths pass through the same
        // parser as a user's own input.
        const ArchiveLocationResult result = parseArchiveLocation(demoArchiveText(variables));
        QVERIFY2(result.ok(), qPrintable(result.error.text()));
        QCOMPARE(result.location.displayName(), shown);
    }

    // Both demos set the variable, so that the window's archive and the command line's are one.
    void demoKeepsToItsArchive()
    {
        // qgetenv returns an empty array both for an unset and for an empty variable, so wasSet is
        // kept as well to restore the right one of the two.
        const QByteArray saved = qgetenv("DATALOGGER_ARCHIVE");
        const bool wasSet = qEnvironmentVariableIsSet("DATALOGGER_ARCHIVE");
        qunsetenv("DATALOGGER_ARCHIVE");
        keepDemoToItsArchive();
        // No environment is passed here, so this resolves against the variables of the running
        // process, after the demo call above has changed them.
        const ArchiveLocationResult demo = resolveArchiveLocation(QString());
        // The demo archive lies in the same folder as the default one and differs in its file
        // name.
        QCOMPARE(demo.location.path, QFileInfo(defaultArchivePath()).absolutePath() + "/demo-archive.sqlite");
        // Once more (the command line's demo started by the window's): nothing changes.
        keepDemoToItsArchive();
        QCOMPARE(resolveArchiveLocation(QString()).location.path, demo.location.path);
        // An explicit option still comes before the variable that the demo has set.
        QCOMPARE(resolveArchiveLocation("/y/b.sqlite").location.path, QString("/y/b.sqlite"));
        if (wasSet)
            qputenv("DATALOGGER_ARCHIVE", saved);
        else
            qunsetenv("DATALOGGER_ARCHIVE");
    }
};

// Needs no display. The moc file is included below because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(ArchiveLocationTest)
#include "tst_archivelocation.moc"
