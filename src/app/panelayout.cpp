#include "app/panelayout.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QToolButton>
#include <QWidget>

#include "view/spreadsheet.h"

namespace {
// Below this the graph's time labels crowd and its curves turn into blocks.
constexpr int UsableGraphWidth = 480;
// The splitter's panes, in order.
constexpr int TableIndex = 2;
} // namespace

PaneLayout::PaneLayout(const Panes &panes, QObject *parent) : QObject(parent), panes(panes)
{
    panes.configStrip->hide();
    panes.tableStrip->hide();
    panes.tableStrip->setFixedWidth(panes.configStrip->sizeHint().width());
    panes.splitter->setCollapsible(panes.splitter->indexOf(panes.tableStrip), false);
    panes.splitter->installEventFilter(this);
    connect(panes.configStrip, &QToolButton::clicked, this, [this] {
        // The user's choice holds until the window is wide enough or the pane is toggled; the
        // table gives way to it.
        configKeptOpen = true;
        tableKeptOpen = false;
        tableFirst = false;
        fitPanesToWidth();
    });
    connect(panes.tableStrip, &QToolButton::clicked, this, [this] {
        tableKeptOpen = true;
        configKeptOpen = false;
        tableFirst = true;
        fitPanesToWidth();
    });
}

void PaneLayout::workingPageOpened()
{
    configKeptOpen = false;
    tableKeptOpen = false;
    tableFirst = false;
    if (!pageOpened) {
        pageOpened = true;
        widenForPanes();
    }
    fitPanesToWidth();
}

void PaneLayout::configPaneToggled()
{
    configKeptOpen = false;
    if (panes.configButton->isChecked()) {
        tableKeptOpen = false;
        tableFirst = false;
    }
    fitPanesToWidth();
}

void PaneLayout::tablePaneToggled()
{
    tableKeptOpen = false;
    if (panes.tableButton->isChecked()) {
        configKeptOpen = false;
        tableFirst = true;
    }
    fitPanesToWidth();
}

void PaneLayout::setConfigPaneWidth(int width, int narrowest)
{
    configPaneWidth = width;
    configPaneNarrowest = qMin(width, narrowest);
    fitPanesToWidth();
}

bool PaneLayout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == panes.splitter) {
        if (event->type() == QEvent::Resize)
            fitPanesToWidth();
        // The table asks for more room when its row numbers grow.
        else if (event->type() == QEvent::LayoutRequest && panes.table->sizeHint().width() != tableWidthWanted)
            fitPanesToWidth();
    }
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
    const int stripWidth = panes.tableStrip->width();
    const int configStripWidth = panes.configStrip->sizeHint().width() + 2 * panes.configFrame->frameWidth();
    const int available = panes.splitter->width();
    int configWidth = configPaneWidth;
    // What the graph and the other panes need, each either open or a strip.
    const auto needed = [&](bool configOpen, bool tableOpen) {
        int width = UsableGraphWidth;
        if (configShown)
            width += handle + (configOpen ? configWidth : configStripWidth);
        if (tableShown)
            width += handle + (tableOpen ? panes.table->narrowestUsefulWidth() : stripWidth);
        return width;
    };
    bool configOpen = true;
    bool tableOpen = true;
    if (!graphShown || available >= needed(true, true)) {
        configKeptOpen = false;
        tableKeptOpen = false;
    } else {
        // The pane asked for last stays open where only one fits; one reopened from its strip stays
        // open even where it leaves the graph less.
        const bool tableGivesWay = tableShown && !tableKeptOpen && (!tableFirst || configKeptOpen || !configShown);
        if (tableGivesWay)
            tableOpen = false;
        // The settings narrow to their rows before they collapse.
        if (configShown && available < needed(true, tableOpen))
            configWidth = qMax(configPaneNarrowest, configWidth - (needed(true, tableOpen) - available));
        if (configShown && !configKeptOpen && available < needed(true, tableOpen))
            configOpen = false;
        if (!tableGivesWay && tableShown && !tableKeptOpen && available < needed(configOpen, true))
            tableOpen = false;
        // The settings, once collapsed, may leave room for the table again.
        if (!tableOpen && !configOpen && available >= needed(false, true))
            tableOpen = true;
    }
    configOpenWidth = configWidth;
    setConfigPaneCollapsed(!configOpen);
    applyConfigPaneWidth();
    setTablePaneCollapsed(tableShown && !tableOpen);

    // The table narrows before the graph does, once the splitter has shared out the new width.
    if (!shareOutQueued) {
        shareOutQueued = true;
        QMetaObject::invokeMethod(this, &PaneLayout::shareOutWidth, Qt::QueuedConnection);
    }
}

void PaneLayout::shareOutWidth()
{
    shareOutQueued = false;
    tableWidthWanted = panes.table->sizeHint().width();
    QList<int> sizes = panes.splitter->sizes();
    int total = 0;
    for (int size : sizes)
        total += size;
    // The settings and the strips at their own widths: the splitter squeezes a pane to nothing
    // when, for a moment, the panes shown need more than there is, and leaves it so.
    const int config = panes.configFrame->isVisibleTo(panes.window) ? panes.configFrame->minimumWidth() : 0;
    const int strip = panes.tableStrip->isVisibleTo(panes.window) ? panes.tableStrip->minimumWidth() : 0;
    const int rest = qMax(0, total - config - strip);
    const bool graphShown = panes.graphButton->isChecked();
    const bool tableOpen = panes.table->isVisibleTo(panes.window);
    int table = tableOpen ? rest : 0;
    if (graphShown && tableOpen) {
        // The graph keeps its usable width; the table gets the width of its columns when there is
        // room, and the graph the rest; a table the user widened stays so while the graph has room.
        const int current = sizes.at(TableIndex);
        const int narrowest = qMin(panes.table->narrowestUsefulWidth(), current);
        table = qBound(narrowest, rest - UsableGraphWidth, tableWidthWanted);
        if (current > table && rest - current >= UsableGraphWidth)
            table = current;
    }
    QList<int> shared{config, graphShown ? rest - table : 0, table, strip};
    if (shared != sizes)
        panes.splitter->setSizes(shared);
    // The settings' rows are fitted to the width the pane has now: the scroll area, narrowed with
    // its pane, can keep them at the width they had.
    if (config > 0 && !configCollapsed) {
        if (auto *scroll = qobject_cast<QScrollArea *>(panes.configContent); scroll && scroll->widget()) {
            scroll->widget()->layout()->invalidate();
            QCoreApplication::postEvent(scroll, new QEvent(QEvent::LayoutRequest));
        }
    }
}

void PaneLayout::setConfigPaneCollapsed(bool collapse)
{
    if (collapse == configCollapsed)
        return;
    configCollapsed = collapse;
    panes.configContent->setVisible(!collapse);
    panes.configStrip->setVisible(collapse);
    applyConfigPaneWidth();
    // The splitter's new minimum is not passed up by itself: the window would keep the old one.
    panes.splitter->updateGeometry();
}

void PaneLayout::setTablePaneCollapsed(bool collapse)
{
    const bool shown = panes.tableButton->isChecked();
    tableCollapsed = collapse;
    panes.table->setVisible(shown && !collapse);
    panes.tableStrip->setVisible(shown && collapse);
    panes.splitter->updateGeometry();
}

void PaneLayout::applyConfigPaneWidth()
{
    const int stripWidth = panes.configStrip->sizeHint().width() + 2 * panes.configFrame->frameWidth();
    panes.configFrame->setFixedWidth(configCollapsed ? stripWidth : configOpenWidth);
}
