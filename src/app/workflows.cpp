// Moving a configuration between the page and a logger: read, configure, the logger clock and the
// real-time start/stop button.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QDebug>

#include <cstring>

#include "alarmscales.h"
#include "bkhid.h"
#include "configurerecord.h"
#include "hexdump.h"
#include "pcclock.h"
#include "statustexts.h"

namespace {

constexpr int ConfigBlockBytes = 32;
constexpr quint32 SampleStart = FlashMap::SampleStart;
constexpr int DumpedSampleBytes = 320;
constexpr int PairedDumpReads = 20;
constexpr int PairedDumpStep = 30;
const char *const DashedLine = "--------------------------------------------------------------";

void debugLines(const QStringList &lines)
{
    for (const QString &line : lines)
        qDebug().noquote() << line;
}

} // namespace

void MainWindow::setDefaultShockSettings()
{
    loggerConfig.shock_settings = DefaultShockSettings;
}

void MainWindow::setMemoryRequest(quint32 address, uint8_t count)
{
    putFlashAddress(requestBytes(), address);
    memoryRequest[4] = char(count);
}

void MainWindow::on_readDevicePushButton_clicked()
{
    if (!connected) {
        link.post([this] {
            download.count = 0;
            return LoggerLink::Apply();
        });
        tellNoLoggerConnected(ui->readDevicePushButton);
        return;
    }
    link.post([this] {
        download.count = 0;
        download.tempCalibration = BKHID.readTempCalibration();
        download.humiCalibration = BKHID.readHumiCalibration();
        return LoggerLink::Apply();
    });
    readDeviceConfig();
    retriveDeviceData();
}

bool MainWindow::readConfigurationBlock(quint32 address)
{
    setMemoryRequest(address, ConfigBlockBytes);
    BKHID.readMemory(requestBytes(), readBytes());
    const bool complete = readBytes()[4] == ConfigBlockBytes;
    if (!complete)
        qDebug("Readout error return value not equal lenght.");
    debugLines(hexDumpLines(address, readBytes() + 5, ConfigBlockBytes));
    return complete;
}

void MainWindow::readDeviceConfig()
{
    link.post([this] {
        const ConfigurationRead read = readConfigurationExchanges();
        return [this, read] { showReadConfiguration(read); };
    });
}

MainWindow::ConfigurationRead MainWindow::readConfigurationExchanges()
{
    ConfigurationRead read;
    qDebug("Read Configuration from device");
    qDebug().noquote().nospace() << "------ Temperature Calibration : " << BKHID.readTempCalibration();
    qDebug().noquote().nospace() << "------ Humidity Calibration    : " << BKHID.readHumiCalibration();

    QByteArray image(ConfigImage::Size, char(0xFF));
    const auto takeBlock = [&](int at) {
        std::memcpy(image.data() + at, readBuffer.constData() + 5, size_t(qMin(ConfigBlockBytes, ConfigImage::Size - at)));
    };
    if (!readConfigurationBlock(0x00))
        return read;
    if (isErasedConfigImage(QByteArray(readBuffer.constData() + 5, 16))) {
        qDebug("--------- Erased Flash");
        return read;
    }
    takeBlock(0x00);
    const float calT = BKHID.readTempCalibration();
    const float calH = BKHID.readHumiCalibration();
    qDebug().noquote().nospace() << "<<<<----------------- Alarm_Mask:  "
                                 << int(decodeConfigImage(image, calT, calH).alarm_time.alarm_mask);

    // Later blocks of a wrong length are decoded all the same, from whatever the buffer holds.
    readConfigurationBlock(0x20);
    takeBlock(0x20);
    readConfigurationBlock(0x40);
    takeBlock(0x40);

    read.decoded = true;
    read.config = decodeConfigImage(image, calT, calH);
    printConfiguration(read.config);
    qDebug("%s", DashedLine);
    dumpLoggerMemory();
    return read;
}

void MainWindow::showReadConfiguration(const ConfigurationRead &read)
{
    if (!read.decoded)
        return;
    // Real-time logging goes on through a reconnect, whatever start mode the logger has stored.
    const bool sampling = realTimeTimer->isActive();
    const int samplingIntervalMs = realTimeTimer->interval();
    loggerConfig = read.config;
    MyPassword = QString(8, QLatin1Char(' '));
    showLoggerConfig();
    if (sampling && !realTimeTimer->isActive())
        resumeRealTime(samplingIntervalMs);
}

void MainWindow::resumeRealTime(int intervalMs)
{
    ui->loggingStartComboBox->setCurrentIndex(StartRealTime);
    ui->startStopPushButton->setChecked(true);
    ui->startStopPushButton->setText(tr("Stop"));
    realTimeTimer->start(intervalMs);
    const int window = displayWindowSize();
    ui->TempHumiGraph->setSlidingWindow(window != -1);
    if (window != -1)
        ui->TempHumiGraph->setSlidingWindowSize(window);
}

void MainWindow::dumpLoggerMemory()
{
    qDebug("---- Configuration ----");
    for (quint32 address = 0x00; address < SampleStart; address += ConfigBlockBytes) {
        setMemoryRequest(address, ConfigBlockBytes);
        BKHID.readMemory(requestBytes(), readBytes());
        debugLines(hexDumpLines(address, readBytes() + 5, ConfigBlockBytes));
    }
    qDebug("%s", DashedLine);

    qDebug("---- Logger Data ----");
    BKHID.readMemoryBlock(SampleStart, readBytes());
    debugLines(hexDumpLines(SampleStart, readBytes(), DumpedSampleBytes));
    qDebug("%s", DashedLine);

    qDebug("\n---- Logger Data ----\n");
    for (int k = 0; k < PairedDumpReads; ++k) {
        setMemoryRequest(SampleStart + quint32(PairedDumpStep * k), ConfigBlockBytes);
        BKHID.readMemory(requestBytes(), readBytes());
        qDebug().noquote() << pairedHexLine(readBytes() + 5, PairedDumpStep);
    }
    qDebug("%s", DashedLine);
}

void MainWindow::configureDevice()
{
    ConfigurePage page;
    page.base = loggerConfig;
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

    link.post([this, page] {
        qDebug("----------------- Start Configuration ---------------------------------");
        // The logger's clock is set to the time it is written, after the erase.
        const LoggerConfig record = buildConfigureRecord(page, currentPcTime(), BKHID.readTempCalibration(),
                                                         BKHID.readHumiCalibration());
        qDebug("%s", DashedLine);
        qDebug("%s", DashedLine);
        BKHID.writeConfiguration(encodeConfigImage(record), record.alarm_time.alarm_mask, record.humi_alarm_low,
                                 record.humi_alarm_high);
        qDebug("Configuration finish!");
        printConfiguration(record);
        qDebug("----------------- Finish Configuration ---------------------------------");
        return [this, record] { loggerConfig = record; };
    });
}

void MainWindow::on_configureDevicePushButton_clicked()
{
    if (configuring)
        return;
    if (!connected) {
        tellNoLoggerConnected(ui->configureDevicePushButton);
        return;
    }
    if (!offerToSaveUnsavedData())
        return;
    ui->p2_Warning->show();
    const QMessageBox::StandardButton answer =
        dialogs.message(this, QMessageBox::Warning, tr("Configuration"),
                        tr("This will erase all data on device. \nAre you sure you want to configure?"),
                        QMessageBox::Ok | QMessageBox::Cancel);
    qDebug() << "warning box return =" << answer;
    if (answer == QMessageBox::Ok) {
        setConfiguring(true);
        cleanDataOnDevice();
        configureDevice();
        readDeviceConfig();
        retriveDeviceData();
        link.post([this] { return [this] { setConfiguring(false); }; });
    }
    ui->p2_Warning->hide();
}

void MainWindow::setConfiguring(bool busy)
{
    configuring = busy;
    updateBusyControls();
}

void MainWindow::readLoggerTime()
{
    if (!connected) {
        qDebug("Device Not Connected");
        return;
    }
    link.post([this] {
        const QDateTime time = loggerTimeExchange();
        return [this, time] { showLoggerTime(time); };
    });
}

QDateTime MainWindow::loggerTimeExchange()
{
    BKHID.readClock(readBytes());
    return loggerClockDateTime(readBytes());
}

void MainWindow::showLoggerTime(const QDateTime &time)
{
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
        realTimeTimer->stop();
        graph->setSlidingWindow(false);
    }
    refreshDataViews();
}
