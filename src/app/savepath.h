#pragma once

#include <QString>

// A file name typed without an extension gets ".csv", the data file's own suffix.
QString withCsvSuffix(const QString &path);
