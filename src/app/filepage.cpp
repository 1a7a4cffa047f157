// The data file: saving the page and the data set, and opening a file back into them.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QFileInfo>
#include <QSaveFile>

#include <new>

#include "app/archivenotice.h"
#include "app/savepath.h"
#include "data/atomicfile.h"
#include "data/datafile.h"
#include "data/datafileaccess.h"
#include "view/plotterwidget.h"

void MainWindow::showFileMessage(const QString &title, const QString &text)
{
    dialogs.message(this, QMessageBox::Information, title, text, QMessageBox::Ok);
    // Every file message tells of a failure; the status bar keeps it once the box is closed.
    showNotice(text, true);
}

void MainWindow::on_p2_SaveButton_clicked()
{
    if (refuseWhileDownloading(tr("Save File")))
        return;
    readConfigPage();
    const QString chosen = dialogs.saveFileName(this, tr("Save File"), tr("CSV(*.csv)"));
    if (chosen.isEmpty())
        return;
    const QString path = withCsvSuffix(chosen);
    qDebug().noquote() << "Save File Path=" << path;

    const QString failed = tr("Cannot Save %1.").arg(path);
    if (!isDataFileSaveTarget(path)) {
        showFileMessage(tr("Vantrel Logger"), failed);
        return;
    }
    QByteArray contents;
    try {
        contents = writeDataFile(session.model(), configuration, loggedData.timeStamps(), loggedData.temperatures(),
                                 loggedData.humidities(), loggedData.dewPoints());
    } catch (const std::bad_alloc &) {
        showFileMessage(tr("Vantrel Logger"), failed);
        return;
    }
    // The target is replaced only once all of it is written: a failing disk must not leave the
    // user's earlier file emptied or cut short.
    QString error;
    if (!writeFileAtomically(path, contents, &error))
        showFileMessage(tr("Vantrel Logger"), failed);
    else {
        recordSavedFile(path);
        dataFilePath = path;
        markDataSaved();
        showNotice(tr("Saved to %1").arg(path));
    }
}

void MainWindow::on_p2_OpenButton_clicked()
{
    // A file that is then refused empties the views: an unsaved download would be lost with them.
    if (!offerToSaveUnsavedData())
        return;
    const QString path = dialogs.openFileName(this, tr("Load File"), tr("CSV(*.CSV)"));
    if (path.isEmpty())
        return;
    openDataFile(path);
}

void MainWindow::openDataFile(const QString &path)
{
    qDebug().noquote() << "Open File Path=" << path;

    // The file is read and parsed whole before anything changes, so that a file too large or a
    // lack of memory leaves the window as it was.
    const QString noMemory = tr("Not enough memory to open file %1.").arg(path);
    DataFileContents read;
    DataFileBytes bytes = readDataFileBytes(path);
    try {
        if (bytes.access == DataFileAccess::Read)
            read = readDataFile(bytes.contents, connected, session.model());
    } catch (const std::bad_alloc &) {
        bytes.access = DataFileAccess::OutOfMemory;
    }
    bytes.contents.clear();
    switch (bytes.access) {
    case DataFileAccess::TooLarge:
        showFileMessage(tr("Korvanix Logger"),
                        tr("File %1 is too large to open: the window shows data files of up to %2 MB. To see a "
                           "longer history, import the file into the archive and show a range of it with "
                           "Archive… → Show.")
                            .arg(path, QString::number(maxDataFileSize / (1024 * 1024))));
        return;
    case DataFileAccess::OutOfMemory:
        showFileMessage(tr("Korvanix Logger"), noMemory);
        return;
    case DataFileAccess::Read:
    case DataFileAccess::CannotOpen:
        break;
    }

    clearForOpenedData();

    if (bytes.access == DataFileAccess::CannotOpen) {
        showFileMessage(tr("Korvanix Logger"), tr("Cannot open file %1.").arg(path));
        return;
    }
    if (read.error == DataFileError::InvalidType) {
        showFileMessage(tr("Tervolan Logger"), tr("Invalid logger type in file %1.").arg(path));
        return;
    }
    takeOpenedModel(read.model);

    if (read.error == DataFileError::CorruptedConfiguration) {
        showFileMessage(tr("Korvanix Logger"), tr("Corrupted Configuration file %1.").arg(path));
        return;
    }
    // The file's rows are done with once the data set holds them: kept, they would add to the peak
    // memory of filling the table.
    const Configuration taken = read.configuration;
    const DataFileShortfall shortfall = read.shortfall;
    DataFileSamples samples = std::move(read.samples);
    read = DataFileContents();
    if (!takeOpenedData(taken, std::move(samples))) {
        showFileMessage(tr("Korvanix Logger"), noMemory);
        return;
    }
    dataFilePath = path;
    updateWindowTitle();
    // What the file held but the window does not show is told in red.
    QString notice = shortfall.stopped() ? rowsNotReadText(path, shortfall) : tr("Opened %1").arg(path);
    const qint64 unreadable = shortfall.unreadableValues;
    if (unreadable > 0)
        notice += (unreadable == 1 ? tr("; %1 unreadable value (shown as missing)")
                                   : tr("; %1 unreadable values (shown as missing)"))
                      .arg(groupedNumber(unreadable));
    showNotice(notice, shortfall.stopped() || unreadable > 0);
}

void MainWindow::clearForOpenedData()
{
    endPendingDownload();
    // What is opened is what the chart is to show.
    endComparison();
    loggedData.clearSamples();
    liveSamplesTaken = false;
    PlotterWidget *graph = ui->TempHumiGraph;
    graph->removeCurve(0, false);
    graph->redrawPlot();
    graph->removeCurve(0, true);
    graph->redrawPlot();
    graph->removeCurve(1, false);
    graph->redrawPlot();
    refreshDataViews();
}

void MainWindow::takeOpenedModel(int model)
{
    if (connected)
        return;
    // The window takes the file's model as it would take a newly connected logger's.
    session.takeModel(model);
    adaptWindowToModel(model);
    refreshDataViews();
}

bool MainWindow::takeOpenedData(const Configuration &taken, DataFileSamples samples)
{
    fileConfiguration = taken;

    // Switching the unit runs the toggle's handler, which shows everything in the file's unit.
    ui->p2_MetricButton->setChecked(fileConfiguration.fahrenheit);
    configuration = fileConfiguration;
    UpdateConfigPage();
    deviceIdTaken = true;
    // The file's threshold indices are already in its unit: no conversion.
    fillTemperatureAlarmCombos(false);
    fillHumidityAlarmCombos();

    loggedData.clearAll();
    try {
        loggedData.replaceSamples(std::move(samples.timeStamps), std::move(samples.temperatures),
                                  std::move(samples.humidities), std::move(samples.dewPoints),
                                  std::move(samples.intervals));
        samples = DataFileSamples();
        refreshDataViews();
        markDataSaved(); // what a file holds is saved already
        followAssignedProfiles(session.model(), taken.deviceId);
        followInstrument(session.model(), taken.deviceId);
        return true;
    } catch (const std::bad_alloc &) {
        // A part of the samples would pass for the whole file.
        loggedData.clearAll();
        samples = DataFileSamples();
        refreshDataViews();
        return false;
    }
}
