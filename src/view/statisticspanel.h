#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "data/statisticstext.h"

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

// The statistics of what the chart shows, beside it: which range they cover, then per channel the
// lines the command line prints. Every excursion is listed under its channel; clicking one asks for
// the chart to show it.
class StatisticsPanel : public QWidget
{
    Q_OBJECT

public:
    struct Channel
    {
        QString title; // "temperature [°C]"
        QList<StatisticsLine> lines;
        QStringList excursions; // the first ones, in time order
        int moreExcursions = 0; // those not listed
        // Of a part of the recording: each listed excursion's number in the whole recording, and
        // how many that has; the list numbers them from 1 otherwise.
        QList<int> excursionNumbers;
        int excursionsInAll = 0;
    };

    explicit StatisticsPanel(QWidget *parent = nullptr);

    // caption: what the range is ("All data", "Visible range"); range: its span and size; gaps: one
    // line for each gap in it, shown under the range.
    void showStatistics(const QString &caption, const QString &range, const QList<Channel> &channels,
                        const QStringList &gaps = {});

    QString caption() const;
    QString range() const;
    QStringList gaps() const;
    // The lines shown, one per row: a channel's title, then "label: value" and the excursions
    // indented beneath their line, as a reader would go through them.
    QStringList shownLines() const;
    // The row of a channel's excursion, for tests and keyboard users alike.
    QTreeWidgetItem *excursionItem(int channel, int excursion) const;

signals:
    void excursionClicked(int channel, int excursion);

private:
    void itemChosen(QTreeWidgetItem *item);
    QString itemPath(const QTreeWidgetItem *item) const;

    QLabel *captionLabel;
    QLabel *rangeLabel;
    QLabel *gapsLabel;
    QTreeWidget *tree;
};
