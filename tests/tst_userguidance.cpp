// What the window does so that a user neither loses samples unasked nor presses buttons that
// silently do nothing: the unsaved-data question, the permission notice, the no-logger hints,
// keyboard shortcuts, the live value fields, the window's size and the saved file's suffix.
#include <QtTest>

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolTip>

#include "app/livefieldwidth.h"
#include "app/savepath.h"
#include "data/datafile.h"
#include "demorecording.h"
#include "device/bkhid.h"
#include "testfiles.h"
#include "windowharness.h"

namespace {

const QDateTime Now(QDate(2024, 3, 1), QTime(12, 0, 0));

// The dialogs of one window, answered from a script and recorded in order: the titles of message
// boxes and the captions of file dialogs.
struct Script
{
    // Cancel is the default, so a test that sets no answer sees the action stopped and the samples
    // kept.
    QMessageBox::StandardButton unsavedAnswer = QMessageBox::Cancel;
    QMessageBox::StandardButton otherAnswer = QMessageBox::Ok;
    // The open dialog returns this path too, so a test can open the very file it saved before.
    QString savePath; // empty: the save dialog is cancelled
    QStringList asked;
    QStringList texts;

    // The callbacks keep a pointer to this object, so it must not be copied or moved to another
    // place once attached.
    void attach(MainWindow &w)
    {
        w.dialogs.message = [this](QWidget *, QMessageBox::Icon, const QString &title, const QString &text,
                                   QMessageBox::StandardButtons) {
            asked << title;
            texts << text;
            // Only the unsaved-data question has its own answer. Every other message box, the
            // configuration question among them, gets the general one.
            return title == "Unsaved Data" ? unsavedAnswer : otherAnswer;
        };
        w.dialogs.saveFileName = [this](QWidget *, const QString &caption, const QString &) {
            asked << caption;
            return savePath;
        };
        w.dialogs.openFileName = [this](QWidget *, const QString &caption, const QString &) {
            asked << caption;
            return savePath;
        };
    }
};

// The text a tool tip shows for `widget` when the mouse rests on it.
QString toolTipShown(QWidget *widget)
{
    QToolTip::hideText();
    // The event is sent directly and handled before sendEvent returns, so the test need not wait
    // for the hover delay.
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), widget->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(widget, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// A connected window with a whole recording downloaded and not saved.
struct Downloaded
{
    // Members are built in this order and destroyed in reverse: the simulated bus exists before
    // the window and outlasts it, and the access helper needs the window it refers to.
    LoggerFixture bus;
    // Points at the logger that the bus hands out by reference; tests use it to load a further
    // recording.
    SimulatedLogger *logger = nullptr;
    MainWindow w;
    MainWindowTestAccess a{w};
    Script script;

    Downloaded()
    {
        logger = &bus.plugWithRecording(1, Now, 1);
        // Attached before the first tick, so that no real dialog can open and block the test.
        script.attach(w);
        // The first tick connects the logger, the button then starts the download, and the ticks
        // in the loop carry it to its end.
        invoke(w, "checkUSBdevice");
        invoke(w, "on_readDevicePushButton_clicked");
        // Bounded, so a stalled download ends in a failed check instead of a hanging test. The
        // tests that depend on a full recording check the sample count themselves.
        for (int tick = 0; tick < 100 && a.downloadPending(); ++tick)
            invoke(w, "checkUSBdevice");
    }
};

// A fake /sys/class/hidraw and /dev with one of our loggers whose node this user may not open.
struct DeniedLogger
{
    QTemporaryDir dir;
    QString sysfs() const { return dir.filePath("sys"); }
    QString node() const { return dir.filePath("dev/hidraw3"); }

    // Can be called again after unplug, since mkpath accepts folders that already exist. A failed
    // QVERIFY in here leaves only this method, while the test is still marked as failed.
    void plug()
    {
        QDir().mkpath(sysfs() + "/hidraw3/device");
        QDir().mkpath(dir.filePath("dev"));
        QFile uevent(sysfs() + "/hidraw3/device/uevent");
        QVERIFY(uevent.open(QIODevice::WriteOnly));
        // The kernel's form of this entry: bus, vendor and product in hexadecimal, separated by
        // colons.
        uevent.write("HID_ID=0003:00002058:00002012\n");
        // The local variable hides the method of the same name already in its own initializer,
        // hence the explicit this.
        QFile node(this->node());
        // Opening for writing creates the empty file. That is enough, as the access check set in
        // attach looks only at whether the node exists.
        QVERIFY(node.open(QIODevice::WriteOnly));
    }
    // Both traces go: the sysfs entry by which the logger is found, and the node, whose absence
    // turns the access check from Denied to Missing.
    void unplug()
    {
        QDir(sysfs() + "/hidraw3").removeRecursively();
        QFile::remove(node());
    }
    // The list is captured by reference, so it must outlive the window's use of the warner. The
    // tests declare it before the window.
    void attach(MainWindow &w, QList<QByteArray> &lines)
    {
        w.permissionWarner =
            PermissionWarner(sysfs(), dir.filePath("dev"), [&lines](const QByteArray &line) { lines << line; });
        // Denial is simulated instead of set through file permissions, which would not stop a test
        // run as root.
        w.permissionWarner.setAccessCheck(
            [](const QString &path) { return QFile::exists(path) ? NodeAccess::Denied : NodeAccess::Missing; });
    }
};

} // namespace

class UserGuidanceTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init and cleanup around each test function and, for table-driven ones, around
    // each row, so no row inherits these objects from the one before.
    void init()
    {
        // The time is pinned before the test body builds its window, and cleanup lets go of both
        // objects in reverse order.
        pinned = std::make_unique<PinnedWindowTime>(Now);
        quiet = std::make_unique<DebugCapture>(); // the workflows' diagnostics are not looked at here
    }
    void cleanup()
    {
        QToolTip::hideText();
        quiet.reset();
        pinned.reset();
    }

    void unsavedDownloadBeforeConfigure_data();
    void unsavedDownloadBeforeConfigure();
    void unsavedDownloadBeforeOpen_data();
    void unsavedDownloadBeforeOpen();
    void savedOrOpenedDataConfiguresWithoutQuestion();
    void closingWithUnsavedData_data();
    void closingWithUnsavedData();
    void liveSamplesCountAsUnsaved();
    void permissionProblemIsToldOncePerPlug();
    void withoutLoggerButtonsSayWhy();
    void shortcutsPressEnabledButtons();
    void liveFieldsShowTheWholeValue();
    void windowFitsALaptopScreen();
    void csvSuffix_data();
    void csvSuffix();
    void saveAppendsCsvSuffix();

private:
    std::unique_ptr<PinnedWindowTime> pinned;
    std::unique_ptr<DebugCapture> quiet;
};

void UserGuidanceTest::unsavedDownloadBeforeConfigure_data()
{
    // The button travels as a plain int, which Qt Test can store without registering a type, and
    // is cast back in the test.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saveDialogCancelled");
    // The complete list of dialogs in order, so a question too many fails the row just as a
    // missing one does.
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<bool>("configured");
    QTest::newRow("save") << int(QMessageBox::Save) << false
                          << QStringList{"Unsaved Data", "Save File", "Configuration"} << true;
    // Backing out of the file dialog counts as cancelling the whole action: nothing is configured
    // and the samples stay.
    QTest::newRow("save, file dialog cancelled")
        << int(QMessageBox::Save) << true << QStringList{"Unsaved Data", "Save File"} << false;
    QTest::newRow("discard") << int(QMessageBox::Discard) << false << QStringList{"Unsaved Data", "Configuration"}
                             << true;
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << false << QStringList{"Unsaved Data"} << false;
}

void UserGuidanceTest::unsavedDownloadBeforeConfigure()
{
    QFETCH(int, answer);
    QFETCH(bool, saveDialogCancelled);
    QFETCH(QStringList, asked);
    QFETCH(bool, configured);
    QTemporaryDir dir;
    Downloaded d;
    const int samples = d.a.loggedData().size();
    // Proves that the download took place; with an empty data set the checks on kept samples would
    // pass without meaning.
    QVERIFY(samples > 100);
    d.script.unsavedAnswer = QMessageBox::StandardButton(answer);
    d.script.savePath = saveDialogCancelled ? QString() : dir.filePath("kept.csv");
    // Forgets the traffic of the download, so that exchanges found later can only come from the
    // configure button.
    d.bus.clearLog();

    invoke(d.w, "on_configureDevicePushButton_clicked");

    QCOMPARE(d.script.asked, asked);
    QCOMPARE(d.script.texts.first(), QString("The logged data have not been saved. Save them first?"));
    if (answer == QMessageBox::Save && !saveDialogCancelled) {
        // The file holds every downloaded sample: 17 lines before the samples.
        const QByteArray file = readFile(dir.filePath("kept.csv"));
        // Each line ends in one CR LF pair, so 200 samples would give 217 of them.
        QCOMPARE(file.count("\r\n"), 17 + samples);
    }
    if (configured) {
        QVERIFY(!d.bus.exchanges().isEmpty());
        QCOMPARE(d.a.loggedData().size(), 0); // the erased logger had nothing left to download
    } else {
        QVERIFY(d.bus.exchanges().isEmpty()); // the logger was not touched
        QCOMPARE(d.a.loggedData().size(), samples);
    }
}

void UserGuidanceTest::unsavedDownloadBeforeOpen_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saveDialogCancelled");
    QTest::addColumn<QStringList>("asked");
    // True where the action stops before a file is chosen, so the download must still be in the
    // window.
    QTest::addColumn<bool>("kept");
    // The file chosen is refused (another model's), which empties the views.
    QTest::newRow("save") << int(QMessageBox::Save) << false
                          << QStringList{"Unsaved Data", "Save File", "Load File", "Tervolan Logger"} << false;
    QTest::newRow("save, file dialog cancelled")
        << int(QMessageBox::Save) << true << QStringList{"Unsaved Data", "Save File"} << true;
    QTest::newRow("discard") << int(QMessageBox::Discard) << false
                             << QStringList{"Unsaved Data", "Load File", "Tervolan Logger"} << false;
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << false << QStringList{"Unsaved Data"} << true;
}

void UserGuidanceTest::unsavedDownloadBeforeOpen()
{
    QFETCH(int, answer);
    QFETCH(bool, saveDialogCancelled);
    QFETCH(QStringList, asked);
    QFETCH(bool, kept);
    QTemporaryDir dir;
    const QString otherModel = dir.filePath("other.csv");
    {
        // The inner block closes the file at its end, so its contents are written out before the
        // window reads it.
        QFile file(otherModel);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(writeDataFile(3, Configuration(), {Now}, {20.0f}, {50.0f}, {9.0f}));
    }
    Downloaded d;
    const int samples = d.a.loggedData().size();
    QVERIFY(samples > 100);
    d.script.unsavedAnswer = QMessageBox::StandardButton(answer);
    d.script.savePath = saveDialogCancelled ? QString() : dir.filePath("kept.csv");
    // Replaces the scripted open dialog, which would return the save path, by one that offers the
    // other model's file.
    d.w.dialogs.openFileName = [&](QWidget *, const QString &caption, const QString &) {
        d.script.asked << caption;
        return otherModel;
    };

    invoke(d.w, "on_p2_OpenButton_clicked");

    QCOMPARE(d.script.asked, asked);
    // Once a file has been chosen the old samples are gone even though that file is refused;
    // before that point all of them remain.
    QCOMPARE(d.a.loggedData().size(), kept ? samples : 0);
    // The save comes before the views are emptied, so the file must hold the whole download.
    if (answer == QMessageBox::Save && !saveDialogCancelled)
        QCOMPARE(readFile(dir.filePath("kept.csv")).count("\r\n"), 17 + samples);
}

void UserGuidanceTest::savedOrOpenedDataConfiguresWithoutQuestion()
{
    QTemporaryDir dir;
    Downloaded d;
    d.script.savePath = dir.filePath("saved.csv");
    invoke(d.w, "on_p2_SaveButton_clicked");
    invoke(d.w, "on_configureDevicePushButton_clicked");
    // Saving alone settles the matter: configuring goes straight to its own question, with no
    // unsaved-data question before it.
    QCOMPARE(d.script.asked, QStringList({"Save File", "Configuration"}));

    // Another download, then a file opened over it: what is on screen is the file, saved already.
    DemoRecording::load(*d.logger, Now, 1);
    invoke(d.w, "on_readDevicePushButton_clicked");
    for (int tick = 0; tick < 100 && d.a.downloadPending(); ++tick)
        invoke(d.w, "checkUSBdevice");
    QVERIFY(d.a.loggedData().size() > 100);
    // Starts a new record, so the last comparison covers only the second half of the test.
    d.script.asked.clear();
    // The second download is unsaved when the open button is pressed, so the question comes once
    // here and is answered by dropping the samples.
    d.script.unsavedAnswer = QMessageBox::Discard;
    // The scripted dialog returns the path saved above, so the file opened is the first download,
    // again with more than 100 samples.
    invoke(d.w, "on_p2_OpenButton_clicked");
    QVERIFY(d.a.loggedData().size() > 100);
    // Stops at the configuration question. Only what is asked before it matters here, and the
    // logger is left alone.
    d.script.otherAnswer = QMessageBox::Cancel;
    invoke(d.w, "on_configureDevicePushButton_clicked");
    // The unsaved-data question stands ahead of the load dialog and not again ahead of the
    // configuration: opened data count as saved.
    QCOMPARE(d.script.asked, QStringList({"Unsaved Data", "Load File", "Configuration"}));
}

void UserGuidanceTest::closingWithUnsavedData_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    // Whether a file appears. The path is set for every row, so a missing file shows that no save
    // was made, not that no name was given.
    QTest::addColumn<bool>("written");
    QTest::newRow("save") << int(QMessageBox::Save) << true << true;
    QTest::newRow("discard") << int(QMessageBox::Discard) << true << false;
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << false << false;
}

void UserGuidanceTest::closingWithUnsavedData()
{
    QFETCH(int, answer);
    QFETCH(bool, closes);
    QFETCH(bool, written);
    QTemporaryDir dir;
    Downloaded d;
    const int samples = d.a.loggedData().size();
    d.script.unsavedAnswer = QMessageBox::StandardButton(answer);
    d.script.savePath = dir.filePath("onclose.csv");
    d.w.show();

    // close() returns false when the window refuses the close event, which is what the cancel
    // answer must lead to.
    QCOMPARE(d.w.close(), closes);
    QCOMPARE(d.script.asked.first(), QString("Unsaved Data"));
    QCOMPARE(QFile::exists(d.script.savePath), written);
    // Closing does not empty the data set, whichever answer is given.
    QCOMPARE(d.a.loggedData().size(), samples);

    if (!closes) {
        // Saved now, so the next close asks nothing.
        invoke(d.w, "on_p2_SaveButton_clicked");
        d.script.asked.clear();
        QVERIFY(d.w.close());
        QVERIFY(d.script.asked.isEmpty());
    }
}

void UserGuidanceTest::liveSamplesCountAsUnsaved()
{
    LoggerFixture bus;
    bus.plug(1);
    MainWindow w;
    Script script;
    script.attach(w);
    w.show();
    invoke(w, "checkUSBdevice");
    QVERIFY(w.close()); // connected, nothing sampled: nothing to ask
    QVERIFY(script.asked.isEmpty());

    // The successful close has hidden the window, so it is shown again before the next attempt.
    w.show();
    invoke(w, "slotUpdateDataFromDevice");
    // The script's default answer is Cancel, so the question both appears and keeps the window
    // open.
    QVERIFY(!w.close());
    QCOMPARE(script.asked, QStringList({"Unsaved Data"}));
}

void UserGuidanceTest::permissionProblemIsToldOncePerPlug()
{
    LoggerFixture bus; // nothing on the simulated bus: opening fails
    DeniedLogger denied;
    QList<QByteArray> lines;
    MainWindow w;
    Script script;
    script.attach(w);
    denied.attach(w, lines);
    w.show();
    QWidget *indicator = child(w, "p2_connectDisplay");

    invoke(w, "checkUSBdevice");
    QVERIFY(script.asked.isEmpty());
    QVERIFY(!toolTipShown(indicator).contains("permission denied"));

    denied.plug();
    // Three ticks with the same blocked node must give one message box, not three.
    for (int tick = 0; tick < 3; ++tick)
        invoke(w, "checkUSBdevice");
    QCOMPARE(script.asked, QStringList({"Tervolan Logger"}));
    QVERIFY(script.texts.first().contains(denied.node() + " cannot be opened (permission denied)"));
    QVERIFY(script.texts.first().contains("udev rule 69-datalogger.rules"));
    QCOMPARE(lines.size(), 1); // the standard-error line as before
    QVERIFY(toolTipShown(indicator).contains(denied.node() + " cannot be opened (permission denied)"));

    // The tick after this removal runs while the node is missing, giving the window the chance to
    // see it go before it returns.
    denied.unplug();
    invoke(w, "checkUSBdevice");
    QVERIFY(!toolTipShown(indicator).contains("permission denied"));

    denied.plug();
    invoke(w, "checkUSBdevice");
    invoke(w, "checkUSBdevice");
    // Both counts run over the whole test: one for each of the two plugs, although the second was
    // also seen by more than one tick.
    QCOMPARE(script.asked.size(), 2);
    QCOMPARE(lines.size(), 2);
}

void UserGuidanceTest::withoutLoggerButtonsSayWhy()
{
    LoggerFixture bus;
    MainWindow w;
    Script script;
    script.attach(w);
    w.show();
    invoke(w, "on_p1_ConfigButton_clicked");
    invoke(w, "checkUSBdevice");
    const QString indicatorTip = "Indicates if the logger is connected (coloured) \nor not connected (greyed).";
    QWidget *indicator = child(w, "p2_connectDisplay");
    // The reason is added below the normal tip, and the last check of this test expects it to
    // vanish once a logger is there.
    QCOMPARE(toolTipShown(indicator), indicatorTip + "\n\nNo logger connected");

    for (const char *name : {"readDevicePushButton", "configureDevicePushButton"}) {
        QToolTip::hideText();
        // click() does nothing on a disabled button, so a tip here also shows that the buttons
        // stay enabled without a logger.
        child<QPushButton>(w, name)->click();
        QVERIFY2(QToolTip::isVisible(), name);
        QCOMPARE(QToolTip::text(), QString("No logger connected"));
    }
    QVERIFY(script.asked.isEmpty());
    // The hint replaces the action: no dialog was opened and nothing was sent on the bus.
    QVERIFY(bus.exchanges().isEmpty());

    bus.plug(2);
    invoke(w, "checkUSBdevice");
    QCOMPARE(toolTipShown(indicator), indicatorTip);
}

void UserGuidanceTest::shortcutsPressEnabledButtons()
{
    QTemporaryDir dir;
    LoggerFixture bus;
    MainWindow w;
    Script script;
    script.attach(w);
    w.show();
    // Shortcuts act only in the active window, so the key presses below would be lost without this
    // wait.
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));

    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(script.asked.isEmpty()); // the home page has no save button to press

    invoke(w, "on_p1_GraphButton_clicked");
    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
    // The script has no path, so both dialogs count as cancelled and no file is read or written.
    QCOMPARE(script.asked, QStringList({"Save File", "Load File"}));

    child(w, "p2_SaveButton")->setEnabled(false);
    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
    // Still the two dialogs from before: a shortcut must not get past a disabled button.
    QCOMPARE(script.asked.size(), 2);

    bus.plugWithRecording(1, Now, 1);
    invoke(w, "checkUSBdevice");
    // Connecting alone starts no download, so the pending one found below must come from F5.
    QVERIFY(!MainWindowTestAccess(w).downloadPending());
    QTest::keyClick(&w, Qt::Key_F5);
    QVERIFY(MainWindowTestAccess(w).downloadPending());

    QCOMPARE(toolTipShown(child(w, "p2_SaveButton")),
             QString("File Save!\nSave a configuration and data to file. (Ctrl+S)"));
    QCOMPARE(toolTipShown(child(w, "p2_OpenButton")),
             QString("File Open!\nLoad a configuration or data from file. (Ctrl+O)"));
    QCOMPARE(toolTipShown(child(w, "readDevicePushButton")),
             QString("Read configuration and data from your logger. (F5)"));
}

void UserGuidanceTest::liveFieldsShowTheWholeValue()
{
    MainWindow w;
    w.resize(1366, 700);
    w.show();
    invoke(w, "on_p1_ConfigButton_clicked");
    for (const char *name :
         {"p2_label_RTTemp", "p2_RTTemp", "p2_label_RTHum", "p2_RTHum", "p2_label_RTDew", "p2_RTDew"})
        child(w, name)->show();
    // Lets the layout settle, so the widths measured below are the final ones.
    QApplication::processEvents();

    // The longest texts test the limit; the ordinary readings added to them have other digits and
    // widths.
    QStringList texts = longestLiveValueTexts();
    texts << "20.98 C"
          << "51.81 %"
          << "-0.05 F";
    for (const char *name : {"p2_RTTemp", "p2_RTHum", "p2_RTDew"}) {
        QLineEdit *field = child<QLineEdit>(w, name);
        // Keeps the fields from being made wide just to pass: the limit is 55 pixels, or the
        // computed width where that is larger.
        QVERIFY(field->width() <= qMax(55, liveFieldWidth(*field))); // still compact
        for (const QString &text : texts) {
            // Unscrolled, the cursor moves by exactly the text's width from its start to its end.
            // The scroll position is worked out when the field paints, from where it was before.
            field->setText("0.00 C");
            // Painting a short text first brings each measured text to the same starting point,
            // whatever the previous one left behind.
            field->grab();
            field->setText(text);
            field->grab();
            // setText leaves the cursor behind the last character, so its centre marks the end of
            // the text.
            const int end = field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
            field->home(false);
            field->grab();
            const int start = field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
            // A scrolled field would give a smaller distance: a text 60 pixels wide seen through
            // 50 pixels cannot show both ends 60 apart.
            QVERIFY2(end - start == field->fontMetrics().horizontalAdvance(text), qPrintable(text));
            QVERIFY2(start >= 0 && end < field->width(), qPrintable(QString("%1: %2..%3 of %4 min %5")
                                                                        .arg(text)
                                                                        .arg(start)
                                                                        .arg(end)
                                                                        .arg(field->width())
                                                                        .arg(liveFieldWidth(*field))));
        }
    }
}

void UserGuidanceTest::windowFitsALaptopScreen()
{
    MainWindow w;
    // Asks for far less than the contents need, so it is the minimum size that counts and not a
    // generous starting size.
    w.resize(300, 300);
    w.show();
    invoke(w, "on_p1_ConfigButton_clicked");
    QApplication::processEvents();
    QVERIFY2(w.minimumSizeHint().height() <= 700, qPrintable(QString::number(w.minimumSizeHint().height())));
    QVERIFY(w.minimumSizeHint().width() <= 1366);

    w.resize(1366, 650);
    QApplication::processEvents();
    // A layout does not let its window go below the minimum height, so keeping 650 shows that the
    // contents accept it.
    QCOMPARE(w.height(), 650);
    // Every setting is still there, reached by scrolling; the actions below need none.
    auto *scroll = child<QScrollArea>(w, "configScrollArea");
    // A maximum above zero means that the settings are taller than the area showing them.
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    QWidget *progress = child(w, "progressBar");
    // The visible region equals the whole rectangle only if nothing clips or covers the progress
    // bar.
    QCOMPARE(progress->visibleRegion(), QRegion(progress->rect()));
    QVERIFY(scroll->widget()->isAncestorOf(child(w, "DeviceConfigGroupBox")));

    // Real-time mode shows the widest row (start mode, Start button); no control is cut at the right.
    combo(w, "loggingStartComboBox")->setCurrentIndex(3);
    QApplication::processEvents();
    QVERIFY(shown(w, "startStopPushButton"));
    // The vertical bar takes width from the viewport, so the right edges are checked with that
    // space already gone.
    QVERIFY(scroll->verticalScrollBar()->isVisible());
    const QList<QWidget *> controls = scroll->widget()->findChildren<QWidget *>();
    for (QWidget *control : controls) {
        // Hidden controls take no part in the layout, so their positions say nothing about
        // clipping.
        if (!control->isVisible())
            continue;
        // The last pixel column, seen from the viewport: a control 100 wide starting at 40 ends at
        // 139 and just fits a viewport 140 wide, whose columns run from 0 to 139.
        const int right = control->mapTo(scroll->viewport(), QPoint(control->width() - 1, 0)).x();
        QVERIFY2(right < scroll->viewport()->width(), qPrintable(control->objectName()));
    }
}

void UserGuidanceTest::csvSuffix_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::newRow("no extension") << "/tmp/run"
                                  << "/tmp/run.csv";
    QTest::newRow("csv") << "/tmp/run.csv"
                         << "/tmp/run.csv";
    // An extension the user typed is kept, whatever it is; only a name without one is completed.
    QTest::newRow("other extension") << "/tmp/run.txt"
                                     << "/tmp/run.txt";
    QTest::newRow("upper case") << "/tmp/run.CSV"
                                << "/tmp/run.CSV";
    // The dot already there is used and not doubled.
    QTest::newRow("trailing dot") << "/tmp/run."
                                  << "/tmp/run.csv";
    // Only the file name is searched for an extension, so the dot in the folder does not count.
    QTest::newRow("dotted folder") << "/tmp/v1.2/run"
                                   << "/tmp/v1.2/run.csv";
}

void UserGuidanceTest::csvSuffix()
{
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    QCOMPARE(withCsvSuffix(typed), saved);
}

void UserGuidanceTest::saveAppendsCsvSuffix()
{
    QTemporaryDir dir;
    MainWindow w;
    Script script;
    script.attach(w);
    script.savePath = dir.filePath("plain");
    invoke(w, "on_p2_SaveButton_clicked");
    // The name without a suffix must not exist either, so the data are written once and under the
    // completed name.
    QVERIFY(!QFile::exists(dir.filePath("plain")));
    // With no logger and no samples a save still writes a file, and its first line says that none
    // was connected.
    QVERIFY(readFile(dir.filePath("plain.csv")).startsWith("# No Logger Connected\r\n"));
}

// Creates the full QApplication that widgets, tool tips and shortcuts need.
QTEST_MAIN(UserGuidanceTest)
#include "tst_userguidance.moc"
