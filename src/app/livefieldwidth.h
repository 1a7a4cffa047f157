#pragma once

#include <QStringList>

class QLineEdit;

// The longest texts a live value field shows: the coldest temperature in either unit, the
// hottest in °F and full humidity.
const QStringList &longestLiveValueTexts();

// The width at which `field`, in its own font and style, shows every one of those texts whole,
// without scrolling them.
int liveFieldWidth(const QLineEdit &field);
