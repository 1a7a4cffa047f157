/*
 * Turns one logger's audit events into table rows on the archive link's thread, and shows them and
 * the outcome of a verification on the GUI thread. showLogger() posts a reading job whose result
 * replaces the model's rows; verify() posts a job whose result fills the text box under the table.
 * Each job carries the value a counter had when it was posted, and its result is dropped when the
 * view is gone or that counter has moved on. The rows are formatted in full by the job, so the
 * model parses nothing while the table is painted.
 */
#include "app/archivetrailview.h"

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <memory>

#include "app/archivelink.h"
#include "data/recordingsummary.h"

namespace {

QString text(const char *source)
{
    return QCoreApplication::translate("MainWindow", source);
}

// A summary line longer than this says the rest in its tool tip.
constexpr int SummaryLength = 160;
// A digest is named by its start, as version control names a commit.
constexpr int DigestShown = 12;

// A string of exactly 64 lowercase hex digits is taken for a digest and cut to its first 12 with
// an ellipsis; other strings come back whole. Null and undefined give an empty string. Numbers get
// 15 significant digits, so 21.3 reads "21.3" and not the binary rounding behind it.
QString shownValue(const QJsonValue &value)
{
    if (value.isString()) {
        const QString string = value.toString();
        static const QRegularExpression digest(QStringLiteral("^[0-9a-f]{64}$"));
        return digest.match(string).hasMatch() ? string.left(DigestShown) + QStringLiteral("…") : string;
    }
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    if (value.isBool())
        return value.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    return QString();
}

// An event's details in a line: the download it made and what it added, or what a person said
// (meaning, name, comment), first, then whatever else it holds. The logger is the one selected, and
// the seals are for verification, not for reading.
QString detailsSummary(QJsonObject details)
{
    // The object is this function's own copy: each field is taken out once it is told, so that the
    // loop near the end finds just what is left.
    for (const char *hidden : {"seals", "logger", "logger_id", "site", "model"})
        details.remove(QLatin1String(hidden));
    QStringList parts;
    if (details.contains(QLatin1String("download"))) {
        QString made = text("download #%1").arg(details.take(QLatin1String("download")).toInteger());
        // A source without a download is not taken here and so comes out as "source: …" among the
        // rest.
        if (details.contains(QLatin1String("source")))
            made += QStringLiteral(" (%1)").arg(details.take(QLatin1String("source")).toString());
        parts << made;
    }
    if (details.contains(QLatin1String("file")))
        parts << QFileInfo(details.take(QLatin1String("file")).toString()).fileName();
    if (details.contains(QLatin1String("added"))) {
        // take() of an absent key gives an undefined value, which toInteger() reads as 0: an event
        // with nothing but "added": 12 reads "12 added, 0 filled, 0 already there, 0 conflicting".
        parts << text("%1 added, %2 filled, %3 already there, %4 conflicting")
                     .arg(details.take(QLatin1String("added")).toInteger())
                     .arg(details.take(QLatin1String("filled")).toInteger())
                     .arg(details.take(QLatin1String("duplicates")).toInteger())
                     .arg(details.take(QLatin1String("conflicts")).toInteger());
    }
    for (const char *said : {"meaning", "name", "comment"}) {
        if (details.contains(QLatin1String(said)))
            parts << QLatin1String(said) + QStringLiteral(": ") + shownValue(details.take(QLatin1String(said)));
    }
    // What is left comes in the order of its keys, since a QJsonObject keeps them sorted; nulls
    // are skipped.
    for (auto it = details.constBegin(); it != details.constEnd(); ++it) {
        if (!it.value().isNull())
            parts << it.key() + QStringLiteral(": ") + shownValue(it.value());
    }
    QString line = printableText(parts.join(QStringLiteral(", ")));
    // The cut comes after printableText(), so the limit counts characters as they are shown: 159
    // of them and the ellipsis make 160.
    if (line.size() > SummaryLength)
        line = line.left(SummaryLength - 1) + QStringLiteral("…");
    return line;
}

// Whether the event is one of this logger's: it names the logger, and its site and model when it
// names them.
// "2026-03-02T10:00:00+01:00" as "2026-03-02 10:00:00 +01:00"; UTC's "Z" as "+00:00".
QString shownLocalTime(const QString &iso)
{
    // Date, "T" and time take 19 characters and the offset is what follows them; a shorter text is
    // no such time and is shown as it came.
    if (iso.size() < 19)
        return iso;
    const QString offset = iso.mid(19);
    return QString(iso.left(19)).replace(QLatin1Char('T'), QLatin1Char(' ')) + QLatin1Char(' ')
           + (offset == QLatin1String("Z") ? QStringLiteral("+00:00") : offset);
}

// An event that names no logger belongs to none and is not shown. A site or model the event leaves
// out counts as a match, so an event with just a logger's name appears in the trail of each logger
// of that name, whatever its site.
bool isOf(const QJsonObject &details, const ArchivedLogger &logger)
{
    const QJsonValue name = details.value(QLatin1String("logger"));
    const QJsonValue site = details.value(QLatin1String("site"));
    const QJsonValue model = details.value(QLatin1String("model"));
    return name.isString() && name.toString() == logger.name && (site.isUndefined() || site.toString() == logger.site)
           && (model.isUndefined() || model.toInt() == logger.model);
}

} // namespace

// The events of one logger, a row each.
class AuditTrailModel : public QAbstractTableModel
{
public:
    struct Row
    {
        qint64 sequence = 0;
        QString localTime;
        QString utcTime;
        QString account;
        QString kind;
        QString summary;
        QString details; // the whole, for the tool tip
    };
    // Columns stands last and so counts the ones before it, which columnCount() relies on. A new
    // column goes before it and needs its case in both data() and headerData().
    enum Column { Sequence, Time, Account, Kind, Details, Columns };

    using QAbstractTableModel::QAbstractTableModel;

    void setRows(QVector<Row> rows)
    {
        // The reset tells the view that its indexes are void; rows swapped without it would leave
        // the view working with the old count.
        beginResetModel();
        shown = std::move(rows);
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // A table's cells have no children, so a valid parent must get 0 here and in
        // columnCount().
        return parent.isValid() ? 0 : int(shown.size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : Columns; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= shown.size())
            return QVariant();
        const Row &row = shown.at(index.row());
        if (role == Qt::TextAlignmentRole && index.column() == Sequence)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        // Tool tips carry what the cell leaves out: the UTC time behind the local one, and the
        // details that the summary hides or cuts.
        if (role == Qt::ToolTipRole) {
            if (index.column() == Time)
                return text("%1 UTC").arg(row.utcTime);
            if (index.column() == Details)
                return row.details;
            return QVariant();
        }
        if (role != Qt::DisplayRole)
            return QVariant();
        switch (index.column()) {
        case Sequence:
            return row.sequence;
        case Time:
            return row.localTime;
        case Account:
            return row.account;
        case Kind:
            return row.kind;
        case Details:
            return row.summary;
        default:
            return QVariant();
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QVariant();
        switch (section) {
        case Sequence:
            return text("#");
        case Time:
            return text("Time");
        case Account:
            return text("Account");
        case Kind:
            return text("Kind");
        case Details:
            return text("Details");
        default:
            return QVariant();
        }
    }

    // Off the GUI thread: the events of the logger, as they are shown.
    static QVector<Row> rowsOf(const QVector<AuditEvent> &trail, const ArchivedLogger &logger)
    {
        QVector<Row> rows;
        for (const AuditEvent &event : trail) {
            // Details that are no JSON object parse to an empty one, which isOf() then turns away.
            const QJsonObject details = QJsonDocument::fromJson(event.details.toUtf8()).object();
            if (!isOf(details, logger))
                continue;
            // The tool tip loses just the seals; the logger, site and model, which the summary
            // hides, stay readable there.
            QJsonObject readable = details;
            readable.remove(QLatin1String("seals"));
            Row row;
            row.sequence = event.sequence;
            row.localTime = shownLocalTime(event.localTime);
            // "2026-03-02T09:00:00Z" becomes "2026-03-02 09:00:00"; the tool tip adds "UTC"
            // itself.
            row.utcTime = QString(event.utcTime).replace(QLatin1Char('T'), QLatin1Char(' ')).remove(QLatin1Char('Z'));
            // Reads "operator@workstation", followed by " as " and the database role when the
            // event has one.
            row.account =
                printableText(event.userName + QLatin1Char('@') + event.hostName
                              + (event.databaseRole.isEmpty() ? QString() : text(" as %1").arg(event.databaseRole)));
            row.kind = printableText(event.kind);
            row.summary = detailsSummary(details);
            // JSON escapes every control character of its strings.
            row.details = QString::fromUtf8(QJsonDocument(readable).toJson(QJsonDocument::Indented)).trimmed();
            rows.append(row);
        }
        return rows;
    }

private:
    QVector<Row> shown;
};

ArchiveTrailView::ArchiveTrailView(ArchiveLink &link, QWidget *parent) : QWidget(parent), link(link)
{
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("archiveTrailStatus"));
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    model = new AuditTrailModel(this);
    view = new QTableView(this);
    view->setObjectName(QStringLiteral("archiveTrail"));
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setWordWrap(false);
    view->verticalHeader()->hide();
    // Rows of one height and columns sized once: nothing is measured per event, however long the trail.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    const QFontMetrics metrics = view->fontMetrics();
    // Sizes a column by a sample text in the view's font plus margins, so the width does not
    // depend on the rows that come later.
    const auto fit = [&](int column, const char *widest) {
        view->setColumnWidth(column, metrics.horizontalAdvance(QString::fromUtf8(widest))
                                         + 2 * metrics.averageCharWidth()
                                         + 2 * view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin));
    };
    fit(AuditTrailModel::Sequence, "000000");
    fit(AuditTrailModel::Time, "0000-00-00 00:00:00 +00:00");
    fit(AuditTrailModel::Account, "operator@workstation");
    fit(AuditTrailModel::Kind, "acknowledgement");
    // Details, the last column, gets no width of its own and takes the room the others leave.
    view->horizontalHeader()->setStretchLastSection(true);

    verifyButton = new QPushButton(text("Verify"), this);
    verifyButton->setObjectName(QStringLiteral("archiveVerifyButton"));
    verifyButton->setToolTip(text("Verify!\nRecomputes the audit trail's chain and the digest of every sample of "
                                  "this logger that its events sealed."));
    // Stays off until showLogger() has had an answer for a chosen logger, be it a trail or an
    // error.
    verifyButton->setEnabled(false);
    connect(verifyButton, &QPushButton::clicked, this, &ArchiveTrailView::verify);

    result = new QPlainTextEdit(this);
    result->setObjectName(QStringLiteral("archiveVerification"));
    result->setReadOnly(true);
    result->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Room for about five lines; a longer list of breaks scrolls within the box.
    result->setMaximumHeight(5 * metrics.lineSpacing() + 12);
    result->hide();

    auto *verifyRow = new QHBoxLayout;
    verifyRow->addWidget(verifyButton);
    verifyRow->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(status);
    layout->addWidget(view, 1);
    layout->addLayout(verifyRow);
    layout->addWidget(result);
}

// Called again with the logger already shown, it reads the trail anew but leaves the rows and the
// verification in place meanwhile. Another logger, or none, clears both at once, so that nothing
// of the former logger stands under the new one.
void ArchiveTrailView::showLogger(const std::optional<ArchivedLogger> &chosen)
{
    const bool same = chosen && logger && chosen->model == logger->model && chosen->name == logger->name
                      && chosen->site == logger->site;
    if (!same) {
        // Moving this counter on makes a verification still under way drop its answer. That answer
        // would have reset the flag, so it has to be reset here, or verify() would refuse to start
        // again.
        ++shownLoggers;
        verifying = false;
        result->clear();
        result->hide();
    }
    logger = chosen;
    // Counted even when no logger is chosen: a reading under way must not fill the emptied table.
    const int question = ++asked;
    verifyButton->setEnabled(false);
    if (!logger) {
        model->setRows({});
        status->clear();
        return;
    }
    if (!same)
        model->setRows({});
    status->setText(text("Audit trail: reading…"));
    status->setStyleSheet(QString());
    QPointer<ArchiveTrailView> self(this);
    // The job gets its own copy, since the member belongs to the GUI thread and may name another
    // logger by the time the job runs.
    const ArchivedLogger of = *logger;
    link.post(
        [self, question, of](Archive *archive, const QString &error) -> ArchiveLink::Apply {
            auto rows = std::make_shared<QVector<AuditTrailModel::Row>>();
            auto trail = std::make_shared<ArchiveList<AuditEvent>>();
            if (archive)
                *trail = archive->auditTrail();
            else
                trail->error = ArchiveError::other(error);
            if (trail->ok())
                *rows = AuditTrailModel::rowsOf(trail->items, of);
            // From here just the error is needed. The events of all loggers are let go on this
            // thread instead of being held until the result is applied.
            trail->items.clear();
            return [self, question, rows, trail] {
                // The pointer is tested first: the view may have been destroyed while the job
                // waited, and the counter is read through it.
                if (!self || question != self->asked)
                    return;
                // The same logger's trail can be read again during its verification; the button
                // then stays off until that ends.
                self->verifyButton->setEnabled(!self->verifying);
                if (!trail->ok()) {
                    self->status->setText(text("Audit trail not read: %1").arg(trail->error.text()));
                    self->status->setStyleSheet(QStringLiteral("color: red"));
                    return;
                }
                self->model->setRows(std::move(*rows));
                // Counted from the model, as the rows have just been moved out of the shared list.
                self->status->setText(text("Audit trail: %1 events of this logger").arg(self->model->rowCount()));
                self->view->scrollToBottom();
            };
        },
        ArchiveLink::Reads);
}

void ArchiveTrailView::verify()
{
    if (!logger || verifying)
        return;
    verifying = true;
    verifyButton->setEnabled(false);
    setResult(text("Verifying…"), false);
    QPointer<ArchiveTrailView> self(this);
    // Tied to the logger shown and not to the trail's reading: when the same logger is read again,
    // asked moves on but this verification still counts.
    const int question = shownLoggers;
    // Non-null, so that a logger without a name or a site is verified alone.
    const QString name = logger->name + QStringLiteral("");
    const QString site = logger->site + QStringLiteral("");
    link.post(
        [self, question, name, site](Archive *archive, const QString &error) -> ArchiveLink::Apply {
            auto verification = std::make_shared<ArchiveVerification>();
            if (archive)
                *verification = archive->verify(name, site);
            else
                verification->error = ArchiveError::other(error);
            return [self, question, verification] {
                if (!self || question != self->shownLoggers)
                    return;
                // Reached just for the verification of the logger still shown; for a dropped one
                // showLogger() has already reset the flag.
                self->verifying = false;
                self->verifyButton->setEnabled(true);
                self->showVerification(*verification);
            };
        },
        ArchiveLink::Reads);
}

// An error goes before all else, and neither breaks nor counts are shown with it. Breaks are
// listed one to a line, as a failure; the counts appear just when the trail is intact.
void ArchiveTrailView::showVerification(const ArchiveVerification &verification)
{
    if (!verification.ok()) {
        setResult(text("Not verified: %1").arg(verification.error.text()), true);
        return;
    }
    if (!verification.intact()) {
        QStringList lines;
        // Made printable one by one before joining, so the line ends put between them are not
        // touched by it.
        for (const QString &line : verification.breaks)
            lines << printableText(line);
        setResult(lines.join(QLatin1Char('\n')), true);
        return;
    }
    setResult(QStringLiteral("intact: %1 events, %2 samples")
                  .arg(QString::number(verification.events), QString::number(verification.samples)),
              false);
}

void ArchiveTrailView::setResult(const QString &shown, bool failure)
{
    QPalette palette = result->palette();
    // The normal colour comes from the view's palette, because the box's own may still hold the
    // red of an earlier failure.
    palette.setColor(QPalette::Text, failure ? QColor(0xc0, 0x00, 0x00) : QWidget::palette().color(QPalette::Text));
    result->setPalette(palette);
    result->setPlainText(shown);
    result->show();
}
