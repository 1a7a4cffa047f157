/*
 * Takes one live sample: temperature, then humidity, then acceleration. Each chip measurement is
 * started, waited for and fetched into the one reply buffer, so its value must be converted before
 * the next fetch. The two measurements fail independently, each leaving its own value missing.
 */
#include "app/session/livesampler.h"

#include <QDebug>

#include <algorithm>

#include "data/conversions.h"
#include "data/loggeddata.h"
#include "data/pcclock.h"
#include "device/bkhid.h"

namespace {
constexpr int AccelerometerBytes = 6;
} // namespace

LiveReading LiveSampler::take()
{
    LiveReading reading;
    qDebug() << "slotUpdateDataFromDevice Time=" << currentPcTime();
    // The PC's wall-clock reading, field by field, like a logger's time stamp.
    reading.time = sampleDateTime(currentPcTime());
    reading.live = readHumiChip();
    reading.acceleration = readAdxlData();
    // Asked last, so that it covers the exchanges above.
    reading.failed = link.linkFailed();
    return reading;
}

LiveMeasurement LiveSampler::readHumiChip()
{
    qDebug("MainWindow::readHumiChip");
    // A chip that does not answer has measured nothing: missing, not a value of its own.
    LiveMeasurement result{missingValue, missingValue};
    uint8_t status = 0;
    // High byte first: 0x66 and 0x4C give 0x664C, which is 26188.
    const auto rawWord = [this] { return quint16(reply[0] << 8 | reply[1]); };

    const float tempOffset = link.readTempCalibration();
    link.startHumiMeasurement(true, &status);
    if (status) {
        qDebug("HumiChip NOT Connected");
    } else {
        sleepMilliseconds(MeasurementWaitMs);
        link.readHumiResult(reply.data());
        const quint16 raw = rawWord();
        result.temperature = liveTemperature(raw, tempOffset);
        qDebug("TempValues temp=%d temp=0x%x ", raw, raw);
    }

    const float humiOffset = link.readHumiCalibration();
    link.startHumiMeasurement(false, &status);
    // A nonzero status skips both the wait and the fetch; reply may still hold the temperature
    // bytes, which must not be read as humidity.
    if (status) {
        qDebug("HumiChip NOT Connected");
    } else {
        sleepMilliseconds(MeasurementWaitMs);
        link.readHumiResult(reply.data());
        qDebug("----------- Humidity Value  %2x", reply[0]);
        qDebug("----------- Humidity Value  %2x", reply[1]);
        const quint16 raw = rawWord();
        result.humidity = liveHumidity(raw, humiOffset);
        qDebug("HumiValues humidity=%d humidity=0x%x", raw, raw);
    }

    qDebug("CalcValues temp=%f  humidity=%f", double(result.temperature), double(result.humidity));
    return result;
}

Acceleration LiveSampler::readAdxlData()
{
    qDebug("MainWindow::readAdxlData");
    // Clears what the humidity fetch left, or an accelerometer read that fills nothing would
    // decode those bytes as acceleration.
    std::fill_n(reply.data(), AccelerometerBytes, uint8_t(0));
    link.readAccelerometer(reply.data());
    const uint8_t *bytes = reply.data();
    // Two bytes per axis, at offsets 0, 2 and 4.
    return {accelerationAxis(bytes), accelerationAxis(bytes + 2), accelerationAxis(bytes + 4)};
}
