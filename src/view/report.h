#pragma once

#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>

#include "data/datafile.h"
#include "data/recordingsummary.h"
#include "view/plotsnapshot.h"

class QPagedPaintDevice;
class QPainter;
class QPdfWriter;

// The one-page report of a recording: a title block, the chart (painted by the graph's own
// painter), the statistics table and the first excursions.
namespace Report {

enum class Format { Pdf, Png, Svg };

// The format a file name asks for by its suffix; none for any other suffix.
std::optional<Format> formatOfPath(const QString &path);

// The PNG's size in pixels; the PDF is one A4 page, the SVG one page of the PNG's size.
constexpr int PngWidth = 1600;
constexpr int PngHeight = 1000;
// How many excursions are listed; the rest are counted.
constexpr int ListedExcursions = 10;

// The Record line: the samples' digest and the archive event the report was made from.
QString recordText(const SamplesRecord &record);

// The PDF's device pixels per inch; a printer's layout is scaled from it.
constexpr int PdfResolution = 192;
// The chart of the report: the whole recording, ranges that take in every value and every limit.
PlotSnapshot chartSnapshot(const DataFileContents &file, const RecordingSummary &summary, const QSize &size);

// Paints the page onto a painter whose device is `page` units large (pixels of the PNG, or the
// PDF's device pixels).
void paint(QPainter &painter, const QSizeF &page, const DataFileContents &file, const RecordingSummary &summary,
           const QString &source);

// Prints the report on one page of `device` (a printer), laid out as the PDF's page is on paper of
// the device's size and scaled to its resolution. On failure returns false with a one-line reason.
bool print(QPagedPaintDevice &device, const DataFileContents &file, const RecordingSummary &summary,
           const QString &source, QString *error);

// Writes the report atomically: an existing file at `path` is replaced only by a complete report,
// and never when it is one of `inputs`. On failure returns false with a one-line reason.
bool write(const QString &path, Format format, const DataFileContents &file, const RecordingSummary &summary,
           const QString &source, const QStringList &inputs, QString *error);

// Renders a report in format and writes it as write() does, under title: pdf paints every page onto
// an A4 writer at PdfResolution without margins; page paints the one page of a PNG or an SVG.
bool writeRendered(const QString &path, Format format, const QString &title, const QStringList &inputs,
                   const std::function<bool(QPdfWriter &)> &pdf,
                   const std::function<void(QPainter &, const QSizeF &)> &page, QString *error);
} // namespace Report
