#pragma once

#include <QByteArray>
#include <QDateTime>

class SimulatedLogger;

// A logger as it looks after some days of use: configured, calibrated, with a recording.
namespace DemoRecording {

constexpr int IntervalIndex = 4; // 10 min
constexpr int IntervalSeconds = 600;
constexpr double TemperatureCalibration = 0.3; // °C
constexpr double HumidityCalibration = 1.5; // %RH

// The 92-byte configuration image a configure at `start` would write (start on disconnection,
// 10-min interval, alarms at 10/30 °C and 30/80 %RH, name "Greenhouse").
QByteArray configurationImage(int model, const QDateTime &start);

// The value of the daily cycle at a time: about 12 °C before dawn, 24 °C mid-afternoon; humidity
// moves against it.
double temperatureAt(const QDateTime &time);
double humidityAt(const QDateTime &time);

// Plants the image, the calibration copies and a recording of `days` days at the 10-min interval
// ending at `end` (records for models 1 and 2, the packed stream for model 3; model 2 logs no
// humidity; a few values are absent), and sets the logger's clock to `end`.
void load(SimulatedLogger &logger, const QDateTime &end, int days = 3);

// Moves the high temperature alarm of the logger's configuration to `celsius` (a whole number).
void setHighTemperatureAlarm(SimulatedLogger &logger, int celsius);

// A firmware the status display knows, and a healthy battery for the logger's model.
void setHealthyStatus(SimulatedLogger &logger);

}
