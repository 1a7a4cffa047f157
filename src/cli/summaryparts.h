#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include "cli/commandline.h"
#include "data/recordingsummary.h"
#include "view/report.h"

class QCommandLineParser;

// What stats and report share, for one data set or for several loggers of a site.
namespace CommandLine {

// --celsius, --fahrenheit, the limits and --mkt-dh; false with a usage message.
bool readSummaryOptions(const QCommandLineParser &parser, SummaryOptions &options, QString &error);
// The profiles named by --profile, built-in names first, else files: Success, or the exit code
// after the one line that says what is wrong. With --logger the archive's assignment may stand in.
int readProfileOptions(const QCommandLineParser &parser, Environment &env, const QString &command,
                       SummaryOptions &options);
bool anyBreach(const RecordingSummary &summary);

QString unitName(bool fahrenheit);
QJsonValue stampJson(const QDateTime &stamp);
// Rounded as the text shows it, so that JSON readers see no float noise.
double rounded(double value);
QJsonObject channelJson(const ChannelStatistics &statistics, bool kinetic);
QJsonArray profilesJson(const QVector<ProfileVerdict> &verdicts, bool fahrenheit);

// Several loggers at once: --all, or --logger given more than once.
bool isSiteChoice(const QCommandLineParser &parser);
// stats and report of such a choice, after the options above were read.
int siteStats(const QCommandLineParser &parser, Environment &env, const SummaryOptions &options);
int siteReport(const QCommandLineParser &parser, Environment &env, const SummaryOptions &options, const QString &output,
               Report::Format format);

} // namespace CommandLine
