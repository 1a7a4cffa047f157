/*
 * Takes the archive's register of instruments and calibration certificates through a round trip,
 * refusals, a copy to the other database engine, a schema migration, changes made directly in the
 * database, and a database user with limited rights. The tests run once for each engine row, and
 * init skips a PostgreSQL row when no server socket folder is found. Most tests start from
 * registeredArchive, whose order of calls fixes the certificate ids and event numbers expected
 * later. registerOf turns a register into lines, so that two states can be compared as lists.
 */
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "archive/archive.h"
#include "archivetesting.h"
#include "data/pcclock.h"

using namespace ArchiveTesting;

namespace {

Configuration configurationNamed(const QString &name)
{
    Configuration configuration;
    configuration.deviceId = name;
    configuration.loggingInterval = 3;
    return configuration;
}

// An empty optional stands for a download in which no offsets were read, which is not the same as
// offsets of zero.
Provenance downloadWithOffsets(std::optional<CalibrationOffsets> offsets)
{
    Provenance provenance;
    provenance.kind = ProvenanceKind::WindowDownload;
    provenance.calibration = offsets;
    return provenance;
}

// The dates are not checked here, so a test can build a certificate that falls due before it was
// issued and see the archive refuse it.
CalibrationCertificate certificate(const QDate &date, const QDate &due, const QString &number)
{
    CalibrationCertificate c;
    c.date = date;
    c.due = due;
    c.laboratory = QStringLiteral("Metrology Lab Nord");
    c.number = number;
    c.uncertainty = QStringLiteral("±0.2 °C (k=2)");
    return c;
}

// The register of every logger and every certificate, ids and times of adding left out, so that
// two archives compare.
QStringList registerOf(Archive &archive)
{
    // The lines keep the order in which the archive lists its items, so two registers are equal
    // only if that order agrees as well.
    QStringList lines;
    for (const InstrumentRecord &r : archive.instruments().items) {
        // The arg() call with several strings fills all places in one pass, so a percent sign in a
        // stored text is not taken for a placeholder. Offsets are printed with six significant
        // digits, which makes 0.3f read as 0.3; a dash stands for a missing calibration or missing
        // offsets.
        lines << QStringLiteral("instrument %1|%2|%3|%4|%5|%6|%7|%8")
                     .arg(r.site, QString::number(r.model), r.loggerName, r.asset, r.location, r.description,
                          r.lastCalibration ? r.lastCalibration->number : QStringLiteral("-"),
                          r.offsets ? QStringLiteral("%1/%2").arg(r.offsets->temperature).arg(r.offsets->humidity)
                                    : QStringLiteral("-"));
    }
    for (const CalibrationCertificate &c : archive.calibrations().items) {
        QByteArray file;
        // A certificate without a file is not asked for one, since calibrationFile answers that
        // with an error; it counts as kept, with size 0. One that names a file which cannot be
        // read is written as "lost", so comparing registers also shows whether the files are
        // readable.
        const bool kept = c.fileName.isEmpty() || !archive.calibrationFile(c.id, &file).isError();
        lines << QStringLiteral("certificate %1|%2|%3|%4|%5|%6|%7|%8|%9")
                     .arg(c.loggerName, c.date.toString(Qt::ISODate), c.due.toString(Qt::ISODate), c.laboratory,
                          c.number, c.uncertainty, c.fileName, c.fileSha256,
                          kept ? QString::number(file.size()) : QStringLiteral("lost"));
    }
    return lines;
}

// Writes the bytes and returns the path, or an empty string if the file cannot be opened or takes
// fewer bytes. The QFile closes on return, so the content is on disk before a caller hands the
// path to the archive.
QString writeFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    const QString path = folder + u'/' + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

} // namespace

class InstrumentsTest : public QObject
{
    Q_OBJECT

private:
    // The database engine of the current global data row, set by init before each test.
    QString engine;
    // Gives each test a fresh archive location, and a folder for the certificate files the tests
    // write.
    ScratchArchives scratch;

    // An archive with the loggers Fridge (model 1, offsets read) and Freezer (model 2, from a
    // file: none read), Fridge registered with two certificates, one with a file.
    std::unique_ptr<Archive> registeredArchive(const ArchiveLocation &location)
    {
        // Failures are answered with a null pointer and a warning, because QVERIFY ends in a plain
        // return and cannot be used in a function with a result. Callers must check the pointer.
        QString error;
        std::unique_ptr<Archive> archive = Archive::open(location, &error);
        if (!archive) {
            qWarning("cannot open the archive: %s", qPrintable(error));
            return nullptr;
        }
        // The order of the calls from here on matters, since each adds an event to the trail: the
        // migration on opening is event 1, the downloads 2 and 3, the instrument 4 and the
        // certificates 5 and 6. verifyNamesAChangedCertificate expects these numbers.
        const bool imported =
            archive
                ->importDataSet(1, "Fridge", dataSet({"2026-01-05 10:00:00 4 50 -5"}), configurationNamed("Fridge"),
                                downloadWithOffsets(CalibrationOffsets{0.3f, -1.2f}))
                .ok()
            && archive
                   ->importDataSet(2, "Freezer", dataSet({"2026-01-05 10:00:00 -18 - -"}),
                                   configurationNamed("Freezer"), downloadWithOffsets(std::nullopt))
                   .ok();
        // Model 0 names no model, so the logger is found by its name alone.
        const RangeQuery fridge{"Fridge", 0, {}, {}};
        // The length is given because the bytes contain a zero, at which a QByteArray made from a
        // plain literal would stop. 21 characters of text, the zero, 0xff and the literal's own
        // closing zero make 24.
        const QString pdf =
            writeFile(scratch.folder(), "cert-2025.pdf", QByteArray("%PDF-1.4 certificate\n\0\xff", 24));
        // The newer certificate goes in first and gets id 1, the older one id 2. Picking the last
        // one added as the latest calibration would therefore give the wrong number.
        const bool registered =
            !archive
                 ->setInstrument(fridge, {QStringLiteral("A-0017"), QStringLiteral("Cold room 2, shelf 3"),
                                          QStringLiteral("Vaccine fridge")})
                 .isError()
            && !archive->addCalibration(fridge, certificate({2025, 1, 10}, {2026, 1, 10}, "C-2025-117"), pdf).isError()
            && !archive->addCalibration(fridge, certificate({2024, 1, 12}, {2025, 1, 12}, "C-2024-009"), QString())
                    .isError();
        if (!imported || !registered) {
            qWarning("cannot fill the archive");
            return nullptr;
        }
        return archive;
    }

private slots:
    void initTestCase_data() { addEngineRows(); }

    void init()
    {
        // The macro declares a local variable that hides the member of the same name, hence the
        // assignment through this.
        QFETCH_GLOBAL(QString, engine);
        this->engine = engine;
        QString why;
        if (engine == PostgreSQL && postgresSocketFolder(&why).isEmpty())
            QSKIP(qPrintable(why));
        // A fixed clock lets the time a certificate was added be compared exactly.
        pinPcTime(QDateTime(QDate(2026, 5, 4), QTime(12, 0), Qt::UTC));
    }

    void cleanup() { unpinPcTime(); }

    // What is set comes back, a field not named stays, and the latest calibration is the latest by
    // date whatever order the certificates were added in; each change is an event of the trail.
    void registerAndCertificatesRoundTrip()
    {
        const ArchiveLocation location = scratch.fresh(engine);
        std::unique_ptr<Archive> archive = registeredArchive(location);
        QVERIFY(archive);
        const RangeQuery fridge{"Fridge", 0, {}, {}};
        // An empty optional leaves a field as it is; only the location changes here.
        QVERIFY(!archive->setInstrument(fridge, {std::nullopt, QStringLiteral("Cold room 4"), std::nullopt}).isError());
        // The same again is no change.
        QVERIFY(!archive->setInstrument(fridge, {QStringLiteral("A-0017"), QStringLiteral("Cold room 4"), std::nullopt})
                     .isError());

        const ArchivedInstrument got = archive->instrument(fridge);
        QVERIFY2(got.ok(), qPrintable(got.error.text()));
        QCOMPARE(got.record.asset, QStringLiteral("A-0017"));
        QCOMPARE(got.record.location, QStringLiteral("Cold room 4"));
        QCOMPARE(got.record.description, QStringLiteral("Vaccine fridge"));
        QVERIFY(got.record.lastCalibration);
        QCOMPARE(got.record.lastCalibration->number, QStringLiteral("C-2025-117"));
        QCOMPARE(got.record.lastCalibration->due, QDate(2026, 1, 10));
        QCOMPARE(got.record.lastCalibration->addedAt, currentPcTime());
        QVERIFY(got.record.offsets);
        QCOMPARE(got.record.offsets->temperature, 0.3f);
        QCOMPARE(got.record.offsets->humidity, -1.2f);
        // The due date itself still counts as in time: due on 10 January 2026, the instrument is
        // overdue from the 11th.
        QVERIFY(got.record.overdue(QDate(2026, 1, 11)));
        QVERIFY(!got.record.overdue(QDate(2026, 1, 10)));

        // A logger never registered, read without offsets, is no error.
        const ArchivedInstrument freezer = archive->instrument({"Freezer", 0, {}, {}});
        QVERIFY(freezer.ok());
        QVERIFY(freezer.record.asset.isEmpty() && !freezer.record.lastCalibration && !freezer.record.offsets);

        // The file comes back byte for byte, its SHA-256 that of the bytes.
        const QVector<CalibrationCertificate> certificates = archive->calibrations().items;
        QCOMPARE(certificates.size(), 2);
        // Certificates are listed by date, not by adding: the one of 2024 comes first although it
        // was added second.
        QCOMPARE(certificates.first().number, QStringLiteral("C-2024-009"));
        const CalibrationCertificate &withFile = certificates.last();
        QCOMPARE(withFile.fileName, QStringLiteral("cert-2025.pdf"));
        QByteArray file;
        QVERIFY(!archive->calibrationFile(withFile.id, &file).isError());
        QCOMPARE(file, QByteArray("%PDF-1.4 certificate\n\0\xff", 24));
        QCOMPARE(withFile.fileSha256,
                 QString::fromLatin1(QCryptographicHash::hash(file, QCryptographicHash::Sha256).toHex()));
        QCOMPARE(withFile.fileSize, 24);
        // Asking for the file of a certificate that has none is an error, not an empty success.
        QVERIFY(archive->calibrationFile(certificates.first().id, &file).isError());

        QStringList kinds;
        for (const AuditEvent &event : archive->auditTrail().items)
            kinds << event.kind;
        // Seven events: six from registeredArchive and one for the new location. The repeated
        // setInstrument call has left none.
        QCOMPARE(kinds, (QStringList{"migration", "download", "download", "instrument", "calibration", "calibration",
                                     "instrument"}));
        // The event's details hold the new values at the top level and the replaced ones under
        // "before", so the trail alone tells what a change overwrote.
        const QJsonObject last = QJsonDocument::fromJson(archive->auditTrail().items.last().details.toUtf8()).object();
        QCOMPARE(last.value("location").toString(), QStringLiteral("Cold room 4"));
        QCOMPARE(last.value("before").toObject().value("location").toString(), QStringLiteral("Cold room 2, shelf 3"));
        const ArchiveVerification verified = archive->verify();
        QVERIFY2(verified.intact(), qPrintable(verified.breaks.join('\n')));
    }

    // What is refused changes nothing: an unknown logger without a model, a due date before the
    // calibration, a file too large or not there.
    void refusalsChangeNothing()
    {
        const ArchiveLocation location = scratch.fresh(engine);
        std::unique_ptr<Archive> archive = registeredArchive(location);
        QVERIFY(archive);
        // The register and the number of events are both taken before the refusals, because a
        // refused call must leave no trace in the trail either.
        const QStringList before = registerOf(*archive);
        const qsizetype events = archive->auditTrail().items.size();
        const RangeQuery fridge{"Fridge", 0, {}, {}};
        // One byte more than the bound: 16 MiB is 16777216 bytes, so this file has 16777217.
        QByteArray large(int(MaxCertificateFileBytes) + 1, 'x');
        const QString tooLarge = writeFile(scratch.folder(), "large.pdf", large);
        large.clear();

        const ArchiveError unknown = archive->setInstrument({"Nobody", 0, {}, {}}, {QStringLiteral("A-1"), {}, {}});
        QCOMPARE(unknown.kind, ArchiveError::Kind::NoLogger);
        const ArchiveError backwards =
            archive->addCalibration(fridge, certificate({2026, 2, 1}, {2026, 1, 1}, "C-1"), QString());
        QCOMPARE(backwards.commandLineText(),
                 QStringLiteral("the due date 2026-01-01 is before the calibration date 2026-02-01"));
        const ArchiveError big =
            archive->addCalibration(fridge, certificate({2026, 2, 1}, {2027, 2, 1}, "C-1"), tooLarge);
        QCOMPARE(big.commandLineText(), tooLarge + " is larger than 16 MiB, the most a certificate's file may be");
        const ArchiveError missing = archive->addCalibration(fridge, certificate({2026, 2, 1}, {2027, 2, 1}, "C-1"),
                                                             scratch.folder() + "/nothing.pdf");
        // Only the start of the message is compared, which leaves room for a reason after the
        // path.
        QVERIFY(missing.commandLineText().startsWith("cannot read " + scratch.folder() + "/nothing.pdf"));

        QCOMPARE(registerOf(*archive), before);
        QCOMPARE(archive->auditTrail().items.size(), events);

        // A file of the bound itself is kept, and comes back whole.
        QByteArray largest(int(MaxCertificateFileBytes), '\0');
        // Marks the start of each 4096-byte block with its number modulo 256, so neighbouring
        // blocks differ and a piece lost or swapped on the way through the database would show.
        for (qsizetype i = 0; i < largest.size(); i += 4096)
            largest[i] = char(i / 4096);
        const QString atTheBound = writeFile(scratch.folder(), "largest.pdf", largest);
        qint64 id = 0;
        const ArchiveError kept =
            archive->addCalibration(fridge, certificate({2026, 2, 1}, {2027, 2, 1}, "C-2"), atTheBound, &id);
        QVERIFY2(!kept.isError(), qPrintable(kept.commandLineText()));
        QByteArray back;
        QVERIFY(!archive->calibrationFile(id, &back).isError());
        QVERIFY(back == largest);

        // A logger not yet downloaded is registered when its model is named.
        QVERIFY(!archive->setInstrument({"Spare", 3, {}, {}}, {QStringLiteral("A-9"), {}, {}}).isError());
        QCOMPARE(archive->instrument({"Spare", 0, {}, {}}).record.asset, QStringLiteral("A-9"));
    }

    // The register, every certificate and its file, and the offsets go across, and again adds nothing.
    void copyBetweenEnginesKeepsTheRegister()
    {
        const QString other = engine == SQLite ? PostgreSQL : SQLite;
        QString why;
        // init has only looked at the engine of the current row. On the SQLite row the other
        // engine is PostgreSQL, so the server has to be looked for here too.
        if (other == PostgreSQL && postgresSocketFolder(&why).isEmpty())
            QSKIP(qPrintable(why));
        std::unique_ptr<Archive> original = registeredArchive(scratch.fresh(engine));
        QVERIFY(original);
        const QStringList expected = registerOf(*original);
        // Makes sure that the lines compared below really contain a certificate file and offsets;
        // two registers lacking them would also be equal.
        QVERIFY(expected.join('\n').contains("cert-2025.pdf"));
        QVERIFY(expected.join('\n').contains("0.3/-1.2"));

        QString error;
        std::unique_ptr<Archive> there = Archive::open(scratch.fresh(other), &error);
        QVERIFY2(there, qPrintable(error));
        const ImportResult copied = original->copyInto(*there);
        QVERIFY2(copied.ok(), qPrintable(copied.error.text()));
        QCOMPARE(registerOf(*there), expected);
        // Copying a second time must succeed and find everything already there, so the register
        // keeps the same lines instead of doubling them.
        QVERIFY(original->copyInto(*there).ok());
        QCOMPARE(registerOf(*there), expected);
        const ArchiveVerification verified = there->verify();
        QVERIFY2(verified.intact(), qPrintable(verified.breaks.join('\n')));
    }

    // An archive of the version before the register: its samples, downloads, profiles and trail
    // stay, the migration is the trail's next event, and its loggers take a register.
    void migratesAVersion4Archive()
    {
        const ArchiveLocation location = scratch.fresh(engine);
        QString error;
        // Declared outside the block because the rows are compared after the migration. The block
        // closes the archive before its tables are altered through another connection.
        QStringList samples;
        {
            std::unique_ptr<Archive> archive = Archive::open(location, &error);
            QVERIFY2(archive, qPrintable(error));
            QVERIFY(archive
                        ->importDataSet(1, "Fridge", steadyDataSet(sampleDateTime(2026, 3, 1, 0, 0, 0), 50),
                                        configurationNamed("Fridge"), downloadWithOffsets(std::nullopt))
                        .ok());
            QVERIFY(!archive->assignProfiles({"Fridge", 0, {}, {}}, {{"freezer", ""}}).isError());
            samples = rowsOf(archive->range({"Fridge", 0, {}, {}}).data);
        }
        // Back to version 4, as an older program left it.
        for (const char *statement :
             {"DROP TABLE calibration_file", "DROP TABLE calibration", "DROP TABLE instrument",
              "ALTER TABLE download DROP COLUMN temperature_offset", "ALTER TABLE download DROP COLUMN humidity_offset",
              "DELETE FROM schema_version WHERE version = 5"})
            QCOMPARE(selectRows(location, QString::fromLatin1(statement)), QStringList());

        std::unique_ptr<Archive> archive = Archive::open(location, &error);
        QVERIFY2(archive, qPrintable(error));
        QCOMPARE(archive->schemaVersion(), 5);
        QCOMPARE(rowsOf(archive->range({"Fridge", 0, {}, {}}).data), samples);
        QCOMPARE(archive->downloads().items.size(), 1);
        QVERIFY(!archive->downloads().items.first().provenance.calibration);
        QCOMPARE(archive->assignedProfiles({"Fridge", 0, {}, {}}).items.size(), 1);
        const QVector<AuditEvent> trail = archive->auditTrail().items;
        QStringList kinds;
        for (const AuditEvent &event : trail)
            kinds << event.kind;
        // The first migration event comes from creating the archive, the last from opening it
        // again at version 4. The events between them are kept.
        QCOMPARE(kinds, (QStringList{"migration", "download", "profile", "migration"}));
        QVERIFY2(trail.last().details.contains("\"from\":4"), qPrintable(trail.last().details));
        QVERIFY(!archive->setInstrument({"Fridge", 0, {}, {}}, {QStringLiteral("A-1"), QStringLiteral("Lab"), {}})
                     .isError());
        QVERIFY(!archive->addCalibration({"Fridge", 0, {}, {}}, certificate({2026, 1, 1}, {2027, 1, 1}, "C-7"), {})
                     .isError());
        QCOMPARE(archive->instrument({"Fridge", 0, {}, {}}).record.lastCalibration->number, QStringLiteral("C-7"));
        // Verification spans the migration: the 50 samples and the events written before it must
        // still agree with the trail.
        const ArchiveVerification verified = archive->verify();
        QVERIFY2(verified.intact(), qPrintable(verified.breaks.join('\n')));
        QCOMPARE(verified.samples, 50);
    }

    // A certificate or its file changed directly in the database: verification names it.
    void verifyNamesAChangedCertificate_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("found");
        // Certificate #1 is the one with a file, #2 the one without. Doubling the content changes
        // the stored bytes while the certificate's own row stays as it was.
        QTest::newRow("file changed") << "UPDATE calibration_file SET content = content || content"
                                      << "the file of certificate #1 changed";
        QTest::newRow("file removed") << "DELETE FROM calibration_file"
                                      << "the file of certificate #1 removed";
        // Event #5 registered certificate #1, and the break is named after it; for certificate #2
        // that is event #6.
        QTest::newRow("due date moved") << "UPDATE calibration SET due_on = '2030-01-10' WHERE id = 1"
                                        << "certificate #1 changed after event #5";
        QTest::newRow("certificate removed") << "DELETE FROM calibration WHERE id = 2"
                                             << "certificate #2 removed after event #6";
    }

    void verifyNamesAChangedCertificate()
    {
        QFETCH(QString, statement);
        QFETCH(QString, found);
        const ArchiveLocation location = scratch.fresh(engine);
        // The returned archive is a temporary and is closed at the end of this statement, before
        // the database is changed directly.
        QVERIFY(registeredArchive(location));
        QCOMPARE(selectRows(location, statement), QStringList());
        QString error;
        std::unique_ptr<Archive> archive = Archive::open(location, &error);
        QVERIFY2(archive, qPrintable(error));
        const ArchiveVerification verified = archive->verify();
        // ok() tells that the verification could run, not that it found nothing; what it found is
        // in breaks, here exactly one entry.
        QVERIFY(verified.ok());
        QCOMPARE(verified.breaks, QStringList{found});
        // Another logger's verification does not look at it.
        QVERIFY(archive->verify(QStringLiteral("Freezer"), QStringLiteral("")).intact());
    }

    // On a server a writer with the rights the README grants keeps the register, and only the owner
    // may change or remove a certificate once it is registered.
    void writerKeepsTheRegisterButNotCertificates()
    {
        if (engine != PostgreSQL)
            QSKIP("SQLite has no roles: its file's modes keep it");
        const ArchiveLocation location = scratch.fresh(engine);
        QVERIFY(registeredArchive(location));
        QString error;
        // PostgreSQL roles belong to the whole server, not to one database, so the database name
        // is built into the role name to keep it apart from other roles.
        const QString writer = "writer_" + location.database;
        // The writer gets no UPDATE on instrument, only INSERT and DELETE, so setInstrument has to
        // manage without updating a row there. On certificates and their files it may only read
        // and insert.
        QVERIFY2(runAsSuperuser(location.database,
                                {"CREATE ROLE " + writer + " LOGIN", "GRANT USAGE ON SCHEMA public TO " + writer,
                                 "GRANT SELECT, INSERT, UPDATE ON logger, download, sample, conflict TO " + writer,
                                 "GRANT SELECT, INSERT ON audit_event TO " + writer,
                                 "GRANT SELECT ON schema_version, readings TO " + writer,
                                 "GRANT SELECT, INSERT, DELETE ON instrument TO " + writer,
                                 "GRANT SELECT, INSERT ON calibration, calibration_file TO " + writer},
                                &error),
                 qPrintable(error));
        // The same database under another user; location itself still connects as the user who
        // created the tables.
        ArchiveLocation asWriter = location;
        asWriter.user = writer;
        {
            std::unique_ptr<Archive> archive = Archive::open(asWriter, &error);
            QVERIFY2(archive, qPrintable(error));
            const RangeQuery fridge{"Fridge", 0, {}, {}};
            QVERIFY(!archive->setInstrument(fridge, {std::nullopt, QStringLiteral("Hall"), std::nullopt}).isError());
            const QString pdf = writeFile(scratch.folder(), "cert-2026.pdf", "%PDF-1.4 renewed\n");
            QVERIFY(
                !archive->addCalibration(fridge, certificate({2026, 1, 9}, {2027, 1, 9}, "C-2026-004"), pdf).isError());
            QCOMPARE(archive->instrument(fridge).record.lastCalibration->number, QStringLiteral("C-2026-004"));
            QVERIFY(archive->verify().intact());
        }
        // The writer now gets the missing rights, so the refusals below cannot come from a lack of
        // privileges: the database itself has to hold the records fast.
        QVERIFY2(runAsSuperuser(location.database,
                                {"GRANT UPDATE, DELETE, TRUNCATE ON calibration, calibration_file TO " + writer},
                                &error),
                 qPrintable(error));
        // PostgreSQL does not fire row triggers on TRUNCATE, so its refusal does not follow from
        // that of DELETE and is tried on its own.
        for (const char *statement : {"UPDATE calibration SET due_on = '2030-01-01'", "DELETE FROM calibration_file",
                                      "TRUNCATE calibration_file"}) {
            const QStringList answer = selectRows(asWriter, QString::fromLatin1(statement));
            QCOMPARE(answer.size(), 1);
            QVERIFY2(answer.first().contains("is refused: the archive keeps its records as they were written"),
                     qPrintable(answer.first()));
        }
    }
};

// Runs under a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(InstrumentsTest)
#include "tst_instruments.moc"
