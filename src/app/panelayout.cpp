#include "app/panelayout.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFrame>
#include <QScreen>
#include <QSplitter>
#include <QToolButton>
#include <QWidget>

namespace {
// Below this the graph's time labels crowd and its curves turn into blocks.
constexpr int UsableGraphWidth = 480;
} // namespace

PaneLayout::PaneLayout(const Panes &panes, QObject *parent) : QObject(parent), panes(panes)
{
    panes.configStrip->hide();
    panes.splitter->installEventFilter(this);
    connect(panes.configStrip, &QToolButton::clicked, this, [this] {
        // The user's choice holds until the window is wide enough or the pane is toggled.
        keptOpen = true;
        setConfigPaneCollapsed(false);
    });
}

void PaneLayout::workingPageOpened()
{
    keptOpen = false;
    if (!pageOpened) {
        pageOpened = true;
        widenForPanes();
    }
    fitPanesToWidth();
}

void PaneLayout::configPaneToggled()
{
    keptOpen = false;
    fitPanesToWidth();
}

void PaneLayout::setConfigPaneWidth(int width)
{
    configPaneWidth = width;
    applyConfigPaneWidth();
}

bool PaneLayout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == panes.splitter && event->type() == QEvent::Resize)
        fitPanesToWidth();
    return QObject::eventFilter(watched, event);
}

void PaneLayout::widenForPanes()
{
    QWidget *window = panes.window;
    if (!window->isVisible() || (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        || !window->screen())
        return;
    const int handle = panes.splitter->handleWidth();
    int wanted = 0;
    if (panes.configButton->isChecked())
        wanted += configPaneWidth + handle;
    if (panes.graphButton->isChecked())
        wanted += UsableGraphWidth + handle;
    if (panes.tableButton->isChecked())
        wanted += panes.table->sizeHint().width() + handle;
    const QRect available = window->screen()->availableGeometry();
    const int width = qMin(window->width() - panes.splitter->width() + wanted, available.width());
    if (width <= window->width())
        return;
    window->resize(width, window->height());
    // Kept on the screen: a window widened to the right could reach past its edge.
    const QRect frame = window->frameGeometry();
    if (frame.right() > available.right())
        window->move(qMax(available.left(), window->x() - (frame.right() - available.right())), window->y());
}

void PaneLayout::fitPanesToWidth()
{
    const bool configShown = panes.configButton->isChecked();
    const bool graphShown = panes.graphButton->isChecked();
    const bool tableShown = panes.tableButton->isChecked();
    const int handle = panes.splitter->handleWidth();
    int needed = configPaneWidth + handle + UsableGraphWidth;
    if (tableShown)
        needed += handle + panes.table->minimumSizeHint().width();
    const bool fits = !configShown || !graphShown || panes.splitter->width() >= needed;
    if (fits)
        keptOpen = false;
    setConfigPaneCollapsed(!fits && !keptOpen);

    // The table gives way before the graph does, once the splitter has shared out the new width.
    if (graphShown && tableShown && !graphRoomQueued) {
        graphRoomQueued = true;
        QMetaObject::invokeMethod(this, &PaneLayout::giveGraphItsRoom, Qt::QueuedConnection);
    }
}

void PaneLayout::giveGraphItsRoom()
{
    graphRoomQueued = false;
    if (!panes.graphButton->isChecked() || !panes.tableButton->isChecked())
        return;
    QList<int> sizes = panes.splitter->sizes();
    const int lacking = UsableGraphWidth - sizes.at(1);
    const int spare = sizes.at(2) - panes.table->minimumSizeHint().width();
    if (lacking > 0 && spare > 0) {
        const int moved = qMin(lacking, spare);
        sizes[1] += moved;
        sizes[2] -= moved;
        panes.splitter->setSizes(sizes);
    }
}

void PaneLayout::setConfigPaneCollapsed(bool collapse)
{
    if (collapse == collapsed)
        return;
    collapsed = collapse;
    panes.configContent->setVisible(!collapse);
    panes.configStrip->setVisible(collapse);
    applyConfigPaneWidth();
    // The splitter's new minimum is not passed up by itself: the window would keep the old one.
    panes.splitter->updateGeometry();
}

void PaneLayout::applyConfigPaneWidth()
{
    const int stripWidth = panes.configStrip->sizeHint().width() + 2 * panes.configFrame->frameWidth();
    panes.configFrame->setFixedWidth(collapsed ? stripWidth : configPaneWidth);
}
