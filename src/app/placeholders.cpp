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

// Real-time logging.
void MainWindow::slotUpdateDataFromDevice() {}
void MainWindow::realTimeLogging() {}

// Data file.
void MainWindow::on_p2_OpenButton_clicked() {}
void MainWindow::on_p2_SaveButton_clicked() {}
