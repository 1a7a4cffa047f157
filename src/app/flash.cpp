// Erasing the logger's data area while keeping its calibration offsets: the adapter that posts the
// erase (flashmaintenance.h does the exchanges).
#include "app/mainwindow.h"

#include <QDebug>

#include "app/flashmaintenance.h"
#include "device/bkhid.h"

void MainWindow::cleanDataOnDevice()
{
    loggedData.clearAll();
    liveSamplesTaken = false;
    const bool wasConnected = connected;
    LoggerLink *loggerLink = &link;
    link.post([this, wasConnected, loggerLink] {
        if (wasConnected)
            FlashMaintenance(BKHID, [loggerLink] { return loggerLink->stopping(); }).cleanData();
        else
            qDebug("Device Not Connected");
        return [this] { refreshDataViews(); };
    });
}
