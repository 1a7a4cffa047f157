#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "data/profiles.h"
#include "data/statisticstext.h"

class QAction;
class QLabel;
class QMenu;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// The statistics of what the chart shows, beside it: which range they cover, the verdict of each
// profile it is judged by, then per channel the lines the command line prints. Every excursion is
// listed under its channel and every rule under its profile; clicking an excursion or a breached
// rule asks for the chart to show it. The Profiles menu offers the built-in profiles and those of
// files; which ones apply is the window's to decide.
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

    struct Verdict
    {
        QString title; // "profile refrigerator: fail"
        bool pass = true;
        QStringList rules; // "fail  RULE: FIGURE", one per rule
        QList<bool> breached; // per rule
    };

    explicit StatisticsPanel(QWidget *parent = nullptr);

    // caption: what the range is ("All data", "Visible range"); range: its span and size; gaps: one
    // line for each gap in it, shown under the range.
    void showStatistics(const QString &caption, const QString &range, const QList<Channel> &channels,
                        const QStringList &gaps = {}, const QList<Verdict> &verdicts = {});

    // The profiles chosen in the Profiles menu, built-ins first, in the menu's order.
    QVector<Profile> chosenProfiles() const;
    // Checks or unchecks a built-in profile by its name.
    void chooseBuiltIn(const QString &name, bool chosen);
    // Adds the profiles of a file to the menu, chosen; one of the same name and file is replaced.
    void addFileProfiles(const QString &fileName, const QVector<Profile> &profiles);
    QToolButton *profilesButton() const { return profilesMenuButton; }

    // The record of review of what is shown (signatures, acknowledged excursions, drifted clocks),
    // listed last under its own heading; alarming lines (a broken signature, a drifted clock) in red.
    void showRecord(const QStringList &lines, const QList<bool> &alarming = {});
    QStringList recordLines() const { return record; }
    // "Sign…" is offered while what is shown is kept in an archive.
    void setSigningAvailable(bool available);
    QToolButton *signButton() const { return signingButton; }
    // The menu a right-click on an excursion's row opens ("Acknowledge…" while signing is
    // available); null for another row. Its owner is the caller's.
    QMenu *excursionMenu(QTreeWidgetItem *item);

    QString caption() const;
    QString range() const;
    QStringList gaps() const;
    // The lines shown, one per row: a channel's title, then "label: value" and the excursions
    // indented beneath their line, as a reader would go through them.
    QStringList shownLines() const;
    // The row of a channel's excursion, for tests and keyboard users alike.
    QTreeWidgetItem *excursionItem(int channel, int excursion) const;
    // The row of a profile's rule, beneath its verdict.
    QTreeWidgetItem *ruleItem(int profile, int rule) const;
    // How a verdict's row is coloured: green for a pass, red for a fail.
    QColor verdictColor(int profile) const;

signals:
    void excursionClicked(int channel, int excursion);
    void ruleClicked(int profile, int rule);
    // The choice in the Profiles menu changed.
    void profilesChanged();
    // "From file…" was chosen: the window asks for a file and adds its profiles.
    void profileFileWanted();
    // "Sign…" was pressed: the window asks for the signature and records it.
    void signWanted();
    // "Acknowledge…" was chosen on an excursion.
    void acknowledgeWanted(int channel, int excursion);

private:
    void itemChosen(QTreeWidgetItem *item);
    QString itemPath(const QTreeWidgetItem *item) const;
    void addRecordRows();

    QLabel *captionLabel;
    QLabel *rangeLabel;
    QLabel *gapsLabel;
    QTreeWidget *tree;
    QToolButton *profilesMenuButton;
    QMenu *profilesMenu;
    QAction *fromFileAction;
    QList<QAction *> builtInActions;
    struct FileProfile
    {
        QAction *action = nullptr;
        QString fileName;
        Profile profile;
    };
    QList<FileProfile> fileProfiles;
    int verdictRows = 0; // the tree's first rows are the verdicts
    QToolButton *signingButton;
    QStringList record;
    QTreeWidgetItem *recordItem = nullptr;
    QList<bool> recordAlarming;
};
