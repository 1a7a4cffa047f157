#pragma once

#include <QColor>
#include <QDateTime>
#include <QPen>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVector>

#include "data/datafile.h"
#include "data/sitesummary.h"
#include "view/report.h"

class QPagedPaintDevice;
class QPainter;

// The report of several loggers at once, as a temperature-mapping study reads it: their
// temperatures overlaid on one chart, one table of their figures, the hottest and the coldest
// spots, and each logger's excursions. The first page stands alone; the excursions, and a table too
// long for it, go on to further pages (PDF; a PNG or an SVG is the first page).
namespace MappingReport {

// One logger of the report: its samples as a data set (temperatures in °C, as a data set holds
// them), its summary as `stats` gives it (its record: the digest of its samples as the archive
// keeps them, which a shifted curve's drawn times do not change), its name in the legend and the table.
struct Logger
{
    QString name;
    QString asset;
    QString location;
    DataFileContents file;
    RecordingSummary summary;
};

// The colour and the line of the index-th logger, as the window's comparison draws it: the
// comparison's palette, solid, then dashed.
QColor loggerColour(int index);
QPen loggerPen(int index, double width);

// What the report's title names: the loggers' site ("site \"Cold store\"", "loggers without a
// site", several sites listed) and the range ("the whole history", "2026-01-05 00:00:00 to the end").
QString siteTitle(const QStringList &sites);
QString rangeTitle(const QDateTime &from, const QDateTime &to);

// The Record line beneath the first page's table: the loggers' samples in all and the archive
// event they were read after; each logger's digest begins in its row of the table.
QString recordText(const QVector<Logger> &loggers);

// The pages the report takes on a page of this size (at least one).
int pageCount(const QSizeF &page, const QVector<Logger> &loggers);
// Paints one page (from 0) onto a painter whose device is `page` units large; `alone` for the
// first page shown by itself (a picture), which then names no pages that follow.
void paintPage(QPainter &painter, const QSizeF &page, int index, const QVector<Logger> &loggers, const QString &title,
               bool alone = false);

// Prints every page on `device` (a printer), laid out as the PDF's pages are on paper of the
// device's size. On failure returns false with a one-line reason.
bool print(QPagedPaintDevice &device, const QVector<Logger> &loggers, const QString &title, QString *error);

// Writes the report atomically, as Report::write does; `title` names what the loggers are (a site).
// On failure returns false with a one-line reason.
bool write(const QString &path, Report::Format format, const QVector<Logger> &loggers, const QString &title,
           const QStringList &inputs, QString *error);

} // namespace MappingReport
