/*
 * Tests how a report names the source of its data and which changes make its summary inputs
 * differ. The source name is checked from a table of cases. The inputs are built from ten samples
 * and a page configuration, then compared for equality after one thing at a time has changed: the
 * range, the model, an option, the data. Last, they are turned into the file contents and options
 * handed to the summary.
 */
#include <QtTest>

#include "app/summaryinputs.h"
#include "data/loggeddata.h"

class SummaryInputsTest : public QObject
{
    Q_OBJECT

private slots:
    void reportSource_data();
    void reportSource();
    void inputsFollowTheDataSet();
};

void SummaryInputsTest::reportSource_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("asSaved");
    QTest::addColumn<bool>("live");
    QTest::addColumn<QString>("expected");

    QTest::newRow("saved file") << "/data/run 3.csv" << true << false << "run 3.csv";
    QTest::newRow("saved live samples") << "/data/live.csv" << true << true << "live.csv";
    // Samples added or changed since the file: it no longer holds what the report shows.
    QTest::newRow("changed since saved") << "/data/run 3.csv" << false << false << "downloaded from the logger";
    QTest::newRow("live since saved") << "/data/run 3.csv" << false << true << "real-time samples";
    QTest::newRow("never saved") << "" << true << false << "downloaded from the logger";
    QTest::newRow("never saved, live") << "" << true << true << "real-time samples";
}

void SummaryInputsTest::reportSource()
{
    QFETCH(QString, path);
    QFETCH(bool, asSaved);
    QFETCH(bool, live);
    QFETCH(QString, expected);
    // The leading colons reach the free function; without them the slot of the same name would be
    // found first.
    QCOMPARE(::reportSource(path, asSaved, live), expected);
}

void SummaryInputsTest::inputsFollowTheDataSet()
{
    LoggedData data;
    const QDateTime start(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC);
    for (int i = 0; i < 10; ++i)
        data.appendSample(start.addSecs(60 * i), 20.0f + i, 50.0f, 9.0f);
    Configuration page;
    page.fahrenheit = true;

    const SummaryInputs shown = summaryInputs(data, 2.5, 7.2, 3, page);
    // Row number and minute coincide here, so 2.5 to 7.2 takes in rows 3, 4, 5, 6 and 7, and the
    // range names the first and the last.
    QCOMPARE(shown.rows, (RowRange{3, 7}));
    QVERIFY(shown == summaryInputs(data, 2.5, 7.2, 3, page));
    QVERIFY(!(shown == summaryInputs(data, 0.0, 10.0, 3, page)));
    QVERIFY(!(shown == summaryInputs(data, 2.5, 7.2, 4, page)));
    page.fahrenheit = false;
    QVERIFY(!(shown == summaryInputs(data, 2.5, 7.2, 3, page)));
    // Put back, so that the added sample is the only difference left for the last comparison.
    page.fahrenheit = true;
    // A sample more, even out of view, is a new summary.
    data.appendSample(start.addSecs(600), 30.0f, 50.0f, 9.0f);
    QVERIFY(!(shown == summaryInputs(data, 2.5, 7.2, 3, page)));

    // Every row goes to the summary, which cuts the visible ones itself.
    const DataFileContents file = windowData(data, shown);
    QCOMPARE(file.model, 3);
    QCOMPARE(file.samples.timeStamps, data.timeStamps());
    QCOMPARE(file.samples.temperatures, data.temperatures());
    QVERIFY(windowOptions(page).fahrenheit);
}

QTEST_GUILESS_MAIN(SummaryInputsTest)
#include "tst_summaryinputs.moc"
