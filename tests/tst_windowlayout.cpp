// What a user sees of the working page at the sizes a window takes on a laptop: the actions always
// in sight, and a graph wide enough for its axes. Runs offscreen and, as tst_windowlayout_xcb, under
// Xvfb with real fonts.
#include <QtTest>

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>

#include "windowharness.h"

namespace {

const QDateTime Now(QDate(2024, 3, 1), QTime(12, 34, 56));

// The part of `widget` a user sees: clipped by every ancestor up to the window.
QRect seenRect(const QWidget *widget)
{
    if (!widget->isVisible())
        return QRect();
    QRect seen(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    for (const QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget())
        seen &= QRect(parent->mapTo(widget->window(), QPoint(0, 0)), parent->size());
    return seen;
}

bool wholeInSight(const QWidget *widget)
{
    return widget->isVisible() && seenRect(widget).size() == widget->size();
}

// The sizes the window is tried at: 0 × 0 stands for its minimum size. Real-time mode adds Start/Stop
// and the live values, which make the window's minimum wider than half a screen.
void addSizes()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("realTime");
    for (int model : {1, 2, 3}) {
        const QByteArray m = QByteArray::number(model);
        QTest::newRow("model " + m + " at its minimum") << model << QSize(0, 0) << false;
        QTest::newRow("model " + m + " at 1366x690") << model << QSize(1366, 690) << false;
        QTest::newRow("model " + m + " at half a screen, 683x700") << model << QSize(683, 700) << false;
        QTest::newRow("model " + m + " at 640x420") << model << QSize(640, 420) << false;
        QTest::newRow("model " + m + " in real time at its minimum") << model << QSize(0, 0) << true;
        QTest::newRow("model " + m + " in real time at 1366x690") << model << QSize(1366, 690) << true;
    }
}

// A window connected to a logger of `model`, on the working page with every pane, at `size`.
struct ShownWindow
{
    LoggerFixture bus;
    MainWindow w;

    ShownWindow(int model, QSize size, bool realTime = false)
    {
        bus.plugWithRecording(model, Now);
        w.show();
        invoke(w, "on_p1_ConfigButton_clicked");
        invoke(w, "checkUSBdevice");
        combo(w, "loggingStartComboBox")->setCurrentIndex(realTime ? StartRealTime : StartOnDisconnection);
        resizeTo(size);
    }

    void resizeTo(QSize size)
    {
        w.resize(size.isEmpty() ? w.minimumSizeHint() : size);
        QApplication::processEvents();
    }

    QWidget *graph() const { return child(w, "TempHumiGraph"); }
};

} // namespace

class WindowLayoutTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { pinned = std::make_unique<PinnedWindowTime>(Now); }
    void cleanup() { pinned.reset(); }

    void minimumSizeFitsHalfAScreen();
    void actionsStayInSight_data() { addSizes(); }
    void actionsStayInSight();
    void graphKeepsRoomForItsAxes_data() { addSizes(); }
    void graphKeepsRoomForItsAxes();
    void stripReopensTheSettings();
    void narrowingCollapsesWideningReopens();
    void tableGivesWayBeforeTheGraph();

private:
    std::unique_ptr<PinnedWindowTime> pinned;
};

void WindowLayoutTest::minimumSizeFitsHalfAScreen()
{
    // Half of a 1366 x 768 screen, and 640 x 420; in real time, the live values in the button row
    // need more width but no more height.
    for (int model : {1, 2, 3}) {
        for (bool realTime : {false, true}) {
            ShownWindow s(model, QSize(0, 0), realTime);
            const QSize minimum = s.w.minimumSizeHint();
            QVERIFY2(minimum.height() <= 420, qPrintable(QString::number(minimum.height())));
            QVERIFY2(minimum.width() <= (realTime ? 1024 : 640), qPrintable(QString::number(minimum.width())));
        }
    }
}

void WindowLayoutTest::actionsStayInSight()
{
    QFETCH(int, model);
    QFETCH(QSize, size);
    QFETCH(bool, realTime);
    ShownWindow s(model, size, realTime);
    if (!size.isEmpty())
        QCOMPARE(s.w.size(), size);

    QStringList actions{"configureDevicePushButton", "readDevicePushButton", "progressBar"};
    if (realTime)
        actions << "startStopPushButton";
    for (const QString &name : actions) {
        QWidget *action = child(s.w, qPrintable(name));
        QVERIFY2(wholeInSight(action), qPrintable(QString("%1 seen %2 of %3x%4")
                                                      .arg(name)
                                                      .arg(QVariant(seenRect(action)).toString())
                                                      .arg(action->width())
                                                      .arg(action->height())));
    }
    // The settings scroll above them; the actions are not among what scrolls.
    auto *scroll = child<QScrollArea>(s.w, "configScrollArea");
    QVERIFY(!scroll->isAncestorOf(child(s.w, "readDevicePushButton")));
    QVERIFY(scroll->widget()->isAncestorOf(child(s.w, "DeviceConfigGroupBox")));
    QVERIFY(wholeInSight(s.w.statusBar()));
}

void WindowLayoutTest::graphKeepsRoomForItsAxes()
{
    QFETCH(int, model);
    QFETCH(QSize, size);
    QFETCH(bool, realTime);
    ShownWindow s(model, size, realTime);
    for (bool tableShown : {true, false}) {
        if (!tableShown) {
            child<QPushButton>(s.w, "p2_SpreadSheetButton")->click();
            QApplication::processEvents();
        }
        const int graphWidth = seenRect(s.graph()).width();
        // Where the window is too narrow for both, the settings collapse to their strip.
        QWidget *settings = child(s.w, "configScrollArea");
        QWidget *strip = child(s.w, "configPaneStrip");
        const int available = child(s.w, "splitter_2")->width();
        if (settings->isVisible()) {
            QVERIFY2(graphWidth >= 480, qPrintable(QString("graph %1 of %2").arg(graphWidth).arg(available)));
            QVERIFY(!strip->isVisible());
        } else {
            QVERIFY(wholeInSight(strip));
            // What the strip and, when shown, the table at its narrowest leave.
            auto *splitter = child<QSplitter>(s.w, "splitter_2");
            int left = available - child(s.w, "ConfigFrame")->width() - splitter->handleWidth();
            if (tableShown)
                left -= splitter->handleWidth() + child(s.w, "SpreadSheetTable")->minimumSizeHint().width();
            QVERIFY2(graphWidth >= qMin(480, left),
                     qPrintable(QString("graph %1 of %2, %3 left").arg(graphWidth).arg(available).arg(left)));
        }
        QVERIFY(graphWidth >= 300); // the axes and their labels still fit
    }
}

void WindowLayoutTest::stripReopensTheSettings()
{
    ShownWindow s(1, QSize(683, 700));
    QWidget *settings = child(s.w, "configScrollArea");
    auto *strip = child<QToolButton>(s.w, "configPaneStrip");
    QVERIFY(!settings->isVisible());
    QVERIFY(wholeInSight(strip));

    strip->click();
    QApplication::processEvents();
    QVERIFY(wholeInSight(child(s.w, "DeviceConfigGroupBox")));
    QVERIFY(!strip->isVisible());
    QCOMPARE(s.w.width(), 683); // the window did not grow to make room
    // The choice holds through a small change of size...
    s.resizeTo(QSize(700, 700));
    QVERIFY(settings->isVisible());
    // ...and the pane toggle starts afresh from the width.
    auto *toggle = child<QPushButton>(s.w, "p2_ConfigButton");
    toggle->click();
    toggle->click();
    QApplication::processEvents();
    QVERIFY(!settings->isVisible());
    QVERIFY(strip->isVisible());
}

void WindowLayoutTest::narrowingCollapsesWideningReopens()
{
    ShownWindow s(1, QSize(1366, 690));
    QWidget *settings = child(s.w, "configScrollArea");
    QVERIFY(settings->isVisible());
    s.resizeTo(QSize(683, 690));
    QVERIFY(!settings->isVisible());
    s.resizeTo(QSize(1366, 690));
    QVERIFY(settings->isVisible());
    QVERIFY(seenRect(s.graph()).width() >= 480);
    // Without the graph nothing needs to give way.
    child<QPushButton>(s.w, "p2_GraphButton")->click();
    s.resizeTo(QSize(640, 420));
    QVERIFY(settings->isVisible());
}

void WindowLayoutTest::tableGivesWayBeforeTheGraph()
{
    ShownWindow s(1, QSize(1000, 690));
    auto *splitter = child<QSplitter>(s.w, "splitter_2");
    // The user drags the graph narrow; the next change of size widens it again at the table's cost.
    QList<int> sizes = splitter->sizes();
    sizes[2] += sizes[1] - 200;
    sizes[1] = 200;
    splitter->setSizes(sizes);
    s.resizeTo(QSize(1001, 690));
    QVERIFY2(splitter->sizes().at(1) >= 480, qPrintable(QString::number(splitter->sizes().at(1))));
}

QTEST_MAIN(WindowLayoutTest)
#include "tst_windowlayout.moc"
