#pragma once

#include <QVector>

// Flags the main window sets and the views read while drawing.
extern bool humidityCapable; // the connected model logs humidity
extern QVector<bool> leftCurveVisible; // 0: temperature, 1: dew point
extern QVector<bool> rightCurveVisible; // 0: humidity
