#pragma once

#include <QObject>

class QAbstractButton;
class QFrame;
class QSplitter;
class Spreadsheet;
class QToolButton;
class QWidget;

// How the working page's panes share its width: the graph keeps room for its axes; where the window
// is too narrow, the table narrows, then it and then the settings pane collapse to strips that
// reopen them. The pane the user asked for last is the one that stays open.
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
        Spreadsheet *table = nullptr;
        QToolButton *tableStrip = nullptr; // beside the table, shown in its place while it is collapsed
    };

    PaneLayout(const Panes &panes, QObject *parent);

    // The working page opened with the panes its buttons show.
    void workingPageOpened();
    // The settings pane's or the table's button was toggled: what the user chose before no longer
    // holds, and the pane shown is the one to keep open.
    void configPaneToggled();
    void tablePaneToggled();
    // Shares the splitter's width out again (after a pane is shown or hidden).
    void fitPanesToWidth();
    // The width the settings pane wants when open, and the least that shows its rows whole.
    void setConfigPaneWidth(int width, int narrowest);
    bool configPaneCollapsed() const { return configCollapsed; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The window opens at the home page's size; the first working page gets the width its panes
    // want, as far as the screen allows.
    void widenForPanes();
    void shareOutWidth();
    void setConfigPaneCollapsed(bool collapse);
    void setTablePaneCollapsed(bool collapse);
    void applyConfigPaneWidth();

    Panes panes;
    int configPaneWidth = 0; // the settings pane's width when open
    int configPaneNarrowest = 0;
    int configOpenWidth = 0; // as it is shown now
    bool configCollapsed = false;
    bool tableCollapsed = false;
    // Reopened from its strip where it does not fit: it stays open until the window is wide enough
    // for every pane or its button is toggled.
    bool configKeptOpen = false;
    bool tableKeptOpen = false;
    bool tableFirst = false; // the settings give way before the table
    int tableWidthWanted = 0; // the table's width for all its columns, when last shared out
    bool pageOpened = false;
    bool shareOutQueued = false;
};
