#pragma once

// What tells the three logger models apart. A model code is 0 until a logger (or a data file)
// names one: 1 the small temperature-and-humidity model, 2 the small temperature-only model,
// 3 the large temperature-and-humidity model with its rechargeable battery.

constexpr unsigned short LoggerVendorId = 0x2058;
constexpr int TemperatureOnlyModel = 2;

struct LoggerModelTraits
{
    unsigned short productId = 0;
    bool logsHumidity = false;
    // Samples as 8-byte records, read 32 bytes at a time; the large model stores a packed stream
    // of 16-bit words instead, read in 4096-byte blocks.
    bool storesRecords = false;
    bool storesPackedStream = false;
    // A rechargeable battery: its battery word is a voltage, and it reports a charger state.
    bool hasCharger = false;
    // Download steps per presence tick: a step is one 32-byte read for records, one block for a stream.
    int downloadStepsPerTick = 315;
};

// Model 0 (none yet) and unknown codes have no product, log no humidity and store neither format.
constexpr LoggerModelTraits loggerModelTraits(int modelCode)
{
    switch (modelCode) {
    case 1:
        return {0x2012, true, true, false, false, 315};
    case 2:
        return {0x2015, false, true, false, false, 315};
    case 3:
        return {0x2014, true, false, true, true, 3};
    default:
        return {};
    }
}

constexpr bool isKnownModel(int modelCode)
{
    return loggerModelTraits(modelCode).productId != 0;
}

constexpr bool modelLogsHumidity(int modelCode)
{
    return loggerModelTraits(modelCode).logsHumidity;
}

constexpr bool modelStoresRecords(int modelCode)
{
    return loggerModelTraits(modelCode).storesRecords;
}

constexpr bool modelStoresPackedStream(int modelCode)
{
    return loggerModelTraits(modelCode).storesPackedStream;
}

constexpr bool modelHasCharger(int modelCode)
{
    return loggerModelTraits(modelCode).hasCharger;
}
