/*
 * Runs cell texts through evaluateCellText, textToNumber, resultText and resultIsText and compares
 * what comes out. Qt Test calls each slot ending in _data first, then runs the slot of the same
 * base name once per row, with QFETCH reading the columns by name and type. Cell references are
 * answered by FakeTable, which also records the positions asked for, so both the result and the
 * lookups behind it can be checked.
 */
#include <QtTest>

#include <cmath>
#include <limits>

#include "view/formula.h"

namespace {

// A fixed neighbourhood: A1 = 3, B2 = a text, C3 = invalid; other positions
// are empty and give 0. Every lookup is recorded.
struct FakeTable
{
    // Zero-based (row, column) pairs in the order asked. Repeats are kept, so a second lookup of
    // the same cell shows up as an extra entry.
    QList<QPair<int, int>> asked;

    // The returned function captures this, so the table must outlive it and must not be moved
    // meanwhile.
    CellLookup lookup()
    {
        // The return type is spelled out because the branches return double, QString and QVariant,
        // from which no common type could be deduced.
        return [this](int row, int column) -> QVariant {
            asked.append({row, column});
            if (row == 0 && column == 0)
                return 3.0;
            if (row == 1 && column == 1)
                return QStringLiteral("text");
            if (row == 2 && column == 2)
                return QVariant();
            return 0.0;
        };
    }
};

} // namespace

class FormulaTest : public QObject
{
    Q_OBJECT

private slots:
    void evaluates_data()
    {
        // The result is compared in its shown form, and isText separately, since a text "7" and a
        // number 7 would look the same.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("isText");

        QTest::newRow("plain number") << "21.50"
                                      << "21.5" << false;
        QTest::newRow("whole number") << "20.00"
                                      << "20" << false;
        QTest::newRow("blanks around a number") << " 7 "
                                                << "7" << false;
        QTest::newRow("NaN word") << "NaN"
                                  << "nan" << false;
        QTest::newRow("inf word") << "-INF"
                                  << "-inf" << false;
        QTest::newRow("empty text") << ""
                                    << "" << true;
        QTest::newRow("date-time text") << "2024.03.01   08:05:09"
                                        << "2024.03.01   08:05:09" << true;
        QTest::newRow("comma is no separator") << "1,5"
                                               << "1,5" << true;
        // The apostrophe is dropped and the rest stays text, so this is neither calculated to 3
        // nor shown with its mark.
        QTest::newRow("apostrophe formula") << "'=1+2"
                                            << "=1+2" << true;
        QTest::newRow("apostrophe number") << "'12"
                                           << "12" << true;
        QTest::newRow("precedence") << "=1+2*3"
                                    << "7" << false;
        QTest::newRow("parentheses") << "=(1+2)*3"
                                     << "9" << false;
        QTest::newRow("division") << "=10/4"
                                  << "2.5" << false;
        QTest::newRow("blanks removed") << "= 1 + 2"
                                        << "3" << false;
        // (8-2)-1 gives 5; grouping from the right would give 8-(2-1) = 7.
        QTest::newRow("sum left to right") << "=8-2-1"
                                           << "5" << false;
        // (8/2)/2 gives 2; grouping from the right would give 8/(2/2) = 8.
        QTest::newRow("quotient left to right") << "=8/2/2"
                                                << "2" << false;
        QTest::newRow("minus on any operand") << "=2*-3"
                                              << "-6" << false;
        QTest::newRow("minus before parenthesis") << "=-(2+3)"
                                                  << "-5" << false;
        // An operand takes one minus at most, so 2*-3 is accepted while a second minus in a row
        // makes the formula invalid.
        QTest::newRow("double minus") << "=--2"
                                      << "####" << false;
        QTest::newRow("leading point") << "=.5"
                                       << "0.5" << false;
        QTest::newRow("exponent") << "=1e3"
                                  << "1000" << false;
        // Division by zero is invalid and does not give inf, although the word inf typed as a cell
        // text is a number.
        QTest::newRow("division by zero") << "=1/0"
                                          << "####" << false;
        QTest::newRow("dangling operator") << "=1+"
                                           << "####" << false;
        QTest::newRow("unclosed parenthesis") << "=(1+2"
                                              << "####" << false;
        QTest::newRow("extra parenthesis") << "=1+2)"
                                           << "####" << false;
        QTest::newRow("juxtaposition") << "=2(3)"
                                       << "####" << false;
        QTest::newRow("nothing after =") << "="
                                         << "####" << false;
        QTest::newRow("empty parentheses") << "=()"
                                           << "####" << false;
        // Once a part is invalid, later arithmetic must not turn it back into a number.
        QTest::newRow("invalid stays invalid") << "=1/0+1-1"
                                               << "####" << false;
        QTest::newRow("reference") << "=a1*2"
                                   << "6" << false;
        // A reference standing alone passes the text through unchanged; any arithmetic on it, even
        // +0 or a leading minus, is invalid.
        QTest::newRow("lone text reference") << "=B2"
                                             << "text" << true;
        QTest::newRow("text reference in a sum") << "=B2+0"
                                                 << "####" << false;
        QTest::newRow("invalid reference") << "=C3"
                                           << "####" << false;
        QTest::newRow("negated text reference") << "=-B2"
                                                << "####" << false;
        // D4 is asked for as (3, 3), gives 0, and 0+1 shows 1.
        QTest::newRow("empty position") << "=D4+1"
                                        << "1" << false;
        QTest::newRow("reference glued to text") << "=A1B"
                                                 << "####" << false;
        QTest::newRow("row zero") << "=A0"
                                  << "####" << false;
        QTest::newRow("leading zero row") << "=A01"
                                          << "####" << false;
        // 999 is the highest row accepted; the "lower case" row of referencesNameRowAndColumn
        // covers that side of the limit.
        QTest::newRow("row 1000") << "=A1000"
                                  << "####" << false;
        // U+017F becomes a plain S under Unicode upper-casing. If letters were matched that way,
        // this would read as S1 and show 0 from the empty position.
        QTest::newRow("non-ASCII letter") << QString::fromUtf8("=\u017F1") << "####" << false;
        // NaN counts as a number here, so it carries through the sum and shows nan, not the ####
        // of an invalid result.
        QTest::newRow("not-a-number operand") << "=nan+1"
                                              << "nan" << false;
    }

    void evaluates()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(bool, isText);

        FakeTable table;
        const QVariant result = evaluateCellText(text, table.lookup());
        QCOMPARE(resultText(result), shown);
        QCOMPARE(resultIsText(result), isText);
    }

    void referencesNameRowAndColumn_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");

        QTest::newRow("A1") << "=A1" << 0 << 0;
        QTest::newRow("lower case") << "=d999" << 998 << 3;
        // Z is the 26th letter, hence column 25. The evaluator passes the position on and leaves
        // it to the lookup to answer for cells outside the table.
        QTest::newRow("beyond the table") << "=Z12" << 11 << 25;
    }

    void referencesNameRowAndColumn()
    {
        QFETCH(QString, text);
        QFETCH(int, row);
        QFETCH(int, column);

        FakeTable table;
        evaluateCellText(text, table.lookup());
        // Comparing the whole list also proves that the cell was asked for exactly once. The extra
        // parentheses keep the commas in the type from splitting the macro's arguments.
        QCOMPARE(table.asked, (QList<QPair<int, int>>{{row, column}}));
    }

    void textsThatAreNoFormulaLookNothingUp()
    {
        FakeTable table;
        evaluateCellText(QStringLiteral("'=A1"), table.lookup());
        // Without a leading = even a well-formed cell name is plain text.
        evaluateCellText(QStringLiteral("A1"), table.lookup());
        QVERIFY(table.asked.isEmpty());
    }

    void numberConversion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("converts");
        QTest::addColumn<double>("number");

        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("exponent") << "2.5E-1" << true << 0.25;
        QTest::newRow("blanks") << "\t-3 " << true << -3.0;
        QTest::newRow("+inf") << "+inf" << true << inf;
        QTest::newRow("Inf") << "Inf" << true << inf;
        // The 0.0 in rows that do not convert is only a filler; numberConversion() compares the
        // number on success alone.
        QTest::newRow("group separator") << "1,000" << false << 0.0;
        QTest::newRow("two points") << "1.5.2" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("trailing letters") << "12abc" << false << 0.0;
    }

    void numberConversion()
    {
        QFETCH(QString, text);
        QFETCH(bool, converts);
        QFETCH(double, number);

        double value = 0.0;
        QCOMPARE(textToNumber(text, &value), converts);
        if (converts)
            QCOMPARE(value, number);
    }

    void notANumberConverts()
    {
        double value = 0.0;
        QVERIFY(textToNumber(QStringLiteral("nAn"), &value));
        // NaN is unequal even to itself, so it is tested with isnan instead of a row in the table
        // above.
        QVERIFY(std::isnan(value));
    }

    void shownNumbers_data()
    {
        QTest::addColumn<double>("number");
        QTest::addColumn<QString>("shown");

        // The sum is stored as about 0.30000000000000004; rounding to 15 significant digits gives
        // 0.3.
        QTest::newRow("15 significant digits") << 0.1 + 0.2 << "0.3";
        QTest::newRow("large") << 1e20 << "1e+20";
        QTest::newRow("negative") << -6.0 << "-6";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "inf";
    }

    void shownNumbers()
    {
        QFETCH(double, number);
        QFETCH(QString, shown);
        QCOMPARE(resultText(number), shown);
    }

    void deepNestingIsInvalid_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");

        // Deep enough that a parser recursing once per level without a bound could run out of
        // stack.
        const int deep = 50000;
        QTest::newRow("pasted parentheses") << "=" + QString(deep, u'(') << "####";
        // The syntax is correct and the value would be 1, so only the depth can make this invalid;
        // the unclosed row above would fail at any depth.
        QTest::newRow("balanced but too deep") << "=" + QString(deep, u'(') + "1" + QString(deep, u')') << "####";
        QTest::newRow("negated parentheses") << "=" + QString("-(").repeated(deep) << "####";
        // Together with the rows above, this places the bound somewhere from 1000 up to below
        // 50000 levels.
        QTest::newRow("deep within the bound") << "=" + QString(1000, u'(') + "1" + QString(1000, u')') << "1";
    }

    void deepNestingIsInvalid()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        // None of these formulas holds a reference, so a default-constructed lookup is enough.
        QCOMPARE(resultText(evaluateCellText(text, CellLookup())), shown);
        // The bound is released again: a plain formula still evaluates.
        QCOMPARE(resultText(evaluateCellText(QStringLiteral("=(1)"), CellLookup())), QStringLiteral("1"));
    }
};

QTEST_GUILESS_MAIN(FormulaTest)
#include "tst_formula.moc"
