// Real-time logging: one live sample per tick of realTimeTimer, taken through the connected logger.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include <QDebug>

#include "app/breachnotices.h"
#include "data/conversions.h"
#include "data/pcclock.h"
#include "device/loggermodel.h"

void MainWindow::realTimeLogging()
{
    qDebug("MainWindow::realTimeLogging");
    slotUpdateDataFromDevice();
}

void MainWindow::slotUpdateDataFromDevice()
{
    if (!connected) {
        qDebug("Device Not Connected");
        return;
    }
    // One sample at a time: a slow logger skips a tick rather than piling them up.
    if (liveSampleQueued)
        return;
    liveSampleQueued = true;
    session.takeLiveSample([this](const LiveReading &reading) { showLiveSample(reading); });
}

void MainWindow::showLiveSample(const LiveReading &reading)
{
    liveSampleQueued = false;
    if (reading.failed) {
        // The logger went away during the sample: the buffers hold stale bytes, not a measurement.
        // The next presence tick notices the loss.
        qDebug("Device Not Connected");
        return;
    }
    const LiveMeasurement &live = reading.live;
    const float dew = liveDewPoint(live.temperature, live.humidity);
    loggedData.appendSample(reading.time, live.temperature, live.humidity, dew);
    loggedData.appendAcceleration(reading.acceleration.x, reading.acceleration.y, reading.acceleration.z);
    liveSamplesTaken = true;
    collectLiveSample(reading.time, live.temperature, live.humidity, dew);

    const bool fahrenheit = configuration.fahrenheit;
    ui->p2_RTTemp->setText(liveTemperatureText(live.temperature, fahrenheit));
    if (modelLogsHumidity(session.model())) {
        ui->p2_RTHum->setText(liveHumidityText(live.humidity));
        ui->p2_RTDew->setText(liveTemperatureText(dew, fahrenheit));
    }
    breachNotices->liveSampleTaken(loggedData, pageConfiguration(), session.model());
    refreshDataViews();
}
