#pragma once

#include <QDialog>
#include <QVector>

#include <optional>
#include <utility>

#include "app/archivecomparison.h"
#include "app/dialogs.h"
#include "archive/archivetypes.h"

class ArchiveLink;
class ArchiveTrailView;
class QComboBox;
class QDateTimeEdit;
class QSpinBox;
class QLabel;
class QPushButton;
class QTableWidget;

// The archive's window: the archived loggers, a time range of the one selected, "Show" and
// "Import files…", and the selected logger's audit trail with its verification. Every query and
// import runs as a job of the archive link; the dialog only shows what comes back. It is accepted
// once "Show" has the range, which takeRange() then gives, or once "Compare" has the ranges of the
// loggers chosen, which takeComparison() gives.
class ArchiveDialog : public QDialog
{
    Q_OBJECT

public:
    ArchiveDialog(ArchiveLink &link, Dialogs &dialogs, QWidget *parent = nullptr);

    // Asks the archive for its loggers again.
    void refresh();
    ArchivedRange takeRange() { return std::move(range); }
    // Set when "Compare" was what closed the dialog.
    std::optional<ComparedRanges> takeComparison() { return std::exchange(compared, std::nullopt); }

private:
    void showLoggers(const ArchiveList<ArchivedLogger> &list);
    void selectLogger();
    void showRange();
    void updateButtons();
    // The rows chosen, in the table's order.
    QList<int> chosenRows() const;
    RangeQuery rangeQuery(int row) const;
    void compareLoggers();
    // Runs read as a job of the archive link (reading tells so meanwhile), then keeps its result in
    // kept and accepts; shows its failure instead, or nothing when holdsNothing says it is empty.
    template<typename Result, typename Read, typename Empty, typename Kept>
    void readAndAccept(const char *reading, Read read, Empty holdsNothing, const char *nothing,
                       Kept ArchiveDialog::*kept);
    void importFiles();
    void setStatus(const QString &text, bool failure);
    void setBusy(bool busy);

    ArchiveLink &link;
    Dialogs &dialogs;
    QVector<ArchivedLogger> loggers;
    ArchivedRange range;
    QTableWidget *table;
    ArchiveTrailView *trail;
    QDateTimeEdit *from;
    QDateTimeEdit *to;
    QPushButton *showButton;
    QPushButton *importButton;
    QLabel *status;
    // Comparing: the channel drawn, and the current logger's other period ("Shift by").
    QPushButton *compareButton;
    QComboBox *channelBox;
    QSpinBox *offsetAmount;
    QComboBox *offsetUnit;
    std::optional<ComparedRanges> compared;
};
