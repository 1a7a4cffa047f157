#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

#include "config/configuration.h"
#include "data/datafile.h"
#include "data/instrument.h"
#include "data/loggeddata.h"
#include "data/profiles.h"

// Values that go into the archive and come out of it. Temperatures and dew points are in °C,
// humidities in %RH, whatever unit a file used; missingValue stands for a value the archive
// holds as NULL. Time stamps are the logger's wall clock, held in UTC as the data set holds them;
// each sample also has its instant, from the clock offset of the download that brought it.

// The logger's clock read beside the PC's at the end of a download.
struct ClockReading
{
    QDateTime loggerTime; // the logger's wall clock, as a data set holds it
    QDateTime pcTime; // the PC's clock at the same moment (any zone: the instant counts)
    bool isValid() const { return loggerTime.isValid() && pcTime.isValid(); }
};

// Where a download came from.
enum class ProvenanceKind {
    WindowDownload, // the window downloaded the logger
    CommandLineDownload, // datalogger-cli download
    LiveSamples, // real-time logging in the window
    File, // a data file imported by path
    Copy // another archive copied in (the original record's kind is kept where known)
};

struct Provenance
{
    ProvenanceKind kind = ProvenanceKind::File;
    QString filePath; // File: the path as given
    QString sha256; // File: the SHA-256 of the file's bytes, lower-case hex
    // Filled in by the library (the PC's host name, the user's login name) when left empty.
    QString hostName;
    QString userName;
    // The id an earlier import returned, to add these samples to that download's record rather
    // than make one of their own: live samples, archived every minute, make one record per session.
    // The other fields are then taken from that record. 0: a record of their own.
    qint64 continuesDownload = 0;
    // The logger's clock at the download; without one (a file, live samples) the samples' instants
    // take the PC zone's offset at the first sample.
    ClockReading clock;
    // The calibration offsets the logger applied to these samples, where the download read them
    // (°C, %RH); a file holds none.
    std::optional<CalibrationOffsets> calibration;
};

// What went wrong with an archive: a kind a program can act on, with what its sentence names.
// text() and commandLineText() are the one place its sentences are written.
struct ArchiveError
{
    enum class Kind {
        None,
        Off, // the location is "off": there is nothing to open
        Stopped, // the work on the archive was stopped (interrupt())
        NoDriver, // Qt's driver of the engine (detail) is not installed
        CannotCreate, // SQLite: the file (where) or a folder of it (folder) cannot be created
        ServerUnreachable, // PostgreSQL: cannot connect
        NewerSchema, // written by a newer version of this program (schema)
        Closed, // the connection was closed
        CannotOpen, // SQLite: the file cannot be opened
        ReadOnly, // SQLite: the file or its folder may not be written
        Corrupt, // SQLite: damaged, or not an archive
        DiskFull,
        Busy, // SQLite: another program's import held it too long
        NotFound, // PostgreSQL: no such database on the server
        PermissionDenied, // PostgreSQL: the role may not do this
        LoginRefused, // PostgreSQL: the server refused the login
        ConnectionLost, // PostgreSQL: the connection ended under way
        Unanswered, // PostgreSQL: no answer within the bound
        // The location's text (detail: an unknown parameter's name)
        NoLocation, // nothing given
        UnknownUrl, // a URL of another scheme
        UrlNoDatabase,
        UrlPassword, // a password in the URL (which is never repeated)
        UrlBadPort,
        UrlUnknownParameter,
        UrlNoServer,
        // A data file to import (path)
        FileTooLarge,
        FileOutOfMemory,
        FileUnreadable,
        NotADataFile, // an invalid logger type
        FileCorruptConfiguration,
        // The archive's content
        NoDownload, // no download (download) of the logger (logger, model) to add samples to
        NoLogger, // no logger (logger; of model when not 0)
        AmbiguousLogger, // loggers of that name of several models (models)
        LoggerVanished, // a logger's row went away during an import
        StatementMismatch, // a statement's placeholders do not match its values (a fault of the program)
        Failed, // anything else the database said
        Other // a failure in words of its own (message)
    };
    Kind kind = Kind::None;
    QString where; // the archive as a user is shown it
    QString action; // what was being done: "import into", "read", "copy into"
    QString detail; // the database's own words
    QString role; // PermissionDenied: the role refused
    int seconds = 0; // Unanswered: how long it was waited for
    int schema = 0; // NewerSchema: the archive's schema version
    QString folder; // CannotCreate: the folder that cannot be created (empty: the file)
    QString path; // a data file's path as given
    QString logger; // a logger's name (empty: the logger without a name)
    QString site; // its site (empty: none)
    int model = 0;
    qint64 download = 0;
    QString models; // AmbiguousLogger: "1, 2"
    qsizetype placeholders = 0; // StatementMismatch
    qsizetype values = 0;
    QString message; // Other: the whole sentence

    ArchiveError() = default;
    explicit ArchiveError(Kind of, const QString &where = QString()) : kind(of), where(where) {}
    // Other: a sentence of its own (an empty one is no error).
    static ArchiveError other(const QString &sentence);

    bool isError() const { return kind != Kind::None; }
    // The window's sentence, translated (context "MainWindow").
    QString text() const;
    // The command line's form: one lower-case clause without a full stop.
    QString commandLineText() const;
};

// What one import (or a copy) did, counted in samples. Every sample offered lands in exactly
// one of new, duplicates, filled, conflicts, or invalid.
struct ImportCounts
{
    qint64 newSamples = 0; // not in the archive before
    qint64 duplicates = 0; // already there with the same values (dropped)
    qint64 filled = 0; // there, and at least one empty value of it now filled
    qint64 conflicts = 0; // there with a different value in at least one channel (archived value kept)
    qint64 invalid = 0; // an invalid time stamp, which cannot be keyed (not stored)

    qint64 total() const { return newSamples + duplicates + filled + conflicts + invalid; }
    ImportCounts &operator+=(const ImportCounts &other);
};

enum class Channel { Temperature, Humidity, DewPoint };
// "temperature", "humidity", "dew point"
QString channelName(Channel channel);

// A value offered for a sample that the archive already held with another value.
struct SampleConflict
{
    qint64 id = 0;
    QString site;
    int model = 0;
    QString loggerName;
    QDateTime timeStamp;
    Channel channel = Channel::Temperature;
    float archivedValue = 0; // the value kept
    qint64 archivedDownloadId = 0; // the download that brought it
    float importedValue = 0; // the value refused
    qint64 importedDownloadId = 0; // the download that offered it
};

struct ImportResult
{
    ArchiveError error; // None on success; on failure nothing of the import was stored
    qint64 downloadId = 0;
    ImportCounts counts;
    QVector<SampleConflict> conflicts; // the conflicts of this import
    DataFileShortfall fileShortfall; // a file's import: what of the file was not read
    bool ok() const { return !error.isError(); }
};

// One row of the audit trail: its number, when (UTC, and the PC's local time with its offset),
// whose account (the operating system's user and host; on PostgreSQL the database role), what
// kind of event, its details (a JSON object's text) and its hash, which chains it to the one before.
struct AuditEvent
{
    qint64 sequence = 0;
    QString utcTime; // yyyy-MM-ddTHH:mm:ssZ
    QString localTime; // yyyy-MM-ddTHH:mm:ss+HH:MM
    QString userName;
    QString hostName;
    QString databaseRole; // empty on SQLite
    QString kind;
    QString details;
    QString hash;
};

// What a verification found: how many events and sealed samples it checked, and one sentence per
// break ("event #48 removed", "sample Freezer-003 2026-03-02 14:10:00 changed after download #12").
struct ArchiveVerification
{
    ArchiveError error; // None when the check ran
    qint64 events = 0;
    qint64 samples = 0;
    QStringList breaks;
    bool ok() const { return !error.isError(); }
    bool intact() const { return ok() && breaks.isEmpty(); }
};

// One logger in the archive. A logger is its site, its model and its device name; an empty name is
// a logger of its own per site and model.
struct ArchivedLogger
{
    QString site;
    int model = 0;
    QString name;
    QDateTime first; // first and last archived time stamp (invalid without samples)
    QDateTime last;
    qint64 samples = 0;
    qint64 downloads = 0;
    qint64 conflicts = 0;
};

// One import, as recorded.
struct DownloadRecord
{
    qint64 id = 0;
    QString site;
    int model = 0;
    QString loggerName;
    QDateTime importedAt; // the PC's clock when it was imported, in UTC
    Provenance provenance;
    Configuration configuration; // the logger's configuration at that time, unit flag included
    QDateTime first; // first and last time stamp offered (invalid when none)
    QDateTime last;
    ImportCounts counts;
    // The logger's clock minus UTC, in seconds: a sample's instant is its time stamp less this.
    qint64 clockOffset = 0;
    // Measured at the download: how far the clock has gone from the UTC offset it was set to (a
    // whole quarter of an hour, as zones are); false when the offset is the PC zone's.
    bool clockMeasured = false;
    qint64 clockDrift = 0;
};

// Which samples a range query takes. A name alone must name one logger; with two models under
// that name the model is needed. An invalid from or to leaves that end open; both are inclusive.
struct RangeQuery
{
    QString loggerName;
    int model = 0; // 0: any model
    QDateTime from;
    QDateTime to;
    QString site = QStringLiteral(""); // the logger's site
};

// A range of one logger's history, taken exactly as if a data file had been opened.
struct ArchivedRange
{
    ArchiveError error; // None on success (an empty range is a success with no samples)
    int model = 0;
    QString site;
    QString loggerName;
    LoggedData data; // with each sample's interval: that of the download that brought it
    // The configuration of the latest download that has samples in the range (or of the latest
    // download of the logger when none has); hasConfiguration is false only without downloads.
    Configuration configuration;
    bool hasConfiguration = false;
    bool ok() const { return !error.isError(); }
};

// A range as a data file of it would be opened: named as the archive knows its logger, whatever a
// download's page said; a range without a configuration takes its model's defaults.
DataFileContents rangeAsDataFile(const ArchivedRange &range);

template<typename T>
struct ArchiveList
{
    ArchiveError error; // None on success
    QVector<T> items;
    bool ok() const { return !error.isError(); }
};

// A profile as it is assigned to a logger: a built-in one by its name (content empty), a user's by
// its file's content (one profile or several), named by what the file holds.
struct ProfileAssignment
{
    QString name;
    QString content;
};

// One profile a logger is judged by, with the text it was read from (a built-in profile's name).
struct AssignedProfile
{
    Profile profile;
    QString text;
};

// What an instrument register change sets; a field left empty stays as it was.
struct InstrumentChange
{
    std::optional<QString> asset;
    std::optional<QString> location;
    std::optional<QString> description;
};

struct ArchivedInstrument
{
    ArchiveError error; // None on success
    InstrumentRecord record;
    bool ok() const { return !error.isError(); }
};

// The largest certificate file the archive keeps: a scanned certificate of a few pages.
constexpr qint64 MaxCertificateFileBytes = 16 * 1024 * 1024;
