#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "app/archivecomparison.h"
#include "app/summaryinputs.h"
#include "archive/archive.h"
#include "archive/archivetypes.h"
#include "data/attestations.h"
#include "data/rangesummary.h"
#include "view/report.h"
#include "view/reportsigning.h"
#include "view/statisticspanel.h"

class WorkQueue;
class LoggedData;
class PlotterWidget;
class QBoxLayout;
class QComboBox;
class QPushButton;
class QSplitter;
class QWidget;
class StatisticsPanel;
struct Dialogs;

// The statistics panel of the graph page and the report: both summarise what the chart shows, with
// the configuration page's limits and the window's unit, through the same library as the command
// line. The work runs on the window's background queue; its results are shown on the GUI thread.
// Where the samples on screen came from, as a report of them states it, and whether an archive is
// in use to record what the window writes.
struct ShownOrigin
{
    bool archiveInUse = false;
    qint64 event = 0; // the archive event the samples came from; 0: none (not from the archive)
    QString eventHash;
    QString loggerName;
    int model = 0;
    QString site;
};

// A file written of samples with these times, as the archive records it.
WrittenFile writtenFileOf(const QString &path, const ShownOrigin &origin, const QVector<QDateTime> &timeStamps,
                          const SamplesRecord &record);

class SummaryWiring : public QObject
{
public:
    // Where the panel and its buttons go.
    struct Widgets
    {
        QWidget *window = nullptr; // parent of the report's file dialog
        PlotterWidget *graph = nullptr;
        QSplitter *splitter = nullptr; // the graph's own: the panel goes below the chart
        QWidget *buttonPage = nullptr; // the page the buttons belong to
        QBoxLayout *buttonRow = nullptr;
        QWidget *statisticsAfter = nullptr; // the Statistics button follows this one in the row
        QWidget *reportAfter = nullptr; // ...and the Report and Print buttons this one
        QWidget *buttonHeight = nullptr; // the new buttons are as tall as this one
        QList<QComboBox *> inputBoxes; // limits and interval: a change changes the summary
    };
    // What the window gives: its data and the actions a summary or report may ask of it.
    struct Window
    {
        std::function<const LoggedData &()> dataSet;
        std::function<Configuration()> pageConfiguration;
        std::function<int()> model;
        std::function<QString()> reportSource;
        // True when the window refuses a report now; it has said why.
        std::function<bool()> refuseReport;
        // The panel belongs to the graph pane: asking for it shows the pane.
        std::function<void()> showGraphPane;
        std::function<void(const QString &text, bool failure)> notice;
        const Dialogs *dialogs = nullptr; // read when asked, so that tests may replace them
        // The profiles the archive assigns to the logger on screen, judged when none is chosen in
        // the panel; unset, there are none.
        std::function<QVector<Profile>()> assignedProfiles;
        // The instrument register's entry of the logger on screen, which its reports print; unset
        // or none, they print no instrument line.
        std::function<std::optional<InstrumentRecord>()> instrument;
        // Unset: the samples come from no archive and nothing is recorded.
        std::function<ShownOrigin()> shownOrigin;
        // Records a report written (AuditKind::ReportWritten) in the archive in use.
        std::function<void(const QString &kind, const WrittenFile &file)> recordWritten;
        // The same of a file of several loggers' samples (the mapping report).
        std::function<void(const QString &kind, const QString &path, const QVector<WrittenFile> &loggers)>
            recordWrittenLoggers;
        // Before a PDF report: whether and by whom it is signed (a null signer: unsigned). False:
        // no report, for a reason the window has said.
        std::function<bool(std::shared_ptr<const ReportSigning::Signer> &signer)> chooseSigner;
        // The choice of profiles in the panel changed.
        std::function<void()> profilesChosen;
        // The logger of the range on screen when it came from the archive (its range unused), and
        // what the archive's record says of it; unset or none: what is shown is not archived.
        std::function<std::optional<RangeQuery>()> archivedLogger;
        std::function<RangeAttestations()> attestations;
        // Record a signature of the logger's samples in range, or why the excursion that holds `at`
        // happened; the window tells how it went and reads the record again.
        std::function<void(const RangeQuery &range, const QString &meaning, const QString &comment,
                           const QString &printedName)>
            sign;
        std::function<void(const RangeQuery &logger, const QDateTime &at, const QString &comment)> acknowledge;
    };

    SummaryWiring(const Widgets &widgets, const Window &window, WorkQueue &background, QObject *parent);

    void toggleStatisticsPanel(bool shown);
    void makeReport();
    void printReport();
    // What a summary depends on may have changed (the archive's profiles for the logger on screen
    // came in): the panel catches up.
    void queueStatisticsUpdate();
    // The profiles chosen in the panel's menu, which go before the archive's.
    QVector<Profile> chosenProfiles() const;
    // The archive's record of what is on screen came in: the panel lists it.
    void showRecordOfReview();
    // "Sign…" in the panel: the signature of the archived samples the chart shows.
    void signShown();
    // "Acknowledge…" on an excursion of the panel.
    void acknowledgeExcursion(int channel, int excursion);
    // While several loggers are compared the panel lists each curve's figures of the channel drawn
    // and its profiles' verdicts, and follows no zoom; signing stays the one data set's, and is off
    // meanwhile. Report… and Print… give the mapping report of the curves compared.
    void showComparison(const QString &range, const QStringList &legends, const QVector<RecordingSummary> &summaries,
                        const QString &channelTitle);
    // What the mapping report of the comparison on screen is made of: its curves' samples, titled so.
    void setComparedReport(const QString &title, const QVector<ComparedFile> &files);
    void leaveComparison();
    bool isComparing() const { return comparing; }

private:
    // The window's texts, in its translation context.
    static QString tr(const char *source);

    void updateStatistics();
    void showRangeSummary(const RangeSummary &shown);
    // The command line's verdict lines as the panel lists them.
    static QList<StatisticsPanel::Verdict> panelVerdicts(const QVector<ProfileVerdict> &verdicts, bool fahrenheit);
    // The chart's gaps that reach into the rows shown, as the panel lists them.
    QStringList gapLines(const RowRange &rows) const;
    void showExcursion(int channel, int excursion);
    // Asks where a report goes (a PDF when the name has no suffix); none when cancelled or refused.
    std::optional<Report::Format> askReportPath(QString *path);
    void makeComparisonReport();
    void printComparisonReport();
    // Zooms the chart to where a profile's rule was first breached.
    void showBreach(int profile, int rule);
    void chooseProfileFile();
    // Chosen in the panel, else the archive's for the logger on screen.
    QVector<Profile> judgedProfiles() const;
    SummaryInputs summaryInputs() const;
    // The record of the archived range on screen that reaches into these rows; none for a file.
    RangeAttestations shownAttestations(const RowRange &rows) const;

    Widgets widgets;
    Window window;
    WorkQueue &background;
    StatisticsPanel *statisticsPanel = nullptr;
    QPushButton *statisticsButton = nullptr;
    QPushButton *reportButton = nullptr;
    QPushButton *printButton = nullptr;
    bool summaryRunning = false;
    bool comparing = false;
    QString comparedTitle;
    QVector<ComparedFile> comparedFiles;
    QString reportToolTip;
    QString printToolTip;
    bool statisticsUpdateQueued = false;
    std::optional<SummaryInputs> shownInputs;
    RangeSummary shownSummary;
    // The whole recording's excursions per channel, by which a part's are numbered.
    std::optional<SummaryInputs> wholeInputs;
    QList<QList<Excursion>> wholeExcursions;
};
