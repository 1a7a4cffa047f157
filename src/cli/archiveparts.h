#pragma once

#include <QCommandLineOption>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include "archive/archive.h"
#include "cli/commandline.h"
#include "data/datafile.h"

class QCommandLineParser;
class QJsonObject;
struct RecordingSummary;

// What the commands that use the archive share: which archive, which logger and range.
namespace CommandLine {

// --archive PATH|URL.
QCommandLineOption archiveOption();
// --archive, --site NAME, --logger NAME and --model N: the options of a command about one logger.
QList<QCommandLineOption> loggerOptions();

// The archive a command uses: --archive, else DATALOGGER_ARCHIVE, else the default. False with
// a usage message when the text names no archive one can open; an "off" location is returned.
bool resolveArchive(const QCommandLineParser &parser, const Environment &env, ArchiveLocation &location,
                    QString &error);
// Opens it; null after one line on standard error (an archive that is off included).
std::unique_ptr<Archive> openArchive(const ArchiveLocation &location, Environment &env);
// As openArchive for a command that only reads: an archive that is not there is not created but
// reported ("no archive at PATH").
std::unique_ptr<Archive> openArchiveToRead(const ArchiveLocation &location, Environment &env);
// The archive the options name, opened (created only when the command writes); null with `code`
// set (a usage error of command, or a failure already reported) when there is none to use.
std::unique_ptr<Archive> openNamedArchive(const QCommandLineParser &parser, const QString &command, Environment &env,
                                          int &code, bool writes = false);

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" as the logger's clock reads; a date alone is the first
// second of that day, or its last when endOfDay. None when the text is neither.
std::optional<QDateTime> parseRangeTime(const QString &text, bool endOfDay);

// Whether writing `path` would replace the SQLite file of the archive at location (or that file
// under another name), which no output may do.
bool isArchiveFile(const QString &path, const ArchiveLocation &location);
// Whether two locations are one archive.
bool sameArchive(const ArchiveLocation &a, const ArchiveLocation &b);

// --site NAME.
QCommandLineOption siteOption();
// The site the options name: --site, else DATALOGGER_SITE, else null (none named).
QString siteOf(const QCommandLineParser &parser, const Environment &env);

// --logger NAME, --model N, --from T, --to T, --site NAME and --archive: one logger's history as a
// source.
QList<QCommandLineOption> archiveSourceOptions();

struct ArchiveSource
{
    bool requested = false; // --logger was given
    RangeQuery query;
    ArchiveLocation location;
};

// The source the options name; false with a usage message. --model, --from and --to without
// --logger are usage errors too.
bool readArchiveSource(const QCommandLineParser &parser, const Environment &env, ArchiveSource &source, QString &error);
// --model N alone (1, 2 or 3), 0 when not given; false with a usage message.
bool readModelOption(const QCommandLineParser &parser, int &model, QString &error);
// --logger NAME, --site NAME and --model N as the logger's name, site and model of query; false
// with a usage message.
bool readLogger(const QCommandLineParser &parser, const Environment &env, RangeQuery &query, QString &error);
// --from T and --to T as the logger's clock reads them, each left as it is when not given; false
// with a usage message, --from after --to included.
bool readRangeOptions(const QCommandLineParser &parser, QDateTime &from, QDateTime &to, QString &error);

// The range as a data file's contents: the samples, the model, and the configuration of the
// latest download in it, its device name the logger's. False after one line on standard error.
// With madeFrom, the trail's latest event as the range is read: what a report of it is made from.
bool loadArchivedRange(const ArchiveSource &source, Environment &env, DataFileContents &contents,
                       AuditEvent *madeFrom = nullptr);
// The instrument register's entry of the source's logger, for a report. False after one line on
// standard error.
bool loadArchivedInstrument(const ArchiveSource &source, Environment &env, InstrumentRecord &record);

// Records a report or export of source's range, written to path, in its archive (kind: AuditKind::…).
// False when recorded; true after one line on standard error.
bool recordWritten(const ArchiveSource &source, const QString &kind, const QString &path,
                   const DataFileContents &contents, const SamplesRecord &record, Environment &env);

// The last step of `download`: the samples into the archive, after the data file was written to
// `written` ("-": standard output). Success, or Failure after one line on standard error.
// The samples go in under site, with the logger's clock as read at the end of the download.
// calibration: the offsets the samples were decoded with, when they were read.
int archiveDownload(const ArchiveLocation &location, const QString &site, int model, const Configuration &configuration,
                    const LoggedData &data, const ClockReading &clock, const QString &written, bool quiet, bool tell,
                    Environment &env, const std::optional<CalibrationOffsets> &calibration = std::nullopt);

// The profiles the archive assigns to a logger, for a download just archived to be judged by: Success,
// or Failure after one line on standard error.
int downloadedLoggerProfiles(const ArchiveLocation &location, const QString &site, int model, const QString &name,
                             Environment &env, QVector<Profile> &profiles);

// fail() with a failure of the archive or its server, in the command line's form (one line).
int archiveFailure(Environment &env, const ArchiveError &error);

// One --profile NAME|FILE: a built-in profile, or the profiles of a file, appended to profiles;
// *content (when asked) the file's content, empty for a built-in one. Success, or the exit code
// after the one line that says what is wrong.
int readNamedProfile(const QString &named, Environment &env, const QString &command, QVector<Profile> &profiles,
                     QString *content);

// The signatures, acknowledged excursions and drifted clocks of the source's range into summary;
// false after one line on standard error.
bool loadAttestations(const ArchiveSource &source, Environment &env, RecordingSummary &summary);
// What stats prints of them: a "record of review" block, empty when there is nothing.
QString attestationsText(const RangeAttestations &attestations);
// The same as "signatures", "acknowledgements" and "clockDrifts" of a stats document.
void addAttestationsJson(const RangeAttestations &attestations, QJsonObject &document);

// "Freezer" (model 2), and the site when it has one: "Freezer" (model 2, site "Lyon").
QString loggerText(int model, const QString &name, const QString &site);

// "12 samples: 5 new, 7 duplicate, 0 filled, 0 conflicting".
QString countsText(const ImportCounts &counts);

} // namespace CommandLine
