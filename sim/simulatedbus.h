#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <functional>

class SimulatedLogger;

// One request and what came back, as the simulated hidapi saw it.
struct HidExchange
{
    const SimulatedLogger *logger = nullptr; // the logger behind the handle
    QByteArray request; // the bytes given to hid_write (65)
    int writeResult = 0;
    QByteArray reply; // the reply delivered by the read (64), or empty
    int readResult = 0; // 64, -1, or 0 (time-out, or no read followed)
};

// The USB bus that the simulated hidapi (loggersim) serves. Tests and the demo plug loggers into it.
//
// hid_open(0x2058, pid, ...) opens the first plugged logger of that product id. A logger unplugged
// here (or by its fault switch) makes hid_write and hid_read fail with -1 on handles already open;
// a logger with noAnswer makes hid_read_timeout return 0 at once, without waiting.
//
// The bus does not own the loggers; unplug them before they are destroyed.
class SimulatedBus
{
public:
    static void plug(SimulatedLogger *logger);
    static void unplug(SimulatedLogger *logger);
    static void unplugAll();
    static QList<SimulatedLogger *> pluggedLoggers();

    // Every hidapi call, in order: "hid_open 2058:2015 ok", "hid_open 2058:2012 none", "hid_close",
    // "hid_write", "hid_read_timeout", or the bare function name for the other functions.
    static QStringList calls();
    // Every hid_write with its reply, in order.
    static QList<HidExchange> exchanges();
    static void clearLog();
    // Runs `change` while no exchange is under way: how another thread than the one exchanging
    // sets up or inspects a plugged logger.
    static void withLoggers(const std::function<void()> &change);
};
