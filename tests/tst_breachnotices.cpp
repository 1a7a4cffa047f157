/*
 * Tests how a window tells of readings beyond the alarm limits or a chosen profile: in its status
 * notice, in the red of the live fields and through a desktop notification. Simulated loggers feed
 * a MainWindow, either by a whole download or by live samples taken one at a time, while the
 * window's notify hook is replaced so that the messages land in a local list. The PC's time is
 * pinned before each test, which makes the stamps in the expected texts exact. The last test sends
 * one over a private D-Bus daemon instead.
 */
#include <QtTest>

#include <QAbstractButton>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>

#include "app/desktopnotifier.h"
#include "data/pcclock.h"
#include "sensorraw.h"
#include "windowharness.h"

namespace {

const QDateTime Now(QDate(2024, 3, 1), QTime(12, 0, 0));
// Stamp of the last recorded sample. Samples lie ten minutes apart, so in a recording of six the
// first is at 11:00 and the second at 11:10.
const QDateTime RecordingEnd(QDate(2024, 3, 1), QTime(11, 50, 0));
// Compared for equality, so it has to be the very colour the window puts in its palettes.
const QColor Red(0xc0, 0x00, 0x00);

struct Notification
{
    QString summary;
    QString body;
};

// The notifications a window sends go to `sent`, in place of the desktop's service.
void recordNotifications(MainWindow &w, QList<Notification> &sent)
{
    // The hook holds a reference to the list, so the list must outlive the window. The tests
    // declare `sent` before `w` for that reason.
    w.notifier.notify = [&sent](const QString &summary, const QString &body) { sent.append({summary, body}); };
}

QLabel *notice(const MainWindow &w)
{
    return child<QLabel>(w, "statusNotice");
}

bool noticeIsRed(const MainWindow &w)
{
    return notice(w)->palette().color(QPalette::WindowText) == Red;
}

bool fieldIsRed(const MainWindow &w, const char *name)
{
    // A line edit draws its value with the Text role, while the label above uses WindowText;
    // asking for the wrong role would miss the red.
    return child<QLineEdit>(w, name)->palette().color(QPalette::Text) == Red;
}

void download(MainWindow &w)
{
    // The first check connects the logger, the button starts the read, and the checks after it
    // carry the download on. A failed QVERIFY here leaves only this helper, not the test that
    // called it.
    invoke(w, "checkUSBdevice");
    QVERIFY(MainWindowTestAccess(w).connected());
    invoke(w, "on_readDevicePushButton_clicked");
    // Bounded, so a download that never completes fails at the check below instead of hanging the
    // test.
    for (int i = 0; i < 100 && MainWindowTestAccess(w).downloadPending(); ++i)
        invoke(w, "checkUSBdevice");
    QVERIFY(!MainWindowTestAccess(w).downloadPending());
}

// A stand-in for the desktop's notification service on a bus of the test's own.
class NotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // One entry per Notify call, with the arguments in the order of the signature: 0 is the
    // application's name, 3 the summary, 4 the body, 6 the hints.
    QList<QVariantList> calls;

public slots:
    // The parameter types make up the D-Bus signature that a call is matched against, so they must
    // stay as the notification interface has them. The id returned is the number of calls so far
    // and thus starts at 1.
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout)
    {
        calls.append({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
        return uint(calls.size());
    }
    // Gives the test a call with a reply to wait for; it takes no part in notifying.
    QString Ping() { return QStringLiteral("pong"); }
};

} // namespace

class BreachNoticesTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each data row as well, so every row starts at the same time of day.
    void init() { pinned = std::make_unique<PinnedWindowTime>(Now); }
    void cleanup() { pinned.reset(); }

    void downloadTellsItsBreaches_data();
    void downloadTellsItsBreaches();
    void liveSamplesCrossingTheLimit();
    void liveSamplesJudgedByTheChosenProfile();
    void desktopNotificationOverDBus();

private:
    std::unique_ptr<PinnedWindowTime> pinned;
};

void BreachNoticesTest::downloadTellsItsBreaches_data()
{
    QTest::addColumn<QVector<double>>("temperatures"); // the logger's alarms: 10 and 30 °C
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("notified"); // summary, then body

    // 35 and 36 form one excursion and 5 a second one. The notice shows the first and counts the
    // other, while the notification lists both, one to a line.
    QTest::newRow("beyond both limits")
        << QVector<double>{20, 35, 36, 20, 5, 20}
        << "Temperature above the high alarm limit 30 °C at 2024-03-01 11:10:00: 35.00 °C (and 1 more breach)"
        << QStringList{"Greenhouse: 2 breaches",
                       "Temperature above the high alarm limit 30 °C at 2024-03-01 11:10:00: 35.00 °C\n"
                       "Temperature below the low alarm limit 10 °C at 2024-03-01 11:40:00: 5.00 °C"};
    // Three samples ending at 11:50 put the middle one at 11:40.
    QTest::newRow("beyond once") << QVector<double>{20, 31, 20}
                                 << "Temperature above the high alarm limit 30 °C at 2024-03-01 11:40:00: 31.00 °C"
                                 << QStringList{"Greenhouse: a breach", "Temperature above the high alarm limit 30 "
                                                                        "°C at 2024-03-01 11:40:00: 31.00 °C"};
    // Both readings lie a tenth of a degree inside the limits of 30 and 10 °C.
    QTest::newRow("within") << QVector<double>{20, 29.9, 10.1} << QString() << QStringList();
}

void BreachNoticesTest::downloadTellsItsBreaches()
{
    QFETCH(QVector<double>, temperatures);
    QFETCH(QString, shown);
    QFETCH(QStringList, notified);
    LoggerFixture bus;
    bus.plugWithTemperatures(1, RecordingEnd, temperatures);
    QList<Notification> sent;
    MainWindow w;
    recordNotifications(w, sent);
    download(w);
    // Shows that the whole recording arrived; otherwise the row within the limits could pass on an
    // empty download.
    QCOMPARE(MainWindowTestAccess(w).loggedData().size(), temperatures.size());

    if (shown.isEmpty()) {
        QCOMPARE(notice(w)->text(), QString());
        QVERIFY(!noticeIsRed(w));
        QVERIFY(sent.isEmpty());
        return;
    }
    QCOMPARE(notice(w)->text(), shown);
    QVERIFY(noticeIsRed(w));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(QStringList({sent.first().summary, sent.first().body}), notified);

    // What is said later about the same data follows the breach; of other data, it stands alone.
    w.showNotice("Saved to day.csv");
    QCOMPARE(notice(w)->text(), shown + " — Saved to day.csv");
    QVERIFY(noticeIsRed(w));
    // Emptying the recording makes it other data than the breach was found in, so the next notice
    // no longer carries the breach in front.
    MainWindowTestAccess(w).loggedData().clearSamples();
    w.showNotice("Saved to day.csv");
    QCOMPARE(notice(w)->text(), QString("Saved to day.csv"));
    // Still the one from the download: a notice alone sends no notification.
    QCOMPARE(sent.size(), 1);
}

// The live field is red while its value is beyond a limit; each excursion is told once.
void BreachNoticesTest::liveSamplesCrossingTheLimit()
{
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(1);
    QList<Notification> sent;
    MainWindow w;
    recordNotifications(w, sent);
    invoke(w, "checkUSBdevice");
    QVERIFY(MainWindowTestAccess(w).connected());
    // The list counts down from the top, so a limit of 30 °C is entry 81 - 30 = 51. The humidity
    // list below does the same from 101, which puts 40 % at entry 61.
    combo(w, "tempAlarmHighComboBox")->setCurrentIndex(81 - 30);
    combo(w, "humiAlarmLowComboBox")->setCurrentIndex(101 - 40);
    logger.rawHumidity = SensorRaw::fromHumidity(50);

    struct Step
    {
        double celsius;
        double percent;
        bool temperatureRed;
        bool humidityRed;
        int notified; // so far
    };
    // 31 begins an excursion and 32 only continues it. The 35 % begins one of humidity just as the
    // temperature returns, and 33 begins a new one after a sample within both limits.
    const QList<Step> steps{
        {25, 50, false, false, 0}, {31, 50, true, false, 1},  {32, 50, true, false, 1},
        {25, 35, false, true, 2},  {25, 50, false, false, 2}, {33, 50, true, false, 3},
    };
    for (int i = 0; i < steps.size(); ++i) {
        const Step &step = steps.at(i);
        logger.rawTemperature = SensorRaw::fromCelsius(step.celsius);
        logger.rawHumidity = SensorRaw::fromHumidity(step.percent);
        invoke(w, "realTimeLogging");
        const QString at = QString("sample %1").arg(i);
        QVERIFY2(fieldIsRed(w, "p2_RTTemp") == step.temperatureRed, qPrintable(at));
        QVERIFY2(fieldIsRed(w, "p2_RTHum") == step.humidityRed, qPrintable(at));
        // The dew point has no limit of its own and must stay in its normal colour, even beside a
        // red field.
        QVERIFY2(!fieldIsRed(w, "p2_RTDew"), qPrintable(at));
        QVERIFY2(sent.size() == step.notified, qPrintable(at));
    }
    QVERIFY(noticeIsRed(w));
    // The text stops after the whole degrees, since the reading has gone through the logger's raw
    // value and back and may differ in its decimals.
    QVERIFY2(notice(w)->text().startsWith("Temperature above the high alarm limit 30 °C at 2024-03-01 12:00:00: 33."),
             qPrintable(notice(w)->text()));
    // The second message is the humidity's. The logger was plugged in without a recording and goes
    // by the name "New Device".
    QCOMPARE(sent.at(1).summary, QString("New Device: a breach"));
    QVERIFY2(sent.at(1).body.startsWith("Humidity below the low alarm limit 40 % at 2024-03-01 12:00:00: 3"),
             qPrintable(sent.at(1).body));
}

// With a profile chosen in the statistics panel, live samples are judged by its rules alone: an hour
// above 8 °C is told at the sample that completes it, and the alarm limits count no more.
void BreachNoticesTest::liveSamplesJudgedByTheChosenProfile()
{
    LoggerFixture bus;
    SimulatedLogger &logger = bus.plug(1);
    QList<Notification> sent;
    MainWindow w;
    recordNotifications(w, sent);
    invoke(w, "checkUSBdevice");
    QVERIFY(MainWindowTestAccess(w).connected());
    combo(w, "tempAlarmHighComboBox")->setCurrentIndex(81 - 30);
    combo(w, "loggingIntervalMaskComboBox")->setCurrentIndex(4); // 10 min
    // Each action is set, not just the wanted one, so that a profile ticked beforehand cannot
    // judge the samples too.
    for (QAction *action : child<QMenu>(w, "profilesMenu")->actions())
        action->setChecked(action->text() == "refrigerator");
    logger.rawHumidity = SensorRaw::fromHumidity(50);

    struct Step
    {
        double celsius;
        bool red;
        int notified; // so far
    };
    // The first 9 is stamped 12:10 and the seventh 13:10, which completes the hour. The 35 belongs
    // to the same excursion and sends nothing more, although it is above the alarm limit of 30 °C.
    const QList<Step> steps{
        {5, false, 0}, {9, false, 0}, {9, false, 0}, {9, false, 0}, {9, false, 0},
        {9, false, 0}, {9, false, 0}, {9, true, 1},  {35, true, 1}, {5, false, 1},
    };
    for (int i = 0; i < steps.size(); ++i) {
        const Step &step = steps.at(i);
        // Moves the clock on by ten minutes a sample. At one fixed time the stamps would span no
        // duration and the hour could not be completed.
        pinPcTime(Now.addSecs(600 * i));
        logger.rawTemperature = SensorRaw::fromCelsius(step.celsius);
        invoke(w, "realTimeLogging");
        const QString at = QString("sample %1").arg(i);
        QVERIFY2(fieldIsRed(w, "p2_RTTemp") == step.red, qPrintable(at));
        QVERIFY2(sent.size() == step.notified, qPrintable(at));
    }
    const QString breach = "Profile refrigerator: temperature > 8 °C for 1 h at a stretch at 2024-03-01 13:10:00: 9.0";
    QVERIFY2(sent.first().body.startsWith(breach), qPrintable(sent.first().body));
    QVERIFY2(notice(w)->text().startsWith(breach), qPrintable(notice(w)->text()));
    QVERIFY(noticeIsRed(w));
}

// The notification as the desktop's service gets it, on a bus of the test's own; nothing is sent
// where no service runs.
void BreachNoticesTest::desktopNotificationOverDBus()
{
    QProcess daemon;
    // Without forking, the daemon stays this process's own child and can be killed below. It
    // prints its address on standard output, where the next lines read it.
    daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (!daemon.waitForStarted())
        QSKIP("no dbus-daemon");
    QVERIFY(daemon.waitForReadyRead());
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    {
        // The connection objects live in this inner block so that their references are gone before
        // the connections are closed by name below.
        QDBusConnection sender = QDBusConnection::connectToBus(address, "sender");
        QVERIFY(sender.isConnected());
        // Nothing owns the service's name on the new bus yet, so the function must report that it
        // sent nothing.
        QVERIFY(!sendDesktopNotification(sender, "Greenhouse: a breach", "nobody listens"));

        QDBusConnection desktop = QDBusConnection::connectToBus(address, "desktop");
        NotificationService service;
        QVERIFY(desktop.registerObject("/org/freedesktop/Notifications", &service, QDBusConnection::ExportAllSlots));
        QVERIFY(desktop.registerService("org.freedesktop.Notifications"));
        QVERIFY(sendDesktopNotification(sender, "Greenhouse: a breach", "Temperature above the high alarm limit"));
        // Answered after the notification, which came first on the same connection.
        const QDBusMessage ping = sender.call(QDBusMessage::createMethodCall("org.freedesktop.Notifications",
                                                                             "/org/freedesktop/Notifications",
                                                                             "org.freedesktop.Notifications", "Ping"),
                                              QDBus::BlockWithGui);
        // The call waits with BlockWithGui, which keeps the event loop running. The service lives
        // in this same thread and could not answer a call that blocked it.
        QCOMPARE(ping.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(service.calls.size(), 1);
        const QVariantList &call = service.calls.first();
        QCOMPARE(call.at(0).toString(), QString("Data Logger"));
        QCOMPARE(call.at(2).toString(), QString("io.github.datalogger.DataLogger"));
        QCOMPARE(call.at(3).toString(), QString("Greenhouse: a breach"));
        QCOMPARE(call.at(4).toString(), QString("Temperature above the high alarm limit"));
        // Urgency 2 is "critical" in the desktop notification standard, and the hint has to travel
        // as a byte, not as an int.
        QCOMPARE(call.at(6).toMap().value("urgency").value<uchar>(), uchar(2));
    }
    QDBusConnection::disconnectFromBus("sender");
    QDBusConnection::disconnectFromBus("desktop");
    daemon.kill();
    // Waits for the end, so that the QProcess is not destroyed while its child still runs.
    daemon.waitForFinished();
}

QTEST_MAIN(BreachNoticesTest)
#include "tst_breachnotices.moc"
