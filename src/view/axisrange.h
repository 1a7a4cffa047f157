#pragma once

// One view of one axis pair of the chart: the bounds of the plot area and how many grid intervals divide them.
struct AxisRange
{
    double xMin = 0;
    double xMax = 10;
    int xTickCount = 5;
    double yMin = 0;
    double yMax = 10;
    int yTickCount = 6;

    // Moves the view by whole grid intervals.
    void shift(int dx, int dy);
    // Widens both spans to multiples of 1, 2 or 5 times a power of ten, with at least 4 intervals.
    void roundToNiceTicks();

    // A span can be mapped onto pixels only when it is finite and positive.
    bool hasUsableX() const;
    bool hasUsableY() const;
};
