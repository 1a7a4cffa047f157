/*
 * Lays out and paints a report on several loggers: the extremes, a chart, a legend and a table on
 * the first page, then the rest of the table and the excursions. Height functions first decide how
 * many rows fit and where pages break, and the painting functions then step down the page by the
 * same heights, so a change to one side has to be made on the other. The page count and each
 * painted page work the layout out anew from the page size and the loggers, so both must be given
 * the same ones. A logger's index in the list picks its colour and dash throughout.
 */
#include "view/mappingreport.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "data/atomicfile.h"
#include "data/conversions.h"
#include "data/statisticstext.h"
#include "view/axisrange.h"
#include "view/loggercomparison.h"

namespace MappingReport {

namespace {

using Report::PdfResolution; // as the one-page report, so that both read alike
// Lengths are pixels at PdfResolution; print scales the painter so that they keep their size on
// other devices.
constexpr double PageMargin = 40;
// Excursions listed per logger; the rest are counted.
constexpr int ListedExcursions = 20;

const QColor Ink(0x20, 0x20, 0x20);
const QColor Faint(0x70, 0x70, 0x70);
const QColor Rule(0xc8, 0xc8, 0xc8);
const QColor Stripe(0xf2, 0xf2, 0xf2);
const QColor HotFill(0xfd, 0xe3, 0xd6);
const QColor ColdFill(0xdc, 0xea, 0xf7);

// Sizes are in pixels, not points, so that text scales along with the boxes it is drawn in. Qt
// does not accept a pixel size below 1, hence the lower bound.
QFont pixelFont(double size, bool bold = false)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(qMax(1, int(std::lround(size))));
    font.setBold(bold);
    return font;
}

QString unitText(bool fahrenheit)
{
    return fahrenheit ? QStringLiteral("°F") : QStringLiteral("°C");
}

// Measures with the font the painter holds now, so the font must be set before the call.
QString elided(QPainter &painter, const QString &text, double width)
{
    return QFontMetricsF(painter.font(), painter.device()).elidedText(text, Qt::ElideRight, width);
}

// The first logger's unit stands for the whole report; an empty list gives Celsius.
bool reportFahrenheit(const QVector<Logger> &loggers)
{
    return !loggers.isEmpty() && loggers.first().summary.fahrenheit;
}

// Keeps the loggers' order and copies just what the site summary is made from.
QVector<SiteLogger> siteLoggers(const QVector<Logger> &loggers)
{
    QVector<SiteLogger> site;
    for (const Logger &logger : loggers)
        site.append({logger.name, logger.asset, logger.location, logger.summary});
    return site;
}

// A page only slightly wider than high still counts as upright: 1000 by 900 does, as 1000 is not
// above 1080.
bool isLandscape(const QSizeF &page)
{
    return page.width() > page.height() * 1.2;
}

// ---- the first page's measures

constexpr double TitleHeight = 48 + 26 + 30 + 12;
// This and the next heights serve both the measuring and the painting, so both move together when
// one is changed.
constexpr double ExtremeLine = 24;
constexpr double LegendLine = 24;
// Only decides how many entries go side by side; paintLegend then shares the full width among
// them.
constexpr double LegendEntryWidth = 250;
constexpr double TableHeader = 30;
constexpr double RecordLine = 24;
// The digest's first characters in the table: enough to tell it from another, the whole in the trail.
constexpr int DigestShown = 12;

// A wide page has less height to give, so its rows are tighter.
double tableRowHeight(const QSizeF &page)
{
    return isLandscape(page) ? 22 : 26;
}

// Four lines for the extremes, and a fifth when loggers without values have to be named: 16 + 96 +
// 12 = 124, or 148. The last 12 is the space below the box, which paintFirstPage takes off again
// to get the box's own height.
double extremesHeight(const SiteSummary &site)
{
    return 16 + ExtremeLine * (site.withoutValues.isEmpty() ? 4 : 5) + 12;
}

int legendColumns(const QSizeF &page)
{
    return qMax(1, int((page.width() - 2 * PageMargin) / LegendEntryWidth));
}

// Rounds the number of rows up: 9 loggers in 4 columns need (9 + 3) / 4 = 3 rows, so 3 * 24 + 10 =
// 82.
double legendHeight(const QSizeF &page, int loggers)
{
    const int columns = legendColumns(page);
    return LegendLine * ((loggers + columns - 1) / columns) + 10;
}

// Decides both whether the record line is painted and whether room is kept for it.
bool anyRecord(const QVector<Logger> &loggers)
{
    return std::any_of(loggers.begin(), loggers.end(), [](const Logger &logger) { return logger.summary.record; });
}

// The first page without its chart and table rows.
double firstPageFixed(const QSizeF &page, const QVector<Logger> &loggers, const SiteSummary &site)
{
    // This sum has to cover what paintFirstPage steps through; if it falls short, the table runs
    // off the foot of the page. The 40 is for the note beneath the table.
    return 2 * PageMargin + TitleHeight + extremesHeight(site) + 16 + legendHeight(page, int(loggers.size())) + 10
           + TableHeader + 40 + (anyRecord(loggers) ? RecordLine : 0);
}

// The chart gives up height, down to a fifth of the page, so that the whole table fits beneath it.
double chartHeight(const QSizeF &page, const QVector<Logger> &loggers, const SiteSummary &site)
{
    // What is left when every row stands on this page. With many loggers it goes negative, and the
    // clamp then lifts the chart back to its least height.
    const double room = page.height() - firstPageFixed(page, loggers, site) - tableRowHeight(page) * loggers.size();
    return std::clamp(room, page.height() * 0.2, page.height() * (isLandscape(page) ? 0.34 : 0.30));
}

// The rows of the table the first page holds, the rest going on to the next pages.
int firstPageRows(const QSizeF &page, const QVector<Logger> &loggers, const SiteSummary &site)
{
    // Uses the chart's final height, after the clamp, so rows that do not fit are left for the
    // further pages.
    const double room = page.height() - firstPageFixed(page, loggers, site) - chartHeight(page, loggers, site);
    // Part of a row does not count: room for 7.9 rows holds 7. Negative room gives none.
    return std::clamp(int(room / tableRowHeight(page)), 0, int(loggers.size()));
}

// ---- the further pages: a run of lines, each of its kind

struct Line
{
    // The kind settles both the height in lineHeight and what paintFurtherPage draws, so a new
    // kind needs a case in each.
    enum Kind { TableHeading, TableRow, ExcursionsHeading, LoggerHeading, ExcursionLine, More, Gap } kind;
    // Index into the loggers, or -1 for a line that belongs to none of them.
    int logger = -1;
    QString text;
};

double lineHeight(const Line &line, const QSizeF &page)
{
    switch (line.kind) {
    case Line::TableHeading:
        // The 34 is the title above the column heads; paintFurtherPage starts the heads that far
        // down.
        return TableHeader + 34;
    case Line::TableRow:
        return tableRowHeight(page);
    case Line::ExcursionsHeading:
        return 40;
    case Line::LoggerHeading:
        return 34;
    case Line::ExcursionLine:
    case Line::More:
        return 22;
    case Line::Gap:
        return 14;
    }
    // Reached only by a value outside the enumerators; the cases above each return.
    return 0;
}

// Carries the channel's title with the excursion, since the excursions of all channels of a logger
// are sorted into one list.
struct ListedExcursion
{
    QString channel;
    Excursion excursion;
};

// Lists everything below the first page in reading order, without regard to page breaks;
// furtherPages cuts the list up. An empty result means that the report has a single page.
QVector<Line> furtherLines(const QSizeF &page, const QVector<Logger> &loggers, const SiteSummary &site)
{
    QVector<Line> lines;
    // The same count paintFirstPage uses, so the table goes on with exactly the next logger.
    const int first = firstPageRows(page, loggers, site);
    if (first < loggers.size()) {
        lines.append({Line::TableHeading, -1, {}});
        for (int i = first; i < loggers.size(); ++i)
            lines.append({Line::TableRow, i, {}});
        lines.append({Line::Gap, -1, {}});
    }
    // Without any excursion the table's count says all there is.
    const bool anyExcursion = std::any_of(loggers.begin(), loggers.end(), [](const Logger &logger) {
        // Held in a variable so that begin and end belong to the same list.
        const QList<StatisticsChannel> channels = statisticsChannels(logger.summary);
        return std::any_of(channels.begin(), channels.end(),
                           [](const StatisticsChannel &c) { return !c.statistics.excursions.isEmpty(); });
    });
    if (!anyExcursion)
        return lines;
    lines.append({Line::ExcursionsHeading, -1, {}});
    for (int i = 0; i < loggers.size(); ++i) {
        const RecordingSummary &s = loggers.at(i).summary;
        QVector<ListedExcursion> listed;
        for (const StatisticsChannel &channel : statisticsChannels(s)) {
            for (const Excursion &e : channel.statistics.excursions)
                listed.append({channel.title, e});
        }
        // The channels were appended one after another, so they are brought into one time order
        // here. Excursions with the same start keep the order of their channels.
        std::stable_sort(listed.begin(), listed.end(), [](const ListedExcursion &a, const ListedExcursion &b) {
            return a.excursion.start < b.excursion.start;
        });
        // A logger without excursions still gets its heading here as long as another one has some,
        // so that its absence is not left open.
        lines.append({Line::LoggerHeading, i,
                      listed.isEmpty() ? QStringLiteral("no excursions")
                                       : QStringLiteral("%1 excursion%2")
                                             .arg(listed.size())
                                             .arg(listed.size() == 1 ? QString() : QStringLiteral("s"))});
        for (int k = 0; k < listed.size() && k < ListedExcursions; ++k)
            lines.append({Line::ExcursionLine, i,
                          QStringLiteral("%1. %2 %3")
                              .arg(k + 1)
                              .arg(listed.at(k).channel, excursionText(listed.at(k).excursion))});
        // With 23 excursions, 20 are listed and this line says "… and 3 more".
        if (listed.size() > ListedExcursions)
            lines.append({Line::More, i, QStringLiteral("… and %1 more").arg(listed.size() - ListedExcursions)});
    }
    return lines;
}

// The lines of each further page.
QVector<QVector<Line>> furtherPages(const QSizeF &page, const QVector<Logger> &loggers, const SiteSummary &site)
{
    QVector<QVector<Line>> pages;
    // The 40 is the running title that paintFurtherPage draws at the top of each page.
    const double room = page.height() - 2 * PageMargin - 40;
    // Starting out full makes the first line open the first page, and without lines there is no
    // page at all. This relies on the list not beginning with a gap, as a gap opens no page and
    // last() needs one.
    double used = room;
    for (const Line &line : furtherLines(page, loggers, site)) {
        const double height = lineHeight(line, page);
        // A logger's heading goes on with its first lines, never alone at the foot of a page.
        const double keep = line.kind == Line::LoggerHeading ? 2 * lineHeight({Line::ExcursionLine, -1, {}}, page) : 0;
        // A logger's heading needs 34 + 2 * 22 = 78 free pixels, though it uses up only its own
        // 34.
        if (used + height + keep > room) {
            // A gap that no longer fits is dropped, as space at the top of a new page would
            // separate nothing.
            if (line.kind == Line::Gap)
                continue;
            pages.append(QVector<Line>());
            used = 0;
        }
        pages.last().append(line);
        used += height;
    }
    return pages;
}

// ---- painting

void paintSwatch(QPainter &painter, const QRectF &box, int index)
{
    // Uses the curve's own pen at twice its width, so colour and dash match the chart. Saving and
    // restoring keeps the antialiasing away from the straight rules and fills painted afterwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(loggerPen(index, 4));
    painter.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
    painter.restore();
}

// Chart values come in Celsius whatever the report's unit: 5 °C is drawn at 5 * 9 / 5 + 32 = 41
// °F.
double chartValue(float celsius, bool fahrenheit)
{
    return fahrenheit ? double(celsius) * 9 / 5 + 32 : double(celsius);
}

// One curve per logger over the loggers' shared time span, broken where a value is missing or the
// samples lie further apart than twice their interval.
void paintChart(QPainter &painter, const QRectF &area, const QVector<Logger> &loggers, bool fahrenheit)
{
    // Start and end begin crossed over, so they stay that way when no sample is usable; that is
    // what the test for an empty chart looks at.
    qint64 start = std::numeric_limits<qint64>::max();
    qint64 end = std::numeric_limits<qint64>::min();
    // The stamp of the earliest sample is kept whole, because the ticks need its date and time of
    // day as read.
    QDateTime startStamp;
    double low = INFINITY;
    double high = -INFINITY;
    for (const Logger &logger : loggers) {
        const DataFileSamples &s = logger.file.samples;
        // Stops at the shorter of the two lists.
        for (int i = 0; i < s.timeStamps.size() && i < s.temperatures.size(); ++i) {
            const float value = s.temperatures.at(i);
            const std::optional<qint64> at = clockSeconds(s.timeStamps.at(i));
            if (value == missingValue || !std::isfinite(value) || !at)
                continue;
            // Has to come before start is lowered: afterwards no time would be less than it, and
            // the stamp would never be taken.
            if (*at < start)
                startStamp = s.timeStamps.at(i);
            start = std::min(start, *at);
            end = std::max(end, *at);
            low = std::min(low, chartValue(value, fahrenheit));
            high = std::max(high, chartValue(value, fahrenheit));
        }
    }
    // Leaves 80 on the left for the unit and the value labels, 20 on the right, 10 above and 40
    // below for the times.
    const QRectF plot(area.left() + 80, area.top() + 10, area.width() - 100, area.height() - 50);
    painter.setPen(QPen(Rule, 1));
    painter.drawRect(plot);
    painter.setFont(pixelFont(14));
    if (start > end) {
        painter.setPen(Faint);
        painter.drawText(plot, Qt::AlignCenter, QStringLiteral("no temperatures in the range"));
        return;
    }
    // Only the y side is read below. The x side gets a plain 0 to 1, since xOf places the times.
    AxisRange range;
    range.xMin = 0;
    range.xMax = 1;
    // Five per cent of the spread, but at least half a degree: 0 to 40 is padded by 2, and 2 to 8
    // by 0.5 instead of 0.3. A constant temperature thus still gets an axis with some height,
    // which yOf divides by.
    const double pad = qMax(0.5, (high - low) * 0.05);
    range.yMin = low - pad;
    range.yMax = high + pad;
    range.roundToNiceTicks();
    // At least one second, so that a single sample does not make xOf divide by zero.
    const double span = qMax<qint64>(1, end - start);
    auto xOf = [&](qint64 at) { return plot.left() + plot.width() * double(at - start) / span; };
    // The painter's y grows downwards, so values are measured up from the bottom edge.
    auto yOf = [&](double value) {
        return plot.bottom() - plot.height() * (value - range.yMin) / (range.yMax - range.yMin);
    };

    // The grid: values on the left, the logger clock's time beneath.
    for (int t = 0; t <= range.yTickCount; ++t) {
        const double value = range.yMin + (range.yMax - range.yMin) * t / range.yTickCount;
        const double y = yOf(value);
        painter.setPen(QPen(Rule, 1, Qt::DotLine));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(Ink);
        // Below a span of 5 the labels get one decimal, as whole numbers could repeat from one
        // tick to the next.
        painter.drawText(QRectF(area.left(), y - 12, 72, 24), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(value, 'f', range.yMax - range.yMin < 5 ? 1 : 0));
    }
    // Moving the origin first makes the turn happen around the title's own centre, so the text box
    // can be given around zero.
    painter.save();
    painter.translate(area.left() + 12, plot.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-100, -12, 200, 24), Qt::AlignCenter,
                     QStringLiteral("Temperature [%1]").arg(unitText(fahrenheit)));
    painter.restore();
    // Ticks on whole hours or days of the logger's clock, as its stamps read.
    const qint64 wallStart =
        QDateTime(startStamp.date(), startStamp.time(), Qt::UTC).toSecsSinceEpoch() - start; // wall = at + this
    // One label for each 160 pixels, but 2 to 10 of them: a plot 1000 wide gets 6.
    const int most = qBound(2, int(plot.width() / 160), 10);
    static const qint64 steps[] = {600,   1800,      3600,      2 * 3600,   3 * 3600,   6 * 3600,   12 * 3600,
                                   86400, 2 * 86400, 7 * 86400, 14 * 86400, 28 * 86400, 91 * 86400, 364 * 86400};
    // Holds when even the longest step gives more labels than wanted.
    qint64 step = steps[std::size(steps) - 1];
    for (const qint64 candidate : steps) {
        // Takes the shortest step that is not too dense. Two days with at most 6 labels: 6 h would
        // give 8, 12 h gives 4, so the ticks are 12 h apart.
        if (span / candidate <= most) {
            step = candidate;
            break;
        }
    }
    // With steps of a day or more, the time of day would be the same on every label, so only the
    // date is shown.
    const bool days = step >= 86400;
    // Rounds the start up to a multiple of the step on the wall clock: with hourly ticks a start
    // at 08:20 gives the first one at 09:00. Rounding the unshifted seconds could put ticks off
    // the full hour.
    for (qint64 wall = (start + wallStart + step - 1) / step * step; wall <= end + wallStart; wall += step) {
        // Back from the wall clock to the seconds the samples are placed by.
        const double x = xOf(wall - wallStart);
        painter.setPen(QPen(Rule, 1, Qt::DotLine));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        painter.setPen(Ink);
        painter.drawText(QRectF(x - 90, plot.bottom() + 6, 180, 24), Qt::AlignCenter,
                         QDateTime::fromSecsSinceEpoch(wall, Qt::UTC)
                             .toString(days ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("MM-dd hh:mm")));
    }

    painter.save();
    // Two pixels wider than the plot, so that a line along the edge is not cut to half its width.
    painter.setClipRect(plot.adjusted(-2, -2, 2, 2));
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (int l = 0; l < loggers.size(); ++l) {
        const DataFileSamples &s = loggers.at(l).file.samples;
        const int interval = loggers.at(l).summary.intervalSeconds;
        QPainterPath path;
        // True once the current path has a point to go on from; while false, the next column
        // starts a new piece with moveTo.
        bool open = false;
        qint64 previous = 0;
        // Per pixel column only its lowest and highest value, so that a long history stays cheap.
        int column = std::numeric_limits<int>::min();
        double columnLow = 0;
        double columnHigh = 0;
        // Adds the column gathered so far to the path, as its lowest and then its highest value,
        // which makes a vertical stroke where they differ. The smallest int marks that nothing is
        // gathered, and resetting to it makes a second call do nothing.
        auto flush = [&] {
            if (column == std::numeric_limits<int>::min())
                return;
            const double x = plot.left() + column;
            if (!open) {
                path.moveTo(x, yOf(columnLow));
                open = true;
            } else {
                path.lineTo(x, yOf(columnLow));
            }
            if (columnHigh != columnLow)
                path.lineTo(x, yOf(columnHigh));
            column = std::numeric_limits<int>::min();
        };
        for (int i = 0; i < s.timeStamps.size() && i < s.temperatures.size(); ++i) {
            const float raw = s.temperatures.at(i);
            const std::optional<qint64> at = clockSeconds(s.timeStamps.at(i));
            if (raw == missingValue || !std::isfinite(raw) || !at) {
                // Flush before clearing open, because flushing sets it; the other way round, the
                // line would run on across the missing value.
                flush();
                open = false;
                continue;
            }
            if (open && interval > 0 && *at - previous > 2 * qint64(interval)) {
                flush();
                open = false;
            }
            previous = *at;
            const double value = chartValue(raw, fahrenheit);
            const int c = int(std::floor(xOf(*at) - plot.left()));
            // A sample in the same pixel column only widens the column's low and high. A new
            // column writes out the old one first, so times that rise add at most two points per
            // column.
            if (c != column) {
                flush();
                column = c;
                columnLow = columnHigh = value;
            } else {
                columnLow = std::min(columnLow, value);
                columnHigh = std::max(columnHigh, value);
            }
        }
        // The last column is still waiting when the samples run out.
        flush();
        painter.setPen(loggerPen(l, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    painter.restore();
}

// Asks legendColumns for the same page as legendHeight does, so the rows painted match the height
// kept for them.
void paintLegend(QPainter &painter, const QRectF &area, const QVector<Logger> &loggers, const QSizeF &page)
{
    const int columns = legendColumns(page);
    const double width = area.width() / columns;
    painter.setFont(pixelFont(15));
    for (int i = 0; i < loggers.size(); ++i) {
        // Fills row by row: with 4 columns, logger 5 goes to column 1 of row 1, both counted from
        // zero.
        const double x = area.left() + (i % columns) * width;
        const double y = area.top() + (i / columns) * LegendLine;
        paintSwatch(painter, QRectF(x, y + 4, 44, LegendLine - 8), i);
        painter.setPen(Ink);
        painter.drawText(QRectF(x + 52, y, width - 60, LegendLine), Qt::AlignLeft | Qt::AlignVCenter,
                         elided(painter, loggers.at(i).name, width - 60));
    }
}

struct TableColumn
{
    QString title;
    // Taken of what remains after the 28 pixels for the swatch. The shares add up to 1, so
    // widening one column means narrowing another.
    double share; // of the table's width
    bool figure; // right-aligned
};

// The order must match tableCells cell by cell. paintTableRow also picks out the lowest and
// highest by position, 4 and 5, and the profiles by title, so moving or renaming a column reaches
// there too.
const QVector<TableColumn> &tableColumns()
{
    static const QVector<TableColumn> columns{
        {QStringLiteral("Logger"), 0.13, false},    {QStringLiteral("Asset"), 0.06, false},
        {QStringLiteral("Location"), 0.085, false}, {QStringLiteral("Samples"), 0.065, true},
        {QStringLiteral("Lowest"), 0.065, true},    {QStringLiteral("Highest"), 0.065, true},
        {QStringLiteral("Mean"), 0.065, true},      {QStringLiteral("MKT"), 0.065, true},
        {QStringLiteral("Above"), 0.08, true},      {QStringLiteral("Below"), 0.08, true},
        {QStringLiteral("Exc."), 0.045, true},      {QStringLiteral("Profiles"), 0.12, false},
        {QStringLiteral("SHA-256"), 0.075, false},
    };
    return columns;
}

QStringList tableCells(const Logger &logger)
{
    const ChannelStatistics &t = logger.summary.temperature;
    // Without samples, the lowest, highest and mean show a dash instead of a number that was not
    // measured.
    const bool any = t.samples > 0;
    auto figure = [any](double value) { return any ? QString::number(value, 'f', 2) : QStringLiteral("–"); };
    // A dash says that there is no such limit, which is different from a limit that was kept for
    // the whole time.
    auto time = [](const std::optional<double> &limit, qint64 seconds) {
        return limit ? durationText(seconds) : QStringLiteral("–");
    };
    QStringList verdicts;
    for (const ProfileVerdict &verdict : logger.summary.verdicts)
        verdicts.append(
            QStringLiteral("%1 %2").arg(verdict.pass ? QStringLiteral("pass") : QStringLiteral("FAIL"), verdict.name));
    // Counts over all channels, while the figures and times in the row are those of the
    // temperature alone.
    int excursions = 0;
    for (const StatisticsChannel &channel : statisticsChannels(logger.summary))
        excursions += int(channel.statistics.excursions.size());
    return {logger.name,
            logger.asset.isEmpty() ? QStringLiteral("–") : logger.asset,
            logger.location.isEmpty() ? QStringLiteral("–") : logger.location,
            QString::number(t.samples),
            figure(t.lowest),
            figure(t.highest),
            figure(t.mean),
            t.meanKinetic ? QString::number(*t.meanKinetic, 'f', 2) : QStringLiteral("–"),
            time(t.high, t.secondsAbove),
            time(t.low, t.secondsBelow),
            QString::number(excursions),
            verdicts.isEmpty() ? QStringLiteral("–") : verdicts.join(QStringLiteral(", ")),
            logger.summary.record ? logger.summary.record->samplesDigest.left(DigestShown) : QStringLiteral("–")};
}

// Sets the columns with the same 28 pixel indent, shares and 8 pixel spacing as paintTableRow, so
// that heads and cells line up.
void paintTableHeader(QPainter &painter, double left, double y, double width, double height)
{
    painter.setFont(pixelFont(14, true));
    painter.setPen(Ink);
    double x = left + 28;
    const double usable = width - 28;
    for (const TableColumn &column : tableColumns()) {
        const double w = usable * column.share;
        painter.drawText(QRectF(x, y, w - 8, height),
                         (column.figure ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, column.title);
        x += w;
    }
    painter.setPen(QPen(Ink, 1));
    painter.drawLine(QPointF(left, y + height), QPointF(left + width, y + height));
}

void paintTableRow(QPainter &painter, double left, double y, double width, double height, int index,
                   const Logger &logger, const SiteSummary &site)
{
    // Found by name, so loggers that share a name are marked alike.
    const bool hot = site.hottestByHighest.loggers.contains(logger.name);
    const bool cold = site.coldestByLowest.loggers.contains(logger.name);
    const QRectF row(left, y, width, height);
    // One background at most. A logger that is both hottest and coldest, as a single one is, takes
    // the hot fill, but both of its figures still turn bold.
    if (hot)
        painter.fillRect(row, HotFill);
    else if (cold)
        painter.fillRect(row, ColdFill);
    else if (index % 2 == 1)
        painter.fillRect(row, Stripe);
    paintSwatch(painter, QRectF(left + 2, y + 4, 22, height - 8), index);
    const QStringList cells = tableCells(logger);
    double x = left + 28;
    const double usable = width - 28;
    // Walks the cells and looks up the column at the same index, so there may be no more cells
    // than columns.
    for (int c = 0; c < cells.size(); ++c) {
        const TableColumn &column = tableColumns().at(c);
        const double w = usable * column.share;
        // The hottest and the coldest figures stand out in bold.
        const bool extreme = (c == 5 && hot) || (c == 4 && cold);
        painter.setFont(pixelFont(13, c == 0 || extreme));
        painter.setPen(column.title == QLatin1String("Profiles") && cells.at(c).contains(QLatin1String("FAIL"))
                           ? QColor(0xb0, 0x10, 0x10)
                           : Ink);
        painter.drawText(QRectF(x, y, w - 8, height),
                         (column.figure ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                         elided(painter, cells.at(c), w - 8));
        x += w;
    }
}

// Moves y on by 48 + 56 = 104 for the caller, which TitleHeight has to cover.
void paintTitle(QPainter &painter, const QSizeF &page, double &y, const QString &title, const QString &facts)
{
    const double width = page.width() - 2 * PageMargin;
    const QString heading = QStringLiteral("Mapping report");
    painter.setFont(pixelFont(16));
    // Measured while its own font is set, so that the bold title on the same line can be cut off
    // 24 pixels short of it.
    const double headingWidth = QFontMetricsF(painter.font(), painter.device()).horizontalAdvance(heading);
    painter.setPen(Faint);
    painter.drawText(QRectF(PageMargin, y, width, 44), Qt::AlignRight | Qt::AlignVCenter, heading);
    painter.setPen(Ink);
    painter.setFont(pixelFont(30, true));
    painter.drawText(QRectF(PageMargin, y, width - headingWidth - 24, 44), Qt::AlignLeft | Qt::AlignVCenter,
                     elided(painter, title, width - headingWidth - 24));
    y += 48;
    painter.setFont(pixelFont(17));
    painter.drawText(QRectF(PageMargin, y, width, 26), Qt::AlignLeft | Qt::AlignVCenter, elided(painter, facts, width));
    y += 56;
    painter.setPen(QPen(Rule, 2));
    painter.drawLine(QPointF(PageMargin, y - 18), QPointF(PageMargin + width, y - 18));
}

// A report of one page gets no page number. The index counts from zero, the printed number from
// one.
void paintFooter(QPainter &painter, const QSizeF &page, int index, int pages)
{
    if (pages <= 1)
        return;
    painter.setFont(pixelFont(13));
    painter.setPen(Faint);
    painter.drawText(QRectF(PageMargin, page.height() - PageMargin - 24, page.width() - 2 * PageMargin, 24),
                     Qt::AlignRight | Qt::AlignVCenter,
                     index == 0 ? QStringLiteral("page 1 of %1: the excursions of each logger follow").arg(pages)
                                : QStringLiteral("page %1 of %2").arg(index + 1).arg(pages));
}

QString factsText(const QVector<Logger> &loggers)
{
    QDateTime first;
    QDateTime last;
    for (const Logger &logger : loggers) {
        // Invalid stamps are passed over, so a logger without samples neither starts nor ends the
        // range. The first valid stamp is taken as it is, since there is nothing to compare it
        // with yet.
        if (logger.summary.first.isValid() && (!first.isValid() || logger.summary.first < first))
            first = logger.summary.first;
        if (logger.summary.last.isValid() && (!last.isValid() || logger.summary.last > last))
            last = logger.summary.last;
    }
    return QStringLiteral("%1 loggers   ·   %2 to %3   ·   temperatures in %4")
        .arg(loggers.size())
        .arg(statisticsStampText(first), statisticsStampText(last), unitText(reportFahrenheit(loggers)));
}

} // namespace

// Adds up the samples of the loggers that have a record and names each archive event once, in the
// order it first turns up.
QString recordText(const QVector<Logger> &loggers)
{
    qint64 samples = 0;
    QStringList events;
    for (const Logger &logger : loggers) {
        if (!logger.summary.record)
            continue;
        const SamplesRecord &record = *logger.summary.record;
        samples += record.samples;
        // An empty text stands for a record that comes from no archive event.
        const QString event =
            record.event > 0 ? QStringLiteral("#%1 (%2)").arg(QString::number(record.event), record.eventHash.left(12))
                             : QString();
        if (!events.contains(event))
            events.append(event);
    }
    // The empty text goes once all are gathered, so "not from the archive" appears only when no
    // record names an event.
    events.removeAll(QString());
    const QString from = events.isEmpty() ? QStringLiteral("not from the archive")
                         : events.size() == 1
                             ? QStringLiteral("made from archive event %1").arg(events.first())
                             : QStringLiteral("made from archive events %1").arg(events.join(QStringLiteral(", ")));
    return QStringLiteral("Record   ·   %1 loggers, %2 samples   ·   %3   ·   SHA-256 of each logger's samples: "
                          "its first characters in the table")
        .arg(QString::number(loggers.size()), QString::number(samples), from);
}

namespace {

// Paints from top to bottom, with y at the top of the next part. Each step down uses the height
// function the layout was measured with.
void paintFirstPage(QPainter &painter, const QSizeF &page, const QVector<Logger> &loggers, const SiteSummary &site,
                    const QString &title)
{
    const double width = page.width() - 2 * PageMargin;
    const QString unit = unitText(reportFahrenheit(loggers));
    double y = PageMargin;
    paintTitle(painter, page, y, title, factsText(loggers));

    // The hottest and the coldest spots, the study's answer, before anything else.
    const double boxHeight = extremesHeight(site) - 12;
    painter.fillRect(QRectF(PageMargin, y, width, boxHeight), QColor(0xf7, 0xf7, 0xf7));
    painter.setPen(QPen(Rule, 1));
    painter.drawRect(QRectF(PageMargin, y, width, boxHeight));
    double line = y + 8;
    // Points into the site summary, which outlives this list, instead of copying the extremes.
    const QList<QPair<QString, const SiteExtreme *>> extremes{
        {QStringLiteral("Hottest by highest"), &site.hottestByHighest},
        {QStringLiteral("Coldest by lowest"), &site.coldestByLowest},
        {QStringLiteral("Hottest by mean"), &site.hottestByMean},
        {QStringLiteral("Coldest by mean"), &site.coldestByMean},
    };
    for (const auto &extreme : extremes) {
        painter.setFont(pixelFont(16, true));
        painter.setPen(Ink);
        painter.drawText(QRectF(PageMargin + 14, line, 230, ExtremeLine), Qt::AlignLeft | Qt::AlignVCenter,
                         extreme.first);
        painter.setFont(pixelFont(16));
        painter.drawText(QRectF(PageMargin + 250, line, width - 264, ExtremeLine), Qt::AlignLeft | Qt::AlignVCenter,
                         elided(painter, siteExtremeText(*extreme.second, unit), width - 264));
        line += ExtremeLine;
    }
    // The fifth line that extremesHeight makes room for under the same condition.
    if (!site.withoutValues.isEmpty()) {
        painter.setFont(pixelFont(15));
        painter.setPen(Faint);
        painter.drawText(
            QRectF(PageMargin + 14, line, width - 28, ExtremeLine), Qt::AlignLeft | Qt::AlignVCenter,
            elided(
                painter,
                QStringLiteral("Without temperatures, left out: %1").arg(site.withoutValues.join(QStringLiteral(", "))),
                width - 28));
    }
    y += extremesHeight(site);

    const double chart = chartHeight(page, loggers, site);
    paintChart(painter, QRectF(PageMargin, y, width, chart), loggers, reportFahrenheit(loggers));
    y += chart + 16;
    paintLegend(painter, QRectF(PageMargin, y, width, legendHeight(page, int(loggers.size()))), loggers, page);
    y += legendHeight(page, int(loggers.size())) + 10;

    const double rowHeight = tableRowHeight(page);
    paintTableHeader(painter, PageMargin, y, width, TableHeader);
    y += TableHeader;
    // furtherLines begins with this count, so no logger is left out or painted twice.
    const int rows = firstPageRows(page, loggers, site);
    for (int i = 0; i < rows; ++i) {
        paintTableRow(painter, PageMargin, y, width, rowHeight, i, loggers.at(i), site);
        y += rowHeight;
    }
    painter.setFont(pixelFont(13));
    painter.setPen(Faint);
    const QString note =
        rows < loggers.size()
            ? QStringLiteral("%1 more loggers in the table on the next page").arg(loggers.size() - rows)
            : QStringLiteral("Above and below: the time beyond the limits each logger is judged by. "
                             "Shaded: the hottest (red) and the coldest (blue) by highest and lowest.");
    painter.drawText(QRectF(PageMargin, y + 4, width, 24), Qt::AlignLeft | Qt::AlignVCenter,
                     elided(painter, note, width));
    // firstPageFixed keeps room for this line by the same test, so it does not run into the foot
    // of the page.
    if (anyRecord(loggers)) {
        painter.setPen(Ink);
        painter.drawText(QRectF(PageMargin, y + 4 + RecordLine, width, RecordLine), Qt::AlignLeft | Qt::AlignVCenter,
                         elided(painter, recordText(loggers), width));
    }
}

// Draws one page's lines as furtherPages dealt them out. It checks no heights itself: the 40 for
// the running title and the height of each line are the ones used there, and that keeps the lines
// on the page.
void paintFurtherPage(QPainter &painter, const QSizeF &page, const QVector<Line> &lines, const QVector<Logger> &loggers,
                      const SiteSummary &site, const QString &title)
{
    const double width = page.width() - 2 * PageMargin;
    double y = PageMargin;
    painter.setFont(pixelFont(15));
    painter.setPen(Faint);
    painter.drawText(QRectF(PageMargin, y, width, 30), Qt::AlignLeft | Qt::AlignVCenter,
                     elided(painter, QStringLiteral("Mapping report: %1").arg(title), width));
    y += 40;
    for (const Line &line : lines) {
        const double height = lineHeight(line, page);
        switch (line.kind) {
        case Line::TableHeading:
            painter.setFont(pixelFont(18, true));
            painter.setPen(Ink);
            painter.drawText(QRectF(PageMargin, y, width, 30), Qt::AlignLeft | Qt::AlignVCenter,
                             QStringLiteral("The loggers (continued)"));
            paintTableHeader(painter, PageMargin, y + 34, width, TableHeader);
            break;
        case Line::ExcursionsHeading:
            painter.setFont(pixelFont(18, true));
            painter.setPen(Ink);
            painter.drawText(QRectF(PageMargin, y, width, 30), Qt::AlignLeft | Qt::AlignVCenter,
                             QStringLiteral("The excursions of each logger"));
            break;
        case Line::TableRow:
            // The index is the one in the whole list, so swatch and stripes go on from the first
            // page.
            paintTableRow(painter, PageMargin, y, width, height, line.logger, loggers.at(line.logger), site);
            break;
        case Line::LoggerHeading: {
            paintSwatch(painter, QRectF(PageMargin, y + 8, 44, height - 16), line.logger);
            painter.setFont(pixelFont(18, true));
            painter.setPen(Ink);
            const QString name = loggers.at(line.logger).name;
            painter.drawText(QRectF(PageMargin + 56, y, width - 56, height), Qt::AlignLeft | Qt::AlignVCenter,
                             elided(painter, QStringLiteral("%1: %2").arg(name, line.text), width - 56));
            break;
        }
        case Line::ExcursionLine:
        case Line::More:
            painter.setFont(pixelFont(14));
            painter.setPen(line.kind == Line::More ? Faint : Ink);
            painter.drawText(QRectF(PageMargin + 56, y, width - 56, height), Qt::AlignLeft | Qt::AlignVCenter,
                             elided(painter, line.text, width - 56));
            break;
        case Line::Gap:
            break;
        }
        y += height;
    }
}

} // namespace

// Names each site once, quoted: "A", "A" and an empty one give: site "A" and loggers without a
// site. An empty list reads like loggers without a site.
QString siteTitle(const QStringList &sites)
{
    QStringList named;
    for (const QString &site : sites) {
        // Compared in its printable form, so two sites that would read alike are named once.
        const QString quoted = QStringLiteral("\"%1\"").arg(printableText(site));
        if (!site.isEmpty() && !named.contains(quoted))
            named << quoted;
    }
    const bool unsited = std::any_of(sites.begin(), sites.end(), [](const QString &site) { return site.isEmpty(); });
    if (named.isEmpty())
        return QStringLiteral("loggers without a site");
    QString title = named.size() == 1 ? QStringLiteral("site %1").arg(named.first())
                                      : QStringLiteral("sites %1").arg(named.join(QStringLiteral(", ")));
    return unsited ? title + QStringLiteral(" and loggers without a site") : title;
}

// An invalid time means that side is open: it reads "the start" or "the end", and with both open
// the range is the whole history.
QString rangeTitle(const QDateTime &from, const QDateTime &to)
{
    if (!from.isValid() && !to.isValid())
        return QStringLiteral("the whole history");
    const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    return QStringLiteral("%1 to %2")
        .arg(from.isValid() ? from.toString(format) : QStringLiteral("the start"),
             to.isValid() ? to.toString(format) : QStringLiteral("the end"));
}

// A negative index counts as 0 and a high one wraps round: with eight colours, logger 9 gets entry
// 1.
QColor loggerColour(int index)
{
    const QVector<quint32> &palette = LoggerComparison::palette();
    // The palette holds no alpha. fromRgb ignores it and gives an opaque colour.
    return QColor::fromRgb(QRgb(palette.at(std::max(0, index) % palette.size())));
}

// Eight loggers are solid, the next eight dashed, and from index 16 on solid again, so colour and
// dash alone tell sixteen apart.
QPen loggerPen(int index, double width)
{
    QPen pen(loggerColour(index), width);
    // As the window's comparison draws them: the palette's second round dashed.
    if ((std::max(0, index) / LoggerComparison::palette().size()) % 2 == 1)
        pen.setStyle(Qt::DashLine);
    // Qt's default square cap would lengthen each dash into the space after it.
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// Never below 1, as the first page is there even for an empty list.
int pageCount(const QSizeF &page, const QVector<Logger> &loggers)
{
    const SiteSummary site = summariseSite(siteLoggers(loggers));
    return 1 + int(furtherPages(page, loggers, site).size());
}

// Paints a single page from scratch, with no state kept from earlier ones, so pages can be painted
// in any order. Index 0 is the page with the chart.
void paintPage(QPainter &painter, const QSizeF &page, int index, const QVector<Logger> &loggers, const QString &title,
               bool alone)
{
    const SiteSummary site = summariseSite(siteLoggers(loggers));
    const QVector<QVector<Line>> further = furtherPages(page, loggers, site);
    // Covers the page first, as an image being painted on may start out transparent.
    painter.fillRect(QRectF(QPointF(0, 0), page), Qt::white);
    // Off for the straight rules and fills, so they stay crisp; the curves and swatches turn it on
    // for themselves.
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (index == 0)
        paintFirstPage(painter, page, loggers, site, title);
    else if (index - 1 < further.size())
        paintFurtherPage(painter, page, further.at(index - 1), loggers, site, title);
    // A page given out alone has no others to count, so it goes without the footer.
    if (!alone)
        paintFooter(painter, page, index, 1 + int(further.size()));
}

// The error text is written only on failure, and then the pointer must not be null.
bool print(QPagedPaintDevice &device, const QVector<Logger> &loggers, const QString &title, QString *error)
{
    QPainter painter;
    bool printed = painter.begin(&device);
    if (printed) {
        // Measures are in the PDF's device pixels; a printer's are usually finer.
        const double scale = double(device.logicalDpiX()) / PdfResolution;
        painter.scale(scale, scale);
        const QSizeF page(device.width() / scale, device.height() / scale);
        const int pages = pageCount(page, loggers);
        for (int p = 0; p < pages && printed; ++p) {
            // The device begins on its first page, so a new one is asked for only between pages.
            // If that fails, the loop ends.
            if (p > 0)
                printed = device.newPage();
            if (printed)
                paintPage(painter, page, p, loggers, title, false);
        }
        // end() stands first so that it runs even after a failed page; the other way round, the
        // short circuit would skip it.
        printed = painter.end() && printed;
    }
    if (!printed)
        *error = QStringLiteral("cannot print the report");
    return printed;
}

// Hands over two ways to paint: all pages through a PDF writer, or the first page alone on any
// painter. Both capture the arguments by reference, so they are good only during this call.
bool write(const QString &path, Report::Format format, const QVector<Logger> &loggers, const QString &title,
           const QStringList &inputs, QString *error)
{
    // At the writer's resolution the printer's layout is the PDF's own.
    const auto pdf = [&](QPdfWriter &writer) { return print(writer, loggers, title, error); };
    const auto page = [&](QPainter &painter, const QSizeF &size) { paintPage(painter, size, 0, loggers, title, true); };
    return Report::writeRendered(path, format, QStringLiteral("Mapping report: %1").arg(title), inputs, pdf, page,
                                 error);
}

} // namespace MappingReport
