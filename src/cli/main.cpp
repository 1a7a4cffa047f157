// datalogger-cli: the loggers and their data files from a shell, a script or a timer.
#include <QGuiApplication>

#include "cli/commandline.h"

int main(int argc, char *argv[])
{
    CommandLine::prepareProcess();
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("datalogger-cli"));
    return CommandLine::runOnStandardStreams();
}
