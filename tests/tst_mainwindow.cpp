/*
 * Compares a newly built main window with tables of expected object names, classes, properties and
 * texts, then clicks its buttons to check pages, panes and timers. Widgets are looked up by object
 * name, so renaming one breaks the tests that use it. In many tables the row name is itself the
 * object name, which the test reads back with currentDataTag(). No test calls show(), so
 * visibility is asked relative to a page or through isHidden(). The last test leaves the window
 * out and checks the command line parser alone.
 */
#include <QtTest>

#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "app/mainwindow.h"
#include "app/startuparguments.h"
#include "data/pcclock.h"
#include "device/bkhid.h"
#include "view/displayflags.h"

namespace {

// Finds a descendant of any depth by name and type. A wrong type counts as not found and gives
// null too. Most callers use the result at once, so the warning names the missing object before
// the test crashes.
template<typename T = QWidget>
T *child(const QObject &window, const char *name)
{
    T *object = window.findChild<T *>(QString::fromLatin1(name));
    if (!object)
        qWarning("no child named %s", name);
    return object;
}

QPushButton *button(const QObject &window, const char *name)
{
    return child<QPushButton>(window, name);
}

// Renders both variants at 32 by 32 and compares the pixels. QIcon fills in variants that were not
// supplied from others, so only the rendered image tells what the user would see.
bool sameImage(const QIcon &icon, QIcon::Mode modeA, QIcon::State stateA, QIcon::Mode modeB, QIcon::State stateB)
{
    return icon.pixmap(QSize(32, 32), modeA, stateA).toImage() == icon.pixmap(QSize(32, 32), modeB, stateB).toImage();
}

} // namespace

namespace {

// A pane is shown open or, where the window is too narrow for it, as the strip that reopens it.
bool paneShown(const MainWindow &window, const char *pane, QWidget *page)
{
    // isVisibleTo() answers whether the pane would be seen if the page were, which works although
    // the window is not on screen.
    if (child(window, pane)->isVisibleTo(page))
        return true;
    // Only the table has a strip in its place, so a missing graph or configuration pane is simply
    // not shown. qstrcmp compares the text, as comparing the pointers would not be reliable.
    return qstrcmp(pane, "SpreadSheetTable") == 0 && child(window, "tablePaneStrip")->isVisibleTo(page);
}

} // namespace

// Every test but startupArguments() builds its own MainWindow. What outlives a window is global:
// the logger object BKHID, the curve flags and the pinned PC time.
class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void startsOnTheHomePageWithoutTouchingTheBus();
    void everyNamedObjectHasItsKind_data();
    void everyNamedObjectHasItsKind();
    void layoutsKeepSpacingAndMargins_data();
    void layoutsKeepSpacingAndMargins();
    void widgetProperties_data();
    void widgetProperties();
    void comboItemsKeepTheirBlanks_data();
    void comboItemsKeepTheirBlanks();
    void actionsExistOutsideAnyMenu();
    void constructionHidesAndShows_data();
    void constructionHidesAndShows();
    void iconsFollowTheButtonState();
    void homeButtonsOpenTheirPanes_data();
    void homeButtonsOpenTheirPanes();
    void paneTogglesAreIndependent();
    void homeButtonKeepsTheTimersRunning();
    void defaultStartTimeIsOneHourAheadOnTheMinute_data();
    void defaultStartTimeIsOneHourAheadOnTheMinute();
    void startupArguments_data();
    void startupArguments();
};

void MainWindowTest::cleanup()
{
    // The pin is global, so it is released after every test, including one that failed halfway.
    unpinPcTime();
}

void MainWindowTest::startsOnTheHomePageWithoutTouchingTheBus()
{
    // Set to a value other than 0 first, so that the check below proves that building the window
    // resets it.
    BKHID.modelCode = 3;
    MainWindow window;

    QCOMPARE(window.windowTitle(), QString("Tervolan Rizivavavav PX-REC-Q Series Data Logger Software (1.0.16)"));
    QCOMPARE(child<QStackedWidget>(window, "stackedWidget")->currentIndex(), 0);
    QCOMPARE(BKHID.modelCode, 0);
    QVERIFY(!child<QLabel>(window, "label")->pixmap().isNull());
    QCOMPARE(child<QProgressBar>(window, "progressBar")->value(), 0);
    // Disabled is the greyed picture for a logger that is not connected.
    QVERIFY(!button(window, "p2_connectDisplay")->isEnabled());
    for (const char *liveValue : {"p2_RTTemp", "p2_RTHum", "p2_RTDew"})
        QVERIFY(child<QLineEdit>(window, liveValue)->text().isEmpty());

    // Only the clock runs from the start. The presence timer stays off until a button of the home
    // page opens the second page, as homeButtonsOpenTheirPanes() checks, so the home page alone
    // does not look for a logger.
    QTimer *clock = child<QTimer>(window, "clockTimer");
    QVERIFY(clock->isActive());
    QCOMPARE(clock->interval(), 300);
    QVERIFY(!child<QTimer>(window, "presenceTimer")->isActive());
    QVERIFY(!child<QTimer>(window, "realTimeTimer")->isActive());

    // These flags are globals shared with the plot and not members of the window: two curves on
    // the left axis, one on the right.
    QCOMPARE(leftCurveVisible, QVector<bool>({true, true}));
    QCOMPARE(rightCurveVisible, QVector<bool>({true}));

    // Each picture must be found both with and without the slash after the colon. QVERIFY2 prints
    // the name of the one that is missing.
    for (const char *picture : {"config.svg", "graph-v4.svg", "spread.svg", "disk.svg", "open.svg", "metric-3.svg",
                                "imperial-3.svg", "warning-1.svg", "connect-1.svg", "connect-2.svg", "house.svg",
                                "read_logger.svg", "config_logger.svg", "frontpage.png", "frontpage-tervolan.png"}) {
        QVERIFY2(QFile::exists(QString(":/images/") + picture), picture);
        QVERIFY2(QFile::exists(QString(":images/") + picture), picture);
    }
}

// Lists widgets and layouts together, since both are found as QObject children. An object that
// gets a new class or name has to be changed here as well.
void MainWindowTest::everyNamedObjectHasItsKind_data()
{
    QTest::addColumn<QString>("className");
    const QList<QPair<const char *, const char *>> objects = {
        {"centralWidget", "QWidget"},
        {"stackedWidget", "QStackedWidget"},
        {"p1", "QWidget"},
        {"p2", "QWidget"},
        {"p1_left", "QFrame"},
        {"p1_ConfigButton", "QPushButton"},
        {"p1_GraphButton", "QPushButton"},
        {"p1_SpreadSheetButton", "QPushButton"},
        {"p1_right", "QFrame"},
        {"label", "QLabel"},
        {"p2_ConfigButton", "QPushButton"},
        {"p2_GraphButton", "QPushButton"},
        {"p2_SpreadSheetButton", "QPushButton"},
        {"p2_SaveButton", "QPushButton"},
        {"p2_OpenButton", "QPushButton"},
        {"p2_MetricButton", "QPushButton"},
        {"p2_label_RTTemp", "QLabel"},
        {"p2_RTTemp", "QLineEdit"},
        {"p2_label_RTHum", "QLabel"},
        {"p2_RTHum", "QLineEdit"},
        {"p2_label_RTDew", "QLabel"},
        {"p2_RTDew", "QLineEdit"},
        {"p2_Warning", "QPushButton"},
        {"p2_connectDisplay", "QPushButton"},
        {"p2_HomeButton", "QPushButton"},
        {"splitter_2", "QSplitter"},
        {"ConfigFrame", "QFrame"},
        {"DeviceConfigGroupBox", "QGroupBox"},
        {"p2_label_00", "QLabel"},
        {"p2_label_01", "QLabel"},
        {"p2_label_11", "QLabel"},
        {"deviceIdLineEdit", "QLineEdit"},
        {"passwordLabel", "QLabel"},
        {"passwordLineEdit", "QLineEdit"},
        {"passwordShowHideRadioButton", "QRadioButton"},
        {"p2_label_02", "QLabel"},
        {"pcTimeLineEdit", "QLineEdit"},
        {"p2_label_03", "QLabel"},
        {"loggerTimeLineEdit", "QLineEdit"},
        {"timeFormat", "QLabel"},
        {"p2_label_04", "QLabel"},
        {"loggingStartComboBox", "QComboBox"},
        {"startStopPushButton", "QPushButton"},
        {"loggingStartDateTimeEdit", "QDateTimeEdit"},
        {"p2_label_07", "QLabel"},
        {"loggingIntervalMaskComboBox", "QComboBox"},
        {"loggingIntervalMaskDateTimeEdit", "QDateTimeEdit"},
        {"p2_DisplayWindowLabel", "QLabel"},
        {"displayWindowComboBox", "QComboBox"},
        {"p2_tempConfigGroupBox", "QGroupBox"},
        {"p2_label_05", "QLabel"},
        {"logTempEnableCheckBox", "QCheckBox"},
        {"p2_label_08", "QLabel"},
        {"tempAlarmHighComboBox", "QComboBox"},
        {"p2_label_09", "QLabel"},
        {"tempAlarmLowComboBox", "QComboBox"},
        {"p2_HumidityConfigGroupBox", "QGroupBox"},
        {"p2_label_10", "QLabel"},
        {"logHumidityEnableCheckBox", "QCheckBox"},
        {"p2_label_13", "QLabel"},
        {"humiAlarmHighComboBox", "QComboBox"},
        {"p2_label_14", "QLabel"},
        {"humiAlarmLowComboBox", "QComboBox"},
        {"DebugGroupBox", "QGroupBox"},
        {"label_revision", "QLabel"},
        {"FWRevsion", "QLineEdit"},
        {"label_battery_voltage", "QLabel"},
        {"Battery_Bar", "QProgressBar"},
        {"Battery_Warning", "QLabel"},
        {"label_charger_state", "QLabel"},
        {"ChargerStage", "QLineEdit"},
        {"WarningLoBat", "QLabel"},
        {"InstructionsComboBox", "QGroupBox"},
        {"WarningLoBat_2", "QLabel"},
        {"frame", "QFrame"},
        {"configureDevicePushButton", "QPushButton"},
        {"readDevicePushButton", "QPushButton"},
        {"progressBar", "QProgressBar"},
        {"splitter", "QSplitter"},
        {"TempHumiGraph", "PlotterWidget"},
        {"show_temp", "QCheckBox"},
        {"show_humidity", "QCheckBox"},
        {"show_dewpoint", "QCheckBox"},
        {"SpreadSheetTable", "Spreadsheet"},
        {"horizontalLayout_2", "QHBoxLayout"},
        {"horizontalLayout_3", "QHBoxLayout"},
        {"gridLayout", "QGridLayout"},
        {"horizontalLayout_4", "QHBoxLayout"},
        {"verticalLayout", "QVBoxLayout"},
        {"horizontalLayout_5", "QHBoxLayout"},
        {"verticalLayout_7", "QVBoxLayout"},
        {"gridLayout_4", "QGridLayout"},
        {"horizontalLayout_6", "QHBoxLayout"},
        {"gridLayout_5", "QGridLayout"},
        {"gridLayout_6", "QGridLayout"},
        {"gridLayout_2", "QGridLayout"},
        {"gridLayout_3", "QGridLayout"},
    };
    // The object name becomes the row name, and the test uses it as its search key.
    for (const auto &[name, className] : objects)
        QTest::newRow(name) << QString(className);
}

void MainWindowTest::everyNamedObjectHasItsKind()
{
    QFETCH(QString, className);
    MainWindow window;
    const QString name = QTest::currentDataTag();
    // Searching for QObject finds an object of whatever class, so a wrong class shows up in the
    // comparison below and not as a missing object. Asking for the whole list also catches a name
    // used twice, which findChild() would hide.
    const QList<QObject *> found = window.findChildren<QObject *>(name);
    QCOMPARE(found.size(), 1);
    // This is the exact class, not a base class: a PlotterWidget reported as QWidget would fail.
    QCOMPARE(QString(found.first()->metaObject()->className()), className);
}

// A margin of -1 means that the margins of this layout are not checked, only its spacing.
void MainWindowTest::layoutsKeepSpacingAndMargins_data()
{
    QTest::addColumn<int>("spacing");
    QTest::addColumn<int>("margin");
    QTest::newRow("horizontalLayout_2") << 0 << 0;
    QTest::newRow("horizontalLayout_3") << 6 << 11;
    QTest::newRow("gridLayout") << 6 << 11;
    QTest::newRow("horizontalLayout_4") << 6 << 11;
    QTest::newRow("verticalLayout") << 6 << 11;
    QTest::newRow("horizontalLayout_5") << 0 << -1;
    QTest::newRow("verticalLayout_7") << 6 << 0;
    QTest::newRow("gridLayout_4") << 6 << 11;
    QTest::newRow("horizontalLayout_6") << 6 << -1;
    QTest::newRow("gridLayout_5") << 6 << 11;
    QTest::newRow("gridLayout_2") << 6 << 11;
}

void MainWindowTest::layoutsKeepSpacingAndMargins()
{
    QFETCH(int, spacing);
    QFETCH(int, margin);
    MainWindow window;
    // Looked up through the base class, so horizontal, vertical and grid layouts share one test.
    QLayout *layout = child<QLayout>(window, QTest::currentDataTag());
    QVERIFY(layout);
    QCOMPARE(layout->spacing(), spacing);
    // One number stands for all four sides, so 11 means 11 pixels left, top, right and bottom.
    if (margin >= 0)
        QCOMPARE(layout->contentsMargins(), QMargins(margin, margin, margin, margin));
}

// One row per property, checked after construction alone. Anything the constructor changes later
// than the form setup must appear here with its final value.
void MainWindowTest::widgetProperties_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("expected");
    // Names the row after both parts, for example "p1_ConfigButton.toolTip", so a failure tells
    // which property of which object is off. String literals turn into a QVariant holding a
    // QString, which is what text properties return.
    const auto row = [](const char *object, const char *property, const QVariant &expected) {
        QTest::addRow("%s.%s", object, property) << QString(object) << QString(property) << expected;
    };
    // Shared by the button on the home page and its counterpart on the second page, so the two
    // tips cannot drift apart.
    const QString configTip = "Configuration Wizard!\nAllows configuration of your logger.";
    const QString graphTip = "Graphs!\nDownload and view your logged data graphically.";
    const QString tableTip = "Raw Data!\nDownload and view your raw data.";
    row("p1_ConfigButton", "toolTip", configTip);
    row("p1_ConfigButton", "iconSize", QSize(108, 108));
    row("p1_ConfigButton", "default", true);
    row("p1_GraphButton", "toolTip", graphTip);
    row("p1_GraphButton", "iconSize", QSize(100, 100));
    row("p1_GraphButton", "default", true);
    row("p1_SpreadSheetButton", "toolTip", tableTip);
    row("p1_SpreadSheetButton", "iconSize", QSize(100, 100));
    row("p1_SpreadSheetButton", "autoDefault", true);
    row("p2_ConfigButton", "toolTip", configTip);
    row("p2_ConfigButton", "checkable", true);
    row("p2_GraphButton", "toolTip", graphTip);
    row("p2_GraphButton", "checkable", true);
    row("p2_SpreadSheetButton", "toolTip", tableTip);
    row("p2_SpreadSheetButton", "checkable", true);
    row("p2_SaveButton", "toolTip", "File Save!\nSave a configuration and data to file.");
    row("p2_OpenButton", "toolTip", "File Open!\nLoad a configuration or data from file.");
    row("p2_MetricButton", "toolTip", "Selects between Celcius and Fahrenheit.");
    row("p2_MetricButton", "checkable", true);
    row("p2_MetricButton", "checked", false);
    // Texts are compared character by character, so trailing blanks and line breaks count.
    row("p2_label_RTTemp", "text", "Temperature  ");
    row("p2_label_RTHum", "text", "Humidity  ");
    row("p2_label_RTDew", "text", "DewPt  ");
    row("p2_RTTemp", "maximumWidth", 55);
    row("p2_Warning", "flat", true);
    row("p2_Warning", "iconSize", QSize(160, 32));
    row("p2_connectDisplay", "toolTip", "Indicates if the logger is connected (coloured) \nor not connected (greyed).");
    row("p2_connectDisplay", "flat", true);
    row("p2_connectDisplay", "checkable", false);
    row("p2_HomeButton", "toolTip", "Home!\n Return to the home page.");
    // Equal minimum and maximum fix the width of the configuration pane at 400 pixels, whatever
    // the splitter does.
    row("ConfigFrame", "minimumWidth", 400);
    row("ConfigFrame", "maximumWidth", 400);
    row("p2_label_00", "text", "Logger");
    row("p2_label_01", "text", "");
    row("p2_label_11", "text", "Device ID");
    // The limits count characters: 16 for the device ID and 8 for the password.
    row("deviceIdLineEdit", "maxLength", 16);
    row("passwordLabel", "text", "Password");
    row("passwordLineEdit", "maxLength", 8);
    row("passwordShowHideRadioButton", "text", "Show/Hide");
    row("p2_label_02", "text", "PC Time");
    // This is the text right after construction. The test runs no event loop, so no timer can fire
    // and replace it before the comparison.
    row("pcTimeLineEdit", "text", "2011.11.27 16:38:32");
    row("p2_label_03", "text", "Logger Time");
    row("p2_label_04", "text", "Logging Start");
    row("startStopPushButton", "text", "Start");
    row("startStopPushButton", "checkable", true);
    row("p2_label_07", "text", "Logging Interval");
    row("p2_DisplayWindowLabel", "text", "Display Window");
    row("p2_tempConfigGroupBox", "title", "Temperature");
    row("p2_label_05", "text", "Enable");
    row("logTempEnableCheckBox", "checked", true);
    row("p2_label_08", "text", "Alarm Threshold (High)");
    row("p2_label_09", "text", "Alarm Threshold (Low)");
    row("p2_HumidityConfigGroupBox", "title", "Humidity");
    row("p2_label_10", "text", "Enable");
    row("logHumidityEnableCheckBox", "checked", true);
    row("p2_label_13", "text", "Alarm Threshold (High)");
    row("p2_label_14", "text", "Alarm Threshold (Low)");
    row("DebugGroupBox", "title", "Status");
    row("label_revision", "text", "Firmware Revision");
    row("label_battery_voltage", "text", "Battery Level");
    row("Battery_Bar", "value", 0);
    row("label_charger_state", "text", "Charger State");
    row("InstructionsComboBox", "title", "Zoom");
    row("InstructionsComboBox", "minimumHeight", 70);
    // Position and size, as x, y, width and height inside the parent. The three curve check boxes
    // below are stacked in the same way, at y 0, 16 and 32.
    row("WarningLoBat_2", "geometry", QRect(27, 10, 361, 51));
    row("configureDevicePushButton", "toolTip", "Configure your logger with settings.");
    row("configureDevicePushButton", "iconSize", QSize(160, 45));
    row("readDevicePushButton", "toolTip", "Read configuration and data from your logger.");
    row("readDevicePushButton", "iconSize", QSize(160, 45));
    row("progressBar", "textVisible", true);
    row("show_temp", "geometry", QRect(80, 0, 70, 17));
    row("show_humidity", "geometry", QRect(80, 16, 70, 17));
    row("show_dewpoint", "geometry", QRect(80, 32, 70, 17));
    row("show_temp", "checked", true);
    row("show_humidity", "checked", true);
    row("show_dewpoint", "checked", true);
    // Case matters in these formats: MM is the month and mm the minutes.
    row("loggingStartDateTimeEdit", "displayFormat", "MM.dd HH:mm:ss");
    row("loggingIntervalMaskDateTimeEdit", "displayFormat", "dd.MM HH:mm:ss");
}

void MainWindowTest::widgetProperties()
{
    QFETCH(QString, object);
    QFETCH(QString, property);
    QFETCH(QVariant, expected);
    MainWindow window;
    // Found as a plain QObject, because the property system needs no knowledge of the widget
    // class.
    QObject *target = window.findChild<QObject *>(object);
    QVERIFY(target);
    const QVariant actual = target->property(property.toLatin1().constData());
    // property() returns an invalid QVariant for a name the object does not have. Checking that
    // first separates a mistyped property in the table from a wrong value.
    QVERIFY(actual.isValid());
    QCOMPARE(actual, expected);
}

// The leading blanks belong to the item texts of the first two boxes; the display window box has
// none. Code that compares or looks up an item by its text has to include them.
void MainWindowTest::comboItemsKeepTheirBlanks_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::newRow("loggingStartComboBox")
        << QStringList{"  On Disconnection", "  At Specified Time", "  Button Press", "  Real Time Logging"};
    // The maximum times all come to roughly 65,000 samples: 18 hours at one per second is 64,800,
    // and 45 days at one per minute is 64,800 again.
    QTest::newRow("loggingIntervalMaskComboBox") << QStringList{
        "  1 sec (max 18 hours)",  "  10 secs (max 7 days)",  "  30 secs (max 22 days)", "  1 min (max 45 days)",
        "  10 mins (max 1.2 yrs)", "  30 mins (max 3.7 yrs)", "  1 hour (max 7.5 yrs)"};
    QTest::newRow("displayWindowComboBox")
        << QStringList{"All Data", "5 Samples", "10 Samples", "50 Samples", "100 Samples"};
}

void MainWindowTest::comboItemsKeepTheirBlanks()
{
    QFETCH(QStringList, items);
    MainWindow window;
    QComboBox *combo = child<QComboBox>(window, QTest::currentDataTag());
    QStringList actual;
    for (int i = 0; i < combo->count(); ++i)
        actual << combo->itemText(i);
    // Comparing whole lists checks the order and the number of items too, so an inserted entry
    // that shifts the indexes fails here.
    QCOMPARE(actual, items);
}

// The actions exist as children of the window, but no menu, toolbar or other widget offers them.
void MainWindowTest::actionsExistOutsideAnyMenu()
{
    MainWindow window;
    // Undo and Copy each appear twice under different object names, so an action is identified by
    // its name and not by its text.
    const QList<QPair<const char *, const char *>> actions = {{"actionOpen", "Open"},
                                                              {"actionSave", "Save"},
                                                              {"actionImport_CSV", "Import CSV"},
                                                              {"actionExport_to_CSV", "Export to CSV"},
                                                              {"actionUndo", "Undo"},
                                                              {"actionCopy", "Copy"},
                                                              {"actionUndo_2", "Undo"},
                                                              {"actionRedo", "Redo"},
                                                              {"actionCopy_2", "Copy"},
                                                              {"actionPaste", "Paste"},
                                                              {"actionDelete", "Delete"},
                                                              {"actionAbout", "About"},
                                                              {"actionHelp", "Help"},
                                                              {"actionUpgrate", "Upgrate"}};
    for (const auto &[name, text] : actions) {
        // Restricted to direct children, because widgets inside the window may own actions of
        // their own.
        QAction *action = window.findChild<QAction *>(name, Qt::FindDirectChildrenOnly);
        QVERIFY2(action, name);
        QCOMPARE(action->text(), QString(text));
        // An empty list means that the action was added to no widget or menu.
        QVERIFY2(action->associatedObjects().isEmpty(), name);
    }
    // Together with the loop this makes the table complete: a further action owned by the window
    // would raise the count.
    QCOMPARE(window.findChildren<QAction *>(Qt::FindDirectChildrenOnly).size(), actions.size());
    // Searched for with findChild(), since calling menuBar() on the window would create the very
    // bar that must not exist.
    QVERIFY(!window.findChild<QMenuBar *>());
    QVERIFY(!window.findChild<QToolBar *>());
    // The status bar carries the word after an action, and nothing before the first one.
    QVERIFY(window.statusBar()->isVisibleTo(&window));
    QVERIFY(child<QLabel>(window, "statusNotice")->text().isEmpty());
}

// The first list holds what is hidden once the constructor is done, the second a choice of widgets
// that must not be.
void MainWindowTest::constructionHidesAndShows_data()
{
    QTest::addColumn<bool>("hidden");
    for (const char *name : {"p2_Warning",
                             "Battery_Warning",
                             "ChargerStage",
                             "label_charger_state",
                             "p2_label_RTTemp",
                             "p2_RTTemp",
                             "p2_label_RTHum",
                             "p2_RTHum",
                             "p2_label_RTDew",
                             "p2_RTDew",
                             "show_humidity",
                             "show_dewpoint",
                             "timeFormat",
                             "loggingStartDateTimeEdit",
                             "loggingIntervalMaskDateTimeEdit",
                             "p2_DisplayWindowLabel",
                             "displayWindowComboBox",
                             "startStopPushButton",
                             "passwordLabel",
                             "passwordLineEdit",
                             "passwordShowHideRadioButton"})
        QTest::newRow(name) << true;
    for (const char *name : {"DebugGroupBox", "show_temp", "WarningLoBat", "ConfigFrame", "TempHumiGraph",
                             "SpreadSheetTable", "p2_connectDisplay", "deviceIdLineEdit", "loggingStartComboBox"})
        QTest::newRow(name) << false;
}

void MainWindowTest::constructionHidesAndShows()
{
    QFETCH(bool, hidden);
    MainWindow window;
    // isHidden() tells whether the widget itself was hidden. isVisible() would be no use, being
    // false for everything in a window that is not shown. ConfigFrame, for one, lies on a page
    // that is not the current one and still counts as not hidden.
    QCOMPARE(child(window, QTest::currentDataTag())->isHidden(), hidden);
}

void MainWindowTest::iconsFollowTheButtonState()
{
    MainWindow window;
    // Taken as a copy of the icon, so its variants can be rendered without changing the state of
    // the button.
    const QIcon connection = button(window, "p2_connectDisplay")->icon();
    QVERIFY(!connection.isNull());
    QVERIFY(!sameImage(connection, QIcon::Normal, QIcon::Off, QIcon::Disabled, QIcon::Off));
    // The picture depends on enabled or disabled alone; on and off look the same, which suits a
    // button that is not checkable.
    QVERIFY(sameImage(connection, QIcon::Normal, QIcon::Off, QIcon::Normal, QIcon::On));

    const QIcon unit = button(window, "p2_MetricButton")->icon();
    // Here the checked state does change the picture, but only in normal mode among the variants
    // compared: disabled and selected show the unchecked picture even when on.
    QVERIFY(!sameImage(unit, QIcon::Normal, QIcon::Off, QIcon::Normal, QIcon::On));
    QVERIFY(sameImage(unit, QIcon::Normal, QIcon::Off, QIcon::Disabled, QIcon::On));
    QVERIFY(sameImage(unit, QIcon::Normal, QIcon::Off, QIcon::Selected, QIcon::On));
}

// The configuration button opens all three panes, while the other two open just their own.
void MainWindowTest::homeButtonsOpenTheirPanes_data()
{
    QTest::addColumn<QString>("homeButton");
    QTest::addColumn<bool>("config");
    QTest::addColumn<bool>("graph");
    QTest::addColumn<bool>("table");
    QTest::newRow("configuration") << "p1_ConfigButton" << true << true << true;
    QTest::newRow("graph") << "p1_GraphButton" << false << true << false;
    QTest::newRow("table") << "p1_SpreadSheetButton" << false << false << true;
}

void MainWindowTest::homeButtonsOpenTheirPanes()
{
    QFETCH(QString, homeButton);
    QFETCH(bool, config);
    QFETCH(bool, graph);
    QFETCH(bool, table);
    MainWindow window;
    // A previous visit with the other panes must not leak into this one.
    button(window, "p1_ConfigButton")->click();
    button(window, "p2_ConfigButton")->click();
    button(window, "p2_HomeButton")->click();

    // Searched for directly because the name comes from the data row as a QString, while button()
    // takes a C string. click() needs no visible window.
    window.findChild<QPushButton *>(homeButton)->click();

    QWidget *page = child(window, "p2");
    QCOMPARE(child<QStackedWidget>(window, "stackedWidget")->currentIndex(), 1);
    QCOMPARE(button(window, "p2_ConfigButton")->isChecked(), config);
    QCOMPARE(button(window, "p2_GraphButton")->isChecked(), graph);
    QCOMPARE(button(window, "p2_SpreadSheetButton")->isChecked(), table);
    // The button state and the pane are checked separately, since a checked button does not prove
    // that its pane is open.
    QCOMPARE(child(window, "ConfigFrame")->isVisibleTo(page), config);
    QCOMPARE(child(window, "TempHumiGraph")->isVisibleTo(page), graph);
    // Goes through paneShown() because a narrow window may show the strip in place of the table.
    QCOMPARE(paneShown(window, "SpreadSheetTable", page), table);

    QTimer *presence = child<QTimer>(window, "presenceTimer");
    // Opening the second page from any of the three buttons must start the search for a logger.
    QVERIFY(presence->isActive());
    QCOMPARE(presence->interval(), 300);
}

void MainWindowTest::paneTogglesAreIndependent()
{
    MainWindow window;
    // This button opens all three panes, which gives the loop below its starting point.
    button(window, "p1_ConfigButton")->click();
    QWidget *page = child(window, "p2");
    const QList<QPair<const char *, const char *>> panes = {{"p2_ConfigButton", "ConfigFrame"},
                                                            {"p2_GraphButton", "TempHumiGraph"},
                                                            {"p2_SpreadSheetButton", "SpreadSheetTable"}};

    // Closes the panes one after the other and checks all of them each time. Those up to index off
    // are closed and the later ones still open: after off = 0 graph and table remain, after off =
    // 1 only the table, after off = 2 none.
    for (int off = 0; off < panes.size(); ++off) {
        button(window, panes[off].first)->click();
        for (int i = 0; i < panes.size(); ++i) {
            QCOMPARE(button(window, panes[i].first)->isChecked(), i > off);
            QCOMPARE(paneShown(window, panes[i].second, page), i > off);
        }
    }

    // Opening one pane again must not bring the others back.
    button(window, "p2_GraphButton")->click();
    QVERIFY(child(window, "TempHumiGraph")->isVisibleTo(page));
    QVERIFY(!child(window, "ConfigFrame")->isVisibleTo(page));
    QVERIFY(!paneShown(window, "SpreadSheetTable", page));
}

// Going home changes the page and nothing else: the presence timer started by the graph button
// keeps running, and the pane button stays checked.
void MainWindowTest::homeButtonKeepsTheTimersRunning()
{
    MainWindow window;
    button(window, "p1_GraphButton")->click();
    button(window, "p2_HomeButton")->click();

    QCOMPARE(child<QStackedWidget>(window, "stackedWidget")->currentIndex(), 0);
    QVERIFY(child<QTimer>(window, "clockTimer")->isActive());
    QVERIFY(child<QTimer>(window, "presenceTimer")->isActive());
    QVERIFY(button(window, "p2_GraphButton")->isChecked());
}

// The expected time is now plus one hour with seconds and milliseconds cut off, so 10:23:45 gives
// 11:23:00.
void MainWindowTest::defaultStartTimeIsOneHourAheadOnTheMinute_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("expected");
    const QDate day(2024, 3, 14);
    QTest::newRow("mid-morning") << QDateTime(day, QTime(10, 23, 45)) << QDateTime(day, QTime(11, 23, 0));
    QTest::newRow("on the minute") << QDateTime(day, QTime(10, 23, 0)) << QDateTime(day, QTime(11, 23, 0));
    // Tells cutting from rounding: one millisecond before 10:24 still gives 11:23, where rounding
    // would give 11:24.
    QTest::newRow("milliseconds cut") << QDateTime(day, QTime(10, 23, 59, 999)) << QDateTime(day, QTime(11, 23, 0));
    // The hour runs past midnight, so the date has to move with it: 23:30:10 becomes 0:30:00 on
    // the following day.
    QTest::newRow("next day") << QDateTime(day, QTime(23, 30, 10)) << QDateTime(day.addDays(1), QTime(0, 30, 0));
    QTest::newRow("next year") << QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59))
                               << QDateTime(QDate(2025, 1, 1), QTime(0, 59, 0));
}

void MainWindowTest::defaultStartTimeIsOneHourAheadOnTheMinute()
{
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, expected);
    MainWindow window;
    // Pinned after construction and before the click. The expected values therefore hold only if
    // the default is worked out when the page opens, not when the window is built.
    pinPcTime(now);
    button(window, "p1_ConfigButton")->click();
    QCOMPARE(child<QDateTimeEdit>(window, "loggingStartDateTimeEdit")->dateTime(), expected);
}

void MainWindowTest::startupArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("file");
    // Kept as int because the data column is an int; an enum value streamed into it would not
    // match the column type.
    const int open = StartupArguments::OpenWindow, wrong = StartupArguments::WrongUsage;
    QTest::newRow("nothing") << QStringList() << open << "";
    QTest::newRow("a file") << QStringList{"/data/run.csv"} << open << "/data/run.csv";
    // A double dash ends the options, so what follows is a file name even if it starts with a
    // dash.
    QTest::newRow("a file named like an option") << QStringList{"--", "-run.csv"} << open << "-run.csv";
    QTest::newRow("version") << QStringList{"--version"} << int(StartupArguments::PrintVersion) << "";
    QTest::newRow("help") << QStringList{"-h"} << int(StartupArguments::PrintHelp) << "";
    // Answered even beside options only Qt knows, before the application object takes them out.
    QTest::newRow("version among Qt's options")
        << QStringList{"-platform", "offscreen", "--version"} << int(StartupArguments::PrintVersion) << "";
    // The counterpart of the row above: after the double dash even --version is only a file name
    // and the window opens.
    QTest::newRow("version after --") << QStringList{"--", "--version"} << open << "--version";
    // For wrong usage the file stays empty, also in the next row, where two names were given and
    // neither is taken.
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << wrong << "";
    QTest::newRow("two files") << QStringList{"a.csv", "b.csv"} << wrong << "";
}

// Works on the bare argument list, without the program name: the row "nothing" passes an empty
// list and gets the window.
void MainWindowTest::startupArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(QString, file);
    const StartupArguments parsed = parseStartupArguments(arguments);
    QCOMPARE(int(parsed.action), action);
    QCOMPARE(parsed.file, file);
    // The error text is filled for wrong usage and empty for every other action, so a caller can
    // rely on either to detect a bad command line.
    QCOMPARE(parsed.error.isEmpty(), action != StartupArguments::WrongUsage);
}

// QTEST_MAIN creates the application object before the first test, which Qt requires before a
// widget is built. The include below is needed because the Q_OBJECT class is declared in a source
// file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
