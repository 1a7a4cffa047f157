#pragma once

#include <QString>

#include "archive/archivetypes.h"

// 65520 as "65,520": the window's archive texts group their digits the same way everywhere.
QString groupedNumber(qint64 number);

// "65,520 samples: 1,200 new, 64,320 already there", with the filled, conflicting and
// unkeyed samples after it when there are any.
QString archivedCountsText(const ImportCounts &counts);
