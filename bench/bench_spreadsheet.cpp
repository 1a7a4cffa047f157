// Fills the table as a download of a full logger memory would, and prints the
// time and the peak memory of each step. Run offscreen.
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTextStream>

#include "benchmeasure.h"

#include "view/spreadsheet.h"

namespace {

struct Series
{
    QVector<QDateTime> times;
    QVector<float> temperatures;
    QVector<float> humidities;
    QVector<float> dewPoints;
};

// Every series gets exactly count values, so the columns filled from them match in length. Row i
// lies i * 10 seconds after the start; the last of 500,000 rows is 4,999,990 seconds on, which
// still fits an int.
Series makeSeries(int count)
{
    Series series;
    series.times.reserve(count);
    series.temperatures.reserve(count);
    series.humidities.reserve(count);
    series.dewPoints.reserve(count);
    const QDateTime start(QDate(2024, 3, 1), QTime(8, 0, 0));
    for (int i = 0; i < count; ++i) {
        series.times.append(start.addSecs(i * 10));
        series.temperatures.append(i % 1000 == 0 ? 9999.0f : 20.0f + float(i % 300) / 37.0f);
        series.humidities.append(40.0f + float(i % 500) / 11.0f);
        series.dewPoints.append(8.0f + float(i % 200) / 23.0f);
    }
    return series;
}

long peakMegabytes()
{
    return peakRssKiB() / 1024;
}

// The peak is a high-water mark of the whole process and never falls: a step that frees memory,
// such as the clear, shows the figure reached before it.
void report(const char *step, qint64 milliseconds)
{
    QTextStream(stdout) << step << ": " << milliseconds << " ms, peak RSS " << peakMegabytes() << " MB\n";
}

// Sizes the table before writing the columns. With 2 columns, humidities and dew points are left
// out though the series holds them.
void fill(Spreadsheet &sheet, const Series &series, int columns)
{
    sheet.setRowCount(int(series.times.size()));
    sheet.fillTimeColumn(series.times);
    sheet.fillValueColumn(1, series.temperatures, true);
    if (columns == 4) {
        sheet.fillValueColumn(2, series.humidities, false);
        sheet.fillValueColumn(3, series.dewPoints, true);
    }
}

void run(int rows, int columns)
{
    const Series series = makeSeries(rows);
    QTextStream(stdout) << rows << " rows x " << columns << " columns (data ready, peak RSS " << peakMegabytes()
                        << " MB)\n";

    Spreadsheet sheet;
    sheet.resize(800, 600);
    sheet.setModelColumns(columns == 4 ? 1 : 2, false);
    sheet.show();
    // Handles the events queued by show() now, so that they are not charged to the first fill.
    QApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    fill(sheet, series, columns);
    report("  first fill", timer.elapsed());

    timer.restart();
    sheet.grab();
    QApplication::processEvents();
    report("  first paint", timer.elapsed());

    timer.restart();
    // Unlike the first fill, this figure also includes the events handled after it.
    fill(sheet, series, columns);
    QApplication::processEvents();
    report("  refill, cells reused", timer.elapsed());

    // A megabyte of text typed into a cell is shown cut: a repaint must not lay it out whole.
    sheet.putFormula(0, 1, QString(1 << 20, u'x'));
    // Restarted after the text is put in, so only the repaint counts.
    timer.restart();
    sheet.grab();
    report("  repaint with a 1 MB text in a cell", timer.elapsed());

    timer.restart();
    sheet.setRowCount(0);
    QApplication::processEvents();
    report("  clear", timer.elapsed());
}

} // namespace

int main(int argc, char *argv[])
{
    // QApplication picks its platform plugin when constructed, so the default must be set before
    // it. A value from the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Spreadsheet::showFahrenheit = true;

    // The smaller table goes first, since its peak would be hidden beneath that of the larger one.
    run(65520, 4);
    run(500000, 2);
    return 0;
}
