// datalogger-cli on a simulated bus with one logger plugged in that carries the demo recording.
#include <QGuiApplication>

#include <cstdio>

#include "archive/archivelocation.h"
#include "cli/commandline.h"
#include "data/pcclock.h"
#include "demorecording.h"
#include "simulatedbus.h"
#include "simulatedlogger.h"

int main(int argc, char *argv[])
{
    CommandLine::prepareProcess();
    QGuiApplication app(argc, argv);

    // The model to plug in comes from the environment, so that the arguments stay the real program's.
    bool ok = false;
    int model = qEnvironmentVariableIntValue("DATALOGGER_DEMO_MODEL", &ok);
    if (!ok)
        model = 1;
    if (!isKnownModel(model)) {
        std::fprintf(stderr, "datalogger-cli-demo: DATALOGGER_DEMO_MODEL must be 1, 2 or 3\n");
        return 2;
    }
    // The simulated logger's samples go to an archive of their own, never among real loggers'.
    keepDemoToItsArchive();
    const QDateTime now = currentPcTime();
    const QDateTime end(now.date(), QTime(now.time().hour(), now.time().minute() / 10 * 10));
    SimulatedLogger logger(model);
    DemoRecording::load(logger, end);
    logger.setClock(now);
    DemoRecording::setHealthyStatus(logger);
    SimulatedBus::plug(&logger);

    const int result = CommandLine::runOnStandardStreams();
    SimulatedBus::unplug(&logger);
    return result;
}
