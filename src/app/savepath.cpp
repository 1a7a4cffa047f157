/*
 * Decides by the last path component alone, so dots in directory names do not count.
 */
#include "app/savepath.h"

#include <QFileInfo>

QString withCsvSuffix(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    if (name.isEmpty())
        return path;
    // "data." becomes "data.csv", not "data..csv".
    if (name.endsWith(QLatin1Char('.')))
        return path + QStringLiteral("csv");
    if (!QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QStringLiteral(".csv");
}
