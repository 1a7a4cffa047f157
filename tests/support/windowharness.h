#pragma once

#include <QComboBox>
#include <QCoreApplication>
#include <QList>
#include <QMetaObject>
#include <QStringList>
#include <QtGlobal>

#include "app/mainwindow.h"
#include "data/pcclock.h"
#include "debugcapture.h"
#include "loggerfixture.h"

// Private state of the main window for tests (the window names this class its friend).
class MainWindowTestAccess
{
public:
    explicit MainWindowTestAccess(MainWindow &window) : w(window) {}

    bool &connected() { return w.connected; }
    Configuration &configuration() { return w.configuration; }
    LoggerConfig &loggerConfig() { return w.session.record(); }
    const AlarmLines &temperatureLines() const { return w.temperatureAlarmLines.at(0); }
    const AlarmLines &humidityLines() const { return w.humidityAlarmLines.at(0); }
    qint32 &downloadCount() { return w.session.download().count; }
    float tempCalibration() const { return w.session.download().tempCalibration; }
    float humiCalibration() const { return w.session.download().humiCalibration; }
    QTimer *realTimeTimer() const { return w.realTimeTimer; }
    QString myPassword() const { return w.MyPassword; }
    LoggedData &loggedData() { return w.loggedData; }
    bool downloadPending() const { return w.session.download().pending; }
    qint32 &readAddress() { return w.session.download().readAddress; }
    QDateTime currentSampleTime() const { return w.session.download().currentSampleTime; }
    int backgroundJobs() const { return w.background.pendingJobs(); }

    void readConfigPage() { w.readConfigPage(); }
    void showLoggerConfig() { w.showLoggerConfig(); }
    int intervalSeconds() const { return w.intervalSeconds(); }
    void adaptWindowToModel(int model) { w.adaptWindowToModel(model); }
    void fillTemperatureAlarmCombos(bool keep) { w.fillTemperatureAlarmCombos(keep); }
    void showArchivedRange(ArchivedRange range) { w.showArchivedRange(std::move(range)); }

private:
    MainWindow &w;
};

// A widget of the window by object name. A missing one means the test no longer matches the
// window, so the run stops there rather than crashing later on a null pointer.
template<typename T = QWidget>
T *child(const MainWindow &window, const char *name)
{
    T *object = window.findChild<T *>(QString::fromLatin1(name));
    if (!object)
        qFatal("no child named %s", name);
    return object;
}

inline QComboBox *combo(const MainWindow &window, const char *name)
{
    return child<QComboBox>(window, name);
}

inline bool shown(const MainWindow &window, const char *name)
{
    return !child(window, name)->isHidden();
}

// Runs the event loop until the window's logger jobs have run and their results are shown. With
// the logger thread not started they ran at once, and this returns at once.
inline void settle(MainWindow &window)
{
    while (window.loggerBusy())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

// Calls a slot of the window by name, as a timer or a button would, and waits for what it asked
// of the logger.
inline void invoke(MainWindow &window, const char *slot)
{
    QMetaObject::invokeMethod(&window, slot, Qt::DirectConnection);
    settle(window);
}

inline void invoke(MainWindow &window, const char *slot, bool argument)
{
    QMetaObject::invokeMethod(&window, slot, Qt::DirectConnection, Q_ARG(bool, argument));
    settle(window);
}

// Waits of the window are recorded instead of slept, for as long as this lives.
class SleepRecorder
{
public:
    SleepRecorder()
    {
        setSleepFunction([this](int ms) { calls.append(ms); });
    }
    ~SleepRecorder() { setSleepFunction({}); }
    SleepRecorder(const SleepRecorder &) = delete;
    SleepRecorder &operator=(const SleepRecorder &) = delete;

    QList<int> calls;
};

// The PC clock pinned at `now` and the window's waits recorded, for as long as this lives. A test
// makes one in init() and drops it in cleanup(), so that no test function sees another's clock
// or waits.
class PinnedWindowTime
{
    struct Pin
    {
        explicit Pin(const QDateTime &now) { pinPcTime(now); }
        ~Pin() { unpinPcTime(); }
    };
    Pin pin; // first, so the clock is pinned before the waits are taken over and released after

public:
    explicit PinnedWindowTime(const QDateTime &now) : pin(now) {}
    PinnedWindowTime(const PinnedWindowTime &) = delete;
    PinnedWindowTime &operator=(const PinnedWindowTime &) = delete;

    SleepRecorder sleeps;
};
