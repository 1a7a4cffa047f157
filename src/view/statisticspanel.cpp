/*
 * Shows statistics as a tree and turns clicks on its rows into signals. showStatistics rebuilds
 * the tree from its arguments in a fixed order: verdicts first, then channels, then the record
 * that showRecord stored. Excursion rows and breached rules carry the indices of their data in
 * item roles, and itemChosen and excursionMenu read these back, so no row text is parsed. The row
 * lookups depend on verdictRows, the number of verdict rows ahead of the channels. The profile
 * menu keeps its choice in checkable actions, which chosenProfiles reads on demand.
 */
#include "view/statisticspanel.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "data/recordingsummary.h"

namespace {

// Roles are set on column 0 in pairs: channel with excursion, profile with rule. A row without a
// role returns an invalid QVariant, and that is how readers tell plain rows from clickable ones.
constexpr int ChannelRole = Qt::UserRole;
constexpr int ExcursionRole = Qt::UserRole + 1;
constexpr int ProfileRole = Qt::UserRole + 2;
constexpr int RuleRole = Qt::UserRole + 3;

// Readable on a light background and told apart by those who see red and green alike by the word.
const QColor PassColor(0, 128, 0);
const QColor FailColor(200, 0, 0);

// The value in column 1 must be set before this call, since the tip is built from it. The
// excursion is the index in the channel's data, not the number shown to the reader.
void markExcursion(QTreeWidgetItem *item, int channel, int excursion)
{
    item->setData(0, ChannelRole, channel);
    item->setData(0, ExcursionRole, excursion);
    // The value is often wider than the panel: the tip says it whole.
    const QString tip = item->text(1) + QLatin1Char('\n') + StatisticsPanel::tr("Click to show it in the chart.");
    item->setToolTip(0, tip);
    item->setToolTip(1, tip);
}

// Values wrap at the width their column has: the tree asks for row heights without one.
class WrappingDelegate : public QStyledItemDelegate
{
public:
    explicit WrappingDelegate(QTreeView *view) : QStyledItemDelegate(view), view(view) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Column 0 is sized to its contents and needs no wrapping width, so its hint stays the
        // default one.
        if (index.column() != 1)
            return QStyledItemDelegate::sizeHint(option, index);
        QStyleOptionViewItem wrapped(option);
        // The lower bounds keep the rectangle valid: a QRect of zero width or height is not, and a
        // column can be squeezed to nothing.
        wrapped.rect = QRect(0, 0, qMax(1, view->header()->sectionSize(1)), qMax(1, option.rect.height()));
        return QStyledItemDelegate::sizeHint(wrapped, index);
    }

private:
    QTreeView *view;
};

} // namespace

StatisticsPanel::StatisticsPanel(QWidget *parent) : QWidget(parent)
{
    captionLabel = new QLabel(this);
    captionLabel->setObjectName(QStringLiteral("statisticsCaption"));
    QFont bold = captionLabel->font();
    bold.setBold(true);
    captionLabel->setFont(bold);
    rangeLabel = new QLabel(this);
    rangeLabel->setObjectName(QStringLiteral("statisticsRange"));
    rangeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    gapsLabel = new QLabel(this);
    gapsLabel->setObjectName(QStringLiteral("statisticsGaps"));
    gapsLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Stays hidden until showStatistics is given at least one gap, so that an empty label takes no
    // space.
    gapsLabel->hide();

    tree = new QTreeWidget(this);
    tree->setObjectName(QStringLiteral("statisticsTree"));
    tree->setColumnCount(2);
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(true);
    // A value wider than the panel goes on in a second line rather than being cut.
    tree->setWordWrap(true);
    tree->setTextElideMode(Qt::ElideNone);
    tree->setItemDelegate(new WrappingDelegate(tree));
    // Rows take the height their values need at the width the value column has now.
    connect(tree->header(), &QHeaderView::sectionResized, tree, [this](int section) {
        // Only the width of column 1 enters the delegate's size hint, so a resize of column 0
        // alone needs no new layout.
        if (section == 1)
            tree->doItemsLayout();
    });

    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    // The labels take what they need and the values get the rest, so a longer label narrows column
    // 1 and thereby triggers the layout above.
    tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tree->header()->setStretchLastSection(true);
    connect(tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { itemChosen(item); });
    // Activation adds the keyboard's way to the same handler.
    connect(tree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) { itemChosen(item); });

    profilesMenu = new QMenu(this);
    profilesMenu->setObjectName(QStringLiteral("profilesMenu"));
    for (const Profile &profile : builtInProfiles()) {
        QAction *action = profilesMenu->addAction(profile.name);
        action->setCheckable(true);
        action->setToolTip(profile.description);
        // The name is kept as data because chosenProfiles and chooseBuiltIn look the profile up by
        // it.
        action->setData(profile.name);
        builtInActions << action;
        // toggled also fires when code changes the check, so chooseBuiltIn announces a real change
        // just as a click does.
        connect(action, &QAction::toggled, this, &StatisticsPanel::profilesChanged);
    }
    // A QMenu does not show the tips of its actions unless told to.
    profilesMenu->setToolTipsVisible(true);
    profilesMenu->addSeparator();
    // Also the anchor for addFileProfiles, which inserts its actions before this one, so it stays
    // last in the menu.
    fromFileAction = profilesMenu->addAction(tr("From file…"));
    fromFileAction->setObjectName(QStringLiteral("profilesFromFile"));
    connect(fromFileAction, &QAction::triggered, this, &StatisticsPanel::profileFileWanted);
    profilesMenuButton = new QToolButton(this);
    profilesMenuButton->setObjectName(QStringLiteral("profilesButton"));
    profilesMenuButton->setText(tr("Profiles"));
    profilesMenuButton->setToolTip(tr("Profiles!\nThe rules the data are judged by: pass or fail."));
    profilesMenuButton->setPopupMode(QToolButton::InstantPopup);
    profilesMenuButton->setMenu(profilesMenu);

    signingButton = new QToolButton(this);
    signingButton->setObjectName(QStringLiteral("signButton"));
    signingButton->setText(tr("Sign…"));
    signingButton->setToolTip(tr("Sign!\nAn electronic signature of the archived samples the chart shows: "
                                 "reviewed, approved or verified."));
    // excursionMenu takes this hidden state as its flag too: no signing, no acknowledging.
    signingButton->hide();
    connect(signingButton, &QToolButton::clicked, this, &StatisticsPanel::signWanted);

    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // The position is in the viewport's coordinates, as itemAt expects; it is mapped to the
        // screen through the viewport for the same reason.
        QMenu *menu = excursionMenu(tree->itemAt(at));
        if (!menu)
            return;
        menu->exec(tree->viewport()->mapToGlobal(at));
        // exec returns once the menu has closed. The menu belongs to the caller, and without this
        // each right-click would leave one behind until the panel goes.
        menu->deleteLater();
    });

    auto *top = new QHBoxLayout;
    top->addWidget(captionLabel);
    top->addWidget(rangeLabel, 1);
    top->addWidget(signingButton);
    top->addWidget(profilesMenuButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addWidget(gapsLabel);
    layout->addWidget(tree, 1);
}

// Joins the labels from the root down, as in "temperature [°C]/excursions/". The path outlives the
// items, so it can carry the open state across a rebuild. Rows with equal paths share one state,
// and a verdict whose title changes counts as a new row.
QString StatisticsPanel::itemPath(const QTreeWidgetItem *item) const
{
    QString path;
    for (; item; item = item->parent())
        path.prepend(item->text(0) + QLatin1Char('/'));
    return path;
}

void StatisticsPanel::showStatistics(const QString &caption, const QString &range, const QList<Channel> &channels,
                                     const QStringList &gaps, const QList<Verdict> &verdicts)
{
    captionLabel->setText(caption);
    rangeLabel->setText(range);
    gapsLabel->setText(gaps.join(QLatin1Char('\n')));
    gapsLabel->setVisible(!gaps.isEmpty());

    // A refresh (every live sample) keeps what the reader opened or closed and where they were.
    QSet<QString> collapsed;
    QSet<QString> expanded;
    // Must run before the tree is cleared. Both sets are needed because the defaults differ by
    // level: a top row is open unless found in collapsed, a deeper one closed unless found in
    // expanded.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->childCount() > 0)
            ((*it)->isExpanded() ? expanded : collapsed).insert(itemPath(*it));
    }
    const int scrolled = tree->verticalScrollBar()->value();

    tree->clear();
    // Clearing the tree deleted this row. A pointer left behind would be deleted a second time by
    // showRecord.
    recordItem = nullptr;
    // The verdicts come first: they are what a reader signing off looks for.
    for (int p = 0; p < verdicts.size(); ++p) {
        const Verdict &verdict = verdicts.at(p);
        auto *top = new QTreeWidgetItem(tree, {verdict.title});
        top->setFirstColumnSpanned(true);
        QFont font = top->font(0);
        font.setBold(true);
        top->setFont(0, font);
        top->setForeground(0, verdict.pass ? PassColor : FailColor);
        for (int r = 0; r < verdict.rules.size(); ++r) {
            auto *item = new QTreeWidgetItem(top, {verdict.rules.at(r)});
            item->setFirstColumnSpanned(true);
            // value() yields false past the end, so a rule without an entry counts as kept.
            const bool breached = verdict.breached.value(r);
            item->setForeground(0, breached ? FailColor : PassColor);
            item->setToolTip(0, breached ? verdict.rules.at(r) + QLatin1Char('\n')
                                               + tr("Click to show where it was first breached.")
                                         : verdict.rules.at(r));
            if (breached) {
                // Only a breached rule gets the roles, so a click on a kept one does nothing.
                item->setData(0, ProfileRole, p);
                item->setData(0, RuleRole, r);
            }
        }
    }
    // Channel c now sits at top-level row verdictRows + c: with two verdicts, channel 0 is row 2.
    verdictRows = int(verdicts.size());
    for (int c = 0; c < channels.size(); ++c) {
        const Channel &channel = channels.at(c);
        auto *top = new QTreeWidgetItem(tree, {channel.title});
        top->setFirstColumnSpanned(true);
        QFont font = top->font(0);
        font.setBold(true);
        top->setFont(0, font);
        for (const StatisticsLine &line : channel.lines) {
            auto *item = new QTreeWidgetItem(top, {line.label, line.value});
            item->setToolTip(1, line.value);
            // A negative index means the line points to no excursion. Otherwise the line itself
            // becomes clickable, and the plain tip set before is replaced.
            if (line.excursion >= 0)
                markExcursion(item, c, line.excursion);
            // excursionItem finds the list by this same untranslated label, so the two must change
            // together.
            if (line.label != QLatin1String("excursions"))
                continue;
            for (int e = 0; e < channel.excursions.size(); ++e) {
                // Numbers 4 and 5 with 9 in all give "4 of 9" and "5 of 9"; without numbers the
                // list counts 1, 2 and so on. The row's role holds e either way.
                const int number = channel.excursionNumbers.value(e, e + 1);
                const QString label = channel.excursionsInAll > 0
                                          ? tr("%1 of %2").arg(number).arg(channel.excursionsInAll)
                                          : QString::number(number);
                auto *listed = new QTreeWidgetItem(item, {label, channel.excursions.at(e)});
                markExcursion(listed, c, e);
            }
            // This row gets no excursion role, so clicking it does nothing.
            if (channel.moreExcursions > 0)
                new QTreeWidgetItem(item, {QString(), tr("… and %1 more").arg(channel.moreExcursions)});
        }
    }
    // Added before the open states are restored, so that a record the reader closed stays closed
    // although addRecordRows opens it.
    addRecordRows();
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->childCount() == 0)
            continue;
        const QString path = itemPath(*it);
        // Channels open, the excursion lists closed, until the reader says otherwise.
        const bool open = !(*it)->parent() ? !collapsed.contains(path) : expanded.contains(path);
        (*it)->setExpanded(open);
    }
    // Comes after the expansions, since these decide how many rows there are to scroll through.
    tree->verticalScrollBar()->setValue(scrolled);
}

// Appends the record as the last top-level row. Both callers first see to it that no earlier
// record row is left; with an empty record, none is added and recordItem stays null.
void StatisticsPanel::addRecordRows()
{
    if (record.isEmpty())
        return;
    auto *top = recordItem = new QTreeWidgetItem(tree, {tr("record of review")});
    top->setFirstColumnSpanned(true);
    QFont font = top->font(0);
    font.setBold(true);
    top->setFont(0, font);
    for (int i = 0; i < record.size(); ++i) {
        auto *item = new QTreeWidgetItem(top, {printableText(record.at(i))});
        item->setFirstColumnSpanned(true);
        item->setToolTip(0, item->text(0));
        // A list shorter than the record leaves the remaining lines in their normal colour.
        if (recordAlarming.value(i))
            item->setForeground(0, FailColor);
    }
    top->setExpanded(true);
}

void StatisticsPanel::showRecord(const QStringList &lines, const QList<bool> &alarming)
{
    // An unchanged record keeps its row, and with it whether the reader has closed it.
    if (lines == record && alarming == recordAlarming)
        return;
    record = lines;
    recordAlarming = alarming;
    // Replaced without touching the statistics above them.
    delete recordItem;
    // Deleting an item also takes it out of its tree. The pointer is reset because addRecordRows
    // returns early when the new record is empty.
    recordItem = nullptr;
    addRecordRows();
}

void StatisticsPanel::setSigningAvailable(bool available)
{
    signingButton->setVisible(available);
}

QMenu *StatisticsPanel::excursionMenu(QTreeWidgetItem *item)
{
    // isHidden() asks only whether the button itself was hidden. isVisible() would also be false
    // while the whole panel is not on screen.
    if (!item || !item->data(0, ExcursionRole).isValid() || signingButton->isHidden())
        return nullptr;
    const int channel = item->data(0, ChannelRole).toInt();
    const int excursion = item->data(0, ExcursionRole).toInt();
    auto *menu = new QMenu(this);
    QAction *acknowledge = menu->addAction(tr("Acknowledge…"));
    acknowledge->setObjectName(QStringLiteral("acknowledgeExcursion"));
    // The indices are captured rather than the item, which a refresh may delete while the menu is
    // open.
    connect(acknowledge, &QAction::triggered, this,
            [this, channel, excursion] { emit acknowledgeWanted(channel, excursion); });
    return menu;
}

QString StatisticsPanel::caption() const
{
    return captionLabel->text();
}

QString StatisticsPanel::range() const
{
    return rangeLabel->text();
}

QStringList StatisticsPanel::gaps() const
{
    // Splitting an empty text would give a list of one empty line instead of none.
    return gapsLabel->text().isEmpty() ? QStringList() : gapsLabel->text().split(QLatin1Char('\n'));
}

// Walks closed branches as well, so the result does not depend on what is expanded. Each level
// indents by two spaces, which puts a listed excursion four in.
QStringList StatisticsPanel::shownLines() const
{
    QStringList lines;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        int depth = 0;
        for (const QTreeWidgetItem *p = (*it)->parent(); p; p = p->parent())
            ++depth;
        const QString indent(2 * depth, QLatin1Char(' '));
        lines << ((*it)->text(1).isEmpty() ? indent + (*it)->text(0)
                                           : indent + (*it)->text(0) + QStringLiteral(": ") + (*it)->text(1));
    }
    return lines;
}

QVector<Profile> StatisticsPanel::chosenProfiles() const
{
    QVector<Profile> chosen;
    for (const QAction *action : builtInActions) {
        if (action->isChecked()) {
            // A name that no longer yields a built-in profile is skipped.
            if (const std::optional<Profile> profile = builtInProfile(action->data().toString()))
                chosen << *profile;
        }
    }
    for (const FileProfile &file : fileProfiles) {
        if (file.action->isChecked())
            chosen << file.profile;
    }
    return chosen;
}

void StatisticsPanel::chooseBuiltIn(const QString &name, bool chosen)
{
    for (QAction *action : builtInActions) {
        if (action->data().toString() == name)
            action->setChecked(chosen);
    }
}

void StatisticsPanel::addFileProfiles(const QString &fileName, const QVector<Profile> &profiles)
{
    // Read again, a file's profile replaces what it held before.
    for (const Profile &profile : profiles) {
        // File and name must both match: the same profile name from another file gets an entry of
        // its own. The file name is compared exactly as it was passed in.
        auto same = std::find_if(fileProfiles.begin(), fileProfiles.end(), [&](const FileProfile &known) {
            return known.fileName == fileName && known.profile.name == profile.name;
        });
        if (same == fileProfiles.end()) {
            FileProfile added;
            added.fileName = fileName;
            // Both arguments go into one arg() call, so a "%2" within a profile's name is not
            // taken for a placeholder.
            added.action = new QAction(
                QStringLiteral("%1 (%2)").arg(printableText(profile.name), QFileInfo(fileName).fileName()), this);
            added.action->setCheckable(true);
            connect(added.action, &QAction::toggled, this, &StatisticsPanel::profilesChanged);
            profilesMenu->insertAction(fromFileAction, added.action);
            fileProfiles << added;
            // Appending may move the list's storage, which makes the iterator from the search
            // unusable.
            same = fileProfiles.end() - 1;
        }
        same->profile = profile;
        same->action->setToolTip(printableText(profile.description));
        // Without the blocker each newly checked profile would announce a change of its own. The
        // single signal after the loop also covers a profile that was already checked but got new
        // rules.
        const QSignalBlocker quiet(same->action);
        same->action->setChecked(true);
    }
    if (!profiles.isEmpty())
        emit profilesChanged();
}

QTreeWidgetItem *StatisticsPanel::ruleItem(int profile, int rule) const
{
    // The bound keeps a channel's row from being taken for a verdict. A rule index out of range
    // gives null from child().
    QTreeWidgetItem *top = profile < verdictRows ? tree->topLevelItem(profile) : nullptr;
    return top ? top->child(rule) : nullptr;
}

// Returns an invalid colour when there is no such verdict.
QColor StatisticsPanel::verdictColor(int profile) const
{
    QTreeWidgetItem *top = profile < verdictRows ? tree->topLevelItem(profile) : nullptr;
    return top ? top->foreground(0).color() : QColor();
}

// Finds only listed excursions; one counted merely in the "more" row gives null.
QTreeWidgetItem *StatisticsPanel::excursionItem(int channel, int excursion) const
{
    QTreeWidgetItem *top = tree->topLevelItem(verdictRows + channel);
    if (!top)
        return nullptr;
    for (int i = 0; i < top->childCount(); ++i) {
        QTreeWidgetItem *line = top->child(i);
        if (line->text(0) != QLatin1String("excursions"))
            continue;
        for (int e = 0; e < line->childCount(); ++e) {
            QTreeWidgetItem *item = line->child(e);
            // An invalid role converts to 0, so without the first test the "more" row could pass
            // for excursion 0.
            if (item->data(0, ExcursionRole).isValid() && item->data(0, ExcursionRole).toInt() == excursion)
                return item;
        }
    }
    return nullptr;
}

void StatisticsPanel::itemChosen(QTreeWidgetItem *item)
{
    // The validity test matters here too: a plain row would otherwise report profile 0, rule 0.
    if (item && item->data(0, RuleRole).isValid()) {
        emit ruleClicked(item->data(0, ProfileRole).toInt(), item->data(0, RuleRole).toInt());
        return;
    }
    if (!item || !item->data(0, ExcursionRole).isValid())
        return;
    emit excursionClicked(item->data(0, ChannelRole).toInt(), item->data(0, ExcursionRole).toInt());
}
