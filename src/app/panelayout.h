#pragma once

#include <QObject>

class QAbstractButton;
class QFrame;
class QSplitter;
class QToolButton;
class QWidget;

// How the working page's panes share its width: the graph keeps room for its axes, and the settings
// pane, when the window is too narrow for both, collapses to a strip that reopens it.
class PaneLayout : public QObject
{
public:
    struct Panes
    {
        QWidget *window = nullptr;
        QSplitter *splitter = nullptr; // settings, graph and table side by side
        QFrame *configFrame = nullptr;
        QWidget *configContent = nullptr; // hidden while the pane is a strip
        QToolButton *configStrip = nullptr;
        QAbstractButton *configButton = nullptr;
        QAbstractButton *graphButton = nullptr;
        QAbstractButton *tableButton = nullptr;
        QWidget *table = nullptr;
    };

    PaneLayout(const Panes &panes, QObject *parent);

    // The working page opened with the panes its buttons show.
    void workingPageOpened();
    // The settings pane's button was toggled: what the user chose before no longer holds.
    void configPaneToggled();
    // Shares the splitter's width out again (after a pane is shown or hidden).
    void fitPanesToWidth();
    // The width the settings pane wants when open.
    void setConfigPaneWidth(int width);
    bool configPaneCollapsed() const { return collapsed; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The window opens at the home page's size; the first working page gets the width its panes
    // want, as far as the screen allows.
    void widenForPanes();
    void giveGraphItsRoom();
    void setConfigPaneCollapsed(bool collapse);
    void applyConfigPaneWidth();

    Panes panes;
    int configPaneWidth = 0; // the settings pane's width when open
    bool collapsed = false;
    bool keptOpen = false; // reopened by the user where it does not fit
    bool pageOpened = false;
    bool graphRoomQueued = false;
};
