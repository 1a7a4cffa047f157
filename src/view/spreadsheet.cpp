/*
 * Shows a recording in a table without writing all its cells at once. A fill compares the new data
 * with the column's ColumnFillMemory, writes changed cells in the leading rows and marks later
 * ones as owed; owed cells are written when they are about to be painted, asked for or moved. The
 * model's signals keep the memories in step with changes made from outside, with the flags filling
 * and growing marking the table's own. Long tables also get their rows in slices from the event
 * loop.
 */
#include "view/spreadsheet.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <functional>

#include "data/conversions.h"
#include "device/loggermodel.h"
#include "view/cell.h"

namespace {

// An entry's position in the array is its column. The text is a translation source, and the width
// is the least the column gets.
struct ColumnHeader
{
    const char *text;
    int width;
};

// Only marked for translation here; tr() looks the texts up when a table is constructed.
constexpr ColumnHeader initialHeaders[] = {
    {QT_TRANSLATE_NOOP("Spreadsheet", "DateTime"), 120},
    {QT_TRANSLATE_NOOP("Spreadsheet", "Temp [C]"), 60},
    {QT_TRANSLATE_NOOP("Spreadsheet", "Humidity"), 60},
    {QT_TRANSLATE_NOOP("Spreadsheet", "DewPt [C]"), 60},
};

// Looks the text up in the MainWindow context; tr() in this class would search under Spreadsheet.
QString mainWindowText(const char *text)
{
    return QCoreApplication::translate("MainWindow", text);
}

// Calls a function with the area about to be painted, before the widget paints it.
class BeforePaint : public QObject
{
public:
    // The watched widget is the parent, so it owns the filter and deletes it.
    BeforePaint(QWidget *widget, std::function<void(const QRect &)> call) : QObject(widget), call(std::move(call))
    {
        widget->installEventFilter(this);
    }

protected:
    // Returning false lets the event go on to the widget, which then paints the cells the call has
    // just written.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            call(static_cast<QPaintEvent *>(event)->rect());
        return false;
    }

private:
    std::function<void(const QRect &)> call;
};

} // namespace

// Shared by all tables and read when a column is filled, so a change shows only after the next
// fill.
bool Spreadsheet::showFahrenheit = false;

Spreadsheet::Spreadsheet(QWidget *parent) : QTableWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    autoRecalculation = true;
    // The table clones this for items it creates itself, so that those are Cells too.
    setItemPrototype(new Cell);
    setSelectionMode(ContiguousSelection);
    connect(this, &QTableWidget::itemChanged, this, &Spreadsheet::somethingChanged);

    // Whatever changes cells or moves rows outside a fill must be rewritten by the next fill.
    QAbstractItemModel *cells = model();
    connect(cells, &QAbstractItemModel::dataChanged, this, &Spreadsheet::cellsChanged);
    // Rows owed that would move are written first: their place in the fill's source is their row.
    connect(cells, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex &, int first) { payRows(first, rowCount() - 1); });
    // Only rows after the removed ones are written. If 10 to 12 go, an owed row 13 becomes row 10,
    // where the fill's source holds another value; the removed rows need no cells any more.
    connect(cells, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int, int last) { payRows(last + 1, rowCount() - 1); });
    // These changes can move any cell, so everything owed is written before them, while rows and
    // columns still match the memories. The matching signals afterwards drop the memories.
    const auto payAll = [this] { payRows(0, rowCount() - 1); };
    connect(cells, &QAbstractItemModel::layoutAboutToBeChanged, this, payAll);
    connect(cells, &QAbstractItemModel::rowsAboutToBeMoved, this, payAll);
    connect(cells, &QAbstractItemModel::columnsAboutToBeMoved, this, payAll);
    connect(cells, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first) {
        // The slices of resizeRows() are rows the fills already cover.
        if (growing)
            return;
        // Ends any growth still pending: growRows() finds a negative target and returns.
        targetRows = -1;
        rowsLostFrom(first);
    });
    connect(cells, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first) {
        targetRows = -1;
        rowsLostFrom(first);
    });
    // Memories are kept by column number, so those from the changed column on no longer belong to
    // their columns.
    connect(cells, &QAbstractItemModel::columnsInserted, this,
            [this](const QModelIndex &, int first) { columnsLostFrom(first); });
    connect(cells, &QAbstractItemModel::columnsRemoved, this,
            [this](const QModelIndex &, int first) { columnsLostFrom(first); });
    const auto forgetAll = [this] { columnsLostFrom(0); };
    // A reset has no payment before it, unlike the moves and layout changes below.
    connect(cells, &QAbstractItemModel::modelReset, this, forgetAll);
    connect(cells, &QAbstractItemModel::layoutChanged, this, forgetAll);
    connect(cells, &QAbstractItemModel::rowsMoved, this, forgetAll);
    connect(cells, &QAbstractItemModel::columnsMoved, this, forgetAll);

    setRowCount(0);
    setColumnCount(4);
    verticalHeader()->setDefaultSectionSize(20);
    horizontalHeader()->setDefaultSectionSize(100);
    for (int column = 0; column < 4; ++column) {
        // The header comes before the width, because fittedColumnWidth() also measures the header.
        setHorizontalHeaderItem(column, new QTableWidgetItem(tr(initialHeaders[column].text)));
        setColumnWidth(column, fittedColumnWidth(column));
    }
    setCurrentCell(0, 0);
    // Owned by the viewport. It runs before each paint, so cells owed in the painted area exist by
    // the time the view draws them.
    new BeforePaint(viewport(), [this](const QRect &area) { payShownRows(area); });
    // More rows can mean a wider row number column, and so a wider table.
    connect(verticalHeader(), &QHeaderView::geometriesChanged, this, [this] { updateGeometry(); });
}

// Valid for columns 0 to 3 only, since it indexes initialHeaders.
int Spreadsheet::fittedColumnWidth(int column) const
{
    // The designed width, or what the font needs for the widest text the column shows and its header.
    const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 2;
    // Samples made mostly of wide digits stand for the longest date and the longest value with two
    // decimals.
    const QString widest =
        column == 0 ? timeText(QDateTime(QDate(2088, 8, 28), QTime(20, 28, 28))) : QStringLiteral("-188.88");
    // With a focus margin of 2 the margins come to 2 * 3 + 2 = 8, so a sample 58 pixels wide needs
    // 66 and wins over a designed width of 60.
    return std::max({initialHeaders[column].width, fontMetrics().horizontalAdvance(widest) + margins,
                     horizontalHeader()->sectionSizeHint(column)});
}

QSize Spreadsheet::sizeHint() const
{
    // Every column beside the row numbers, so that none is cut where there is room for them.
    int columns = 0;
    for (int column = 0; column < columnCount(); ++column)
        columns += columnWidth(column);
    return {chromeWidth() + columns, QTableWidget::sizeHint().height()};
}

int Spreadsheet::narrowestUsefulWidth() const
{
    return chromeWidth() + columnWidth(0) + (columnCount() > 1 ? columnWidth(1) : 0);
}

// Counts the scroll bar whether or not it is shown, so its appearance does not cut into the
// columns.
int Spreadsheet::chromeWidth() const
{
    return 2 * frameWidth() + verticalHeader()->sizeHint().width() + verticalScrollBar()->sizeHint().width();
}

Spreadsheet::~Spreadsheet()
{
    // The base class deletes the cells after this class's members are gone, and reports it.
    model()->disconnect(this);
}

// Returns null outside the table, for a place without an item and for an item that is not a Cell.
// An owed cell is written first, so callers cannot mistake it for an empty one.
Cell *Spreadsheet::cellAt(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return nullptr;
    // Writing an owed cell changes nothing the table shows: it holds that cell already, as far as
    // anyone can tell.
    if (column < fillMemories.size() && fillMemories.at(column).owes(row))
        const_cast<Spreadsheet *>(this)->payRows(row, row, column);
    return dynamic_cast<Cell *>(item(row, column));
}

// A small growth or any shrinking is done at once; a larger growth adds one slice now and leaves
// the rest to growRows(). If rowSlice were 1000, an empty table asked for 2500 rows would get 1000
// at once, then 2000 and 2500 in later turns of the event loop.
void Spreadsheet::resizeRows(int count)
{
    count = qMax(count, 0);
    if (count <= rowCount() + rowSlice) {
        setRowCount(count);
        return;
    }
    // A target already set means a call of growRows() is on its way; it will pick up the new
    // target.
    const bool scheduled = targetRows >= 0;
    // rowsInserted is emitted inside setRowCount(), so the flag has to be up around exactly that
    // call.
    growing = true;
    setRowCount(rowCount() + rowSlice);
    growing = false;
    targetRows = count;
    if (!scheduled)
        QTimer::singleShot(0, this, &Spreadsheet::growRows);
}

void Spreadsheet::growRows()
{
    if (targetRows < 0)
        return;
    growing = true;
    setRowCount(qMin(targetRows, rowCount() + rowSlice));
    growing = false;
    if (rowCount() >= targetRows)
        targetRows = -1;
    else
        QTimer::singleShot(0, this, &Spreadsheet::growRows);
}

void Spreadsheet::putFormula(int row, int column, const QString &text)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return;
    // cellAt() writes an owed cell before the text replaces it. The debt is then settled, so a
    // later payRows() does not overwrite the new text.
    if (Cell *cell = cellAt(row, column)) {
        cell->setFormula(text);
        return;
    }
    // Text first, so that placing the new cell is the only change reported.
    auto *cell = new Cell;
    cell->setFormula(text);
    setItem(row, column, cell);
}

// Makes the memory on first use. The pointer holds only until fillMemories is resized again.
ColumnFillMemory *Spreadsheet::fillMemory(int column)
{
    if (column < 0 || column >= columnCount())
        return nullptr;
    if (fillMemories.size() <= column)
        fillMemories.resize(column + 1);
    return &fillMemories[column];
}

// Takes the value from the column's memory, so filled() must have stored data that reach this row.
// An existing Cell is reused; only a new one is placed with setItem().
void Spreadsheet::writeRow(int row, int column)
{
    const ColumnFillMemory &memory = fillMemories.at(column);
    Cell *cell = dynamic_cast<Cell *>(item(row, column));
    const bool placed = cell;
    if (!placed)
        cell = new Cell;
    if (memory.holdsTimeStamps()) {
        cell->setTimeStamp(memory.filledTimeStamps().at(row));
    } else {
        // The missing marker is tested before conversion, which would turn it into an ordinary
        // number. Whether to convert comes from the fill, not from showFahrenheit, so a row
        // written late matches the rest of its column even if the setting has changed since.
        const float value = memory.filledValues().at(row);
        if (value == missingValue)
            cell->setMissingValue();
        else
            cell->setValue(memory.filledConverted() ? celsiusToFahrenheit(value) : value);
    }
    if (!placed)
        setItem(row, column, cell);
}

// Carries out a plan: single rows in plan.rows, and everything from plan.from up to count. With
// rows 3 and 7, from 90, count 100 and, for example, 50 formulaRows, rows 3 and 7 are written, 90
// to 99 are owed, and 3 to 99 are reported as changed.
void Spreadsheet::writeRows(int column, int count, const ColumnFillMemory::Plan &plan)
{
    if (plan.from >= count && plan.rows.isEmpty())
        return;
    ColumnFillMemory &memory = fillMemories[column];
    // While the table is still growing it may have fewer rows than the fill covers; those not
    // there yet are owed.
    const int written = qMin(formulaRows, rowCount());
    // Without a tail the range starts out reversed, count to -1, and the single rows below narrow
    // it to what changed.
    int first = plan.from < count ? plan.from : count;
    int last = plan.from < count ? count - 1 : -1;
    // Keeps cellsChanged() from taking the report below for a change from outside and forgetting
    // the fill just made.
    filling = true;
    {
        // One report for the whole column instead of one per cell: the view
        // repaints once and somethingChanged() runs once.
        const QSignalBlocker blocker(model());
        for (int row : plan.rows) {
            if (row < written)
                writeRow(row, column);
            else
                memory.oweRows(row, row);
            first = qMin(first, row);
            last = qMax(last, row);
        }
        for (int row = plan.from; row < qMin(count, written); ++row)
            writeRow(row, column);
        memory.oweRows(qMax(plan.from, written), count - 1);
    }
    // The blocker's scope has ended by now, or this report would be swallowed too. Rows the table
    // does not have yet have no index and are left out.
    last = qMin(last, rowCount() - 1);
    if (first <= last)
        emit model()->dataChanged(model()->index(first, column), model()->index(last, column));
    filling = false;
}

// Writes the owed cells among rows first to last, in one column or, if column is negative, in
// every column with a memory. A reversed range does nothing, so callers may pass last + 1 even for
// the table's last row.
void Spreadsheet::payRows(int first, int last, int column)
{
    first = qMax(first, formulaRows);
    last = qMin(last, rowCount() - 1);
    if (first > last)
        return;
    // Restored rather than cleared, because a reaction to the report of writeRows() can lead here
    // through cellAt() while that fill is still under way.
    const bool wasFilling = filling;
    filling = true;
    {
        // What the table shows does not change, so no change is reported. A report would also ask
        // for another repaint when the call comes from painting.
        const QSignalBlocker blocker(model());
        for (int c = column < 0 ? 0 : column; c < (column < 0 ? int(fillMemories.size()) : column + 1); ++c) {
            ColumnFillMemory &memory = fillMemories[c];
            // owesAny() is tested for each row, so the loop ends once the last debt is paid.
            for (int row = first; memory.owesAny() && row <= last; ++row) {
                if (memory.owes(row)) {
                    writeRow(row, c);
                    memory.paid(row);
                }
            }
        }
    }
    filling = wasFilling;
}

void Spreadsheet::payShownRows(const QRect &area)
{
    // rowAt() gives -1 where there is no row. At the top that means nothing to write; at the
    // bottom the area reaches past the last row, so all rows from first on are taken.
    const int first = rowAt(area.top());
    if (first < 0)
        return;
    const int last = rowAt(area.bottom());
    payRows(first, last < 0 ? rowCount() - 1 : last);
}

void Spreadsheet::fillTimeColumn(const QVector<QDateTime> &timeStamps)
{
    ColumnFillMemory *memory = fillMemory(0);
    if (!memory)
        return;
    const int count = qMin(int(timeStamps.size()), rowsWanted());
    // The plan compares with the previous fill, so it must be made before filled() replaces that;
    // writeRows() then reads the new data.
    const ColumnFillMemory::Plan plan = memory->plan(timeStamps, count);
    memory->filled(timeStamps, count);
    writeRows(0, count, plan);
}

void Spreadsheet::fillValueColumn(int column, const QVector<float> &values, bool isTemperature)
{
    ColumnFillMemory *memory = fillMemory(column);
    if (!memory)
        return;
    // Conversion is part of the plan, so switching the unit counts as a difference even when the
    // values are the same.
    const bool convert = isTemperature && showFahrenheit;
    const int count = qMin(int(values.size()), rowsWanted());
    const ColumnFillMemory::Plan plan = memory->plan(values, convert, count);
    memory->filled(values, convert, count);
    writeRows(column, count, plan);
}

void Spreadsheet::cellsChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    if (filling)
        return;
    // Columns beyond the last memory were not filled from here and have nothing to forget.
    const int last = qMin(bottomRight.column(), int(fillMemories.size()) - 1);
    for (int column = qMax(topLeft.column(), 0); column <= last; ++column) {
        // Rows the memory is about to forget lose their source: those owed below the change are
        // written first.
        const int forgotten = fillMemories[column].rowsChangedForgetsFrom(topLeft.row(), bottomRight.row());
        if (forgotten >= 0)
            payRows(bottomRight.row() + 1, rowCount() - 1, column);
        fillMemories[column].rowsChanged(topLeft.row(), bottomRight.row());
    }
}

void Spreadsheet::rowsLostFrom(int row)
{
    for (ColumnFillMemory &memory : fillMemories)
        memory.rowsLostFrom(row);
}

// Keeps the memories left of column: with three of them and a change at 1, only that of column 0
// stays. The test prevents resize() from adding memories instead.
void Spreadsheet::columnsLostFrom(int column)
{
    if (column < fillMemories.size())
        fillMemories.resize(qMax(column, 0));
}

QString Spreadsheet::timeText(const QDateTime &timeStamp)
{
    const QDate date = timeStamp.date();
    const QTime time = timeStamp.time();
    // Invalid times and years outside four digits go through Qt's own formatting, which gives an
    // empty text for an invalid time; the rest use tableTimeText().
    if (!timeStamp.isValid() || date.year() < 0 || date.year() > 9999)
        return timeStamp.toString(QStringLiteral("yyyy.MM.dd   hh:mm:ss"));
    return tableTimeText(date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second());
}

QString Spreadsheet::valueText(float value, bool convertToFahrenheit)
{
    if (value == missingValue)
        return QStringLiteral("NaN");
    if (convertToFahrenheit)
        value = celsiusToFahrenheit(value);
    return QString::number(double(value), 'f', 2);
}

// dewPointColumn must be false while the table has only two columns, since column 3 has no place
// for a header then.
void Spreadsheet::setTemperatureHeaders(bool fahrenheit, bool dewPointColumn)
{
    setHorizontalHeaderItem(1, new QTableWidgetItem(mainWindowText(fahrenheit ? "Temp [F]" : "Temp [C]")));
    if (dewPointColumn)
        setHorizontalHeaderItem(3, new QTableWidgetItem(mainWindowText(fahrenheit ? "DewPt [F]" : "DewPt [C]")));
}

void Spreadsheet::setModelColumns(int modelCode, bool fahrenheit)
{
    const bool humidity = modelLogsHumidity(modelCode);
    if (humidity) {
        // Only columns just added get a fitted width, so widths changed by hand survive a switch
        // between models that both log humidity.
        const bool added = columnCount() < 4;
        setColumnCount(4);
        setHorizontalHeaderItem(2, new QTableWidgetItem(mainWindowText("Humidity")));
        setHorizontalHeaderItem(3, new QTableWidgetItem(mainWindowText(fahrenheit ? "DewPt [F]" : "DewPt [C]")));
        if (added) {
            setColumnWidth(2, fittedColumnWidth(2));
            setColumnWidth(3, fittedColumnWidth(3));
        }
    } else {
        // Qt keeps no header item past the last column (and leaks it), so only existing ones are blanked.
        for (int column = 2; column < qMin(columnCount(), 4); ++column)
            setHorizontalHeaderItem(column, new QTableWidgetItem);
        // Removing the columns also drops their memories through columnsRemoved, so when they come
        // back the next fill starts afresh.
        setColumnCount(2);
    }
}

void Spreadsheet::somethingChanged()
{
    if (autoRecalculation)
        recalculate();
    emit modified();
}

// Only schedules a repaint; several calls before the next paint event become one.
void Spreadsheet::recalculate()
{
    viewport()->update();
}

// Turning this on does not repaint by itself; it takes effect with the next change.
void Spreadsheet::setAutoRecalculate(bool recalc)
{
    autoRecalculation = recalc;
}

// The window offers no clipboard, deletion, selection or search commands.
void Spreadsheet::cut() {}
void Spreadsheet::copy() {}
void Spreadsheet::paste() {}
void Spreadsheet::del() {}
void Spreadsheet::selectCurrentRow() {}
void Spreadsheet::selectCurrentColumn() {}
void Spreadsheet::findNext(QString, Qt::CaseSensitivity) {}
void Spreadsheet::findPrevious(QString, Qt::CaseSensitivity) {}
