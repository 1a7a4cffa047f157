// What a user sees of the working page at the sizes a window takes on a laptop: the actions always
// in sight, and a graph wide enough for its axes. Runs offscreen and, as tst_windowlayout_xcb, under
// Xvfb with real fonts.
#include <QtTest>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QStyleOptionComboBox>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>

#include "view/spreadsheet.h"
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
        settleLayout();
    }

    // Until a change of the panes' contents has gone up the layouts and been shared out again.
    static void settleLayout()
    {
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
    }

    QWidget *graph() const { return child(w, "TempHumiGraph"); }

    void download()
    {
        invoke(w, "on_readDevicePushButton_clicked");
        MainWindowTestAccess access(w);
        for (int i = 0; i < 1000 && access.downloadPending(); ++i)
            invoke(w, "checkUSBdevice");
        QApplication::processEvents();
    }
};

// Whether `text` fits `width` pixels of `widget`'s font.
bool fits(const QWidget *widget, const QString &text, int width)
{
    return widget->fontMetrics().horizontalAdvance(text) <= width;
}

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
    void configurationButtonShowsThePaneWhole_data();
    void configurationButtonShowsThePaneWhole();
    void tableStripReopensTheTable();
    void columnsAndTextsWholeAt1366x768_data();
    void columnsAndTextsWholeAt1366x768();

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
                left -= splitter->handleWidth() + child<Spreadsheet>(s.w, "SpreadSheetTable")->narrowestUsefulWidth();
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

void WindowLayoutTest::configurationButtonShowsThePaneWhole_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("fromHomePage");
    for (int model : {1, 2, 3}) {
        for (QSize size : {QSize(916, 608), QSize(1024, 768), QSize(1093, 614)}) {
            const QByteArray row = "model " + QByteArray::number(model) + " at " + QByteArray::number(size.width())
                                   + "x" + QByteArray::number(size.height());
            QTest::newRow(row + ", home page") << model << size << true;
            QTest::newRow(row + ", pane button") << model << size << false;
        }
    }
}

void WindowLayoutTest::configurationButtonShowsThePaneWhole()
{
    QFETCH(int, model);
    QFETCH(QSize, size);
    QFETCH(bool, fromHomePage);
    ShownWindow s(model, size);
    // The next tick names the logger's model on the page, in a long line.
    invoke(s.w, "checkUSBdevice");
    QCOMPARE(child<QLabel>(s.w, "p2_label_01")->text().isEmpty(), model == 3);
    auto *toggle = child<QPushButton>(s.w, "p2_ConfigButton");
    toggle->click();
    QApplication::processEvents();
    QVERIFY(!child(s.w, "ConfigFrame")->isVisible());
    if (fromHomePage) {
        child<QPushButton>(s.w, "p2_HomeButton")->click();
        child<QPushButton>(s.w, "p1_ConfigButton")->click();
    } else {
        toggle->click();
    }
    ShownWindow::settleLayout();
    QCOMPARE(s.w.size(), size);

    // The settings whole: open, in sight, and their rows not cut at the side.
    auto *scroll = child<QScrollArea>(s.w, "configScrollArea");
    QVERIFY(!child(s.w, "configPaneStrip")->isVisible());
    QWidget *frame = child(s.w, "ConfigFrame");
    QVERIFY2(wholeInSight(frame), qPrintable(QString("seen %1 of %2x%3, splitter %4")
                                                 .arg(seenRect(frame).width())
                                                 .arg(frame->width())
                                                 .arg(frame->height())
                                                 .arg(child<QSplitter>(s.w, "splitter_2")->width())));
    QVERIFY(scroll->isVisible());
    QVERIFY2(
        scroll->viewport()->width() >= scroll->widget()->minimumSizeHint().width(),
        qPrintable(
            QString("%1 for %2").arg(scroll->viewport()->width()).arg(scroll->widget()->minimumSizeHint().width())));
    // Every field whole from side to side (the rows scroll up and down in a low window).
    for (QWidget *field : scroll->widget()->findChildren<QWidget *>()) {
        // Those a layout places; the zoom hint is placed by hand, wider than its text.
        if (!field->isVisible() || field->objectName().isEmpty() || !field->parentWidget()->layout())
            continue;
        const int left = field->mapTo(scroll->viewport(), QPoint(0, 0)).x();
        QVERIFY2(left >= 0 && left + field->width() <= scroll->viewport()->width(),
                 qPrintable(QString("%1: %2 + %3 in %4")
                                .arg(field->objectName())
                                .arg(left)
                                .arg(field->width())
                                .arg(scroll->viewport()->width())));
    }
    const int graphWidth = seenRect(s.graph()).width();
    QVERIFY2(graphWidth >= 480, qPrintable(QString::number(graphWidth)));
    // The table gave way: narrowed, or a strip that reopens it.
    auto *table = child<Spreadsheet>(s.w, "SpreadSheetTable");
    QWidget *strip = child(s.w, "tablePaneStrip");
    QVERIFY(table->isVisible() != strip->isVisible());
    if (table->isVisible())
        QVERIFY(wholeInSight(table) && table->width() >= table->narrowestUsefulWidth());
    else
        QVERIFY(wholeInSight(strip));
}

void WindowLayoutTest::tableStripReopensTheTable()
{
    ShownWindow s(3, QSize(916, 608));
    QWidget *settings = child(s.w, "configScrollArea");
    QWidget *table = child(s.w, "SpreadSheetTable");
    auto *tableStrip = child<QToolButton>(s.w, "tablePaneStrip");
    auto *configStrip = child<QToolButton>(s.w, "configPaneStrip");
    QVERIFY(settings->isVisible());
    QVERIFY(!table->isVisible());

    // Asked for, the table opens, and the settings give way to it rather than the graph.
    tableStrip->click();
    QApplication::processEvents();
    QVERIFY2(
        wholeInSight(table),
        qPrintable(QString("%1 %2 of %3").arg(table->isVisible()).arg(seenRect(table).width()).arg(table->width())));
    QVERIFY(!tableStrip->isVisible());
    QVERIFY(wholeInSight(configStrip));
    QVERIFY(seenRect(s.graph()).width() >= 480);
    QCOMPARE(s.w.width(), 916);

    // And the other way round from the settings' strip.
    configStrip->click();
    QApplication::processEvents();
    QVERIFY(settings->isVisible());
    QVERIFY(wholeInSight(tableStrip));

    // The table's button shows the table the same way.
    auto *tableButton = child<QPushButton>(s.w, "p2_SpreadSheetButton");
    tableButton->click();
    QApplication::processEvents();
    QVERIFY(!table->isVisible() && !tableStrip->isVisible());
    tableButton->click();
    QApplication::processEvents();
    QVERIFY(wholeInSight(table));
    QVERIFY(configStrip->isVisible());

    // Wide enough for all, every pane opens again.
    s.resizeTo(QSize(1366, 690));
    QVERIFY(settings->isVisible() && wholeInSight(table));
    QVERIFY(!configStrip->isVisible() && !tableStrip->isVisible());
}

void WindowLayoutTest::columnsAndTextsWholeAt1366x768_data()
{
    QTest::addColumn<int>("model");
    for (int model : {1, 2, 3})
        QTest::newRow(("model " + QByteArray::number(model)).constData()) << model;
}

void WindowLayoutTest::columnsAndTextsWholeAt1366x768()
{
    QFETCH(int, model);
    ShownWindow s(model, QSize(1366, 768));
    s.download();
    // A high limit the day's warmth passes, so that the panel lists excursions.
    QComboBox *high = combo(s.w, "tempAlarmHighComboBox");
    for (int i = 0; i < high->count(); ++i) {
        if (high->itemText(i) == QLatin1String("20 C"))
            high->setCurrentIndex(i);
    }
    child<QPushButton>(s.w, "p2_StatisticsButton")->click();
    // The summary is worked out on the background queue, which runs inline here.
    QApplication::processEvents();
    QApplication::processEvents();

    // Every column whole in the table's view, and every shown text within its column.
    auto *table = child<QTableWidget>(s.w, "SpreadSheetTable");
    QVERIFY(table->rowCount() > 100);
    QVERIFY(wholeInSight(table));
    QHeaderView *header = table->horizontalHeader();
    const int margins = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
    for (int column = 0; column < table->columnCount(); ++column) {
        const QString name = table->horizontalHeaderItem(column)->text();
        const int right = header->sectionViewportPosition(column) + header->sectionSize(column);
        QVERIFY2(right <= table->viewport()->width(),
                 qPrintable(QString("%1 ends at %2 of %3").arg(name).arg(right).arg(table->viewport()->width())));
        QVERIFY2(header->sectionSizeHint(column) <= header->sectionSize(column), qPrintable(name));
        for (int row : {0, table->rowCount() / 2, table->rowCount() - 1}) {
            const QString text = table->item(row, column)->text();
            QVERIFY2(fits(table, text, table->columnWidth(column) - margins), qPrintable(name + ": " + text));
        }
    }

    // "Real Time Logging" and the other choices whole in their boxes.
    for (QComboBox *box : child(s.w, "ConfigFrame")->findChildren<QComboBox *>()) {
        if (box->isHidden())
            continue;
        QStyleOptionComboBox option;
        option.initFrom(box);
        const int field =
            box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box).width();
        for (int i = 0; i < box->count(); ++i)
            QVERIFY2(fits(box, box->itemText(i), field), qPrintable(box->objectName() + ": " + box->itemText(i)));
    }

    // The statistics: every value whole in its row, wrapped where the panel is narrow.
    auto *tree = child<QTreeWidget>(s.w, "statisticsTree");
    QVERIFY(tree->isVisible());
    tree->expandAll();
    QApplication::processEvents();
    int values = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const QString value = (*it)->text(1);
        if (value.isEmpty())
            continue;
        ++values;
        const QRect cell = tree->visualRect(tree->indexFromItem(*it, 1));
        QVERIFY2(cell.right() <= tree->viewport()->width(), qPrintable(value));
        const QRect needed =
            tree->fontMetrics().boundingRect(QRect(0, 0, cell.width() - margins, 10000), Qt::TextWordWrap, value);
        QVERIFY2(needed.width() <= cell.width() - margins && needed.height() <= cell.height(),
                 qPrintable(QString("%1: %2x%3 in %4x%5")
                                .arg(value)
                                .arg(needed.width())
                                .arg(needed.height())
                                .arg(cell.width())
                                .arg(cell.height())));
    }
    QVERIFY(values > 5);
    const QList<QTreeWidgetItem *> excursions = tree->findItems("excursions", Qt::MatchExactly | Qt::MatchRecursive);
    QVERIFY(!excursions.isEmpty() && excursions.first()->childCount() > 0);
}

QTEST_MAIN(WindowLayoutTest)
#include "tst_windowlayout.moc"
