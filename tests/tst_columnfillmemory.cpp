/*
 * Checks the record of what a column was last filled with and the plan drawn from it for the next
 * fill. The usual path is that filled stores the values, rowsChanged, rowsLostFrom or forget alter
 * the record, and plan compares new values with it. A plan holds from, where the stretch to
 * rewrite begins, and rows, the single changed rows below it; from equal to the row count means
 * that stretch is empty. Rows owed are a second record beside this one, with its own calls. Each
 * test builds its own memory, so none depends on another's order.
 */
#include <QtTest>

#include <QTimeZone>

#include <limits>

#include "view/columnfillmemory.h"

namespace {

// Takes its argument by value, so the plan's own list stays untouched. Sorting means the test
// fixes which rows are listed, not their order.
QVector<int> sorted(QVector<int> rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

class ColumnFillMemoryTest : public QObject
{
    Q_OBJECT

private slots:
    void valuesPlan_data()
    {
        QTest::addColumn<QVector<float>>("before");
        QTest::addColumn<bool>("convertedBefore");
        QTest::addColumn<QVector<float>>("after");
        QTest::addColumn<bool>("convertedAfter");
        QTest::addColumn<int>("from");

        const float nan = std::numeric_limits<float>::quiet_NaN();
        QTest::newRow("nothing filled yet") << QVector<float>{} << false << QVector<float>{1, 2} << false << 0;
        QTest::newRow("same values") << QVector<float>{1, 2, 3} << false << QVector<float>{1, 2, 3} << false << 3;
        QTest::newRow("one appended") << QVector<float>{1, 2} << false << QVector<float>{1, 2, 3} << false << 2;
        QTest::newRow("middle differs") << QVector<float>{1, 2, 3} << false << QVector<float>{1, 5, 3} << false << 1;
        QTest::newRow("unit changed") << QVector<float>{1, 2} << false << QVector<float>{1, 2} << true << 0;
        // The expected row is the new count, 2: both remaining values match and the third row is
        // gone.
        QTest::newRow("shorter") << QVector<float>{1, 2, 3} << false << QVector<float>{1, 2} << false << 2;
        // By == a NaN never equals itself, which would give 0 here. The expected 2 makes an
        // unchanged NaN count as the same value.
        QTest::newRow("not a number stays") << QVector<float>{nan, 2} << false << QVector<float>{nan, 2} << false << 2;
        // The reverse case: 0.0f == -0.0f holds, yet the row must be rewritten, so a plain ==
        // comparison fails here as well.
        QTest::newRow("signed zero") << QVector<float>{0.0f} << false << QVector<float>{-0.0f} << false << 0;
    }

    void valuesPlan()
    {
        QFETCH(QVector<float>, before);
        QFETCH(bool, convertedBefore);
        QFETCH(QVector<float>, after);
        QFETCH(bool, convertedAfter);
        QFETCH(int, from);

        ColumnFillMemory memory;
        memory.filled(before, convertedBefore, int(before.size()));
        const ColumnFillMemory::Plan plan = memory.plan(after, convertedAfter, int(after.size()));
        QCOMPARE(plan.from, from);
        QVERIFY(plan.rows.isEmpty());
    }

    void timesPlan_data()
    {
        QTest::addColumn<QDateTime>("before");
        QTest::addColumn<QDateTime>("after");
        QTest::addColumn<int>("from");

        const QDateTime local(QDate(2024, 3, 1), QTime(8, 0, 0));
        QTest::newRow("same") << local << QDateTime(local) << 1;
        QTest::newRow("one second later") << local << local.addSecs(1) << 0;
        // The same instant reads differently in another kind of time.
        QTest::newRow("same instant in UTC") << local << local.toUTC() << 0;
        // QDateTime's == compares instants and would call these two equal; the offset has to count
        // too.
        QTest::newRow("same instant, other offset") << local.toOffsetFromUtc(3600) << local.toOffsetFromUtc(7200) << 0;
        QTest::newRow("both invalid") << QDateTime() << QDateTime() << 1;
    }

    void timesPlan()
    {
        QFETCH(QDateTime, before);
        QFETCH(QDateTime, after);
        QFETCH(int, from);

        ColumnFillMemory memory;
        memory.filled(QVector<QDateTime>{before}, 1);
        QCOMPARE(memory.plan(QVector<QDateTime>{after}, 1).from, from);
    }

    void changedRowsAreRewrittenOnce()
    {
        ColumnFillMemory memory;
        const QVector<float> values{1, 2, 3, 4, 5};
        memory.filled(values, false, 5);
        // Row 3 is reported twice and out of order, yet the plan lists it once.
        memory.rowsChanged(3, 3);
        memory.rowsChanged(1, 1);
        memory.rowsChanged(3, 3);
        // Rows beyond those filled are rewritten anyway.
        memory.rowsChanged(7, 9);
        ColumnFillMemory::Plan plan = memory.plan(values, false, 5);
        QCOMPARE(plan.from, 5);
        QCOMPARE(sorted(plan.rows), QVector<int>({1, 3}));

        // Only rows below the first differing one are listed: the rest are rewritten in any case.
        plan = memory.plan(QVector<float>{1, 2, 9, 4, 5}, false, 5);
        // Row 3 was changed too but lies above 2, so it is left out. Row 1 is listed again because
        // the first plan did not clear it; the refill below does.
        QCOMPARE(plan.from, 2);
        QCOMPARE(plan.rows, QVector<int>({1}));

        memory.filled(values, false, 5);
        QVERIFY(memory.plan(values, false, 5).rows.isEmpty());
    }

    void lostRowsAreForgotten()
    {
        ColumnFillMemory memory;
        const QVector<float> values{1, 2, 3, 4};
        memory.filled(values, false, 4);
        // Row 3 is both changed and then lost, so it must not linger in the plan's rows: rewriting
        // from 2 already covers it.
        memory.rowsChanged(3, 3);
        memory.rowsLostFrom(2);
        QCOMPARE(memory.knownRows(), 2);
        const ColumnFillMemory::Plan plan = memory.plan(values, false, 4);
        QCOMPARE(plan.from, 2);
        QVERIFY(plan.rows.isEmpty());

        memory.forget();
        QCOMPARE(memory.plan(values, false, 4).from, 0);
    }

    void fillBeyondTheRowsKnowsOnlyTheRowsWritten()
    {
        ColumnFillMemory memory;
        // Three values but one row written: the last argument limits what is remembered, so the
        // next plan starts at row 1.
        memory.filled(QVector<float>{1, 2, 3}, false, 1);
        QCOMPARE(memory.knownRows(), 1);
        QCOMPARE(memory.plan(QVector<float>{1, 2, 3}, false, 3).from, 1);
    }

    void manyChangedRowsFallBackToRewritingTheRest()
    {
        ColumnFillMemory memory;
        const QVector<float> values(10000, 1.0f);
        memory.filled(values, false, 10000);
        // 9900 changed rows are too many to list one by one, so the plan rewrites everything from
        // row 100 and leaves rows empty.
        memory.rowsChanged(100, 9999);
        const ColumnFillMemory::Plan plan = memory.plan(values, false, 10000);
        QCOMPARE(plan.from, 100);
        QVERIFY(plan.rows.isEmpty());
        // Rows owed below the change must be written before the memory forgets them.
        QCOMPARE(memory.rowsChangedForgetsFrom(0, 0), -1);
        memory.filled(values, false, 10000);
        // The answer is the row the memory would forget from: 5000 for a change of 5000 rows, and
        // -1 for a single row, which it can still list.
        QCOMPARE(memory.rowsChangedForgetsFrom(5000, 9999), 5000);
        QCOMPARE(memory.rowsChangedForgetsFrom(5000, 5000), -1);
    }

    // Rows owed stay owed until written, changed by something else, or gone with their rows; a
    // refill keeps them as far as it reaches.
    void owedRowsAreKeptUntilWrittenOrGone()
    {
        ColumnFillMemory memory;
        const QVector<float> values(100, 2.0f);
        memory.filled(values, false, 100);
        // The range runs past the 100 filled rows and is cut there, so row 99 is owed and row 100
        // is not.
        memory.oweRows(10, 200);
        QVERIFY(memory.owesAny());
        QVERIFY(!memory.owes(9));
        QVERIFY(memory.owes(10));
        QVERIFY(memory.owes(99));
        QVERIFY(!memory.owes(100));

        memory.paid(10);
        QVERIFY(!memory.owes(10));
        memory.rowsChanged(20, 29);
        QVERIFY(!memory.owes(25));
        QVERIFY(memory.owes(30));
        memory.rowsLostFrom(50);
        QVERIFY(!memory.owes(50));
        QVERIFY(memory.owes(49));

        memory.filled(values, false, 40);
        QVERIFY(memory.owes(39));
        QVERIFY(!memory.owes(40));
        // Row 11 is owed already; owing it again must not need a second payment.
        memory.oweRows(11, 11);
        // Pays 11 to 19 and 30 to 39. Rows 20 to 29 are skipped because the change above already
        // released them, and nothing from 40 on outlived the shorter refill.
        for (int row = 11; row < 40; ++row) {
            if (row < 20 || row >= 30)
                memory.paid(row);
        }
        QVERIFY(!memory.owesAny());
    }
};

QTEST_MAIN(ColumnFillMemoryTest)
#include "tst_columnfillmemory.moc"
