/*
 * Turns model codes, battery words, revision bytes and clock replies into the texts and values the
 * window shows. The functions keep no state, so they can be called in any order; only the battery
 * takes two steps, its word going through batteryLevelValue() and the level then through
 * batteryDisplay().
 */
#include "app/session/statustexts.h"

#include "config/configuration.h"
#include "device/loggerconfig.h"
#include "device/loggermodel.h"

#include <QCoreApplication>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("MainWindow", text);
}

} // namespace

QString loggerLabelText(int modelCode)
{
    switch (modelCode) {
    case 1:
        return tr("PX-REC-Q1.0TH (Temperature & Humidity)");
    case 2:
        return tr("PX-REC Q1.0T (Temperature Only)");
    default:
        return QString();
    }
}

QStringList intervalItemTexts(int modelCode, bool temperatureAndHumidity)
{
    if (modelStoresRecords(modelCode))
        return {tr("  1 sec (max 18 hours)"), tr("  10 secs (max 7 days)"),  tr("  30 secs (max 22 days)"),
                tr("  1 min (max 45 days)"),  tr("  10 mins (max 1.2 yrs)"), tr("  30 mins (max 3.7 yrs)"),
                tr("  1 hour (max 7.5 yrs)")};
    if (temperatureAndHumidity)
        return {tr("  1 sec (max 5 hours)"), tr("  10 secs (max 2 days)"), tr("  30 secs (max 7 days)"),
                tr("  1 min (max 14 days)"), tr("  10 mins (max 4 mths)"), tr("  30 mins (max 1.1 yrs)"),
                tr("  1 hour (max 2.3 yrs)")};
    return {tr("  1 sec (max 11 hours)"), tr("  10 secs (max 4 days)"), tr("  30 secs (max 14 days)"),
            tr("  1 min (max 28 days)"),  tr("  10 mins (max 9 mths)"), tr("  30 mins (max 2.3 yrs)"),
            tr("  1 hour (max 4.6 yrs)")};
}

int batteryLevelValue(int modelCode, uint16_t batteryWord)
{
    // The product is taken in 64 bits because it outgrows 32: a word of 65535 gives about 2.9e11.
    // A word of 300 gives level 3882.
    if (modelHasCharger(modelCode))
        return static_cast<int>(qint64(batteryWord) * 4395600 / 339636);
    if (batteryWord == 0)
        return 0;
    // A higher count means a lower level: a count of 1000 gives 2560, which batteryDisplay() shows
    // as 50 %.
    return 2560000 / batteryWord;
}

BatteryDisplay batteryDisplay(int modelCode, int v)
{
    // Thresholds for 100, 75, 50 and 25 %: above each the bar shows that step.
    const int large[] = {4100, 4000, 3900, 3800};
    const int small[] = {2680, 2630, 2530, 2380};
    const int *limit = modelHasCharger(modelCode) ? large : small;

    // Tested before the thresholds, or a battery that was not read would ask to be replaced.
    if (v == 0)
        return {0, tr("<font color='red'>Not Read</font>")};
    // The comparisons are strict, from the highest step down: with the large limits 4101 shows 100
    // and 4100 shows 75.
    if (v > limit[0])
        return {100, tr("<font color='red'></font>")};
    if (v > limit[1])
        return {75, tr("<font color='red'></font>")};
    if (v > limit[2])
        return {50, tr("<font color='red'>Low Battery</font>")};
    if (v > limit[3])
        return {25, tr("<font color='red'>Low Battery</font>")};
    return {0, tr("<font color='red'>Replace Battery</font>")};
}

bool firmwareHasStatusDisplay(uint8_t major)
{
    return major == 2 || major == 3 || major == 5;
}

QString firmwareRevisionText(uint8_t major, uint8_t minor, uint8_t build)
{
    if (!firmwareHasStatusDisplay(major))
        return QString();
    // Revisions stay distinct only while minor and build are below 100: 2.1.100 would give 20200,
    // the same as 2.2.0.
    return QString::number(major * 10000 + minor * 100 + build);
}

QDateTime loggerClockDateTime(const uint8_t *reply)
{
    // Only the year is decoded here, because the century is added to it: 0x24 becomes 2024. The
    // other fields are passed on as raw bytes.
    return bcdDateTime(2000 + fromBcd(reply[0]), reply[1], reply[2], reply[4], reply[5], reply[6]);
}

QString configuredNoticeText(int startMode, const QDateTime &startTime)
{
    switch (startMode) {
    case StartAtSpecifiedTime:
        return tr("Logger configured: logging starts at %1")
            .arg(startTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    case StartByButton:
        return tr("Logger configured: logging starts when its button is pressed");
    case StartRealTime:
        return tr("Logger configured: logging starts when Start is pressed");
    case StartOnDisconnection:
    // An unknown start mode reads as a start on disconnection.
    default:
        return tr("Logger configured: logging starts on disconnection");
    }
}
