// The command line on large data files: stats over 500,000 rows, reports of 65,520 rows.
// Each measured command runs in a fresh child process, so that its peak memory is its own.
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <cmath>

#include "benchmeasure.h"
#include "cli/commandline.h"
#include "data/conversions.h"
#include "data/datafile.h"

namespace {

// A model 1 file at the 10-s interval with a daily cycle, alarms at 25/15 °C and 80/30 %.
void writeRecording(const QString &path, int rows)
{
    Configuration c;
    c.deviceId = QStringLiteral("Bench");
    c.loggingInterval = 1;
    c.temperatureAlarmThresholdHigh = 81 - 25;
    c.temperatureAlarmThresholdLow = 81 - 15;
    c.humidityAlarmThresholdHigh = 101 - 80;
    c.humidityAlarmThresholdLow = 101 - 30;
    QVector<QDateTime> stamps(rows);
    QVector<float> t(rows), h(rows), d(rows);
    const QDateTime start(QDate(2025, 1, 1), QTime(0, 0));
    for (int i = 0; i < rows; ++i) {
        const double day = 2 * M_PI * i / 8640.0;
        stamps[i] = start.addSecs(10LL * i);
        t[i] = float(20 + 6 * std::sin(day) + 0.3 * std::sin(i * 0.7));
        h[i] = float(55 - 20 * std::sin(day));
        d[i] = dewPoint(t[i], h[i]);
    }
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(writeDataFile(1, c, stamps, t, h, d));
}

// Peak memory of this process image in MiB. getrusage's maximum would carry the parent's over exec.
double peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return peakRssKiB() / 1024.0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// Child: one command, then its wall time, CPU time and peak memory on standard output.
int measure(const QStringList &arguments)
{
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    CommandLine::Environment env;
    env.out = &out;
    env.err = &err;
    QElapsedTimer wall;
    wall.start();
    const double cpu = cpuSeconds();
    const int code = CommandLine::run(arguments, env);
    QTextStream(stdout) << wall.nsecsElapsed() / 1e9 << ' ' << cpuSeconds() - cpu << ' ' << peakMegabytes() << ' '
                        << code << '\n';
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As datalogger-cli does: local time conversions read the zone once.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    QGuiApplication app(argc, argv);
    QStringList arguments = app.arguments();
    if (arguments.size() > 1 && arguments.at(1) == QLatin1String("--measure"))
        return measure(arguments.mid(2));

    QTemporaryDir dir;
    const QString big = dir.filePath("rows500000.csv");
    const QString full = dir.filePath("rows65520.csv");
    writeRecording(big, 500000);
    writeRecording(full, 65520);

    QTextStream out(stdout);
    struct Case
    {
        QString name;
        QStringList arguments;
        double seconds;
        double megabytes;
    };
    const QList<Case> cases{
        {QStringLiteral("stats, 500000 rows"), {QStringLiteral("stats"), big}, 0.5, 100},
        {QStringLiteral("stats --json, 500000 rows"),
         {QStringLiteral("stats"), big, QStringLiteral("--json")},
         0.5,
         100},
        {QStringLiteral("report PDF, 65520 rows"),
         {QStringLiteral("report"), full, QStringLiteral("-o"), dir.filePath("r.pdf")},
         1,
         0},
        {QStringLiteral("report PNG, 65520 rows"),
         {QStringLiteral("report"), full, QStringLiteral("-o"), dir.filePath("r.png")},
         1,
         0},
        {QStringLiteral("report SVG, 65520 rows"),
         {QStringLiteral("report"), full, QStringLiteral("-o"), dir.filePath("r.svg")},
         1,
         0},
        {QStringLiteral("export csv, 500000 rows"),
         {QStringLiteral("export"), big, QStringLiteral("-o"), dir.filePath("e.csv")},
         0,
         0},
    };
    bool met = true;
    for (const Case &c : cases) {
        // The best of three runs by CPU time: the machine is shared, so wall time says more about
        // the neighbours than about the program.
        double best = 0;
        double cpu = 0;
        double memory = 0;
        for (int run = 0; run < 3; ++run) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        QStringList{QStringLiteral("--measure")} + c.arguments);
            child.waitForFinished(120000);
            const QStringList figures = QString::fromLatin1(child.readAllStandardOutput()).split(u' ');
            if (figures.size() < 4 || figures.at(3).trimmed() != QLatin1String("0")) {
                out << c.name << ": failed\n";
                return 1;
            }
            if (figures.at(1).toDouble() < cpu || run == 0) {
                best = figures.at(0).toDouble();
                cpu = figures.at(1).toDouble();
                memory = figures.at(2).toDouble();
            }
        }
        const bool ok = (c.seconds == 0 || cpu < c.seconds) && (c.megabytes == 0 || memory < c.megabytes);
        met = met && ok;
        out << QStringLiteral("%1: %2 s wall, %3 s CPU, peak %4 MiB%5\n")
                   .arg(c.name)
                   .arg(best, 0, 'f', 3)
                   .arg(cpu, 0, 'f', 3)
                   .arg(memory, 0, 'f', 1)
                   .arg(c.seconds > 0
                            ? QStringLiteral("  (goal < %1 s%2)%3")
                                  .arg(c.seconds)
                                  .arg(c.megabytes > 0 ? QStringLiteral(", < %1 MB").arg(c.megabytes) : QString())
                                  .arg(ok ? QString() : QStringLiteral("  MISSED"))
                            : QString());
        out.flush();
    }
    out << (met ? "all goals met\n" : "some goals missed\n");
    return 0;
}
