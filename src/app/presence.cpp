// Keeping the window in step with the logger on the bus: the presence tick, the clock tick with the
// status display, the adaptation to a model and the unit toggle.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/session/statustexts.h"
#include "data/pcclock.h"
#include "device/loggermodel.h"
#include "device/permissioncheck.h"
#include "view/displayflags.h"
#include "view/plotterwidget.h"
#include "view/spreadsheet.h"

void MainWindow::checkUSBdevice()
{
    const int model = session.model();
    // The comparison's legend has no curve boxes over it.
    if (!isComparing()) {
        ui->show_temp->show();
        if (model == TemperatureOnlyModel) {
            ui->show_humidity->hide();
            ui->show_dewpoint->hide();
        } else if (modelLogsHumidity(model)) {
            ui->show_humidity->show();
            ui->show_dewpoint->show();
        }
    }
    humidityCapable = modelLogsHumidity(model);
    ui->p2_label_01->setText(loggerLabelText(model));
    updateIntervalTexts(model);

    // A tick still on its way is enough: ticks never pile up behind a slow logger.
    if (presenceQueued)
        return;
    presenceQueued = true;
    const bool wasConnected = connected;
    const int generation = downloadGeneration;
    session.presence(wasConnected,
                     [this, generation](const LoggerSession::Presence &tick) { applyPresence(tick, generation); });
}

void MainWindow::applyPresence(const LoggerSession::Presence &tick, int generation)
{
    presenceQueued = false;
    // A download waits for no timer between its ticks, nor for this tick's batch to be shown: the
    // next tick is queued first, so the bus stays busy while the window takes the batch in.
    if (connected && tick.connected && downloadRunning && tick.downloading && !tick.download.finished
        && generation == downloadGeneration && session.threaded())
        checkUSBdevice();
    if (tick.lost) {
        // Lost: only the indicator tells; the data, the page and the labels stay as they are.
        connected = false;
        ui->p2_connectDisplay->setEnabled(false);
    }
    if (tick.probed)
        humidityCapable = session.model() != TemperatureOnlyModel;
    if (tick.downloading)
        applyDownloadTick(tick.download, generation);
    if (!tick.connected && !tick.opened)
        ui->p2_connectDisplay->setEnabled(false);
    if (tick.openFailed)
        reportInaccessibleLoggers(); // the node scan needs no exchange: it runs here
    if (tick.opened) {
        adaptWindowToModel(tick.model);
        // A newly connected logger starts a fresh set, unless it holds live samples: they exist
        // nowhere else. A download cut short starts again from the top, from an empty set.
        const bool restarted = tick.downloadRestarted && generation == downloadGeneration;
        const bool cleared = restarted || !liveSamplesTaken;
        if (cleared) {
            loggedData.clearSamples();
            liveSamplesTaken = false;
        }
        if (restarted)
            ui->progressBar->setValue(0);
        refreshDataViews();
        showReadConfiguration(tick.configuration);
        // What the logger samples live from now on is judged by its own profiles. The name is read
        // from the record, not the page: the archive's thread must not share the line edit's text.
        if (cleared && tick.configuration.decoded) {
            const QString name = pageConfigurationOf(session.record(), tick.model, configuration).deviceId;
            followAssignedProfiles(tick.model, name);
            followInstrument(tick.model, name);
        }
        ui->p2_connectDisplay->setEnabled(!tick.silent);
    }
    connected = tick.connected;
    if (connected)
        showLoggerTime(tick.loggerTime);
}

void MainWindow::adaptWindowToModel(int model)
{
    ui->SpreadSheetTable->setModelColumns(model, configuration.fahrenheit);

    if (!isKnownModel(model))
        return;
    const bool humidityModel = model != TemperatureOnlyModel;
    ui->label_charger_state->setVisible(modelHasCharger(model));
    ui->ChargerStage->setVisible(modelHasCharger(model));
    ui->label_battery_voltage->show();
    ui->p2_HumidityConfigGroupBox->setVisible(humidityModel);
    ui->logTempEnableCheckBox->setVisible(humidityModel);
    ui->p2_label_05->setVisible(humidityModel);
    // Whatever the previous logger showed is stale until the next clock tick reads this one.
    ui->Battery_Bar->setValue(0);
    ui->Battery_Warning->setText(tr("<font color='red'>Not Read</font>"));
}

void MainWindow::updateIntervalTexts(int model)
{
    const bool both = ui->logHumidityEnableCheckBox->isChecked() && ui->logTempEnableCheckBox->isChecked();
    const QStringList texts = intervalItemTexts(model, both);
    QComboBox *combo = ui->loggingIntervalMaskComboBox;
    for (int i = 0; i < texts.size() && i < combo->count(); ++i)
        combo->setItemText(i, texts.at(i));
}

void MainWindow::clearStatusDisplay()
{
    ui->FWRevsion->clear();
    ui->ChargerStage->clear();
    ui->WarningLoBat->hide();
}

void MainWindow::update_pc_time()
{
    pcTime = currentPcTime();
    ui->pcTimeLineEdit->setText(pcTime.toString(LoggerTimeFormat));
    flushLiveSamplesWhenDue();
    if (!connected) {
        clearStatusDisplay();
        return;
    }

    if (statusQueued)
        return;
    statusQueued = true;
    session.readStatus([this](const StatusReadings &status) { showStatus(status); });
}

void MainWindow::showStatus(const StatusReadings &status)
{
    statusQueued = false;
    const StatusDisplay shown = LoggerStatusReader::display(status, session.model());
    if (!connected || !shown.shown) {
        clearStatusDisplay();
        return;
    }
    ui->FWRevsion->setText(shown.firmware);
    if (shown.batteryShown) {
        ui->Battery_Bar->setValue(shown.battery.percent);
        ui->Battery_Warning->setText(shown.battery.warning);
        ui->Battery_Warning->show();
    }
    ui->ChargerStage->setText(shown.charger);
    ui->WarningLoBat->setVisible(shown.lowBattery);
}

void MainWindow::on_p2_MetricButton_toggled(bool checked)
{
    configuration.fahrenheit = checked;
    PlotterWidget::showFahrenheit = checked;
    Spreadsheet::showFahrenheit = checked;
    readConfigPage();
    fillTemperatureAlarmCombos(true);
    ui->p2_RTTemp->clear();
    ui->p2_RTHum->clear();
    ui->p2_RTDew->clear();
    refreshDataViews();
}
