#include <QApplication>
#include <QScreen>
#include <QTimer>

#include <cstdio>

#include "app/mainwindow.h"
#include "app/startuparguments.h"
#include "archive/archivelocation.h"
#include "version.h"

namespace {
QStringList argumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}
} // namespace

int main(int argc, char *argv[])
{
    // Answered before the application object, which needs a display: packaging runs them without one.
    const StartupArguments early = parseStartupArguments(argumentsOf(argc, argv));
    if (early.action == StartupArguments::PrintVersion) {
        std::printf("datalogger %s\n", DATALOGGER_VERSION);
        return 0;
    }
    if (early.action == StartupArguments::PrintHelp) {
        std::fputs(qPrintable(startupHelpText()), stdout);
        return 0;
    }

    QApplication app(argc, argv);
    // Read again once Qt has taken its own options (-platform, -style) out.
    const StartupArguments request = parseStartupArguments(QApplication::arguments().mid(1));
    if (request.action == StartupArguments::WrongUsage) {
        std::fprintf(stderr, "datalogger: %s (see 'datalogger --help')\n", qPrintable(request.error));
        return 2;
    }
    MainWindow window;
    window.startLoggerThread();
    window.startBackgroundThread();
    window.startArchiveThread();
    window.useDesktopNotifications();
    window.useArchive(resolveArchiveLocation(request.archive), resolveArchiveSite(request.site));
    // The home page's own size, as far as the screen allows: its picture may be cut, so the
    // minimum size alone would open the window smaller than the picture.
    window.resize(window.homePageSize().boundedTo(window.screen()->availableGeometry().size()));
    window.show();
    if (!request.file.isEmpty()) {
        // Once the window is up, so that a message about the file has a window to stand on.
        QTimer::singleShot(0, &window, [&window, &request] { window.showDataFile(request.file); });
    }
    return app.exec();
}
