#pragma once

#include <QString>
#include <QVariant>

#include <functional>

// The result of a cell: an invalid QVariant, a double or a QString.
// Looks up the result of the cell at (row, column), both zero-based; positions
// without a cell answer the number 0.
using CellLookup = std::function<QVariant(int row, int column)>;

// Recursive-descent evaluator of cell formulas. The expression handed to the
// parse operations has its blanks removed; reading at or past its end gives
// the end marker QChar(0).
class FormulaParser
{
public:
    // Nested sums (parentheses and reference chains together) deeper than
    // this give the invalid result instead of exhausting the stack (at most
    // about 5 MB of an 8 MB main-thread stack in a release build). A chain
    // through every cell a reference can name (4 columns x 999 rows) fits.
    static constexpr int maxNestingDepth = 6000;

    explicit FormulaParser(const CellLookup &lookup);

    QVariant parseSum(const QString &expr, int &pos);
    QVariant parseProduct(const QString &expr, int &pos);
    QVariant parseOperand(const QString &expr, int &pos);

private:
    QVariant parseToken(const QString &expr, int &pos);

    const CellLookup &lookup;
};

// Watches one evaluation: whether it started outside any other, and whether
// the nesting bound cut anything short meanwhile. A result cut short inside an
// outer evaluation depends on how deep that one already was, so it is not the
// result of the text alone.
class NestingWatch
{
public:
    NestingWatch();
    bool outermost() const { return m_outermost; }
    bool boundReached() const;

private:
    bool m_outermost;
    quint64 m_reachedBefore;
};

// C-locale text-to-double: blanks around the number, "." as separator, an
// exponent, no group separators, "nan" and "inf" in any case.
bool textToNumber(const QString &text, double *number);

// Evaluates a text starting with "=".
QVariant evaluateFormula(const QString &text, const CellLookup &lookup);

// Evaluates an edit text: "'" makes the rest a text, "=" starts a formula,
// otherwise a number or a text.
QVariant evaluateCellText(const QString &text, const CellLookup &lookup);

// What a cell shows for a result: "####" when invalid, numbers in general
// notation with up to 15 significant digits.
QString resultText(const QVariant &result);

// Texts are aligned left, numbers and the invalid result right.
bool resultIsText(const QVariant &result);
