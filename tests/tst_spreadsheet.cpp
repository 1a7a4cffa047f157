/*
 * Checks a table widget whose cells evaluate formulas and whose columns are filled from vectors of
 * samples. Most fill tests build deterministic samples, write them as the data views do, disturb
 * the table, write them again and compare the outcome cell by cell with a newly filled table. The
 * formula tests put texts into cells and read back the result, its alignment and the text kept for
 * editing. Each test makes its own tables, so the static Fahrenheit flag is the state they share,
 * and a guard object puts it back to false. Reading a cell can create it or cache its result, so
 * the order of reads and writes inside a test matters.
 */
#include <QtTest>

#include <QHeaderView>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "view/cell.h"
#include "view/formula.h"
#include "view/spreadsheet.h"

namespace {

// Alignments are compared as whole flag sets, so the vertical part has to be here too: a cell
// aligned only to the right would not match.
const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;

Qt::Alignment alignmentOf(const QTableWidgetItem *item)
{
    // The role holds the flags as an integer inside a variant, hence the way through toInt(). The
    // item must not be null.
    return Qt::Alignment(item->data(Qt::TextAlignmentRole).toInt());
}

QStringList headerTexts(const QTableWidget &table)
{
    QStringList texts;
    // Each column must have a header item, because the pointer is used unchecked. The length of
    // the list also tells the column count, so comparing the texts checks both.
    for (int column = 0; column < table.columnCount(); ++column)
        texts << table.horizontalHeaderItem(column)->text();
    return texts;
}

// Restores the shared unit flag whatever a test does with it.
struct FahrenheitShown
{
    // The flag is static, so it reaches every table, including the comparison table made while the
    // guard lives. The destructor sets it to false and not to its earlier value, so a guard nested
    // in another would end the outer one's effect early.
    explicit FahrenheitShown(bool shown) { Spreadsheet::showFahrenheit = shown; }
    ~FahrenheitShown() { Spreadsheet::showFahrenheit = false; }
};

// Parallel columns: index i in each vector belongs to table row i, and makeSamples() gives them
// equal lengths. A default-constructed one stands for an empty data set.
struct Samples
{
    QVector<QDateTime> times;
    QVector<float> temperatures;
    QVector<float> humidities;
    QVector<float> dewPoints;
};

// A sample depends on its index alone, so a shorter set is the beginning of a longer one. The
// growing and shrinking tests rely on this: going from 50 to 51 samples changes nothing in rows 0
// to 49.
Samples makeSamples(int count)
{
    Samples samples;
    const QDateTime start(QDate(2024, 3, 1), QTime(8, 0, 0));
    for (int i = 0; i < count; ++i) {
        samples.times << start.addSecs(10 * i);
        // Rows 3, 10, 17 and so on get 9999, which the table shows as not a number. The others
        // rise by an eighth per row: row 4 has 20.5 and row 998 has 144.75. Eighths are exact in a
        // float, so tests can compute with them.
        samples.temperatures << (i % 7 == 3 ? 9999.0f : 20.0f + float(i) / 8.0f);
        // Periods of 13 and 5 rows differ from the 7 above, so values that land in the wrong row
        // or column are likely to show up in a comparison.
        samples.humidities << 40.0f + float(i % 13);
        samples.dewPoints << 5.0f + float(i % 5) / 4.0f;
    }
    return samples;
}

// As the data views are refreshed: row count first, then every column.
void fillAll(Spreadsheet &sheet, const Samples &samples)
{
    // The fills drop values beyond the current rows, so a later resize would leave the new rows
    // without these samples.
    sheet.setRowCount(int(samples.times.size()));
    sheet.fillTimeColumn(samples.times);
    // The last argument marks a temperature, which is converted while the Fahrenheit flag is set.
    // Humidity passes false and keeps its number under either unit.
    sheet.fillValueColumn(1, samples.temperatures, true);
    sheet.fillValueColumn(2, samples.humidities, false);
    sheet.fillValueColumn(3, samples.dewPoints, true);
}

// Every cell holds and shows what a new table filled with the samples holds and shows.
void compareWithFullFill(const Spreadsheet &sheet, const Samples &samples)
{
    // The reference table is filled here, under the flag as it is now. A caller that filled its
    // table in Fahrenheit must therefore still hold its guard when it calls this.
    Spreadsheet full;
    fillAll(full, samples);
    QCOMPARE(sheet.rowCount(), full.rowCount());
    for (int row = 0; row < full.rowCount(); ++row) {
        for (int column = 0; column < 4; ++column) {
            const Cell *expected = full.cellAt(row, column);
            // Asking for a cell also creates it in rows that had none yet, so after this call the
            // table has all its cells. Checks that a row is still without cells have to come
            // before.
            const Cell *shown = sheet.cellAt(row, column);
            // This must precede the lines below, which use the pointer. A failed check leaves only
            // this helper: the failure is recorded, but the calling test goes on with its next
            // statement.
            QVERIFY2(shown, qPrintable(QString("no cell at %1, %2").arg(row).arg(column)));
            QCOMPARE(shown->formula(), expected->formula());
            QCOMPARE(shown->text(), expected->text());
            QCOMPARE(alignmentOf(shown), alignmentOf(expected));
        }
    }
}

// First row of the change the table reported for a column, -1 without one.
int firstReportedRow(const QSignalSpy &spy, int column)
{
    // Reports are searched in the order they were sent and matched by their left column alone. The
    // result is the top of the first matching report, which need not be the smallest row of all.
    for (const QList<QVariant> &arguments : spy) {
        const QModelIndex topLeft = arguments.at(0).toModelIndex();
        if (topLeft.column() == column)
            return topLeft.row();
    }
    return -1;
}

} // namespace

// Qt Test runs each private slot as a test. A slot with the suffix _data is no test itself: it
// supplies the rows with which the slot of the same name is run, once per row.
class SpreadsheetTest : public QObject
{
    Q_OBJECT

private slots:
    void construction()
    {
        Spreadsheet sheet;
        QCOMPARE(sheet.rowCount(), 0);
        QCOMPARE(sheet.columnCount(), 4);
        QCOMPARE(headerTexts(sheet), QStringList({"DateTime", "Temp [C]", "Humidity", "DewPt [C]"}));
        // The designed widths, or wider where the font needs more for a time, a value or a header.
        QVERIFY(sheet.columnWidth(0) >= 120);
        // The comparison is strict, so at least one pixel remains beside the text. The date has
        // two digits in month, day and hour and many wide figures, which makes it a demanding
        // sample.
        QVERIFY(sheet.fontMetrics().horizontalAdvance(
                    Spreadsheet::timeText(QDateTime(QDate(2024, 12, 28), QTime(23, 58, 58))))
                < sheet.columnWidth(0));
        for (int column = 1; column < 4; ++column) {
            QVERIFY(sheet.columnWidth(column) >= 60);
            QVERIFY(sheet.fontMetrics().horizontalAdvance(QStringLiteral("-88.88")) < sheet.columnWidth(column));
            // The size hint covers the header text with its margins, which the bare text width
            // above leaves out.
            QVERIFY(sheet.horizontalHeader()->sectionSizeHint(column) <= sheet.columnWidth(column));
        }
        QCOMPARE(sheet.verticalHeader()->defaultSectionSize(), 20);
        QCOMPARE(sheet.horizontalHeader()->defaultSectionSize(), 100);
        QCOMPARE(sheet.selectionMode(), QAbstractItemView::ContiguousSelection);
        QVERIFY(sheet.autoRecalculation);
        // Cells the table creates itself for typing are Cells too.
        QScopedPointer<QTableWidgetItem> typed(sheet.itemPrototype()->clone());
        QVERIFY(dynamic_cast<Cell *>(typed.data()));
    }

    // Cells live in shared blocks: freeing some (rows cut off, a cell replaced, a table gone) while
    // others stay, and creating new ones, must never disturb a cell that stays.
    void cellsOutliveTheirNeighbours()
    {
        const Samples samples = makeSamples(5000); // several blocks of cells
        Spreadsheet kept;
        {
            // The inner scope makes this table die while the other one still holds cells that were
            // created alongside its own.
            Spreadsheet gone;
            fillAll(gone, samples);
            fillAll(kept, samples);
            gone.setRowCount(10);
            kept.setRowCount(2500);
            // The table deletes the cell it had at this place and owns the new one from here on.
            kept.setItem(7, 1, new Cell);
            // The samples for this row are the same in the following fills, so the fill must
            // notice that the cell changed, not the data, to write the value again.
            kept.cellAt(7, 1)->setFormula("=B1*2");
        }
        // Growing from 2500 to 3000 rows and then to 5000 creates cells after many were freed, so
        // released places can be taken again.
        fillAll(kept, makeSamples(3000));
        fillAll(kept, samples);
        compareWithFullFill(kept, samples);

        std::vector<std::unique_ptr<Cell>> loose;
        for (int i = 0; i < 5000; ++i) {
            loose.emplace_back(new Cell);
            loose.back()->setValue(float(i));
        }
        // Every second cell is freed, so each survivor had neighbours on both sides that are gone.
        // The survivors are then read: cell 1 must still give "1.00" and cell 4999 "4999.00".
        for (std::size_t i = 0; i < loose.size(); i += 2)
            loose[i].reset();
        for (std::size_t i = 1; i < loose.size(); i += 2)
            QCOMPARE(loose[i]->formula(), QString::number(double(i), 'f', 2));
        // Cutting all rows removes every cell of the table; the fill after it has to build them
        // anew while the odd loose cells are still alive.
        kept.setRowCount(0);
        fillAll(kept, samples);
        compareWithFullFill(kept, samples);
    }

    // Every row of the formula tables, evaluated by real cells in a table.
    void cellsShow_data()
    {
        // a1 and b1 are the texts put into the first two cells, column picks which of the two is
        // checked (0 for A1, 1 for B1), and alignedLeft is true where the result is text. Numbers
        // and errors are aligned right.
        QTest::addColumn<QString>("a1");
        QTest::addColumn<QString>("b1");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("alignedLeft");

        const QString dateTime = QStringLiteral("2024.03.01   08:05:09");
        QTest::newRow("=A1 passes text on") << dateTime << "=A1" << 1 << dateTime << true;
        // A lone reference hands text on unchanged, as in the row before, but arithmetic needs a
        // number: even adding 0 turns the text into an error.
        QTest::newRow("=A1+0 with text") << dateTime << "=A1+0" << 1 << "####" << false;
        // Two signs in a row are refused, while the next two rows show that one sign is accepted
        // after an operator and before a parenthesis.
        QTest::newRow("=--2") << "=--2"
                              << "" << 0 << "####" << false;
        QTest::newRow("=2*-3") << "=2*-3"
                               << "" << 0 << "-6" << false;
        QTest::newRow("=-(2+3)") << "=-(2+3)"
                                 << "" << 0 << "-5" << false;
        // Column E is beyond the four columns, yet the reference is well formed and counts as 0.
        // Rows 0 and 1000 further down are errors instead.
        QTest::newRow("=E1") << "=E1"
                             << "" << 0 << "0" << false;
        // Operators of equal rank group from the left: (8-2)-1 is 5, where grouping from the right
        // would give 7. The division below works alike: 2, not 8.
        QTest::newRow("=8-2-1") << "=8-2-1"
                                << "" << 0 << "5" << false;
        QTest::newRow("=8/2/2") << "=8/2/2"
                                << "" << 0 << "2" << false;
        QTest::newRow("=1+2*3") << "=1+2*3"
                                << "" << 0 << "7" << false;
        QTest::newRow("=(1+2)*3") << "=(1+2)*3"
                                  << "" << 0 << "9" << false;
        QTest::newRow("=10/4") << "=10/4"
                               << "" << 0 << "2.5" << false;
        QTest::newRow("= 1 + 2") << "= 1 + 2"
                                 << "" << 0 << "3" << false;
        QTest::newRow("=1/0") << "=1/0"
                              << "" << 0 << "####" << false;
        QTest::newRow("=1+") << "=1+"
                             << "" << 0 << "####" << false;
        QTest::newRow("=(1+2") << "=(1+2"
                               << "" << 0 << "####" << false;
        // A formula must be used up to its last character. A valid start does not count, so the
        // stray parenthesis here, the "(3)" after 2 and the B after A1 each make the whole formula
        // an error.
        QTest::newRow("=1+2)") << "=1+2)"
                               << "" << 0 << "####" << false;
        QTest::newRow("=2(3)") << "=2(3)"
                               << "" << 0 << "####" << false;
        QTest::newRow("=") << "="
                           << "" << 0 << "####" << false;
        QTest::newRow("=A1B") << "=A1B"
                              << "" << 0 << "####" << false;
        // Column letters may be lower case, and the typed "21.50" is read as a number: 21.5 * 2 =
        // 43.
        QTest::newRow("=a1*2") << "21.50"
                               << "=a1*2" << 1 << "43" << false;
        QTest::newRow("=A0") << "=A0"
                             << "" << 0 << "####" << false;
        // Row numbers run from 1 to 999, so the fourth digit makes this an error, as 0 does in the
        // row above.
        QTest::newRow("=A1000") << "=A1000"
                                << "" << 0 << "####" << false;
        QTest::newRow("=.5") << "=.5"
                             << "" << 0 << "0.5" << false;
        QTest::newRow("=1e3") << "=1e3"
                              << "" << 0 << "1000" << false;
        // A leading apostrophe makes the rest plain text. It is dropped from what is shown but
        // stays in the text kept for editing, and the result is aligned left even where it looks
        // like a number.
        QTest::newRow("'=1+2") << "'=1+2"
                               << "" << 0 << "=1+2" << true;
        QTest::newRow("'12") << "'12"
                             << "" << 0 << "12" << true;
        // The word is read as a number that is not a number, hence the lower-case result and the
        // alignment to the right.
        QTest::newRow("NaN") << "NaN"
                             << "" << 0 << "nan" << false;
        QTest::newRow("21.50") << "21.50"
                               << "" << 0 << "21.5" << false;
        QTest::newRow("date-time") << dateTime << "" << 0 << dateTime << true;
        QTest::newRow("=A1+1 in A1") << "=A1+1"
                                     << "" << 0 << "####" << false;
        // The same cycle is entered from either end, as evaluation starts at the cell being read.
        // Both ends must come out as errors rather than recurse without end.
        QTest::newRow("cycle seen from A1") << "=B1"
                                            << "=A1" << 0 << "####" << false;
        QTest::newRow("cycle seen from B1") << "=B1"
                                            << "=A1" << 1 << "####" << false;
        QTest::newRow("invalid reference") << "=1/0"
                                           << "=A1" << 1 << "####" << false;
        // C1 is inside the table but is given no cell, and it counts as 0 in a sum: 0 + 1 = 1.
        QTest::newRow("empty position") << ""
                                        << "=C1+1" << 1 << "1" << false;
    }

    void cellsShow()
    {
        QFETCH(QString, a1);
        QFETCH(QString, b1);
        QFETCH(int, column);
        QFETCH(QString, shown);
        QFETCH(bool, alignedLeft);

        Spreadsheet sheet;
        sheet.setRowCount(2);
        // Both texts are in place before the first read. A1 may refer to B1, and a result once
        // computed would not follow a later change of the other cell.
        sheet.putFormula(0, 0, a1);
        sheet.putFormula(0, 1, b1);
        const Cell *cell = sheet.cellAt(0, column);
        QCOMPARE(cell->text(), shown);
        QCOMPARE(alignmentOf(cell), alignedLeft ? left : right);
        // The edit role returns the text as it was put in, never the result: "21.50" stays "21.50"
        // although 21.5 is shown.
        QCOMPARE(cell->data(Qt::EditRole).toString(), column == 0 ? a1 : b1);
    }

    void resultsStayUntilOwnTextIsSet()
    {
        Spreadsheet sheet;
        sheet.setRowCount(1);
        sheet.putFormula(0, 0, "3");
        sheet.putFormula(0, 1, "=A1*2");
        // This read caches the 6. Without it the next steps would have no old result to keep.
        QCOMPARE(sheet.cellAt(0, 1)->text(), QStringLiteral("6"));

        sheet.putFormula(0, 0, "4");
        QCOMPARE(sheet.cellAt(0, 0)->text(), QStringLiteral("4"));
        // Writing A1 resets A1 only. Cells that refer to it are not told and keep what they
        // computed before.
        QCOMPARE(sheet.cellAt(0, 1)->text(), QStringLiteral("6"));

        // A display-role write reaches the text but leaves the result cached.
        sheet.cellAt(0, 1)->setData(Qt::DisplayRole, "=A1*3");
        QCOMPARE(sheet.cellAt(0, 1)->text(), QStringLiteral("6"));

        // Putting a formula drops the cached result, so it is computed from the present A1: 4 * 2
        // = 8. A kept cache would still show 6, and the formula from the display-role write would
        // give 12.
        sheet.putFormula(0, 1, "=A1*2");
        QCOMPARE(sheet.cellAt(0, 1)->text(), QStringLiteral("8"));
    }

    void cloneCopiesTextAndCache()
    {
        Spreadsheet sheet;
        sheet.setRowCount(1);
        sheet.putFormula(0, 0, "3");
        sheet.putFormula(0, 1, "=A1");
        QCOMPARE(sheet.cellAt(0, 1)->text(), QStringLiteral("3"));
        // A1 changes after B1 was read, so a copy that evaluated the formula again could not show
        // 3. Only a copied cache can.
        sheet.putFormula(0, 0, "5");

        QScopedPointer<QTableWidgetItem> copy(sheet.cellAt(0, 1)->clone());
        QCOMPARE(copy->data(Qt::EditRole).toString(), QStringLiteral("=A1"));
        QCOMPARE(copy->text(), QStringLiteral("3"));
    }

    void longestReferenceChainEvaluates()
    {
        // Every cell a reference can name, chained column by column: the
        // deepest recursion a table of 4 columns allows.
        Spreadsheet sheet;
        sheet.setRowCount(999);
        const QString columns = QStringLiteral("ABCD");
        for (int column = 0; column < 4; ++column) {
            for (int row = 0; row < 999; ++row) {
                QString next;
                // Rows 1 to 998 point one row down, the last row points to the top of the next
                // column, and D999 ends the chain with 1. The column step is joined from two
                // strings because "=%11+1" would be read as placeholder 11 instead of placeholder
                // 1 followed by a 1.
                if (row < 998)
                    next = QStringLiteral("=%1%2+1").arg(columns[column]).arg(row + 2);
                else if (column < 3)
                    next = QStringLiteral("=%1").arg(columns[column + 1]) + "1+1";
                else
                    next = QStringLiteral("1");
                sheet.putFormula(row, column, next);
            }
        }
#ifdef DATALOGGER_SANITIZED
        // Sanitizer frames are several times larger: the stack guard may give up first, but never crash.
        const QString shown = sheet.cellAt(0, 0)->text();
        QVERIFY2(shown == QStringLiteral("3996") || shown == QStringLiteral("####"), qPrintable(shown));
#else
        // The chain has 4 * 999 = 3996 cells. The last is 1 and each of the other 3995 adds one,
        // so A1 shows the number of cells.
        QCOMPARE(sheet.cellAt(0, 0)->text(), QStringLiteral("3996"));
#endif
    }

    // Column B counts down the rows from B1 = 0, column C up the rows from C999 = 0; every step
    // nests seven sums deep. A cell within the nesting bound on its own shows its value in
    // whatever order the cells were evaluated before (painting goes top down).
    void resultsDoNotDependOnEvaluationOrder_data()
    {
        QTest::addColumn<QVector<QPoint>>("evaluatedFirst"); // (column, row), zero-based

        // Each list reads both columns in every row, so whichever way it runs, one column meets
        // its short chains first and the other its longest.
        QVector<QPoint> topDown, bottomUp;
        for (int row = 0; row < 999; ++row) {
            topDown << QPoint(1, row) << QPoint(2, row);
            bottomUp << QPoint(1, 998 - row) << QPoint(2, 998 - row);
        }
        QTest::newRow("nothing before") << QVector<QPoint>();
        QTest::newRow("top down, as painted") << topDown;
        QTest::newRow("bottom up") << bottomUp;
        // B999 and C1 are the cells farthest from their zeros, 998 steps each. Reading them first
        // starts the deepest evaluation while no result is cached.
        QTest::newRow("chain ends first") << QVector<QPoint>({{1, 998}, {2, 0}});
        // Here B601 is 600 steps from B1, and C401 is 598 steps from C999, so both evaluations
        // begin partway along their chains.
        QTest::newRow("middle first") << QVector<QPoint>({{1, 600}, {2, 400}});
    }

    void resultsDoNotDependOnEvaluationOrder()
    {
        QFETCH(QVector<QPoint>, evaluatedFirst);

        constexpr int rows = 999;
        constexpr int levelsPerStep = 7;
        Spreadsheet sheet;
        sheet.setRowCount(rows);
        // Takes the zero-based row of the cell referred to, while references count from 1: for 'B'
        // and row 0 it gives "=((((((B1))))))+1". The six parentheses and the sum around them make
        // the seven levels per step.
        const auto step = [](QChar column, int row) {
            return QStringLiteral("=((((((%1%2))))))+1").arg(column).arg(row + 1);
        };
        for (int row = 0; row < rows; ++row) {
            // Both chains are written in one pass over the rows. Row 10 shows 10 in column B, and
            // 998 - 10 = 988 in column C.
            sheet.putFormula(row, 1, row == 0 ? QStringLiteral("0") : step(u'B', row - 1));
            sheet.putFormula(row, 2, row == rows - 1 ? QStringLiteral("0") : step(u'C', row + 1));
        }
        // The texts are thrown away: the reads matter for the results they leave cached, including
        // those of cells beyond the nesting bound.
        for (const QPoint &cell : evaluatedFirst)
            sheet.cellAt(cell.y(), cell.x())->text();

#ifdef DATALOGGER_SANITIZED
        // Sanitizer frames are several times larger: the stack guard may give up before the bound.
        constexpr int checkedDepth = FormulaParser::maxNestingDepth / 2;
#else
        constexpr int checkedDepth = FormulaParser::maxNestingDepth;
#endif
        for (int row = 0; row < rows; ++row) {
            const int stepsDown = row;
            const int stepsUp = rows - 1 - row;
            // Only cells within the bound on their own have a fixed result. Row 10 of column B
            // needs 10 * 7 = 70 levels; a cell that needs more than the bound is left unchecked.
            if (stepsDown * levelsPerStep <= checkedDepth)
                QCOMPARE(sheet.cellAt(row, 1)->text(), QString::number(stepsDown));
            if (stepsUp * levelsPerStep <= checkedDepth)
                QCOMPARE(sheet.cellAt(row, 2)->text(), QString::number(stepsUp));
        }
    }

    // The same chains, one column alone, each cell read once only: its first reading is already its
    // own result, never one cut short while the reading before it was at the nesting bound.
    void firstReadingIsTheCellsOwn_data()
    {
        QTest::addColumn<bool>("countingUp"); // column C, counting up the rows from C999 = 0
        QTest::addColumn<bool>("topDown");
        QTest::newRow("up the rows, read top down") << true << true;
        QTest::newRow("up the rows, read bottom up") << true << false;
        QTest::newRow("down the rows, read top down") << false << true;
        QTest::newRow("down the rows, read bottom up") << false << false;
    }

    void firstReadingIsTheCellsOwn()
    {
        QFETCH(bool, countingUp);
        QFETCH(bool, topDown);

        constexpr int rows = 999;
        constexpr int levelsPerStep = 7;
        Spreadsheet sheet;
        sheet.setRowCount(rows);
        const QChar column = countingUp ? u'C' : u'B';
        const int columnIndex = countingUp ? 2 : 1;
        // i is the distance from the zero at the chain's end. For i = 1 the upward chain fills row
        // 997 with a reference to C999, and the downward one fills row 1 with a reference to B1.
        for (int i = 0; i < rows; ++i) {
            const int row = countingUp ? rows - 1 - i : i; // each chain filled from its end
            const int next = countingUp ? row + 1 : row - 1;
            sheet.putFormula(row, columnIndex,
                             i == 0 ? QStringLiteral("0")
                                    : QStringLiteral("=((((((%1%2))))))+1").arg(column).arg(next + 1));
        }
#ifdef DATALOGGER_SANITIZED
        constexpr int checkedDepth = FormulaParser::maxNestingDepth / 2;
#else
        constexpr int checkedDepth = FormulaParser::maxNestingDepth;
#endif
        for (int i = 0; i < rows; ++i) {
            const int row = topDown ? i : rows - 1 - i;
            const int steps = countingUp ? rows - 1 - row : row;
            // Read before the depth is looked at, so cells beyond the bound are evaluated as well.
            // Their reading is what could leave a wrong result in the cells read after them.
            const QString shown = sheet.cellAt(row, columnIndex)->text();
            if (steps * levelsPerStep <= checkedDepth)
                QCOMPARE(shown, QString::number(steps));
        }
    }

    // A typed megabyte of text would be laid out whole at every repaint.
    void longTextsAreShownElided()
    {
        Spreadsheet sheet;
        sheet.setRowCount(1);
        const QString text = QString(1 << 20, u'x');
        sheet.putFormula(0, 0, text);
        sheet.putFormula(0, 1, "=A1");
        for (int column = 0; column < 2; ++column) {
            const QString shown = sheet.cellAt(0, column)->text();
            // The limit includes the ellipsis, so at most 999 units of the text itself are shown.
            // It holds for text passed on by a reference too, as column 1 shows.
            QVERIFY2(shown.size() <= 1000, qPrintable(QString::number(shown.size())));
            QVERIFY(shown.endsWith(QChar(0x2026)));
            // Without its last character, the ellipsis, the shown text must be an unchanged
            // beginning of the full one.
            QVERIFY(text.startsWith(shown.chopped(1)));
        }
        // Only the display is shortened. The cell keeps the whole text, so editing it loses
        // nothing.
        QCOMPARE(sheet.cellAt(0, 0)->data(Qt::EditRole).toString(), text);

        // A cut never splits a character made of two UTF-16 units.
        const QString pairs = QString::fromUtf8("\U0001F321").repeated(1000);
        // Each of the 1000 characters takes two units, so the 2000 units are over the limit and a
        // cut at an odd place would fall inside a character.
        sheet.putFormula(0, 0, pairs);
        const QString shown = sheet.cellAt(0, 0)->text();
        // A high surrogate is the first half of a pair. If it stood last before the ellipsis, its
        // second half would have been cut off.
        QVERIFY(!shown.chopped(1).back().isHighSurrogate());
        QVERIFY(pairs.startsWith(shown.chopped(1)));
    }

    void deeplyNestedFormulaIsInvalid()
    {
        Spreadsheet sheet;
        sheet.setRowCount(1);
        // The parser has to give up at its nesting bound, because recursing through 60000 open
        // parentheses could use up the stack.
        sheet.putFormula(0, 0, "=" + QString(60000, u'('));
        QCOMPARE(sheet.cellAt(0, 0)->text(), QStringLiteral("####"));
    }

    void putFormulaOutsideTheTableDoesNothing()
    {
        Spreadsheet sheet;
        sheet.setRowCount(1);
        // One row too far, one column too far, and a negative row: none may create a cell or
        // enlarge the table.
        sheet.putFormula(1, 0, "1");
        sheet.putFormula(0, 4, "1");
        sheet.putFormula(-1, 0, "1");
        QCOMPARE(sheet.rowCount(), 1);
        QCOMPARE(sheet.columnCount(), 4);
        QVERIFY(!sheet.item(0, 0));
        QVERIFY(!sheet.cellAt(1, 0));
    }

    void editReportsModified()
    {
        Spreadsheet sheet;
        sheet.setRowCount(1);
        // The spy starts after the resize, so that it counts the two edits and nothing from
        // setting up the table.
        QSignalSpy modified(&sheet, &Spreadsheet::modified);
        sheet.putFormula(0, 0, "1");
        sheet.putFormula(0, 0, "2");
        QCOMPARE(modified.count(), 2);
    }

    void fillsTimeAndValues()
    {
        const FahrenheitShown fahrenheit(true);
        Spreadsheet sheet;
        const QVector<QDateTime> times = {QDateTime(QDate(2024, 3, 1), QTime(8, 5, 9)),
                                          QDateTime(QDate(987, 12, 31), QTime(23, 59, 0))};
        sheet.setRowCount(int(times.size()));
        QSignalSpy modified(&sheet, &Spreadsheet::modified);
        sheet.fillTimeColumn(times);
        // While the flag is set, 21.5 becomes 21.5 * 1.8 + 32 = 70.7. 9999 becomes not a number
        // both here and in the humidity column, which is not converted.
        sheet.fillValueColumn(1, {21.5f, 9999.0f}, true);
        sheet.fillValueColumn(2, {45.678f, 9999.0f}, false);
        // -40 is the same in both units, and 0.004 becomes 32.0072, which is rounded to 32.01.
        sheet.fillValueColumn(3, {-40.0f, 0.004f}, true);
        // One report per column, not per cell.
        QCOMPARE(modified.count(), 4);

        // Listed row by row, so index i belongs to row i / 4 and column i % 4: index 5 is row 1,
        // column 1. Years are padded to four digits, as 0987 shows.
        const QStringList editTexts = {"2024.03.01   08:05:09", "70.70", "45.68", "-40.00",
                                       "0987.12.31   23:59:00", "NaN",   "NaN",   "32.01"};
        // What is shown is the value of the edit text, without trailing zeros: "70.70" gives 70.7
        // and "-40.00" gives -40.
        const QStringList shown = {"2024.03.01   08:05:09", "70.7", "45.68", "-40",
                                   "0987.12.31   23:59:00", "nan",  "nan",   "32.01"};
        for (int i = 0; i < editTexts.size(); ++i) {
            const Cell *cell = sheet.cellAt(i / 4, i % 4);
            QCOMPARE(cell->data(Qt::EditRole).toString(), editTexts[i]);
            QCOMPARE(cell->text(), shown[i]);
            QCOMPARE(alignmentOf(cell), i % 4 == 0 ? left : right);
        }
    }

    // A filled time stamp is kept as numbers: its edit text must be the one the time stamp writes.
    void filledTimeStampsReadAsTheirText_data()
    {
        QTest::addColumn<QDateTime>("timeStamp");

        QTest::newRow("ordinary") << QDateTime(QDate(2024, 3, 1), QTime(8, 5, 9));
        QTest::newRow("last second of a leap year") << QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59));
        QTest::newRow("year 0") << QDateTime(QDate(0, 1, 1), QTime(0, 0));
        QTest::newRow("year 9999") << QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59));
        QTest::newRow("year 10000") << QDateTime(QDate(10000, 1, 1), QTime(0, 0));
        QTest::newRow("before year 0") << QDateTime(QDate(-1, 6, 15), QTime(12, 0));
        QTest::newRow("invalid") << QDateTime();
        // Clocks in much of Europe skip 02:30 on this night, but in UTC the time exists. A detour
        // through local time could shift it there.
        QTest::newRow("UTC") << QDateTime(QDate(2026, 3, 29), QTime(2, 30), Qt::UTC);
        // Edges of the span kept as a number; beyond it the text is kept.
        QTest::newRow("last second of 1999") << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59));
        QTest::newRow("first second of 2000") << QDateTime(QDate(2000, 1, 1), QTime(0, 0));
        QTest::newRow("last coded second") << QDateTime(QDate(2068, 1, 19), QTime(3, 13, 59));
        QTest::newRow("first second beyond") << QDateTime(QDate(2068, 1, 19), QTime(3, 14, 0));
        QTest::newRow("milliseconds dropped") << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999));
    }

    void filledTimeStampsReadAsTheirText()
    {
        QFETCH(QDateTime, timeStamp);
        Spreadsheet sheet;
        sheet.setRowCount(1);
        sheet.fillTimeColumn({timeStamp});
        const Cell *cell = sheet.cellAt(0, 0);
        // The expected text comes from the same time stamp, so the test also fits stamps whose
        // text is unusual, such as the invalid one or those outside the years 0 to 9999.
        const QString text = Spreadsheet::timeText(timeStamp);
        QCOMPARE(cell->formula(), text);
        QCOMPARE(cell->text(), text);
        QCOMPARE(alignmentOf(cell), left);
        // The clone must carry the time stamp in whichever form the cell holds it, as a number or
        // as text.
        QScopedPointer<QTableWidgetItem> copy(cell->clone());
        QCOMPARE(copy->data(Qt::EditRole).toString(), text);
    }

    // A filled value is kept as its float where it can be: its edit text must be the one the value
    // writes, for ordinary values and for those kept as text.
    void filledValuesReadAsTheirText_data()
    {
        QTest::addColumn<float>("value");

        QTest::newRow("ordinary") << 21.5f;
        QTest::newRow("negative") << -40.0f;
        QTest::newRow("rounded") << 0.004f;
        QTest::newRow("zero") << 0.0f;
        QTest::newRow("negative zero") << -0.0f;
        QTest::newRow("smallest kept") << std::ldexp(1.0f, -63);
        // The nearest float below the smallest kept one, so the two rows stand on either side of
        // the limit. The rows around 2 to the power of 64 do the same at the upper end.
        QTest::newRow("below the kept range") << std::nextafter(std::ldexp(1.0f, -63), 0.0f);
        QTest::newRow("denormal") << std::numeric_limits<float>::denorm_min();
        QTest::newRow("largest kept") << std::nextafter(std::ldexp(1.0f, 64), 0.0f);
        QTest::newRow("above the kept range") << std::ldexp(1.0f, 64);
        QTest::newRow("largest float") << -std::numeric_limits<float>::max();
        QTest::newRow("infinity") << std::numeric_limits<float>::infinity();
        QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN();
    }

    void filledValuesReadAsTheirText()
    {
        QFETCH(float, value);
        Spreadsheet sheet;
        sheet.setRowCount(1);
        sheet.fillValueColumn(1, {value}, false);
        const Cell *cell = sheet.cellAt(0, 1);
        // The text has two decimals whatever the size of the value: -40 gives "-40.00", and 0.004
        // gives "0.00". The digits lost here are missing from the shown result too.
        const QString text = QString::number(double(value), 'f', 2);
        QCOMPARE(cell->formula(), text);
        // A plain number refers to no cell, so an empty lookup is enough. The shown result must
        // equal the one obtained by evaluating the edit text, not the float itself.
        QCOMPARE(cell->text(), resultText(evaluateCellText(text, CellLookup())));
        QScopedPointer<QTableWidgetItem> copy(cell->clone());
        QCOMPARE(copy->data(Qt::EditRole).toString(), text);

        // A value written over a typed text, and a text over a value.
        sheet.putFormula(0, 1, QStringLiteral("=1+1"));
        QCOMPARE(cell->text(), QStringLiteral("2"));
        sheet.fillValueColumn(1, {value}, false);
        QCOMPARE(cell->formula(), text);
    }

    // A cell's typed text leaves with it: a cell made in its place starts empty.
    void typedTextDoesNotOutliveItsCell()
    {
        for (int i = 0; i < 3; ++i) {
            auto *typed = new Cell;
            typed->setFormula(QStringLiteral("typed"));
            // No table owns this cell, so it is deleted by hand. The next one is created at once,
            // when the released place is most likely to be used again; the loop repeats this three
            // times.
            delete typed;
            QScopedPointer<Cell> fresh(new Cell);
            QVERIFY(fresh->formula().isNull());
            QCOMPARE(fresh->text(), QString());
        }
    }

    void fillsCelsiusWithoutTheFlag()
    {
        Spreadsheet sheet;
        sheet.setRowCount(1);
        // Marked as a temperature but filled with the flag at false, so the number is not
        // converted.
        sheet.fillValueColumn(1, {21.5f}, true);
        QCOMPARE(sheet.cellAt(0, 1)->data(Qt::EditRole).toString(), QStringLiteral("21.50"));
    }

    void emptyFillKeepsHeaders()
    {
        Spreadsheet sheet;
        sheet.setRowCount(0);
        sheet.fillTimeColumn({});
        sheet.fillValueColumn(1, {}, true);
        QCOMPARE(sheet.rowCount(), 0);
        QCOMPARE(headerTexts(sheet), QStringList({"DateTime", "Temp [C]", "Humidity", "DewPt [C]"}));
    }

    void refillWithFewerRowsReusesCells()
    {
        Spreadsheet sheet;
        sheet.setRowCount(3);
        sheet.fillValueColumn(1, {1.0f, 2.0f, 3.0f}, false);
        // The pointer is kept over the shorter refill: row 0 must still hold the same object
        // afterwards, with a new value and its cached "1" replaced by "7".
        const Cell *first = sheet.cellAt(0, 1);
        QCOMPARE(first->text(), QStringLiteral("1"));

        sheet.setRowCount(2);
        sheet.fillValueColumn(1, {7.0f, 8.0f}, false);
        QCOMPARE(sheet.rowCount(), 2);
        QCOMPARE(sheet.cellAt(0, 1), first);
        QCOMPARE(first->text(), QStringLiteral("7"));
        // Row 2 was cut off by the smaller count, so nothing is found there.
        QVERIFY(!sheet.cellAt(2, 1));
    }

    void fillIgnoresValuesBeyondTheRows()
    {
        Spreadsheet sheet;
        sheet.setRowCount(1);
        // The second value has no row and the column in the next line does not exist. Both are
        // ignored, and the table keeps its size.
        sheet.fillValueColumn(2, {1.0f, 2.0f}, false);
        sheet.fillValueColumn(5, {1.0f}, false);
        QCOMPARE(sheet.rowCount(), 1);
        QCOMPARE(sheet.cellAt(0, 2)->text(), QStringLiteral("1"));
    }

    void refillShowsWhatAFullFillShows()
    {
        Spreadsheet sheet;
        Samples samples = makeSamples(50);
        fillAll(sheet, samples);
        compareWithFullFill(sheet, samples);

        // A grown set: only the new row is written.
        samples = makeSamples(51);
        QSignalSpy changes(sheet.model(), &QAbstractItemModel::dataChanged);
        fillAll(sheet, samples);
        // Rows 0 to 49 are unchanged, so in each column the first report must start at row 50. A
        // lower row would mean that unchanged cells were written again.
        for (int column = 0; column < 4; ++column)
            QCOMPARE(firstReportedRow(changes, column), 50);
        compareWithFullFill(sheet, samples);

        // Nothing new: nothing written.
        changes.clear();
        fillAll(sheet, samples);
        QCOMPARE(changes.count(), 0);

        // Typed by the user, as the table's editor writes it, and already shown.
        QAbstractItemModel *model = sheet.model();
        model->setData(model->index(10, 1), "=A1");
        model->setData(model->index(20, 0), "typed");
        model->setData(model->index(30, 3), "=2*3");
        // Reading the result caches the 6, so the refill has to reset the cache as well as the
        // text.
        QCOMPARE(sheet.cellAt(30, 3)->text(), QStringLiteral("6"));
        // A display-role write leaves the cached result: the refill must still reset it.
        sheet.cellAt(40, 2)->setData(Qt::DisplayRole, "1");
        fillAll(sheet, samples);
        compareWithFullFill(sheet, samples);

        // Changes one value in the middle, from 20.625 to 99.5, while the row count and all other
        // samples stay.
        samples.temperatures[5] = 99.5f;
        fillAll(sheet, samples);
        compareWithFullFill(sheet, samples);

        {
            // The flag changes what the same samples look like, so the fill cannot skip them as
            // unchanged. The comparison belongs inside this scope because its own table must be in
            // Fahrenheit too.
            const FahrenheitShown fahrenheit(true);
            fillAll(sheet, samples);
            compareWithFullFill(sheet, samples);
        }
        // The guard is gone, so the same samples have to be written once more, now back in
        // Celsius.
        fillAll(sheet, samples);
        compareWithFullFill(sheet, samples);

        const Samples shorter = makeSamples(30);
        fillAll(sheet, shorter);
        compareWithFullFill(sheet, shorter);

        fillAll(sheet, Samples());
        compareWithFullFill(sheet, Samples());
        // The cells are gone with the rows: the same samples as before the clear are written again.
        fillAll(sheet, shorter);
        compareWithFullFill(sheet, shorter);
    }

    // Rows below the formula rows are owed until shown: moves and edits around them keep the
    // column as a full fill leaves it.
    void refillRestoresCellsReplacedOrMoved_data()
    {
        QTest::addColumn<int>("base");
        // Runs the same steps once on rows that hold cells from the fill on, and once starting
        // just below them.
        QTest::newRow("formula rows") << 0;
        QTest::newRow("rows owed") << Spreadsheet::formulaRows + 1;
    }

    void refillRestoresCellsReplacedOrMoved()
    {
        QFETCH(int, base);
        Spreadsheet sheet;
        const Samples samples = makeSamples(base + 20);
        fillAll(sheet, samples);

        // takeItem() passes ownership to the caller, so the item is deleted here and a hole
        // remains. If no item was there, deleting a null pointer does nothing.
        delete sheet.takeItem(base + 3, 1);
        auto *replaced = new Cell;
        replaced->setFormula("=1");
        sheet.setItem(base + 4, 2, replaced);
        QCOMPARE(sheet.cellAt(base + 4, 2)->text(), QStringLiteral("1"));
        fillAll(sheet, samples);
        compareWithFullFill(sheet, samples);

        fillAll(sheet, samples);
        sheet.insertRow(base + 5);
        // Inserting moves the row at base + 5 one down, so its sample is now expected at base + 6.
        // The fill afterwards cuts the additional row and puts every sample back in its own row.
        QCOMPARE(sheet.cellAt(base + 6, 0)->formula(), Spreadsheet::timeText(samples.times.at(base + 5)));
        fillAll(sheet, samples);
        compareWithFullFill(sheet, samples);

        fillAll(sheet, samples);
        sheet.removeRow(0);
        // Removing row 0 moves everything up by one, so row base + 10 shows sample base + 11, also
        // where the cell had not been created yet.
        QCOMPARE(sheet.cellAt(base + 10, 0)->formula(), Spreadsheet::timeText(samples.times.at(base + 11)));
        fillAll(sheet, samples);
        compareWithFullFill(sheet, samples);

        // Removes the cells but keeps rows and headers, so the row count gives the fill no hint
        // that it must write again.
        sheet.clearContents();
        fillAll(sheet, samples);
        compareWithFullFill(sheet, samples);

        // Narrowing the table drops the cells of the last two columns, and widening it again
        // brings the columns back empty.
        sheet.setColumnCount(2);
        sheet.setColumnCount(4);
        fillAll(sheet, samples);
        compareWithFullFill(sheet, samples);
    }

    // The rows formulas can name hold their cells from the fill on; the rows below get theirs when
    // they are painted or asked for, and an edit there stays until the next fill.
    void rowsBelowTheFormulaRowsGetTheirCellsWhenShown()
    {
        const Samples samples = makeSamples(3000);
        Spreadsheet sheet;
        // Only a few rows fit into this size, so rows far from the visible part stay unpainted.
        sheet.resize(400, 300);
        sheet.show();
        fillAll(sheet, samples);
        QCoreApplication::processEvents();
        const int lastFormulaRow = Spreadsheet::formulaRows - 1;
        for (int column = 0; column < 4; ++column) {
            // item() only looks and creates nothing, unlike cellAt(). That makes it the way to
            // check which rows have cells.
            QVERIFY(sheet.item(lastFormulaRow, column));
            QVERIFY(!sheet.item(lastFormulaRow + 1, column));
        }
        // B999 is the last row a reference can name, zero-based 998, where the sample is 144.75.
        // The expected result is 289.5.
        sheet.putFormula(0, 2, "=B999*2");
        QCOMPARE(sheet.cellAt(0, 2)->text(), QString::number(2 * double(samples.temperatures.at(lastFormulaRow))));

        sheet.scrollTo(sheet.model()->index(2500, 0), QAbstractItemView::PositionAtTop);
        // Grabbing paints the visible part at once, and painting is what gives these rows their
        // cells.
        sheet.grab();
        for (int column = 0; column < 4; ++column)
            QVERIFY(sheet.item(2500, column));
        QCOMPARE(sheet.item(2500, 0)->text(), Spreadsheet::timeText(samples.times.at(2500)));
        QCOMPARE(sheet.item(2501, 3)->data(Qt::EditRole).toString(),
                 Spreadsheet::valueText(samples.dewPoints.at(2501), false));
        QVERIFY(!sheet.item(2900, 1));
        // Never painted, this row gets its cell through the question itself, with the right text:
        // sample 2900 is 382.5.
        QCOMPARE(sheet.cellAt(2900, 1)->formula(), Spreadsheet::valueText(samples.temperatures.at(2900), false));

        // Typed by the user into a row shown, as the editor writes it.
        sheet.model()->setData(sheet.model()->index(2500, 2), "=B999+1");
        sheet.grab();
        QCOMPARE(sheet.item(2500, 2)->text(), QString::number(double(samples.temperatures.at(lastFormulaRow)) + 1));
        // The samples are unchanged, yet the typed formula must give way to the humidity of row
        // 2500, 44.00.
        fillAll(sheet, samples);
        sheet.grab();
        QCOMPARE(sheet.item(2500, 2)->data(Qt::EditRole).toString(),
                 Spreadsheet::valueText(samples.humidities.at(2500), false));
    }

    // The °C/°F switch refills the columns: rows shown before, shown after and never shown alike.
    void unitSwitchConvertsEveryRow()
    {
        const Samples samples = makeSamples(3000);
        Spreadsheet sheet;
        sheet.resize(400, 300);
        sheet.show();
        fillAll(sheet, samples);
        QCoreApplication::processEvents();
        sheet.scrollTo(sheet.model()->index(2500, 0), QAbstractItemView::PositionAtTop);
        sheet.grab();
        // Makes sure that this row already has a cell in Celsius, so that the refill below has
        // something to convert.
        QVERIFY(sheet.item(2500, 1));

        // Lives to the end of the test, so the table built for the final comparison is in
        // Fahrenheit as well.
        const FahrenheitShown fahrenheit(true);
        fillAll(sheet, samples);
        sheet.grab();
        // Sample 2500 is 332.5, which becomes 332.5 * 1.8 + 32 = 630.5.
        QCOMPARE(sheet.item(2500, 1)->data(Qt::EditRole).toString(),
                 Spreadsheet::valueText(samples.temperatures.at(2500), true));
        QCOMPARE(sheet.item(2500, 3)->data(Qt::EditRole).toString(),
                 Spreadsheet::valueText(samples.dewPoints.at(2500), true));
        // Has to come before the comparison, which would create the cell of this row by asking for
        // it.
        QVERIFY(!sheet.item(2900, 1));
        compareWithFullFill(sheet, samples);
    }

    // Millions of rows come in slices between events, the fills covering the rows still to come.
    void largeGrowthComesInSlices()
    {
        // A little more than one slice, so the growth cannot finish within the first call.
        const int rows = Spreadsheet::rowSlice + 1200;
        const Samples samples = makeSamples(rows);
        Spreadsheet sheet;
        sheet.resizeRows(rows);
        // The first slice is there on return, while rowsWanted() already names the full count.
        QCOMPARE(sheet.rowCount(), Spreadsheet::rowSlice);
        QCOMPARE(sheet.rowsWanted(), rows);
        // The samples cover more rows than exist so far. The ones beyond must be kept for the rows
        // to come, as the test fills no second time.
        sheet.fillTimeColumn(samples.times);
        sheet.fillValueColumn(1, samples.temperatures, true);
        // The limit of ten turns lets the test fail at the next check, instead of hanging, if the
        // rows stop coming.
        for (int turn = 0; turn < 10 && sheet.rowCount() < rows; ++turn)
            QCoreApplication::processEvents();
        QCOMPARE(sheet.rowCount(), rows);
        QCOMPARE(sheet.rowsWanted(), rows);
        QCOMPARE(sheet.cellAt(rows - 1, 0)->formula(), Spreadsheet::timeText(samples.times.last()));
        QCOMPARE(sheet.cellAt(rows - 1, 1)->formula(), Spreadsheet::valueText(samples.temperatures.last(), false));

        // A smaller count on the way ends the growth.
        sheet.resizeRows(0);
        sheet.resizeRows(rows);
        // When events are processed next, a slice still due from the larger count must not enlarge
        // the table beyond these 10 rows.
        sheet.resizeRows(10);
        QCoreApplication::processEvents();
        QCOMPARE(sheet.rowCount(), 10);
        QCOMPARE(sheet.rowsWanted(), 10);
    }

    void headerChanges()
    {
        Spreadsheet sheet;
        // Taken before any column is removed, to compare with the widths after the columns return.
        const QList<int> widths{sheet.columnWidth(0), sheet.columnWidth(1), sheet.columnWidth(2), sheet.columnWidth(3)};
        sheet.setTemperatureHeaders(true, false);
        QCOMPARE(headerTexts(sheet), QStringList({"DateTime", "Temp [F]", "Humidity", "DewPt [C]"}));
        sheet.setTemperatureHeaders(true, true);
        QCOMPARE(headerTexts(sheet), QStringList({"DateTime", "Temp [F]", "Humidity", "DewPt [F]"}));

        sheet.setModelColumns(2, true);
        QCOMPARE(sheet.columnCount(), 2);
        QCOMPARE(headerTexts(sheet), QStringList({"DateTime", "Temp [F]"}));

        // A count of 3 brings back all four headers. The second argument sets the dew point's
        // unit, which returns as [C] although it was [F] before the cut, while the temperature
        // header keeps [F].
        sheet.setModelColumns(3, false);
        QCOMPARE(headerTexts(sheet), QStringList({"DateTime", "Temp [F]", "Humidity", "DewPt [C]"}));
        QCOMPARE(sheet.columnWidth(2), widths.at(2));
        QCOMPARE(sheet.columnWidth(3), widths.at(3));
    }
};

// Supplies main() with the application object that widgets need. The class is declared in a source
// file, so its generated meta-object code has to be included after it.
QTEST_MAIN(SpreadsheetTest)
#include "tst_spreadsheet.moc"
