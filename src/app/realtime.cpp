// Real-time logging: one live sample per tick of realTimeTimer, taken through the connected logger.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QDebug>

#include <algorithm>

#include "bkhid.h"
#include "conversions.h"
#include "loggermodel.h"
#include "pcclock.h"

namespace {
// The sensor chip needs this long to finish a measurement.
constexpr int MeasurementWaitMs = 160;
constexpr int AccelerometerBytes = 6;
} // namespace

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
    qDebug() << "slotUpdateDataFromDevice Time=" << currentPcTime();
    const QDateTime time = sampleDateTime(currentPcTime());
    const LiveMeasurement live = readHumiChip();
    const float dew = liveDewPoint(live.temperature, live.humidity);
    const Acceleration acceleration = readAdxlData();
    if (BKHID.linkFailed()) {
        // The logger went away during the sample: the buffers hold stale bytes, not a measurement.
        // The next presence tick notices the loss.
        qDebug("Device Not Connected");
        return;
    }
    loggedData.appendSample(time, live.temperature, live.humidity, dew);
    loggedData.appendAcceleration(acceleration.x, acceleration.y, acceleration.z);

    const bool fahrenheit = configuration.fahrenheit;
    ui->p2_RTTemp->setText(liveTemperatureText(live.temperature, fahrenheit));
    if (modelLogsHumidity(BKHID.modelCode)) {
        ui->p2_RTHum->setText(liveHumidityText(live.humidity));
        ui->p2_RTDew->setText(liveTemperatureText(dew, fahrenheit));
    }
    refreshDataViews();
}

LiveMeasurement MainWindow::readHumiChip()
{
    qDebug("MainWindow::readHumiChip");
    // A chip that does not answer has measured nothing: missing, not a value of its own.
    LiveMeasurement result{missingValue, missingValue};
    uint8_t status = 0;
    const auto rawWord = [this] { return quint16(readBytes()[0] << 8 | readBytes()[1]); };

    const float tempOffset = BKHID.readTempCalibration();
    BKHID.startHumiMeasurement(true, &status);
    if (status) {
        qDebug("HumiChip NOT Connected");
    } else {
        sleepMilliseconds(MeasurementWaitMs);
        BKHID.readHumiResult(readBytes());
        const quint16 raw = rawWord();
        result.temperature = liveTemperature(raw, tempOffset);
        qDebug("TempValues temp=%d temp=0x%x ", raw, raw);
    }

    const float humiOffset = BKHID.readHumiCalibration();
    BKHID.startHumiMeasurement(false, &status);
    if (status) {
        qDebug("HumiChip NOT Connected");
    } else {
        sleepMilliseconds(MeasurementWaitMs);
        BKHID.readHumiResult(readBytes());
        qDebug("----------- Humidity Value  %2x", readBytes()[0]);
        qDebug("----------- Humidity Value  %2x", readBytes()[1]);
        const quint16 raw = rawWord();
        result.humidity = liveHumidity(raw, humiOffset);
        qDebug("HumiValues humidity=%d humidity=0x%x", raw, raw);
    }

    qDebug("CalcValues temp=%f  humidity=%f", double(result.temperature), double(result.humidity));
    return result;
}

Acceleration MainWindow::readAdxlData()
{
    qDebug("MainWindow::readAdxlData");
    std::fill_n(readBytes(), AccelerometerBytes, uint8_t(0));
    BKHID.readAccelerometer(readBytes());
    const uint8_t *bytes = readBytes();
    return {accelerationAxis(bytes), accelerationAxis(bytes + 2), accelerationAxis(bytes + 4)};
}
