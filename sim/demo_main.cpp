// The full application on a simulated bus with one logger plugged in that carries a recording.
#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QScreen>
#include <QTimer>
#include <cmath>
#include <cstdio>

#include "app/mainwindow.h"
#include "archive/archivelocation.h"
#include "data/pcclock.h"
#include "demorecording.h"
#include "sensorraw.h"
#include "simulatedbus.h"
#include "simulatedlogger.h"

// Checks the options, prepares the logger completely, plugs it in, and only then creates the
// window and its threads. A rejected option value ends the program with code 2 before a logger
// exists.
int main(int argc, char *argv[])
{
    // The simulated logger's samples go to an archive of their own, never among real loggers'.
    keepDemoToItsArchive();
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Data logger application with a simulated logger"));
    parser.addHelpOption();
    const QCommandLineOption modelOption(QStringLiteral("model"), QStringLiteral("Logger model to plug in: 1, 2 or 3."),
                                         QStringLiteral("model"), QStringLiteral("1"));
    parser.addOption(modelOption);
    const QCommandLineOption latencyOption(QStringLiteral("latency-ms"),
                                           QStringLiteral("Round trip of each exchange with the logger, in ms."),
                                           QStringLiteral("ms"), QStringLiteral("2"));
    parser.addOption(latencyOption);
    const QCommandLineOption daysOption(QStringLiteral("days"),
                                        QStringLiteral("Days of recording on the logger, 1 to 450 (a full memory "
                                                       "at the 10-min interval is about 455)."),
                                        QStringLiteral("days"), QStringLiteral("3"));
    parser.addOption(daysOption);
    // The 24 in the help text is the top of the daily curve in DemoRecording::temperatureAt, 18 +
    // 6 °C; the wobble that load adds can go up to 0.4 above it.
    const QCommandLineOption highAlarmOption(QStringLiteral("high-alarm"),
                                             QStringLiteral("The logger's high temperature alarm in whole °C, -30 to "
                                                            "80 (30 by default; below 24 the recording breaches it)."),
                                             QStringLiteral("celsius"));
    parser.addOption(highAlarmOption);
    // Read by the window itself; named here so that the parser takes it.
    const QCommandLineOption archiveOption(QStringLiteral("archive"),
                                           QStringLiteral("The archive: a SQLite file, a postgresql:// URL, or off "
                                                          "(by default demo-archive.sqlite beside the usual one)."),
                                           QStringLiteral("path|url"));
    parser.addOption(archiveOption);
    // Ends the program by itself on --help or an unknown option, so the checks below see only
    // options the parser knows.
    parser.process(app);

    bool ok = false;
    const int model = parser.value(modelOption).toInt(&ok);
    if (!ok || !isKnownModel(model)) {
        std::fprintf(stderr, "--model must be 1, 2 or 3\n");
        return 2;
    }
    const int latencyMs = parser.value(latencyOption).toInt(&ok);
    if (!ok || latencyMs < 0) {
        std::fprintf(stderr, "--latency-ms must be a whole number of 0 or more\n");
        return 2;
    }
    const int days = parser.value(daysOption).toInt(&ok);
    // The upper bound also keeps load's arithmetic in int: 450 days are 38,880,000 seconds. At the
    // 10-min interval they make 450 * 144 + 1 = 64,801 samples.
    if (!ok || days < 1 || days > 450) {
        std::fprintf(stderr, "--days must be a whole number from 1 to 450\n");
        return 2;
    }

    // Without the option, ok is still true from the check of the days, so the default of 30 passes
    // the test below.
    const int highAlarm = parser.isSet(highAlarmOption) ? parser.value(highAlarmOption).toInt(&ok) : 30;
    if (!ok || highAlarm < -30 || highAlarm > 80) {
        std::fprintf(stderr, "--high-alarm must be a whole number from -30 to 80\n");
        return 2;
    }

    // The recording ends at the last full 10 minutes, and the logger's clock runs from now on.
    const QDateTime now = currentPcTime();
    // Integer division cuts the minutes: 14:37:52 gives 37 / 10 * 10 = 30, thus 14:30:00, as the
    // seconds are left out.
    const QDateTime end(now.date(), QTime(now.time().hour(), now.time().minute() / 10 * 10));
    SimulatedLogger logger(model);
    // Comes before the alarm and the clock: load replaces the whole configuration image and sets
    // the clock to the end of the recording, so it would undo both.
    DemoRecording::load(logger, end, days);
    DemoRecording::setHighTemperatureAlarm(logger, highAlarm);
    logger.setClock(now);
    logger.eraseBusyPolls = 3;
    // Like a real logger: a USB round trip per exchange and a sector erase that takes its time.
    logger.roundTripMs = latencyMs;
    // With --latency-ms 0 the erase delay goes too, so neither wait slows the run.
    logger.eraseBusyMs = latencyMs > 0 ? 400 : 0;
    DemoRecording::setHealthyStatus(logger);
    SimulatedBus::plug(&logger);

    // Live readings follow the recording's daily cycle, with a little sensor noise.
    QTimer sensor;
    // Runs in the main thread's event loop, so the first reading comes only once app.exec() is
    // running. The timer is declared after the logger and so is destroyed before it, which keeps
    // the captured reference valid.
    QObject::connect(&sensor, &QTimer::timeout, [&logger] {
        const QDateTime time = currentPcTime();
        // Taken from the clock, not from a random source: a sine of 0.08 °C that repeats about
        // every 5.7 seconds (2π * 900 ms), some 22 readings at 250 ms each. Humidity gets five
        // times as much, up to 0.4 points.
        const double noise = 0.08 * std::sin(double(time.toMSecsSinceEpoch()) / 900.0);
        // The calibration offset is taken off because the logger holds uncalibrated words; the
        // application adds it back, so live values join the recorded curve.
        const uint16_t temperature =
            SensorRaw::fromCelsius(DemoRecording::temperatureAt(time) - DemoRecording::TemperatureCalibration + noise);
        const uint16_t humidity =
            SensorRaw::fromHumidity(DemoRecording::humidityAt(time) - DemoRecording::HumidityCalibration + 5 * noise);
        // The logger is plugged in by now and the window's threads may be running, so both words
        // are stored within one withLoggers call and the sums are done before it.
        SimulatedBus::withLoggers([&] {
            logger.rawTemperature = temperature;
            logger.rawHumidity = humidity;
        });
    });
    sensor.start(250);

    // Declared outside the block so that the exit code outlives the window.
    int result;
    {
        // The block destroys the window before the logger is unplugged. Without it the window
        // would live to the end of main, beyond the unplugging.
        MainWindow window;
        window.startLoggerThread();
        window.startBackgroundThread();
        window.startArchiveThread();
        window.useDesktopNotifications();
        // The value is an empty string when --archive is not given.
        window.useArchive(resolveArchiveLocation(parser.value(archiveOption)));
        // Takes the smaller of each dimension on its own: a 1200 x 900 page on a screen with 1366
        // x 768 available opens at 1200 x 768.
        window.resize(window.homePageSize().boundedTo(window.screen()->availableGeometry().size()));
        window.show();
        result = app.exec();
    }
    SimulatedBus::unplug(&logger);
    return result;
}
