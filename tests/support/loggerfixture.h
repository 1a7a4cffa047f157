#pragma once

#include <QList>
#include <QStringList>
#include <QVector>
#include <memory>
#include <vector>

#include "simulatedbus.h"
#include "simulatedlogger.h"

// Simulated loggers for one test. Create it at the start of a test function:
//
//     LoggerFixture bus;
//     SimulatedLogger &logger = bus.plug(3);
//     QVERIFY(BKHID.openDevice());
//     ...
//     QCOMPARE(bus.exchanges().size(), 128);
//
// The constructor starts from a clean state: nothing plugged, BKHID closed with modelCode 0, the
// hid log empty. The destructor closes BKHID and unplugs every logger. The loggers it plugs run
// their clocks with the application's PC clock (currentPcTime), so pinPcTime pins them too.
class LoggerFixture
{
public:
    LoggerFixture();
    ~LoggerFixture();
    LoggerFixture(const LoggerFixture &) = delete;
    LoggerFixture &operator=(const LoggerFixture &) = delete;

    // A new erased logger of model 1, 2 or 3, plugged in; it lives as long as the fixture.
    SimulatedLogger &plug(int model);
    // A new logger carrying the demo recording (configuration, calibration, `days` days of samples
    // ending at `end`, clock at `end`), plugged in.
    SimulatedLogger &plugWithRecording(int model, const QDateTime &end, int days = 3);
    // A logger of model 1 or 2 configured as the demo recording's (alarms at 10/30 °C and
    // 30/80 %RH), whose memory holds these temperatures (°C, as near as a record keeps them) ten
    // minutes apart up to `end`, humidity at 50 %RH.
    SimulatedLogger &plugWithTemperatures(int model, const QDateTime &end, const QVector<double> &celsius);
    // Takes it off the bus (as pulling the cable would); it stays alive for inspection.
    void unplug(SimulatedLogger &logger);
    // Puts it back on the bus.
    void replug(SimulatedLogger &logger);

    QList<HidExchange> exchanges() const { return SimulatedBus::exchanges(); }
    QStringList calls() const { return SimulatedBus::calls(); }
    void clearLog() { SimulatedBus::clearLog(); }

private:
    std::vector<std::unique_ptr<SimulatedLogger>> loggers;
};
