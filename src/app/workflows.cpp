// Moving a configuration between the page and a logger: read, configure, the logger clock and the
// real-time start/stop button.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QDebug>

#include <cstring>

#include "alarmscales.h"
#include "bkhid.h"
#include "hexdump.h"
#include "pcclock.h"
#include "statustexts.h"

namespace {

constexpr int ConfigBlockBytes = 32;
constexpr quint32 SampleStart = SampleMemory::start;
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
    for (int i = 0; i < 4; ++i)
        memoryRequest[i] = char(uint8_t(address >> (8 * i)));
    memoryRequest[4] = char(count);
}

void MainWindow::on_readDevicePushButton_clicked()
{
    downloadCount = 0;
    if (!connected) {
        tellNoLoggerConnected(ui->readDevicePushButton);
        return;
    }
    tempCalibration = BKHID.readTempCalibration();
    humiCalibration = BKHID.readHumiCalibration();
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
    qDebug("Read Configuration from device");
    qDebug().noquote().nospace() << "------ Temperature Calibration : " << BKHID.readTempCalibration();
    qDebug().noquote().nospace() << "------ Humidity Calibration    : " << BKHID.readHumiCalibration();

    QByteArray image(ConfigImage::Size, char(0xFF));
    const auto takeBlock = [&](int at) {
        std::memcpy(image.data() + at, readBuffer.constData() + 5, size_t(qMin(ConfigBlockBytes, ConfigImage::Size - at)));
    };
    if (!readConfigurationBlock(0x00))
        return;
    if (isErasedConfigImage(QByteArray(readBuffer.constData() + 5, 16))) {
        qDebug("--------- Erased Flash");
        return;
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

    loggerConfig = decodeConfigImage(image, calT, calH);
    MyPassword = QString(8, QLatin1Char(' '));

    showLoggerConfig();
    printConfiguration(loggerConfig);
    qDebug("%s", DashedLine);
    dumpLoggerMemory();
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
    qDebug("----------------- Start Configuration ---------------------------------");
    qDebug("Configuration !");
    LoggerConfig &record = loggerConfig;
    record.power_on_status = 1;
    qDebug("Disable password protection");
    record.passwd_enable = 0;
    record.empty = 0;
    record.logging_start = uint8_t(ui->loggingStartComboBox->currentIndex());
    record.mask_log_type =
        logTypeMask(ui->logTempEnableCheckBox->isChecked(), ui->logHumidityEnableCheckBox->isChecked());

    const int tempLow = ui->tempAlarmLowComboBox->currentIndex();
    const int tempHigh = ui->tempAlarmHighComboBox->currentIndex();
    const int humiLow = ui->humiAlarmLowComboBox->currentIndex();
    const int humiHigh = ui->humiAlarmHighComboBox->currentIndex();
    record.mask_temp_humi_alarm = alarmEnableMask(tempLow, tempHigh, humiLow, humiHigh);

    record.rtc_time = rtcTimeFromDateTime(currentPcTime());

    RtcAlarm &start = record.log_start_time;
    if (record.logging_start == StartAtSpecifiedTime) {
        qDebug("Logging start at specefic type");
        const QDateTime startTime = ui->loggingStartDateTimeEdit->dateTime();
        qDebug().nospace() << "-------- Month" << startTime.date().month();
        qDebug().nospace() << "-------- Day" << startTime.date().day();
        setAlarmDateTime(start, startTime);
        qDebug().noquote().nospace() << "Month=" << start.month << " Day=" << start.day << " weekday=" << start.weekday
                                     << " hour= " << start.hour << " min= " << start.min << " sec=" << start.sec;
    } else {
        start.month = start.day = start.weekday = start.hour = start.min = start.sec = 0;
    }

    setAlarmDateTime(record.alarm_time, ui->loggingIntervalMaskDateTimeEdit->dateTime());
    record.alarm_time.no_of_alarms = 0;
    record.alarm_time.alarm_mask = uint8_t(ui->loggingIntervalMaskComboBox->currentIndex());
    record.alarm_time.chime = 1;
    qDebug("Alarm mask = 0x%X", unsigned(record.alarm_time.alarm_mask));

    const bool fahrenheit = configuration.fahrenheit;
    const float calT = BKHID.readTempCalibration();
    record.temp_alarm_low = recordThreshold(tempLow, ui->tempAlarmLowComboBox->currentText(), fahrenheit, calT);
    record.temp_alarm_high = recordThreshold(tempHigh, ui->tempAlarmHighComboBox->currentText(), fahrenheit, calT);
    const float calH = BKHID.readHumiCalibration();
    record.humi_alarm_low = recordThreshold(humiLow, ui->humiAlarmLowComboBox->currentText(), false, calH);
    record.humi_alarm_high = recordThreshold(humiHigh, ui->humiAlarmHighComboBox->currentText(), false, calH);

    record.shock_buffer_size = WrittenShockBufferSize;
    record.shock_settings[ConfigImage::ShockThreshByte] = 0;
    record.shock_settings[ConfigImage::ShockBandwidthByte] = 0;
    qDebug() << "Thresh=" << 0;
    qDebug() << "Bandwidht index =" << 0;

    record.target_id = targetIdFromText(ui->deviceIdLineEdit->text());
    record.target_password.fill(BlankPasswordByte);
    record.alarm_interval_Low = WrittenAlarmIntervalLow;
    record.alarm_interval_high = WrittenAlarmIntervalHigh;

    qDebug("%s", DashedLine);
    qDebug("%s", DashedLine);
    BKHID.writeConfiguration(encodeConfigImage(record), record.alarm_time.alarm_mask, record.humi_alarm_low,
                             record.humi_alarm_high);
    qDebug("Configuration finish!");
    printConfiguration(record);
    qDebug("----------------- Finish Configuration ---------------------------------");
}

void MainWindow::on_configureDevicePushButton_clicked()
{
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
        cleanDataOnDevice();
        configureDevice();
        readDeviceConfig();
        retriveDeviceData();
    }
    ui->p2_Warning->hide();
}

void MainWindow::readLoggerTime()
{
    if (!connected) {
        qDebug("Device Not Connected");
        return;
    }
    BKHID.readClock(readBytes());
    ui->loggerTimeLineEdit->setText(loggerClockDateTime(readBytes()).toString(LoggerTimeFormat));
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
