// Operations whose real bodies come with later features; each is removed from here when it lands.
#include "mainwindow.h"

// Never connected: no widget of these names exists, or the widget is always hidden.
void MainWindow::on_debugButton_clicked() {}
void MainWindow::on_Test_clicked() {}
void MainWindow::on_passwordShowHideRadioButton_clicked(bool) {}
void MainWindow::on_passwordLineEdit_textEdited(const QString &) {}
void MainWindow::on_passwordCheckBox_clicked(bool) {}
void MainWindow::updateShockGraphXaxis() {}
void MainWindow::updateTempHumiGraphXaxis() {}
void MainWindow::on_logShockBufferEnableCheckBox_stateChanged(int) {}

// Data download and the graph page.
bool MainWindow::readDeviceData_oneblock() { return false; }
void MainWindow::retriveDeviceData() {}
void MainWindow::refreshDataViews() {}
void MainWindow::pumpDownload() {}
void MainWindow::restartPendingDownload() {}
void MainWindow::on_show_dewpoint_clicked(bool) {}
void MainWindow::on_show_temp_clicked(bool) {}
void MainWindow::on_show_humidity_clicked(bool) {}
void MainWindow::resetGraphPage() {}
void MainWindow::redrawPlot() {}
