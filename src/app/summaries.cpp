// The statistics panel of the graph page and the report: both summarise what the chart shows, with
// the configuration page's limits and the window's unit, through the same library as the command line.
#include "app/summaries.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>

#include <memory>

#include "app/dialogs.h"
#include "app/session/workqueue.h"
#include "archive/archivetrail.h"
#include "data/datafileaccess.h"
#include "data/loggeddata.h"
#include "data/samplesdigest.h"
#include "data/statisticstext.h"
#include "view/mappingreport.h"
#include "view/plotterwidget.h"
#include "view/report.h"
#include "view/statisticspanel.h"
#include "view/timeaxis.h"

namespace {

// More would make a list nobody reads; the count says how many there are.
constexpr int PanelExcursions = 200;
// The gaps are named under the range, where a few lines fit.
constexpr int PanelGaps = 5;
// A profile file is a few rules: anything much larger is not one.
constexpr qint64 LargestProfileFile = 1 << 20;

// The style keeps a text button 80 pixels wide at least; in a narrow window it may shrink to its
// text, so that the row of buttons fits half a laptop screen.
void letShrinkToText(QPushButton *button)
{
    // The width the text needs, plus the style's button margin and a frame on both sides. The
    // minimum never exceeds the size hint, so this can only let a button shrink and cannot force
    // it wider than the style wants.
    const QStyle *style = button->style();
    const int fitted = button->fontMetrics().horizontalAdvance(button->text())
                       + style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button)
                       + 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    button->setMinimumWidth(qMin(fitted, button->sizeHint().width()));
}

// The digest and the count are taken over exactly the samples passed in. Callers therefore cut the
// rows first: a digest of the whole recording would not match a report of a part of it.
SamplesRecord recordOf(const DataFileSamples &samples, const ShownOrigin &origin)
{
    SamplesDigester digest;
    digest.add(samples);
    return SamplesRecord{digest.result(), digest.count(), origin.event, origin.eventHash};
}

// The report's summary of the rows shown, with what the record says of them.
RecordingSummary reportSummary(const DataFileContents &shown, const SummaryInputs &inputs, const ShownOrigin &origin,
                               const std::optional<InstrumentRecord> &instrument, const RangeAttestations &record)
{
    // The options carry the unit, the limits and the profiles as they were when the inputs were
    // taken, not as the window has them by the time the job runs.
    RecordingSummary summary = summariseRecording(shown, windowOptions(inputs.configuration, inputs.profiles));
    summary.record = recordOf(shown.samples, origin);
    summary.instrument = instrument;
    summary.attestations = record;
    return summary;
}

} // namespace

// What the audit trail gets about a file: where it was written, whose samples are in it, the time
// they cover and their digest. It uses nothing but its arguments, so the report jobs may call it
// off the GUI thread.
WrittenFile writtenFileOf(const QString &path, const ShownOrigin &origin, const QVector<QDateTime> &timeStamps,
                          const SamplesRecord &record)
{
    WrittenFile file;
    file.path = path;
    file.loggerName = origin.loggerName;
    file.model = origin.model;
    file.site = origin.site;
    file.cover(timeStamps);
    file.record = record;
    return file;
}

// Creates the three buttons and the panel, places them beside the widgets passed in, and connects
// them. From then on each change of the chart, the limits or the profiles ends in
// queueStatisticsUpdate(), and each report or print button press in a job on the background queue.
SummaryWiring::SummaryWiring(const Widgets &widgets, const Window &window, WorkQueue &background, QObject *parent)
    : QObject(parent), widgets(widgets), window(window), background(background)
{
    statisticsButton = new QPushButton(tr("Statistics"), widgets.buttonPage);
    statisticsButton->setObjectName(QStringLiteral("p2_StatisticsButton"));
    statisticsButton->setCheckable(true);
    statisticsButton->setToolTip(tr("Statistics!\nLowest, highest, mean and time beyond the limits of what the "
                                    "graph shows."));
    reportButton = new QPushButton(tr("Report…"), widgets.buttonPage);
    reportButton->setObjectName(QStringLiteral("p2_ReportButton"));
    reportButton->setToolTip(tr("Report!\nA one-page report (PDF, PNG or SVG) of what the graph shows."));
    printButton = new QPushButton(tr("Print…"), widgets.buttonPage);
    printButton->setObjectName(QStringLiteral("p2_PrintButton"));
    printButton->setToolTip(tr("Print!\nThe one-page report of what the graph shows, on a printer."));
    // As tall as the icon buttons beside them.
    for (QPushButton *button : {statisticsButton, reportButton, printButton}) {
        button->setMinimumHeight(widgets.buttonHeight->sizeHint().height());
        letShrinkToText(button);
    }
    // Each button goes right behind its neighbour. The print button looks up the report button's
    // place, so the report button has to be in the row first.
    widgets.buttonRow->insertWidget(widgets.buttonRow->indexOf(widgets.statisticsAfter) + 1, statisticsButton);
    widgets.buttonRow->insertWidget(widgets.buttonRow->indexOf(widgets.reportAfter) + 1, reportButton);
    widgets.buttonRow->insertWidget(widgets.buttonRow->indexOf(reportButton) + 1, printButton);
    connect(statisticsButton, &QPushButton::toggled, this, &SummaryWiring::toggleStatisticsPanel);
    // Whether a comparison is shown is asked at the press, not when connecting, so the same button
    // serves both kinds of report.
    connect(reportButton, &QPushButton::clicked, this, [this] { comparing ? makeComparisonReport() : makeReport(); });
    connect(printButton, &QPushButton::clicked, this, [this] { comparing ? printComparisonReport() : printReport(); });

    statisticsPanel = new StatisticsPanel(widgets.splitter);
    statisticsPanel->setObjectName(QStringLiteral("statisticsPanel"));
    widgets.splitter->addWidget(statisticsPanel);
    statisticsPanel->hide();
    connect(statisticsPanel, &StatisticsPanel::excursionClicked, this, &SummaryWiring::showExcursion);
    connect(statisticsPanel, &StatisticsPanel::ruleClicked, this, &SummaryWiring::showBreach);
    // The member is named through this because the constructor's parameter has the same name and
    // ends with the constructor, while this function runs much later. Chosen profiles change the
    // verdicts, so the statistics are queued again before the window is told.
    connect(statisticsPanel, &StatisticsPanel::profilesChanged, this, [this] {
        queueStatisticsUpdate();
        if (this->window.profilesChosen)
            this->window.profilesChosen();
    });
    connect(statisticsPanel, &StatisticsPanel::profileFileWanted, this, &SummaryWiring::chooseProfileFile);
    connect(statisticsPanel, &StatisticsPanel::signWanted, this, &SummaryWiring::signShown);
    connect(statisticsPanel, &StatisticsPanel::acknowledgeWanted, this, &SummaryWiring::acknowledgeExcursion);

    // The chart tells of every change of what it shows; limits and the interval count too.
    widgets.graph->setViewObserver([this] { queueStatisticsUpdate(); });
    for (QComboBox *box : widgets.inputBoxes)
        connect(box, &QComboBox::currentIndexChanged, this, [this] { queueStatisticsUpdate(); });
}

// Hides QObject's tr(), so that the texts are looked up in the main window's translation context
// instead of this class's own.
QString SummaryWiring::tr(const char *source)
{
    return QCoreApplication::translate("MainWindow", source);
}

void SummaryWiring::queueStatisticsUpdate()
{
    // The panel catches up once the change is complete, so that a refresh feeding three curves is
    // summarised once; a hidden panel asks for nothing.
    if (statisticsUpdateQueued || !statisticsButton->isChecked())
        return;
    // Further changes before the event loop runs find the flag set and are covered by the one
    // update already queued.
    statisticsUpdateQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the update, so that a change made while it runs can queue the next
            // one.
            statisticsUpdateQueued = false;
            updateStatistics();
        },
        Qt::QueuedConnection);
}

void SummaryWiring::toggleStatisticsPanel(bool shown)
{
    if (shown)
        window.showGraphPane();
    // Asked before updateStatistics() below, which may set both values and would hide that this is
    // the first opening.
    const bool firstTime = shown && !shownInputs && !summaryRunning;
    statisticsPanel->setVisible(shown);
    // Three fifths for the graph and two for the panel: a splitter 600 pixels high is divided into
    // 360 and 240. Later openings leave the sizes the user has set.
    if (firstTime)
        widgets.splitter->setSizes({3 * widgets.splitter->height() / 5, 2 * widgets.splitter->height() / 5});
    updateStatistics();
}

// Everything a summary depends on, gathered in one comparable value: the rows within the chart's x
// range, the model, the page's configuration and the profiles. updateStatistics() compares these
// values to tell whether the panel is up to date, so anything new that affects a summary must go
// in here too.
SummaryInputs SummaryWiring::summaryInputs() const
{
    const AxisRange &shown = widgets.graph->currentRange(false);
    SummaryInputs inputs = ::summaryInputs(window.dataSet(), shown.xMin, shown.xMax, window.model(),
                                           window.pageConfiguration(), widgets.graph->timeAxis());
    inputs.profiles = judgedProfiles();
    return inputs;
}

QVector<Profile> SummaryWiring::chosenProfiles() const
{
    return statisticsPanel->chosenProfiles();
}

// Profiles chosen in the panel win. The assigned ones are asked for only when none is chosen, so
// the two are not mixed.
QVector<Profile> SummaryWiring::judgedProfiles() const
{
    const QVector<Profile> chosen = statisticsPanel->chosenProfiles();
    if (!chosen.isEmpty() || !window.assignedProfiles)
        return chosen;
    return window.assignedProfiles();
}

// Reads profiles from a file into the panel. Every failure ends in a notice and leaves the panel's
// list as it was; a cancelled dialog ends silently.
void SummaryWiring::chooseProfileFile()
{
    const QString path =
        window.dialogs->openFileName(widgets.window, tr("Profiles"), tr("Profile files (*.json);;All files (*)"));
    if (path.isEmpty())
        return;
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    if (openDataFileForReading(path, file) != DataFileAccess::Read) {
        window.notice(tr("No profiles read: %1 is not a readable file.").arg(shown), true);
        return;
    }
    // One byte more than allowed is asked for: getting 1048577 bytes shows that the file is too
    // large without reading the rest of it.
    const QByteArray content = file.read(LargestProfileFile + 1);
    if (file.error() != QFileDevice::NoError) {
        window.notice(tr("No profiles read from %1: %2").arg(shown, file.errorString()), true);
        return;
    }
    // Set beforehand for the case in which readProfiles() is not called at all because the content
    // is too large; otherwise it is handed to readProfiles() for its own message.
    QString error = tr("larger than a profile file (1 MiB)");
    const std::optional<QVector<Profile>> profiles =
        content.size() > LargestProfileFile ? std::nullopt : readProfiles(content, error);
    if (!profiles) {
        window.notice(tr("No profiles read: %1 is not a profile file: %2").arg(shown, error), true);
        return;
    }
    statisticsPanel->addFileProfiles(path, *profiles);
}

// Keeps at most one summary under way. The inputs are compared with those last shown, the data is
// gathered on the GUI thread, the job summarises it on the queue, and the function it returns
// shows the result and calls this method again. That repeats until the inputs shown equal the
// window's, so changes made meanwhile are not lost and none needs a job of its own.
void SummaryWiring::updateStatistics()
{
    // A summary under way checks again when it lands; a comparison's figures stay until it is left.
    if (!statisticsButton->isChecked() || summaryRunning || comparing)
        return;
    const SummaryInputs inputs = summaryInputs();
    if (shownInputs && *shownInputs == inputs)
        return;
    // Set before posting: a queue without a thread runs the job and applies its result inside
    // post(), which clears the flag again.
    summaryRunning = true;
    const DataFileContents data = windowData(window.dataSet(), inputs);
    // A part of the recording numbers its excursions as the whole does, which is summarised once.
    SummaryInputs whole = inputs;
    // With 1000 samples this is rows 0 to 999, whatever the chart shows.
    whole.rows = RowRange{0, int(window.dataSet().size()) - 1};
    // A second summary is made only when a part is shown and the whole has not been summarised
    // with the same data, limits and profiles. Zooming around in an unchanged recording therefore
    // costs one whole summary, not one for each step.
    const bool wholeNeeded = !(whole.rows == inputs.rows) && !(wholeInputs && *wholeInputs == whole);
    // The job works on its own copies and must not read the window or the widgets, which may
    // change while it runs.
    background.post([this, data, inputs, whole, wholeNeeded] {
        const SummaryOptions options = windowOptions(inputs.configuration, inputs.profiles);
        auto summary = std::make_shared<RangeSummary>(summariseRows(data, inputs.rows, options));
        std::shared_ptr<RangeSummary> all;
        if (wholeNeeded)
            all = std::make_shared<RangeSummary>(summariseRows(data, whole.rows, options));
        // This part runs on the thread that posted the job, so it may change the members and the
        // panel.
        return [this, summary, all, inputs, whole] {
            summaryRunning = false;
            shownInputs = inputs;
            // Either of the two can be the whole recording: the shown one when nothing is cut off,
            // the extra one otherwise. Its excursions are kept by channel, in the order of
            // statisticsChannels(), because showRangeSummary() looks them up by position.
            for (const RangeSummary *taken : {summary.get(), all.get()}) {
                if (!taken || !taken->whole)
                    continue;
                wholeInputs = whole;
                wholeExcursions.clear();
                for (const StatisticsChannel &channel : statisticsChannels(taken->summary))
                    wholeExcursions << channel.statistics.excursions;
            }
            showRangeSummary(*summary);
            // Picks up what changed during the job; it returns at once when the inputs are still
            // those just shown.
            updateStatistics();
        };
    });
}

// Fills the panel from a finished summary without calculating it again, and keeps that summary.
// The click handlers, signShown() and acknowledgeExcursion() read shownSummary, so the indices the
// panel reports must refer to the channels, excursions and verdicts listed here.
void SummaryWiring::showRangeSummary(const RangeSummary &shown)
{
    shownSummary = shown;
    const RangeAttestations record = shownAttestations(shown.rows);
    QString caption = shown.whole ? tr("All data") : tr("Visible range");
    QString range = shown.range;
    // Without rows the caption tells an empty data set from a chart zoomed to where no samples
    // lie.
    if (shown.rows.isEmpty()) {
        caption = window.dataSet().isEmpty() ? tr("No data") : tr("Visible range");
        range = window.dataSet().isEmpty() ? QString() : tr("no samples");
    }
    // The whole recording's excursions, when they are those of the data and limits shown.
    std::optional<SummaryInputs> shownWhole = shownInputs;
    if (shownWhole)
        shownWhole->rows = RowRange{0, int(window.dataSet().size()) - 1};
    // The inputs shown, widened to all rows, must equal those the stored excursions came from.
    // After new data or changed limits they differ, and the numbers are left out rather than taken
    // from an older recording.
    const bool wholeOfShown = shownWhole && wholeInputs && *wholeInputs == *shownWhole;
    QList<StatisticsPanel::Channel> channels;
    for (const StatisticsChannel &channel : statisticsChannels(shown.summary)) {
        StatisticsPanel::Channel listed;
        listed.title = QStringLiteral("%1 [%2]").arg(channel.title, channel.unit);
        listed.lines = channelStatisticsLines(channel, DefaultActivationEnergy);
        const QList<Excursion> &excursions = channel.statistics.excursions;
        // The list stops at the panel's limit and the rest is only counted: of 250 excursions 200
        // are listed and 50 reported as more.
        for (int i = 0; i < excursions.size() && i < PanelExcursions; ++i) {
            const ExcursionAcknowledgement *acknowledged = acknowledgementOf(record, channel.title, excursions.at(i));
            listed.excursions << excursionText(excursions.at(i))
                                     + (acknowledged
                                            ? tr(", acknowledged: %1").arg(printableText(acknowledged->comment))
                                            : QString());
        }
        listed.moreExcursions = qMax(0, int(excursions.size()) - PanelExcursions);
        // The channel is appended at the end of each round, so the number of channels so far is
        // the index of this one, here and in the stored excursions.
        if (!shown.whole && wholeOfShown && channels.size() < wholeExcursions.size()) {
            const QList<Excursion> &all = wholeExcursions.at(channels.size());
            // Only the excursions listed get a number, which is their place among those of the
            // whole recording: a part showing just the fourth can still call it the fourth.
            listed.excursionNumbers = excursionNumbers(all, excursions.mid(0, PanelExcursions));
            listed.excursionsInAll = int(all.size());
        }
        channels << listed;
    }
    // No samples shown, nothing judged: a pass of nothing would mislead.
    const QList<StatisticsPanel::Verdict> verdicts = panelVerdicts(
        shown.rows.isEmpty() ? QVector<ProfileVerdict>() : shown.summary.verdicts, shown.summary.fahrenheit);
    statisticsPanel->showStatistics(caption, range, channels, gapLines(shown.rows), verdicts);
    // Signing needs a logger known to the archive and at least one row, the same conditions
    // signShown() checks again when it is asked.
    statisticsPanel->setSigningAvailable(window.archivedLogger && window.archivedLogger() && !shown.rows.isEmpty());
    // One flag for each entry of the record: signatures first, alarming when broken, then
    // acknowledgements, which are not, then drifts, which are. The flags go to the panel beside
    // the lines of attestationLines(), so a change of order in one needs the same change in the
    // other.
    QList<bool> alarming;
    for (const RangeSignature &signature : record.signatures)
        alarming << signature.broken;
    for (int i = 0; i < record.acknowledgements.size(); ++i)
        alarming << false;
    for (int i = 0; i < record.drifts.size(); ++i)
        alarming << true;
    statisticsPanel->showRecord(attestationLines(record), alarming);
}

// Splits the verdict's text into its title and its rule lines, while pass and breached come from
// the verdict itself and not from the wording.
QList<StatisticsPanel::Verdict> SummaryWiring::panelVerdicts(const QVector<ProfileVerdict> &verdicts, bool fahrenheit)
{
    QList<StatisticsPanel::Verdict> listedVerdicts;
    for (const ProfileVerdict &verdict : verdicts) {
        // The command line's lines: the verdict, then one per rule.
        QStringList lines = profileVerdictText(verdict, fahrenheit).split(QLatin1Char('\n'));
        StatisticsPanel::Verdict listed;
        // Taking the title out moves the rule lines up, so that line r belongs to rule r in the
        // loop below.
        listed.title = printableText(lines.takeFirst());
        listed.pass = verdict.pass;
        // Bounded by both lists, so a text with fewer lines than rules is not read past its end.
        for (int r = 0; r < verdict.rules.size() && r < lines.size(); ++r) {
            listed.rules << printableText(lines.at(r).trimmed());
            listed.breached << verdict.rules.at(r).breached;
        }
        listedVerdicts << listed;
    }
    return listedVerdicts;
}

// Puts the compared curves' figures for one channel in the panel, in place of those of the single
// data set. While comparing is set, updateStatistics() starts no new summary, the two buttons make
// the mapping report, and clicks on excursions or rules do nothing, since shownSummary does not
// describe these lists.
void SummaryWiring::showComparison(const QString &range, const QStringList &legends,
                                   const QVector<RecordingSummary> &summaries, const QString &channelTitle)
{
    // The plain tool tips are saved only on entering. A second call while comparing would
    // otherwise save the extended text and add the mapping lines once more.
    if (!comparing) {
        reportToolTip = reportButton->toolTip();
        printToolTip = printButton->toolTip();
    }
    comparing = true;
    const QString mapping = tr("\nWhile comparing: the mapping report of the loggers compared, their "
                               "temperatures on one chart and in one table.");
    reportButton->setToolTip(reportToolTip + mapping);
    printButton->setToolTip(printToolTip + mapping);

    QList<StatisticsPanel::Channel> channels;
    QList<StatisticsPanel::Verdict> verdicts;
    for (int k = 0; k < summaries.size() && k < legends.size(); ++k) {
        const QString &legend = legends.at(k);
        const RecordingSummary &summary = summaries.at(k);
        StatisticsPanel::Channel listed;
        // The title for a logger without the compared channel, replaced below when the channel is
        // found. Such a logger still gets its entry, so the list has one for each curve.
        listed.title = tr("%1: no %2").arg(legend, channelTitle);
        for (const StatisticsChannel &channel : statisticsChannels(summary)) {
            if (channel.title != channelTitle)
                continue;
            listed.title = QStringLiteral("%1: %2 [%3]").arg(legend, channel.title, channel.unit);
            listed.lines = channelStatisticsLines(channel, DefaultActivationEnergy);
        }
        channels << listed;
        // Each logger's verdicts named by it, so that a reader of the list knows whose they are.
        for (StatisticsPanel::Verdict verdict : panelVerdicts(summary.verdicts, summary.fahrenheit)) {
            verdict.title = QStringLiteral("%1: %2").arg(legend, verdict.title);
            verdicts << verdict;
        }
    }
    statisticsPanel->showStatistics(tr("Comparison, %1 curves").arg(legends.size()), range, channels, {}, verdicts);
    // A signature and its record are of one logger's samples.
    statisticsPanel->setSigningAvailable(false);
    statisticsPanel->showRecord({});
}

// Restores the single data set's buttons and figures. shownInputs has to be cleared as well: the
// data set is often unchanged since before the comparison, and updateStatistics() would take equal
// inputs for a panel already up to date and leave the comparison's figures standing.
void SummaryWiring::leaveComparison()
{
    if (!comparing)
        return;
    comparing = false;
    comparedTitle.clear();
    comparedFiles.clear();
    reportButton->setToolTip(reportToolTip);
    printButton->setToolTip(printToolTip);
    // The one data set's figures again, whatever they were before.
    shownInputs.reset();
    queueStatisticsUpdate();
}

// Kept for the report and print buttons, which refuse to work while the list is empty.
// leaveComparison() clears both values.
void SummaryWiring::setComparedReport(const QString &title, const QVector<ComparedFile> &files)
{
    comparedTitle = title;
    comparedFiles = files;
}

// The part of the logger's record that concerns the rows given. The result is empty without an
// archived logger, without rows, or when the last row lies beyond the present data set, as can
// happen when rows from an earlier summary outlive its data.
RangeAttestations SummaryWiring::shownAttestations(const RowRange &rows) const
{
    RangeAttestations shown;
    const QVector<QDateTime> &stamps = window.dataSet().timeStamps();
    if (!window.attestations || !window.archivedLogger || !window.archivedLogger() || rows.isEmpty()
        || rows.last >= stamps.size())
        return shown;
    const QDateTime first = stamps.at(rows.first);
    const QDateTime last = stamps.at(rows.last);
    // True when two time ranges touch or overlap. With 10:00 to 12:00 shown, a signature from
    // 11:00 to 15:00 counts and so does one starting at 12:00 sharp, while one from 12:01 does
    // not.
    const auto reaches = [&](const QDateTime &from, const QDateTime &to) { return from <= last && to >= first; };
    const RangeAttestations all = window.attestations();
    for (const RangeSignature &s : all.signatures)
        if (reaches(s.first, s.last))
            shown.signatures << s;
    for (const ExcursionAcknowledgement &a : all.acknowledgements)
        if (reaches(a.start, a.end))
            shown.acknowledgements << a;
    // Drifts are taken over whole, without the test against the range shown.
    shown.drifts = all.drifts;
    return shown;
}

// Shows the stored summary again with the record as it is now. Signatures and acknowledgements do
// not change the figures, so nothing is summarised anew; before the first summary there is nothing
// to show.
void SummaryWiring::showRecordOfReview()
{
    if (comparing)
        return;
    if (shownInputs)
        showRangeSummary(shownSummary);
}

// Signs the range the panel's figures describe, taken from shownSummary and not from the chart,
// which may have moved on since. The range is fixed before the dialog opens, so what the dialog
// names is what is signed.
void SummaryWiring::signShown()
{
    if (comparing)
        return;
    const std::optional<RangeQuery> logger = window.archivedLogger ? window.archivedLogger() : std::nullopt;
    const QVector<QDateTime> &stamps = window.dataSet().timeStamps();
    const RowRange rows = shownSummary.rows;
    if (!logger || !window.sign || rows.isEmpty() || rows.last >= stamps.size())
        return;
    RangeQuery range = *logger;
    range.from = stamps.at(rows.first);
    range.to = stamps.at(rows.last);

    QDialog dialog(widgets.window);
    dialog.setObjectName(QStringLiteral("signDialog"));
    dialog.setWindowTitle(tr("Sign"));
    auto *meaning = new QComboBox(&dialog);
    meaning->setObjectName(QStringLiteral("signMeaning"));
    // The meaning is stored as the item's data as well, and the data is what gets signed.
    for (const QString &each : SignatureMeanings)
        meaning->addItem(each, each);
    auto *comment = new QLineEdit(&dialog);
    comment->setObjectName(QStringLiteral("signComment"));
    auto *name = new QLineEdit(accountFullName(), &dialog);
    name->setObjectName(QStringLiteral("signName"));
    // Both dialogs only collect and check the input; the archive is reached through the window's
    // functions after they close.
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Sign"));
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // A signature names who signed: no name, no signature.
    connect(name, &QLineEdit::textChanged, buttons, [buttons](const QString &text) {
        buttons->button(QDialogButtonBox::Ok)->setEnabled(!text.trimmed().isEmpty());
    });
    auto *form = new QFormLayout(&dialog);
    form->addRow(new QLabel(
        tr("The %1 samples from %2 to %3 of %4, as the archive holds them.")
            .arg(rows.last - rows.first + 1)
            .arg(statisticsStampText(range.from), statisticsStampText(range.to), printableText(range.loggerName)),
        &dialog));
    form->addRow(tr("Meaning"), meaning);
    form->addRow(tr("Comment"), comment);
    form->addRow(tr("Printed name"), name);
    form->addRow(buttons);
    // The name is checked again here because the button is only updated when the text changes: an
    // account without a full name opens the dialog with an empty field and an enabled button.
    if (window.dialogs->exec(dialog) != QDialog::Accepted || name->text().trimmed().isEmpty())
        return;
    window.sign(range, meaning->currentData().toString(), comment->text().trimmed(), name->text().trimmed());
}

// Asks why one excursion happened and passes the answer on. The two indices are positions in the
// panel's lists, which follow shownSummary; they are checked against it, and a pair that does not
// fit is ignored.
void SummaryWiring::acknowledgeExcursion(int channel, int excursion)
{
    if (comparing)
        return;
    const std::optional<RangeQuery> logger = window.archivedLogger ? window.archivedLogger() : std::nullopt;
    const QList<StatisticsChannel> channels = statisticsChannels(shownSummary.summary);
    if (!logger || !window.acknowledge || channel < 0 || channel >= channels.size())
        return;
    const QList<Excursion> &excursions = channels.at(channel).statistics.excursions;
    if (excursion < 0 || excursion >= excursions.size())
        return;
    // A copy made before the dialog opens, so the excursion named in it is also the one
    // acknowledged.
    const Excursion e = excursions.at(excursion);

    QDialog dialog(widgets.window);
    dialog.setObjectName(QStringLiteral("acknowledgeDialog"));
    dialog.setWindowTitle(tr("Acknowledge"));
    auto *comment = new QLineEdit(&dialog);
    comment->setObjectName(QStringLiteral("acknowledgeComment"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Acknowledge"));
    // The comment is the acknowledgement: why it happened.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
    connect(comment, &QLineEdit::textChanged, buttons, [buttons](const QString &text) {
        buttons->button(QDialogButtonBox::Ok)->setEnabled(!text.trimmed().isEmpty());
    });
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *form = new QFormLayout(&dialog);
    form->addRow(new QLabel(tr("%1 %2").arg(channels.at(channel).title, excursionText(e)), &dialog));
    form->addRow(tr("Why it happened"), comment);
    form->addRow(buttons);
    if (window.dialogs->exec(dialog) != QDialog::Accepted || comment->text().trimmed().isEmpty())
        return;
    // The archive is told the logger and the excursion's start time, not its index, which depends
    // on the range shown.
    window.acknowledge(*logger, e.start, comment->text().trimmed());
}

// Names the chart's gaps that touch the rows given, the first few in words and the rest as a
// number.
QStringList SummaryWiring::gapLines(const RowRange &rows) const
{
    // The chart's own gaps, those that reach into the rows shown.
    QStringList lines;
    const TimeAxis &axis = widgets.graph->timeAxis();
    const QVector<QDateTime> &stamps = window.dataSet().timeStamps();
    // The gaps hold row numbers of the axis, so they can only be looked up in the time stamps when
    // both have the same length.
    if (rows.isEmpty() || axis.size() != stamps.size())
        return lines;
    int more = 0;
    for (const TimeAxis::Gap &gap : axis.gaps()) {
        // A gap lies between the rows before and before + 1, and one at the edge still counts. For
        // rows 10 to 20, a gap after row 9 is kept because it leads into row 10, one after row 8
        // is skipped, and one after row 20 is kept.
        if (gap.before + 1 < rows.first || gap.before > rows.last)
            continue;
        // Of eight gaps five are named, and the last line says that there are 3 more.
        if (lines.size() < PanelGaps)
            lines << gapText(stamps.at(gap.before), stamps.at(gap.before + 1), gap.seconds);
        else
            ++more;
    }
    if (more > 0)
        lines << tr("… and %1 more gaps").arg(more);
    return lines;
}

// Zooms the chart to the excursion clicked in the panel, after finding the rows of its start and
// end times. If the start is no longer among the time stamps, the chart stays as it is.
void SummaryWiring::showExcursion(int channel, int excursion)
{
    if (comparing)
        return;
    const QList<StatisticsChannel> channels = statisticsChannels(shownSummary.summary);
    if (channel < 0 || channel >= channels.size())
        return;
    const QList<Excursion> &excursions = channels.at(channel).statistics.excursions;
    if (excursion < 0 || excursion >= excursions.size())
        return;
    const Excursion &e = excursions.at(excursion);
    // The summary names times; find their rows from where its range began.
    const QVector<QDateTime> &stamps = window.dataSet().timeStamps();
    int start = -1;
    for (int i = qMax(0, shownSummary.rows.first); i < stamps.size(); ++i) {
        if (stamps.at(i) == e.start) {
            start = i;
            break;
        }
    }
    if (start < 0)
        return;
    // If the end time is not found, the excursion is treated as the single row it starts with.
    int end = start;
    for (int i = start; i < stamps.size(); ++i) {
        if (stamps.at(i) == e.end) {
            end = i;
            break;
        }
    }
    // Where those samples lie on the chart, with some time either side to show how it began and ended.
    const TimeAxis untimed;
    // The chart's axis can only place these rows when it covers as many as the data set has;
    // otherwise a plain axis without times takes its place.
    const TimeAxis &axis = widgets.graph->timeAxis().size() == stamps.size() ? widgets.graph->timeAxis() : untimed;
    const double from = axis.x(start);
    const double to = axis.x(end);
    // A quarter of the excursion's width on each side, but at least 2, so that a single sample
    // does not zoom to a width of zero. From 100 to 140 the margin is 10 and the chart shows 90 to
    // 150, as far as the data reaches.
    const double margin = qMax(2.0, (to - from) / 4.0);
    widgets.graph->zoomToXRange(qMax(0.0, from - margin), qMin(axis.end(int(stamps.size())), to + margin));
}

// Zooms to what led to a rule's breach. Unlike showExcursion() it looks for the first rows at or
// after its two times, not for equal ones, because a time reached by calculation need not fall on
// a sample.
void SummaryWiring::showBreach(int profile, int rule)
{
    if (comparing)
        return;
    const QVector<ProfileVerdict> &verdicts = shownSummary.summary.verdicts;
    if (profile < 0 || profile >= verdicts.size() || rule < 0 || rule >= verdicts.at(profile).rules.size())
        return;
    const RuleVerdict &verdict = verdicts.at(profile).rules.at(rule);
    // A rule that was kept has no place to go to.
    if (!verdict.breached || !verdict.firstBreach.isValid())
        return;
    // From where the run that breached it began (a single excursion's duration, a window's length
    // before) to the breach itself; a total has no one beginning.
    const qint64 before = verdict.rule.kind == RuleKind::Cumulative ? 0 : verdict.rule.seconds;
    // For a rule of 3600 seconds breached at 12:00 the zoom begins at 11:00; for a cumulative rule
    // it begins at the breach itself.
    const QDateTime from = verdict.firstBreach.addSecs(-before);
    const QVector<QDateTime> &stamps = window.dataSet().timeStamps();
    int start = -1;
    int end = -1;
    for (int i = qMax(0, shownSummary.rows.first); i < stamps.size(); ++i) {
        // Rows without a valid time cannot be placed before or after the breach, so they are
        // passed over.
        if (!stamps.at(i).isValid())
            continue;
        // When the run would begin before the range shown, this finds the first row of that range,
        // because the search starts there.
        if (start < 0 && stamps.at(i) >= from)
            start = i;
        if (stamps.at(i) >= verdict.firstBreach) {
            end = i;
            break;
        }
    }
    if (end < 0)
        return;
    // Keeps the two ends in order for the zoom by falling back to the breach's own row.
    if (start < 0 || start > end)
        start = end;
    const TimeAxis untimed;
    const TimeAxis &axis = widgets.graph->timeAxis().size() == stamps.size() ? widgets.graph->timeAxis() : untimed;
    const double x0 = axis.x(start);
    const double x1 = axis.x(end);
    const double margin = qMax(2.0, (x1 - x0) / 4.0);
    widgets.graph->zoomToXRange(qMax(0.0, x0 - margin), qMin(axis.end(int(stamps.size())), x1 + margin));
}

// Asks for the report's path and derives the format from its suffix. No format is returned both
// for a cancelled dialog, silently, and for an unsuitable suffix, after a notice, so callers just
// return.
std::optional<Report::Format> SummaryWiring::askReportPath(QString *path)
{
    *path = window.dialogs->reportFileName(widgets.window, tr("Report"),
                                           tr("PDF (*.pdf);;PNG image (*.png);;SVG image (*.svg)"));
    if (path->isEmpty())
        return std::nullopt;
    // A name without a suffix becomes a PDF: "june" turns into "june.pdf", while "june.txt" is
    // kept and refused below.
    if (QFileInfo(*path).suffix().isEmpty())
        *path += QStringLiteral(".pdf");
    const std::optional<Report::Format> format = Report::formatOfPath(*path);
    if (!format)
        window.notice(tr("No report written: %1 is not a .pdf, .png or .svg file.").arg(*path), true);
    return format;
}

// Writes the report of what the graph shows. The checks, dialogs and everything read from the
// window come first, on the GUI thread; the job then cuts, summarises and writes from its own
// copies, and the function it returns gives the notice and the audit entry.
void SummaryWiring::makeReport()
{
    if (comparing || window.refuseReport())
        return;
    if (window.dataSet().isEmpty()) {
        window.notice(tr("There are no samples to report."), true);
        return;
    }
    QString path;
    const std::optional<Report::Format> format = askReportPath(&path);
    if (!format)
        return;
    // Read after the file dialog has closed, so the report shows the graph as it is then.
    const SummaryInputs inputs = summaryInputs();
    if (inputs.rows.isEmpty()) {
        window.notice(tr("No report written: the graph shows no samples."), true);
        return;
    }
    std::shared_ptr<const ReportSigning::Signer> signer;
    // A false answer ends the report. A true one may leave the signer empty, and the job then
    // writes an unsigned PDF. The other formats are not offered a signature.
    if (*format == Report::Format::Pdf && window.chooseSigner && !window.chooseSigner(signer))
        return;
    const DataFileContents data = windowData(window.dataSet(), inputs);
    const QString source = window.reportSource();
    const std::optional<InstrumentRecord> instrument = window.instrument ? window.instrument() : std::nullopt;
    const ShownOrigin origin = window.shownOrigin ? window.shownOrigin() : ShownOrigin();
    // Taken for the same rows the job cuts out, so that the report does not list signatures or
    // acknowledgements from outside its range.
    const RangeAttestations record = shownAttestations(inputs.rows);
    background.post([this, data, inputs, path, format, source, origin, signer, instrument, record] {
        const DataFileContents shown = cutRows(data, inputs.rows);
        const RecordingSummary summary = reportSummary(shown, inputs, origin, instrument, record);
        QString error;
        const bool written = signer ? ReportSigning::writeSigned(path, shown, summary, source, {}, *signer, &error)
                                    : Report::write(path, *format, shown, summary, source, {}, &error);
        // The digest for the audit entry is the one printed in the report, which reportSummary()
        // has always set by now.
        const WrittenFile file = writtenFileOf(path, origin, shown.samples.timeStamps, *summary.record);
        return [this, written, path, error, origin, file] {
            if (!written) {
                window.notice(tr("No report written: %1").arg(error), true);
                return;
            }
            window.notice(tr("Report written to %1").arg(QDir::toNativeSeparators(path)), false);
            // Only a report that was written, of data from an archive in use, leaves an entry.
            if (origin.archiveInUse && window.recordWritten)
                window.recordWritten(AuditKind::ReportWritten, file);
        };
    });
}

// The same report as makeReport(), painted on a printer. It is not signed and leaves no entry in
// the audit trail.
void SummaryWiring::printReport()
{
    if (comparing || window.refuseReport())
        return;
    if (window.dataSet().isEmpty()) {
        window.notice(tr("There are no samples to print."), true);
        return;
    }
    // What the graph shows when Print is pressed is printed, whatever changes while the dialog is open.
    const SummaryInputs inputs = summaryInputs();
    if (inputs.rows.isEmpty()) {
        window.notice(tr("Nothing printed: the graph shows no samples."), true);
        return;
    }
    const DataFileContents data = windowData(window.dataSet(), inputs);
    const QString source = window.reportSource();
    // Shared because a job has to be copyable and a printer is not.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    // Set before the dialog opens, so that A4 is the default.
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setDocName(tr("Recording report"));
    if (!window.dialogs->print(widgets.window, *printer))
        return;
    // A printer may be painted on off the GUI thread; the job keeps it until the page is done.
    const std::optional<InstrumentRecord> instrument = window.instrument ? window.instrument() : std::nullopt;
    const ShownOrigin origin = window.shownOrigin ? window.shownOrigin() : ShownOrigin();
    const RangeAttestations record = shownAttestations(inputs.rows);
    background.post([this, printer, data, inputs, source, origin, instrument, record] {
        const DataFileContents shown = cutRows(data, inputs.rows);
        const RecordingSummary summary = reportSummary(shown, inputs, origin, instrument, record);
        QString error;
        const bool printed = Report::print(*printer, shown, summary, source, &error);
        // When printing into a file the notice names the file, otherwise the printer.
        const QString where = printer->outputFileName().isEmpty() ? printer->printerName()
                                                                  : QDir::toNativeSeparators(printer->outputFileName());
        return [this, printed, where, error] {
            if (printed)
                window.notice(tr("Report printed on %1").arg(where), false);
            else
                window.notice(tr("Nothing printed: %1").arg(error), true);
        };
    });
}

namespace {

// The curves as the mapping report takes them: each summarised at the times it was taken, in the
// window's unit, and drawn where the comparison draws it, under the comparison's legend.
QVector<MappingReport::Logger> mappingLoggers(const QVector<ComparedFile> &files, bool fahrenheit)
{
    QVector<MappingReport::Logger> loggers;
    for (const ComparedFile &compared : files) {
        SummaryOptions options;
        options.fahrenheit = fahrenheit;
        options.profiles = compared.profiles;
        MappingReport::Logger logger;
        logger.name = compared.legend;
        // Summarised from the file before the shift below, so the times in the figures are the
        // logger's own and only the drawn curve is moved.
        logger.summary = summariseRecording(compared.file, options);
        logger.summary.record = compared.record;
        logger.file = compared.file;
        if (compared.offsetSeconds != 0) {
            // Subtracts the offset from the copy alone: with 3600 seconds a sample of 10:00 is
            // drawn at 09:00, while the compared file keeps 10:00 for the audit entry.
            for (QDateTime &stamp : logger.file.samples.timeStamps)
                stamp = stamp.addSecs(-compared.offsetSeconds);
        }
        loggers << logger;
    }
    return loggers;
}

} // namespace

// Writes the mapping report of the curves set by setComparedReport(). It follows the steps of
// makeReport() but offers no signature.
void SummaryWiring::makeComparisonReport()
{
    if (window.refuseReport())
        return;
    if (comparedFiles.isEmpty()) {
        window.notice(tr("There are no samples to report."), true);
        return;
    }
    QString path;
    const std::optional<Report::Format> format = askReportPath(&path);
    if (!format)
        return;
    // Copies for the job: leaving the comparison clears the members, perhaps while the report is
    // still being written.
    const QVector<ComparedFile> files = comparedFiles;
    const QString title = comparedTitle;
    const bool fahrenheit = window.pageConfiguration().fahrenheit;
    background.post([this, files, title, fahrenheit, path, format] {
        QString error;
        const bool written = MappingReport::write(path, *format, mappingLoggers(files, fahrenheit), title, {}, &error);
        // Each curve as the archive holds it: a shifted one at its own times.
        QVector<WrittenFile> ranges;
        // One entry for each logger, all with the same path, since the one file holds samples of
        // them all.
        for (const ComparedFile &compared : files) {
            ShownOrigin origin;
            origin.loggerName = compared.loggerName;
            origin.model = compared.file.model;
            origin.site = compared.site;
            ranges.append(writtenFileOf(path, origin, compared.file.samples.timeStamps, compared.record));
        }
        return [this, written, path, error, ranges] {
            if (!written) {
                window.notice(tr("No report written: %1").arg(error), true);
                return;
            }
            window.notice(tr("Report written to %1").arg(QDir::toNativeSeparators(path)), false);
            // Passed on together after a successful write, so that a failed report leaves no
            // logger with an entry.
            if (window.recordWrittenLoggers)
                window.recordWrittenLoggers(AuditKind::ReportWritten, path, ranges);
        };
    });
}

// Prints the mapping report, with the same division as printReport(): the curves, title and unit
// are copied before the dialog, and the summaries are made in the job.
void SummaryWiring::printComparisonReport()
{
    if (window.refuseReport())
        return;
    if (comparedFiles.isEmpty()) {
        window.notice(tr("There are no samples to print."), true);
        return;
    }
    // The comparison shown when Print is pressed is printed, whatever changes while the dialog is open.
    const QVector<ComparedFile> files = comparedFiles;
    const QString title = comparedTitle;
    const bool fahrenheit = window.pageConfiguration().fahrenheit;
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setDocName(tr("Mapping report"));
    if (!window.dialogs->print(widgets.window, *printer))
        return;
    // The summaries of all the curves are made inside the job, so that long recordings do not hold
    // up the window.
    background.post([this, printer, files, title, fahrenheit] {
        QString error;
        const bool printed = MappingReport::print(*printer, mappingLoggers(files, fahrenheit), title, &error);
        const QString where = printer->outputFileName().isEmpty() ? printer->printerName()
                                                                  : QDir::toNativeSeparators(printer->outputFileName());
        return [this, printed, where, error] {
            if (printed)
                window.notice(tr("Report printed on %1").arg(where), false);
            else
                window.notice(tr("Nothing printed: %1").arg(error), true);
        };
    });
}
