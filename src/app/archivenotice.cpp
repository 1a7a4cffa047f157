/*
 * Puts an import's counts into one sentence for the window, looking its texts up in the main
 * window's translation context.
 */
#include "app/archivenotice.h"

#include <QCoreApplication>
#include <QLocale>

namespace {

QString text(const char *source)
{
    return QCoreApplication::translate("MainWindow", source);
}

} // namespace

QString groupedNumber(qint64 number)
{
    // The C locale a test or a service runs in would print no separator at all.
    static const QLocale grouped(QLocale::English, QLocale::UnitedStates);
    return grouped.toString(number);
}

QString archivedCountsText(const ImportCounts &counts)
{
    QString shown =
        text("%1 samples: %2 new, %3 already there")
            .arg(groupedNumber(counts.total()), groupedNumber(counts.newSamples), groupedNumber(counts.duplicates));
    // Parts that count zero are left out: 500 samples that were all there before read "500
    // samples: 0 new, 500 already there" and nothing more.
    if (counts.filled > 0)
        shown += text(", %1 filled").arg(groupedNumber(counts.filled));
    if (counts.conflicts > 0)
        shown += text(", %1 in conflict (kept the archived values)").arg(groupedNumber(counts.conflicts));
    if (counts.invalid > 0)
        shown += text(", %1 without a valid time (not stored)").arg(groupedNumber(counts.invalid));
    return shown;
}
