#pragma once

#include <QTableWidgetItem>
#include <QVariant>

#include <cstddef>
#include <unordered_map>

class QDateTime;

// A table item whose edit text is evaluated when it is shown: numbers show as
// numbers, other texts as text, and a text starting with "=" is a formula.
//
// A table holds hundreds of thousands of filled cells, so what a fill writes is
// kept as a number and its edit text produced when asked; only a text written
// any other way is kept as text.
class Cell : public QTableWidgetItem
{
public:
    Cell();
    Cell(const Cell &other);
    ~Cell() override;
    Cell &operator=(const Cell &) = delete;

    // Cells come from blocks of their own (see cell.cpp).
    static void *operator new(std::size_t size);
    static void operator delete(void *pointer, std::size_t size);

    QTableWidgetItem *clone() const override;
    QVariant data(int role) const override;
    void setData(int role, const QVariant &value) override;

    QString formula() const;
    void setFormula(const QString &text);

    // What a fill writes, without reporting the change (the fill reports the
    // whole column at once): a value as its text with two decimals (already in
    // the unit shown), a missing value as "NaN", a time stamp as its table text.
    void setValue(float value);
    void setMissingValue();
    void setTimeStamp(const QDateTime &timeStamp);

    // The evaluation: invalid, a double or a QString.
    QVariant result() const;

    // Texts longer than this are shown cut, with an ellipsis: laying out a huge
    // text at every repaint would stall the table.
    static constexpr int maxShownLength = 1000;

private:
    struct Typed;
    enum class Kind : quint8 { Empty, Value, Missing, Time, Typed };

    Kind kind() const;
    // The text and evaluation of a Typed cell, kept beside the cell.
    Typed &typed() const;
    static std::unordered_map<const Cell *, Typed> &typedCells();
    void setTyped(const QString &text);
    void release();
    void reportChange();

    // Fits in the base class's tail padding, so a cell costs no more than a plain item: a finite
    // value of the usual magnitudes is its float's bits, anything else a code (see cell.cpp).
    quint32 state = 0;
};

// A time stamp as the table shows it: "yyyy.MM.dd   hh:mm:ss".
QString tableTimeText(int year, int month, int day, int hour, int minute, int second);
