#pragma once

#include <QWidget>

class PlotterWidget : public QWidget
{
    Q_OBJECT

public:
    explicit PlotterWidget(QWidget *parent = nullptr);
};
