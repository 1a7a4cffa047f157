// The instrument register: per logger its asset number, location and description, and its
// calibration certificates with their files.
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>

#include <optional>

#include "archive/archive.h"
#include "archive/archiveconnection.h"
#include "archive/archiveinstruments.h"
#include "archive/archivemerge.h"
#include "archive/archivetrail.h"
#include "data/pcclock.h"

namespace {

// certificateFromQuery reads these columns by position, from the id at 0 to added_at at 12, so a
// change here must be made there too. A query that appends a column of its own, as calibrationFile
// does with f.content, finds it at 13. The aliases c and l must exist in the query around it.
const QString CertificateColumns =
    QStringLiteral("c.id, l.site, l.model, l.name, c.calibrated_on, c.due_on, c.laboratory, c.certificate,"
                   " c.uncertainty, c.file_name, c.file_sha256, c.file_size, c.added_at");

// offset is the number of columns selected ahead of CertificateColumns: readInstruments puts
// c.logger_id first and passes 1. NULL file columns come out as empty texts and a size of 0, and
// an empty fileName is what later marks a certificate registered without a file.
CalibrationCertificate certificateFromQuery(const QSqlQuery &query, int offset = 0)
{
    const auto value = [&query, offset](int column) { return query.value(offset + column); };
    CalibrationCertificate c;
    c.id = value(0).toLongLong();
    c.site = value(1).toString();
    c.model = value(2).toInt();
    c.loggerName = value(3).toString();
    // Dates are stored as ISO text, which sorts as text in the order of time: 2024-03-09 comes
    // before 2024-11-01. The ORDER BY on calibrated_on relies on that. Text that is no ISO date
    // gives an invalid QDate.
    c.date = QDate::fromString(value(4).toString(), Qt::ISODate);
    c.due = QDate::fromString(value(5).toString(), Qt::ISODate);
    c.laboratory = value(6).toString();
    c.number = value(7).toString();
    c.uncertainty = value(8).toString();
    c.fileName = value(9).toString();
    c.fileSha256 = value(10).toString();
    c.fileSize = value(11).toLongLong();
    c.addedAt = QDateTime::fromSecsSinceEpoch(value(12).toLongLong(), Qt::UTC);
    return c;
}

// An empty text becomes a typed null, so the column holds NULL and not ''. It serves the file
// columns, where NULL says that there is no file.
QVariant nullableText(const QString &text)
{
    return text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
}

// Gives 64 lower-case hex digits. Hashes are compared as plain strings with the stored ones, so
// another form or case would make every stored file look changed.
QString sha256Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The register's rows of the loggers that condition selects (values bound in order; every logger
// when empty), in the order of sites, names and models.
bool readInstruments(ArchiveConnection &db, const QString &condition, const QVariantList &values,
                     QVector<InstrumentRecord> *records)
{
    // The same condition in two forms: the first two queries have no WHERE of their own, the third
    // has one already. Each query then has the same placeholders and can bind the same values. The
    // condition is pasted in as SQL, so it must be fixed text with its values left to the
    // placeholders.
    const QString where = condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition;
    const QString andWhere = condition.isEmpty() ? QString() : QStringLiteral(" AND ") + condition;
    QSqlQuery query = db.newQuery();
    // The LEFT JOIN keeps loggers that have no instrument row; their asset, location and
    // description are read as empty texts.
    if (!db.run(query,
                QStringLiteral("SELECT l.id, l.site, l.model, l.name, i.asset, i.location, i.description"
                               " FROM logger l LEFT JOIN instrument i ON i.logger_id = l.id%1"
                               " ORDER BY l.site, l.name, l.model")
                    .arg(where),
                values))
        return false;
    // Maps a logger's id to its position in *records, taken just before the append. A position
    // stays right when the vector grows and moves its elements, where a pointer would not.
    QHash<qint64, qsizetype> index;
    while (query.next()) {
        InstrumentRecord r;
        r.site = query.value(1).toString();
        r.model = query.value(2).toInt();
        r.loggerName = query.value(3).toString();
        r.asset = query.value(4).toString();
        r.location = query.value(5).toString();
        r.description = query.value(6).toString();
        index.insert(query.value(0).toLongLong(), records->size());
        records->append(r);
    }
    query.finish();
    // With no logger selected there is nothing to complete, and that is still a success. Callers
    // that need one record must therefore test for emptiness themselves.
    if (records->isEmpty())
        return true;
    // The latest certificate of each: the last one read in the order of date and of adding.
    if (!db.run(query,
                QStringLiteral("SELECT c.logger_id, %1 FROM calibration c JOIN logger l ON l.id = c.logger_id%2"
                               " ORDER BY c.logger_id, c.calibrated_on, c.id")
                    .arg(CertificateColumns, where),
                values))
        return false;
    // Each row overwrites the one before it of the same logger, so the last in date order remains.
    // If certificate 4 is dated 2023-05-01 and certificate 9 is dated 2022-05-01, 9 is read first
    // and 4 stays, although 9 was added later. On equal dates the higher id wins.
    while (query.next()) {
        const auto at = index.constFind(query.value(0).toLongLong());
        if (at != index.constEnd())
            (*records)[*at].lastCalibration = certificateFromQuery(query, 1);
    }
    query.finish();
    // The offsets of each logger's latest download that read them.
    if (!db.run(query,
                QStringLiteral("SELECT d.logger_id, d.temperature_offset, d.humidity_offset"
                               " FROM download d JOIN logger l ON l.id = d.logger_id"
                               " WHERE d.temperature_offset IS NOT NULL%1 ORDER BY d.logger_id, d.id")
                    .arg(andWhere),
                values))
        return false;
    // Overwrites in the same way, here by download id. Downloads without a temperature offset are
    // filtered out in the SQL, so a later one of these does not erase the offsets of an earlier
    // one.
    while (query.next()) {
        const auto at = index.constFind(query.value(0).toLongLong());
        if (at != index.constEnd())
            (*records)[*at].offsets = CalibrationOffsets{query.value(1).toFloat(), query.value(2).toFloat()};
    }
    return true;
}

} // namespace

// Begins the transaction in the caller's optional, so that it outlives this call and covers the
// caller's own writes as well; the caller has to commit it. Returns the logger's id, adding the
// logger when the lookup finds none, or 0 with *error set.
qint64 Archive::registeredLogger(std::optional<ArchiveTransaction> &transaction, const RangeQuery &request,
                                 ArchiveError *error)
{
    if (!m_connection->ensureOpen(error))
        return 0;
    transaction.emplace(*m_connection);
    if (!transaction->began()) {
        *error = m_connection->describe(QStringLiteral("write"));
        return 0;
    }
    const qint64 id = loggerId(request, error, true);
    // Only a plain "no such logger" leads on to adding one, and only when the request names a
    // model, since a logger is registered with its model. An ambiguous or failed lookup goes back
    // to the caller as it is.
    if (id != 0 || error->kind != ArchiveError::Kind::NoLogger || request.model == 0)
        return id;
    qint64 added = 0;
    // A null site in the request is registered as the empty site. After success *error still holds
    // the NoLogger of the lookup and has to be reset, because setInstrument and addCalibration
    // return that same object as their result.
    if (!lockLogger(*m_connection, request.site.isNull() ? QStringLiteral("") : request.site, request.model,
                    archivedLoggerName(request.loggerName), &added)) {
        *error = m_connection->describe(QStringLiteral("write"));
        return 0;
    }
    *error = ArchiveError();
    return added;
}

// Finds the id first and then reads the one record through readInstruments, so a single logger and
// the whole list are put together by the same code. Unlike registeredLogger it opens no
// transaction and leaves an unknown logger as an error.
ArchivedInstrument Archive::instrument(const RangeQuery &request)
{
    ArchivedInstrument result;
    if (!m_connection->ensureOpen(&result.error))
        return result;
    const qint64 logger = loggerId(request, &result.error);
    if (logger == 0)
        return result;
    QVector<InstrumentRecord> records;
    // readInstruments succeeds with no rows too, so emptiness is tested before first(), which
    // needs an element.
    if (!readInstruments(*m_connection, QStringLiteral("l.id = ?"), {logger}, &records) || records.isEmpty()) {
        result.error = m_connection->describe(QStringLiteral("read"));
        return result;
    }
    result.record = records.first();
    return result;
}

// A null site and an empty one differ: null lists the loggers of every site, while an empty string
// lists only those whose site is empty.
ArchiveList<InstrumentRecord> Archive::instruments(const QString &site)
{
    ArchiveList<InstrumentRecord> list;
    if (!m_connection->ensureOpen(&list.error))
        return list;
    QVector<InstrumentRecord> records;
    const bool ok = site.isNull() ? readInstruments(*m_connection, QString(), {}, &records)
                                  : readInstruments(*m_connection, QStringLiteral("l.site = ?"), {site}, &records);
    if (!ok) {
        list.error = m_connection->describe(QStringLiteral("read"));
        return list;
    }
    list.items = records;
    return list;
}

// Reads the present record, lays the change over it and writes the whole row again, all in one
// transaction with the audit event. When nothing differs it still commits, which keeps a logger
// that registeredLogger has just added.
ArchiveError Archive::setInstrument(const RangeQuery &request, const InstrumentChange &change)
{
    ArchiveConnection &db = *m_connection;
    ArchiveError error;
    std::optional<ArchiveTransaction> transaction;
    const qint64 logger = registeredLogger(transaction, request, &error);
    if (logger == 0)
        return error;
    QVector<InstrumentRecord> records;
    if (!readInstruments(db, QStringLiteral("l.id = ?"), {logger}, &records) || records.isEmpty())
        return db.describe(QStringLiteral("read"));
    const InstrumentRecord before = records.first();
    InstrumentRecord after = before;
    // A field that is not set in the change keeps its old text; one that is set to an empty text
    // clears it. With location "Lab 2" before, no value leaves "Lab 2" and an empty value leaves
    // nothing.
    after.asset = change.asset.value_or(before.asset);
    after.location = change.location.value_or(before.location);
    after.description = change.description.value_or(before.description);
    // The same texts again change nothing, and make no event.
    if (after.asset == before.asset && after.location == before.location && after.description == before.description)
        return transaction->commit() ? error : db.describe(QStringLiteral("write"));
    // Empty texts are bound as such, never as NULL.
    if (!db.run(QStringLiteral("DELETE FROM instrument WHERE logger_id = ?"), {logger})
        || !db.run(
            QStringLiteral("INSERT INTO instrument (logger_id, asset, location, description) VALUES (?, ?, ?, ?)"),
            {logger, after.asset + QStringLiteral(""), after.location + QStringLiteral(""),
             after.description + QStringLiteral("")}))
        return db.describe(QStringLiteral("write"));
    // The event carries the old texts beside the new ones, so the trail alone shows what was
    // replaced. JSON numbers are doubles, hence the cast of the id, which stays exact up to 2^53.
    const QJsonObject details{
        {"logger", after.loggerName},
        {"site", after.site},
        {"model", after.model},
        {"logger_id", double(logger)},
        {"asset", after.asset},
        {"location", after.location},
        {"description", after.description},
        {"before",
         QJsonObject{{"asset", before.asset}, {"location", before.location}, {"description", before.description}}}};
    // The event is appended before the commit and in the same transaction, so the change and its
    // event are kept together or not at all.
    if (!appendAuditEvent(db, AuditKind::Instrument, details) || !transaction->commit())
        return db.describe(QStringLiteral("write"));
    return error;
}

// Checks everything that needs no database first, then writes the certificate, its file and the
// audit event in one transaction. A refused date or an unreadable file thus never leaves a newly
// registered logger behind.
ArchiveError Archive::addCalibration(const RangeQuery &request, const CalibrationCertificate &certificate,
                                     const QString &filePath, qint64 *id)
{
    ArchiveConnection &db = *m_connection;
    ArchiveError error;
    if (!certificate.date.isValid() || !certificate.due.isValid())
        return ArchiveError::other(QStringLiteral("a calibration needs its date and its due date"));
    // The same day is allowed: calibrated on 2024-05-10 and due on 2024-05-10 passes, due on
    // 2024-05-09 is refused.
    if (certificate.due < certificate.date)
        return ArchiveError::other(
            QStringLiteral("the due date %1 is before the calibration date %2")
                .arg(certificate.due.toString(Qt::ISODate), certificate.date.toString(Qt::ISODate)));
    // The file is read whole before the archive is touched, and only up to its bound.
    QByteArray content;
    // Stays empty when no path is given. From here on the empty name, not the empty content, means
    // "no file", so a file of zero bytes is still registered with its name, hash and size.
    QString fileName;
    if (!filePath.isEmpty()) {
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly))
            return ArchiveError::other(QStringLiteral("cannot read %1: %2").arg(filePath, file.errorString()));
        // One byte more than the bound is asked for. A file of exactly the bound comes back at
        // that size and passes; any larger one comes back one byte over and is refused without
        // reading the rest of it.
        content = file.read(MaxCertificateFileBytes + 1);
        if (content.size() > MaxCertificateFileBytes)
            return ArchiveError::other(QStringLiteral("%1 is larger than %2 MiB, the most a certificate's file may be")
                                           .arg(filePath, QString::number(MaxCertificateFileBytes / (1024 * 1024))));
        // A read that fails midway returns what it had so far. Without this test that part would
        // be hashed and stored as if it were the whole file.
        if (file.error() != QFileDevice::NoError)
            return ArchiveError::other(QStringLiteral("cannot read %1: %2").arg(filePath, file.errorString()));
        // Only the last part of the path is kept: certs/2024/a.pdf is stored as a.pdf.
        fileName = QFileInfo(filePath).fileName();
    }
    std::optional<ArchiveTransaction> transaction;
    const qint64 logger = registeredLogger(transaction, request, &error);
    if (logger == 0)
        return error;
    // The hash is stored with the certificate and in the audit event; calibrationFile and
    // verifyCertificates check the content against it later.
    const QString sha256 = fileName.isEmpty() ? QString() : sha256Of(content);
    const qint64 added = currentPcTime().toSecsSinceEpoch();
    QSqlQuery query = db.newQuery();
    // The texts are bound as empty strings and not as NULL, because copyInstrumentRegister looks
    // for the same certificate with "=", which is never true for NULL. The three file columns are
    // NULL together when there is no file. RETURNING gives the new id from the insert itself.
    if (!db.run(query,
                QStringLiteral("INSERT INTO calibration (logger_id, calibrated_on, due_on, laboratory, certificate,"
                               " uncertainty, file_name, file_sha256, file_size, added_at)"
                               " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"),
                {logger, certificate.date.toString(Qt::ISODate), certificate.due.toString(Qt::ISODate),
                 certificate.laboratory + QStringLiteral(""), certificate.number + QStringLiteral(""),
                 certificate.uncertainty + QStringLiteral(""), nullableText(fileName), nullableText(sha256),
                 fileName.isEmpty() ? QVariant(QMetaType(QMetaType::LongLong)) : QVariant(qint64(content.size())),
                 added})
        || !query.next())
        return db.describe(QStringLiteral("write"));
    const qint64 certificateId = query.value(0).toLongLong();
    // The insert stays active while its returned row is being read, so it is ended before the
    // further statements and the commit.
    query.finish();
    // The content has a table of its own, so the lists of certificates can be read without loading
    // any files.
    if (!fileName.isEmpty()
        && !db.run(QStringLiteral("INSERT INTO calibration_file (calibration_id, content) VALUES (?, ?)"),
                   {certificateId, content}))
        return db.describe(QStringLiteral("write"));
    // Read back so that the event names the logger as it is stored, since the request may have
    // left parts of that out.
    QVector<InstrumentRecord> records;
    if (!readInstruments(db, QStringLiteral("l.id = ?"), {logger}, &records) || records.isEmpty())
        return db.describe(QStringLiteral("read"));
    const InstrumentRecord &record = records.first();
    // verifyCertificates reads these keys by name and compares their values with the row. Renaming
    // a key here, or writing a value in another form, would make it report certificates that
    // nobody changed.
    QJsonObject details{{"logger", record.loggerName},
                        {"site", record.site},
                        {"model", record.model},
                        {"logger_id", double(logger)},
                        {"certificate_id", double(certificateId)},
                        {"date", certificate.date.toString(Qt::ISODate)},
                        {"due", certificate.due.toString(Qt::ISODate)},
                        {"laboratory", certificate.laboratory},
                        {"certificate", certificate.number},
                        {"uncertainty", certificate.uncertainty}};
    // Without a file the keys are left out. verifyCertificates reads a missing file_sha256 as an
    // empty text, which equals the empty hash of such a row.
    if (!fileName.isEmpty()) {
        details.insert(QStringLiteral("file_name"), fileName);
        details.insert(QStringLiteral("file_sha256"), sha256);
        details.insert(QStringLiteral("file_size"), double(content.size()));
    }
    if (!appendAuditEvent(db, AuditKind::Calibration, details) || !transaction->commit())
        return db.describe(QStringLiteral("write"));
    // Set only after the commit, so the caller never holds the id of a certificate that was not
    // kept. A null pointer means the id is not wanted.
    if (id)
        *id = certificateId;
    return error;
}

ArchiveList<CalibrationCertificate> Archive::calibrations(const QString &site)
{
    ArchiveConnection &db = *m_connection;
    ArchiveList<CalibrationCertificate> list;
    if (!db.ensureOpen(&list.error))
        return list;
    QSqlQuery query = db.newQuery();
    // The WHERE and its bound value depend on the same test of site, so placeholders and values
    // always agree in number. Within a logger the certificates come oldest first.
    const QString sql = QStringLiteral("SELECT %1 FROM calibration c JOIN logger l ON l.id = c.logger_id%2"
                                       " ORDER BY l.site, l.name, l.model, c.calibrated_on, c.id")
                            .arg(CertificateColumns, site.isNull() ? QString() : QStringLiteral(" WHERE l.site = ?"));
    if (!db.run(query, sql, site.isNull() ? QVariantList() : QVariantList{site})) {
        list.error = db.describe(QStringLiteral("read"));
        return list;
    }
    while (query.next())
        list.items.append(certificateFromQuery(query));
    return list;
}

// Hands out a file only after its content has been hashed again and matched. *content and
// *certificate are left untouched on every failure; content must not be null, certificate may be.
ArchiveError Archive::calibrationFile(qint64 id, QByteArray *content, CalibrationCertificate *certificate)
{
    ArchiveConnection &db = *m_connection;
    ArchiveError error;
    if (!db.ensureOpen(&error))
        return error;
    QSqlQuery query = db.newQuery();
    // The LEFT JOIN returns the certificate even when its content row is gone. That keeps three
    // cases apart: no such certificate, one registered without a file, and one whose file is
    // missing.
    if (!db.run(query,
                QStringLiteral("SELECT %1, f.content FROM calibration c JOIN logger l ON l.id = c.logger_id"
                               " LEFT JOIN calibration_file f ON f.calibration_id = c.id WHERE c.id = ?")
                    .arg(CertificateColumns),
                {id}))
        return db.describe(QStringLiteral("read"));
    if (!query.next())
        return ArchiveError::other(
            QStringLiteral("the archive %1 has no certificate #%2").arg(displayName(), QString::number(id)));
    const CalibrationCertificate found = certificateFromQuery(query);
    if (found.fileName.isEmpty())
        return ArchiveError::other(QStringLiteral("certificate #%1 was registered without a file").arg(id));
    const QByteArray bytes = query.value(13).toByteArray();
    // The test for NULL is needed beside the hash: missing content reads as zero bytes, whose hash
    // would match that of a certificate registered with an empty file.
    if (query.value(13).isNull() || sha256Of(bytes) != found.fileSha256)
        return ArchiveError::other(
            QStringLiteral("the file of certificate #%1 in the archive %2 no longer matches its SHA-256 %3")
                .arg(QString::number(id), displayName(), found.fileSha256));
    *content = bytes;
    if (certificate)
        *certificate = found;
    return error;
}

// Reads each part of the source wholly into memory before writing it to the target. *sourceFailed
// is set to true ahead of each read and to false ahead of the writes, so every plain "return
// false" already names the right side; a new step has to keep to this.
bool copyInstrumentRegister(ArchiveConnection &source, ArchiveConnection &target, qint64 sourceLogger,
                            qint64 targetLogger, bool *sourceFailed, qint64 *certificates)
{
    *certificates = 0;
    *sourceFailed = true;
    QSqlQuery query = source.newQuery();
    if (!source.run(query, QStringLiteral("SELECT asset, location, description FROM instrument WHERE logger_id = ?"),
                    {sourceLogger}))
        return false;
    // Remains unset when the source has no instrument row, and the target's own row is then left
    // alone.
    std::optional<QVariantList> instrument;
    if (query.next())
        instrument = QVariantList{targetLogger, query.value(0).toString() + QStringLiteral(""),
                                  query.value(1).toString() + QStringLiteral(""),
                                  query.value(2).toString() + QStringLiteral("")};
    query.finish();
    *sourceFailed = false;
    if (instrument
        && (!target.run(QStringLiteral("DELETE FROM instrument WHERE logger_id = ?"), {targetLogger})
            || !target.run(QStringLiteral("INSERT INTO instrument (logger_id, asset, location, description)"
                                          " VALUES (?, ?, ?, ?)"),
                           *instrument)))
        return false;

    *sourceFailed = true;
    // In the order of ids, so that the copies get their new ids in the same order. readInstruments
    // decides by id between certificates of the same date.
    if (!source.run(query,
                    QStringLiteral("SELECT c.calibrated_on, c.due_on, c.laboratory, c.certificate, c.uncertainty,"
                                   " c.file_name, c.file_sha256, c.file_size, c.added_at, f.content"
                                   " FROM calibration c LEFT JOIN calibration_file f ON f.calibration_id = c.id"
                                   " WHERE c.logger_id = ? ORDER BY c.id"),
                    {sourceLogger}))
        return false;
    // rows and contents run in parallel: contents.at(i) is the file of rows.at(i). They stay apart
    // because the content goes into another table.
    QVector<QVariantList> rows;
    QVector<QVariant> contents;
    while (query.next()) {
        // The row follows the INSERT below: 0 is the target's logger, 1 to 5 the dates and texts,
        // 6 the file name, 7 its SHA-256, 8 its size and 9 the time of adding, which is carried
        // over from the source. The lookup for duplicates picks from it by these positions.
        QVariantList row{targetLogger};
        for (int column = 0; column < 5; ++column)
            row << query.value(column).toString() + QStringLiteral("");
        row << nullableText(query.value(5).toString()) << nullableText(query.value(6).toString())
            << (query.value(7).isNull() ? QVariant(QMetaType(QMetaType::LongLong))
                                        : QVariant(query.value(7).toLongLong()))
            << query.value(8).toLongLong();
        rows.append(row);
        contents.append(query.value(9).isNull() ? QVariant() : QVariant(query.value(9).toByteArray()));
    }
    query.finish();
    *sourceFailed = false;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QVariantList &row = rows.at(i);
        // The same certificate copied before, or added to both, is there already.
        QSqlQuery found = target.newQuery();
        // Dates, texts and hash decide what is the same certificate; file name, size and time of
        // adding do not. COALESCE turns a missing hash into '', and the bound value is made '' as
        // well. Without that, certificates without a file would never match and would be added
        // again by each copy.
        if (!target.run(found,
                        QStringLiteral("SELECT 1 FROM calibration WHERE logger_id = ? AND calibrated_on = ?"
                                       " AND due_on = ? AND laboratory = ? AND certificate = ? AND uncertainty = ?"
                                       " AND COALESCE(file_sha256, '') = ?"),
                        {targetLogger, row.at(1), row.at(2), row.at(3), row.at(4), row.at(5),
                         row.at(7).toString() + QStringLiteral("")}))
            return false;
        const bool there = found.next();
        found.finish();
        if (there)
            continue;
        QSqlQuery insert = target.newQuery();
        if (!target.run(insert,
                        QStringLiteral("INSERT INTO calibration (logger_id, calibrated_on, due_on, laboratory,"
                                       " certificate, uncertainty, file_name, file_sha256, file_size, added_at)"
                                       " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"),
                        row)
            || !insert.next())
            return false;
        const qint64 id = insert.value(0).toLongLong();
        insert.finish();
        // A null content, for a certificate without a file, adds no row of content.
        if (!contents.at(i).isNull()
            && !target.run(QStringLiteral("INSERT INTO calibration_file (calibration_id, content) VALUES (?, ?)"),
                           {id, contents.at(i)}))
            return false;
        // Counts only what was added: of five certificates with two already in the target, the
        // result is 3.
        ++*certificates;
    }
    return true;
}

// Works in two passes: first each stored file against the hash in its row, then each row against
// the audit event of its adding. A result of true means only that both could be read; what they
// found is in the breaks.
bool verifyCertificates(ArchiveConnection &db, const QString &loggerName, const QString &site,
                        ArchiveVerification *verification)
{
    // A null name or site matches all, an empty one only the empty. The same test is applied to
    // rows and to events, so both passes look at the same choice of loggers.
    const auto chosen = [&](const QString &name, const QString &itsSite) {
        return (loggerName.isNull() || name == loggerName) && (site.isNull() || itsSite == site);
    };
    QSqlQuery query = db.newQuery();
    if (!db.run(query, QStringLiteral("SELECT %1, f.content FROM calibration c JOIN logger l ON l.id = c.logger_id"
                                      " LEFT JOIN calibration_file f ON f.calibration_id = c.id ORDER BY c.id")
                           .arg(CertificateColumns)))
        return false;
    // The chosen certificates by id, for the second pass. Those without a file are put in too,
    // before the loop skips the check of their content.
    QHash<qint64, CalibrationCertificate> kept;
    while (query.next()) {
        const CalibrationCertificate c = certificateFromQuery(query);
        if (!chosen(c.loggerName, c.site))
            continue;
        kept.insert(c.id, c);
        if (c.fileName.isEmpty())
            continue;
        if (query.value(13).isNull())
            verification->breaks << QStringLiteral("the file of certificate #%1 removed").arg(c.id);
        else if (sha256Of(query.value(13).toByteArray()) != c.fileSha256)
            verification->breaks << QStringLiteral("the file of certificate #%1 changed").arg(c.id);
    }
    query.finish();
    const ArchiveList<AuditEvent> trail = readAuditTrail(db);
    if (!trail.ok()) {
        // Hands the trail's error to the connection, where the caller looks for it just as after a
        // failed query.
        db.setFailure(trail.error);
        return false;
    }
    for (const AuditEvent &event : trail.items) {
        if (event.kind != AuditKind::Calibration)
            continue;
        const QJsonObject d = QJsonDocument::fromJson(event.details.toUtf8()).object();
        if (!chosen(d.value(QStringLiteral("logger")).toString(), d.value(QStringLiteral("site")).toString()))
            continue;
        const qint64 id = qint64(d.value(QStringLiteral("certificate_id")).toDouble());
        const auto at = kept.constFind(id);
        // The event tells that the certificate once existed, so a missing row is a removal. For
        // certificate 7 and event 12 the break reads "certificate #7 removed after event #12".
        if (at == kept.constEnd()) {
            verification->breaks
                << QStringLiteral("certificate #%1 removed after event #%2").arg(id).arg(event.sequence);
            continue;
        }
        const CalibrationCertificate &c = *at;
        // Compared in the form in which addCalibration wrote the event, with dates as ISO text.
        // The hash belongs here as well: if content and hash were replaced together, the first
        // pass would find them in agreement, and only the event still holds the old hash.
        if (c.date.toString(Qt::ISODate) != d.value(QStringLiteral("date")).toString()
            || c.due.toString(Qt::ISODate) != d.value(QStringLiteral("due")).toString()
            || c.laboratory != d.value(QStringLiteral("laboratory")).toString()
            || c.number != d.value(QStringLiteral("certificate")).toString()
            || c.uncertainty != d.value(QStringLiteral("uncertainty")).toString()
            || c.fileSha256 != d.value(QStringLiteral("file_sha256")).toString())
            verification->breaks
                << QStringLiteral("certificate #%1 changed after event #%2").arg(id).arg(event.sequence);
    }
    return true;
}
