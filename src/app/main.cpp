#include <QApplication>

#include "app/mainwindow.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    MainWindow window;
    window.startLoggerThread();
    window.startBackgroundThread();
    window.resize(300, 300);
    window.show();
    return app.exec();
}
