/*
 * Drives the main window's slots and widgets as a user would, against a simulated logger whose
 * flash and bus traffic can be read back afterwards. A typical case plugs a logger, connects
 * through connectWindow, which also scripts the message box answers, then sets up the page,
 * clicks, and compares three things: the flash contents, the order of flash operations, and what
 * the page shows. The clock and the sleeps are pinned around each case, so stored times and wait
 * counts are exact. The presence tick does not run by itself here: a test invokes checkUSBdevice
 * wherever the window has to notice a logger coming or going.
 */
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "data/datafile.h"
#include "demorecording.h"
#include "device/bkhid.h"
#include "device/loggerconfig.h"
#include "recordencoder.h"
#include "sensorraw.h"
#include "testfiles.h"
#include "view/plotterwidget.h"
#include "windowharness.h"

namespace {

// The moment the window takes as the present; configuring must store exactly this as the logger's
// clock, and the planted recording starts one day before it.
const QDateTime Now(QDate(2024, 3, 1), QTime(12, 34, 56));

// The flash operations that matter to the calibration bytes, in order: E<n> sector erase,
// ?T/?H a read of a backup byte, BT/BH a backup written, RT/RH copies restored.
QString flashTrace(const QList<HidExchange> &exchanges)
{
    // Only requests with the flash command bytes count. Byte 3 tells the operation (0 write, 1
    // read, 2 erase) and bytes 4 to 7 hold the address, lowest byte first. Reads of the working
    // copies and writes elsewhere are dropped, so a trace stays short enough to compare as one
    // string.
    QStringList trace;
    for (const HidExchange &e : exchanges) {
        const auto r = reinterpret_cast<const uint8_t *>(e.request.constData());
        // The size test comes first, because the bytes up to r[7] are read below without further
        // checks.
        if (e.request.size() < 9 || r[1] != 0x91 || r[2] != 0x09)
            continue;
        // The top byte is widened to unsigned before its shift: as an int, a value of 0x80 or more
        // would be shifted into the sign bit.
        const uint32_t address = r[4] | r[5] << 8 | r[6] << 16 | uint32_t(r[7]) << 24;
        // Each value has a backup byte at the top of the address range and copies near the start:
        // 0x7FFFFF and 0x7A for T, 0x7FFFFE and 0x75 for H. Any other address also yields H, which
        // does no harm as the branches using the letter check the address themselves.
        const char slot = address == 0x7FFFFF || address == 0x7A ? 'T' : 'H';
        // A sector is 64 KiB, so an erase at 0x070000 gives E7.
        if (r[3] == 0x02)
            trace << QString("E%1").arg(address >> 16);
        else if (r[3] == 0x01 && address >= 0x7FFFFE)
            trace << QString("?%1").arg(slot);
        else if (r[3] == 0x00 && address >= 0x7FFFFE)
            trace << QString("B%1").arg(slot);
        else if (r[3] == 0x00 && (address == 0x7A || address == 0x75))
            trace << QString("R%1").arg(slot);
    }
    return trace.join(' ');
}

// Both the script and the record of the message boxes: `button` is what every box returns, while
// the texts keep the last box shown and `asked` counts them all.
struct Answer
{
    QMessageBox::StandardButton button;
    QString title, text;
    int asked = 0;
};

// A connected window whose message boxes give `answer`.
void connectWindow(MainWindow &w, Answer &answer)
{
    // The handler holds a reference to `answer`, so the caller's object must live as long as the
    // window may show boxes. Connecting again with another Answer replaces the handler, and the
    // new count starts from zero.
    w.dialogs.message = [&answer](QWidget *, QMessageBox::Icon, const QString &title, const QString &text,
                                  QMessageBox::StandardButtons) {
        answer.title = title;
        answer.text = text;
        ++answer.asked;
        return answer.button;
    };
    // One tick is enough to find the plugged logger and connect. A failed check here returns from
    // this helper alone; the calling test still runs on, already marked as failed.
    invoke(w, "checkUSBdevice");
    QVERIFY(MainWindowTestAccess(w).connected());
}

} // namespace

// Qt Test runs each private slot as a test, once per row of the slot of the same name ending in
// _data, with init and cleanup around every row.
class WorkflowsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void configureWritesThePage_data();
    void configureWritesThePage();
    void laterErasesRestoreFromTheBackups_data();
    void laterErasesRestoreFromTheBackups();
    void cancelLeavesTheLoggerAlone();
    void confirmedAfterUnplugSaysNothingChanged();
    void configureCutShortSaysSo();
    void configureSaysWhenItRenames_data();
    void configureSaysWhenItRenames();
    void backupAgreesOnTheCopies_data();
    void backupAgreesOnTheCopies();
    void flashWaitRounds_data();
    void flashWaitRounds();
    void deviceNameIsCutAtSixteenBytes_data();
    void deviceNameIsCutAtSixteenBytes();
    void readButton();
    void readButtonWithoutLogger();
    void erasedImageLeavesThePage();
    void loggerClock();
    void loggerStoppingMidWayIsLost_data();
    void loggerStoppingMidWayIsLost();
    void startStop_data();
    void startStop();

private:
    // Rebuilt for every row, so the sleeps recorded by one row do not leak into the next. Tests
    // that count waits still clear the list after connecting.
    std::unique_ptr<PinnedWindowTime> pinned;
};

void WorkflowsTest::init()
{
    pinned = std::make_unique<PinnedWindowTime>(Now);
}

void WorkflowsTest::cleanup()
{
    pinned.reset();
}

// One row for each start mode. The notice names a date only for mode 1, the one mode that uses the
// page's start time.
void WorkflowsTest::configureWritesThePage_data()
{
    QTest::addColumn<int>("startMode");
    QTest::addColumn<QString>("notice");
    QTest::newRow("on disconnection") << 0 << "Logger configured: logging starts on disconnection";
    QTest::newRow("at specified time") << 1 << "Logger configured: logging starts at 2024-03-02 08:15:00";
    QTest::newRow("button press") << 2 << "Logger configured: logging starts when its button is pressed";
    QTest::newRow("real time") << 3 << "Logger configured: logging starts when Start is pressed";
}

void WorkflowsTest::configureWritesThePage()
{
    QFETCH(int, startMode);
    QFETCH(QString, notice);
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(1);
    // The offsets are given in tenths. They are chosen different from each other and from zero, so
    // that a swapped or forgotten offset shows in the stored thresholds below.
    logger.setCalibration(5, 20); // +0.5 °C, +2.0 %RH
    // Ten bytes cover both sets of copies: five for humidity from 0x75 and five for temperature
    // from 0x7A. They lie in sector 0, which configuring erases, so they survive only by being
    // restored.
    const QByteArray calibration = logger.readFlash(0x75, 10);
    MainWindow w;
    MainWindowTestAccess a(w);
    Answer answer{QMessageBox::Ok, {}, {}};
    connectWindow(w, answer);

    child<QLineEdit>(w, "deviceIdLineEdit")->setText("Freezer");
    combo(w, "loggingStartComboBox")->setCurrentIndex(startMode);
    const QDateTime start(QDate(2024, 3, 2), QTime(8, 15, 0));
    child<QDateTimeEdit>(w, "loggingStartDateTimeEdit")->setDateTime(start);
    combo(w, "loggingIntervalMaskComboBox")->setCurrentIndex(3);
    child<QPushButton>(w, "p2_MetricButton")->setChecked(true);
    combo(w, "tempAlarmHighComboBox")->setCurrentText("77 F");
    combo(w, "humiAlarmHighComboBox")->setCurrentText("80 %");
    // Drops the exchanges made while connecting, so that the trace below holds those of
    // configuring alone.
    bus.clearLog();
    // "Please wait" shows while the flash is erased, not while the question is asked.
    QWidget *pleaseWait = child(w, "p2_Warning");
    // Starts as true so that the check below fails if the question is never asked.
    bool waitShownWhileAsked = true;
    QList<bool> waitShownWhileErasing;
    // A copy of the handler connectWindow installed. The wrapper passes the box on to it, so
    // `answer` still records the title, the text and the count.
    const auto ask = w.dialogs.message;
    w.dialogs.message = [&](QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                            QMessageBox::StandardButtons buttons) {
        // The window is not shown in this test, so isVisible() would be false throughout;
        // isHidden() tells whether the label itself was hidden.
        waitShownWhileAsked = !pleaseWait->isHidden();
        return ask(parent, icon, title, text, buttons);
    };
    // The waits for the flash are the moments to look at the page during an erase. This replaces
    // the sleep function, so nothing really waits.
    setSleepFunction([&](int) { waitShownWhileErasing << !pleaseWait->isHidden(); });

    invoke(w, "on_configureDevicePushButton_clicked");

    QVERIFY(!waitShownWhileAsked);
    // Without this, the next check would pass on an empty list, that is, if no wait had happened
    // at all.
    QVERIFY(!waitShownWhileErasing.isEmpty());
    QVERIFY(!waitShownWhileErasing.contains(false));
    QCOMPARE(child<QLabel>(w, "statusNotice")->text(), notice);
    QCOMPARE(answer.asked, 1);
    QCOMPARE(answer.title, QString("Configuration"));
    QCOMPARE(answer.text, QString("This will erase all data on device. \nAre you sure you want to configure?"));
    QVERIFY(child(w, "p2_Warning")->isHidden());
    // With both backups blank, sector 7 is erased first, then the backups are written, and only
    // then does sector 0 go with the copies. The copies come back at the very end, each after its
    // backup has been read. A backup written after E0 would save erased bytes.
    QCOMPARE(flashTrace(bus.exchanges()), QString("?T ?H E7 BT BH E0 E1 E2 E3 E4 E5 E6 ?T RT ?H RH"));
    QCOMPARE(logger.dataPointerResets, 1);
    QCOMPARE(logger.readFlash(0x75, 10), calibration);
    QCOMPARE(logger.flashByte(0x7FFFFF), logger.flashByte(0x7A));

    // Stored as the logger compares them: raw words of the threshold minus the offset.
    const LoggerConfig stored = decodeConfigImage(logger.configurationImage(), 0.0f, 0.0f);
    // Decoded with zero offsets above, the thresholds are those the logger itself works with. 77 F
    // is 25.0 °C, less the 0.5 offset gives 24.5; 80 % less 2.0 gives 78. They pass through raw
    // words, hence the tolerance.
    QCOMPARE(targetIdText(stored), QString("Freezer"));
    QCOMPARE(int(stored.logging_start), startMode);
    QCOMPARE(int(stored.mask_log_type), 0x07);
    QCOMPARE(int(stored.mask_temp_humi_alarm), 0x0A);
    QVERIFY(qAbs(stored.temp_alarm_high - 24.5f) < 0.01f);
    QVERIFY(qAbs(stored.humi_alarm_high - 78.0f) < 0.01f);
    // A limit left at the first choice is stored as plain zero: taking the offset off it as well
    // would give -0.5 here.
    QVERIFY(qAbs(stored.temp_alarm_low) < 0.01f);
    QVERIFY(qAbs(stored.humi_alarm_low) < 0.01f);
    QCOMPARE(int(stored.alarm_time.alarm_mask), 3);
    QCOMPARE(stored.rtc_time, rtcTimeFromDateTime(Now));
    // Stays at its defaults unless the mode is 1, so the other rows also check that the date set
    // on the page is not stored for them.
    RtcAlarm expectedStart;
    if (startMode == 1)
        setAlarmDateTime(expectedStart, start);
    QCOMPARE(stored.log_start_time.month, expectedStart.month);
    QCOMPARE(stored.log_start_time.day, expectedStart.day);
    QCOMPARE(stored.log_start_time.weekday, expectedStart.weekday);
    QCOMPARE(stored.log_start_time.hour, expectedStart.hour);
    QCOMPARE(stored.log_start_time.min, expectedStart.min);
    QCOMPARE(stored.log_start_time.sec, expectedStart.sec);

    // The page shows what was read back.
    QCOMPARE(a.loggerConfig().temp_alarm_high,
             decodeConfigImage(logger.configurationImage(), 0.5f, 2.0f).temp_alarm_high);
    // Reading back adds the offsets again: 24.5 + 0.5 is 25.0 °C, shown as 77 F. An offset applied
    // on one side only would move the choice on the page.
    QCOMPARE(combo(w, "tempAlarmHighComboBox")->currentText(), QString("77 F"));
    QCOMPARE(combo(w, "humiAlarmHighComboBox")->currentText(), QString("80 %"));
    QCOMPARE(combo(w, "tempAlarmLowComboBox")->currentIndex(), 0);
    QCOMPARE(child<QLineEdit>(w, "deviceIdLineEdit")->text(), QString("Freezer"));
}

void WorkflowsTest::laterErasesRestoreFromTheBackups_data()
{
    QTest::addColumn<int>("temperatureBackup");
    QTest::addColumn<int>("humidityBackup");
    QTest::addColumn<QString>("trace");
    // The backup still erased is taken from the copies before sector 0 goes (here erased copies:
    // it stays erased).
    QTest::newRow("temperature backup written") << 0xFA << 0xFF << "?T ?H BH E0 ?T RT ?H RH E1 E2 E3 E4 E5 E6 E7";
    QTest::newRow("humidity backup written") << 0xFF << 0xEB << "?T ?H BT E0 ?T RT ?H RH E1 E2 E3 E4 E5 E6 E7";
}

// Unlike a first configuration, one backup already holds a value, so sector 7 is not erased first
// but last. Sector 0 goes right after the missing backup is written, and the copies are restored
// at once, before the other sectors.
void WorkflowsTest::laterErasesRestoreFromTheBackups()
{
    QFETCH(int, temperatureBackup);
    QFETCH(int, humidityBackup);
    QFETCH(QString, trace);
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(3);
    logger.setFlash(0x7FFFFF, QByteArray(1, char(temperatureBackup)));
    logger.setFlash(0x7FFFFE, QByteArray(1, char(humidityBackup)));
    MainWindow w;
    Answer answer{QMessageBox::Ok, {}, {}};
    connectWindow(w, answer);
    bus.clearLog();

    invoke(w, "on_configureDevicePushButton_clicked");
    QCOMPARE(flashTrace(bus.exchanges()), trace);
    // All five copies take the backup's value, whatever they held before. For the blank backup
    // that means five bytes of 0xFF.
    QCOMPARE(logger.readFlash(0x7A, 5), QByteArray(5, char(temperatureBackup)));
    QCOMPARE(logger.readFlash(0x75, 5), QByteArray(5, char(humidityBackup)));
}

// The question comes before any traffic: after Cancel, not even a read has reached the bus.
void WorkflowsTest::cancelLeavesTheLoggerAlone()
{
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(1);
    MainWindow w;
    Answer answer{QMessageBox::Cancel, {}, {}};
    connectWindow(w, answer);
    const QByteArray image = logger.configurationImage();
    bus.clearLog();

    invoke(w, "on_configureDevicePushButton_clicked");
    QCOMPARE(answer.asked, 1);
    QVERIFY(bus.exchanges().isEmpty());
    QVERIFY(logger.erasedSectors.isEmpty());
    QCOMPARE(logger.configurationImage(), image);
    QVERIFY(child(w, "p2_Warning")->isHidden());
}

void WorkflowsTest::confirmedAfterUnplugSaysNothingChanged()
{
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(1);
    MainWindow w;
    Answer connecting{QMessageBox::Ok, {}, {}};
    connectWindow(w, connecting);
    const QByteArray image = logger.configurationImage();
    // The logger is pulled while the confirmation is on screen; the presence tick notices it.
    QStringList texts;
    // Replaces the handler from connectWindow, so `connecting` records nothing from here on.
    w.dialogs.message = [&](QWidget *, QMessageBox::Icon, const QString &, const QString &text,
                            QMessageBox::StandardButtons) {
        texts << text;
        // Only the first box, the confirmation, pulls the logger. The second is the message that
        // follows from it, and unplugging again there would be wrong.
        if (texts.size() == 1) {
            bus.unplug(logger);
            // The tick runs inside the box, so the connection is already gone when the slot
            // carries on with the Ok it gets back. The slot has to look at the connection again
            // after the question, not only before it.
            invoke(w, "checkUSBdevice");
        }
        return QMessageBox::Ok;
    };

    invoke(w, "on_configureDevicePushButton_clicked");
    QVERIFY(!MainWindowTestAccess(w).connected());
    QCOMPARE(texts.size(), 2);
    QCOMPARE(texts.at(1), QString("The logger is not connected. Nothing was changed."));
    QVERIFY(logger.erasedSectors.isEmpty());
    QCOMPARE(logger.configurationImage(), image);
    QVERIFY(child<QPushButton>(w, "configureDevicePushButton")->isEnabled());
    QVERIFY(child(w, "p2_Warning")->isHidden());
}

void WorkflowsTest::configureCutShortSaysSo()
{
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(1);
    MainWindow w;
    Answer answer{QMessageBox::Ok, {}, {}};
    connectWindow(w, answer);
    // An ordinary notice first, to learn the usual colour from it and to see that the failure
    // replaces its text.
    w.showNotice("Saved to /tmp/run.csv");
    auto *notice = child<QLabel>(w, "statusNotice");
    const QColor usual = notice->palette().color(QPalette::WindowText);
    // The limit counts from the logger's first exchange, those of connecting included, so it is
    // set relative to the current count: three more are answered, then the logger is gone.
    logger.unplugAfterExchanges = logger.exchangeCount + 3;

    invoke(w, "on_configureDevicePushButton_clicked");
    QCOMPARE(notice->text(), QString("Logger not configured: it stopped answering"));
    QVERIFY(notice->palette().color(QPalette::WindowText) != usual);
    QVERIFY(child(w, "p2_Warning")->isHidden());

    // The next success takes the failure's place and colour.
    w.showNotice("Opened /tmp/run.csv");
    QCOMPARE(notice->palette().color(QPalette::WindowText), usual);
}

void WorkflowsTest::configureSaysWhenItRenames_data()
{
    QTest::addColumn<QString>("logger"); // the connected logger's name
    QTest::addColumn<QString>("source"); // what put the name on the page: "file", "range" or "typed"
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("stored");
    const QString plain("This will erase all data on device. \nAre you sure you want to configure?");
    const QString rename("This will rename the logger “Fridge A” to “%1” and erase all its data.\nAre you sure "
                         "you want to configure?");
    // The columns hold int, so the buttons are stored as int here and turned back into a
    // StandardButton in the test.
    const int ok = QMessageBox::Ok;
    const int cancel = QMessageBox::Cancel;
    QTest::newRow("another logger's file") << "Fridge A"
                                           << "file"
                                           << "Greenhouse" << ok << rename.arg("Greenhouse") << "Greenhouse";
    QTest::newRow("another logger's file, cancelled")
        << "Fridge A"
        << "file"
        << "Greenhouse" << cancel << rename.arg("Greenhouse") << "Fridge A";
    QTest::newRow("this logger's file") << "Greenhouse"
                                        << "file"
                                        << "Greenhouse" << ok << plain << "Greenhouse";
    // A data file keeps no blanks in the name: configuring with it would still rename the logger.
    QTest::newRow("this logger's file, without its blank") << "Fridge A"
                                                           << "file"
                                                           << "Fridge A" << ok << rename.arg("FridgeA") << "FridgeA";
    // The file opened first carries the name "Cellar"; the name is then typed over it. A rename
    // the user typed is their own choice and gets the plain question.
    QTest::newRow("typed after opening a file") << "Fridge A"
                                                << "typed"
                                                << "Greenhouse" << ok << plain << "Greenhouse";
    QTest::newRow("another logger's archived range") << "Fridge A"
                                                     << "range"
                                                     << "Greenhouse" << ok << rename.arg("Greenhouse") << "Greenhouse";
}

void WorkflowsTest::configureSaysWhenItRenames()
{
    QFETCH(QString, logger);
    QFETCH(QString, source);
    QFETCH(QString, name);
    QFETCH(int, answer);
    QFETCH(QString, question);
    QFETCH(QString, stored);
    LoggerFixture bus;
    SimulatedLogger &plugged = bus.plug(1);
    const QDateTime start = Now.addDays(-1);
    // A demo configuration with just the name replaced; zero offsets in decoding and encoding
    // leave the thresholds as they were.
    LoggerConfig named = decodeConfigImage(DemoRecording::configurationImage(1, start), 0.0f, 0.0f);
    named.target_id = targetIdFromText(logger);
    plugged.setConfigurationImage(encodeConfigImage(named));
    QList<RecordEncoder::Sample> samples;
    // Six samples ten minutes apart, from 4 to 9 °C. They give the erase something to destroy and
    // the cancelled row something to keep.
    for (int i = 0; i < 6; ++i) {
        RecordEncoder::Sample s;
        s.time = start.addSecs(600 * i);
        s.temperatureRaw = SensorRaw::fromCelsius(4.0 + i);
        s.humidityRaw = SensorRaw::fromHumidity(60.0);
        samples << s;
    }
    const QByteArray recorded = RecordEncoder::records(samples);
    plugged.plantSamples(recorded);
    MainWindow w;
    Answer connecting{QMessageBox::Ok, {}, {}};
    connectWindow(w, connecting);
    auto *nameEdit = child<QLineEdit>(w, "deviceIdLineEdit");
    QCOMPARE(nameEdit->text(), logger);

    // Another logger's recording, as a file or from the archive.
    Configuration other;
    other.deviceId = source == "typed" ? QString("Cellar") : name;
    const QVector<QDateTime> stamps{start, start.addSecs(600)};
    if (source == "range") {
        ArchivedRange range;
        range.model = 1;
        range.loggerName = name;
        range.configuration = other;
        range.hasConfiguration = true;
        range.data.replaceSamples(stamps, {20.0f, 21.0f}, {50.0f, 51.0f}, {9.0f, 10.0f});
        MainWindowTestAccess(w).showArchivedRange(range);
    } else {
        // The directory and its file are removed at the end of this block, so the file has to be
        // opened inside it.
        QTemporaryDir dir;
        const QString path = dir.filePath("other.csv");
        writeFile(path, writeDataFile(1, other, stamps, {20.0f, 21.0f}, {50.0f, 51.0f}, {9.0f, 10.0f}));
        w.dialogs.openFileName = [&](QWidget *, const QString &, const QString &) { return path; };
        invoke(w, "on_p2_OpenButton_clicked");
    }
    // Works on a copy, as remove() changes the string in place. "Fridge A" therefore appears on
    // the page as "FridgeA".
    QCOMPARE(nameEdit->text(), QString(other.deviceId).remove(' '));
    if (source == "typed") {
        nameEdit->selectAll();
        // Key events take the path of real typing: QLineEdit emits textEdited for them, but not
        // for setText.
        QTest::keyClicks(nameEdit, name);
        QCOMPARE(nameEdit->text(), name);
    }

    Answer answered{QMessageBox::StandardButton(answer), {}, {}};
    // Connected already; this call swaps in the row's answer with a fresh count.
    connectWindow(w, answered);
    invoke(w, "on_configureDevicePushButton_clicked");
    QCOMPARE(answered.asked, 1);
    QCOMPARE(answered.title, QString("Configuration"));
    QCOMPARE(answered.text, question);
    const QByteArray image = plugged.configurationImage();
    QCOMPARE(targetIdText(decodeConfigImage(image, 0.0f, 0.0f)), stored);
    // Cancelled, the logger keeps its configuration and its samples byte for byte, while the page
    // keeps the name that was loaded.
    if (answer == QMessageBox::Cancel) {
        QCOMPARE(image, encodeConfigImage(named));
        QCOMPARE(plugged.readFlash(SimulatedLogger::SampleAddress, recorded.size()), recorded);
        QCOMPARE(nameEdit->text(), other.deviceId);
    } else {
        QCOMPARE(plugged.readFlash(SimulatedLogger::SampleAddress, recorded.size()),
                 QByteArray(recorded.size(), char(0xFF)));
        // The page shows the name read back, and asks plainly from now on.
        QCOMPARE(nameEdit->text(), stored);
        // After the first configuration the logger bears the name on the page, so a second one
        // renames nothing.
        invoke(w, "on_configureDevicePushButton_clicked");
        QCOMPARE(answered.text, QString("This will erase all data on device. \nAre you sure you want to configure?"));
    }
}

// Four equal copies out of five are enough, wherever the odd one stands; three are not, and the
// backup then stays at 0xFF, the same as not written.
void WorkflowsTest::backupAgreesOnTheCopies_data()
{
    QTest::addColumn<QByteArray>("copies");
    QTest::addColumn<int>("backup");
    QTest::newRow("all equal") << QByteArray::fromHex("1212121212") << 0x12;
    QTest::newRow("one differs") << QByteArray::fromHex("1212121234") << 0x12;
    QTest::newRow("first differs") << QByteArray::fromHex("3412121212") << 0x12;
    QTest::newRow("three against two") << QByteArray::fromHex("1212123434") << 0xFF;
}

void WorkflowsTest::backupAgreesOnTheCopies()
{
    QFETCH(QByteArray, copies);
    QFETCH(int, backup);
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(1);
    logger.setFlash(0x7A, copies);
    // The device class is driven directly, without a window, so the test opens the device itself.
    QVERIFY(BKHID.openDevice());
    BKHID.BackupOffset(CalibrationSlot::Temperature);
    QCOMPARE(int(logger.flashByte(0x7FFFFF)), backup);
    // A backup counts as present only if it differs from 0xFF.
    QCOMPARE(BKHID.CheckPartialErase(CalibrationSlot::Temperature), backup != 0xFF);
    // Erasing sector 0 wipes the copies, so what is read next can only come from the backup. The
    // copies 34 12 12 12 12 come back as five times 12.
    logger.eraseSector(0);
    BKHID.RestoreOffset(CalibrationSlot::Temperature);
    QCOMPARE(logger.readFlash(0x7A, 5), QByteArray(5, char(backup)));
}

// A sector takes one wait more than its busy polls, as three busy polls give four waits, and stops
// at 100 waits, so a flash that stays busy cannot hang the window.
void WorkflowsTest::flashWaitRounds_data()
{
    QTest::addColumn<int>("busyPolls");
    QTest::addColumn<int>("waitsPerSector");
    QTest::newRow("ready at once") << 0 << 1;
    QTest::newRow("busy three polls") << 3 << 4;
    QTest::newRow("busy for ever") << 1000 << 100;
}

void WorkflowsTest::flashWaitRounds()
{
    QFETCH(int, busyPolls);
    QFETCH(int, waitsPerSector);
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(2);
    logger.eraseBusyPolls = busyPolls;
    MainWindow w;
    Answer answer{QMessageBox::Ok, {}, {}};
    connectWindow(w, answer);
    // Forgets any waits made while connecting; the list is compared whole below.
    pinned->sleeps.calls.clear();

    DebugCapture debug;
    invoke(w, "cleanDataOnDevice");
    // A list of equal entries, one per wait: three busy polls give 8 × 4 = 32 waits of 100. The
    // busy count applies to each of the eight sectors anew.
    QCOMPARE(pinned->sleeps.calls, QList<int>(8 * waitsPerSector, 100));
    // Holds for the flash that stays busy too: after giving up on one sector the erase goes on to
    // the next.
    QCOMPARE(logger.erasedSectors, (QList<int>{7, 0, 1, 2, 3, 4, 5, 6}));
    const QStringList expected{"Erase FLASH (set all to 0xFF)", "Sector Erase 7", "Sector Erase 0", "Sector Erase 6",
                               "Reseting the Data Pointer"};
    for (const QString &line : expected)
        QVERIFY2(debug.lines().contains(line), qPrintable(line));
}

void WorkflowsTest::deviceNameIsCutAtSixteenBytes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("twenty ASCII") << "ABCDEFGHIJKLMNOPQRST" << QByteArray("ABCDEFGHIJKLMNOP");
    QTest::newRow("short") << "Box" << QByteArray("Box").leftJustified(16, '\0');
    // Nine two-byte characters: the ninth is cut in half.
    QTest::newRow("non-ASCII") << QString::fromUtf8("ÄÖÜäöüßéè") << QString::fromUtf8("ÄÖÜäöüßéè").toUtf8().left(16);
}

// The limit counts UTF-8 bytes, not characters: nine two-byte letters make 18 bytes, of which the
// first 16, eight letters, are stored. Shorter names are filled up with zero bytes.
void WorkflowsTest::deviceNameIsCutAtSixteenBytes()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, stored);
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(1);
    MainWindow w;
    Answer answer{QMessageBox::Ok, {}, {}};
    connectWindow(w, answer);
    child<QLineEdit>(w, "deviceIdLineEdit")->setText(name);
    invoke(w, "configureDevice");
    // The name field begins at 0x40 in the image.
    QCOMPARE(logger.configurationImage().mid(0x40, 16), stored);
}

void WorkflowsTest::readButton()
{
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(1);
    LoggerConfig record;
    record.target_id = targetIdFromText("Dump");
    record.alarm_time.alarm_mask = 2;
    logger.setConfigurationImage(encodeConfigImage(record));
    logger.setCalibration(3, -15);
    MainWindow w;
    MainWindowTestAccess a(w);
    Answer answer{QMessageBox::Ok, {}, {}};
    connectWindow(w, answer);
    // Any value but zero will do, to show that the button starts the count again.
    a.downloadCount() = 7;

    DebugCapture debug;
    invoke(w, "on_readDevicePushButton_clicked");
    QCOMPARE(a.downloadCount(), 0);
    // Stored in tenths, so 3 reads as 0.3 and -15 as -1.5; the negative one also checks that the
    // sign survives.
    QCOMPARE(a.tempCalibration(), 0.3f);
    QCOMPARE(a.humiCalibration(), -1.5f);
    QCOMPARE(targetIdText(a.loggerConfig()), QString("Dump"));

    const QByteArray image = logger.readFlash(0x40, 16);
    // Rebuilds the log line from the flash itself: the address, then 16 bytes, each followed by a
    // blank, the last one included.
    QString line = "0x0040: ";
    for (char byte : image)
        line += QString::asprintf("0x%02X ", uint8_t(byte));
    const QStringList &lines = debug.lines();
    QVERIFY(lines.contains("Read Configuration from device"));
    QVERIFY(lines.contains("<<<<----------------- Alarm_Mask:  2"));
    QVERIFY(lines.contains("------ Temperature Calibration : 0.3"));
    QVERIFY(lines.contains(line));
    const int data = lines.indexOf("---- Logger Data ----");
    // indexOf gives -1 for a missing heading; this stops the test before the lines are looked up
    // relative to it.
    QVERIFY(data > 0);
    QVERIFY(lines.at(data + 1).startsWith("0x0080: 0xFF 0xFF "));
    // Data lines hold 16 bytes and start at 0x0080, so the twentieth is at 0x80 + 19 × 16 = 0x1B0.
    QCOMPARE(lines.at(data + 20), QString("0x01B0: ") + QString("0xFF ").repeated(16));
    const int paired = lines.indexOf("\n---- Logger Data ----\n");
    QCOMPARE(lines.at(paired + 1), QString("FFFF ").repeated(15));
}

// The count is reset before the connection matters, yet no call of any kind goes to the bus.
void WorkflowsTest::readButtonWithoutLogger()
{
    LoggerFixture bus;
    MainWindow w;
    MainWindowTestAccess a(w);
    a.downloadCount() = 7;
    invoke(w, "on_readDevicePushButton_clicked");
    QCOMPARE(a.downloadCount(), 0);
    QVERIFY(bus.calls().isEmpty());
}

void WorkflowsTest::erasedImageLeavesThePage()
{
    LoggerFixture bus;
    bus.plug(1);
    MainWindow w;
    MainWindowTestAccess a(w);
    // Set before connecting, because it is connecting that reads the configuration and could
    // overwrite the page.
    child<QLineEdit>(w, "deviceIdLineEdit")->setText("Kept");
    a.loggerConfig().logging_start = 2;
    // Capturing starts before connecting for the same reason: the line is logged during that first
    // read.
    DebugCapture debug;
    Answer answer{QMessageBox::Ok, {}, {}};
    connectWindow(w, answer);
    QVERIFY(debug.lines().contains("--------- Erased Flash"));
    QCOMPARE(child<QLineEdit>(w, "deviceIdLineEdit")->text(), QString("Kept"));
    QCOMPARE(int(a.loggerConfig().logging_start), 2);
}

void WorkflowsTest::loggerClock()
{
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(1);
    MainWindow w;
    {
        DebugCapture debug;
        invoke(w, "readLoggerTime");
        QVERIFY(debug.lines().contains("Device Not Connected"));
    }
    Answer answer{QMessageBox::Ok, {}, {}};
    connectWindow(w, answer);
    // Forced only after connecting, so that the connection gets its ordinary replies. Each byte
    // holds two decimal digits: 14 12 31 is the date and 23 59 58 the time. The 05 between them
    // does not appear in the text.
    logger.forcedReply = QByteArray::fromHex("14123105235958");
    invoke(w, "readLoggerTime");
    QCOMPARE(child<QLineEdit>(w, "loggerTimeLineEdit")->text(), QString("2014.12.31 23:59:58"));
}

void WorkflowsTest::loggerStoppingMidWayIsLost_data()
{
    QTest::addColumn<QByteArray>("slot");
    QTest::addColumn<int>("answered");
    QTest::newRow("mid-erase") << QByteArray("on_configureDevicePushButton_clicked") << 6;
    QTest::newRow("mid-read") << QByteArray("on_readDevicePushButton_clicked") << 20;
}

void WorkflowsTest::loggerStoppingMidWayIsLost()
{
    QFETCH(QByteArray, slot);
    QFETCH(int, answered);
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(1);
    // With a flash this busy, an erase that ignored the failed exchange would go on polling up to
    // 100 times for each sector.
    logger.eraseBusyPolls = 1000;
    logger.setConfigurationImage(encodeConfigImage(LoggerConfig()));
    MainWindow w;
    MainWindowTestAccess a(w);
    Answer answer{QMessageBox::Ok, {}, {}};
    connectWindow(w, answer);
    logger.unplugAfterExchanges = logger.exchangeCount + answered;
    bus.clearLog();
    pinned->sleeps.calls.clear();

    invoke(w, slot.constData());
    // Once an exchange failed, nothing more reaches the bus, and no flash wait keeps polling.
    QCOMPARE(bus.calls().count("hid_write"), answered + 1);
    // At most one wait for each of the eight sectors and one for each answered exchange: 14 for
    // the erase row, against 800 if the polling went on.
    QVERIFY(pinned->sleeps.calls.size() <= 8 + answered);

    // The loss shows on the page after the next tick, which is invoked by hand here.
    invoke(w, "checkUSBdevice");
    QVERIFY(!a.connected());
    QVERIFY(!child<QPushButton>(w, "p2_connectDisplay")->isEnabled());
}

void WorkflowsTest::startStop_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("displayWindow");
    QTest::addColumn<int>("timerMs");
    QTest::addColumn<int>("windowSize"); // -1: no sliding window
    QTest::newRow("1 s, all data") << 0 << 0 << 1000 << -1;
    QTest::newRow("10 s, 5 samples") << 1 << 1 << 10000 << 5;
    QTest::newRow("1 h, 50 samples") << 6 << 3 << 3600000 << 50;
}

// Needs no logger: the button, the timer and the graph's window follow from the choices on the
// page alone.
void WorkflowsTest::startStop()
{
    QFETCH(int, interval);
    QFETCH(int, displayWindow);
    QFETCH(int, timerMs);
    QFETCH(int, windowSize);
    MainWindow w;
    MainWindowTestAccess a(w);
    PlotterWidget *graph = child<PlotterWidget>(w, "TempHumiGraph");
    QPushButton *button = child<QPushButton>(w, "startStopPushButton");
    // Real time is the start mode at index 3. The interval and the display window are chosen
    // before the click, since the click is what applies them to the timer and the graph.
    combo(w, "loggingStartComboBox")->setCurrentIndex(3);
    combo(w, "loggingIntervalMaskComboBox")->setCurrentIndex(interval);
    combo(w, "displayWindowComboBox")->setCurrentIndex(displayWindow);

    button->click();
    QCOMPARE(button->text(), QString("Stop"));
    QVERIFY(a.realTimeTimer()->isActive());
    QCOMPARE(a.realTimeTimer()->interval(), timerMs);
    QCOMPARE(graph->isSlidingWindow(), windowSize != -1);
    if (windowSize != -1)
        QCOMPARE(graph->windowSize(), windowSize);

    button->click();
    QCOMPARE(button->text(), QString("Start"));
    QVERIFY(!a.realTimeTimer()->isActive());
    // Stopping also lifts the sliding window, so the graph is no longer limited to the last
    // samples.
    QVERIFY(!graph->isSlidingWindow());
}

QTEST_MAIN(WorkflowsTest)
#include "tst_workflows.moc"
