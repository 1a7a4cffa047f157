// Operations whose real bodies come with later features; each is removed from here when it lands.
#include "mainwindow.h"

void MainWindow::on_show_dewpoint_clicked(bool) {}
void MainWindow::on_show_temp_clicked(bool) {}
void MainWindow::on_show_humidity_clicked(bool) {}
void MainWindow::on_debugButton_clicked() {}
void MainWindow::on_Test_clicked() {}
void MainWindow::on_passwordShowHideRadioButton_clicked(bool) {}
void MainWindow::on_passwordLineEdit_textEdited(const QString &) {}
void MainWindow::on_passwordCheckBox_clicked(bool) {}
void MainWindow::on_displayWindowComboBox_currentIndexChanged(int) {}
void MainWindow::on_startStopPushButton_clicked(bool) {}
void MainWindow::on_readDevicePushButton_clicked() {}
void MainWindow::on_configureDevicePushButton_clicked() {}
void MainWindow::on_loggingIntervalMaskComboBox_currentIndexChanged(int) {}
void MainWindow::on_loggingStartComboBox_currentIndexChanged(int) {}
void MainWindow::readLoggerTime() {}
void MainWindow::cleanDataOnDevice() {}
bool MainWindow::readDeviceData_oneblock() { return false; }
void MainWindow::retriveDeviceData() {}
void MainWindow::slotUpdateDataFromDevice() {}
void MainWindow::readDeviceConfig() {}
void MainWindow::configureDevice() {}
void MainWindow::updateShockGraphXaxis() {}
void MainWindow::updateTempHumiGraphXaxis() {}
void MainWindow::update_pc_time() {}
void MainWindow::realTimeLogging() {}
void MainWindow::checkUSBdevice() {}
void MainWindow::on_p2_MetricButton_toggled(bool) {}
void MainWindow::on_p2_OpenButton_clicked() {}
void MainWindow::on_p2_SaveButton_clicked() {}
void MainWindow::InitialiseConfiguration() {}
void MainWindow::UpdateConfigPage() {}
void MainWindow::on_tempAlarmHighComboBox_currentIndexChanged(int) {}
void MainWindow::on_tempAlarmLowComboBox_currentIndexChanged(int) {}
void MainWindow::on_humiAlarmHighComboBox_currentIndexChanged(int) {}
void MainWindow::on_humiAlarmLowComboBox_currentIndexChanged(int) {}
void MainWindow::on_logShockBufferEnableCheckBox_stateChanged(int) {}
void MainWindow::resetGraphPage() {}
void MainWindow::redrawPlot() {}
void MainWindow::setDefaultShockSettings() {}
void MainWindow::fillTemperatureAlarmCombos(bool) {}
void MainWindow::fillHumidityAlarmCombos() {}
