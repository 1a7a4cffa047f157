// Several loggers from the archive on the chart at once, and back to the one data set: Save, Open
// and the table stay that data set's meanwhile.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include <QBoxLayout>
#include <QPushButton>

#include "view/mappingreport.h"
#include "view/plotterwidget.h"
#include "view/spreadsheet.h"

void MainWindow::setUpComparison()
{
    leaveComparisonButton = new QPushButton(tr("Leave comparison"), this);
    leaveComparisonButton->setObjectName(QStringLiteral("p2_LeaveComparisonButton"));
    leaveComparisonButton->setToolTip(tr("Leave comparison!\nBack to the one data set: its curves, statistics "
                                         "and report."));
    // The Open button's size hint is used because it is known before the page has been laid out.
    leaveComparisonButton->setMinimumHeight(ui->p2_OpenButton->sizeHint().height());
    leaveComparisonButton->hide();
    // The row is found by the archive button, which must be in its layout before this runs.
    // indexOf() gives -1 for the layouts without it; found at position 3, the new button goes to
    // 4.
    for (QBoxLayout *row : ui->p2->findChildren<QBoxLayout *>()) {
        const int archive = row->indexOf(archiveButton);
        if (archive >= 0) {
            row->insertWidget(archive + 1, leaveComparisonButton);
            break;
        }
    }
    connect(leaveComparisonButton, &QPushButton::clicked, this, &MainWindow::leaveComparison);
}

bool MainWindow::isComparing() const
{
    // The chart alone holds this state. Both showComparison() and endComparison() therefore ask
    // before they tell the chart to change.
    return ui->TempHumiGraph->isComparing();
}

void MainWindow::showComparison(ComparedRanges compared)
{
    const LoggerComparison &comparison = compared.comparison;
    QStringList legends;
    for (const LoggerComparison::Curve &curve : comparison.curves())
        legends << curve.legend;
    // Done only on entering. When one comparison replaces another, saving again would store the
    // tool tips with the note already added, and would forget which boxes were hidden.
    if (!isComparing()) {
        // Order matters: endComparison() takes them back by position, 0 for Save, 1 for Open and 2
        // for the table.
        oneDataSetToolTips = {ui->p2_SaveButton->toolTip(), ui->p2_OpenButton->toolTip(),
                              ui->SpreadSheetTable->toolTip()};
        const QString note = tr("\nWhile comparing: for the one data set, which the table shows; the chart shows "
                                "the comparison until it is left.");
        ui->p2_SaveButton->setToolTip(oneDataSetToolTips.value(0) + note);
        ui->p2_OpenButton->setToolTip(oneDataSetToolTips.value(1) + note);
        ui->SpreadSheetTable->setToolTip(tr("The one data set, not the loggers compared on the chart."));
        // The data set's curve boxes would cover the comparison's legend and switch nothing of it.
        comparisonHidBoxes.clear();
        for (QWidget *box : {static_cast<QWidget *>(ui->show_temp), static_cast<QWidget *>(ui->show_humidity),
                             static_cast<QWidget *>(ui->show_dewpoint)}) {
            // isHidden() asks about the box itself, whereas isVisible() is also false while a
            // parent is hidden. Boxes hidden beforehand are not noted, so they stay hidden
            // afterwards.
            if (!box->isHidden()) {
                box->hide();
                comparisonHidBoxes << box;
            }
        }
    }
    ui->TempHumiGraph->showComparison(comparison);
    const QVector<QDateTime> &stamps = comparison.timeStamps();
    const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    // The comparison must have at least one time stamp, as constFirst() and constLast() need an
    // element.
    const QString range = tr("%1 to %2").arg(stamps.constFirst().toString(format), stamps.constLast().toString(format));
    summaries->showComparison(range, legends, compared.summaries, LoggerComparison::channelTitle(comparison.channel()));
    QStringList sites;
    for (const ComparedFile &file : std::as_const(compared.files))
        sites << file.site;
    // Two loggers of one site leave a single entry, which is what the test below counts.
    sites.removeDuplicates();
    // The report's title names one site: its loggers go by their names and shifts alone, as the
    // command line's do, so that a long legend keeps its shift in the report's legend.
    if (sites.size() == 1) {
        // The parameter is a copy, so the caller's legends stay as they are. The chart and the
        // summaries have already been given the longer ones.
        for (ComparedFile &file : compared.files)
            file.legend = LoggerComparison::shiftedName(file.loggerName, file.offsetSeconds);
    }
    summaries->setComparedReport(MappingReport::siteTitle(sites) + QStringLiteral(", ")
                                     + MappingReport::rangeTitle(compared.from, compared.to),
                                 compared.files);
    leaveComparisonButton->show();
    if (!ui->p2_GraphButton->isChecked()) {
        // setChecked() does not emit clicked(), so the pane is opened by a call of its own.
        ui->p2_GraphButton->setChecked(true);
        setGraphPaneVisible(true);
    }
    QString shown = tr("Comparing %1, %2").arg(legends.join(QStringLiteral(", ")), range);
    if (!compared.empty.isEmpty())
        shown += tr("; no samples of %1 in that range").arg(compared.empty.join(QStringLiteral(", ")));
    showNotice(shown, false);
}

void MainWindow::leaveComparison()
{
    if (!isComparing())
        return;
    // Ending the comparison restores the controls, and the refresh then brings the views back to
    // the data set. The order matters, as the chart must have left the comparison first.
    endComparison();
    refreshDataViews();
    showNotice(tr("The chart shows the data set again."), false);
}

// Undoes what showComparison() did to the controls without refreshing the data views, which is
// left to the caller. Without a comparison it does nothing, so the saved tool tips are not applied
// when there are none.
void MainWindow::endComparison()
{
    if (!isComparing())
        return;
    ui->TempHumiGraph->leaveComparison();
    summaries->leaveComparison();
    ui->p2_SaveButton->setToolTip(oneDataSetToolTips.value(0));
    ui->p2_OpenButton->setToolTip(oneDataSetToolTips.value(1));
    ui->SpreadSheetTable->setToolTip(oneDataSetToolTips.value(2));
    leaveComparisonButton->hide();
    for (QWidget *box : std::as_const(comparisonHidBoxes))
        box->show();
    comparisonHidBoxes.clear();
}
