#include "view/axisrange.h"

#include <cmath>

namespace {

bool usableSpan(double min, double max)
{
    return std::isfinite(min) && std::isfinite(max) && max > min;
}

double intervalStep(double min, double max, int count)
{
    return count > 0 ? (max - min) / count : 0.0;
}

void roundTriple(double &min, double &max, int &count)
{
    // A zero, inverted or infinite span has no nice step; it is left as it is.
    if (!usableSpan(min, max))
        return;
    const double grossStep = (max - min) * 0.25;
    double step = std::pow(10.0, std::floor(std::log10(grossStep)));
    if (5 * step < grossStep)
        step *= 5;
    else if (2 * step < grossStep)
        step *= 2;
    // Bounds that are multiples of the step up to rounding noise must not gain an extra interval.
    const double tolerance = 1e-9;
    const double low = std::floor(min / step + tolerance);
    const double high = std::ceil(max / step - tolerance);
    count = static_cast<int>(high - low);
    if (count < 4)
        count = 4;
    min = low * step;
    max = high * step;
}

} // namespace

void AxisRange::shift(int dx, int dy)
{
    const double stepX = intervalStep(xMin, xMax, xTickCount);
    xMin += dx * stepX;
    xMax += dx * stepX;
    const double stepY = intervalStep(yMin, yMax, yTickCount);
    yMin += dy * stepY;
    yMax += dy * stepY;
}

void AxisRange::roundToNiceTicks()
{
    roundTriple(xMin, xMax, xTickCount);
    roundTriple(yMin, yMax, yTickCount);
}

bool AxisRange::hasUsableX() const
{
    return usableSpan(xMin, xMax);
}

bool AxisRange::hasUsableY() const
{
    return usableSpan(yMin, yMax);
}
