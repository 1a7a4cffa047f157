#include "data/samereading.h"

#include <algorithm>
#include <cmath>

namespace {

// The digits the archive keeps of every value.
constexpr int ArchiveDigits = 6;
constexpr int AnyDecimals = 60;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The distance between two neighbouring values printed near value to significantDigits, or to
// decimals places, whichever is coarser.
double printedStep(double value, int significantDigits, int decimals)
{
    double step = std::pow(10.0, -decimals);
    if (value != 0 && significantDigits > 0)
        step = std::max(step, std::pow(10.0, std::floor(std::log10(std::abs(value))) - significantDigits + 1));
    return step;
}

double inUnit(float celsius, bool fahrenheit)
{
    return fahrenheit ? double(celsius) * 9.0 / 5.0 + 32.0 : double(celsius);
}

} // namespace

void PrintedPrecision::include(const char *text, int length)
{
    const char *p = text;
    const char *end = text + length;
    while (p < end && *p == ' ')
        ++p;
    while (end > p && (end[-1] == ' ' || end[-1] == '\r'))
        --end;
    if (p < end && (*p == '-' || *p == '+'))
        ++p;
    int significant = 0;
    int fraction = 0;
    int digits = 0;
    bool point = false;
    for (; p < end && (isDigit(*p) || (*p == '.' && !point)); ++p) {
        if (*p == '.') {
            point = true;
            continue;
        }
        ++digits;
        if (point)
            ++fraction;
        if (significant > 0 || *p != '0')
            ++significant;
    }
    int exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negative = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+'))
            ++p;
        if (p == end)
            return;
        for (; p < end && isDigit(*p) && exponent < 1000; ++p)
            exponent = exponent * 10 + (*p - '0');
        if (negative)
            exponent = -exponent;
    }
    if (digits == 0 || p != end)
        return;
    significantDigits = std::max(significantDigits, std::max(significant, 1));
    decimals = std::max(decimals, std::clamp(fraction - exponent, 0, AnyDecimals));
}

void includeDataFileLines(ChannelPrecisions &precisions, const QByteArray &lines)
{
    const char *p = lines.constData();
    const char *const end = p + lines.size();
    while (p < end) {
        const char *lineEnd = std::find(p, end, '\n');
        // The fields' starts, and one past the last field's end.
        const char *starts[11];
        int fields = 0;
        starts[fields++] = p;
        for (const char *q = p; q < lineEnd && fields < 11; ++q) {
            if (*q == ',')
                starts[fields++] = q + 1;
        }
        if (fields >= 8 && fields <= 10) {
            for (int channel = 0; channel < 3 && 7 + channel < fields; ++channel) {
                const char *fieldEnd = 8 + channel < fields ? starts[8 + channel] - 1 : lineEnd;
                precisions[channel].include(starts[7 + channel], int(fieldEnd - starts[7 + channel]));
            }
        }
        p = lineEnd < end ? lineEnd + 1 : end;
    }
}

ChannelPrecisions dataFilePrecisions(const QByteArray &contents, bool fahrenheit)
{
    ChannelPrecisions precisions;
    precisions[0].temperature = true;
    precisions[0].fahrenheit = fahrenheit;
    includeDataFileLines(precisions, contents);
    return precisions;
}

bool sameReading(float archived, float imported, const PrintedPrecision &printed)
{
    if (archived == imported)
        return true;
    if (printed.significantDigits == 0)
        return false;
    // In the file's unit: the imported value stands for everything it would print as (half a step
    // either way); each value may be off by half a step of the archive's own six digits, and an
    // archived temperature also by half a step of our file in °F that it may have been read from.
    const double a = inUnit(archived, printed.fahrenheit);
    const double b = inUnit(imported, printed.fahrenheit);
    const double magnitude = std::max(std::abs(a), std::abs(b));
    const double perCelsius = printed.fahrenheit ? 9.0 / 5.0 : 1.0;
    double unsure =
        printedStep(magnitude, printed.significantDigits, printed.decimals)
        + perCelsius
              * (printedStep(archived, ArchiveDigits, AnyDecimals) + printedStep(imported, ArchiveDigits, AnyDecimals));
    if (printed.temperature)
        unsure += perCelsius * 5.0 / 9.0 * printedStep(inUnit(archived, true), ArchiveDigits, AnyDecimals);
    // Room for the rounding of the single-precision conversions on either side.
    return std::abs(a - b) <= unsure / 2 + magnitude * 1e-6;
}
