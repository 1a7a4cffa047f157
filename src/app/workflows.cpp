// Moving a configuration between the page and a logger: read, configure, the logger clock and the
// real-time start/stop button.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include <QDebug>

#include "app/session/configurerecord.h"
#include "app/session/statustexts.h"
#include "archive/archivetrail.h"
#include "config/alarmscales.h"
#include "data/pcclock.h"

// Only the session's copy of the record changes here. Nothing goes to the logger until
// configureDevice takes that record as the base of what it writes.
void MainWindow::setDefaultShockSettings()
{
    session.record().shock_settings = DefaultShockSettings;
}

void MainWindow::on_readDevicePushButton_clicked()
{
    // Called before the test of the connection and given its state, so the session hears of the
    // click even when no logger is there.
    session.readCalibration(connected);
    if (!connected) {
        tellNoLoggerConnected(ui->readDevicePushButton);
        return;
    }
    readDeviceConfig();
    retriveDeviceData();
}

// The configuration is not returned. It arrives in the callback, which hands it to
// showReadConfiguration, so a caller must not expect the page to be up to date when this returns.
void MainWindow::readDeviceConfig()
{
    session.readConfiguration(ConfigurationReader::MemoryDump::After,
                              [this](const ConfigurationRead &read) { showReadConfiguration(read); });
}

void MainWindow::showReadConfiguration(const ConfigurationRead &read)
{
    // A reading that could not be decoded leaves the page, the password and a running timer as
    // they are.
    if (!read.decoded)
        return;
    // Real-time logging goes on through a reconnect, whatever start mode the logger has stored.
    const bool sampling = realTimeTimer->isActive();
    // Noted before showLoggerConfig runs, since the timer may be stopped by the time the page is
    // filled and the interval is needed to start it again.
    const int samplingIntervalMs = realTimeTimer->interval();
    MyPassword = QString(8, QLatin1Char(' '));
    showLoggerConfig();
    if (sampling && !realTimeTimer->isActive())
        resumeRealTime(samplingIntervalMs);
}

// Repeats the steps of the start button's slot, because setChecked does not emit clicked and so
// on_startStopPushButton_clicked does not run. The interval is the one sampling had before, not
// the one the page now shows.
void MainWindow::resumeRealTime(int intervalMs)
{
    ui->loggingStartComboBox->setCurrentIndex(StartRealTime);
    ui->startStopPushButton->setChecked(true);
    ui->startStopPushButton->setText(tr("Stop"));
    realTimeTimer->start(intervalMs);
    // A size of -1 stands for no sliding window, so it must not reach setSlidingWindowSize.
    const int window = displayWindowSize();
    ui->TempHumiGraph->setSlidingWindow(window != -1);
    if (window != -1)
        ui->TempHumiGraph->setSlidingWindowSize(window);
}

void MainWindow::configureDevice()
{
    ConfigurePage page;
    // The base is a copy of the session's record, so what setDefaultShockSettings put there goes
    // along with the page's fields.
    page.base = session.record();
    page.loggingStart = ui->loggingStartComboBox->currentIndex();
    page.logTemperature = ui->logTempEnableCheckBox->isChecked();
    page.logHumidity = ui->logHumidityEnableCheckBox->isChecked();
    page.tempLow = {ui->tempAlarmLowComboBox->currentIndex(), ui->tempAlarmLowComboBox->currentText()};
    page.tempHigh = {ui->tempAlarmHighComboBox->currentIndex(), ui->tempAlarmHighComboBox->currentText()};
    page.humiLow = {ui->humiAlarmLowComboBox->currentIndex(), ui->humiAlarmLowComboBox->currentText()};
    page.humiHigh = {ui->humiAlarmHighComboBox->currentIndex(), ui->humiAlarmHighComboBox->currentText()};
    page.startTime = ui->loggingStartDateTimeEdit->dateTime();
    page.intervalTime = ui->loggingIntervalMaskDateTimeEdit->dateTime();
    page.intervalMask = ui->loggingIntervalMaskComboBox->currentIndex();
    page.fahrenheit = configuration.fahrenheit;
    page.deviceId = ui->deviceIdLineEdit->text();

    ConfigureEvent event;
    event.model = session.model();
    event.site = archiveLink.site() + QStringLiteral("");
    event.startText = ui->loggingStartComboBox->currentText();
    event.intervalText = ui->loggingIntervalMaskComboBox->currentText();
    // The logger's time and the PC's time of the same reading, as showLoggerTime kept them. They
    // belong together and tell how the clocks stood before this write.
    event.clockBefore = lastLoggerTime;
    event.pcBefore = lastLoggerTimeAtPc;
    // The callback holds copies of page and event, so the notice and the archive tell what was
    // sent even if the user has changed the widgets meanwhile. Only a configuration that was
    // written is recorded.
    session.writeConfiguration(page, [this, page, event](const LoggerConfig &record, bool written) {
        if (written) {
            showNotice(configuredNoticeText(page.loggingStart, page.startTime));
            recordConfigure(configureEventDetails(page, record, event));
        } else {
            showNotice(tr("Logger not configured: it stopped answering"), true);
        }
    });
}

void MainWindow::recordConfigure(const QJsonObject &details)
{
    if (archiveLink.isOff())
        return;
    // The posted job does the archive's work and returns what is left for the window to do: an
    // empty function on success, or one that shows the failure. A null archive takes the same way,
    // with the error text given along with it.
    archiveLink.post([this, details](Archive *archive, const QString &error) -> ArchiveLink::Apply {
        const ArchiveError failure =
            archive ? archive->recordEvent(AuditKind::Configure, details) : ArchiveError::other(error);
        if (!failure.isError())
            return {};
        return [this, failure] { showNotice(tr("Not recorded in the archive: %1").arg(failure.text()), true); };
    });
}

void MainWindow::on_configureDevicePushButton_clicked()
{
    // A second click while the steps of the first are still running is ignored. setConfiguring
    // keeps this flag.
    if (configuring)
        return;
    if (!connected) {
        tellNoLoggerConnected(ui->configureDevicePushButton);
        return;
    }
    // Asked before the erase. A cancelled or failed save ends here, with nothing sent to the
    // logger.
    if (!offerToSaveUnsavedData())
        return;
    const QMessageBox::StandardButton answer = dialogs.message(
        this, QMessageBox::Warning, tr("Configuration"), configureQuestion(), QMessageBox::Ok | QMessageBox::Cancel);
    qDebug() << "warning box return =" << answer;
    // The logger may have gone while the question was on screen: the jobs would find no logger.
    if (answer == QMessageBox::Ok && !connected) {
        dialogs.message(this, QMessageBox::Warning, tr("Configuration"),
                        tr("The logger is not connected. Nothing was changed."), QMessageBox::Ok);
    } else if (answer == QMessageBox::Ok) {
        // The order matters: erase, write the configuration, read it back, then fetch the data.
        // The function given to afterQueued comes last, so that the busy state lasts until those
        // steps are through.
        setConfiguring(true);
        cleanDataOnDevice();
        configureDevice();
        readDeviceConfig();
        retriveDeviceData();
        session.afterQueued([this] { setConfiguring(false); });
    }
}

QString MainWindow::configureQuestion() const
{
    // The archive knows a logger by its name: another logger's name, brought by its file or
    // archived range, would join this logger's downloads to that logger's history. A logger
    // without a name has none to lose.
    const QString current = targetIdText(session.record());
    // Compared in the form a name is stored in, so typing that storing would change anyway does
    // not count as another name. With "Cellar" in the record and "Attic" in the field the question
    // names both, provided deviceIdTaken is set.
    const QString renamed = storedDeviceName(ui->deviceIdLineEdit->text());
    if (deviceIdTaken && !current.isEmpty() && renamed != current)
        return tr("This will rename the logger “%1” to “%2” and erase all its data.\nAre you sure you want to "
                  "configure?")
            .arg(current, renamed);
    return tr("This will erase all data on device. \nAre you sure you want to configure?");
}

void MainWindow::setConfiguring(bool busy)
{
    configuring = busy;
    // "Please wait" from the erase to the configuration read back, not while the question is asked.
    ui->p2_Warning->setVisible(busy);
    updateBusyControls();
}

void MainWindow::readLoggerTime()
{
    if (!connected) {
        qDebug("Device Not Connected");
        return;
    }
    session.readLoggerTime([this](const QDateTime &time) { showLoggerTime(time); });
}

void MainWindow::showLoggerTime(const QDateTime &time)
{
    // The PC's clock is read right after the logger's time came in, as the two are only worth
    // comparing when taken together.
    lastLoggerTime = time;
    lastLoggerTimeAtPc = currentPcTime();
    ui->loggerTimeLineEdit->setText(time.toString(LoggerTimeFormat));
}

void MainWindow::on_startStopPushButton_clicked(bool checked)
{
    qDebug("MainWindow::on_startStopPushButton_clicked");
    PlotterWidget *graph = ui->TempHumiGraph;
    if (checked) {
        ui->startStopPushButton->setText(tr("Stop"));
        // Without a valid interval a zero-period timer would sample back to back and starve the window.
        const int intervalMs = intervalSeconds() * 1000;
        // An interval of 10 seconds gives 10000 ms and starts the timer. With 0 the timer is
        // stopped, though the button still reads Stop.
        if (intervalMs > 0)
            realTimeTimer->start(intervalMs);
        else
            realTimeTimer->stop();
        const int window = displayWindowSize();
        graph->setSlidingWindow(window != -1);
        if (window != -1)
            graph->setSlidingWindowSize(window);
    } else {
        ui->startStopPushButton->setText(tr("Start"));
        // The timer stops before the live session ends, so that no tick falls after its end.
        realTimeTimer->stop();
        endLiveSession();
        graph->setSlidingWindow(false);
    }
    refreshDataViews();
}
