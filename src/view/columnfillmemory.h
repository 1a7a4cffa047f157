#pragma once

#include <QBitArray>
#include <QDateTime>
#include <QVector>

// What one table column was last filled with, and which of its rows changed since, so that a refill can
// rewrite only the rows whose text would differ and still leave the column as a full refill would.
class ColumnFillMemory
{
public:
    // Rows to write: every row from `from` to the fill's row count, and `rows` (all below `from`).
    struct Plan
    {
        int from = 0;
        QVector<int> rows;
    };

    Plan plan(const QVector<float> &values, bool converted, int count) const;
    Plan plan(const QVector<QDateTime> &timeStamps, int count) const;

    // The first `count` rows now hold the texts of these values.
    void filled(const QVector<float> &values, bool converted, int count);
    void filled(const QVector<QDateTime> &timeStamps, int count);

    // What the last fill remembers, for writing a row's text later.
    bool holdsTimeStamps() const { return !timeStamps.isEmpty(); }
    const QVector<QDateTime> &filledTimeStamps() const { return timeStamps; }
    const QVector<float> &filledValues() const { return values; }
    bool filledConverted() const { return converted; }

    // Rows whose cell the fill left to be written later, from the remembered source (when the row is
    // shown or its cell asked for). A row owed still shows the text of the fill before, or nothing.
    void oweRows(int first, int last);
    bool owes(int row) const { return row >= 0 && row < owed.size() && owed.testBit(row); }
    void paid(int row)
    {
        if (owes(row)) {
            owed.clearBit(row);
            --owedCount;
        }
    }
    bool owesAny() const { return owedCount > 0; }

    // Something other than a fill wrote these rows (a user's edit, a cell replaced): they are no
    // longer owed.
    void rowsChanged(int first, int last);
    // The row from which rowsChanged(first, last) would forget what the rows hold, -1 when it would not.
    int rowsChangedForgetsFrom(int first, int last) const;
    // The rows from `row` on were removed or moved: nothing is known of them any more.
    void rowsLostFrom(int row);
    void forget() { rowsLostFrom(0); }

    int knownRows() const { return known; }

private:
    void truncateOwed();
    qsizetype countBits(int first, int last) const;
    template<typename T, typename Same>
    Plan planWith(const QVector<T> &remembered, const QVector<T> &given, int count, int comparable, Same same) const;

    QVector<float> values;
    QVector<QDateTime> timeStamps;
    bool converted = false;
    // Rows 0 … known - 1 hold the texts of the remembered source, apart from the changed rows.
    int known = 0;
    QVector<int> changedRows;
    QBitArray owed;
    int owedCount = 0;
};
