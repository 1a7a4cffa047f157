#include <QApplication>

#include "app/archiveoption.h"
#include "app/mainwindow.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    MainWindow window;
    window.startLoggerThread();
    window.startArchiveThread();
    window.useArchive(windowArchiveLocation(app.arguments()));
    window.resize(300, 300);
    window.show();
    return app.exec();
}
