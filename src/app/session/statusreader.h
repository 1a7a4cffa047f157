#pragma once

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>

#include "app/session/statustexts.h"

class BKHIDc;

// What a clock tick reads besides the PC clock: firmware revision, low-battery flag, battery.
struct StatusReadings
{
    uint8_t major = 0, minor = 0, build = 0;
    uint8_t lowBatteryFlag = 0xFF;
    uint16_t batteryWord = 0;
    uint8_t chargeState = 0;
};

// What the status fields show for those readings.
struct StatusDisplay
{
    bool shown = false; // firmware without a status display shows nothing at all
    QString firmware;
    bool batteryShown = false; // only for a known model
    BatteryDisplay battery;
    QString charger;
    bool lowBattery = false;
};

// The logger clock and status reads of the presence and clock ticks, on the logger thread, with
// a reply buffer of their own.
class LoggerStatusReader
{
public:
    explicit LoggerStatusReader(BKHIDc &link) : link(link) {}

    // The presence probe: one clock read; false when the logger no longer answers.
    bool probe();
    // The logger clock; invalid when the reply forms no date-time.
    QDateTime loggerTime();
    // Firmware revision, low-battery flag, battery, in this order.
    StatusReadings readStatus();
    // Whether the sample memory holds anything: its first record or word is written.
    bool holdsSamples();

    static StatusDisplay display(const StatusReadings &status, int model);

private:
    BKHIDc &link;
    std::array<uint8_t, 128> reply{};
};
