#pragma once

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

    // Something other than a fill wrote these rows (a user's edit, a cell replaced).
    void rowsChanged(int first, int last);
    // The rows from `row` on were removed or moved: nothing is known of them any more.
    void rowsLostFrom(int row);
    void forget() { rowsLostFrom(0); }

    int knownRows() const { return known; }

private:
    template<typename T, typename Same>
    Plan planWith(const QVector<T> &remembered, const QVector<T> &given, int count, int comparable, Same same) const;

    QVector<float> values;
    QVector<QDateTime> timeStamps;
    bool converted = false;
    // Rows 0 … known - 1 hold the texts of the remembered source, apart from the changed rows.
    int known = 0;
    QVector<int> changedRows;
};
