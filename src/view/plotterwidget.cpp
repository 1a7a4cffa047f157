#include "plotterwidget.h"

PlotterWidget::PlotterWidget(QWidget *parent) : QWidget(parent) {}
