// Keeping the window in step with the logger on the bus: the presence tick, the clock tick with the
// status display, the adaptation to a model and the unit toggle.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QDebug>

#include "bkhid.h"
#include "displayflags.h"
#include "loggermodel.h"
#include "pcclock.h"
#include "permissioncheck.h"
#include "plotterwidget.h"
#include "spreadsheet.h"
#include "statustexts.h"

namespace {
constexpr quint32 LowBatteryFlagAddress = 0x7F;
} // namespace

void MainWindow::checkUSBdevice()
{
    const int model = BKHID.modelCode;
    ui->show_temp->show();
    if (model == TemperatureOnlyModel) {
        ui->show_humidity->hide();
        ui->show_dewpoint->hide();
    } else if (modelLogsHumidity(model)) {
        ui->show_humidity->show();
        ui->show_dewpoint->show();
    }
    humidityCapable = modelLogsHumidity(model);
    ui->p2_label_01->setText(loggerLabelText(model));
    updateIntervalTexts(model);

    if (connected) {
        if (BKHID.readClock(readBytes()) == -1) {
            // Lost: only the indicator tells; the data, the page and the labels stay as they are.
            BKHID.closeDevice();
            connected = false;
            ui->p2_connectDisplay->setEnabled(false);
        } else {
            humidityCapable = BKHID.modelCode != TemperatureOnlyModel;
            pumpDownload();
        }
    }

    if (!connected) {
        connected = BKHID.openDevice();
        if (!connected) {
            ui->p2_connectDisplay->setEnabled(false);
            reportInaccessibleLoggers();
        } else {
            qDebug("Device connected");
            adaptWindowToModel(BKHID.modelCode);
            loggedData.clearSamples();
            restartPendingDownload();
            refreshDataViews();
            readDeviceConfig();
            if (BKHID.linkFailed()) {
                // It opened but does not answer: showing it as connected would be a lie, and
                // every tick would reopen it anyway.
                BKHID.closeDevice();
                connected = false;
                ui->p2_connectDisplay->setEnabled(false);
            } else {
                ui->p2_connectDisplay->setEnabled(true);
            }
        }
    }

    if (connected)
        readLoggerTime();
}

void MainWindow::adaptWindowToModel(int model)
{
    ui->SpreadSheetTable->setModelColumns(model, configuration.fahrenheit);

    if (model < 1 || model > 3)
        return;
    const bool largeModel = model == 3;
    const bool humidityModel = model != TemperatureOnlyModel;
    ui->label_charger_state->setVisible(largeModel);
    ui->ChargerStage->setVisible(largeModel);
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
    if (!connected) {
        clearStatusDisplay();
        return;
    }

    BKHID.readFirmwareRevision(readBytes());
    const uint8_t major = readBytes()[0];
    const uint8_t minor = readBytes()[1];
    const uint8_t build = readBytes()[2];

    setMemoryRequest(LowBatteryFlagAddress, 1);
    BKHID.readMemory(requestBytes(), readBytes());
    const uint8_t lowBatteryFlag = readBytes()[5];

    BKHID.readBatteryStatus(readBytes());
    const uint16_t batteryWord = uint16_t(readBytes()[0] << 8 | readBytes()[1]);
    const uint8_t chargeState = readBytes()[2];

    if (!firmwareHasStatusDisplay(major)) {
        clearStatusDisplay();
        return;
    }
    ui->FWRevsion->setText(firmwareRevisionText(major, minor, build));

    const int model = BKHID.modelCode;
    if (model >= 1 && model <= 3) {
        const BatteryDisplay battery = batteryDisplay(model, batteryLevelValue(model, batteryWord));
        ui->Battery_Bar->setValue(battery.percent);
        ui->Battery_Warning->setText(battery.warning);
        ui->Battery_Warning->show();
    }
    ui->ChargerStage->setText(chargeState == 1 ? tr("Fully Charged") : tr("Not Fully Charged"));
    ui->WarningLoBat->setVisible(lowBatteryFlag != 0xFF);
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
