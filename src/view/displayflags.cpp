/*
 * Defines the shared drawing flags; every curve starts out hidden.
 */
#include "view/displayflags.h"

bool humidityCapable = false;
QVector<bool> leftCurveVisible = {false, false};
QVector<bool> rightCurveVisible = {false};
