#pragma once

#include <QTableWidgetItem>
#include <QVariant>

// A table item whose edit text is evaluated when it is shown: numbers show as
// numbers, other texts as text, and a text starting with "=" is a formula.
class Cell : public QTableWidgetItem
{
public:
    Cell();
    Cell(const Cell &other);

    QTableWidgetItem *clone() const override;
    QVariant data(int role) const override;
    void setData(int role, const QVariant &value) override;

    QString formula() const;
    void setFormula(const QString &text);

    // The cached evaluation: invalid, a double or a QString.
    QVariant result() const;

private:
    mutable QVariant cachedResult;
    mutable bool resultStale = true;
};
