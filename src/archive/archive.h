#pragma once

#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

#include "archive/archivelocation.h"
#include "archive/archivetypes.h"
#include "data/attestations.h"
#include "data/recordingsummary.h"
#include "data/samereading.h"

class ArchiveConnection;
class ArchiveTransaction;

// A report or export as the audit trail records it once it is written.
struct WrittenFile
{
    QString path; // read for its SHA-256; its file name is recorded
    QString loggerName;
    int model = 0;
    QString site;
    QDateTime first; // the first and last sample it covers, as the logger's clock read
    QDateTime last;
    SamplesRecord record;
    // first and last of these stamps (in order of time), skipping those that are not valid.
    void cover(const QVector<QDateTime> &timeStamps);
};

// An archive of every download: SQLite or PostgreSQL, one schema for both. Opening creates the
// schema when there is none and migrates an older one. Each object owns its own database
// connection, so an archive is used by the thread that opened it; a worker thread opens its own.
// Nothing throws: every operation reports failure as an ArchiveError, a kind with its sentences.
class Archive
{
public:
    // Opens (and for SQLite creates, with its folder, mode 0700, and the file, mode 0600) the
    // archive at location. Null with *error set when it cannot be opened; an "off" location is
    // an error too, since there is nothing to open.
    static std::unique_ptr<Archive> open(const ArchiveLocation &location, ArchiveError *error);
    // The same with the error as the window's sentence.
    static std::unique_ptr<Archive> open(const ArchiveLocation &location, QString *error);
    ~Archive();
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;

    // Closes the connection; every later call fails with a message.
    void close();
    bool isOpen() const;
    // The one call that may come from another thread than the archive's: a statement waiting on a
    // server now fails at once, and so does every later one (for a program that is closing).
    void interrupt();

    ArchiveEngine engine() const;
    // The location as a user is shown it (a URL without a password).
    QString displayName() const;
    // The site that imports file their loggers under ("" by default: a PC's own archive). Two sites'
    // loggers of one name are two loggers.
    void setSite(const QString &site);
    QString site() const;
    // The schema version the archive is at.
    int schemaVersion() const;

    // One download into the archive, in one transaction: nothing of it is stored when it fails.
    // model and deviceName identify the logger; configuration is the logger's at that time (its
    // fahrenheit flag is recorded, the samples are in °C and %RH as the data set holds them).
    ImportResult importDataSet(int model, const QString &deviceName, const LoggedData &data,
                               const Configuration &configuration, const Provenance &provenance);
    // Reads the data file at path and imports it with its path and SHA-256 (kind File). A file
    // that cannot be read or is not a data file gives an error and imports nothing.
    ImportResult importDataFile(const QString &path);

    // Every logger of every site, from the summaries the imports keep.
    ArchiveList<ArchivedLogger> loggers();
    // Every download, oldest first; only those of loggers with this name when it is not null
    // (an empty, non-null name selects the loggers without a name), and of this site when it is
    // not null.
    ArchiveList<DownloadRecord> downloads(const QString &loggerName = QString(), const QString &site = QString());
    ArchiveList<SampleConflict> conflicts(const QString &loggerName = QString(), const QString &site = QString());

    ArchivedRange range(const RangeQuery &query);

    // Recomputes the audit trail's chain and every sample its events sealed; the samples only of
    // loggers of this name and site when they are not null.
    ArchiveVerification verify(const QString &loggerName = QString(), const QString &site = QString());
    // The audit trail, oldest event first.
    ArchiveList<AuditEvent> auditTrail();
    // The trail's latest event (sequence 0 when there is none): what a report of the archive is made from.
    ArchiveList<AuditEvent> latestAuditEvent();
    // The event that recorded a download (sequence 0 when there is none).
    ArchiveList<AuditEvent> downloadEvent(qint64 downloadId);
    // One event of kind with details, in a transaction of its own (a report or export written, a configure).
    ArchiveError recordEvent(const QString &kind, const QJsonObject &details);
    // A report (AuditKind::ReportWritten) or export written: its file's SHA-256, name, logger,
    // range, samples and the event it was made from.
    ArchiveError recordWrittenFile(const QString &kind, const WrittenFile &file);
    // The same of one file of several loggers (a mapping report), each one's range and samples in
    // `loggers` (their paths unused), made from the first one's event. Of one logger it is
    // recorded as above; of several, their ranges go in a list under "loggers".
    ArchiveError recordWrittenFile(const QString &kind, const QString &path, const QVector<WrittenFile> &loggers);
    // The profiles assigned to the logger of query (its name, model and site; the range is not
    // used), in the order given; none is no error.
    ArchiveList<ProfileAssignment> profileAssignments(const RangeQuery &query);
    // The same, each parsed: a file's content may give several profiles, each with that content
    // as its text. An assignment that no longer reads (a built-in name this program does not
    // know) is an error naming it.
    ArchiveList<AssignedProfile> assignedProfiles(const RangeQuery &query);
    // Replaces the logger's assignment with profiles (none: clears it), in one transaction. Each
    // is checked first: a built-in name, or content that reads as profiles.
    ArchiveError assignProfiles(const RangeQuery &query, const QVector<ProfileAssignment> &profiles);

    // The instrument register of the logger of query (its name, model and site): its asset
    // number, location, description, latest calibration and offsets; a logger never registered
    // has empty texts, which is no error.
    ArchivedInstrument instrument(const RangeQuery &query);
    // The same of every logger, of this site when it is not null, in the order of loggers().
    ArchiveList<InstrumentRecord> instruments(const QString &site = QString());
    // Sets what change names of the logger's register, in one transaction with its audit event. A
    // logger the archive does not know yet is added when query names its model.
    ArchiveError setInstrument(const RangeQuery &query, const InstrumentChange &change);
    // Adds a calibration certificate of the logger, with the file at filePath (none when empty),
    // whose bytes and SHA-256 the archive keeps; a file larger than MaxCertificateFileBytes is
    // refused. The certificate's new id in *id.
    ArchiveError addCalibration(const RangeQuery &query, const CalibrationCertificate &certificate,
                                const QString &filePath, qint64 *id = nullptr);
    // Every certificate, of this site when it is not null, by logger and then by date.
    ArchiveList<CalibrationCertificate> calibrations(const QString &site = QString());
    // The file kept with certificate id; an error when there is none or its bytes no longer match
    // their SHA-256.
    ArchiveError calibrationFile(qint64 id, QByteArray *content, CalibrationCertificate *certificate = nullptr);
    // Signs the samples of query (its logger and range) with meaning, one of SignatureMeanings, as an
    // audit-trail event with their digest; printedName empty: the account's full name. The
    // signature as recorded, or *error set (a range without samples is one).
    RangeSignature sign(const RangeQuery &query, const QString &meaning, const QString &comment,
                        const QString &printedName, ArchiveError *error);
    // Records why the excursion that holds `at` (the logger's time) happened: an excursion beyond an
    // alarm limit of the logger's configuration, as the statistics find it, on any channel. A
    // comment is required; *error set when there is none or `at` is in no excursion.
    ExcursionAcknowledgement acknowledge(const RangeQuery &logger, const QDateTime &at, const QString &comment,
                                         const QString &printedName, ArchiveError *error);
    // The signatures and acknowledgements of the logger of query that reach into its range, each
    // signature checked against its samples as they are now, and its downloads in the range at
    // which the clock had drifted more than NotableClockDriftSeconds since it was set.
    RangeAttestations attestations(const RangeQuery &query, ArchiveError *error);

    // Merges every logger, download, sample and conflict of this archive into target, under
    // the merge rules, in one transaction of target, each logger in its own site and each sample
    // with its instant. Copying the same archive again adds nothing.
    ImportResult copyInto(Archive &target);

private:
    explicit Archive(std::unique_ptr<ArchiveConnection> connection);
    // importDataSet() of values read from a file that printed them as printed says.
    ImportResult importSamples(int model, const QString &deviceName, const LoggedData &data,
                               const Configuration &configuration, const Provenance &provenance,
                               const ChannelPrecisions &printed);
    // The id of the logger query names; 0 with *error set when there is none or several. Locked
    // for the transaction when asked, so that two writers of its rows take turns.
    qint64 loggerId(const RangeQuery &query, ArchiveError *error, bool lock = false, int *model = nullptr);
    // A change of the instrument register begins here: the connection opened, transaction begun on
    // it, then loggerId(), locked, and for a query that names a model the logger added when it is
    // new. 0 with *error set when any of it fails.
    qint64 registeredLogger(std::optional<ArchiveTransaction> &transaction, const RangeQuery &query,
                            ArchiveError *error);
    std::unique_ptr<ArchiveConnection> m_connection;
    QString m_site;
};
