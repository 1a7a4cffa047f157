/*
 * Checks how a visible axis range becomes a range of rows, how cutting a recording down to such
 * rows carries its sample intervals along, and how the result is worded. The tests are
 * table-driven: Qt Test runs a slot once for each row that the matching _data slot adds, and the
 * slot fetches its columns by name. They call free functions on plain values, so no window or
 * device is involved and no state passes from one row to the next.
 */
#include <QtTest>

#include <cmath>

#include "data/rangesummary.h"
#include "data/statisticstext.h"

// Test columns travel as QVariant, so these types must be known to the meta-type system before
// addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(RowRange)
Q_DECLARE_METATYPE(IntervalRuns)

class RangeSummaryTest : public QObject
{
    Q_OBJECT

private slots:
    void visibleRows_data();
    void visibleRows();
    void cutKeepsEachSampleInterval_data();
    void cutKeepsEachSampleInterval();
    void rangeText_data();
    void rangeText();
};

void RangeSummaryTest::visibleRows_data()
{
    QTest::addColumn<double>("xMin");
    QTest::addColumn<double>("xMax");
    QTest::addColumn<int>("rows");
    QTest::addColumn<RowRange>("expected");
    // Where each row lies on the axis; without them, rows lie at 0, 1, 2 … as for an even recording.
    QTest::addColumn<QVector<double>>("positions");

    // Zoomed out, the axis runs from 0 to the row count: every row.
    QTest::newRow("whole") << 0.0 << 10.0 << 10 << RowRange{0, 9} << QVector<double>();
    // The range shrinks inwards: 3 is the first row at or after 2.5, and 7 the last at or before
    // 7.2.
    QTest::newRow("between samples") << 2.5 << 7.2 << 10 << RowRange{3, 7} << QVector<double>();
    QTest::newRow("bounds on samples") << 3.0 << 6.0 << 10 << RowRange{3, 6} << QVector<double>();
    // The bounds lie a hair outside 3 and 6; rows 2 and 7 must not slip in.
    QTest::newRow("float noise at a bound")
        << 2.9999999999999996 << 6.000000000000001 << 10 << RowRange{3, 6} << QVector<double>();
    QTest::newRow("scrolled left of the data") << -5.0 << 4.0 << 10 << RowRange{0, 4} << QVector<double>();
    QTest::newRow("beyond the data") << 12.0 << 20.0 << 10 << RowRange{0, -1} << QVector<double>();
    // The first row at or after 4.2 is 5 and the last at or before 4.8 is 4, so nothing is left.
    QTest::newRow("between two samples only") << 4.2 << 4.8 << 10 << RowRange{0, -1} << QVector<double>();
    QTest::newRow("no data") << 0.0 << 100.0 << 0 << RowRange{0, -1} << QVector<double>();
    QTest::newRow("inverted") << 6.0 << 3.0 << 10 << RowRange{0, -1} << QVector<double>();
    QTest::newRow("not a number") << std::nan("") << 3.0 << 10 << RowRange{0, -1} << QVector<double>();

    // Over time: a day missing at one-minute samples, and live samples a hundredth of a unit apart.
    const QVector<double> day{0, 1, 2, 1442, 1443, 1444};
    // Positions and row numbers differ here: only 1442, which is row 3, lies between the bounds.
    QTest::newRow("across a gap") << 2.5 << 1442.5 << 6 << RowRange{3, 3} << day;
    QTest::newRow("from before a gap to after it") << 1.0 << 1443.0 << 6 << RowRange{1, 4} << day;
    QTest::newRow("inside a gap") << 100.0 << 1000.0 << 6 << RowRange{0, -1} << day;
    const QVector<double> live{0, 1, 2, 2.01, 2.02, 2.03};
    QTest::newRow("among fast samples") << 2.005 << 2.025 << 6 << RowRange{3, 4} << live;
    // Rows 1 and 2 share position 1, and a range that begins and ends there must take in both.
    QTest::newRow("on equal stamps") << 1.0 << 1.0 << 4 << RowRange{1, 2} << QVector<double>{0, 1, 1, 2};
}

void RangeSummaryTest::visibleRows()
{
    QFETCH(double, xMin);
    QFETCH(double, xMax);
    QFETCH(int, rows);
    QFETCH(RowRange, expected);
    QFETCH(QVector<double>, positions);
    // For an empty range only the emptiness is compared, not its bounds. A failing QCOMPARE
    // returns from the lambda alone, so the test goes on.
    auto check = [&](const RowRange &range) {
        QCOMPARE(range.isEmpty(), expected.isEmpty());
        if (!expected.isEmpty()) {
            QCOMPARE(range.first, expected.first);
            QCOMPARE(range.last, expected.last);
        }
    };
    if (positions.isEmpty()) {
        // The leading :: is needed because the test slot of the same name hides the free function.
        check(::visibleRows(xMin, xMax, rows));
        // Rows at their own numbers are the same rows.
        for (int i = 0; i < rows; ++i)
            positions << i;
    }
    check(::visibleRows(xMin, xMax, positions));
}

void RangeSummaryTest::cutKeepsEachSampleInterval_data()
{
    QTest::addColumn<IntervalRuns>("runs");
    QTest::addColumn<RowRange>("rows");
    QTest::addColumn<IntervalRuns>("expected");
    // A run pairs the row it starts at with the interval that holds from there: 600 for rows 0 to
    // 2, 60 from row 3.
    const IntervalRuns two{{0, 600}, {3, 60}};
    // Row numbers restart at the cut: the change at row 3 moves to 3 - 1 = 2, while the run
    // already under way starts at 0.
    QTest::newRow("across a change") << two << RowRange{1, 4} << IntervalRuns{{0, 600}, {2, 60}};
    QTest::newRow("from the change on") << two << RowRange{3, 5} << IntervalRuns{{0, 60}};
    QTest::newRow("before the change") << two << RowRange{0, 2} << IntervalRuns{{0, 600}};
    QTest::newRow("none known") << IntervalRuns() << RowRange{1, 4} << IntervalRuns();
}

void RangeSummaryTest::cutKeepsEachSampleInterval()
{
    QFETCH(IntervalRuns, runs);
    QFETCH(RowRange, rows);
    // Six samples cover the highest row asked for, 5, and the lists are kept equally long.
    DataFileContents file;
    for (int i = 0; i < 6; ++i) {
        file.samples.timeStamps.append(QDateTime(QDate(2026, 3, 1), QTime(8, i)));
        file.samples.temperatures.append(20);
        file.samples.humidities.append(50);
        file.samples.dewPoints.append(9);
    }
    file.samples.intervals = runs;
    QTEST(cutRows(file, rows).samples.intervals, "expected");
}

void RangeSummaryTest::rangeText_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<QString>("expected");
    QTest::newRow("grouped") << 3121 << "2026-03-01 08:00 – 2026-03-02 17:30, 3,121 samples";
    QTest::newRow("one") << 1 << "2026-03-01 08:00 – 2026-03-02 17:30, 1 sample";
}

void RangeSummaryTest::rangeText()
{
    QFETCH(int, samples);
    // The end time carries 59 seconds, yet the text must read 17:30: seconds are dropped, not
    // rounded up.
    QTEST(::rangeText(QDateTime(QDate(2026, 3, 1), QTime(8, 0)), QDateTime(QDate(2026, 3, 2), QTime(17, 30, 59)),
                      samples),
          "expected");
}

QTEST_MAIN(RangeSummaryTest)
#include "tst_rangesummary.moc"
