// datalogger-cli on a simulated bus with one logger plugged in that carries the demo recording.
#include <QFile>
#include <QGuiApplication>

#include <cstdio>
#include <unistd.h>

#include "commandline.h"
#include "demorecording.h"
#include "simulatedbus.h"
#include "simulatedlogger.h"

namespace {
void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "datalogger-cli: %s\n", qPrintable(message));
}
} // namespace

int main(int argc, char *argv[])
{
    qInstallMessageHandler(quietMessages);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    // The model to plug in comes from the environment, so that the arguments stay the real program's.
    bool ok = false;
    int model = qEnvironmentVariableIntValue("DATALOGGER_DEMO_MODEL", &ok);
    if (!ok)
        model = 1;
    if (model < 1 || model > 3) {
        std::fprintf(stderr, "datalogger-cli-demo: DATALOGGER_DEMO_MODEL must be 1, 2 or 3\n");
        return 2;
    }
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime end(now.date(), QTime(now.time().hour(), now.time().minute() / 10 * 10));
    SimulatedLogger logger(model);
    DemoRecording::load(logger, end);
    logger.setClock(now);
    logger.firmware[0] = 2;
    logger.firmware[1] = 1;
    logger.firmware[2] = 7;
    logger.batteryWord = model == 3 ? 330 : 900;
    logger.fullyCharged = true;
    SimulatedBus::plug(&logger);

    QFile out;
    QFile err;
    out.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered);
    err.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered);
    CommandLine::Environment environment;
    environment.out = &out;
    environment.err = &err;
    environment.errIsTerminal = isatty(STDERR_FILENO);
    const int result = CommandLine::run(QGuiApplication::arguments().mid(1), environment);
    SimulatedBus::unplug(&logger);
    return result;
}
