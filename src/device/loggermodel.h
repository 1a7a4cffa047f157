#pragma once

// Models 1 and 3 measure humidity; model 2 and "no model" (0) do not.
inline bool modelLogsHumidity(int modelCode)
{
    return modelCode == 1 || modelCode == 3;
}
