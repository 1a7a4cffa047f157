// Downloading the logger's sample memory into the logged data set, a few blocks per presence tick,
// and handing the data set to the table and the graph.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <memory>

#include "app/breachnotices.h"
#include "device/loggermodel.h"
#include "view/spreadsheet.h"
#include "view/timeaxis.h"

void MainWindow::retriveDeviceData()
{
    loggedData.clearAll();
    liveSamplesTaken = false;
    ui->progressBar->setValue(0);
    downloadRunning = true;
    ++downloadGeneration;
    updateBusyControls();
    session.startDownload(configuration);
}

void MainWindow::endPendingDownload()
{
    if (!downloadRunning)
        return;
    downloadRunning = false;
    // Batches of ticks already on their way belong to the download ended here: they are dropped.
    ++downloadGeneration;
    updateBusyControls();
    session.endDownload();
}

void MainWindow::applyDownloadTick(const DownloadSession::Tick &tick, int generation)
{
    if (generation != downloadGeneration)
        return;
    // The views take each tick's batch as it comes: they write only the rows that are new, so no
    // single tick has to fill the whole table. A single block (tick.permille < 0) waits for the end.
    const bool batchShown = tick.permille >= 0 && !tick.samples.isEmpty();
    // A user who zoomed into what has come so far keeps the zoom until the download ends: each
    // batch would otherwise reset it. The table still grows.
    const bool graphRefreshed = tick.finished || (batchShown && ui->TempHumiGraph->currentZoomLevel() == 0);
    // A graph about to take the batch lets go of the series first, so that they grow in place
    // rather than a full memory being held twice.
    if (graphRefreshed && !tick.samples.isEmpty())
        ui->TempHumiGraph->releaseSeries();
    session.takeDownloadTick(tick, loggedData);
    if (tick.permille >= 0 && ui->progressBar->maximum() > 0)
        ui->progressBar->setValue(tick.permille * ui->progressBar->maximum() / 1000);
    if (tick.finished) {
        downloadRunning = false;
        updateBusyControls();
        refreshDataViews();
        ui->progressBar->setValue(100);
        archiveDownload();
        breachNotices->downloadFinished(loggedData, pageConfiguration(), session.model());
    } else if (graphRefreshed) {
        refreshDataViews();
    } else if (batchShown) {
        refreshTable();
    }
}

bool MainWindow::readDeviceData_oneblock()
{
    if (!connected)
        return true;
    const int generation = downloadGeneration;
    session.readOneBlock(
        [this, generation](const DownloadSession::Tick &tick) { applyDownloadTick(tick, generation); });
    return downloadRunning;
}

bool MainWindow::refuseWhileDownloading(const QString &title)
{
    if (!downloadRunning)
        return false;
    dialogs.message(this, QMessageBox::Information, title,
                    tr("The download from the logger has not finished yet. Please wait until it has."),
                    QMessageBox::Ok);
    return true;
}

void MainWindow::updateBusyControls()
{
    const bool working = downloadRunning || configuring;
    ui->readDevicePushButton->setEnabled(!working);
    ui->configureDevicePushButton->setEnabled(!working);
    // An erase shows no progress of its own: the bar moves to say that the logger is at work.
    if (configuring)
        ui->progressBar->setRange(0, 0);
    else
        ui->progressBar->setRange(0, 100);
    if (working)
        ui->ConfigFrame->setCursor(Qt::BusyCursor);
    else
        ui->ConfigFrame->unsetCursor();
}

void MainWindow::refreshDataViews()
{
    updateWindowTitle();
    const LoggedData &data = loggedData;
    if (data.isEmpty()) {
        qDebug("No Data in device");
        resetGraphPage();
        return;
    }

    refreshTable();
    ++chartGeneration;
    if (data.size() > Spreadsheet::rowSlice)
        queueChartRefresh();
    else
        refreshChart();
}

void MainWindow::queueChartRefresh()
{
    // The time axis of a long history is worked out on the background thread: on the GUI thread it
    // would keep the window from answering. The chart takes it only if the data set is still the same.
    const QVector<QDateTime> stamps = loggedData.timeStamps();
    const int interval = intervalSeconds();
    const int generation = chartGeneration;
    background.post([this, stamps, interval, generation]() -> WorkQueue::Apply {
        auto axis = std::make_shared<TimeAxis>(TimeAxis::of(stamps, interval));
        return [this, stamps, interval, generation, axis] {
            if (generation != chartGeneration || loggedData.timeStamps().constData() != stamps.constData()
                || loggedData.size() != stamps.size())
                return;
            PlotterWidget *graph = ui->TempHumiGraph;
            if (graph->isComparing())
                return;
            graph->setSampleInterval(interval);
            graph->setXTimeStamps(stamps, *axis);
            refreshChart();
        };
    });
}

void MainWindow::refreshChart()
{
    const LoggedData &data = loggedData;
    if (data.isEmpty())
        return;
    PlotterWidget *graph = ui->TempHumiGraph;
    // The comparison stays on the chart until it is left; a unit changed redraws its labels.
    if (graph->isComparing()) {
        graph->redrawPlot();
        return;
    }
    graph->setXTimeStamps(data.timeStamps());
    graph->setSampleInterval(intervalSeconds());
    graph->resetTracking();
    if (!data.temperatures().isEmpty())
        graph->setCurve(0, data.temperatures(), false);
    if (!data.humidities().isEmpty() && modelLogsHumidity(session.model())) {
        graph->setCurve(0, data.humidities(), true);
        graph->setCurve(1, data.dewPoints(), false);
    }
}

void MainWindow::refreshTable()
{
    const LoggedData &data = loggedData;
    Spreadsheet *table = ui->SpreadSheetTable;
    const int shownRows = table->rowCount();
    table->resizeRows(data.size());
    table->fillTimeColumn(data.timeStamps());
    // With a wider system font the date-times would be cut off; the column only ever widens. Every
    // date-time has the same form, so rows added to the shown ones (a live sample) need no measuring,
    // which would read a thousand rows.
    if (shownRows == 0 || data.size() <= shownRows) {
        const int timeColumnWidth = table->columnWidth(0);
        table->resizeColumnToContents(0);
        if (table->columnWidth(0) < timeColumnWidth)
            table->setColumnWidth(0, timeColumnWidth);
    }

    if (!data.temperatures().isEmpty())
        table->fillValueColumn(1, data.temperatures(), true);
    if (!data.humidities().isEmpty() && modelLogsHumidity(session.model())) {
        table->fillValueColumn(2, data.humidities(), false);
        table->fillValueColumn(3, data.dewPoints(), true);
    }
}
