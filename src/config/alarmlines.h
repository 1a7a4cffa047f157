#pragma once

// One channel's alarm thresholds as the graph draws them: °C for temperature, %RH for humidity.
struct AlarmLines
{
    float high = 0.0f;
    float low = 0.0f;
    bool highEnabled = false;
    bool lowEnabled = false;
};
