// The statistics panel of the graph page and the report: both summarise what the chart shows, with
// the configuration page's limits and the window's unit, through the same library as the command line.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QStatusBar>

#include <memory>

#include "data/statisticstext.h"
#include "device/bkhid.h"
#include "view/plotterwidget.h"
#include "view/report.h"
#include "view/statisticspanel.h"

namespace {

// More would make a list nobody reads; the count says how many there are.
constexpr int PanelExcursions = 200;

} // namespace

bool MainWindow::SummaryInputs::operator==(const SummaryInputs &other) const
{
    return revision == other.revision && rows == other.rows && model == other.model
           && configuration == other.configuration;
}

void MainWindow::setUpSummaries()
{
    statisticsButton = new QPushButton(tr("Statistics"), ui->p2);
    statisticsButton->setObjectName(QStringLiteral("p2_StatisticsButton"));
    statisticsButton->setCheckable(true);
    statisticsButton->setToolTip(tr("Statistics!\nLowest, highest, mean and time beyond the limits of what the "
                                    "graph shows."));
    reportButton = new QPushButton(tr("Report…"), ui->p2);
    reportButton->setObjectName(QStringLiteral("p2_ReportButton"));
    reportButton->setToolTip(tr("Report!\nA one-page report (PDF, PNG or SVG) of what the graph shows."));
    // As tall as the icon buttons beside them.
    for (QPushButton *button : {statisticsButton, reportButton})
        button->setMinimumHeight(ui->p2_SaveButton->sizeHint().height());
    ui->horizontalLayout_5->insertWidget(ui->horizontalLayout_5->indexOf(ui->p2_SpreadSheetButton) + 1,
                                         statisticsButton);
    ui->horizontalLayout_5->insertWidget(ui->horizontalLayout_5->indexOf(ui->p2_OpenButton) + 1, reportButton);
    connect(statisticsButton, &QPushButton::toggled, this, &MainWindow::toggleStatisticsPanel);
    connect(reportButton, &QPushButton::clicked, this, &MainWindow::makeReport);

    statisticsPanel = new StatisticsPanel(ui->splitter);
    statisticsPanel->setObjectName(QStringLiteral("statisticsPanel"));
    ui->splitter->addWidget(statisticsPanel);
    statisticsPanel->hide();
    connect(statisticsPanel, &StatisticsPanel::excursionClicked, this, &MainWindow::showExcursion);

    // The chart tells of every change of what it shows; limits and the interval count too.
    ui->TempHumiGraph->setViewObserver([this] { queueStatisticsUpdate(); });
    for (QComboBox *box : {ui->tempAlarmHighComboBox, ui->tempAlarmLowComboBox, ui->humiAlarmHighComboBox,
                           ui->humiAlarmLowComboBox, ui->loggingIntervalMaskComboBox})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { queueStatisticsUpdate(); });
}

void MainWindow::queueStatisticsUpdate()
{
    // The panel catches up once the change is complete, so that a refresh feeding three curves is
    // summarised once; a hidden panel asks for nothing.
    if (statisticsUpdateQueued || !statisticsButton->isChecked())
        return;
    statisticsUpdateQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            statisticsUpdateQueued = false;
            updateStatistics();
        },
        Qt::QueuedConnection);
}

void MainWindow::toggleStatisticsPanel(bool shown)
{
    if (shown && !ui->p2_GraphButton->isChecked()) {
        // The panel belongs to the graph pane: asking for it shows the pane.
        ui->p2_GraphButton->setChecked(true);
        setGraphPaneVisible(true);
    }
    const bool firstTime = shown && !shownInputs && !summaryRunning;
    statisticsPanel->setVisible(shown);
    if (firstTime)
        ui->splitter->setSizes({3 * ui->splitter->height() / 5, 2 * ui->splitter->height() / 5});
    updateStatistics();
}

MainWindow::SummaryInputs MainWindow::summaryInputs() const
{
    SummaryInputs inputs;
    inputs.revision = loggedData.revision();
    const AxisRange &shown = ui->TempHumiGraph->currentRange(false);
    inputs.rows = visibleRows(shown.xMin, shown.xMax, loggedData.size());
    inputs.model = BKHID.modelCode;
    inputs.configuration = pageConfiguration();
    return inputs;
}

DataFileContents MainWindow::windowData(const SummaryInputs &inputs) const
{
    // The data set as Save would write it: a report or summary of the window equals the command
    // line's of the saved file. An archived range keeps each sample's interval, as the command line
    // judges the range.
    DataFileContents data;
    data.model = inputs.model;
    data.configuration = inputs.configuration;
    data.samples.timeStamps = loggedData.timeStamps();
    data.samples.temperatures = loggedData.temperatures();
    data.samples.humidities = loggedData.humidities();
    data.samples.dewPoints = loggedData.dewPoints();
    data.samples.intervals = loggedData.recordedIntervals();
    return data;
}

namespace {

SummaryOptions windowOptions(const Configuration &page)
{
    SummaryOptions options;
    options.fahrenheit = page.fahrenheit;
    return options;
}

} // namespace

void MainWindow::updateStatistics()
{
    // A summary under way checks again when it lands.
    if (!statisticsButton->isChecked() || summaryRunning)
        return;
    const SummaryInputs inputs = summaryInputs();
    if (shownInputs && *shownInputs == inputs)
        return;
    summaryRunning = true;
    const DataFileContents data = windowData(inputs);
    // A part of the recording numbers its excursions as the whole does, which is summarised once.
    SummaryInputs whole = inputs;
    whole.rows = RowRange{0, int(loggedData.size()) - 1};
    const bool wholeNeeded = !(whole.rows == inputs.rows) && !(wholeInputs && *wholeInputs == whole);
    background.post([this, data, inputs, whole, wholeNeeded] {
        const SummaryOptions options = windowOptions(inputs.configuration);
        auto summary = std::make_shared<RangeSummary>(summariseRows(data, inputs.rows, options));
        std::shared_ptr<RangeSummary> all;
        if (wholeNeeded)
            all = std::make_shared<RangeSummary>(summariseRows(data, whole.rows, options));
        return [this, summary, all, inputs, whole] {
            summaryRunning = false;
            shownInputs = inputs;
            for (const RangeSummary *taken : {summary.get(), all.get()}) {
                if (!taken || !taken->whole)
                    continue;
                wholeInputs = whole;
                wholeExcursions.clear();
                for (const StatisticsChannel &channel : statisticsChannels(taken->summary))
                    wholeExcursions << channel.statistics.excursions;
            }
            showRangeSummary(*summary);
            updateStatistics();
        };
    });
}

void MainWindow::showRangeSummary(const RangeSummary &shown)
{
    shownSummary = shown;
    QString caption = shown.whole ? tr("All data") : tr("Visible range");
    QString range = shown.range;
    if (shown.rows.isEmpty()) {
        caption = loggedData.isEmpty() ? tr("No data") : tr("Visible range");
        range = loggedData.isEmpty() ? QString() : tr("no samples");
    }
    // The whole recording's excursions, when they are those of the data and limits shown.
    std::optional<SummaryInputs> shownWhole = shownInputs;
    if (shownWhole)
        shownWhole->rows = RowRange{0, int(loggedData.size()) - 1};
    const bool wholeOfShown = shownWhole && wholeInputs && *wholeInputs == *shownWhole;
    QList<StatisticsPanel::Channel> channels;
    for (const StatisticsChannel &channel : statisticsChannels(shown.summary)) {
        StatisticsPanel::Channel listed;
        listed.title = QStringLiteral("%1 [%2]").arg(channel.title, channel.unit);
        listed.lines = channelStatisticsLines(channel, DefaultActivationEnergy);
        const QList<Excursion> &excursions = channel.statistics.excursions;
        for (int i = 0; i < excursions.size() && i < PanelExcursions; ++i)
            listed.excursions << excursionText(excursions.at(i));
        listed.moreExcursions = qMax(0, int(excursions.size()) - PanelExcursions);
        if (!shown.whole && wholeOfShown && channels.size() < wholeExcursions.size()) {
            const QList<Excursion> &all = wholeExcursions.at(channels.size());
            listed.excursionNumbers = excursionNumbers(all, excursions.mid(0, PanelExcursions));
            listed.excursionsInAll = int(all.size());
        }
        channels << listed;
    }
    statisticsPanel->showStatistics(caption, range, channels);
}

void MainWindow::showExcursion(int channel, int excursion)
{
    const QList<StatisticsChannel> channels = statisticsChannels(shownSummary.summary);
    if (channel < 0 || channel >= channels.size())
        return;
    const QList<Excursion> &excursions = channels.at(channel).statistics.excursions;
    if (excursion < 0 || excursion >= excursions.size())
        return;
    const Excursion &e = excursions.at(excursion);
    // The summary names times; find their rows from where its range began.
    const QVector<QDateTime> &stamps = loggedData.timeStamps();
    int start = -1;
    for (int i = qMax(0, shownSummary.rows.first); i < stamps.size(); ++i) {
        if (stamps.at(i) == e.start) {
            start = i;
            break;
        }
    }
    if (start < 0)
        return;
    int end = start;
    for (int i = start; i < stamps.size(); ++i) {
        if (stamps.at(i) == e.end) {
            end = i;
            break;
        }
    }
    // Some samples either side show how it began and ended.
    const double margin = qMax(2.0, (end - start) / 4.0);
    ui->TempHumiGraph->zoomToXRange(qMax(0.0, start - margin), qMin(double(stamps.size()), end + margin));
}

void MainWindow::makeReport()
{
    if (refuseWhileDownloading(tr("Report")))
        return;
    if (loggedData.isEmpty()) {
        showNotice(tr("There are no samples to report."), true);
        return;
    }
    QString path = dialogs.reportFileName(this, tr("Report"), tr("PDF (*.pdf);;PNG image (*.png);;SVG image (*.svg)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    const std::optional<Report::Format> format = Report::formatOfPath(path);
    if (!format) {
        showNotice(tr("No report written: %1 is not a .pdf, .png or .svg file.").arg(path), true);
        return;
    }
    const SummaryInputs inputs = summaryInputs();
    if (inputs.rows.isEmpty()) {
        showNotice(tr("No report written: the graph shows no samples."), true);
        return;
    }
    const DataFileContents data = windowData(inputs);
    // The file's name while the data are what it holds; otherwise where they came from.
    QString source = QFileInfo(dataFilePath).fileName();
    if (dataFilePath.isEmpty() || savedDataRevision != loggedData.revision())
        source = liveSamplesTaken ? tr("real-time samples") : tr("downloaded from the logger");
    background.post([this, data, inputs, path, format, source] {
        const DataFileContents shown = cutRows(data, inputs.rows);
        const RecordingSummary summary = summariseRecording(shown, windowOptions(inputs.configuration));
        QString error;
        const bool written = Report::write(path, *format, shown, summary, source, {}, &error);
        return [this, written, path, error] {
            if (written)
                showNotice(tr("Report written to %1").arg(QDir::toNativeSeparators(path)));
            else
                showNotice(tr("No report written: %1").arg(error), true);
        };
    });
}
