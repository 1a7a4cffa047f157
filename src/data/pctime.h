#pragma once

#include <QDateTime>

// The PC's clock, for the layers that have no business with the rest of the clock seam (the
// archive stamps its imports with it). Defined by the seam (app/pcclock.cpp), the one place that
// reads the clock, so that a test that pins it pins it here too.
QDateTime currentPcTime();
