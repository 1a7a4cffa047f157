/*
 * Makes up a repeatable climate recording and puts it on a simulated logger. load writes the
 * configuration image and the calibration, then computes each sample from a daily curve, a small
 * wobble and a pattern of gaps, and plants them in the form the model stores: a packed stream or
 * separate records. The curves depend on the time of day alone, so live readings can continue
 * them. Values are in calibrated units until the offsets are taken off just before conversion to
 * raw words. The high alarm is changed in the image that load has set, so that call must follow
 * load.
 */
#include "demorecording.h"

#include <cmath>

#include "device/loggermodel.h"
#include "packedstreamencoder.h"
#include "recordencoder.h"
#include "sensorraw.h"
#include "simulatedlogger.h"

namespace DemoRecording {

namespace {
// Puts the tens in the high four bits and the units in the low four: 37 becomes 0x37. Holds for 0
// to 99 only, which is why the year is passed less 2000.
uint8_t bcd(int value)
{
    return uint8_t(((value / 10) << 4) | (value % 10));
}

// Low byte first: 40000 is 0x9C40 and is stored as 40 9C. Both at and at + 1 must lie within the
// image.
void putWord(QByteArray &image, int at, uint16_t word)
{
    image[at] = char(word);
    image[at + 1] = char(word >> 8);
}

// Small deterministic wobble so that the curves do not look drawn with a ruler.
double wobble(qint64 step, double amplitude)
{
    // Neither factor exceeds 1 in size, so the result stays within plus or minus the amplitude.
    return amplitude * std::sin(double(step) * 1.7) * std::cos(double(step) * 0.31);
}

// A few absent values, about as many as in three days.
bool temperatureMissing(qint64 step)
{
    // At the 10-min interval three days are 432 steps, so a cycle of 433 moves the gaps on by 10
    // minutes each time round.
    return step % 433 == 57 || step % 433 == 301;
}
bool humidityMissing(qint64 step)
{
    // Steps 120 and 121 make a gap of two samples in a row. None of these remainders is used for
    // temperature, so the two patterns never hit the same sample.
    return step % 433 == 120 || step % 433 == 121 || step % 433 == 388;
}

constexpr double Pi = 3.14159265358979323846;
}

// Lowest at 03:00 with 12 °C, 18 at 09:00, highest at 15:00 with 24 °C. The date plays no part.
double temperatureAt(const QDateTime &time)
{
    const double hours = time.time().msecsSinceStartOfDay() / 3600000.0;
    return 18.0 + 6.0 * std::sin(2.0 * Pi * (hours - 9.0) / 24.0);
}

// Runs against the temperature, half an hour later: 74 % at 03:30, 42 % at 15:30.
double humidityAt(const QDateTime &time)
{
    const double hours = time.time().msecsSinceStartOfDay() / 3600000.0;
    return 58.0 - 16.0 * std::sin(2.0 * Pi * (hours - 9.5) / 24.0);
}

// Bytes not written here stay zero. The start time goes in three times: as the clock, the log
// start and the interval alarm.
QByteArray configurationImage(int model, const QDateTime &start)
{
    QByteArray image(SimulatedLogger::ConfigImageSize, '\0');
    const QDate d = start.date();
    const QTime t = start.time();
    image[0x00] = 1; // configured
    image[0x04] = 0; // start on disconnection
    image[0x05] = char(modelLogsHumidity(model) ? 0x07 : 0x03);
    image[0x06] = char(modelLogsHumidity(model) ? 0x0F : 0x03);
    const uint8_t rtc[8] = {bcd(d.year() - 2000), bcd(d.month()),  bcd(d.day()),    uint8_t(d.dayOfWeek()),
                            bcd(t.hour()),        bcd(t.minute()), bcd(t.second()), 0};
    for (int i = 0; i < 8; ++i)
        image[0x07 + i] = char(rtc[i]);
    // Skips the year at rtc[0] and the closing zero at rtc[7]; the six bytes copied include the
    // day of the week, between day and hour.
    for (int i = 0; i < 6; ++i) {
        image[0x0F + i] = char(rtc[1 + i]); // log start: month .. second
        image[0x15 + i] = char(rtc[1 + i]); // interval alarm: month .. second
    }
    image[0x1B] = 0;
    // Has to stand for the same interval as IntervalSeconds, by which load spaces the samples.
    image[0x1C] = IntervalIndex;
    image[0x1D] = 1;
    putWord(image, 0x1E, SensorRaw::fromCelsius(10.0 - TemperatureCalibration));
    // The high temperature alarm; setHighTemperatureAlarm rewrites this same offset, so the two
    // must move together.
    putWord(image, 0x20, SensorRaw::fromCelsius(30.0 - TemperatureCalibration));
    putWord(image, 0x22, SensorRaw::fromHumidity(30.0 - HumidityCalibration));
    putWord(image, 0x24, SensorRaw::fromHumidity(80.0 - HumidityCalibration));
    image[0x26] = 64;
    const uint8_t shock[20] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                               0x70, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x0B, 0x9F};
    for (int i = 0; i < 20; ++i)
        image[0x27 + i] = char(shock[i]);
    for (int i = 0x3B; i < 0x40; ++i)
        image[i] = char(0xFF);
    // The next field starts at 0x50, so a name may have 16 characters at most. This one takes 10
    // and leaves six zero bytes.
    const QByteArray name("Greenhouse");
    for (int i = 0; i < name.size(); ++i)
        image[0x40 + i] = name.at(i);
    for (int i = 0; i < 8; ++i)
        image[0x50 + i] = ' ';
    putWord(image, 0x58, 65507);
    putWord(image, 0x5A, 40000);
    return image;
}

void load(SimulatedLogger &logger, const QDateTime &end, int days)
{
    // The extra one counts both ends: 3 days at 600 seconds give 432 intervals and 433 samples,
    // the last exactly at end.
    const int count = days * 24 * 3600 / IntervalSeconds + 1;
    const QDateTime start = end.addSecs(-qint64(count - 1) * IntervalSeconds);
    const int model = logger.model();

    logger.setConfigurationImage(configurationImage(model, start));
    logger.setCalibration(int(std::lround(TemperatureCalibration * 10)), int(std::lround(HumidityCalibration * 10)));

    QList<RecordEncoder::Sample> records;
    PackedStreamEncoder stream;
    // Goes in ahead of the samples, which carry no time of their own in the stream; in the other
    // form each record has its time.
    if (modelStoresPackedStream(model))
        stream.timeGroup(start, IntervalIndex, 3);
    for (int i = 0; i < count; ++i) {
        const QDateTime time = start.addSecs(qint64(i) * IntervalSeconds);
        // Counted from the epoch, not from the start: a sample is the same in every recording
        // that holds its time, as two downloads of one logger agree where they overlap.
        const qint64 step = time.toSecsSinceEpoch() / IntervalSeconds;
        // The logger stores uncalibrated words; the application adds the offsets back.
        const double celsius = temperatureAt(time) + wobble(step, 0.4) - TemperatureCalibration;
        // The shift by 7 steps keeps the humidity wobble from following that of the temperature.
        const double percent = humidityAt(time) + wobble(step + 7, 1.5) - HumidityCalibration;
        const bool noTemperature = temperatureMissing(step);
        const bool noHumidity = !modelLogsHumidity(model) || humidityMissing(step);
        if (modelStoresPackedStream(model)) {
            stream.sample(noTemperature ? PackedStreamEncoder::AbsentCode
                                        : PackedStreamEncoder::temperatureCode(SensorRaw::fromCelsius(celsius)),
                          noHumidity ? PackedStreamEncoder::AbsentCode
                                     : PackedStreamEncoder::humidityCode(SensorRaw::fromHumidity(percent)));
        } else {
            RecordEncoder::Sample sample;
            sample.time = time;
            // Absent is -1, outside the 0 to 65535 of a raw word.
            sample.temperatureRaw = noTemperature ? -1 : SensorRaw::fromCelsius(celsius);
            sample.humidityRaw = noHumidity ? -1 : SensorRaw::fromHumidity(percent);
            records.append(sample);
        }
    }
    logger.plantSamples(modelStoresPackedStream(model) ? stream.bytes() : RecordEncoder::records(records));
    logger.setClock(end);
}

// Reads the image back, changes one word and sets it again, so the other settings stay as they
// were.
void setHighTemperatureAlarm(SimulatedLogger &logger, int celsius)
{
    QByteArray image = logger.configurationImage();
    putWord(image, 0x20, SensorRaw::fromCelsius(celsius - TemperatureCalibration));
    logger.setConfigurationImage(image);
}

void setHealthyStatus(SimulatedLogger &logger)
{
    logger.firmware[0] = 2;
    logger.firmware[1] = 1;
    logger.firmware[2] = 7;
    logger.batteryWord = modelHasCharger(logger.model()) ? 330 : 900;
    logger.fullyCharged = true;
}

}
