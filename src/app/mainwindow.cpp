/*
 * Builds the main window, joins its features together and moves the user between the home page and
 * the working page. The constructor sets the widgets to their starting state, creates the timers
 * and status label, then gives the summaries and breach notices callbacks through which they read
 * the window's current data. Navigation goes through openWorkingPage(), which sets the three pane
 * buttons, the panes themselves and the stacked page together. Messages pass through showNotice(),
 * which puts a standing breach ahead of the new text. The destructor ends the logger and
 * background work first, then hands over the waiting live samples before it ends the archive's
 * work.
 */
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QPixmapCache>
#include <QStatusBar>

#include "app/breachnotices.h"
#include "app/reportsigningdialog.h"
#include "data/pcclock.h"
#include "view/displayflags.h"

namespace {

// The timers' common period.
constexpr int TickMs = 300;

// Shown alone, or after a file name once updateWindowTitle() finds that the data set matches its
// file.
QString baseWindowTitle()
{
    return MainWindow::tr("Tervolan Rizivavavav PX-REC-Q Series Data Logger Software (1.0.16)");
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), ui(new Ui::MainWindow)
{
    // The pictures live in the static core library, whose resources are not registered on their own.
    Q_INIT_RESOURCE(images);

    // This also connects the on_... slots by name, so from here on a change to a combo box's index
    // can run its slot while the constructor is still at work.
    ui->setupUi(this);

    resetGraphPage();

    ui->DebugGroupBox->show();
    const QList<QWidget *> hiddenAtStart{
        ui->p2_Warning, ui->Battery_Warning, ui->ChargerStage, ui->label_charger_state, ui->p2_label_RTTemp,
        ui->p2_RTTemp,  ui->p2_label_RTHum,  ui->p2_RTHum,     ui->p2_label_RTDew,      ui->p2_RTDew};
    for (QWidget *widget : hiddenAtStart)
        widget->hide();
    ui->p2_RTTemp->clear();
    ui->p2_RTHum->clear();
    ui->p2_RTDew->clear();
    ui->show_temp->show();
    ui->show_humidity->hide();
    ui->show_dewpoint->hide();

    session.takeModel(0);

    setWindowTitle(baseWindowTitle());
    ui->label->setPixmap(QPixmap(":images/frontpage-tervolan.png"));
    // The picture is cut rather than holding the window wider than half a laptop screen.
    ui->label->setMinimumSize(1, 1);
    // Loaded pixmaps stay cached: the form's front page, now replaced, would hold 1.5 MB for good.
    QPixmapCache::clear();

    ui->show_temp->setChecked(true);
    ui->show_humidity->setChecked(true);
    ui->show_dewpoint->setChecked(true);
    // setChecked() emits toggled but not clicked, and the slots of these boxes listen to clicked,
    // so the curve flags have to be set by hand here.
    leftCurveVisible[0] = true; // temperature
    redrawPlot();
    leftCurveVisible[1] = true; // dew point
    redrawPlot();
    rightCurveVisible[0] = true; // humidity
    redrawPlot();

    ui->timeFormat->hide();
    ui->progressBar->setValue(0);

    temperatureAlarmLines.append(AlarmLines());
    humidityAlarmLines.append(AlarmLines());

    pcTime = currentPcTime();

    setDefaultShockSettings();

    InitialiseConfiguration();
    UpdateConfigPage();
    // A name the user types is the user's choice.
    connect(ui->deviceIdLineEdit, &QLineEdit::textEdited, this, [this] { deviceIdTaken = false; });

    connected = false;

    // Runs from construction on, on the home page too, with a tick every 300 ms. The window owns
    // it as its parent.
    clockTimer = new QTimer(this);
    clockTimer->setObjectName("clockTimer");
    connect(clockTimer, &QTimer::timeout, this, &MainWindow::update_pc_time);
    clockTimer->start(TickMs);

    // The USB bus is left alone until the user leaves the home page.
    presenceTimer = new QTimer(this);
    presenceTimer->setObjectName("presenceTimer");
    connect(presenceTimer, &QTimer::timeout, this, &MainWindow::checkUSBdevice);

    fillTemperatureAlarmCombos(false);
    fillHumidityAlarmCombos();

    ui->loggingStartDateTimeEdit->hide();
    ui->loggingIntervalMaskDateTimeEdit->hide();
    ui->p2_DisplayWindowLabel->hide();
    ui->displayWindowComboBox->hide();
    ui->startStopPushButton->hide();

    // Only created and connected here; unlike clockTimer it is not started, and no period is set.
    realTimeTimer = new QTimer(this);
    realTimeTimer->setObjectName("realTimeTimer");
    connect(realTimeTimer, &QTimer::timeout, this, &MainWindow::realTimeLogging);

    MyPassword.clear();

    ui->passwordLabel->hide();
    ui->passwordLineEdit->hide();
    ui->passwordShowHideRadioButton->hide();

    // A label rather than the bar's own message: a failure keeps its colour, and nothing else
    // (a tool tip's status tip) clears it.
    auto *notice = new QLabel(ui->statusBar);
    // showNotice() looks the label up by this very name and uses the result unchecked, so the two
    // strings must stay the same.
    notice->setObjectName(QStringLiteral("statusNotice"));
    notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ui->statusBar->addWidget(notice, 1);

    paneLayout = new PaneLayout({this, ui->splitter_2, ui->ConfigFrame, ui->configScrollArea, ui->configPaneStrip,
                                 ui->p2_ConfigButton, ui->p2_GraphButton, ui->p2_SpreadSheetButton,
                                 ui->SpreadSheetTable, ui->tablePaneStrip},
                                this);
    setUpUserGuidance();
    SummaryWiring::Widgets summaryWidgets;
    summaryWidgets.window = this;
    summaryWidgets.graph = ui->TempHumiGraph;
    summaryWidgets.splitter = ui->splitter;
    summaryWidgets.buttonPage = ui->p2;
    summaryWidgets.buttonRow = ui->horizontalLayout_5;
    summaryWidgets.statisticsAfter = ui->p2_SpreadSheetButton;
    summaryWidgets.reportAfter = ui->p2_OpenButton;
    summaryWidgets.buttonHeight = ui->p2_SaveButton;
    summaryWidgets.inputBoxes = {ui->tempAlarmHighComboBox, ui->tempAlarmLowComboBox, ui->humiAlarmHighComboBox,
                                 ui->humiAlarmLowComboBox, ui->loggingIntervalMaskComboBox};
    // These functions read the window's members when they are called, not now, so the summaries
    // see the data set, file path and profiles as they are at that moment.
    SummaryWiring::Window summaryWindow;
    // The return type is spelled out because a deduced one would drop the reference and return a
    // copy of the whole data set.
    summaryWindow.dataSet = [this]() -> const LoggedData & { return loggedData; };
    summaryWindow.pageConfiguration = [this] { return pageConfiguration(); };
    summaryWindow.model = [this] { return session.model(); };
    // The middle argument is true while the data set still has the revision it had when last saved
    // or opened.
    summaryWindow.reportSource = [this] {
        return reportSource(dataFilePath, savedDataRevision == loggedData.revision(), liveSamplesTaken);
    };
    summaryWindow.refuseReport = [this] { return refuseWhileDownloading(tr("Report")); };
    summaryWindow.showGraphPane = [this] {
        // Checking the button in code emits no clicked signal, so the pane has to be shown
        // explicitly. A pane already open is left alone.
        if (!ui->p2_GraphButton->isChecked()) {
            ui->p2_GraphButton->setChecked(true);
            setGraphPaneVisible(true);
        }
    };
    summaryWindow.notice = [this](const QString &text, bool failure) { showNotice(text, failure); };
    // Passed as a pointer, so that functions a test puts into dialogs after construction are the
    // ones used.
    summaryWindow.dialogs = &dialogs;
    summaryWindow.assignedProfiles = [this] { return assignedProfilesOnScreen; };
    summaryWindow.instrument = [this] { return instrumentOnScreen; };
    summaryWindow.shownOrigin = [this] { return shownOrigin(); };
    summaryWindow.recordWritten = [this](const QString &kind, const WrittenFile &file) {
        recordWrittenFile(kind, file);
    };
    summaryWindow.recordWrittenLoggers = [this](const QString &kind, const QString &path,
                                                const QVector<WrittenFile> &loggers) {
        recordWrittenFile(kind, path, loggers);
    };
    summaryWindow.chooseSigner = [this](std::shared_ptr<const ReportSigning::Signer> &signer) {
        QString error;
        if (chooseReportSigner(dialogs, this, signer, &error))
            return true;
        // An empty error means there is nothing to tell, so the choice ends without a notice; in
        // both cases false is returned.
        if (!error.isEmpty())
            showNotice(tr("No report written: %1").arg(error), true);
        return false;
    };
    summaryWindow.profilesChosen = [this] {
        // breachNotices is created after summaries and is not checked for null here, so this
        // callback must not run from the SummaryWiring constructor.
        breachNotices->profilesChanged(loggedData, pageConfiguration(), session.model());
    };
    summaryWindow.archivedLogger = [this] { return archivedLoggerOnScreen(); };
    summaryWindow.attestations = [this] {
        // Once the data set is no longer the one shown from the archive, an empty record is given
        // instead of the last range's attestations.
        return archivedLoggerOnScreen() ? attestationsOnScreen : RangeAttestations();
    };
    summaryWindow.sign = [this](const RangeQuery &range, const QString &meaning, const QString &comment,
                                const QString &name) { signArchivedRange(range, meaning, comment, name); };
    summaryWindow.acknowledge = [this](const RangeQuery &logger, const QDateTime &at, const QString &comment) {
        acknowledgeArchivedExcursion(logger, at, comment);
    };
    summaries = new SummaryWiring(summaryWidgets, summaryWindow, background, this);
    breachNotices = new BreachNotices({ui->p2_RTTemp, ui->p2_RTHum, ui->p2_RTDew,
                                       [this](const QString &text) { showNotice(text, true); },
                                       [this](const QString &summary, const QString &body) {
                                           // Empty until useDesktopNotifications() or a test fills
                                           // it, and calling an empty std::function throws.
                                           if (notifier.notify)
                                               notifier.notify(summary, body);
                                       },
                                       [this]() -> std::optional<QVector<Profile>> {
                                           // Profiles chosen in the panel win over those the
                                           // archive assigns, even while the archive's answer is
                                           // awaited.
                                           const QVector<Profile> chosen = summaries->chosenProfiles();
                                           if (!chosen.isEmpty())
                                               return chosen;
                                           // No value means that the answer is still out, whereas
                                           // an empty list means that no profile is assigned.
                                           // Merging the two would lose that difference.
                                           if (assignedProfilesPending)
                                               return std::nullopt;
                                           return assignedProfilesOnScreen;
                                       }},
                                      this);
    setUpArchiveButton();
    setUpComparison();
}

MainWindow::~MainWindow()
{
    // Before anything goes: the job under way ends at its next exchange, later ones are dropped.
    session.stop();
    background.finish();
    // Live samples not yet archived go in before the archive's thread ends.
    flushLiveSamples();
    archiveLink.finish();
    // Frees only the structure holding the pointers. The widgets are children of the window and go
    // later, in the base class destructor.
    delete ui;
}

void MainWindow::openWorkingPage(bool configPane, bool graphPane, bool tablePane)
{
    // setChecked() does not run the buttons' clicked slots, so the panes are shown or hidden
    // explicitly below. Buttons and panes must be given the same values, as the slots later take
    // the state from the buttons.
    ui->p2_ConfigButton->setChecked(configPane);
    ui->p2_GraphButton->setChecked(graphPane);
    ui->p2_SpreadSheetButton->setChecked(tablePane);
    ui->ConfigFrame->setVisible(configPane);
    setGraphPaneVisible(graphPane);
    ui->SpreadSheetTable->setVisible(tablePane);
    paneLayout->workingPageOpened();

    // Index 1 is the working page and index 0 the home page.
    ui->stackedWidget->setCurrentIndex(1);
    // Presence polling begins with the first visit to this page; the Home button does not stop it.
    // Starting a running timer again just restarts its period.
    presenceTimer->start(TickMs);

    // pcTime now holds the proposed start time rather than the plain clock reading, until it is
    // next set.
    pcTime = oneHourAheadOnTheMinute(currentPcTime());
    // Each opening of the page replaces the start time the field held before.
    ui->loggingStartDateTimeEdit->setDateTime(pcTime);
}

void MainWindow::setGraphPaneVisible(bool visible)
{
    // The graph sits alone in its vertical splitter; an empty splitter would still claim its share of the width.
    ui->TempHumiGraph->setVisible(visible);
    ui->splitter->setVisible(visible);
}

void MainWindow::toggleStatisticsPanel(bool shown)
{
    summaries->toggleStatisticsPanel(shown);
}

void MainWindow::makeReport()
{
    summaries->makeReport();
}

void MainWindow::on_p1_ConfigButton_clicked()
{
    openWorkingPage(true, true, true);
}

void MainWindow::on_p1_GraphButton_clicked()
{
    openWorkingPage(false, true, false);
}

void MainWindow::on_p1_SpreadSheetButton_clicked()
{
    openWorkingPage(false, false, true);
}

void MainWindow::on_p2_ConfigButton_clicked()
{
    // clicked arrives after the checkable button has flipped, so isChecked() is already the new
    // state.
    ui->ConfigFrame->setVisible(ui->p2_ConfigButton->isChecked());
    paneLayout->configPaneToggled();
}

void MainWindow::on_p2_GraphButton_clicked()
{
    setGraphPaneVisible(ui->p2_GraphButton->isChecked());
    paneLayout->fitPanesToWidth();
}

void MainWindow::on_p2_SpreadSheetButton_clicked()
{
    ui->SpreadSheetTable->setVisible(ui->p2_SpreadSheetButton->isChecked());
    paneLayout->tablePaneToggled();
}

void MainWindow::on_p2_HomeButton_clicked()
{
    // Only the page changes. The panes keep their state until one of the home page's buttons sets
    // them anew through openWorkingPage().
    ui->stackedWidget->setCurrentIndex(0);
}

void MainWindow::showNotice(const QString &text, bool failure)
{
    auto *notice = ui->statusBar->findChild<QLabel *>(QStringLiteral("statusNotice"));
    // A breach of the data on screen stays ahead of what is said after it.
    const QString breach = breachNotices ? breachNotices->standing(loggedData) : QString();
    // With a breach "Too warm" standing, the text "Saved" becomes "Too warm — Saved", while the
    // breach's own text is not doubled. breachNotices is null until the constructor creates it,
    // and then the text stands alone.
    notice->setText(breach.isEmpty() || breach == text ? text : breach + QStringLiteral(" — ") + text);
    // Starting from the status bar's palette rather than the label's own takes away the red of an
    // earlier failure.
    QPalette palette = notice->parentWidget()->palette();
    if (failure || !breach.isEmpty())
        palette.setColor(QPalette::WindowText, QColor(0xc0, 0x00, 0x00));
    notice->setPalette(palette);
}

void MainWindow::updateWindowTitle()
{
    // If the file was saved at revision 7, a change that takes the data set to 8 drops the file
    // name from the title.
    const bool matchesFile = !dataFilePath.isEmpty() && loggedData.revision() == savedDataRevision;
    // Both values go into one arg() call, so a file name that itself contains "%2" is not filled
    // in a second time.
    setWindowTitle(matchesFile ? tr("%1 - %2").arg(QFileInfo(dataFilePath).fileName(), baseWindowTitle())
                               : baseWindowTitle());
}

void MainWindow::showDataFile(const QString &path)
{
    openWorkingPage(false, true, false);
    // A relative path is resolved against the current directory here, so the stored path does not
    // depend on it later.
    openDataFile(QFileInfo(path).absoluteFilePath());
}

QSize MainWindow::homePageSize() const
{
    // The size hint counts the whole picture, although the constructor lets its label shrink to a
    // single pixel.
    const QSize page = ui->p1->sizeHint();
    // The status bar lies below the page, so only the height grows: a page of 900 by 600 with a
    // bar of 22 gives 900 by 622. The caller has to limit the result to the screen.
    return QSize(page.width(), page.height() + ui->statusBar->sizeHint().height());
}
