// The data file: saving the page and the data set, and opening a file back into them.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>

#include "bkhid.h"
#include "datafile.h"
#include "plotterwidget.h"

void MainWindow::showFileMessage(const QString &title, const QString &text)
{
    dialogs.message(this, QMessageBox::Information, title, text, QMessageBox::Ok);
}

void MainWindow::on_p2_SaveButton_clicked()
{
    readConfigPage();
    const QString path = dialogs.saveFileName(this, tr("Save File"), tr("CSV(*.csv)"));
    if (path.isEmpty())
        return;
    qDebug().noquote() << "Save File Path=" << path;

    const QByteArray contents = writeDataFile(BKHID.modelCode, configuration, loggedData.timeStamps(),
                                              loggedData.temperatures(), loggedData.humidities(),
                                              loggedData.dewPoints());
    // The target is replaced only once all of it is written: a failing disk must not leave the
    // user's earlier file emptied or cut short.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() || !file.commit())
        showFileMessage(tr("Vantrel Logger"), tr("Cannot Save %1.").arg(path));
}

void MainWindow::on_p2_OpenButton_clicked()
{
    const QString path = dialogs.openFileName(this, tr("Load File"), tr("CSV(*.CSV)"));
    if (path.isEmpty())
        return;
    qDebug().noquote() << "Open File Path=" << path;

    loggedData.clearSamples();
    PlotterWidget *graph = ui->TempHumiGraph;
    graph->removeCurve(0, false);
    graph->redrawPlot();
    graph->removeCurve(0, true);
    graph->redrawPlot();
    graph->removeCurve(1, false);
    graph->redrawPlot();
    refreshDataViews();

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        showFileMessage(tr("Korvanix Logger"), tr("Cannot open file %1.").arg(path));
        return;
    }
    DataFileReader reader(file.readAll());
    file.close();

    if (reader.readType(connected, BKHID.modelCode) != DataFileError::None) {
        showFileMessage(tr("Tervolan Logger"), tr("Invalid logger type in file %1.").arg(path));
        return;
    }
    if (!connected) {
        // The window takes the file's model as it would take a newly connected logger's.
        BKHID.modelCode = reader.model();
        adaptWindowToModel(reader.model());
        refreshDataViews();
    }

    if (reader.readConfiguration() != DataFileError::None) {
        showFileMessage(tr("Korvanix Logger"), tr("Corrupted Configuration file %1.").arg(path));
        return;
    }
    fileConfiguration = reader.configuration();

    // Switching the unit runs the toggle's handler, which shows everything in the file's unit.
    ui->p2_MetricButton->setChecked(fileConfiguration.fahrenheit);
    configuration = fileConfiguration;
    UpdateConfigPage();
    // The file's threshold indices are already in its unit: no conversion.
    fillTemperatureAlarmCombos(false);
    fillHumidityAlarmCombos();

    DataFileSamples samples = reader.readSamples();
    // The file's text and its parsed rows are done with once the data set holds them: kept, they would
    // add to the peak memory of filling the table.
    reader = DataFileReader(QByteArray());
    loggedData.clearAll();
    for (int i = 0; i < samples.timeStamps.size(); ++i) {
        loggedData.appendSample(samples.timeStamps.at(i), samples.temperatures.at(i), samples.humidities.at(i),
                                samples.dewPoints.at(i));
    }
    samples = DataFileSamples();
    refreshDataViews();
}
