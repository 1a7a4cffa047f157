#pragma once

#include <QByteArray>

#include <array>

// Whether a value offered again is the reading already held, or a real difference. A value read
// from a data file is only as exact as the file printed it, in the file's own unit: converted
// between °C and °F and printed by us or by any other program, a reading must stay itself.

// How a data file printed one channel: the unit and the digits. A file's digits are the most that
// any of its values shows, both as significant digits and after the point, so that our own %g
// (six significant digits, trailing zeros dropped) and another program's fixed decimals are each
// taken for what they are.
struct PrintedPrecision
{
    bool temperature = false; // the channel a file prints in °F or °C (not humidity, not dew point)
    bool fahrenheit = false; // printed in °F; the values compared are in °C all the same
    int significantDigits = 0;
    int decimals = 0;

    // Widens the digits to those of one printed value; a text that is no plain number is skipped.
    void include(const char *text, int length);
};

// The printing of a data file's columns, in channel order: temperature (in the file's unit),
// humidity, dew point (always °C), from every line of 8 to 10 fields.
using ChannelPrecisions = std::array<PrintedPrecision, 3>;
ChannelPrecisions dataFilePrecisions(const QByteArray &contents, bool fahrenheit);
// Widens precisions to the values of whole lines of a file read a piece at a time.
void includeDataFileLines(ChannelPrecisions &precisions, const QByteArray &lines);

// Whether archived and imported (°C or %RH, both as the archive keeps them: six significant
// digits) are one reading, the imported one read from a file printed as printed says: they are
// when the file, in its unit and to its digits, cannot tell them apart from the archived one,
// which may itself have come through one of our files in either unit. Values never printed (a
// download; a default PrintedPrecision) are compared as the archive keeps them, with ==.
bool sameReading(float archived, float imported, const PrintedPrecision &printed);
