// The configuration page: its record, the transfers between record, page and logger record, the
// page handlers and the alarm combos. Widgets are set through their ordinary setters on purpose:
// their change handlers run in the middle of a transfer, in the order the widgets are set.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include <QDebug>

#include "config/alarmscales.h"
#include "data/pcclock.h"
#include "device/loggermodel.h"
#include "view/spreadsheet.h"

namespace {

void setEditorFromPageText(QDateTimeEdit *editor, const QString &text)
{
    // The text carries no year, so it parses into 1900: an empty text or 29 February gives an
    // invalid date-time, which leaves the editor as it was.
    const QDateTime dateTime = QDateTime::fromString(text, PageDateTimeFormat);
    if (dateTime.isValid())
        editor->setDateTime(dateTime);
}

// The combo's change handler may run several times here: with -1 on clear(), with 0 once the first
// items are in, then with the wanted index. Going from 5 to 12 thus passes through -1 and 0. The
// index has to be a value taken beforehand, not one read from the combo.
void fillCombo(QComboBox *combo, const QStringList &items, int index)
{
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(index);
}

} // namespace

void MainWindow::InitialiseConfiguration()
{
    // The record is reset before the button, so that a handler set off by the button finds the new
    // values.
    initialiseConfiguration(configuration, session.model());
    ui->p2_MetricButton->setChecked(false);
}

void MainWindow::UpdateConfigPage()
{
    const bool temperatureOnly = session.model() == TemperatureOnlyModel;
    ui->deviceIdLineEdit->setText(configuration.deviceId);
    // Must come before the start time: a change of this combo runs a handler that puts a time
    // derived from the PC clock into the editor, which would overwrite the record's time.
    ui->loggingStartComboBox->setCurrentIndex(configuration.loggingStart);
    setEditorFromPageText(ui->loggingStartDateTimeEdit, configuration.loggingStartTime);
    ui->loggingIntervalMaskComboBox->setCurrentIndex(configuration.loggingInterval);
    setEditorFromPageText(ui->loggingIntervalMaskDateTimeEdit, configuration.loggingIntervalMaskTime);
    ui->logTempEnableCheckBox->setChecked(configuration.temperatureLoggingEnable);
    // A model that logs temperature only has this box ticked and the humidity box cleared,
    // whatever the record says.
    if (temperatureOnly)
        ui->logTempEnableCheckBox->setChecked(true);
    ui->tempAlarmHighComboBox->setCurrentIndex(configuration.temperatureAlarmThresholdHigh);
    ui->tempAlarmLowComboBox->setCurrentIndex(configuration.temperatureAlarmThresholdLow);
    ui->logHumidityEnableCheckBox->setChecked(configuration.humidityLoggingEnable);
    if (temperatureOnly)
        ui->logHumidityEnableCheckBox->setChecked(false);
    ui->humiAlarmHighComboBox->setCurrentIndex(configuration.humidityAlarmThresholdHigh);
    ui->humiAlarmLowComboBox->setCurrentIndex(configuration.humidityAlarmThresholdLow);
    ui->p2_MetricButton->setChecked(configuration.fahrenheit);
}

void MainWindow::readConfigPage()
{
    configuration = pageConfiguration();
}

Configuration MainWindow::pageConfiguration() const
{
    const int model = session.model();
    // Starting from the current record keeps the values that have no widget on the page. The
    // record itself is not touched; readConfigPage() is what stores the result.
    Configuration page = configuration;
    page.deviceId = ui->deviceIdLineEdit->text();
    page.loggingStart = ui->loggingStartComboBox->currentIndex();
    page.loggingStartTime = ui->loggingStartDateTimeEdit->dateTime().toString(PageDateTimeFormat);
    page.loggingInterval = ui->loggingIntervalMaskComboBox->currentIndex();
    page.loggingIntervalMaskTime = ui->loggingIntervalMaskDateTimeEdit->dateTime().toString(PageDateTimeFormat);
    // The model has a say besides the check box, so the result can differ from what is ticked.
    page.temperatureLoggingEnable = effectiveTemperatureLogging(ui->logTempEnableCheckBox->isChecked(), model);
    page.temperatureAlarmThresholdHigh = ui->tempAlarmHighComboBox->currentIndex();
    page.temperatureAlarmThresholdLow = ui->tempAlarmLowComboBox->currentIndex();
    page.humidityLoggingEnable = effectiveHumidityLogging(ui->logHumidityEnableCheckBox->isChecked(), model);
    page.humidityAlarmThresholdHigh = ui->humiAlarmHighComboBox->currentIndex();
    page.humidityAlarmThresholdLow = ui->humiAlarmLowComboBox->currentIndex();
    page.fahrenheit = ui->p2_MetricButton->isChecked();
    return page;
}

void MainWindow::showLoggerConfig()
{
    const LoggerConfig &record = session.record();
    // The rest of the window's own record stays: the unit, and what the page has no item for.
    const Configuration shown = pageConfigurationOf(record, session.model(), configuration);

    ui->TempHumiGraph->removeCurve(0, false);
    ui->TempHumiGraph->removeCurve(0, true);
    ui->TempHumiGraph->removeCurve(1, false);

    ui->deviceIdLineEdit->setText(shown.deviceId);
    deviceIdTaken = false;
    ui->passwordLabel->hide();
    // Set before the start time for the same reason as in UpdateConfigPage(): its handler resets
    // the editor. If the logger's start time is invalid, the editor keeps whatever it holds after
    // that.
    ui->loggingStartComboBox->setCurrentIndex(record.logging_start);

    const QDateTime loggerTime = loggerDateTime(record.rtc_time);
    // A logger time that is not a valid date-time empties the field, so that no time of an earlier
    // logger remains.
    ui->loggerTimeLineEdit->setText(loggerTime.isValid() ? loggerTime.toString(LoggerTimeFormat) : QString());

    // The editors take the record's date-times with their year, which the page's texts leave out.
    const QDateTime startTime = loggingStartDateTime(record);
    if (startTime.isValid())
        ui->loggingStartDateTimeEdit->setDateTime(startTime);
    ui->loggingIntervalMaskComboBox->setCurrentIndex(record.alarm_time.alarm_mask);
    const QDateTime maskTime = intervalMaskDateTime(record);
    if (maskTime.isValid())
        ui->loggingIntervalMaskDateTimeEdit->setDateTime(maskTime);

    ui->logTempEnableCheckBox->setChecked(shown.temperatureLoggingEnable);
    ui->logHumidityEnableCheckBox->setChecked(shown.humidityLoggingEnable);

    ui->tempAlarmLowComboBox->setCurrentIndex(shown.temperatureAlarmThresholdLow);
    ui->tempAlarmHighComboBox->setCurrentIndex(shown.temperatureAlarmThresholdHigh);
    ui->humiAlarmLowComboBox->setCurrentIndex(shown.humidityAlarmThresholdLow);
    ui->humiAlarmHighComboBox->setCurrentIndex(shown.humidityAlarmThresholdHigh);
}

int MainWindow::intervalSeconds() const
{
    // The leading :: picks the free function. Without it the name would find this member, which
    // takes no argument.
    return ::intervalSeconds(ui->loggingIntervalMaskComboBox->currentIndex());
}

int MainWindow::displayWindowSize() const
{
    return ::displayWindowSize(ui->displayWindowComboBox->currentIndex());
}

void MainWindow::on_loggingStartComboBox_currentIndexChanged(int index)
{
    // Any change of the start condition replaces the start time, also one the user typed. Code
    // that sets both has to set the combo first.
    pcTime = oneHourAheadOnTheMinute(currentPcTime());
    ui->loggingStartDateTimeEdit->setDateTime(pcTime);

    const bool atTime = index == StartAtSpecifiedTime;
    const bool realTime = index == StartRealTime;
    const bool humidityModel = modelLogsHumidity(session.model());

    ui->loggingStartDateTimeEdit->setVisible(atTime);
    ui->timeFormat->setVisible(atTime);
    ui->p2_DisplayWindowLabel->setVisible(realTime);
    ui->displayWindowComboBox->setVisible(realTime);
    if (realTime) {
        ui->startStopPushButton->show();
    } else {
        // Leaving real-time logging stops it. The handler is called directly because setChecked()
        // emits no clicked(). This also runs on a change between two other conditions, so the
        // handler has to cope with nothing being under way.
        on_startStopPushButton_clicked(false);
        ui->startStopPushButton->setChecked(false);
        ui->startStopPushButton->hide();
    }
    ui->p2_label_RTTemp->setVisible(realTime);
    ui->p2_RTTemp->setVisible(realTime);
    // The humidity and dew point fields need a model that logs humidity as well as the real-time
    // condition.
    for (QWidget *widget : {static_cast<QWidget *>(ui->p2_label_RTHum), static_cast<QWidget *>(ui->p2_RTHum),
                            static_cast<QWidget *>(ui->p2_label_RTDew), static_cast<QWidget *>(ui->p2_RTDew)})
        widget->setVisible(realTime && humidityModel);
    // Values of an earlier real-time run are removed, whichever condition was chosen.
    ui->p2_RTTemp->clear();
    ui->p2_RTHum->clear();
    ui->p2_RTDew->clear();

    qDebug("---------- Start condition %d -------------------------", index);
}

void MainWindow::on_loggingIntervalMaskComboBox_currentIndexChanged(int)
{
    // Hiding leaves the editor's value in place, and pageConfiguration() still reads it.
    ui->loggingIntervalMaskDateTimeEdit->hide();
}

void MainWindow::on_displayWindowComboBox_currentIndexChanged(int)
{
    const int size = displayWindowSize();
    // A size of -1 means no sliding window. It is not passed on as a size, so the chart is only
    // ever given real ones here.
    ui->TempHumiGraph->setSlidingWindow(size != -1);
    if (size != -1)
        ui->TempHumiGraph->setSlidingWindowSize(size);
    refreshDataViews();
}

// ---- Alarm combos

void MainWindow::fillTemperatureAlarmCombos(bool keep)
{
    const bool fahrenheit = configuration.fahrenheit;
    int high = configuration.temperatureAlarmThresholdHigh;
    int low = configuration.temperatureAlarmThresholdLow;
    if (keep) {
        // With keep, the configuration must already name the new unit while its indexes still
        // belong to the old one. So when fahrenheit is true, the indexes are taken as Celsius ones
        // and converted. The results go to the combos alone: the page has to be read into the
        // configuration before the unit changes again, or the old indexes would be converted from
        // the wrong unit.
        high = fahrenheit ? celsiusIndexToFahrenheitIndex(high) : fahrenheitIndexToCelsiusIndex(high);
        low = fahrenheit ? celsiusIndexToFahrenheitIndex(low) : fahrenheitIndexToCelsiusIndex(low);
    }
    // Both combos share one list, so an index means the same limit in either.
    const QStringList items = temperatureAlarmItems(fahrenheit);
    fillCombo(ui->tempAlarmLowComboBox, items, low);
    fillCombo(ui->tempAlarmHighComboBox, items, high);

    ui->TempHumiGraph->setLeftUnitLabel(fahrenheit ? tr("[F]") : tr("[C]"));
    // A table still showing only two columns has no dew point header to rename.
    Spreadsheet *table = ui->SpreadSheetTable;
    table->setTemperatureHeaders(fahrenheit, modelLogsHumidity(session.model()) && table->columnCount() > 3);
}

void MainWindow::fillHumidityAlarmCombos()
{
    // Humidity has one scale, so unlike the temperature indexes these need no conversion when the
    // unit changes.
    const QStringList items = humidityAlarmItems();
    fillCombo(ui->humiAlarmLowComboBox, items, configuration.humidityAlarmThresholdLow);
    fillCombo(ui->humiAlarmHighComboBox, items, configuration.humidityAlarmThresholdHigh);
}

void MainWindow::on_tempAlarmHighComboBox_currentIndexChanged(int index)
{
    // Both temperature handlers write to the same entry, each to its own side, and hand the whole
    // list to the chart. While the combo is being refilled the index can be -1 with an empty text,
    // so setAlarmLine() has to accept that. The unit comes from the configuration and must match
    // the items listed.
    setAlarmLine(temperatureAlarmLines[0], AlarmSide::High, index, ui->tempAlarmHighComboBox->currentText(),
                 configuration.fahrenheit);
    ui->TempHumiGraph->setLeftAlarmLines(temperatureAlarmLines);
    ui->TempHumiGraph->redrawPlot();
}

void MainWindow::on_tempAlarmLowComboBox_currentIndexChanged(int index)
{
    setAlarmLine(temperatureAlarmLines[0], AlarmSide::Low, index, ui->tempAlarmLowComboBox->currentText(),
                 configuration.fahrenheit);
    ui->TempHumiGraph->setLeftAlarmLines(temperatureAlarmLines);
    ui->TempHumiGraph->redrawPlot();
}

void MainWindow::on_humiAlarmHighComboBox_currentIndexChanged(int index)
{
    // Humidity lines belong to the chart's right axis and are kept in a list of their own. The
    // unit flag is always false here, since Fahrenheit applies to temperatures only.
    setAlarmLine(humidityAlarmLines[0], AlarmSide::High, index, ui->humiAlarmHighComboBox->currentText(), false);
    ui->TempHumiGraph->setRightAlarmLines(humidityAlarmLines);
    ui->TempHumiGraph->redrawPlot();
}

void MainWindow::on_humiAlarmLowComboBox_currentIndexChanged(int index)
{
    // Changes the low side only; the high side set by the other handler stays in the same entry
    // and is drawn again with it.
    setAlarmLine(humidityAlarmLines[0], AlarmSide::Low, index, ui->humiAlarmLowComboBox->currentText(), false);
    ui->TempHumiGraph->setRightAlarmLines(humidityAlarmLines);
    ui->TempHumiGraph->redrawPlot();
}
