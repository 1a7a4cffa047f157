#include "loggerfixture.h"

#include "data/pcclock.h"
#include "demorecording.h"
#include "device/bkhid.h"

namespace {
void resetLink()
{
    BKHID.closeDevice();
    BKHID.modelCode = 0;
    BKHID.lastResult = 0;
}
}

LoggerFixture::LoggerFixture()
{
    SimulatedBus::unplugAll();
    resetLink();
    SimulatedBus::clearLog();
}

LoggerFixture::~LoggerFixture()
{
    resetLink();
    SimulatedBus::unplugAll();
    SimulatedBus::clearLog();
}

SimulatedLogger &LoggerFixture::plug(int model)
{
    loggers.push_back(std::make_unique<SimulatedLogger>(model));
    SimulatedLogger &logger = *loggers.back();
    logger.pcClock = currentPcTime;
    SimulatedBus::plug(&logger);
    return logger;
}

SimulatedLogger &LoggerFixture::plugWithRecording(int model, const QDateTime &end, int days)
{
    SimulatedLogger &logger = plug(model);
    DemoRecording::load(logger, end, days);
    return logger;
}

void LoggerFixture::unplug(SimulatedLogger &logger)
{
    SimulatedBus::unplug(&logger);
}

void LoggerFixture::replug(SimulatedLogger &logger)
{
    SimulatedBus::plug(&logger);
}
