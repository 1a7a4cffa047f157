// Erasing the logger's data area while keeping its calibration offsets: the adapter that asks the
// logger session for the erase.
#include "app/mainwindow.h"

void MainWindow::cleanDataOnDevice()
{
    loggedData.clearAll();
    liveSamplesTaken = false;
    session.erase(connected, [this] { refreshDataViews(); });
}
