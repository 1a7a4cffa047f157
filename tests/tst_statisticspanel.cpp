/*
 * Drives the main window with its dialogs answered by stubs and holds what the statistics panel,
 * the reports, the print-out and the clipboard show against the command line run in-process on the
 * same rows. A typical test writes a recording into a temporary folder, opens it through Window,
 * clicks or drags, settles the queued work and then compares text or bytes. Helpers bring both
 * sides to one form: cli() gives the output, and the line filters reduce it and the panel to
 * comparable lines. Chart positions count ten-minute units from Start, so row n of a recording
 * without gaps lies at x = n.
 */
#include <QLabel>
#include <QtTest>

#include <QCheckBox>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

#include "cli/commandline.h"
#include "data/conversions.h"
#include "data/datafile.h"
#include "device/bkhid.h"
#include "statisticsfixture.h"
#include "testfiles.h"
#include "view/plotterwidget.h"
#include "view/statisticspanel.h"
#include "windowharness.h"

using namespace StatisticsFixture;

namespace {

// The command line run in-process: its exit code and standard output.
QByteArray cli(const QStringList &arguments, int *code = nullptr)
{
    // Two buffers stand in for the standard streams. What lands in err is dropped, so a test that
    // wants to notice a failed run has to ask for the exit code.
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    CommandLine::Environment env;
    env.out = &out;
    env.err = &err;
    const int result = CommandLine::run(arguments, env);
    if (code)
        *code = result;
    // QBuffer::data() refers to the buffer's own array; returning it by value keeps the bytes once
    // `out` is gone.
    return out.data();
}

// The channel lines of `stats` output as the panel shows them: each channel's title, then
// "  label: value". The file's own header (name, device, rows) is the command line's alone.
QStringList statsAsPanelLines(const QByteArray &output)
{
    QStringList lines;
    const QStringList all = QString::fromUtf8(output).split(QLatin1Char('\n'));
    // The file's header takes three lines. The start at 3 depends on that count: a fourth header
    // line in `stats` would slip into the comparison with the panel.
    for (int i = 3; i < all.size(); ++i) {
        const QString &line = all.at(i);
        // Empty lines have no counterpart in the panel, and split() yields one more after the
        // final line break.
        if (line.isEmpty())
            continue;
        // A line without the two-space indent is a channel's title and passes unchanged. In the
        // others the label lies in columns 2 to 21 and the value starts at column 23, so "
        // excursions", padded to there and followed by "2", becomes "  excursions: 2".
        if (!line.startsWith(QLatin1String("  ")))
            lines << line;
        else
            lines << QStringLiteral("  %1: %2").arg(line.mid(2, 20).trimmed(), line.mid(23));
    }
    return lines;
}

// The panel's lines without the excursion lists beneath the "excursions" lines.
QStringList panelChannelLines(const StatisticsPanel *panel)
{
    // Indentation tells the levels apart: two spaces before a figure, four before an excursion. "
    // excursions: 2" therefore stays, while "    1: above from …" goes.
    QStringList lines;
    for (const QString &line : panel->shownLines()) {
        if (!line.startsWith(QLatin1String("    ")))
            lines << line;
    }
    return lines;
}

// A main window whose dialogs answer themselves, with lookups of its widgets by object name. The
// message stub captures `this`, so the object has to stay where it was built. Tests replace single
// stubs through w.dialogs as they need them; a stub stays in force until the next one is assigned.
struct Window
{
    MainWindow w;
    QStringList messages;

    Window()
    {
        // A modal box would block the test with nobody there to close it: the text is kept and the
        // answer is OK.
        w.dialogs.message = [this](QWidget *, QMessageBox::Icon, const QString &, const QString &text,
                                   QMessageBox::StandardButtons) {
            messages << text;
            return QMessageBox::Ok;
        };
        // A PDF report asks whether to sign it: not here.
        w.dialogs.exec = [](QDialog &dialog) {
            // A dialog without that box is accepted just as it was set up.
            if (auto *sign = dialog.findChild<QCheckBox *>(QStringLiteral("reportSignBox")))
                sign->setChecked(false);
            return int(QDialog::Accepted);
        };
        w.resize(1280, 900);
    }

    void open(const QString &path)
    {
        // The stub outlives this call: a later click that asks for a file to open gets the same
        // path again until a test assigns another stub.
        w.dialogs.openFileName = [path](QWidget *, const QString &, const QString &) { return path; };
        invoke(w, "on_p2_OpenButton_clicked");
        settleSummaries();
    }
    // Shows the working page with the chart and the statistics.
    void showStatistics()
    {
        // The statistics button is a toggle. A second call on the same window would hide the panel
        // again, so tests call this once.
        invoke(w, "on_p1_GraphButton_clicked");
        button("p2_StatisticsButton")->click();
        settleSummaries();
    }
    // The panel catches up with the chart once the change is complete: queued, never timed.
    void settleSummaries()
    {
        // The first pass delivers the queued change, which may hand work to the background thread.
        // The last pass delivers what the finished work has queued in turn; without it the panel
        // could still show the earlier state.
        QCoreApplication::processEvents();
        // The loop ends by the number of jobs left, not by a time limit, so a slow machine only
        // makes it longer. A job that never finished would keep the test here.
        while (MainWindowTestAccess(w).backgroundJobs() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        QCoreApplication::processEvents();
    }
    QPushButton *button(const char *name) { return child<QPushButton>(w, name); }
    StatisticsPanel *panel() { return child<StatisticsPanel>(w, "statisticsPanel"); }
    PlotterWidget *graph() { return child<PlotterWidget>(w, "TempHumiGraph"); }
    QString status() { return w.findChild<QLabel *>("statusNotice")->text(); }
    QString report(const QString &path)
    {
        // This replaces whatever stub a test had installed, so a counter in an earlier one stops
        // counting. The status is read only after settling, as a report made on the background
        // thread is announced when its job is done.
        w.dialogs.reportFileName = [path](QWidget *, const QString &, const QString &) { return path; };
        button("p2_ReportButton")->click();
        settleSummaries();
        return status();
    }
};

void sendMouse(QWidget &widget, QEvent::Type type, Qt::MouseButton button, const QPoint &at)
{
    // Qt's buttons() tells what is held down after the event, so a release must not list the
    // button just let go, while press and move do.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(at), widget.mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    // sendEvent() calls the widget directly: the event has been handled when this function
    // returns.
    QApplication::sendEvent(&widget, &event);
}

void drag(QWidget &widget, const QPoint &from, const QPoint &to)
{
    // The release comes where the move ended, so the last position and the drop agree. What the
    // drag queues for the panel is still waiting when this returns; settleSummaries() has to
    // follow before the panel is read.
    sendMouse(widget, QEvent::MouseButtonPress, Qt::LeftButton, from);
    sendMouse(widget, QEvent::MouseMove, Qt::LeftButton, to);
    sendMouse(widget, QEvent::MouseButtonRelease, Qt::LeftButton, to);
}

// A data file of the given rows of the day recording, written as the whole one was.
void writeDayRows(const QString &path, int first, int count)
{
    // The start moves on by 600 s for each row left out in front, so a cut keeps the times it had
    // in the whole day: first = 36 begins six hours after Start.
    writeFile(path, recordingFile(dayTemperatures().mid(first, count), dayHumidities().mid(first, count),
                                  Start.addSecs(600 * first)));
}

// The day recording without rows 20 … 39: no samples from 15:10 to 18:40.
void writeDayWithGap(const QString &path)
{
    Configuration c;
    c.deviceId = QStringLiteral("ColdRoom");
    c.loggingInterval = 4; // 10 min
    // The thresholds are written as 81 minus the limit, so 25 becomes 56 and 10 becomes 71: the
    // higher limit has the smaller number.
    c.temperatureAlarmThresholdHigh = 81 - 25;
    c.temperatureAlarmThresholdLow = 81 - 10;
    QVector<QDateTime> stamps;
    QVector<float> temperatures;
    QVector<float> humidities;
    QVector<float> dew;
    for (int i = 0; i < 144; ++i) {
        // Rows are skipped but their time is not: row 40 keeps its stamp and directly follows row
        // 19, which leaves 124 samples with one step of three and a half hours.
        if (i >= 20 && i < 40)
            continue;
        stamps << Start.addSecs(600 * i);
        temperatures << dayTemperatures().at(i);
        humidities << dayHumidities().at(i);
        // The dew point is computed from the two values just appended, so this line has to come
        // after them.
        dew << dewPoint(temperatures.last(), humidities.last());
    }
    writeFile(path, writeDataFile(1, c, stamps, temperatures, humidities, dew));
}

// A refrigerator's day at 5 °C; with `breach`, rows 70 … 79 (23:40 to 01:10, 100 min) at 10 °C.
void writeFridgeDay(const QString &path, bool breach)
{
    // Without the breach the curve swings between 4.5 and 5.5 °C. With it, ten rows in a row are
    // lifted to 10 °C, and row 80 is back on the curve.
    QVector<float> temperatures;
    for (int i = 0; i < 144; ++i)
        temperatures << (breach && i >= 70 && i < 80 ? 10.0f : float(5 + 0.5 * std::sin(i / 7.0)));
    writeFile(path, recordingFile(temperatures, dayHumidities()));
}

// The lines `stats` prints of each profile: "profile NAME: VERDICT" and its rules beneath.
QStringList statsProfileLines(const QByteArray &output)
{
    QStringList lines;
    // The flag carries the state from line to line: a "profile " line sets it, an indented line
    // leaves it as it is, and any other line, an empty one included, clears it. Indented channel
    // figures are thus left out although they look like rules.
    bool inProfile = false;
    for (const QString &line : QString::fromUtf8(output).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("profile ")))
            inProfile = true;
        else if (!line.startsWith(QLatin1String("  ")))
            inProfile = false;
        if (inProfile)
            lines << line;
    }
    return lines;
}

// Chooses a profile in the panel's menu as a person would.
void chooseProfile(StatisticsPanel *panel, const QString &name)
{
    // Triggering an entry toggles it, so choosing the same profile twice unchooses it. The name
    // has to equal the entry's text to the letter, including the "…" of "From file…"; without a
    // match nothing happens and nothing is reported.
    QMenu *menu = panel->profilesButton()->menu();
    for (QAction *action : menu->actions()) {
        if (action->text() == name)
            action->trigger();
    }
}

// The PDF's creation date is the moment it was made; all else must match.
QByteArray withoutCreationDate(QByteArray pdf)
{
    // The pattern takes the key and its value up to the first closing parenthesis, such as
    // "/CreationDate (D:20240303120000)".
    static const QRegularExpression date(QStringLiteral("/CreationDate \\(D:[^)]*\\)"));
    // Latin-1 maps each byte to one character and back, so the binary streams of the PDF survive
    // the way through QString. UTF-8 would spoil them.
    return QString::fromLatin1(pdf).remove(date).toLatin1();
}

} // namespace

// The tests build their own window or panel, so no widget state passes between them. What they do
// share is the process: the logger connection BKHID, the pinned PC time and Qt's standard paths.
// init() and cleanup() run around each test and each of its data rows and put the first two back.
class StatisticsPanelTest : public QObject
{
    Q_OBJECT

private slots:
    // The report's signing choice is a setting: kept out of the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Two days after Start lies beyond the day recordings and is the same moment that
    // followsADownload() gives its logger.
    void init() { pinPcTime(Start.addDays(2)); }
    void cleanup()
    {
        // Runs after a failed test as well. BKHID is global, so a device left open or a model code
        // left set would reach the next test.
        unpinPcTime();
        BKHID.closeDevice();
        BKHID.modelCode = 0;
    }

    void panelListsWhatStatsPrints_data();
    void panelListsWhatStatsPrints();
    void zoomedRangeIsTheRowsCutOut();
    void excursionClickZoomsToIt();
    void gapsNamedAndZoomedOverTime();
    void excursionKeepsItsNumberWhenZoomed();
    void followsADownload();
    void reportEqualsTheCommandLines_data();
    void reportEqualsTheCommandLines();
    void reportRefusesWhatItCannotWrite();
    void reportOnTheBackgroundThread();
    void printTheReport();
    void copyTheChart();
    void hiddenPanelLeavesTheGraphPaneAlone();
    void verdictsAsStatsJudges_data();
    void verdictsAsStatsJudges();
    void profilesFromAFile();
    void reportCarriesTheVerdict();
    void recordOfReviewOutlivesARefresh();
};

void StatisticsPanelTest::panelListsWhatStatsPrints_data()
{
    // The unit is the one thing that differs; both rows read the same file.
    QTest::addColumn<bool>("fahrenheit");
    QTest::newRow("celsius") << false;
    QTest::newRow("fahrenheit") << true;
}

void StatisticsPanelTest::panelListsWhatStatsPrints()
{
    QFETCH(bool, fahrenheit);
    QTemporaryDir dir;
    const QString path = dir.filePath("room.csv");
    writeFile(path, recordingFile(KnownTemperatures, KnownHumidities));

    Window win;
    win.open(path);
    win.showStatistics();
    if (fahrenheit) {
        // The file is already open and summarised in °C, so the switch has to bring figures on
        // display into the other unit.
        win.button("p2_MetricButton")->click();
        win.settleSummaries();
    }
    StatisticsPanel *panel = win.panel();
    // This window is never shown, and isVisible() would be false for its children in any case.
    // isHidden() asks whether the panel itself was hidden.
    QVERIFY(!panel->isHidden());
    QCOMPARE(panel->caption(), QString("All data"));
    QCOMPARE(panel->range(), QString("2024-03-01 12:00 – 2024-03-01 12:50, 6 samples"));

    QStringList arguments{"stats", path};
    if (fahrenheit)
        arguments << "--fahrenheit";
    const QStringList expected = statsAsPanelLines(cli(arguments));
    // Guards the comparison below: if the command line failed, its empty output could otherwise
    // match an empty panel.
    QVERIFY(expected.size() > 30);
    QCOMPARE(panelChannelLines(panel), expected);
    // The known values are written in °C, so they are looked up in the Celsius run only. They pin
    // the figures themselves, where the comparison above shows just that both sides agree.
    if (!fahrenheit) {
        for (const KnownLine &known : KnownLines) {
            const QString line =
                QStringLiteral("  %1: %2").arg(QString::fromUtf8(known.label), QString::fromUtf8(known.value));
            QVERIFY2(panel->shownLines().contains(line), qPrintable(line));
        }
    }
    // Every excursion is listed beneath its count, the first one as the command line names it.
    const QStringList shown = panel->shownLines();
    const int count = int(shown.indexOf("  excursions: 2"));
    QVERIFY(count > 0);
    QVERIFY(shown.at(count + 1).startsWith("    1: above from 2024-03-01 12:10:00"));
    QVERIFY(shown.at(count + 2).startsWith("    2: below from 2024-03-01 12:40:00"));
}

void StatisticsPanelTest::zoomedRangeIsTheRowsCutOut()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("day.csv");
    writeDayRows(path, 0, 144);
    Window win;
    win.open(path);
    win.showStatistics();
    PlotterWidget *graph = win.graph();
    // The size fixes the scale for the drag: 600 pixels of plot starting at x = 50. The drag from
    // 150 to 300 pixels into the plot thus covers 150 / 600 × 144 = 36 up to 72.
    graph->resize(700, 450);

    // A drag over the plot area: x 0 … 144 across 600 pixels, y anywhere.
    drag(*graph, {50 + 150, 100}, {50 + 300, 300});
    win.settleSummaries();
    QCOMPARE(graph->currentZoomLevel(), 1);
    // The rows are taken from the range the graph reports, not from the computed 36 and 72, so a
    // rounded pixel does no harm. Rounding up on the left and down on the right leaves just the
    // rows inside the view.
    const AxisRange &shown = graph->currentRange(false);
    const int first = int(std::ceil(shown.xMin));
    const int last = int(std::floor(shown.xMax));
    // The view has to cut rows off at both ends; otherwise the comparison with a cut file would
    // show no more than one with the whole day.
    QVERIFY(first > 0 && last < 143 && first < last);

    const QString cut = dir.filePath("cut.csv");
    // Both ends count, hence the + 1: rows 36 to 72 would be 37 samples.
    writeDayRows(cut, first, last - first + 1);
    StatisticsPanel *panel = win.panel();
    QCOMPARE(panel->caption(), QString("Visible range"));
    QCOMPARE(panel->range(), QStringLiteral("%1 – %2, %3 samples")
                                 .arg(Start.addSecs(600 * first).toString("yyyy-MM-dd hh:mm"),
                                      Start.addSecs(600 * last).toString("yyyy-MM-dd hh:mm"))
                                 .arg(last - first + 1));
    QCOMPARE(panelChannelLines(panel), statsAsPanelLines(cli({"stats", cut})));

    // The arrow keys scroll the view, and the panel with it.
    QTest::keyClick(graph, Qt::Key_Right);
    win.settleSummaries();
    // It is enough that the range no longer begins with the same minute; how far one key press
    // scrolls is left open.
    QVERIFY(!panel->range().startsWith(Start.addSecs(600 * first).toString("yyyy-MM-dd hh:mm")));

    // Zoomed out: the whole day again.
    sendMouse(*graph, QEvent::MouseButtonRelease, Qt::RightButton, {300, 200});
    win.settleSummaries();
    QCOMPARE(panel->caption(), QString("All data"));
    QCOMPARE(panelChannelLines(panel), statsAsPanelLines(cli({"stats", path})));
}

void StatisticsPanelTest::excursionClickZoomsToIt()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("day.csv");
    writeDayRows(path, 0, 144);
    Window win;
    win.open(path);
    win.showStatistics();
    // The click further down needs the tree laid out on a visible window, since it aims at the
    // item's rectangle.
    win.w.show();

    // The day rises above 25 °C once, around its middle.
    StatisticsPanel *panel = win.panel();
    // If there were not exactly one excursion, indexOf() would give -1 and the line read would be
    // the first of the panel, which the next check turns down.
    const QStringList shown = panel->shownLines();
    const QString excursion = shown.at(shown.indexOf("  excursions: 1") + 1);
    QVERIFY2(excursion.startsWith("    1: above from 2024-03-01 "), qPrintable(excursion));
    // The columns follow from the line's form: "    1: above from " is 18 characters long, a time
    // stamp takes 19 and " to " another 4, so the second stamp starts at 41. That holds for
    // numbers of one digit.
    const QDateTime start = QDateTime::fromString(excursion.mid(18, 19), "yyyy-MM-dd hh:mm:ss");
    const QDateTime end = QDateTime::fromString(excursion.mid(41, 19), "yyyy-MM-dd hh:mm:ss");
    QVERIFY(start.isValid() && end.isValid());

    QTreeWidget *tree = child<QTreeWidget>(win.w, "statisticsTree");
    // The two indexes count from 0: the first channel and its first excursion.
    QTreeWidgetItem *item = panel->excursionItem(0, 0);
    QVERIFY(item);
    // An item beneath a collapsed parent has no rectangle to click, and one scrolled out of sight
    // lies outside the viewport. Expanding and scrolling therefore come before visualItemRect().
    item->parent()->setExpanded(true);
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    win.settleSummaries();

    PlotterWidget *graph = win.graph();
    QCOMPARE(graph->currentZoomLevel(), 1);
    const AxisRange &range = graph->currentRange(false);
    // Times are turned into chart units by dividing by the ten-minute interval: an excursion
    // starting at 20:00 would lie at 28800 / 600 = 48.
    const double startRow = Start.secsTo(start) / 600.0;
    const double endRow = Start.secsTo(end) / 600.0;
    QVERIFY2(range.xMin < startRow && range.xMax > endRow,
             qPrintable(QString("%1 … %2").arg(range.xMin).arg(range.xMax)));
    // The view must be tighter than the day on both sides, or a zoom that changed nothing would
    // pass.
    QVERIFY(range.xMin > 0 && range.xMax < 144);
    QCOMPARE(panel->caption(), QString("Visible range"));
    win.w.hide();
}

void StatisticsPanelTest::gapsNamedAndZoomedOverTime()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("gap.csv");
    writeDayWithGap(path);
    Window win;
    win.open(path);
    win.showStatistics();
    StatisticsPanel *panel = win.panel();
    // The gap runs from the last sample before it, row 19 at 190 minutes, to the first after it,
    // row 40 at 400 minutes: 210 minutes in all.
    QCOMPARE(panel->gaps(), QStringList{"Gap: 2024-03-01 15:10:00 – 2024-03-01 18:40:00 (03:30:00)"});

    // The chart counts ten minutes a unit: the excursion lies where its time does, 20 rows later than its row
    // number says, and the chart zooms to its time.
    const QStringList shown = panel->shownLines();
    const QString excursion = shown.at(shown.indexOf("  excursions: 1") + 1);
    const QDateTime start = QDateTime::fromString(excursion.mid(18, 19), "yyyy-MM-dd hh:mm:ss");
    const QDateTime end = QDateTime::fromString(excursion.mid(41, 19), "yyyy-MM-dd hh:mm:ss");
    QVERIFY2(start.isValid() && end.isValid(), qPrintable(excursion));
    // Sends the panel's signal by name in place of a mouse click, so this window need not be
    // shown.
    QMetaObject::invokeMethod(panel, "excursionClicked", Q_ARG(int, 0), Q_ARG(int, 0));
    win.settleSummaries();
    PlotterWidget *graph = win.graph();
    QCOMPARE(graph->currentZoomLevel(), 1);
    const AxisRange &range = graph->currentRange(false);
    QVERIFY2(range.xMin < Start.secsTo(start) / 600.0 && range.xMax > Start.secsTo(end) / 600.0,
             qPrintable(QString("%1 … %2").arg(range.xMin).arg(range.xMax)));
    // The end of the gap is in view, and the panel still names it.
    QVERIFY(range.xMin < 40);
    QCOMPARE(panel->caption(), QString("Visible range"));
    QCOMPARE(panel->gaps().size(), 1);
    // Scrolled on by two grid lines, the gap is out of view and out of the panel.
    QTest::keyClick(graph, Qt::Key_Right);
    QTest::keyClick(graph, Qt::Key_Right);
    win.settleSummaries();
    // The view now starts after the gap's last minute, so the empty list below comes from the
    // scrolling and not from a summary that lost the gap.
    QVERIFY(graph->currentRange(false).xMin > 40);
    QVERIFY(panel->gaps().isEmpty());
}

void StatisticsPanelTest::followsADownload()
{
    QTemporaryDir dir;
    LoggerFixture bus;
    // The fixture is built before the window and so destroyed after it: the window never outlives
    // the logger it talks to.
    bus.plugWithRecording(1, Start.addDays(2), 20);
    Window win;
    win.showStatistics();
    invoke(win.w, "checkUSBdevice");
    invoke(win.w, "checkUSBdevice");
    invoke(win.w, "on_readDevicePushButton_clicked");
    MainWindowTestAccess a(win.w);
    QStringList ranges;
    // The test polls by hand, and the download moves on with these calls. The bound of 1000 keeps
    // one that never finishes from hanging the test.
    for (int i = 0; i < 1000 && a.downloadPending(); ++i) {
        invoke(win.w, "checkUSBdevice");
        win.settleSummaries();
        // The range is noted after each step, including steps that brought nothing new; duplicates
        // are removed below, so what remains counts the different states the panel went through. A
        // panel filled just at the end would give too few.
        ranges << win.panel()->range();
    }
    win.settleSummaries();
    ranges.removeDuplicates();
    // It grew with the download, batch by batch.
    QVERIFY2(ranges.size() > 2, qPrintable(ranges.join('\n')));
    // 2,881 samples: grouped digits.
    QVERIFY(a.loggedData().size() > 2000);
    QVERIFY2(win.panel()->range().endsWith(
                 QStringLiteral(", %1 samples").arg(QLocale(QLocale::English).toString(a.loggedData().size()))),
             qPrintable(win.panel()->range()));

    // And says what the command line says of what the window saves.
    const QString saved = dir.filePath("saved.csv");
    // The saved file closes the circle: samples read from the logger, written by the window and
    // read again by the command line have to give the figures the panel got straight from the
    // download.
    win.w.dialogs.saveFileName = [saved](QWidget *, const QString &, const QString &) { return saved; };
    invoke(win.w, "on_p2_SaveButton_clicked");
    QCOMPARE(panelChannelLines(win.panel()), statsAsPanelLines(cli({"stats", saved})));
}

void StatisticsPanelTest::reportEqualsTheCommandLines_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("zoomed");
    QTest::newRow("pdf, zoomed") << "pdf" << true;
    QTest::newRow("pdf, all data") << "pdf" << false;
    QTest::newRow("png, zoomed") << "png" << true;
    QTest::newRow("svg, zoomed") << "svg" << true;
}

void StatisticsPanelTest::reportEqualsTheCommandLines()
{
    QFETCH(QString, suffix);
    QFETCH(bool, zoomed);
    QTemporaryDir dir;
    const QString path = dir.filePath("day.csv");
    writeDayRows(path, 0, 144);
    Window win;
    win.open(path);
    PlotterWidget *graph = win.graph();
    int first = 0;
    int count = 144;
    if (zoomed) {
        // Both ends of the range lie on a sample, so rows 40 to 80 are 41 rows.
        graph->zoomToXRange(40, 80);
        first = 40;
        count = 41;
    }

    const QString windowReport = dir.filePath("window." + suffix);
    QCOMPARE(win.report(windowReport), "Report written to " + QDir::toNativeSeparators(windowReport));
    // The command line's report of the same rows, cut out by hand into a file of the same name.
    QVERIFY(QDir(dir.path()).mkdir("cut"));
    const QString cut = dir.filePath("cut/day.csv");
    writeDayRows(cut, first, count);
    const QString cliReport = dir.filePath("cli." + suffix);
    // Starts at a value other than 0, so that success has to be reported by the run itself.
    int code = -1;
    cli({"report", cut, "-o", cliReport}, &code);
    QCOMPARE(code, 0);

    const QByteArray fromWindow = readFile(windowReport);
    // Keeps two missing or nearly empty files from passing as equal.
    QVERIFY(fromWindow.size() > 1000);
    // The PDF alone has its date taken out; PNG and SVG have to match byte for byte.
    if (suffix == "pdf")
        QCOMPARE(withoutCreationDate(fromWindow), withoutCreationDate(readFile(cliReport)));
    else
        QCOMPARE(fromWindow, readFile(cliReport));
}

void StatisticsPanelTest::reportRefusesWhatItCannotWrite()
{
    QTemporaryDir dir;
    Window win;
    int asked = 0;
    // Counts how often a file name is asked for. With no samples the refusal must come before the
    // dialog. The count covers just this first part, since report() installs a stub of its own.
    win.w.dialogs.reportFileName = [&](QWidget *, const QString &, const QString &) {
        ++asked;
        return dir.filePath("empty.pdf");
    };
    win.button("p2_ReportButton")->click();
    QCOMPARE(win.status(), QString("There are no samples to report."));
    QCOMPARE(asked, 0);

    const QString path = dir.filePath("day.csv");
    writeDayRows(path, 0, 144);
    win.open(path);
    // A name without a suffix becomes a PDF; another suffix is refused rather than guessed at.
    QCOMPARE(win.report(dir.filePath("plain")),
             "Report written to " + QDir::toNativeSeparators(dir.filePath("plain.pdf")));
    QVERIFY(readFile(dir.filePath("plain.pdf")).startsWith("%PDF"));
    // The suffix check comes before any writing, which the missing file confirms.
    QCOMPARE(win.report(dir.filePath("notes.txt")),
             "No report written: " + dir.filePath("notes.txt") + " is not a .pdf, .png or .svg file.");
    QVERIFY(!QFile::exists(dir.filePath("notes.txt")));
    // A folder that is not there: said so, and nothing is left behind.
    const QString failed = win.report(dir.filePath("gone/day.pdf"));
    // Only the beginning is compared, so whatever reason follows the path is left open.
    QVERIFY2(failed.startsWith("No report written: cannot write " + dir.filePath("gone/day.pdf")), qPrintable(failed));
    QVERIFY(!QFile::exists(dir.filePath("gone")));
    // Nothing is asked when the chart shows no sample.
    win.graph()->zoomToXRange(200, 300);
    // The rows end at x = 143, so a view from 200 to 300 holds none. Data is loaded this time, and
    // the message differs from the one for an empty window.
    QCOMPARE(win.report(dir.filePath("nothing.pdf")), QString("No report written: the graph shows no samples."));
    QVERIFY(!QFile::exists(dir.filePath("nothing.pdf")));
}

void StatisticsPanelTest::reportOnTheBackgroundThread()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("day.csv");
    writeDayRows(path, 0, 144);
    const QString sync = dir.filePath("sync.svg");
    const QString threaded = dir.filePath("threaded.svg");
    {
        // The first window works without the background thread and is gone before the second is
        // built; its SVG is the reference.
        Window win;
        win.open(path);
        win.report(sync);
    }
    Window win;
    // Started before the file is opened, so that the statistics as well as the report can be made
    // on the thread. settleSummaries() is what waits for them.
    win.w.startBackgroundThread();
    win.open(path);
    win.showStatistics();
    QCOMPARE(win.panel()->caption(), QString("All data"));
    win.w.dialogs.reportFileName = [threaded](QWidget *, const QString &, const QString &) { return threaded; };
    win.button("p2_ReportButton")->click();
    win.settleSummaries();
    QCOMPARE(win.status(), "Report written to " + QDir::toNativeSeparators(threaded));
    QCOMPARE(readFile(threaded), readFile(sync));
}

void StatisticsPanelTest::printTheReport()
{
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    // Without the tool the whole test is skipped, including the parts that do not read the PDF.
    if (pdftotext.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QTemporaryDir dir;
    Window win;
    // The print dialog answered here: printed into a PDF file, or cancelled.
    QString printedTo;
    bool accept = true;
    int asked = 0;
    // The stub refers to printedTo, accept and asked, so changing them later in the test steers
    // the next print. It sets the output file even when it then answers with a cancel.
    win.w.dialogs.print = [&](QWidget *, QPrinter &printer) {
        ++asked;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printedTo);
        return accept;
    };
    QPushButton *print = win.button("p2_PrintButton");
    QCOMPARE(print->text(), QString("Print…"));
    print->click();
    QCOMPARE(win.status(), QString("There are no samples to print."));
    QCOMPARE(asked, 0);

    const QString path = dir.filePath("day.csv");
    writeDayRows(path, 0, 144);
    win.open(path);
    printedTo = dir.filePath("printed.pdf");
    print->click();
    win.settleSummaries();
    QCOMPARE(asked, 1);
    QCOMPARE(win.status(), "Report printed on " + QDir::toNativeSeparators(printedTo));
    QVERIFY(readFile(printedTo).startsWith("%PDF"));
    QProcess text;
    text.start(pdftotext, {"-layout", printedTo, "-"});
    // Also false when the program cannot be started, so the exit code below is that of a finished
    // run.
    QVERIFY(text.waitForFinished(30000));
    QCOMPARE(text.exitCode(), 0);
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    for (const char *line : {"ColdRoom", "Recording report", "144 rows", "Mean kinetic temperature", "Excursions"})
        QVERIFY2(printed.contains(line), qPrintable(QString(line) + " not in:\n" + printed));

    // Cancelled: nothing printed, nothing said.
    accept = false;
    printedTo = dir.filePath("cancelled.pdf");
    // A known text is put into the status bar first; if it is still there after the cancel,
    // nothing was announced.
    win.w.showNotice("Opened");
    print->click();
    win.settleSummaries();
    QCOMPARE(asked, 2);
    QCOMPARE(win.status(), QString("Opened"));
    QVERIFY(!QFile::exists(printedTo));

    // Nothing to print when the graph shows no sample: the dialog is not asked.
    win.graph()->zoomToXRange(200, 300);
    print->click();
    QCOMPARE(win.status(), QString("Nothing printed: the graph shows no samples."));
    // Still two: the refusal came before the dialog.
    QCOMPARE(asked, 2);
}

void StatisticsPanelTest::copyTheChart()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("day.csv");
    writeDayRows(path, 0, 144);
    Window win;
    win.open(path);
    PlotterWidget *graph = win.graph();
    graph->resize(640, 420);
    graph->zoomToXRange(40, 80);
    // Emptied first, so an image found afterwards can only come from the key press.
    QGuiApplication::clipboard()->clear();

    QTest::keyClick(graph, Qt::Key_C, Qt::ControlModifier);
    const QImage copied = QGuiApplication::clipboard()->image();
    QCOMPARE(copied.size(), QSize(640, 420));
    // The copy is compared with the graph's own image, so it has the zoomed view and the size set
    // above.
    QCOMPARE(copied, graph->image().toImage());
    QCOMPARE(graph->currentZoomLevel(), 1); // copying leaves the view alone

    sendMouse(*graph, QEvent::MouseButtonRelease, Qt::RightButton, {300, 200});
    // The zoom made by zoomToXRange() counts as one level, and one right-click takes it back.
    QCOMPARE(graph->currentZoomLevel(), 0);
}

void StatisticsPanelTest::hiddenPanelLeavesTheGraphPaneAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("day.csv");
    writeDayRows(path, 0, 144);
    Window win;
    invoke(win.w, "on_p1_SpreadSheetButton_clicked"); // the table alone
    // Shown for real, as the heights compared at the end come from the laid-out splitter.
    win.w.show();
    win.open(path);
    QSplitter *pane = child<QSplitter>(win.w, "splitter");
    QVERIFY(win.panel()->isHidden());
    QVERIFY(win.panel()->caption().isEmpty()); // nothing was summarised for it

    // The panel comes with its pane, and goes without taking the chart's room for good.
    win.button("p2_StatisticsButton")->click();
    win.settleSummaries();
    // Asking for the statistics from the table view has to bring the graph pane along, because the
    // panel lives inside it.
    QVERIFY(child<QPushButton>(win.w, "p2_GraphButton")->isChecked());
    QVERIFY(!pane->isHidden());
    QVERIFY(!win.panel()->isHidden());
    QCOMPARE(win.panel()->caption(), QString("All data"));
    win.button("p2_StatisticsButton")->click();
    QCoreApplication::processEvents();
    QVERIFY(win.panel()->isHidden());
    // With the panel hidden the chart fills the splitter from top to bottom again.
    QCOMPARE(win.graph()->height(), pane->height());
    win.w.hide();
}

void StatisticsPanelTest::excursionKeepsItsNumberWhenZoomed()
{
    // Seven warm spells of 20 minutes above 25 °C, an hour and 40 minutes apart.
    QVector<float> temperatures;
    // Rows 4 and 5 of each ten are warm, so spell k counted from 0 covers rows 10k + 4 and 10k +
    // 5. The third is rows 24 and 25, which hold until row 26: 16:00 to 16:20.
    for (int i = 0; i < 70; ++i)
        temperatures << (i % 10 == 4 || i % 10 == 5 ? 30.0f : 20.0f);
    QTemporaryDir dir;
    const QString path = dir.filePath("spells.csv");
    writeFile(path, recordingFile(temperatures, QVector<float>(70, 50.0f)));
    Window win;
    win.open(path);
    win.showStatistics();
    StatisticsPanel *panel = win.panel();
    QVERIFY(panel->shownLines().contains("  excursions: 7"));
    const QString third = Start.addSecs(600 * 24).toString("yyyy-MM-dd hh:mm:ss");
    QVERIFY(panel->shownLines().contains("    3: above from " + third + " to "
                                         + Start.addSecs(600 * 26).toString("yyyy-MM-dd hh:mm:ss")
                                         + " (00:20:00), max 30.00"));

    // Shown in the chart, it is still the third of seven, and so are its neighbours' numbers.
    emit panel->excursionClicked(0, 2);
    win.settleSummaries();
    QCOMPARE(panel->caption(), QString("Visible range"));
    QStringList listed;
    for (const QString &line : panel->shownLines()) {
        // In a zoomed view the number reads "3 of 7"; cutting at the first colon leaves just that.
        // The neighbours may or may not be in view, but the first spell, at rows 4 and 5, must not
        // be.
        if (line.startsWith("    ") && line.contains(" of 7: "))
            listed << line.trimmed().section(':', 0, 0);
    }
    QVERIFY2(listed.contains("3 of 7"), qPrintable(listed.join(", ")));
    QVERIFY(!listed.contains("1 of 7"));
    QVERIFY(panel->shownLines().contains("    3 of 7: above from " + third + " to "
                                         + Start.addSecs(600 * 26).toString("yyyy-MM-dd hh:mm:ss")
                                         + " (00:20:00), max 30.00"));
}

// Provides the QApplication that widgets need. The test functions defined after it belong to the
// same class and are run like the others, as the list of slots comes from the class declaration.
QTEST_MAIN(StatisticsPanelTest)
#include "tst_statisticspanel.moc"

void StatisticsPanelTest::verdictsAsStatsJudges_data()
{
    // The breach is the warm stretch writeFridgeDay() puts into rows 70 to 79.
    QTest::addColumn<bool>("breach");
    QTest::newRow("fail") << true;
    QTest::newRow("pass") << false;
}

void StatisticsPanelTest::verdictsAsStatsJudges()
{
    QFETCH(bool, breach);
    QTemporaryDir dir;
    const QString path = dir.filePath("fridge.csv");
    writeFridgeDay(path, breach);
    Window win;
    win.open(path);
    win.showStatistics();
    win.w.show();
    StatisticsPanel *panel = win.panel();
    // Taken before a profile is chosen: without one the panel starts with the channels and shows
    // no verdict.
    QCOMPARE(panel->shownLines().first(), QString("temperature [°C]"));
    chooseProfile(panel, "refrigerator");
    win.settleSummaries();

    // The verdict above the channels, its rules beneath, as the command line prints them.
    const QStringList expected = statsProfileLines(cli({"stats", path, "--profile", "refrigerator"}));
    // One verdict and two rules. The fixed number also keeps an empty output from matching.
    QCOMPARE(expected.size(), 3);
    QCOMPARE(panel->shownLines().mid(0, 3), expected);
    QCOMPARE(panel->shownLines().at(3), QString("temperature [°C]"));
    const QJsonObject judged =
        QJsonDocument::fromJson(cli({"stats", path, "--json", "--profile", "refrigerator"})).array().at(0).toObject();
    const QJsonObject profile = judged.value("profiles").toArray().at(0).toObject();
    QCOMPARE(profile.value("name").toString(), QString("refrigerator"));
    QCOMPARE(profile.value("verdict").toString(), breach ? QString("fail") : QString("pass"));
    QCOMPARE(expected.first(), "profile refrigerator: " + profile.value("verdict").toString());
    QCOMPARE(panel->verdictColor(0), breach ? QColor(200, 0, 0) : QColor(0, 128, 0));
    // The rest follows the failed rule to its place in the chart, and a recording that passes has
    // none.
    if (!breach) {
        win.w.hide();
        return;
    }

    // The breached rule (above 8 °C for an hour) names the moment the hour was reached; a click
    // zooms the chart to it.
    const QJsonObject rule = profile.value("rules").toArray().at(0).toObject();
    QCOMPARE(rule.value("verdict").toString(), QString("fail"));
    const QDateTime breachedAt = QDateTime::fromString(rule.value("firstBreach").toString(), Qt::ISODate);
    QVERIFY2(breachedAt.isValid(), qPrintable(rule.value("firstBreach").toString()));
    // The temperature rises at row 70, 23:40. The hour is full at 00:40, which is 760 minutes
    // after Start and so row 76.
    const double breachRow = Start.secsTo(breachedAt) / 600.0;
    QVERIFY2(breachRow > 70 && breachRow < 80, qPrintable(QString::number(breachRow)));
    QTreeWidget *tree = child<QTreeWidget>(win.w, "statisticsTree");
    QTreeWidgetItem *item = panel->ruleItem(0, 0);
    QVERIFY(item);
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    win.settleSummaries();
    PlotterWidget *graph = win.graph();
    QCOMPARE(graph->currentZoomLevel(), 1);
    const AxisRange &range = graph->currentRange(false);
    // The view has to reach from before the rise to past the breach, and not merely show the
    // moment the hour was full. The bound of 100 makes sure it was narrowed to the event.
    QVERIFY2(range.xMin < 70 && range.xMax > breachRow && range.xMax < 100,
             qPrintable(QString("%1 … %2").arg(range.xMin).arg(range.xMax)));
    QCOMPARE(panel->caption(), QString("Visible range"));
    // A rule that held asks for nothing.
    const int level = graph->currentZoomLevel();
    QTreeWidgetItem *held = panel->ruleItem(0, 1);
    QVERIFY(held);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(held).center());
    win.settleSummaries();
    QCOMPARE(graph->currentZoomLevel(), level);
    win.w.hide();
}

void StatisticsPanelTest::profilesFromAFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("fridge.csv");
    writeFridgeDay(path, false);
    const QString rules = dir.filePath("cold.json");
    // With no minimum duration and a limit of 5 °C, the ordinary swing up to 5.5 °C already breaks
    // this rule, while the refrigerator profile passes the same day.
    writeFile(rules, R"({"name": "cold", "rules": [{"kind": "single", "comparison": ">", "limit": 5, "minutes": 0}]})");
    const QString broken = dir.filePath("broken.json");
    // Well-formed JSON, but its rule lacks the "comparison" and "limit" that the other file has,
    // so it tests the check of the content and not the parser.
    writeFile(broken, R"({"name": "cold", "rules": [{"kind": "single", "limt": 5}]})");
    Window win;
    win.showStatistics();
    StatisticsPanel *panel = win.panel();
    // Without samples there is nothing to pass or fail.
    chooseProfile(panel, "refrigerator");
    win.settleSummaries();
    QCOMPARE(panel->caption(), QString("No data"));
    QVERIFY(panel->shownLines().filter("profile").isEmpty());
    // The second choice takes the first one back, so the file is opened with no profile chosen.
    chooseProfile(panel, "refrigerator");
    win.open(path);

    // Not a profile file: said in the status bar, nothing judged.
    QStringList asked;
    // Opening a recording and choosing a profile file share this stub. The caption recorded here
    // shows which of the two dialogs was asked for.
    win.w.dialogs.openFileName = [&](QWidget *, const QString &caption, const QString &) {
        asked << caption;
        return broken;
    };
    chooseProfile(panel, "From file…");
    win.settleSummaries();
    QCOMPARE(asked, QStringList{"Profiles"});
    QVERIFY2(
        win.status().startsWith("No profiles read: " + QDir::toNativeSeparators(broken) + " is not a profile file: "),
        qPrintable(win.status()));
    QCOMPARE(panel->shownLines().first(), QString("temperature [°C]"));

    // A file's profile joins the built-ins, chosen, in the order the command line takes them.
    win.w.dialogs.openFileName = [&](QWidget *, const QString &, const QString &) { return rules; };
    // The file's profile is chosen first and the built-in second, yet the refrigerator is expected
    // on top: the order follows the menu and not the clicks.
    chooseProfile(panel, "From file…");
    chooseProfile(panel, "refrigerator");
    win.settleSummaries();
    const QStringList expected =
        statsProfileLines(cli({"stats", path, "--profile", "refrigerator", "--profile", rules}));
    // Three lines for the refrigerator with its two rules, and two for "cold" with its one.
    QCOMPARE(expected.size(), 5);
    QCOMPARE(panel->shownLines().mid(0, 5), expected);
    QVERIFY(expected.contains("profile cold: fail"));

    // Unchosen, the verdicts go.
    chooseProfile(panel, "refrigerator");
    // The menu entry of a profile from a file carries the file's name in parentheses, while the
    // verdict line has the profile's name alone.
    chooseProfile(panel, "cold (cold.json)");
    win.settleSummaries();
    QCOMPARE(panel->shownLines().first(), QString("temperature [°C]"));
}

void StatisticsPanelTest::reportCarriesTheVerdict()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("fridge.csv");
    writeFridgeDay(path, true);
    Window win;
    win.open(path);
    win.showStatistics();
    chooseProfile(win.panel(), "refrigerator");
    win.settleSummaries();

    // The window's report is the command line's with the same profile, verdict box and all.
    const QString windowReport = dir.filePath("window.svg");
    QCOMPARE(win.report(windowReport), "Report written to " + QDir::toNativeSeparators(windowReport));
    const QString cliReport = dir.filePath("cli.svg");
    int code = -1;
    cli({"report", path, "--profile", "refrigerator", "-o", cliReport}, &code);
    QCOMPARE(code, 0);
    const QByteArray svg = readFile(windowReport);
    // Equality alone would also hold if both reports left the verdict out, so its words are looked
    // for as well.
    QCOMPARE(svg, readFile(cliReport));
    QVERIFY(svg.contains("refrigerator"));
    QVERIFY(svg.contains("FAIL"));
    // The counter-check: the same recording reported without a profile does not mention it, so the
    // name found above came from the verdict.
    cli({"report", path, "-o", dir.filePath("plain.svg")}, &code);
    QVERIFY(!readFile(dir.filePath("plain.svg")).contains("refrigerator"));

    // Printed, the page carries it as well.
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    // The comparison of the SVG files is done by now; without the tool just the printed page goes
    // unchecked, and the test is reported as skipped.
    if (pdftotext.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    const QString printedTo = dir.filePath("printed.pdf");
    win.w.dialogs.print = [&](QWidget *, QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printedTo);
        return true;
    };
    win.button("p2_PrintButton")->click();
    win.settleSummaries();
    QCOMPARE(win.status(), "Report printed on " + QDir::toNativeSeparators(printedTo));
    QProcess text;
    text.start(pdftotext, {"-layout", printedTo, "-"});
    QVERIFY(text.waitForFinished(30000));
    // -layout keeps columns apart with runs of blanks; simplified() makes them single, so words
    // next to each other on the page can be found as one phrase.
    const QString printed = QString::fromUtf8(text.readAllStandardOutput()).simplified();
    // The time is the moment the hour above the limit was full: 23:40 plus 60 minutes, on the next
    // day.
    for (const char *line : {"FAIL its", "FAIL refrigerator", "breached 2024-03-02 00:40:00"})
        QVERIFY2(printed.contains(QString::fromUtf8(line)), qPrintable(QString(line) + " not in:\n" + printed));
}

// The record of review is listed last and stays through a refresh of the statistics (every live
// sample makes one); an excursion's right-click offers "Acknowledge…" only while signing is.
void StatisticsPanelTest::recordOfReviewOutlivesARefresh()
{
    // A bare panel is enough here: the statistics and the record are handed to it directly, with
    // no window, file or background job.
    StatisticsPanel panel;
    StatisticsPanel::Channel channel;
    channel.title = QStringLiteral("temperature [°C]");
    channel.lines = {{QStringLiteral("excursions"), QStringLiteral("1"), -1}};
    channel.excursions = {QStringLiteral("above from 2026-03-01 08:20:00 to 2026-03-01 08:40:00")};
    panel.showStatistics(QStringLiteral("All data"), QString(), {channel});
    // The second list goes with the first line by line and marks the entry to be shown in red:
    // here the clock, not the approval.
    panel.showRecord({QStringLiteral("Approved by someone"), QStringLiteral("The logger's clock was 2 min behind")},
                     {false, true});
    // The same statistics again are the refresh. The record is not passed a second time, so the
    // panel has to keep it by itself.
    panel.showStatistics(QStringLiteral("All data"), QString(), {channel});
    const QStringList lines = panel.shownLines();
    QCOMPARE(lines.mid(lines.size() - 3),
             (QStringList{"record of review", "  Approved by someone", "  The logger's clock was 2 min behind"}));
    auto *tree = panel.findChild<QTreeWidget *>(QStringLiteral("statisticsTree"));
    QTreeWidgetItem *record = tree->topLevelItem(tree->topLevelItemCount() - 1);
    QCOMPARE(record->child(1)->foreground(0).color(), QColor(200, 0, 0));
    // An empty record takes its heading away too: three lines fewer, not two.
    panel.showRecord({});
    QCOMPARE(panel.shownLines().size(), lines.size() - 3);

    QTreeWidgetItem *excursion = panel.excursionItem(0, 0);
    QVERIFY(excursion);
    // No menu at all comes back while signing is unavailable, not one with a disabled entry.
    QVERIFY(!panel.excursionMenu(excursion));
    panel.setSigningAvailable(true);
    // The caller owns the menu. Declared after the panel, it is destroyed before it.
    std::unique_ptr<QMenu> menu(panel.excursionMenu(excursion));
    QVERIFY(menu);
    // The first top-level item is the channel, which cannot be acknowledged even with signing
    // available.
    QVERIFY(!panel.excursionMenu(tree->topLevelItem(0)));
    QSignalSpy wanted(&panel, &StatisticsPanel::acknowledgeWanted);
    // The action is triggered without opening the menu, which would block. The signal has to carry
    // the excursion's place, channel 0 and excursion 0, both counted from 0.
    menu->findChild<QAction *>(QStringLiteral("acknowledgeExcursion"))->trigger();
    QCOMPARE(wanted.size(), 1);
    QCOMPARE(wanted.at(0), (QVariantList{0, 0}));
}
