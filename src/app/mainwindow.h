#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMainWindow>
#include <QString>
#include <QTimer>

#include "app/archivecomparison.h"
#include "app/archivelink.h"
#include "app/desktopnotifier.h"
#include "app/dialogs.h"
#include "app/livearchivebatch.h"
#include "app/panelayout.h"
#include "app/session/loggersession.h"
#include "app/session/workqueue.h"
#include "app/summaries.h"
#include "config/alarmlines.h"
#include "config/configuration.h"
#include "data/datafile.h"
#include "data/livesample.h"
#include "data/loggeddata.h"
#include "data/streamdecoder.h"
#include "device/loggerconfig.h"
#include "device/permissioncheck.h"

#include <QList>

#include <memory>

class BreachNotices;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Tests answer the modal dialogs through this.
    Dialogs dialogs = Dialogs::standard();
    // Finds loggers whose device node this user may not open; tests point it at a fake /sys.
    PermissionWarner permissionWarner;
    // Where breaches are told beyond the window; none until useDesktopNotifications(), so that
    // tests tell nobody unless they put a function of their own here.
    DesktopNotifier notifier;
    void useDesktopNotifications() { notifier = DesktopNotifier::freedesktop(); }

    // Moves every exchange with the logger to its own thread; without it they run at once, on the
    // calling thread (as in unit tests).
    void startLoggerThread() { session.startThread(); }
    // Moves summaries of large data sets and the writing of reports off the GUI thread; without it
    // they run at once.
    void startBackgroundThread() { background.startThread(); }
    // True while an exchange with the logger is under way or waiting, or its results are not shown yet.
    bool loggerBusy() const { return session.busy(); }

    // The archive every completed download and every live sample goes into (an "off" location
    // keeps none). A location that could not be understood is reported and keeps none either.
    // site: the site the loggers are archived under (null: none).
    void useArchive(const ArchiveLocationResult &where, const QString &site = QString());
    // Moves the archive's work to its own thread; without it, it runs at once on the calling thread.
    void startArchiveThread() { archiveLink.startThread(); }
    // True while archive work is queued or under way, or its results are not shown yet.
    bool archiveBusy() const { return archiveLink.pendingJobs() > 0; }
    // One line in the status bar after an action. A failure shows in red and stays until a success
    // replaces it.
    void showNotice(const QString &text, bool failure = false);
    // A data file named on the command line: the working page with the graph, then the file opened
    // as the Open button opens it.
    void showDataFile(const QString &path);
    // What the home page with its picture whole takes: the size the window opens at.
    QSize homePageSize() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The slots are declared in this order on purpose: it fixes their meta-object indices.
private slots:
    void on_show_dewpoint_clicked(bool checked);
    void on_show_temp_clicked(bool checked);
    void on_show_humidity_clicked(bool checked);
    void on_debugButton_clicked();
    void on_Test_clicked();
    void on_passwordShowHideRadioButton_clicked(bool checked);
    void on_passwordLineEdit_textEdited(const QString &text);
    void on_passwordCheckBox_clicked(bool checked);
    void on_displayWindowComboBox_currentIndexChanged(int index);
    void on_startStopPushButton_clicked(bool checked);
    void on_readDevicePushButton_clicked();
    void on_configureDevicePushButton_clicked();
    void on_loggingIntervalMaskComboBox_currentIndexChanged(int index);
    void on_loggingStartComboBox_currentIndexChanged(int index);
    void readLoggerTime();
    void cleanDataOnDevice();
    bool readDeviceData_oneblock();
    void retriveDeviceData();
    void slotUpdateDataFromDevice();
    void readDeviceConfig();
    void configureDevice();
    void updateShockGraphXaxis();
    void updateTempHumiGraphXaxis();
    void update_pc_time();
    void realTimeLogging();
    void checkUSBdevice();
    void on_p2_MetricButton_toggled(bool checked);
    void on_p2_OpenButton_clicked();
    void on_p2_SaveButton_clicked();
    void on_p1_ConfigButton_clicked();
    void on_p1_GraphButton_clicked();
    void on_p1_SpreadSheetButton_clicked();
    void on_p2_ConfigButton_clicked();
    void on_p2_GraphButton_clicked();
    void on_p2_SpreadSheetButton_clicked();
    void on_p2_HomeButton_clicked();
    void InitialiseConfiguration();
    void UpdateConfigPage();
    void on_tempAlarmHighComboBox_currentIndexChanged(int index);
    void on_tempAlarmLowComboBox_currentIndexChanged(int index);
    void on_humiAlarmHighComboBox_currentIndexChanged(int index);
    void on_humiAlarmLowComboBox_currentIndexChanged(int index);
    void on_logShockBufferEnableCheckBox_stateChanged(int state);
    void toggleStatisticsPanel(bool shown);
    void makeReport();

private:
    friend class MainWindowTestAccess; // tests reach the state through this

    // ---- Shell: construction and navigation (mainwindow.cpp)
    void openWorkingPage(bool configPane, bool graphPane, bool tablePane);
    void setGraphPaneVisible(bool visible);
    // The window title names the file the data set was saved to or opened from, until it changes.
    void updateWindowTitle();
    QString dataFilePath;

    // ---- How the panes share the width (panelayout.h)
    PaneLayout *paneLayout = nullptr;

    // Operations the construction calls, in its order; their bodies belong to the features that own them.
    void resetGraphPage();
    void redrawPlot();
    void setDefaultShockSettings();
    void fillTemperatureAlarmCombos(bool keep);
    void fillHumidityAlarmCombos();

    Ui::MainWindow *ui;
    QTimer *clockTimer = nullptr;
    QTimer *presenceTimer = nullptr;
    QTimer *realTimeTimer = nullptr;
    bool connected = false;
    QDateTime pcTime;
    QString MyPassword;
    QList<AlarmLines> temperatureAlarmLines, humidityAlarmLines;

    // ---- The logger session (session/loggersession.h): every exchange runs as one of its jobs;
    // what it finds comes back by value and is applied by the show.../apply... functions on the
    // GUI thread.
    LoggerSession session;
    bool presenceQueued = false;
    bool statusQueued = false;
    bool liveSampleQueued = false;
    bool configuring = false;

    // ---- Presence and status (presence.cpp)
    void applyPresence(const LoggerSession::Presence &tick, int generation);
    void showStatus(const StatusReadings &status);
    // Table columns and headers, model-dependent widgets and the battery display for a model:
    // a newly connected logger, or a data file opened without one.
    void adaptWindowToModel(int model);
    void updateIntervalTexts(int model);
    void clearStatusDisplay();

    // ---- Configuration page and alarm scales (configpage.cpp)
    void readConfigPage();
    // What readConfigPage() would make of the page, leaving `configuration` as it is.
    Configuration pageConfiguration() const;
    void showLoggerConfig();
    void resumeRealTime(int intervalMs);
    int intervalSeconds() const;
    int displayWindowSize() const;
    Configuration configuration;
    Configuration fileConfiguration;
    // The page's device name came from a file or an archived range, not from the logger or the
    // user: configuring with it would rename the logger.
    bool deviceIdTaken = false;

    // ---- Logger-link workflows and flash maintenance (workflows.cpp, flash.cpp)
    void showReadConfiguration(const ConfigurationRead &read);
    void showLoggerTime(const QDateTime &time);
    void setConfiguring(bool busy);
    QString configureQuestion() const;

    // ---- Data download (download.cpp)
    void refreshDataViews();
    void refreshTable();
    void refreshChart();
    void queueChartRefresh();
    int chartGeneration = 0; // counts refreshes of the data views, to drop a chart refresh overtaken
    void applyDownloadTick(const DownloadSession::Tick &tick, int generation);
    // Opening a data file ends a download that has not finished, so that two data sets never mix.
    void endPendingDownload();
    // Saving a download that has not finished would pass a part off as the whole.
    bool refuseWhileDownloading(const QString &title);
    void updateBusyControls();
    LoggedData loggedData; // timeStamps, temperatures, humidities, dewPoints and the accelerometer series
    quint64 savedDataRevision = 0; // loggedData's revision when last saved or opened
    bool downloadRunning = false; // the GUI's view: armed and not finished or ended
    int downloadGeneration = 0; // counts downloads armed or ended, to drop late batches

    // ---- Graph page (graphpage.cpp)

    // ---- Real-time logging (realtime.cpp)
    // The data set holds samples taken in real time, which exist nowhere else.
    bool liveSamplesTaken = false;
    void showLiveSample(const LiveReading &reading);

    // ---- Data file (datafile glue: filepage.cpp)
    void showFileMessage(const QString &title, const QString &text);
    // The Open button's work once a path is chosen.
    void openDataFile(const QString &path);
    // Opening a file, or showing a range of the archive, in its steps: the data set and graph emptied,
    // the model taken when no logger is connected, then the configuration and the samples. False
    // when memory ran out: the data set is then empty.
    void clearForOpenedData();
    void takeOpenedModel(int model);
    bool takeOpenedData(const Configuration &taken, DataFileSamples samples);

    // ---- Breaches of the logger's profiles, or of the alarm limits, told as a download ends and as
    // live samples come (breachnotices.h)
    BreachNotices *breachNotices = nullptr;

    // ---- Statistics panel and report of what the chart shows (summaries.h)
    WorkQueue background{QStringLiteral("summaries")};
    SummaryWiring *summaries = nullptr;

    // ---- Guidance for the user: unsaved data, the logger's absence, shortcuts (userguidance.cpp)
    void setUpUserGuidance();
    void fitLiveValueField(QLineEdit *field);
    void fitStartModeBox();
    void keepConfigPaneRowsWhole();
    void fitConfigPaneWidth();
    void setUpShortcuts();
    bool hasUnsavedData() const;
    void markDataSaved();
    // Asks before unsaved samples are lost; false when the user chose to keep them (Cancel).
    bool offerToSaveUnsavedData();
    // Where opening a logger failed: tells once per plug when a logger's node is not accessible.
    void reportInaccessibleLoggers();
    void tellNoLoggerConnected(QWidget *button);
    QString shownToolTip(QWidget *widget) const;

    // ---- The archive (archiving.cpp)
    void setUpArchiveButton();
    // session, when given, holds the download record the samples join (0 before the first import);
    // only the archive's jobs touch it, one after another.
    // clock: the logger's clock beside the PC's at the end of a download, when read; calibration:
    // the offsets its samples were decoded with.
    void archiveDataSet(int model, const QString &name, const LoggedData &data, const Configuration &taken,
                        ProvenanceKind kind, const std::shared_ptr<qint64> &session = nullptr,
                        const ClockReading &clock = ClockReading(),
                        const std::optional<CalibrationOffsets> &calibration = std::nullopt);
    void archiveDownload();
    void collectLiveSample(const QDateTime &time, float temperature, float humidity, float dewPoint);
    void flushLiveSamplesWhenDue();
    void flushLiveSamples();
    // Real-time logging stopped: what waits goes in, and the next samples make a record of their own.
    void endLiveSession();
    void openArchiveDialog();
    void showArchivedRange(ArchivedRange range);
    // Asks the archive which profiles it assigns to the logger now on screen; the statistics panel
    // and the breach notices judge by them when none is chosen in the panel.
    void followAssignedProfiles(int model, const QString &name);
    QVector<Profile> assignedProfilesOnScreen;
    // The archive event the samples on screen came from (a download's, or the trail's latest when a
    // range was shown), while the data set is as it was then.
    ShownOrigin archivedOrigin;
    quint64 archivedOriginRevision = 0;
    bool hasArchivedOrigin = false;
    void noteArchivedOrigin(const ShownOrigin &origin, quint64 revision);
    ShownOrigin shownOrigin() const;
    // A report, export or data file written: an event of the archive in use.
    void recordWrittenFile(const QString &kind, const WrittenFile &file);
    void recordWrittenFile(const QString &kind, const QString &path, const QVector<WrittenFile> &loggers);
    // A configure written: its event in the archive in use.
    void recordConfigure(const QJsonObject &details);
    // The logger's clock as last read, and the PC's then: a configure records it as the clock before.
    QDateTime lastLoggerTime;
    QDateTime lastLoggerTimeAtPc;
    // The data set on screen saved to path: an export, its digest taken off the GUI thread.
    void recordSavedFile(const QString &path);
    bool assignedProfilesPending = false; // asked, and not answered yet
    int profilesAsked = 0; // counts the questions, so that a late answer for another logger is dropped
    // Asks the archive for the register's entry of the logger now on screen, which its reports print.
    void followInstrument(int model, const QString &name);
    std::optional<InstrumentRecord> instrumentOnScreen;
    int instrumentAsked = 0;
    // The archived range on screen: its logger while the data set is the one shown from the archive
    // (none after any change of it), and what the archive's record says of it.
    std::optional<RangeQuery> archivedLoggerOnScreen() const;
    void followAttestations();
    void signArchivedRange(const RangeQuery &range, const QString &meaning, const QString &comment,
                           const QString &printedName);
    void acknowledgeArchivedExcursion(const RangeQuery &logger, const QDateTime &at, const QString &comment);
    std::optional<RangeQuery> archivedOnScreen;
    quint64 archivedOnScreenRevision = 0;
    RangeAttestations attestationsOnScreen;
    int attestationsAsked = 0;
    ArchiveLink archiveLink;
    QPushButton *archiveButton = nullptr;

    // ---- Several loggers compared on the chart (comparing.cpp)
    void setUpComparison();
    bool isComparing() const;
    void showComparison(ComparedRanges compared);
    // Back to the one data set on the chart and in the panel.
    void leaveComparison();
    // The same for a caller that feeds the chart itself next.
    void endComparison();
    QPushButton *leaveComparisonButton = nullptr;
    QStringList oneDataSetToolTips; // Save's, Open's and the table's own
    QList<QWidget *> comparisonHidBoxes; // the curve boxes shown before
    // Live samples on their way into the archive, one download record per real-time session.
    LiveArchiveBatch liveArchive{[this](const LiveArchiveBatch::Batch &batch) {
        archiveDataSet(batch.model, batch.name, batch.samples, batch.configuration, ProvenanceKind::LiveSamples,
                       batch.session);
    }};
};
