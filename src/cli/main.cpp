// datalogger-cli: the loggers and their data files from a shell, a script or a timer.
#include <QFile>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "commandline.h"

namespace {
// Qt's own notes (a missing runtime folder, font fallbacks) are no errors of this program: only
// its one-line messages reach standard error.
void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "datalogger-cli: %s\n", qPrintable(message));
}
} // namespace

int main(int argc, char *argv[])
{
    qInstallMessageHandler(quietMessages);
    // Without TZ the C library looks at /etc/localtime again for every local time it converts,
    // which dominates reading a large data file. The same zone, read once.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    // The reports are painted off screen: no display is needed, and none is opened.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("datalogger-cli"));

    QFile out;
    QFile err;
    out.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered);
    err.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered);
    CommandLine::Environment environment;
    environment.out = &out;
    environment.err = &err;
    environment.errIsTerminal = isatty(STDERR_FILENO);
    return CommandLine::run(QGuiApplication::arguments().mid(1), environment);
}
