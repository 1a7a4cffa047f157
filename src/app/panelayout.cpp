// How the working page's panes share its width: the graph keeps room for its axes, and the settings
// pane, when the window is too narrow for both, collapses to a strip that reopens it.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include <QScreen>
#include <QScrollArea>
#include <QToolButton>

namespace {
// Below this the graph's time labels crowd and its curves turn into blocks.
constexpr int UsableGraphWidth = 480;
} // namespace

void MainWindow::setUpPaneLayout()
{
    ui->configPaneStrip->hide();
    ui->splitter_2->installEventFilter(this);
    connect(ui->configPaneStrip, &QToolButton::clicked, this, [this] {
        // The user's choice holds until the window is wide enough or the pane is toggled.
        configPaneKeptOpen = true;
        setConfigPaneCollapsed(false);
    });
}

void MainWindow::widenForPanes()
{
    if (!isVisible() || (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) || !screen())
        return;
    const int handle = ui->splitter_2->handleWidth();
    int wanted = 0;
    if (ui->p2_ConfigButton->isChecked())
        wanted += configPaneWidth + handle;
    if (ui->p2_GraphButton->isChecked())
        wanted += UsableGraphWidth + handle;
    if (ui->p2_SpreadSheetButton->isChecked())
        wanted += ui->SpreadSheetTable->sizeHint().width() + handle;
    const QRect available = screen()->availableGeometry();
    const int width = qMin(this->width() - ui->splitter_2->width() + wanted, available.width());
    if (width <= this->width())
        return;
    resize(width, height());
    // Kept on the screen: a window widened to the right could reach past its edge.
    const QRect frame = frameGeometry();
    if (frame.right() > available.right())
        move(qMax(available.left(), x() - (frame.right() - available.right())), y());
}

void MainWindow::fitPanesToWidth()
{
    const bool configShown = ui->p2_ConfigButton->isChecked();
    const bool graphShown = ui->p2_GraphButton->isChecked();
    const bool tableShown = ui->p2_SpreadSheetButton->isChecked();
    const int handle = ui->splitter_2->handleWidth();
    int needed = configPaneWidth + handle + UsableGraphWidth;
    if (tableShown)
        needed += handle + ui->SpreadSheetTable->minimumSizeHint().width();
    const bool fits = !configShown || !graphShown || ui->splitter_2->width() >= needed;
    if (fits)
        configPaneKeptOpen = false;
    setConfigPaneCollapsed(!fits && !configPaneKeptOpen);

    // The table gives way before the graph does, once the splitter has shared out the new width.
    if (graphShown && tableShown && !graphRoomQueued) {
        graphRoomQueued = true;
        QMetaObject::invokeMethod(this, &MainWindow::giveGraphItsRoom, Qt::QueuedConnection);
    }
}

void MainWindow::giveGraphItsRoom()
{
    graphRoomQueued = false;
    if (!ui->p2_GraphButton->isChecked() || !ui->p2_SpreadSheetButton->isChecked())
        return;
    QList<int> sizes = ui->splitter_2->sizes();
    const int lacking = UsableGraphWidth - sizes.at(1);
    const int spare = sizes.at(2) - ui->SpreadSheetTable->minimumSizeHint().width();
    if (lacking > 0 && spare > 0) {
        const int moved = qMin(lacking, spare);
        sizes[1] += moved;
        sizes[2] -= moved;
        ui->splitter_2->setSizes(sizes);
    }
}

void MainWindow::setConfigPaneCollapsed(bool collapsed)
{
    if (collapsed == configPaneCollapsed)
        return;
    configPaneCollapsed = collapsed;
    ui->configScrollArea->setVisible(!collapsed);
    ui->configPaneStrip->setVisible(collapsed);
    applyConfigPaneWidth();
    // The splitter's new minimum is not passed up by itself: the window would keep the old one.
    ui->splitter_2->updateGeometry();
}

void MainWindow::applyConfigPaneWidth()
{
    const int stripWidth = ui->configPaneStrip->sizeHint().width() + 2 * ui->ConfigFrame->frameWidth();
    ui->ConfigFrame->setFixedWidth(configPaneCollapsed ? stripWidth : configPaneWidth);
}
