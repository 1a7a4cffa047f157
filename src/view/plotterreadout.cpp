// The read-out of the chart: what the samples under the mouse hold, drawn over the chart image.
#include "view/plotterwidget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHoverEvent>
#include <QPainter>

#include <cmath>

#include "data/conversions.h"
#include "data/recordingsummary.h"
#include "view/displayflags.h"
#include "view/plotterpainter.h"

namespace {

// Left and top edge of the plot area in widget pixels. It must agree with PlotMargin, which stands
// behind plotRight() and plotBottom(), or the marker would stand beside its sample.
constexpr int margin = 50;
constexpr int labelGap = 8;
constexpr int labelPadding = 4;

QString translated(const char *text)
{
    return QCoreApplication::translate("MainWindow", text);
}

// missingValue is recognised by equality, so callers must hand it over unconverted; NaN survives a
// conversion and is caught here. 21.456 with unit C reads "21.46 C".
QString valueText(float value, const QString &unit)
{
    if (value == missingValue || std::isnan(value))
        return translated("no value");
    return QString::number(double(value), 'f', 2) + QLatin1Char(' ') + unit;
}

} // namespace

// Empty while there is nothing to show, and updating an empty rectangle repaints nothing. The
// bottom is an included pixel row, hence the + 1: rows 50 to 349 are 300 pixels high.
QRect PlotterWidget::ReadOut::area(int top, int bottom) const
{
    if (sample < 0)
        return QRect();
    return QRect(markerX, top, 1, bottom - top + 1).united(label);
}

// Worked out afresh on each call, for painting and for the repaint areas alike, so no stored
// result can go stale after a zoom or new data. An early return leaves sample at -1.
PlotterWidget::ReadOut PlotterWidget::readOut() const
{
    ReadOut result;
    const QRect plotArea(QPoint(margin, margin), QPoint(plotRight(), plotBottom()));
    if (!hovering || selecting || !plotArea.contains(hoverPosition) || plotRight() <= margin)
        return result;

    const int count = xTimeStamps.isEmpty() ? int(leftCurves.value(0).size()) : int(xTimeStamps.size());
    if (count == 0)
        return result;
    const AxisRange &range = currentRange(false);
    if (!(range.xMax > range.xMin))
        return result;
    // Widget pixels for one unit of x. With the plot area from 50 to 550 and x from 0 to 100 that
    // is 5, so a mouse at 300 stands at 50.
    const double pixelsPerSample = (plotRight() - margin) / (range.xMax - range.xMin);
    const double at = range.xMin + (hoverPosition.x() - margin) / pixelsPerSample;
    const TimeAxis untimed;
    const TimeAxis &positions = timeAxis().size() == count ? timeAxis() : untimed;
    int sample = int(std::round(at));
    if (positions.isTimed()) {
        // The nearer of the samples either side of the mouse.
        const int after = positions.samplesBefore(at, count);
        // Samples at 10 and 20 with the mouse at 14: 4 against 6, so the earlier one is taken; a
        // tie at 15 goes to it as well. Past the last sample, after equals count and steps back to
        // it.
        sample = after;
        if (after >= count || (after > 0 && at - positions.x(after - 1) <= positions.x(after) - at))
            sample = after - 1;
    }
    // Samples before the sliding window are not offered: of 100 with a window of 10, indexes 90 to
    // 99 remain. A comparison ignores the window, as snapshot() does.
    sample = qBound(comparing ? 0 : firstShownIndex(count), sample, count - 1);
    const double markerX = margin + (positions.x(sample) - range.xMin) * pixelsPerSample;
    if (markerX < margin || markerX > plotRight())
        return result; // the nearest sample is scrolled out of view

    result.sample = sample;
    result.markerX = int(std::lround(markerX));
    if (sample < xTimeStamps.size() && xTimeStamps.at(sample).isValid())
        result.lines << xTimeStamps.at(sample).toString(QStringLiteral("yyyy.MM.dd hh:mm:ss"));
    else
        result.lines << translated("Sample %1").arg(sample + 1);

    const QString temperatureUnit = showFahrenheit ? QStringLiteral("F") : QStringLiteral("C");
    if (comparing)
        result.lines << comparisonLines(sample);
    // Adds nothing for a curve that is hidden, absent or too short for this sample. The missing
    // value skips the conversion so that valueText() still knows it.
    const auto addLine = [&](const QMap<int, Curve> &curves, int id, const QStringList &legend, bool visible,
                             bool temperature) {
        if (!visible || !curves.contains(id) || sample >= curves.value(id).size())
            return;
        float value = float(curves.value(id).at(sample).y());
        if (temperature && showFahrenheit && value != missingValue)
            value = celsiusToFahrenheit(value);
        const QString name = id < legend.size() ? legend.at(id) : QString();
        result.lines << name + QStringLiteral(": ")
                            + valueText(value, temperature ? temperatureUnit : QStringLiteral("%"));
    };
    addLine(leftCurves, 0, leftLegend, !comparing && leftCurveVisible.value(0), true);
    addLine(leftCurves, 1, leftLegend, !comparing && leftCurveVisible.value(1), true);
    addLine(rightCurves, 0, rightLegend, !comparing && rightAxisInUse && rightCurveVisible.value(0), false);
    result.gap = positions.gapAt(at);
    if (result.gap >= 0)
        result.lines << translated("Gap: %1").arg(durationText(positions.gaps().at(result.gap).seconds));

    const QFontMetrics metrics(font());
    int textWidth = 0;
    for (const QString &line : result.lines)
        textWidth = qMax(textWidth, metrics.horizontalAdvance(line));
    const QSize size(textWidth + 2 * labelPadding, int(result.lines.size()) * metrics.lineSpacing() + 2 * labelPadding);
    // Right of the marker, or left of it when there is no room; always inside the plot area.
    int left = result.markerX + labelGap;
    if (left + size.width() > plotRight())
        left = result.markerX - labelGap - size.width();
    left = qMax(left, margin + 1);
    // Centred on the mouse, then kept within the plot area. The inner qMax keeps qBound's limits
    // in order when the label is taller than the plot area; it then hangs from the top.
    const int top =
        qBound(margin + 1, hoverPosition.y() - size.height() / 2, qMax(margin + 1, plotBottom() - size.height()));
    result.label = QRect(QPoint(left, top), size);
    return result;
}

// Two passes, as the nearest curve is known only after each has been measured. Temperatures are
// measured in °C, the unit of the range, so the Fahrenheit conversion waits for the second pass.
QStringList PlotterWidget::comparisonLines(int sample) const
{
    // Each logger's value at that time; the one whose curve passes nearest the mouse is marked.
    constexpr double reach = 12; // pixels
    const bool temperature = compared.channel() != ComparedChannel::Humidity;
    const QString unit = !temperature     ? QStringLiteral("%")
                         : showFahrenheit ? QStringLiteral("F")
                                          : QStringLiteral("C");
    const AxisRange range = PlotterPainter::shownRange(currentRange(false));
    const double yScale = range.hasUsableY() ? (plotBottom() - margin) / (range.yMax - range.yMin) : 0;
    const QVector<LoggerComparison::Curve> &curves = compared.curves();
    QVector<float> values;
    int nearest = -1;
    double nearestDistance = reach;
    for (int k = 0; k < curves.size(); ++k) {
        const float value = compared.valueNear(k, sample);
        values << value;
        if (value == missingValue || yScale <= 0)
            continue;
        // With the plot bottom at 350, its top at 50 and y from 0 to 30, a value of 20 lies at
        // 150; a mouse at 155 is 5 pixels off, within reach.
        const double distance = std::abs(plotBottom() - (double(value) - range.yMin) * yScale - hoverPosition.y());
        if (distance <= nearestDistance) {
            nearest = k;
            nearestDistance = distance;
        }
    }
    QStringList lines;
    for (int k = 0; k < curves.size(); ++k) {
        float value = values.at(k);
        if (temperature && showFahrenheit && value != missingValue)
            value = celsiusToFahrenheit(value);
        lines << (k == nearest ? QStringLiteral("\u25b6 ") : QString()) + curves.at(k).legend + QStringLiteral(": ")
                     + valueText(value, unit);
    }
    return lines;
}

QRect PlotterWidget::readOutArea() const
{
    return readOut().area(margin, plotBottom());
}

// The old area has to be taken before the position changes, as readOutArea() works from the
// current one; else the old marker and label would stay on screen.
void PlotterWidget::showReadOutAt(const QPoint &position)
{
    const QRect before = readOutArea();
    hovering = true;
    hoverPosition = position;
    update(before);
    update(readOutArea());
}

void PlotterWidget::hideReadOut()
{
    const QRect before = readOutArea();
    hovering = false;
    update(before);
}

// Hover events arrive because the constructor sets WA_Hover. They end here, while leave events go
// on to QWidget after the read-out is gone.
bool PlotterWidget::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        // Only a free mouse reads out; a held button belongs to zooming.
        if (QGuiApplication::mouseButtons() == Qt::NoButton)
            showReadOutAt(static_cast<QHoverEvent *>(event)->position().toPoint());
        else
            hideReadOut();
        return true;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        hideReadOut();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void PlotterWidget::paintReadOut(QPainter &painter) const
{
    const ReadOut shown = readOut();
    if (shown.sample < 0)
        return;
    painter.save();
    // Dark, so that it is not taken for one of the light grid lines.
    painter.setPen(palette().color(QPalette::Shadow));
    painter.drawLine(shown.markerX, margin, shown.markerX, plotBottom());
    painter.setPen(palette().color(QPalette::ToolTipText));
    painter.setBrush(palette().color(QPalette::ToolTipBase));
    // An outline one pixel wide reaches one pixel beyond the rectangle's size, so it is shrunk to
    // stay inside label and thus inside area(), which is what gets repainted.
    painter.drawRect(shown.label.adjusted(0, 0, -1, -1));
    const QFontMetrics metrics(font());
    int y = shown.label.top() + labelPadding;
    for (const QString &line : shown.lines) {
        painter.drawText(
            QRect(shown.label.left() + labelPadding, y, shown.label.width() - 2 * labelPadding, metrics.lineSpacing()),
            Qt::AlignLeft | Qt::AlignVCenter, line);
        y += metrics.lineSpacing();
    }
    painter.restore();
}
