// The graph page: the chart set up for the model, and the three curve check boxes.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "device/loggermodel.h"
#include "view/displayflags.h"
#include "view/plotterwidget.h"
#include "view/spreadsheet.h"

// refreshDataViews comes here when the data set is empty. Unlike refreshChart, this hands over the
// series without testing for emptiness, so the page is set up even with no samples.
void MainWindow::resetGraphPage()
{
    const int model = session.model();
    const bool humidityModel = modelLogsHumidity(model);
    PlotterWidget *graph = ui->TempHumiGraph;
    Spreadsheet *table = ui->SpreadSheetTable;

    humidityCapable = humidityModel;
    // A new page for the model shows the data set, not a comparison.
    endComparison();
    // The axis and its label follow different tests: a model other than TemperatureOnlyModel that
    // logs no humidity keeps the right axis, with an empty label.
    graph->setRightAxisInUse(model != TemperatureOnlyModel);
    graph->setRightUnitLabel(humidityModel ? tr("[%]") : QString());
    // Humidity is always shown on a 0 … 100 axis.
    graph->setRightFixedRange(0.0f, 100.0f, 1.0f);

    // The legend order must match the curve indices set below: on the left, temperature is curve 0
    // and dew point curve 1; on the right, humidity is curve 0.
    QStringList leftLegend{tr("Temperature")};
    QStringList rightLegend;
    if (humidityModel) {
        leftLegend << tr("Dew Point");
        rightLegend << tr("Humidity");
    }
    graph->setLeftLegend(leftLegend);
    graph->setRightLegend(rightLegend);

    const LoggedData &data = loggedData;
    table->resizeRows(data.size());
    table->fillTimeColumn(data.timeStamps());
    graph->setXTimeStamps(data.timeStamps());
    graph->setSampleInterval(intervalSeconds());

    table->fillValueColumn(1, data.temperatures(), true);
    graph->setCurve(0, data.temperatures(), false);
    if (humidityModel) {
        table->fillValueColumn(2, data.humidities(), false);
        table->fillValueColumn(3, data.dewPoints(), true);
        graph->setCurve(0, data.humidities(), true);
        graph->setCurve(1, data.dewPoints(), false);
    }

    graph->resetTracking();
    graph->resetAxisRanges(0, 100, 0, 100);
}

void MainWindow::redrawPlot()
{
    ui->TempHumiGraph->redrawPlot();
}

void MainWindow::on_show_dewpoint_clicked(bool checked)
{
    // Index 1 is the dew point's curve on the left axis. Only the flag changes, so the samples
    // need not be set again.
    leftCurveVisible[1] = checked;
    redrawPlot();
}

void MainWindow::on_show_temp_clicked(bool checked)
{
    leftCurveVisible[0] = checked;
    redrawPlot();
}

void MainWindow::on_show_humidity_clicked(bool checked)
{
    // Humidity has its own array because curve indices start at 0 on each axis.
    rightCurveVisible[0] = checked;
    redrawPlot();
}
