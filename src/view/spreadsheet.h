#pragma once

#include <QDateTime>
#include <QTableWidget>
#include <QVector>

#include "view/columnfillmemory.h"

class Cell;

// The table page: one row per logged sample, columns date-time, temperature,
// humidity and dew point. Every data cell is a Cell and shows its evaluated
// edit text.
class Spreadsheet : public QTableWidget
{
    Q_OBJECT

public:
    explicit Spreadsheet(QWidget *parent = nullptr);
    ~Spreadsheet() override;

    // Set by the main window: temperature columns are filled in degrees F.
    static bool showFahrenheit;

    bool autoRecalculation = true;

    // The rows formulas can reference (A1 … D999) hold their cells from the fill on. The rows below
    // get theirs from the fill's source when they are shown or their cell is asked for here, so that
    // a history of millions of samples costs only the rows looked at.
    static constexpr int formulaRows = 999;
    // resizeRows() adds at most this many rows at once.
    static constexpr int rowSlice = 100000;

    // A row below formulaRows that was filled gets its cell now.
    Cell *cellAt(int row, int column) const;
    void putFormula(int row, int column, const QString &text);

    // The row count, as setRowCount() sets it, except that a growth by more than rowSlice rows adds
    // one slice now and one per turn of the event loop after, so that the window stays responsive
    // while millions of rows come in. Fills cover the rows still to come.
    void resizeRows(int count);
    // The row count asked for last, the rows still to come included.
    int rowsWanted() const { return targetRows >= 0 ? targetRows : rowCount(); }

    // The caller sets the row count first; entries beyond it are ignored. A fill rewrites only the rows
    // whose text differs from what the column shows since its last fill, so that a grown data set costs
    // only its new rows; rows edited since are rewritten as well.
    void fillTimeColumn(const QVector<QDateTime> &timeStamps);
    void fillValueColumn(int column, const QVector<float> &values, bool isTemperature);

    // Column 1 "Temp [F]"/"Temp [C]"; with dewPointColumn also column 3.
    void setTemperatureHeaders(bool fahrenheit, bool dewPointColumn);
    // Humidity models (1 and 3) get 4 columns with new humidity and dew point
    // headers; the others 2 columns.
    void setModelColumns(int modelCode, bool fahrenheit);

    static QString timeText(const QDateTime &timeStamp);

    // As wide as every column beside the row numbers.
    QSize sizeHint() const override;
    // As wide as the time and the first value: narrower, the table tells nothing.
    int narrowestUsefulWidth() const;
    static QString valueText(float value, bool convertToFahrenheit);

signals:
    void modified();

public slots:
    void cut();
    void copy();
    void paste();
    void del();
    void selectCurrentRow();
    void selectCurrentColumn();
    void recalculate();
    void setAutoRecalculate(bool recalc);
    void findNext(QString str, Qt::CaseSensitivity cs);
    void findPrevious(QString str, Qt::CaseSensitivity cs);

private slots:
    void somethingChanged();

private:
    int fittedColumnWidth(int column) const;
    // The frame, the row numbers and the scroll bar.
    int chromeWidth() const;
    // Writes the planned rows of a column from its fill memory, those below formulaRows only when
    // they are shown or asked for.
    void writeRows(int column, int count, const ColumnFillMemory::Plan &plan);
    // Writes a row's cell from the column's fill memory, creating the cell when missing.
    void writeRow(int row, int column);
    // Writes the owed rows first … last of a column (of every column when column < 0).
    void payRows(int first, int last, int column = -1);
    void payShownRows(const QRect &area);
    void growRows();
    ColumnFillMemory *fillMemory(int column);
    void cellsChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    void rowsLostFrom(int row);
    void columnsLostFrom(int column);

    // One entry per column filled so far.
    QVector<ColumnFillMemory> fillMemories;
    // Set while a fill writes: its own changes are not edits.
    bool filling = false;
    // The row count resizeRows() still grows to, -1 when none; set while it adds a slice.
    int targetRows = -1;
    bool growing = false;
};
