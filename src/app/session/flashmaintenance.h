#pragma once

#include <functional>

#include "device/flashmap.h"

class BKHIDc;

// Erasing a logger's data area while its calibration offsets survive, even an erase cut short
// before (their backups at the top of the flash tell). Runs on the logger thread; every wait
// between status polls goes through sleepMilliseconds (pcclock.h).
class FlashMaintenance
{
public:
    // `stopping` is polled before each sector and between status polls: true cuts the erase short.
    explicit FlashMaintenance(BKHIDc &link, std::function<bool()> stopping = {});

    // The configure's erase, then the data pointer reset, with its debug lines.
    void cleanData();
    // The sectors in the order that keeps the calibration copies.
    void eraseFlash();
    void eraseSectorAndWait(int sector);
    // Polls the flash status, a wait before each poll, until it is not busy, the link fails or the
    // rounds run out. Returns the polls made.
    int waitFlashReady();

    static constexpr int PollRounds = 100;
    static constexpr int PollMs = 100;
    static constexpr int DataSectors = FlashMap::DataSectors;

private:
    bool stopped() const { return stopping && stopping(); }

    BKHIDc &link;
    std::function<bool()> stopping;
};
