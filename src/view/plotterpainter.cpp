/*
 * Paints a chart through a QPainter: grid, tick labels, legends, alarm lines and curves, all read
 * from one PlotSnapshot. The painting methods share the right and bottom edges worked out at
 * construction, and turn values into pixels between those edges and the margin. Layers rely on
 * order: the gap shading comes first, then grid lines, labels, frame and alarm lines, and the
 * curves go on top, clipped to the inside of the frame. Tick labels, label layout and the widened
 * range for flat series come from static functions that need no painter. Each curve is first cut
 * down to the samples near the view, then split at time gaps, and only then turned into lines and
 * marker crosses.
 */
#include "view/plotterpainter.h"

#include <QDebug>
#include <QFontMetrics>
#include <QLineF>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/conversions.h"

namespace {

constexpr int margin = PlotMargin::size;

// Marker crosses only while so few samples span the view that they stay apart.
constexpr double markerSpanLimit = 300;
// Half the width and height of a cross: it reaches 4 pixels from the sample on each side. The
// reach in paintCurves() is derived from it, so a larger arm also widens the window of samples
// looked at.
constexpr int markerArm = 4;
// A dashed curve of many samples per column: so many columns drawn, so many left out.
constexpr double DashColumns = 6;

// A tick count of zero or less becomes 1, as the callers divide by it. The label builders and the
// grid loops both go through here, so a label list has exactly one entry per grid line (count + 1)
// and can be indexed by the line's number.
int ticks(int count)
{
    return count > 0 ? count : 1;
}

QString number(double value, char format, int precision)
{
    // The sign is judged on the formatted text, since only rounding shows whether the value
    // vanishes: -0.04 with one decimal gives "-0.0", which parses as 0 and becomes "0.0", while
    // -0.06 stays "-0.1".
    QString text = QString::number(value, format, precision);
    // Rounding noise just below zero must not read "-0.0".
    if (text.startsWith(QLatin1Char('-')) && text.toDouble() == 0)
        text.remove(0, 1);
    return text;
}

// False for the missing-value marker as well as for NaN and infinities, none of which has a place
// on the y axis.
bool isDrawable(float value)
{
    return value != missingValue && std::isfinite(value);
}

// An id outside the list counts as false, so a flag list shorter than the curves is allowed. It
// also looks up the dashed flags.
bool isVisible(const QVector<bool> &flags, int id)
{
    return id >= 0 && id < flags.size() && flags.at(id);
}

} // namespace

// curveColour() takes its index modulo 6, so the number of entries here and that constant must
// change together.
QVector<QColor> PlotSnapshot::defaultColours()
{
    return {QColor(0xff, 0, 0),    QColor(0, 0xff, 0),    QColor(0, 0, 0xff),
            QColor(0, 0xff, 0xff), QColor(0xff, 0, 0xff), QColor(0xff, 0xff, 0)};
}

// Painter and snapshot are held by reference and must outlive this object. The edges are computed
// once, here, so a later change of the snapshot's size would not move them.
PlotterPainter::PlotterPainter(QPainter &painter, const PlotSnapshot &plot)
    : painter(painter), plot(plot), right(PlotMargin::right(plot.size.width())),
      bottom(PlotMargin::bottom(plot.size.height()))
{}

QColor PlotterPainter::curveColour(unsigned index)
{
    static const QVector<QColor> colours = PlotSnapshot::defaultColours();
    return colours.at(int(index % 6));
}

// The snapshot's own colours replace the defaults and repeat when they run out: with 3 colours,
// index 3 gives the first one again. An empty list must be caught first, or the modulo would
// divide by zero.
QColor PlotterPainter::colour(unsigned index) const
{
    if (plot.colours.isEmpty())
        return curveColour(index);
    return plot.colours.at(int(index % unsigned(plot.colours.size())));
}

void PlotterPainter::paint()
{
    // The right-axis labels are painted only when that axis is in use, the same condition that
    // decides on its curves below.
    paintGrid(plot.rightAxisInUse);
    if (plot.rightAxisInUse)
        paintCurves(true);
    paintCurves(false);
}

QStringList PlotterPainter::xTickLabels(const AxisRange &range, const QVector<QDateTime> &timeStamps,
                                        const TimeAxis &axis)
{
    QStringList labels;
    const int count = ticks(range.xTickCount);
    // The axis is trusted for times only when it has one position per stamp; otherwise labels fall
    // back to the stamp at the line's index.
    const bool timed = axis.isTimed() && axis.size() == timeStamps.size();
    // Lines closer than one unit would repeat a sample's stamp: they name their own time instead.
    const bool wholeUnits = (range.xMax - range.xMin) / count >= 1;
    const QString format = QStringLiteral("yyyy.MM.dd\nhh:mm:ss");
    for (int i = 0; i <= count; ++i) {
        // Unusable ranges still add an empty label per line, because paintGrid() reads the list by
        // line number.
        if (!range.hasUsableX()) {
            labels.append(QString());
            continue;
        }
        // Multiplying before dividing keeps the steps from adding up rounding errors: for 0 to 10
        // with 4 ticks the lines stand at 0, 2.5, 5, 7.5 and 10.
        const double value = range.xMin + i * (range.xMax - range.xMin) / count;
        if (timeStamps.isEmpty()) {
            labels.append(number(value, 'g', 6));
            continue;
        }
        const double index = std::trunc(value);
        if (timed) {
            const double at = wholeUnits ? index : value;
            // Lines before x = 0 or past the last sample get an empty label instead of an
            // extrapolated time.
            if (at >= 0 && at <= axis.x(axis.size() - 1)) {
                // To the nearest second: a label shows no fraction of one.
                const QDateTime time = axis.timeAt(at);
                // 700 ms is rounded up by adding 300, 200 ms is rounded down by subtracting 200.
                // Formatting alone would simply cut the fraction off.
                const qint64 fraction = time.time().msec();
                labels.append(time.addMSecs(fraction >= 500 ? 1000 - fraction : -fraction).toString(format));
            } else {
                labels.append(QString());
            }
            continue;
        }
        if (index >= 0 && index < timeStamps.size())
            labels.append(timeStamps.at(int(index)).toString(format));
        else
            labels.append(QString());
    }
    return labels;
}

QStringList PlotterPainter::yTickLabels(double yMin, double yMax, int tickCount, bool fahrenheit)
{
    QStringList labels;
    const int count = ticks(tickCount);
    // NaN, infinite, empty or inverted spans give a full list of empty labels, so callers can
    // index it without checking the range.
    const bool usable = std::isfinite(yMin) && std::isfinite(yMax) && yMax > yMin;
    // The precision follows the span before any conversion to Fahrenheit: a span of exactly 10
    // still gets two decimals, one of 10.5 gets one.
    const int decimals = yMax - yMin > 10 ? 1 : 2;
    for (int j = 0; j <= count; ++j) {
        if (!usable) {
            labels.append(QString());
            continue;
        }
        // Only the label is converted, after the step is computed, so the grid lines stay where
        // the unconverted range puts them: 20 at a line reads 68.
        double value = yMin + j * (yMax - yMin) / count;
        if (fahrenheit)
            value = value * 9 / 5 + 32;
        labels.append(number(value, 'f', decimals));
    }
    return labels;
}

AxisRange PlotterPainter::shownRange(const AxisRange &range)
{
    AxisRange shown = range;
    // A flat series (all values equal, e.g. all 0) is drawn across the middle of a span of 2.
    if (std::isfinite(range.yMin) && range.yMin == range.yMax) {
        // A range of 5 to 5 becomes 4 to 6, which puts the value 5 at half height. Everything that
        // maps y to pixels must use this widened range, or curves, labels and alarm lines would
        // disagree.
        shown.yMin -= 1;
        shown.yMax += 1;
    }
    return shown;
}

PlotterPainter::XLabelLayout PlotterPainter::xLabelLayout(const QFont &font, const QStringList &labels, int spacing)
{
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString &label : labels) {
        // Stamps are two lines, date above time, so each line is measured by itself: the widest
        // single line decides, not the length of the whole text.
        for (const QString &line : label.split(QLatin1Char('\n')))
            widest = qMax(widest, metrics.horizontalAdvance(line));
    }
    // Keep a few pixels between neighbouring labels.
    constexpr int gap = 6;
    // Below this share of the widget's font the labels are hard to read: labelling fewer grid lines
    // keeps them legible instead.
    constexpr double smallestScale = 0.85;
    const int lines = qMax(1, int(labels.size()));
    XLabelLayout layout{font, 1};
    if (widest <= 0 || spacing <= 0)
        return layout;
    // Tries the smallest stride first. With labels 100 wide and a spacing of 60, stride 1 leaves
    // 54 (scale 0.54, too small) and stride 2 leaves 114, so every second line is labelled in the
    // full font. At 120 wide, stride 2 gives a scale of 0.95 and the font shrinks to that.
    for (int stride = 1; stride < lines; ++stride) {
        // May be negative for a spacing below the gap; the scale then falls under the limit too
        // and the next stride is tried.
        const int room = stride * spacing - gap;
        layout.stride = stride;
        if (widest <= room)
            return layout;
        const double scale = double(room) / widest;
        if (scale >= smallestScale) {
            // A QFont sized in pixels reports a point size of -1, so the pixel size is scaled
            // instead, and kept at 1 or more because Qt rejects a size of 0.
            if (font.pointSizeF() > 0)
                layout.font.setPointSizeF(font.pointSizeF() * scale);
            else
                layout.font.setPixelSize(qMax(1, int(font.pixelSize() * scale)));
            return layout;
        }
    }
    // Not even two labels fit: the first one alone.
    layout.stride = lines;
    return layout;
}

// Edges that coincide with the margin still pass, so the area may be zero pixels wide or high.
// Code after this check must not divide by its width or height.
bool PlotterPainter::plotAreaLeft() const
{
    return right >= margin && bottom >= margin;
}

void PlotterPainter::paintGaps()
{
    const TimeAxis &axis = plot.axis;
    const AxisRange &range = plot.leftRange;
    if (axis.gaps().isEmpty() || !range.hasUsableX())
        return;
    const double scale = (right - margin) / (range.xMax - range.xMin);
    // Rounded down to a whole pixel column, so that shading can be laid out between two samples'
    // columns without covering either.
    const auto column = [&](int sample) { return std::floor(margin + (axis.x(sample) - range.xMin) * scale); };
    const QVector<TimeAxis::Gap> &gaps = axis.gaps();
    // The first gap that ends inside the view or beyond it.
    auto gap = std::lower_bound(gaps.cbegin(), gaps.cend(), range.xMin,
                                [&](const TimeAxis::Gap &g, double x) { return axis.x(g.before + 1) < x; });
    // The gaps are in order of time, so the first one that starts beyond the right edge ends the
    // search.
    for (; gap != gaps.cend() && axis.x(gap->before) <= range.xMax; ++gap) {
        // The columns strictly between the two samples' own.
        const double from = qMax(column(gap->before) + 1, double(margin + 1));
        const double to = qMin(column(gap->before + 1) - 1, double(right - 1));
        // Samples in the same or neighbouring columns leave no column between them, and nothing is
        // filled.
        if (from <= to)
            painter.fillRect(QRect(int(from), margin + 1, int(to - from) + 1, bottom - margin - 1), plot.gapShade);
    }
}

void PlotterPainter::paintGrid(bool rightLabels)
{
    if (!plotAreaLeft())
        return;
    // Comes before anything else, since the fill would otherwise cover the grid lines.
    paintGaps();
    const QColor light = plot.light;
    const QColor grid = plot.grid;
    const AxisRange range = shownRange(plot.leftRange);

    const int xCount = ticks(range.xTickCount);
    const QStringList xLabels = xTickLabels(range, plot.timeStamps, plot.axis);
    const bool stamped = !plot.timeStamps.isEmpty();
    const QFont widgetFont = painter.font();
    // The layout is computed from the painter's current font, which is kept so that it can be put
    // back after these labels; the y labels, unit labels and legends below are drawn in it.
    const XLabelLayout labelLayout = xLabelLayout(widgetFont, xLabels, (right - margin) / xCount);
    painter.setFont(labelLayout.font);
    for (int i = 0; i <= xCount; ++i) {
        // Multiplied first and divided last, so the final line falls exactly on the right edge:
        // 100 pixels in 3 steps give offsets 0, 33, 66 and 100.
        const int x = margin + (i * (right - margin)) / xCount;
        painter.setPen(grid);
        painter.drawLine(x, margin, x, bottom);
        painter.setPen(light);
        painter.drawLine(x, bottom, x, bottom + 5);
        if (i % labelLayout.stride != 0)
            continue;
        // Stamps take two lines of text and so get a box twice as high as plain numbers.
        if (stamped)
            painter.drawText(QRect(x - 50, bottom + 10, 100, 40), Qt::AlignHCenter | Qt::AlignTop, xLabels.at(i));
        else
            painter.drawText(QRect(x - 50, bottom + 5, 100, 20), Qt::AlignHCenter | Qt::AlignTop, xLabels.at(i));
    }
    painter.setFont(widgetFont);

    const int yCount = ticks(range.yTickCount);
    const QStringList yLabels = yTickLabels(range.yMin, range.yMax, range.yTickCount, plot.fahrenheit);
    // The same colour serves the left tick marks, their labels, the unit label and the axis line
    // at the end, so they stay matched when the snapshot sets its own.
    const QColor red = plot.leftAxisColour.isValid() ? plot.leftAxisColour : colour(0);
    for (int j = 0; j <= yCount; ++j) {
        // Counted upwards from the bottom edge, as yTickLabels() lists its labels from the minimum
        // up.
        const int y = bottom - (j * (bottom - margin)) / yCount;
        painter.setPen(grid);
        painter.drawLine(margin, y, right, y);
        painter.setPen(red);
        painter.drawLine(45, y, margin, y);
        painter.drawText(QRect(0, y - 10, 45, 20), Qt::AlignRight | Qt::AlignVCenter, yLabels.at(j));
    }

    const QColor cyan = colour(3);
    if (plot.humidityCapable && rightLabels) {
        const AxisRange rightRange = shownRange(plot.rightRange);
        const int count = ticks(rightRange.yTickCount);
        // Right-axis values are never converted, whatever the snapshot's Fahrenheit setting.
        const QStringList labels = yTickLabels(rightRange.yMin, rightRange.yMax, rightRange.yTickCount, false);
        painter.setPen(cyan);
        for (int j = 0; j <= count; ++j) {
            const int y = bottom - (j * (bottom - margin)) / count;
            painter.drawLine(right + 5, y, right, y);
            painter.drawText(QRect(right + 5, y - 10, 45, 20), Qt::AlignLeft | Qt::AlignVCenter, labels.at(j));
        }
    }

    if (!plot.leftUnitLabel.isEmpty()) {
        painter.setPen(red);
        painter.drawText(QRect(-10, 25, 90, 20), Qt::AlignCenter, plot.leftUnitLabel);
    }
    if (!plot.rightUnitLabel.isEmpty()) {
        painter.setPen(cyan);
        painter.drawText(QRect(right - 15, 25, 70, 20), Qt::AlignCenter, plot.rightUnitLabel);
    }

    const QStringList &leftLegend = plot.leftLegend;
    if (plot.legendInRows)
        paintLegendRows();
    for (int k = 0; k < leftLegend.size() && !plot.legendInRows; ++k) {
        painter.setPen(colour(k));
        painter.drawLine(100, 10 + 30 * k, 120, 10 + 30 * k);
        painter.setPen(light);
        painter.drawText(QRect(130, 30 * k, 90, 20), Qt::AlignLeft | Qt::AlignVCenter, leftLegend.at(k));
    }
    const QStringList &rightLegend = plot.rightLegend;
    for (int k = 0; k < rightLegend.size(); ++k) {
        painter.setPen(colour(3 + k));
        painter.drawLine(100, 25, 120, 25);
        painter.setPen(light);
        painter.drawText(QRect(130, 15, 90, 20), Qt::AlignLeft | Qt::AlignVCenter, rightLegend.at(k));
    }

    painter.setPen(light);
    painter.setBrush(Qt::NoBrush);
    // An outline drawn by QPainter extends one pixel past the rectangle's own right and bottom, so
    // the corners at right - 1 and bottom - 1 put the frame on the edges themselves.
    painter.drawRect(QRect(QPoint(margin, margin), QPoint(right - 1, bottom - 1)));

    paintAlarmLines(false);
    paintAlarmLines(true);

    // Drawn after the frame, which runs along the same columns and would otherwise paint over the
    // coloured axes.
    painter.setPen(red);
    painter.drawLine(margin, margin, margin, bottom);
    if (plot.humidityCapable) {
        painter.setPen(cyan);
        painter.drawLine(right, margin, right, bottom);
    }
}

void PlotterPainter::paintLegendRows()
{
    // Side by side after the unit label, row after row: three rows fit the top margin, a dozen
    // loggers' names on a screen's width.
    constexpr int rowHeight = 16;
    constexpr int lineLength = 20;
    constexpr int spacing = 14;
    const int first = 100;
    // Needs the widget font back on the painter; paintGrid() restores it before calling this.
    const QFontMetrics metrics(painter.font());
    int x = first;
    int row = 0;
    for (int k = 0; k < plot.leftLegend.size(); ++k) {
        const QString &text = plot.leftLegend.at(k);
        const int width = lineLength + 6 + metrics.horizontalAdvance(text);
        // The first entry of a row never wraps, so a name wider than the chart takes one row
        // instead of leaving an empty one above it. With names 60 wide an entry is 86 and the next
        // starts 100 further on: from 100, the third would end at 386 and wraps if right is 350.
        if (x > first && x + width > right) {
            x = first;
            ++row;
        }
        const int y = 1 + row * rowHeight;
        // The entry's number picks both colour and dash flag, as the curve's key does in
        // paintCurves(), so legend and curve match only while the two numberings agree.
        const bool dashed = isVisible(plot.leftDashed, k);
        painter.setPen(QPen(colour(unsigned(k)), 2, dashed ? Qt::DashLine : Qt::SolidLine));
        painter.drawLine(x, y + rowHeight / 2, x + lineLength, y + rowHeight / 2);
        painter.setPen(plot.light);
        painter.drawText(QRect(x + lineLength + 6, y, width, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
        x += width + spacing;
    }
}

void PlotterPainter::paintAlarmLines(bool rightAxis)
{
    const AxisRange range = shownRange(rightAxis ? plot.rightRange : plot.leftRange);
    // On a zero or inverted span a threshold has no height at all.
    if (!range.hasUsableY())
        return;
    const char *upperText = rightAxis ? " Humidity Upper Out of Range" : " Temp Upper Out of Range";
    const char *lowerText = rightAxis ? " Humidity Lower Out of Range" : " Temp Lower Out of Range";
    const QList<AlarmLines> &lines = rightAxis ? plot.rightAlarmLines : plot.leftAlarmLines;
    for (int k = 0; k < lines.size(); ++k) {
        // Line k takes the colour of curve k on its axis; the right axis counts from 3, as its
        // curves do.
        painter.setPen(QPen(colour((rightAxis ? 3 : 0) + k), plot.alarmLineWidth, Qt::DashLine));
        auto drawAt = [&](float value, const char *outOfRange) {
            // The minimum lands on the bottom edge and the maximum on the margin: on a range of 0
            // to 50 a threshold of 25 is drawn at half height.
            const double y = bottom - ((value - range.yMin) * (bottom - margin)) / (range.yMax - range.yMin);
            // Written as a negated test so that a NaN, which fails both comparisons, is logged and
            // not drawn. No clip is set here, so this check alone keeps the lines within the plot
            // area.
            if (!(y >= margin && y <= bottom))
                qDebug() << outOfRange;
            else
                painter.drawLine(QLineF(margin, y, right, y));
        };
        if (lines.at(k).highEnabled)
            drawAt(lines.at(k).high, upperText);
        if (lines.at(k).lowEnabled)
            drawAt(lines.at(k).low, lowerText);
    }
}

void PlotterPainter::paintCurves(bool rightAxis)
{
    if (!plotAreaLeft())
        return;
    const AxisRange range = shownRange(rightAxis ? plot.rightRange : plot.leftRange);
    // Nothing on the axis can be placed when either span is zero, inverted or infinite.
    if (!range.hasUsableX() || !range.hasUsableY())
        return;
    // Set only after the early returns, so no path leaves the painter clipped. It lies one pixel
    // inside the frame, which keeps lines and crosses from painting over the axes.
    painter.setClipRect(QRect(QPoint(margin + 1, margin + 1), QPoint(right - 1, bottom - 1)));

    // Pixels per x unit. It is 0 when the plot area has no width; the reach is then infinite and
    // the window below takes in every shown sample.
    const double xScale = (right - margin) / (range.xMax - range.xMin);
    const double yScale = (bottom - margin) / (range.yMax - range.yMin);
    const bool markers = range.xMax - range.xMin < markerSpanLimit;
    // Points farther outside than a marker arm cannot reach into the plot area, except as line ends.
    const double reach = xScale > 0 ? (markerArm + 1) / xScale + 1 : std::numeric_limits<double>::infinity();

    const CurveMapping untimedMapping{double(margin), range.xMin, xScale, double(bottom), range.yMin, yScale};
    QVector<QLineF> segments;
    QVector<QLineF> crosses;
    const QMap<int, PlotSnapshot::Curve> &curves = rightAxis ? plot.rightCurves : plot.leftCurves;
    const QVector<bool> &visible = rightAxis ? plot.rightVisible : plot.leftVisible;
    for (auto it = curves.cbegin(); it != curves.cend(); ++it) {
        if (!isVisible(visible, it.key()))
            continue;
        const PlotSnapshot::Curve &points = it.value();
        const QVector<float> &values = points.values();
        const int n = points.size();
        // Samples before this index are left out entirely: the window and its extension to the
        // left both stop here.
        const int shown = plot.firstShownIndex(n);
        // Positions are used only if there is exactly one per value, since they are indexed by
        // sample. A curve without matching positions of its own or of the axis is placed by index.
        const bool ownPositions = points.hasOwnPositions() && points.positions().size() == n;
        const bool timed = plot.axis.isTimed() && (ownPositions || plot.axis.size() == n);
        const QVector<double> &xs = ownPositions ? points.positions() : plot.axis.positions();
        int first = 0;
        int last = -1;
        if (timed) {
            // The samples between the view's edges, widened by the reach, found among the sorted x.
            const double from = std::floor(range.xMin - reach);
            first = qMax(shown, int(std::lower_bound(xs.cbegin(), xs.cend(), from) - xs.cbegin()));
            // One before the first sample beyond the edge. If the view falls between samples 4 and
            // 5, first is 5 and last is 4: an empty window, which the extension below turns into 4
            // to 5, so the line crossing the view is still drawn.
            last = int(std::upper_bound(xs.cbegin(), xs.cend(), std::ceil(range.xMax + reach)) - xs.cbegin()) - 1;
        } else {
            // Points are stored at x = their index, so the visible ones form one index window.
            first = int(qBound(double(shown), std::floor(range.xMin - reach), double(n)));
            // The lower bound of -1 leaves the window empty for an empty curve or a view wholly
            // before the first sample.
            last = int(qBound(-1.0, std::ceil(range.xMax + reach), double(n - 1)));
        }
        // The nearest drawn neighbours outside the window carry the line to the edges.
        while (first > shown && !isDrawable(values.at(first - 1)))
            --first;
        // The loop above stops with a drawable sample just before first, or at the first shown
        // one; this step takes that neighbour in.
        if (first > shown)
            --first;
        while (last < n - 1 && !isDrawable(values.at(last + 1)))
            ++last;
        if (last < n - 1)
            ++last;

        CurveMapping mapping = untimedMapping;
        if (timed)
            mapping.xs = xs.constData();
        // A pen's dashes start anew with every line drawn: where a column's few segments are drawn one
        // by one, the dashes are left out columns at a time instead.
        const bool dashed = !rightAxis && isVisible(plot.leftDashed, it.key());
        // A pen width of 0 is cosmetic in Qt: one pixel wide under any transformation. Right-axis
        // keys are shifted by 3 to match that axis's labels and alarm lines.
        painter.setPen(QPen(colour(rightAxis ? unsigned(it.key()) + 3 : unsigned(it.key())), 0,
                            dashed && !mapping.samplesOutnumberColumns() ? Qt::DashLine : Qt::SolidLine));
        // A gap in time breaks the line: each run between gaps is a line of its own.
        const QVector<TimeAxis::Gap> noGaps;
        const QVector<TimeAxis::Gap> &gaps = !timed ? noGaps : ownPositions ? points.breaks() : plot.axis.gaps();
        // Gaps that end before the window are skipped, so the loop below starts with the first one
        // that can split it.
        auto gap = std::lower_bound(gaps.cbegin(), gaps.cend(), first,
                                    [](const TimeAxis::Gap &g, int sample) { return g.before < sample; });
        for (int from = first; from <= last;) {
            // With a window of 0 to 9 and a gap after sample 3, the runs are 0 to 3 and 4 to 9. A
            // gap right after the last sample splits nothing. The same test moves on to the next
            // gap below, and the two must stay alike.
            const int to = gap != gaps.cend() && gap->before < last ? gap->before : last;
            const QPolygonF line = curveLine(points, from, to, mapping);
            if (mapping.samplesOutnumberColumns()) {
                // The points kept of a column lie fractions of a pixel apart, and a polyline leaves out a
                // segment that lights no pixel of its own, sometimes a whole column with it: each segment
                // is drawn whole.
                segments.clear();
                for (int k = 1; k < line.size(); ++k) {
                    // Decided by the segment's start: x from 60 up to 66 is drawn, 66 up to 72 is
                    // left out. As it depends on the chart's x and not on the run, the dashes keep
                    // their rhythm across gaps.
                    if (dashed && int(std::floor(line.at(k - 1).x() / DashColumns)) % 2 == 1)
                        continue;
                    segments.append(QLineF(line.at(k - 1), line.at(k)));
                }
                painter.drawLines(segments);
            } else {
                painter.drawPolyline(line);
            }
            from = to + 1;
            if (gap != gaps.cend() && gap->before < last)
                ++gap;
        }
        if (!markers)
            continue;
        crosses.clear();
        // Walks the whole window again, as curveLine() gives no sample numbers. Crosses of
        // neighbours outside the view are cut off by the clip.
        for (int i = first; i <= last; ++i) {
            if (!isDrawable(values.at(i)))
                continue;
            const QPointF at = mapping.at(i, double(values.at(i)));
            crosses.append(QLineF(at.x() - markerArm, at.y() - markerArm, at.x() + markerArm, at.y() + markerArm));
            crosses.append(QLineF(at.x() - markerArm, at.y() + markerArm, at.x() + markerArm, at.y() - markerArm));
        }
        painter.drawLines(crosses);
    }
    // Switched off again so that whatever is painted next with this painter can use the whole
    // surface.
    painter.setClipping(false);
}
