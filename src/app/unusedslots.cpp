// Slots that keep their place in the slot table but are never reached: no widget of these names
// exists, or the widget is always hidden.
#include "app/mainwindow.h"

void MainWindow::on_debugButton_clicked() {}
void MainWindow::on_Test_clicked() {}
void MainWindow::on_passwordShowHideRadioButton_clicked(bool) {}
void MainWindow::on_passwordLineEdit_textEdited(const QString &) {}
void MainWindow::on_passwordCheckBox_clicked(bool) {}
void MainWindow::updateShockGraphXaxis() {}
void MainWindow::updateTempHumiGraphXaxis() {}
void MainWindow::on_logShockBufferEnableCheckBox_stateChanged(int) {}
