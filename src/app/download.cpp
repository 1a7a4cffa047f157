// Downloading the logger's sample memory into the logged data set, a few blocks per presence tick,
// and handing the data set to the table and the graph.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QDebug>

#include "bkhid.h"
#include "loggermodel.h"
#include "recorddecoder.h"
#include "spreadsheet.h"

namespace {

constexpr int RecordBlockBytes = 32;
// Steps per presence tick: they bound how long one tick blocks the window.
constexpr int RecordStepsPerTick = 315;
constexpr int StreamStepsPerTick = 3;
// Progress denominators: ticks of a record download, counter of the packed stream.
constexpr int RecordProgressTicks = 54;
constexpr int StreamProgressCount = 40000;

bool usesRecords(int model)
{
    return model == 1 || model == 2;
}

} // namespace

void MainWindow::retriveDeviceData()
{
    downloadPending = true;
    readAddress = SampleMemory::start;
    streamDecoder.reset();
    loggedData.clearAll();
    ui->progressBar->setValue(0);
    downloadTicks = 0;
}

void MainWindow::restartPendingDownload()
{
    if (!downloadPending)
        return;
    // The samples already taken were cleared with the data set; whatever logger this is, its
    // memory is read from the top, converted with its own calibration.
    readAddress = SampleMemory::start;
    streamDecoder.reset();
    currentSampleTime = QDateTime();
    downloadTicks = 0;
    downloadCount = 0;
    tempCalibration = BKHID.readTempCalibration();
    humiCalibration = BKHID.readHumiCalibration();
    ui->progressBar->setValue(0);
}

void MainWindow::pumpDownload()
{
    downloadWasPending = downloadPending;
    if (!downloadPending)
        return;
    ++downloadTicks;

    const int model = BKHID.modelCode;
    const int steps = model == 3 ? StreamStepsPerTick : RecordStepsPerTick;
    for (int i = 0; i < steps && downloadPending; ++i) {
        if (readAddress >= SampleMemory::end) {
            downloadPending = false;
            break;
        }
        downloadPending = readDeviceData_oneblock();
        // A failed exchange fails every later one: leave the rest to the next tick's probe.
        if (BKHID.linkFailed())
            break;
    }

    const int progress = model == 3 ? int(qint64(downloadCount) * 100 / StreamProgressCount)
                                    : downloadTicks * 100 / RecordProgressTicks;
    if (progress <= ui->progressBar->maximum())
        ui->progressBar->setValue(progress);

    if (!downloadPending && downloadWasPending) {
        refreshDataViews();
        ui->progressBar->setValue(100);
    }
}

bool MainWindow::readDeviceData_oneblock()
{
    if (!connected)
        return true;

    if (usesRecords(BKHID.modelCode)) {
        setMemoryRequest(quint32(readAddress), RecordBlockBytes);
        BKHID.readMemory(requestBytes(), readBytes());
        // A failed exchange leaves the request bytes in the buffer: nothing there is a sample.
        if (BKHID.lastResult < 0)
            return true;
        const int received = qMin<int>(readBytes()[4], RecordBlockBytes);
        const RecordBlockResult result =
            decodeRecordBlock(QByteArrayView(readBuffer.constData() + 5, received), readAddress, tempCalibration,
                              humiCalibration, currentSampleTime, loggedData);
        readAddress = result.nextAddress;
        return !result.endReached;
    }

    BKHID.readMemoryBlock(quint32(readAddress), readBytes());
    if (BKHID.lastResult < 0)
        return true;
    const StreamChunkResult result =
        streamDecoder.feedChunk(QByteArrayView(readBuffer.constData(), BKHIDc::BlockSize), readAddress,
                                tempCalibration, humiCalibration, currentSampleTime, loggedData);
    readAddress = result.nextAddress;
    downloadCount += result.progress;
    return !result.endReached;
}

void MainWindow::refreshDataViews()
{
    const LoggedData &data = loggedData;
    if (data.isEmpty()) {
        qDebug("No Data in device");
        resetGraphPage();
        return;
    }

    Spreadsheet *table = ui->SpreadSheetTable;
    PlotterWidget *graph = ui->TempHumiGraph;
    const int shownRows = table->rowCount();
    table->setRowCount(data.size());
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

    graph->setXTimeStamps(data.timeStamps());
    graph->resetTracking();

    if (!data.temperatures().isEmpty()) {
        table->fillValueColumn(1, data.temperatures(), true);
        graph->setCurve(0, data.temperatures(), false);
    }
    if (!data.humidities().isEmpty() && modelLogsHumidity(BKHID.modelCode)) {
        table->fillValueColumn(2, data.humidities(), false);
        table->fillValueColumn(3, data.dewPoints(), true);
        graph->setCurve(0, data.humidities(), true);
        graph->setCurve(1, data.dewPoints(), false);
    }
}
