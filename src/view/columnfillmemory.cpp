/*
 * Compares a new column source with the remembered one and plans which rows a refill must write,
 * while tracking rows edited since and rows whose writing was put off. A plan is taken against the
 * old source, before filled replaces it and empties the list of changed rows. Edits and removed
 * rows then shrink or patch what is known. Throughout, owedCount must equal the number of set bits
 * in owed, and no changed row or owed bit may lie at or past known.
 */
#include "view/columnfillmemory.h"

#include <QTimeZone>
#include <QtAlgorithms>

#include <algorithm>
#include <cstring>

namespace {

// Beyond this many changed rows a list costs more than rewriting the rest of the column.
constexpr int changedRowsLimit = 4096;

// Equal bits give equal texts; NaN compares unequal to itself but writes the same text.
bool sameValue(float a, float b)
{
    // Comparing bits also keeps 0 and -0 apart, which == would call equal.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Equal instants in the same kind of time give the same wall-clock text.
bool sameTimeText(const QDateTime &a, const QDateTime &b)
{
    if (!(a == b) || a.timeSpec() != b.timeSpec())
        return false;
    switch (a.timeSpec()) {
    // 12:00 at +01:00 and 13:00 at +02:00 are one instant but two texts, so the offsets must match
    // too.
    case Qt::OffsetFromUTC:
        return a.offsetFromUtc() == b.offsetFromUtc();
    case Qt::TimeZone:
        return a.timeZone() == b.timeZone();
    default:
        return true;
    }
}

} // namespace

template<typename T, typename Same>
ColumnFillMemory::Plan ColumnFillMemory::planWith(const QVector<T> &remembered, const QVector<T> &given, int count,
                                                  int comparable, Same same) const
{
    Plan result;
    int from = 0;
    // The given source must hold at least this many rows, since both comparisons read it up to
    // here.
    const int end = qMin(comparable, count);
    // Identical bits are the same text: a set that only grew is recognised in one pass over memory.
    if (end > 0 && std::memcmp(remembered.constData(), given.constData(), sizeof(T) * size_t(end)) == 0)
        from = end;
    while (from < end && same(from))
        ++from;
    result.from = from;
    // Changed rows at or past from are rewritten anyway. With 100 known rows, 120 equal or
    // appended ones and an edit in row 7, the plan is from 100 plus row 7.
    for (int row : changedRows) {
        if (row < from)
            result.rows.append(row);
    }
    return result;
}

ColumnFillMemory::Plan ColumnFillMemory::plan(const QVector<float> &newValues, bool newConverted, int count) const
{
    // A changed conversion makes no row comparable, so the plan starts at row 0.
    const int comparable = newConverted == converted ? qMin<int>(known, values.size()) : 0;
    return planWith(values, newValues, count, comparable,
                    [&](int row) { return sameValue(values.at(row), newValues.at(row)); });
}

ColumnFillMemory::Plan ColumnFillMemory::plan(const QVector<QDateTime> &newTimeStamps, int count) const
{
    const int comparable = qMin<int>(known, timeStamps.size());
    return planWith(timeStamps, newTimeStamps, count, comparable,
                    [&](int row) { return sameTimeText(timeStamps.at(row), newTimeStamps.at(row)); });
}

void ColumnFillMemory::filled(const QVector<float> &newValues, bool newConverted, int count)
{
    values = newValues;
    timeStamps.clear();
    converted = newConverted;
    known = qMin<int>(count, values.size());
    changedRows.clear();
    // Owed marks below the new known survive a fill; only those past it are dropped.
    truncateOwed();
}

void ColumnFillMemory::filled(const QVector<QDateTime> &newTimeStamps, int count)
{
    timeStamps = newTimeStamps;
    values.clear();
    known = qMin<int>(count, timeStamps.size());
    changedRows.clear();
    truncateOwed();
}

void ColumnFillMemory::oweRows(int first, int last)
{
    first = qMax(first, 0);
    last = qMin(last, known - 1);
    if (first > last)
        return;
    if (owed.size() < known)
        owed.resize(known);
    // Counted before the bits are set, so rows already owed are not counted twice: owing 10 to 19
    // with four of them owed adds 6.
    owedCount += int(last - first + 1) - int(countBits(first, last));
    owed.fill(true, first, last + 1);
}

int ColumnFillMemory::rowsChangedForgetsFrom(int first, int last) const
{
    first = qMax(first, 0);
    last = qMin(last, known - 1);
    // Must stay the same test as in rowsChanged. Rows already listed count again, so 4000 listed
    // and 97 more reach 4097 and forget.
    if (first > last || changedRows.size() + (last - first + 1) <= changedRowsLimit)
        return -1;
    return first;
}

void ColumnFillMemory::rowsChanged(int first, int last)
{
    first = qMax(first, 0);
    last = qMin(last, known - 1);
    if (first > last)
        return;
    if (owedCount > 0 && first < owed.size()) {
        // owed grows only in oweRows and may be shorter than known.
        const int end = qMin(last + 1, int(owed.size()));
        owedCount -= int(countBits(first, end - 1));
        owed.fill(false, first, end);
    }
    if (changedRows.size() + (last - first + 1) > changedRowsLimit) {
        // This also forgets the rows after last, along with their owed marks.
        rowsLostFrom(first);
        return;
    }
    for (int row = first; row <= last; ++row) {
        if (!changedRows.contains(row))
            changedRows.append(row);
    }
}

void ColumnFillMemory::rowsLostFrom(int row)
{
    // Lowered first, because the filter and truncateOwed both read the new known.
    known = qMin(known, qMax(row, 0));
    changedRows.erase(std::remove_if(changedRows.begin(), changedRows.end(), [this](int r) { return r >= known; }),
                      changedRows.end());
    truncateOwed();
}

void ColumnFillMemory::truncateOwed()
{
    if (owed.size() <= known)
        return;
    // The bits must be counted while they still exist.
    owedCount -= int(countBits(known, int(owed.size()) - 1));
    owed.truncate(known);
}

qsizetype ColumnFillMemory::countBits(int first, int last) const
{
    qsizetype bits = 0;
    const int end = qMin(last + 1, int(owed.size()));
    // For 5 to 20, rows 5 to 7 are tested singly, 8 to 15 as one byte, and 16 to 20 singly again.
    for (int row = qMax(first, 0); row < end;) {
        // Whole bytes at a time where the range allows.
        if (row % 8 == 0 && row + 8 <= end) {
            bits += qPopulationCount(quint32(quint8(owed.bits()[row / 8])));
            row += 8;
        } else {
            bits += owed.testBit(row) ? 1 : 0;
            ++row;
        }
    }
    return bits;
}
