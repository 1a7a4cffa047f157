/*
 * Builds the main window and checks that it holds a widget named "stackedWidget".
 */
#include <QtTest>

#include "app/mainwindow.h"

class SmokeTest : public QObject
{
    Q_OBJECT
private slots:
    void constructs()
    {
        MainWindow window;
        QVERIFY(window.findChild<QWidget *>("stackedWidget"));
    }
};

QTEST_MAIN(SmokeTest)
#include "tst_smoke.moc"
