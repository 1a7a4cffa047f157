#pragma once

#include <QTableWidget>

class Spreadsheet : public QTableWidget
{
    Q_OBJECT

public:
    explicit Spreadsheet(QWidget *parent = nullptr);
};
