// "Show" of a year of one logger at 1-minute intervals (525,600 samples) from the archive into the
// window's table and chart: the time from the click to the data on screen (the range read on the
// archive's thread, the table filled, the window painted once) and the peak memory of the process.
// The archive is filled by a child process first, so that its memory is not counted. Goal: 2 s and
// 400 MB. Run offscreen.
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

#include "app/mainwindow.h"
#include "archive/archive.h"
#include "benchmeasure.h"
#include "data/conversions.h"

namespace {

constexpr int YearSamples = 525600;
const QDateTime YearStart(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);

void discard(QtMsgType, const QMessageLogContext &, const QString &) {}

int fill(const QString &path)
{
    QVector<QDateTime> times(YearSamples);
    QVector<float> temperatures(YearSamples), humidities(YearSamples), dewPoints(YearSamples);
    for (int i = 0; i < YearSamples; ++i) {
        times[i] = YearStart.addSecs(qint64(i) * 60);
        temperatures[i] = 4.0f + float(i % 600) / 100.0f;
        humidities[i] = 40.0f + float(i % 300) / 10.0f;
        dewPoints[i] = dewPoint(temperatures[i], humidities[i]);
    }
    LoggedData data;
    data.replaceSamples(times, temperatures, humidities, dewPoints);
    QString error;
    std::unique_ptr<Archive> archive = Archive::open(parseArchiveLocation(path).location, &error);
    Configuration freezer;
    freezer.deviceId = QStringLiteral("Freezer");
    freezer.loggingInterval = 3;
    Provenance provenance;
    provenance.kind = ProvenanceKind::WindowDownload;
    if (archive)
        error = archive->importDataSet(1, freezer.deviceId, data, freezer, provenance).error.text();
    if (!error.isEmpty()) {
        std::fprintf(stderr, "cannot fill the archive: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "--fill") {
        QCoreApplication app(argc, argv);
        return fill(QString::fromLocal8Bit(argv[2]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("archive.sqlite"));
    QElapsedTimer fillTimer;
    fillTimer.start();
    if (QProcess::execute(QCoreApplication::applicationFilePath(), {QStringLiteral("--fill"), path}) != 0)
        return 1;
    out << QString("archive filled with %1 samples in %2 s (another process)\n")
               .arg(YearSamples)
               .arg(double(fillTimer.elapsed()) / 1000, 0, 'f', 2);
    out.flush();
    qInstallMessageHandler(discard);

    const long baseKiB = peakRssKiB();
    MainWindow window;
    window.startArchiveThread();
    window.useArchive(parseArchiveLocation(path));
    window.resize(1000, 700);
    window.show();
    QMetaObject::invokeMethod(&window, "on_p1_ConfigButton_clicked");
    QCoreApplication::processEvents();
    const long shownKiB = peakRssKiB();

    QElapsedTimer fromShow;
    double rangeRead = 0;
    window.dialogs.exec = [&](QDialog &dialog) {
        auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("archiveLoggers"));
        while (table->rowCount() == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        table->selectRow(0);
        fromShow.start();
        dialog.findChild<QPushButton *>(QStringLiteral("archiveShowButton"))->click();
        while (dialog.result() != QDialog::Accepted && window.archiveBusy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        rangeRead = double(fromShow.nsecsElapsed()) / 1e9;
        return dialog.result();
    };
    window.findChild<QPushButton *>(QStringLiteral("p2_ArchiveButton"))->click();
    const double tableFilled = double(fromShow.nsecsElapsed()) / 1e9;
    window.repaint();
    const double shown = double(fromShow.nsecsElapsed()) / 1e9;
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("SpreadSheetTable"));

    const long peakKiB = peakRssKiB();
    out << QString("show %1 samples: %2 rows in the table; from the click on Show: the range read on the "
                   "archive's thread %3 s, taken into the table and chart %4 s, the window painted %5 s\n")
               .arg(YearSamples)
               .arg(table->rowCount())
               .arg(rangeRead, 0, 'f', 2)
               .arg(tableFilled, 0, 'f', 2)
               .arg(shown, 0, 'f', 2);
    out << QString("peak memory %1 MB (window shown before: %2 MB, process start: %3 MB)\n")
               .arg(double(peakKiB) / 1024, 0, 'f', 0)
               .arg(double(shownKiB) / 1024, 0, 'f', 0)
               .arg(double(baseKiB) / 1024, 0, 'f', 0);
    out.flush();
    reportGoal("archive show: a year at 1 min, rows in the table", table->rowCount(), YearSamples, "rows", false);
    reportGoal("archive show: a year at 1 min, from Show to painted", shown, 2.0, "s");
    reportGoal("archive show: a year at 1 min, peak memory", double(peakKiB) / 1024, 400, "MB");
    return goalsExitCode();
}
