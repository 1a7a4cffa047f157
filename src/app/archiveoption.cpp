/*
 * Finds the archive option among the program's arguments and leaves the rest to
 * resolveArchiveLocation().
 */
#include "app/archiveoption.h"

ArchiveLocationResult windowArchiveLocation(const QStringList &arguments)
{
    const QString option = QStringLiteral("--archive");
    const QString joined = option + QLatin1Char('=');
    QString value;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // The last one given wins; --archive as the very last argument has no value and is passed
        // over.
        if (argument == option && i + 1 < arguments.size())
            value = arguments.at(++i);
        else if (argument.startsWith(joined))
            value = argument.mid(joined.size());
    }
    return resolveArchiveLocation(value);
}
