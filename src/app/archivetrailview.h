#pragma once

#include <QWidget>

#include <optional>

#include "archive/archivetypes.h"

class ArchiveLink;
class AuditTrailModel;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;

// The audit trail of the logger selected in the archive's window, and "Verify", which recomputes
// the trail's chain and that logger's sealed samples. Both are jobs of the archive link: the view
// only shows what comes back. The trail is a model shown by one table view, so that a trail of any
// length costs no widget per event.
class ArchiveTrailView : public QWidget
{
    Q_OBJECT

public:
    explicit ArchiveTrailView(ArchiveLink &link, QWidget *parent = nullptr);

    // The logger whose trail is shown; none: nothing is. A verification shown before is cleared.
    void showLogger(const std::optional<ArchivedLogger> &logger);

private:
    void showTrail(const ArchiveList<AuditEvent> &trail);
    void verify();
    void showVerification(const ArchiveVerification &verification);
    void setResult(const QString &text, bool failure);

    ArchiveLink &link;
    std::optional<ArchivedLogger> logger;
    // Count the trail's readings and the loggers shown, so that a late answer is dropped.
    int asked = 0;
    int shownLoggers = 0;
    bool verifying = false;
    AuditTrailModel *model;
    QTableView *view;
    QLabel *status;
    QPushButton *verifyButton;
    QPlainTextEdit *result;
};
