#include "cell.h"

#include "formula.h"
#include "spreadsheet.h"

Cell::Cell() = default;

Cell::Cell(const Cell &other)
    : QTableWidgetItem(other), cachedResult(other.cachedResult), resultStale(other.resultStale)
{
}

QTableWidgetItem *Cell::clone() const
{
    return new Cell(*this);
}

QVariant Cell::data(int role) const
{
    if (role == Qt::DisplayRole)
        return resultText(result());
    if (role == Qt::TextAlignmentRole) {
        const Qt::Alignment horizontal = resultIsText(result()) ? Qt::AlignLeft : Qt::AlignRight;
        return QVariant::fromValue(int(horizontal | Qt::AlignVCenter));
    }
    return QTableWidgetItem::data(role);
}

void Cell::setData(int role, const QVariant &value)
{
    // Set before the base reports the change, so that a repaint it causes
    // sees the new text.
    if (role == Qt::EditRole)
        resultStale = true;
    QTableWidgetItem::setData(role, value);
}

QString Cell::formula() const
{
    return data(Qt::EditRole).toString();
}

void Cell::setFormula(const QString &text)
{
    setData(Qt::EditRole, text);
}

QVariant Cell::result() const
{
    if (!resultStale)
        return cachedResult;
    // Cleared before evaluating: a reference cycle reaching this cell again
    // gets the invalid result instead of recursing.
    resultStale = false;
    cachedResult.clear();

    const auto *sheet = qobject_cast<const Spreadsheet *>(tableWidget());
    const CellLookup lookup = [sheet](int row, int column) -> QVariant {
        const Cell *cell = sheet ? sheet->cellAt(row, column) : nullptr;
        return cell ? cell->result() : QVariant(0.0);
    };
    cachedResult = evaluateCellText(formula(), lookup);
    return cachedResult;
}
