/*
 * Draws a recording's report as a single page and sends it to a PDF, PNG or SVG file or to a paged
 * device. The paint function lays the page out from top to bottom with a running y: title,
 * instrument line, verdict box, chart, statistics table, excursions and review record. The
 * instrument line and verdict box are drawn first, because their heights are taken from the
 * chart's share. For files, write passes paint as callbacks to writeRendered, which renders into
 * memory and writes to disk only once that has succeeded. For devices, print scales the painter so
 * that the same layout fits.
 */
#include "view/report.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>
#include <functional>

#include "data/atomicfile.h"
#include "data/conversions.h"
#include "data/pcclock.h"
#include "data/profiles.h"
#include "view/plotterpainter.h"

namespace Report {

namespace {

// The PDF is laid out in device pixels at this resolution: A4 is then about as wide as the PNG.
constexpr double PageMargin = 40;
const QString StampFormat = QStringLiteral("yyyy-MM-dd hh:mm");

// Print colours: the window's bright curve colours on its dark background become darker shades of
// the same hues on white paper.
const QColor Ink(0x20, 0x20, 0x20);
const QColor Faint(0x70, 0x70, 0x70);
const QColor Rule(0xc8, 0xc8, 0xc8);
const QColor GapShade(0xe8, 0xe8, 0xe8);
const QVector<QColor> PrintColours{QColor(0xd0, 0x10, 0x10), QColor(0x10, 0x90, 0x20), QColor(0x20, 0x40, 0xd0),
                                   QColor(0x00, 0x80, 0xa8), QColor(0xb0, 0x20, 0xb0), QColor(0xb0, 0x90, 0x00)};

// Sizes are in painter units, not points, so text scales with the boxes around it under any
// painter transform. The size is rounded and kept at 1 or more, because setPixelSize does not
// accept zero or less.
QFont pixelFont(double size, bool bold = false)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(qMax(1, int(std::lround(size))));
    font.setBold(bold);
    return font;
}

// Together with celsiusOf this lets chartSnapshot pick round ticks in °F and bring them back to
// °C: 20 becomes 68, and 68 becomes 20 again.
double fahrenheitOf(double celsius)
{
    return celsius * 9 / 5 + 32;
}

double celsiusOf(double fahrenheit)
{
    return (fahrenheit - 32) * 5 / 9;
}

QString unitText(bool fahrenheit)
{
    return fahrenheit ? QStringLiteral("°F") : QStringLiteral("°C");
}

// An invalid stamp, such as that of a recording without samples, prints as a dash.
QString stampText(const QDateTime &stamp)
{
    return stamp.isValid() ? stamp.toString(StampFormat) : QStringLiteral("–");
}

QString valueText(double value, const QString &unit)
{
    return QString::number(value, 'f', 2) + QLatin1Char(' ') + unit;
}

// Uses the largest unit that divides the interval exactly: 7200 gives "2 h", 5400 gives "90 min"
// and 90 gives "90 s". Hours are tested first because every whole hour is also a whole number of
// minutes.
QString intervalText(int seconds)
{
    if (seconds <= 0)
        return QStringLiteral("unknown");
    if (seconds % 3600 == 0)
        return QStringLiteral("%1 h").arg(seconds / 3600);
    if (seconds % 60 == 0)
        return QStringLiteral("%1 min").arg(seconds / 60);
    return QStringLiteral("%1 s").arg(seconds);
}

// Lowest and highest present value of the series, widened to take in the limits.
void extend(double &low, double &high, const QVector<float> &values)
{
    for (float value : values) {
        // A missing-value marker or an infinity taken into the range would ruin the axis scale. If
        // nothing usable is found, low and high stay as the caller set them.
        if (value == missingValue || !std::isfinite(value))
            continue;
        low = qMin(low, double(value));
        high = qMax(high, double(value));
    }
}

// Widening to the limit keeps its alarm line inside the chart even when no sample comes near it.
void extend(double &low, double &high, std::optional<double> limit)
{
    if (limit) {
        low = qMin(low, *limit);
        high = qMax(high, *limit);
    }
}

// These inks are shared: FailInk also marks an overdue calibration and the alarming lines of the
// review record, so changing it reaches beyond the verdict box.
const QColor PassInk(0x10, 0x70, 0x20);
const QColor FailInk(0xb0, 0x10, 0x10);
const QColor PassFill(0xe8, 0xf5, 0xe9);
const QColor FailFill(0xfd, 0xe8, 0xe8);

// The verdict box's measures: a heading, then per profile a title and its rules, in one column or
// two side by side on a wide page.
constexpr double VerdictHeading = 34;
constexpr double VerdictTitle = 24;
constexpr double VerdictLine = 19;
constexpr double VerdictPadding = 10;

// Must equal what paintVerdictBox advances per profile: the title, one line per rule and a gap of
// 6. Three rules give 24 + 57 + 6 = 87. If the two differ, text runs out of the box or leaves it
// partly empty.
double profileHeight(const ProfileVerdict &verdict)
{
    return VerdictTitle + VerdictLine * verdict.rules.size() + 6;
}

// The profiles of each column, the first column taking the first half of the lines.
QList<QVector<ProfileVerdict>> verdictColumns(const QVector<ProfileVerdict> &verdicts, bool wide)
{
    // Starts with one empty column, so that first() and last() are valid and the painter's
    // division by the column count is defined even without verdicts.
    QList<QVector<ProfileVerdict>> columns{{}};
    double total = 0;
    for (const ProfileVerdict &verdict : verdicts)
        total += profileHeight(verdict);
    double height = 0;
    for (const ProfileVerdict &verdict : verdicts) {
        // A profile opens the second column when its middle would lie beyond half the total
        // height. With heights 87, 49 and 49 the half is 92.5: the second profile's middle is at
        // 111.5, so it moves, and the third follows it, giving 87 against 98. The first profile
        // never moves, and there is never a third column.
        if (wide && columns.size() == 1 && !columns.first().isEmpty()
            && height + profileHeight(verdict) / 2 > total / 2)
            columns.append(QVector<ProfileVerdict>());
        columns.last().append(verdict);
        height += profileHeight(verdict);
    }
    return columns;
}

// The taller column decides the height: columns of 87 and 98 give 20 + 34 + 98 = 152. The wide
// flag must be the one later passed to paintVerdictBox, as both split the profiles through
// verdictColumns.
double verdictBoxHeight(const QVector<ProfileVerdict> &verdicts, bool wide)
{
    double tallest = 0;
    for (const QVector<ProfileVerdict> &column : verdictColumns(verdicts, wide)) {
        double height = 0;
        for (const ProfileVerdict &verdict : column)
            height += profileHeight(verdict);
        tallest = qMax(tallest, height);
    }
    return VerdictPadding * 2 + VerdictHeading + tallest;
}

// "PASS" or "FAIL" over every profile, then each profile's verdict with its rules and what
// decided each one, breached rules in red.
void paintVerdictBox(QPainter &painter, const QRectF &box, const RecordingSummary &summary, bool wide)
{
    const QVector<ProfileVerdict> &verdicts = summary.verdicts;
    // One failed profile is enough to turn the whole box to FAIL; the count is also used in the
    // tally text.
    const int failed =
        int(std::count_if(verdicts.begin(), verdicts.end(), [](const ProfileVerdict &v) { return !v.pass; }));
    const QColor ink = failed > 0 ? FailInk : PassInk;
    painter.fillRect(box, failed > 0 ? FailFill : PassFill);
    painter.fillRect(QRectF(box.topLeft(), QSizeF(8, box.height())), ink);
    painter.setPen(QPen(ink, 2));
    painter.drawRect(box);
    // Text starts clear of the 8 wide bar painted along the left edge.
    const double left = box.left() + 8 + VerdictPadding + 4;
    double y = box.top() + VerdictPadding;
    painter.setFont(pixelFont(24, true));
    painter.drawText(QRectF(left, y, box.width() - 40, VerdictHeading), Qt::AlignLeft | Qt::AlignVCenter,
                     failed > 0 ? QStringLiteral("FAIL") : QStringLiteral("PASS"));
    // Measured on "FAIL" even for a pass, so that the tally starts at the same place in both
    // cases. It has to be measured before the font changes to the smaller one.
    const double verdictWidth =
        QFontMetricsF(painter.font(), painter.device()).horizontalAdvance(QStringLiteral("FAIL"));
    painter.setFont(pixelFont(16));
    painter.setPen(Ink);
    const bool one = verdicts.size() == 1;
    // A single profile gets its own wording, since "1 of 1 profiles breached" would read badly;
    // with three profiles and one failure the text is "1 of 3 profiles breached".
    const QString tally = failed > 0
                              ? (one ? QStringLiteral("its profile breached")
                                     : QStringLiteral("%1 of %2 profiles breached").arg(failed).arg(verdicts.size()))
                              : (one ? QStringLiteral("every rule of its profile kept")
                                     : QStringLiteral("every rule of %1 profiles kept").arg(verdicts.size()));
    painter.drawText(QRectF(left + verdictWidth + 20, y, box.width() - verdictWidth - 60, VerdictHeading),
                     Qt::AlignLeft | Qt::AlignVCenter, tally);
    y += VerdictHeading;

    const QList<QVector<ProfileVerdict>> columns = verdictColumns(verdicts, wide);
    // The columns share the width from the text's left edge to the right padding equally.
    const double columnWidth = (box.right() - left - VerdictPadding) / columns.size();
    for (int c = 0; c < columns.size(); ++c) {
        const double x = left + c * columnWidth;
        double line = y;
        for (const ProfileVerdict &verdict : columns.at(c)) {
            painter.setPen(verdict.pass ? PassInk : FailInk);
            painter.setFont(pixelFont(15, true));
            // Both strings go into one arg call, which replaces the markers in a single pass, so a
            // "%1" inside a profile's name is printed as it is.
            const QString title = QStringLiteral("%1  %2").arg(
                verdict.pass ? QStringLiteral("pass") : QStringLiteral("FAIL"), verdict.name);
            painter.drawText(QRectF(x, line, columnWidth - 10, VerdictTitle), Qt::AlignLeft | Qt::AlignVCenter, title);
            if (!verdict.description.isEmpty()) {
                // The title is measured while its bold font is still set; the description then
                // gets what is left of the same line and ends in an ellipsis if it is too long.
                const double titleWidth = QFontMetricsF(painter.font(), painter.device()).horizontalAdvance(title);
                painter.setFont(pixelFont(13));
                painter.setPen(Faint);
                const double room = columnWidth - titleWidth - 30;
                painter.drawText(QRectF(x + titleWidth + 12, line, room, VerdictTitle),
                                 Qt::AlignLeft | Qt::AlignVCenter,
                                 QFontMetricsF(painter.font(), painter.device())
                                     .elidedText(verdict.description, Qt::ElideRight, room));
            }
            line += VerdictTitle;
            painter.setFont(pixelFont(13));
            for (const RuleVerdict &rule : verdict.rules) {
                painter.setPen(rule.breached ? FailInk : Ink);
                const QString text = QStringLiteral("%1   %2: %3")
                                         .arg(rule.breached ? QStringLiteral("✗") : QStringLiteral("✓"),
                                              ruleText(rule.rule), figureText(rule, summary.fahrenheit));
                painter.drawText(
                    QRectF(x + 14, line, columnWidth - 24, VerdictLine), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetricsF(painter.font(), painter.device()).elidedText(text, Qt::ElideRight, columnWidth - 24));
                // Each rule takes exactly one line, long ones being elided rather than wrapped,
                // because profileHeight counts rules and not wrapped lines.
                line += VerdictLine;
            }
            // The same gap of 6 that profileHeight includes.
            line += 6;
        }
    }
}

// The Record line in the page's bottom margin, when the report knows where its samples came from:
// it takes no room from what the page shows.
void paintRecordLine(QPainter &painter, const QSizeF &page, const RecordingSummary &summary)
{
    if (!summary.record)
        return;
    const double width = page.width() - 2 * PageMargin;
    // The rule lies 6 inside the 40 high bottom margin, and the text box below it ends 12 above
    // the page edge. The review record stops where the margin begins, so the two cannot overlap.
    const double y = page.height() - PageMargin + 6;
    painter.setPen(QPen(Rule, 1));
    painter.drawLine(QPointF(PageMargin, y), QPointF(PageMargin + width, y));
    painter.setPen(Faint);
    painter.setFont(pixelFont(13));
    // Elided in the middle, so that on a narrow page the digest is shortened while the sample
    // count at the start and the archive event at the end remain.
    painter.drawText(QRectF(PageMargin, y + 2, width, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(painter.font(), painter.device())
                         .elidedText(recordText(*summary.record), Qt::ElideMiddle, width));
}

// One channel of the statistics table, which also supplies the channel name and unit of its
// excursions in the list.
struct Column
{
    QString title;
    // Not owned: points into the RecordingSummary given to paint, which has to outlive the column.
    const ChannelStatistics *stats;
    QString unit;
    // Set for the temperature column alone; the others show a dash in the mean kinetic temperature
    // row.
    bool kinetic;
};

// The instrument line: the logger's asset, location, last calibration with its due date (red
// once overdue) and the offsets it applies, each piece after the one before; what does not fit
// ends in an ellipsis.
constexpr double InstrumentLineHeight = 24;

// The line is built from pieces because one drawText call has one pen colour, and only the due
// date may turn red. The caller supplies today, so the function itself does not depend on the
// clock.
void paintInstrumentLine(QPainter &painter, const QRectF &line, const InstrumentRecord &r, const QDate &today)
{
    painter.setFont(pixelFont(14));
    const QFontMetricsF metrics(painter.font(), painter.device());
    // A long free text is cut to its share of the line, so that the due date and the offsets stay.
    const auto fit = [&](const QString &text, double share) {
        return metrics.elidedText(printableText(text.isEmpty() ? QStringLiteral("none") : text), Qt::ElideRight,
                                  line.width() * share);
    };
    struct Piece
    {
        QString text;
        QColor ink;
    };
    QList<Piece> pieces{
        {QStringLiteral("Asset %1  ·  location %2  ·  ").arg(fit(r.asset, 0.1), fit(r.location, 0.14)), Ink}};
    if (r.lastCalibration) {
        const CalibrationCertificate &c = *r.lastCalibration;
        pieces.append({QStringLiteral("calibrated %1 (%2, %3)  ·  ")
                           .arg(c.date.toString(Qt::ISODate), fit(c.number, 0.1), fit(c.laboratory, 0.12)),
                       Ink});
        const bool overdue = r.overdue(today);
        pieces.append({QStringLiteral("due %1%2")
                           .arg(c.due.toString(Qt::ISODate), overdue ? QStringLiteral(" (overdue)") : QString()),
                       overdue ? FailInk : Ink});
    } else {
        pieces.append({QStringLiteral("no calibration registered"), Ink});
    }
    pieces.append({QStringLiteral("  ·  offsets %1").arg(calibrationOffsetsText(r)), Ink});
    double x = line.left();
    for (const Piece &piece : pieces) {
        const double room = line.right() - x;
        // Once an earlier piece has filled the line, the remaining ones are left out instead of
        // being drawn past the right edge.
        if (room <= 0)
            break;
        const QString shown = metrics.elidedText(piece.text, Qt::ElideRight, room);
        painter.setPen(piece.ink);
        painter.drawText(QRectF(x, line.top(), room, line.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
        // Advances by the width of the text as shown, which may be shorter than the piece, so the
        // next piece follows directly.
        x += metrics.horizontalAdvance(shown);
    }
}

// The record of review beneath the rest: each signature (a broken one in red), each acknowledged
// excursion with its comment, each download at which the logger's clock had drifted. Lines that
// do not fit are counted, signatures first so that none of them is the one left out.
void paintAttestations(QPainter &painter, const QRectF &box, const RangeAttestations &attestations)
{
    // The caller's box is whatever remains of the page and can have no height left after long
    // lists; nothing is drawn then.
    if (attestations.isEmpty() || box.height() <= 0)
        return;
    struct Line
    {
        QString text;
        // Selects FailInk: set for broken signatures and for every clock drift, never for
        // acknowledgements.
        bool alarming = false;
    };
    QList<Line> lines;
    for (const RangeSignature &s : attestations.signatures)
        lines.append({signatureText(s), s.broken});
    for (const ExcursionAcknowledgement &a : attestations.acknowledgements)
        lines.append({acknowledgementText(a), false});
    for (const ClockDrift &d : attestations.drifts)
        lines.append({clockDriftText(d), true});
    const double headingHeight = 26;
    const double lineHeight = 21;
    // At least one line is assumed, so that a box too short even for that still says how many
    // entries there are.
    const int room = qMax(1, int((box.height() - headingHeight) / lineHeight));
    // When not everything fits, the last line is kept for the count. A height of 131 has room for
    // (131 - 26) / 21 = 5 lines, so eight entries show as four and "… and 4 more".
    const int shown = lines.size() <= room ? int(lines.size()) : room - 1;
    double y = box.top();
    painter.setPen(Ink);
    painter.setFont(pixelFont(15, true));
    painter.drawText(QRectF(box.left(), y, box.width(), headingHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Record of review"));
    y += headingHeight;
    painter.setFont(pixelFont(13));
    const QFontMetricsF metrics(painter.font(), painter.device());
    for (int i = 0; i < shown; ++i) {
        painter.setPen(lines.at(i).alarming ? FailInk : Ink);
        painter.drawText(QRectF(box.left(), y, box.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(printableText(lines.at(i).text), Qt::ElideRight, box.width()));
        y += lineHeight;
    }
    if (shown < lines.size()) {
        painter.setPen(Faint);
        painter.drawText(
            QRectF(box.left(), y, box.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
            QStringLiteral("… and %1 more (datalogger-cli stats lists them all)").arg(lines.size() - shown));
    }
}

} // namespace

// An event number of zero or less means that the samples do not come from the archive. The event's
// hash is cut to its first 12 characters, while the samples' digest is given in full.
QString recordText(const SamplesRecord &record)
{
    const QString from = record.event > 0 ? QStringLiteral("made from archive event #%1 (%2)")
                                                .arg(QString::number(record.event), record.eventHash.left(12))
                                          : QStringLiteral("not from the archive");
    return QStringLiteral("Record   ·   %1 samples, SHA-256 %2   ·   %3")
        .arg(QString::number(record.samples), record.samplesDigest, from);
}

std::optional<Format> formatOfPath(const QString &path)
{
    // Only the part after the last dot counts and its case does not matter: "my.report.PDF" is a
    // PDF. Other suffixes, or none, give nullopt and leave the decision to the caller.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("pdf"))
        return Format::Pdf;
    if (suffix == QLatin1String("png"))
        return Format::Png;
    if (suffix == QLatin1String("svg"))
        return Format::Svg;
    return std::nullopt;
}

// Puts together what PlotterPainter draws. Curves, limit lines and the left axis are in °C even
// for a report in °F, while the summary's limits are in the report's unit and have to be converted
// first.
PlotSnapshot chartSnapshot(const DataFileContents &file, const RecordingSummary &summary, const QSize &size)
{
    const DataFileSamples &samples = file.samples;
    // The number of time stamps governs the chart: curves are fitted to it and the horizontal axis
    // is derived from it.
    const int n = int(samples.timeStamps.size());
    PlotSnapshot shot;
    shot.size = size;
    shot.timeStamps = samples.timeStamps;
    // Over time, as the window's chart draws it.
    shot.axis = TimeAxis::of(samples.timeStamps, summary.intervalSeconds);
    shot.humidityCapable = summary.hasHumidity;
    shot.rightAxisInUse = summary.hasHumidity;
    shot.fahrenheit = summary.fahrenheit;
    shot.light = Ink;
    shot.grid = Rule;
    shot.gapShade = GapShade;
    shot.colours = PrintColours;
    shot.alarmLineWidth = 2;
    shot.leftUnitLabel = QLatin1Char('[') + unitText(summary.fahrenheit) + QLatin1Char(']');
    shot.leftLegend = {QStringLiteral("Temperature")};
    shot.leftVisible = {true, true};
    shot.rightVisible = {true};

    // Gives every curve exactly one value per time stamp: a longer series is cut and a shorter one
    // filled up with missingValue. With 100 stamps and 98 temperatures the last two points are
    // missing.
    auto points = [n](const QVector<float> &values) {
        QVector<float> ys = values.mid(0, n);
        ys.resize(n, missingValue);
        return PlotSnapshot::Curve(ys);
    };
    // Keys follow the order of the legend: 0 is the temperature and 1, inserted further down when
    // there is humidity, the dew point.
    shot.leftCurves.insert(0, points(samples.temperatures));

    // Limits in °C, as the curves are.
    auto celsiusLimit = [&](std::optional<double> limit) {
        // An absent limit passes through unchanged. In a °F report a limit of 86 becomes 30 °C.
        return limit && summary.fahrenheit ? std::optional<double>(celsiusOf(*limit)) : limit;
    };
    const std::optional<double> high = celsiusLimit(summary.temperature.high);
    const std::optional<double> low = celsiusLimit(summary.temperature.low);
    AlarmLines temperatureLines;
    // The enabled flag alone tells whether a limit exists; the 0 stored for an absent one is a
    // filler and not a limit at zero.
    temperatureLines.highEnabled = bool(high);
    temperatureLines.high = float(high.value_or(0));
    temperatureLines.lowEnabled = bool(low);
    temperatureLines.low = float(low.value_or(0));
    shot.leftAlarmLines = {temperatureLines};

    // Starts inverted, so that the first value found sets both ends. If nothing is found, both
    // stay infinite, which is detected below.
    double yLow = INFINITY;
    double yHigh = -INFINITY;
    extend(yLow, yHigh, samples.temperatures);
    extend(yLow, yHigh, high);
    extend(yLow, yHigh, low);
    if (summary.hasHumidity) {
        shot.leftLegend << QStringLiteral("Dew Point");
        shot.rightLegend = {QStringLiteral("Humidity")};
        shot.rightUnitLabel = QStringLiteral("[%]");
        shot.leftCurves.insert(1, points(samples.dewPoints));
        shot.rightCurves.insert(0, points(samples.humidities));
        // The dew point shares the left axis with the temperature and so widens its range.
        // Humidity does not, as it has the right axis with its fixed 0 to 100.
        extend(yLow, yHigh, samples.dewPoints);
        AlarmLines humidityLines;
        humidityLines.highEnabled = bool(summary.humidity.high);
        humidityLines.high = float(summary.humidity.high.value_or(0));
        humidityLines.lowEnabled = bool(summary.humidity.low);
        humidityLines.low = float(summary.humidity.low.value_or(0));
        shot.rightAlarmLines = {humidityLines};
    }
    // Neither samples nor limits gave a value, so a plain 0 to 30 °C stands in; infinite bounds
    // could not be turned into ticks.
    if (!std::isfinite(yLow)) {
        yLow = 0;
        yHigh = 30;
    }

    // Nice ticks in the unit the labels show, so that °F labels are round numbers too.
    AxisRange nice;
    // Only the vertical values of this range are read back; the horizontal ones merely keep it
    // well formed.
    nice.xMin = 0;
    nice.xMax = 1;
    // Five percent of space on each side, but at least 0.5 °C, so that a constant curve still gets
    // an axis with some height: 20 °C throughout gives 19.5 to 20.5, or 67.1 to 68.9 °F, before
    // rounding.
    const double pad = qMax(0.5, (yHigh - yLow) * 0.05);
    nice.yMin = summary.fahrenheit ? fahrenheitOf(yLow - pad) : yLow - pad;
    nice.yMax = summary.fahrenheit ? fahrenheitOf(yHigh + pad) : yHigh + pad;
    nice.roundToNiceTicks();

    AxisRange left;
    left.xMin = 0;
    // Ends at the last sample's position in time. Without usable times it falls back to the sample
    // index, and it is at least 1 so that the axis has a width.
    left.xMax = shot.axis.isTimed() && shot.axis.x(n - 1) > 0 ? shot.axis.x(n - 1) : qMax(1, n - 1);
    // Never more ticks than samples to put under them: each time stamp is shown once.
    left.xTickCount = qMin(qBound(2, size.width() / 160, 10), qMax(1, n - 1));
    if (n == 1) {
        // One sample in the middle, under its one time stamp.
        left.xMin = -1;
        left.xMax = 1;
        left.xTickCount = 2;
    } else if (n == 0) {
        // No time to show: no labels rather than numbers of nothing.
        left.xMax = 0;
        left.xTickCount = 1;
    }
    // The rounded bounds return to °C to match the curves. The conversion is linear, so evenly
    // spaced °F ticks stay even and the tick count can be kept.
    left.yMin = summary.fahrenheit ? celsiusOf(nice.yMin) : nice.yMin;
    left.yMax = summary.fahrenheit ? celsiusOf(nice.yMax) : nice.yMax;
    left.yTickCount = nice.yTickCount;
    shot.leftRange = left;

    // Copied from the left so that both axes share the same horizontal range and ticks; only the
    // vertical part is replaced.
    AxisRange right = left;
    right.yMin = 0;
    right.yMax = 100;
    right.yTickCount = 5;
    shot.rightRange = right;
    return shot;
}

// Lays out the whole page in the units of the given size, whatever device the painter has.
// Sections are drawn in order, each moving y down by what it used, so a new section has to advance
// y as well.
void paint(QPainter &painter, const QSizeF &page, const DataFileContents &file, const RecordingSummary &summary,
           const QString &source)
{
    // Has to come first: the pixels of a newly made QImage are uninitialised, and everything later
    // is drawn on top.
    painter.fillRect(QRectF(QPointF(0, 0), page), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const double width = page.width() - 2 * PageMargin;
    // Clearly wider than high, which an upright A4 page is not. This one flag chooses the columns
    // of the verdict box, the chart's share of the height and whether the excursions go beside the
    // table.
    const bool landscape = page.width() > page.height() * 1.2;
    double y = PageMargin;

    // Title block.
    const QString heading = QStringLiteral("Recording report");
    painter.setFont(pixelFont(16));
    // Measured while the heading's font is set, since the device name drawn next uses a larger one
    // and must stop before the heading.
    const double headingWidth = QFontMetricsF(painter.font(), painter.device()).horizontalAdvance(heading);
    painter.setPen(Faint);
    painter.drawText(QRectF(PageMargin, y, width, 44), Qt::AlignRight | Qt::AlignVCenter, heading);
    painter.setPen(Ink);
    painter.setFont(pixelFont(34, true));
    // A long name ends in an ellipsis before the heading rather than running over it.
    const QString name = summary.deviceId.isEmpty() ? QStringLiteral("Unnamed logger") : summary.deviceId;
    const double nameWidth = width - headingWidth - 24;
    painter.drawText(QRectF(PageMargin, y, nameWidth, 44), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(painter.font(), painter.device()).elidedText(name, Qt::ElideRight, nameWidth));
    y += 48;
    painter.setPen(Ink);
    painter.setFont(pixelFont(18));
    // Zero when there is no first stamp or when the two stamps yield no difference, so the facts
    // line can always be formed.
    const qint64 covered = summary.first.isValid() ? clockSecondsBetween(summary.first, summary.last).value_or(0) : 0;
    const QString facts =
        QStringLiteral("%1   ·   interval %2   ·   %3 to %4 (%5)   ·   unit %6")
            .arg(loggerModelName(summary.model), intervalText(summary.intervalSeconds), stampText(summary.first),
                 stampText(summary.last), durationText(covered), unitText(summary.fahrenheit));
    painter.drawText(QRectF(PageMargin, y, width, 26), Qt::AlignLeft | Qt::AlignVCenter, facts);
    y += 26;
    painter.setPen(Faint);
    painter.setFont(pixelFont(14));
    painter.drawText(QRectF(PageMargin, y, width, 22), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("%1   ·   %2 rows").arg(printableText(source), QString::number(summary.rows)));
    y += 22;
    // The instrument's line takes its room from the chart, as the verdict box does.
    double instrumentHeight = 0;
    // Overdue is judged by the PC's local date at the moment of drawing, not by the recording's
    // dates, so the same recording can turn red in a later report.
    if (summary.instrument) {
        paintInstrumentLine(painter, QRectF(PageMargin, y, width, InstrumentLineHeight), *summary.instrument,
                            currentPcTime().toLocalTime().date());
        instrumentHeight = InstrumentLineHeight;
        y += instrumentHeight;
    }
    y += 8;
    painter.setPen(QPen(Rule, 2));
    painter.drawLine(QPointF(PageMargin, y), QPointF(PageMargin + width, y));
    y += 12;

    // The verdict comes first: it is what the reader signs off. Its box takes its room from the chart.
    double verdictHeight = 0;
    if (!summary.verdicts.isEmpty()) {
        verdictHeight = verdictBoxHeight(summary.verdicts, landscape);
        paintVerdictBox(painter, QRectF(PageMargin, y, width, verdictHeight), summary, landscape);
        // The gap is added only after the box has been drawn: the box keeps its true height, while
        // the chart gives up room for both.
        verdictHeight += 14;
        y += verdictHeight;
    }

    // The chart, through the graph's own painter.
    const double chartHeight = qMax(page.height() * 0.2, (landscape ? page.height() * 0.46 : page.height() * 0.48)
                                                             - verdictHeight - instrumentHeight);
    // On an upright page 1600 high the chart's share is 768; a verdict box of 152 with its gap of
    // 14 and an instrument line of 24 leave 578. It never drops below a fifth of the page, here
    // 320, and past that point the sections below move down instead.
    const QSize chartSize{int(width), int(chartHeight)};
    const PlotSnapshot shot = chartSnapshot(file, summary, chartSize);
    // The chart is drawn from its own origin, so the painter is moved to the chart's corner;
    // restoring it brings the table back to page coordinates.
    painter.save();
    painter.translate(PageMargin, y);
    painter.setFont(pixelFont(13));
    PlotterPainter(painter, shot).paint();
    painter.restore();
    y += chartHeight + 16;

    // Statistics table: one column per channel.
    QList<Column> columns{{QStringLiteral("Temperature"), &summary.temperature, unitText(summary.fahrenheit), true}};
    if (summary.hasHumidity) {
        columns.append({QStringLiteral("Humidity"), &summary.humidity, QStringLiteral("%"), false});
        columns.append({QStringLiteral("Dew point"), &summary.dewPoint, unitText(summary.fahrenheit), false});
    }
    // A label and a function that makes the cell text for any column, so one loop can draw the
    // table for one channel or three. The functions capture locals of paint by reference and must
    // not outlive it.
    struct Row
    {
        QString label;
        std::function<QString(const Column &)> cell;
    };
    // Without samples the lowest, highest and mean values describe nothing, so those rows show a
    // dash instead of a number.
    auto present = [](const Column &c) { return c.stats->samples > 0; };
    auto limitText = [&](std::optional<double> limit, const Column &c) {
        return limit ? valueText(*limit, c.unit) : QStringLiteral("none");
    };
    const QList<Row> rows{
        {QStringLiteral("Samples (missing)"),
         [](const Column &c) { return QStringLiteral("%1 (%2)").arg(c.stats->samples).arg(c.stats->missing); }},
        {QStringLiteral("Lowest"),
         [&](const Column &c) {
             return present(c)
                        ? valueText(c.stats->lowest, c.unit) + QStringLiteral("  at ") + stampText(c.stats->lowestAt)
                        : QStringLiteral("–");
         }},
        {QStringLiteral("Highest"),
         [&](const Column &c) {
             return present(c)
                        ? valueText(c.stats->highest, c.unit) + QStringLiteral("  at ") + stampText(c.stats->highestAt)
                        : QStringLiteral("–");
         }},
        {QStringLiteral("Mean"),
         [&](const Column &c) { return present(c) ? valueText(c.stats->mean, c.unit) : QStringLiteral("–"); }},
        {QStringLiteral("Standard deviation"),
         [&](const Column &c) {
             return present(c) ? valueText(c.stats->standardDeviation, c.unit) : QStringLiteral("–");
         }},
        {QStringLiteral("Mean kinetic temperature"),
         [&](const Column &c) {
             if (c.kinetic && c.stats->meanKinetic)
                 return valueText(*c.stats->meanKinetic, c.unit);
             // Reached when there is no kinetic mean. The temperature column explains this if it
             // has samples; an empty one and the other channels show a plain dash.
             return c.kinetic && present(c) ? QStringLiteral("– (below absolute zero)") : QStringLiteral("–");
         }},
        {QStringLiteral("High limit / time above"),
         [&](const Column &c) {
             // The time above is shown only along with a limit, since without one there is nothing
             // to be above.
             return c.stats->high
                        ? limitText(c.stats->high, c) + QStringLiteral("  /  ") + durationText(c.stats->secondsAbove)
                        : QStringLiteral("none");
         }},
        {QStringLiteral("Low limit / time below"),
         [&](const Column &c) {
             return c.stats->low
                        ? limitText(c.stats->low, c) + QStringLiteral("  /  ") + durationText(c.stats->secondsBelow)
                        : QStringLiteral("none");
         }},
        {QStringLiteral("Excursions"), [](const Column &c) { return QString::number(c.stats->excursions.size()); }},
    };

    const double rowHeight = landscape ? 26 : 30;
    const double tableWidth = landscape ? width * 0.62 : width;
    const double labelWidth = tableWidth * 0.24;
    // The width is divided by three even when only the temperature is present, so a column has the
    // same place in every report. A table 1000 wide has 240 for labels and about 253 per cell.
    const double cellWidth = (tableWidth - labelWidth) / 3;
    // Kept because y moves on: a wide page starts the excursion list here again, and the review
    // record needs the table's bottom.
    const double tableTop = y;
    painter.setFont(pixelFont(15, true));
    painter.setPen(Ink);
    painter.drawText(QRectF(PageMargin, y, labelWidth, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Statistics"));
    for (int k = 0; k < columns.size(); ++k) {
        painter.drawText(QRectF(PageMargin + labelWidth + k * cellWidth, y, cellWidth, rowHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, columns.at(k).title);
    }
    y += rowHeight;
    for (int r = 0; r < rows.size(); ++r) {
        // The stripe of every other row is painted before its text, which it would otherwise
        // cover.
        if (r % 2 == 0)
            painter.fillRect(QRectF(PageMargin, y, tableWidth, rowHeight), QColor(0xf2, 0xf2, 0xf2));
        painter.setPen(Ink);
        painter.setFont(pixelFont(14, true));
        painter.drawText(QRectF(PageMargin + 4, y, labelWidth - 4, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         rows.at(r).label);
        painter.setFont(pixelFont(14));
        for (int k = 0; k < columns.size(); ++k) {
            painter.drawText(QRectF(PageMargin + labelWidth + k * cellWidth, y, cellWidth - 6, rowHeight),
                             Qt::AlignLeft | Qt::AlignVCenter, rows.at(r).cell(columns.at(k)));
        }
        y += rowHeight;
    }

    // The excursions of all channels in time order: beside the table on a wide page, below it on A4.
    struct Listed
    {
        QString channel;
        Excursion excursion;
        QString unit;
    };
    QList<Listed> listed;
    for (const Column &c : columns) {
        for (const Excursion &e : c.stats->excursions)
            listed.append({c.title, e, c.unit});
    }
    // The sort is stable, so excursions that start together stay in column order: temperature,
    // humidity, dew point.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const Listed &a, const Listed &b) { return a.excursion.start < b.excursion.start; });

    double x = PageMargin;
    double listWidth = width;
    if (landscape) {
        x = PageMargin + tableWidth + 30;
        listWidth = width - tableWidth - 30;
        // Back to the top of the table, so from here on y follows the list and no longer tells
        // where the table ends.
        y = tableTop;
    } else {
        y += 20;
    }
    painter.setPen(Ink);
    painter.setFont(pixelFont(15, true));
    painter.drawText(QRectF(x, y, listWidth, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     listed.isEmpty() ? QStringLiteral("Excursions: none")
                                      : QStringLiteral("Excursions (%1)").arg(listed.size()));
    y += rowHeight;
    painter.setFont(pixelFont(13));
    const double lineHeight = 23;
    // Prints only the first ListedExcursions entries. As the list is sorted by start, these are
    // the earliest, and their numbers follow time across all channels.
    for (int i = 0; i < listed.size() && i < ListedExcursions; ++i) {
        const Listed &l = listed.at(i);
        const Excursion &e = l.excursion;
        const QString side = e.limit == Limit::High ? QStringLiteral("above") : QStringLiteral("below");
        const QString peak = e.limit == Limit::High ? QStringLiteral("max") : QStringLiteral("min");
        // The column title in lower case, such as "dew point", is the key for finding the
        // acknowledgement, so rewording a title in the table would also change what is looked up
        // here.
        const bool acknowledged = acknowledgementOf(summary.attestations, l.channel.toLower(), e) != nullptr;
        // The number is filled in first because arg replaces the lowest marker left; the second
        // call then fills %2 to %9 together, so the order of its arguments matters.
        const QString text =
            QStringLiteral("%1. %2 %3 from %4 for %5%6, %7 %8%9")
                .arg(i + 1)
                .arg(l.channel, side, stampText(e.start), durationText(e.seconds),
                     e.ongoing ? QStringLiteral(" (to the end)") : QString(), peak, valueText(e.extreme, l.unit),
                     acknowledged ? QStringLiteral(", acknowledged") : QString());
        painter.setPen(Ink);
        painter.drawText(QRectF(x, y, listWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
        y += lineHeight;
    }
    if (listed.size() > ListedExcursions) {
        painter.setPen(Faint);
        painter.drawText(QRectF(x, y, listWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("… and %1 more").arg(listed.size() - ListedExcursions));
        y += lineHeight;
    }

    // Starts below whichever ends lower, the list or the table, as on a wide page either can be
    // the longer. The extra row counts the table's heading: nine rows of 26 and the heading make
    // 260.
    const double reviewTop = qMax(y, tableTop + rowHeight * (rows.size() + 1)) + 16;
    paintAttestations(painter, QRectF(PageMargin, reviewTop, width, page.height() - PageMargin - reviewTop),
                      summary.attestations);
    paintRecordLine(painter, page, summary);
}

// Prints on a device that the caller owns and has set up, using the same layout as the PDF. On
// failure error is written without a check, so it must point to a string.
bool print(QPagedPaintDevice &device, const DataFileContents &file, const RecordingSummary &summary,
           const QString &source, QString *error)
{
    QPainter painter;
    if (!painter.begin(&device)) {
        *error = QStringLiteral("cannot print the report");
        return false;
    }
    // The page's fonts and rules are sized for the PDF's resolution; a printer's is usually finer.
    const double scale = double(device.logicalDpiX()) / PdfResolution;
    // The painter is enlarged and the page size reduced by the same factor. At four times
    // PdfResolution the layout sees a quarter of the device's pixels and comes out at the same
    // physical size.
    painter.scale(scale, scale);
    paint(painter, QSizeF(device.width() / scale, device.height() / scale), file, summary, source);
    // Some failures show only when the painter finishes, so the result of end() counts as much as
    // that of begin().
    if (!painter.end()) {
        *error = QStringLiteral("cannot print the report");
        return false;
    }
    return true;
}

// Renders in the chosen format and writes the file. The pdf callback receives the writer and must
// begin and end its own painter, whereas page gets a ready painter and a size; PNG and SVG use
// page, and PDF uses only pdf.
bool writeRendered(const QString &path, Format format, const QString &title, const QStringList &inputs,
                   const std::function<bool(QPdfWriter &)> &pdf,
                   const std::function<void(QPainter &, const QSizeF &)> &page, QString *error)
{
    // Declared before the buffer that writes into it, and both outlive the writer, painter or
    // generator, which exist only within their case block.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    bool painted = false;
    switch (format) {
    case Format::Pdf: {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // Without margins the writer's width and height cover the whole sheet; the page layout
        // leaves its own margin.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // Set before painting, because the page's size in pixels follows from it.
        writer.setResolution(PdfResolution);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("datalogger-cli"));
        painted = pdf(writer);
        break;
    }
    case Format::Png: {
        QImage image(PngWidth, PngHeight, QImage::Format_RGB32);
        QPainter painter(&image);
        page(painter, QSizeF(image.size()));
        // Ends painting before the image is encoded, so that the drawing is complete and nothing
        // else is using the image.
        painter.end();
        painted = image.save(&buffer, "PNG");
        break;
    }
    case Format::Svg: {
        QSvgGenerator generator;
        generator.setOutputDevice(&buffer);
        generator.setSize(QSize(PngWidth, PngHeight));
        // The view box equals the size, so one painter unit is one unit of the drawing and the
        // layout matches the PNG's.
        generator.setViewBox(QRect(0, 0, PngWidth, PngHeight));
        generator.setTitle(title);
        QPainter painter;
        // The assignment is intended: painted first holds whether painting could begin and then,
        // if so, whether it ended properly.
        if ((painted = painter.begin(&generator))) {
            page(painter, QSizeF(PngWidth, PngHeight));
            painted = painter.end();
        }
        break;
    }
    }
    buffer.close();
    // Empty output counts as a failure too. Returning here means that a failed rendering never
    // reaches the file at path.
    if (!painted || bytes.isEmpty()) {
        *error = QStringLiteral("cannot render the report");
        return false;
    }
    return writeFileAtomically(path, bytes, error, inputs);
}

// Binds the recording to the two callbacks writeRendered needs. They capture the arguments by
// reference, which holds because they are called before writeRendered returns.
bool write(const QString &path, Format format, const DataFileContents &file, const RecordingSummary &summary,
           const QString &source, const QStringList &inputs, QString *error)
{
    const auto page = [&](QPainter &painter, const QSizeF &size) { paint(painter, size, file, summary, source); };
    const auto pdf = [&](QPdfWriter &writer) {
        QPainter painter;
        if (!painter.begin(&writer))
            return false;
        // No scaling as in print: the writer already runs at PdfResolution, so its pixels are the
        // layout's units.
        page(painter, QSizeF(writer.width(), writer.height()));
        return painter.end();
    };
    return writeRendered(path, format, QStringLiteral("Recording report: %1").arg(summary.deviceId), inputs, pdf, page,
                         error);
}

} // namespace Report
