/*
 * Lists the archived loggers in a table and lets the user read one over a time range, compare
 * several, or import files. Selecting rows sets the range fields, the trail and which buttons are
 * enabled. Work on the archive is posted to the link as a job that returns a second function,
 * which puts the outcome into the widgets if the dialog still exists. A reading job that finds
 * samples stores them in a member and accepts the dialog, while an import leaves it open and
 * refreshes the table.
 */
#include "app/archivedialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "app/archivelink.h"
#include "app/archivenotice.h"
#include "app/archivetrailview.h"
#include "data/datafile.h"

namespace {

// Looks strings up under the "MainWindow" context, where tr() would use the dialog's own class
// name; translations of this dialog's texts must be filed there.
QString text(const char *source)
{
    return QCoreApplication::translate("MainWindow", source);
}

const QString ShownTime = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// The model as the data file's type line names it ("PX-REC-Q1.0TH"), after its code.
QString modelText(int model)
{
    // The name is the third word of the type line. Model 0, or a line with fewer than three words,
    // shows the bare number.
    const QStringList words = dataFileTypeLine(model).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words.size() >= 3 && model != 0 ? QStringLiteral("%1 (%2)").arg(model).arg(words.at(2))
                                           : QString::number(model);
}

QTableWidgetItem *cell(const QString &shown, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *item = new QTableWidgetItem(shown);
    // Without ItemIsEditable, so a double click does not open an editor on the archive's values.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setTextAlignment(alignment);
    return item;
}

QTableWidgetItem *countCell(qint64 count)
{
    return cell(groupedNumber(count), Qt::AlignRight | Qt::AlignVCenter);
}

// Names a logger both in the table and as a compared curve, so that the two read alike: "Cellar"
// at site "North" gives "Cellar (North)".
QString loggerText(const ArchivedLogger &logger)
{
    return logger.site.isEmpty() ? logger.name : QStringLiteral("%1 (%2)").arg(logger.name, logger.site);
}

// "Shift by" counts in these units.
constexpr qint64 OffsetUnits[] = {86400, 3600, 60};

} // namespace

ArchiveDialog::ArchiveDialog(ArchiveLink &link, Dialogs &dialogs, QWidget *parent)
    : QDialog(parent), link(link), dialogs(dialogs)
{
    setObjectName(QStringLiteral("archiveDialog"));
    setWindowTitle(text("Archive – %1").arg(link.location().displayName()));

    table = new QTableWidget(0, 7, this);
    table->setObjectName(QStringLiteral("archiveLoggers"));
    // showLoggers() fills the columns by number, so this order and its indices must be changed
    // together.
    table->setHorizontalHeaderLabels({text("Model"), text("Name"), text("First"), text("Last"), text("Samples"),
                                      text("Downloads"), text("Conflicts")});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows for "Compare"; "Show" takes one.
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    // The slot uses the range fields, the trail and the buttons, which are made further down. The
    // table has no rows until showLoggers() runs, so the signal does not come before they exist.
    connect(table, &QTableWidget::itemSelectionChanged, this, &ArchiveDialog::selectLogger);

    const auto timeEdit = [this](const char *name) {
        auto *edit = new QDateTimeEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        // Archived times are the logger's wall clock, held in UTC: shown by their fields as they are.
        edit->setTimeSpec(Qt::UTC);
        edit->setDisplayFormat(ShownTime);
        edit->setCalendarPopup(true);
        return edit;
    };
    from = timeEdit("archiveFrom");
    to = timeEdit("archiveTo");
    auto *rangeRow = new QHBoxLayout;
    rangeRow->addWidget(new QLabel(text("From"), this));
    rangeRow->addWidget(from);
    rangeRow->addWidget(new QLabel(text("to"), this));
    rangeRow->addWidget(to);
    rangeRow->addStretch();

    channelBox = new QComboBox(this);
    channelBox->setObjectName(QStringLiteral("archiveCompareChannel"));
    // In the order of ComparedChannel.
    channelBox->addItems({text("Temperature"), text("Humidity"), text("Dew point")});
    channelBox->setToolTip(text("Compare!\nThe channel the chosen loggers are drawn by, one curve each."));
    offsetAmount = new QSpinBox(this);
    offsetAmount->setObjectName(QStringLiteral("archiveShiftBy"));
    // A negative amount looks back in time, a positive one forward, and 0 means that no second
    // period is asked for.
    offsetAmount->setRange(-9999, 9999);
    offsetAmount->setValue(0);
    offsetAmount->setToolTip(
        text("Shift by!\nThe current logger (the one clicked last) once more, over the range "
             "moved by this much and drawn beside it: -7 d puts its week before beside this one."));
    offsetUnit = new QComboBox(this);
    offsetUnit->setObjectName(QStringLiteral("archiveShiftUnit"));
    // In the order of OffsetUnits.
    offsetUnit->addItems({text("d"), text("h"), text("min")});
    auto *compareRow = new QHBoxLayout;
    compareRow->addWidget(new QLabel(text("Compare"), this));
    compareRow->addWidget(channelBox);
    compareRow->addWidget(new QLabel(text("Shift by"), this));
    compareRow->addWidget(offsetAmount);
    compareRow->addWidget(offsetUnit);
    compareRow->addStretch();

    status = new QLabel(this);
    status->setObjectName(QStringLiteral("archiveStatus"));
    status->setWordWrap(true);
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // Buttons of ActionRole neither accept nor reject the dialog by themselves: Close rejects it,
    // and accept() is called only by readAndAccept() once a result is there.
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    showButton = buttons->addButton(text("Show"), QDialogButtonBox::ActionRole);
    showButton->setObjectName(QStringLiteral("archiveShowButton"));
    importButton = buttons->addButton(text("Import files…"), QDialogButtonBox::ActionRole);
    importButton->setObjectName(QStringLiteral("archiveImportButton"));
    compareButton = buttons->addButton(text("Compare"), QDialogButtonBox::ActionRole);
    compareButton->setObjectName(QStringLiteral("archiveCompareButton"));
    compareButton->setToolTip(text("Compare!\nThe loggers chosen (Ctrl or Shift and click) on one chart over the "
                                   "range, with their statistics side by side."));
    connect(compareButton, &QPushButton::clicked, this, &ArchiveDialog::compareLoggers);
    // With a single logger chosen, the amount alone decides whether "Compare" is enabled.
    connect(offsetAmount, &QSpinBox::valueChanged, this, &ArchiveDialog::updateButtons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(showButton, &QPushButton::clicked, this, &ArchiveDialog::showRange);
    connect(importButton, &QPushButton::clicked, this, &ArchiveDialog::importFiles);

    trail = new ArchiveTrailView(link, this);
    trail->setObjectName(QStringLiteral("archiveTrailView"));
    // The loggers above, the selected one's trail below, in proportions the user may change.
    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(table);
    split->addWidget(trail);
    split->setChildrenCollapsible(false);
    split->setSizes({240, 260});

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addLayout(rangeRow);
    layout->addLayout(compareRow);
    layout->addWidget(status);
    layout->addWidget(buttons);
    resize(980, 650);
    showButton->setEnabled(false);
    compareButton->setEnabled(false);
}

void ArchiveDialog::refresh()
{
    // The answer may come after the dialog is gone; the guarded pointer is then null and the
    // answer is dropped.
    QPointer<ArchiveDialog> self(this);
    // No archive yet holds no logger yet; the first import makes it.
    link.post(
        [self](Archive *archive, const QString &error) -> ArchiveLink::Apply {
            // Shared between the job, which fills it, and the returned function, which shows it;
            // the job itself touches no widget.
            auto list = std::make_shared<ArchiveList<ArchivedLogger>>();
            if (archive)
                *list = archive->loggers();
            else
                list->error = ArchiveError::other(error);
            return [self, list] {
                if (self)
                    self->showLoggers(*list);
            };
        },
        ArchiveLink::Reads);
}

void ArchiveDialog::showLoggers(const ArchiveList<ArchivedLogger> &list)
{
    // On failure the rows shown before stay as they are, with the error below them.
    if (!list.ok()) {
        setStatus(list.error.text(), true);
        return;
    }
    // Written only when a notice waits. Otherwise the status is left alone, so the summary set by
    // importFiles() outlasts the refresh it starts, as long as there are loggers to list.
    if (link.hasReopening())
        setStatus(QString(), false);
    // Remembered before the list is replaced, since a refresh can move a logger to another row.
    // Model, name and site together identify it; if it is no longer listed, the first row is
    // selected.
    const ArchivedLogger selected = table->currentRow() >= 0 && table->currentRow() < loggers.size()
                                        ? loggers.at(table->currentRow())
                                        : loggers.value(0);
    loggers = list.items;
    table->setRowCount(int(loggers.size()));
    int row = 0;
    int selectRow = loggers.isEmpty() ? -1 : 0;
    for (const ArchivedLogger &logger : loggers) {
        if (logger.model == selected.model && logger.name == selected.name && logger.site == selected.site)
            selectRow = row;
        table->setItem(row, 0, cell(modelText(logger.model)));
        table->setItem(row, 1, cell(loggerText(logger)));
        table->setItem(row, 2, cell(logger.first.toString(ShownTime)));
        table->setItem(row, 3, cell(logger.last.toString(ShownTime)));
        table->setItem(row, 4, countCell(logger.samples));
        table->setItem(row, 5, countCell(logger.downloads));
        table->setItem(row, 6, countCell(logger.conflicts));
        ++row;
    }
    if (loggers.isEmpty())
        setStatus(text("The archive holds no logger yet."), false);
    if (selectRow >= 0)
        table->selectRow(selectRow);
    // Called directly as well, because selectRow() signals nothing when that row was selected
    // already, and is not called for an empty list. The trail, range and buttons then still follow
    // the new data.
    selectLogger();
}

void ArchiveDialog::selectLogger()
{
    updateButtons();
    // The trail is the current logger's, the one clicked last.
    const int row = table->currentRow();
    const bool current = row >= 0 && row < loggers.size();
    trail->showLogger(current ? std::optional<ArchivedLogger>(loggers.at(row)) : std::nullopt);
    // The whole history of the loggers chosen unless the user narrows it.
    QDateTime first;
    QDateTime last;
    // Takes the earliest first and the latest last time: loggers covering 1 to 10 March and 5 to
    // 20 March give 1 to 20 March. Invalid times are passed over, and if none is valid the fields
    // keep what they show.
    for (int chosen : chosenRows()) {
        const ArchivedLogger &logger = loggers.at(chosen);
        if (logger.first.isValid() && (!first.isValid() || logger.first < first))
            first = logger.first;
        if (logger.last.isValid() && (!last.isValid() || logger.last > last))
            last = logger.last;
    }
    if (first.isValid())
        from->setDateTime(first);
    if (last.isValid())
        to->setDateTime(last);
}

void ArchiveDialog::updateButtons()
{
    const int chosen = int(chosenRows().size());
    // The import button doubles as the busy flag: setBusy() alone switches it, so while a job runs
    // neither a selection nor a new shift can enable the other two.
    const bool idle = importButton->isEnabled();
    showButton->setEnabled(idle && chosen == 1);
    // One logger compares with its own other period.
    compareButton->setEnabled(idle && (chosen >= 2 || (chosen == 1 && offsetAmount->value() != 0)));
}

QList<int> ArchiveDialog::chosenRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : table->selectionModel()->selectedRows()) {
        // showLoggers() replaces the list before it resizes the table, so a selection signal in
        // between can still report a row beyond the new list.
        if (index.row() < loggers.size())
            rows << index.row();
    }
    // The selection model promises no order. Sorted, the rows give the curves in table order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The row must be a valid index into loggers, as those from chosenRows() are. The times come from
// the fields, so every logger of a comparison is asked for the same range.
RangeQuery ArchiveDialog::rangeQuery(int row) const
{
    RangeQuery query;
    query.loggerName = loggers.at(row).name;
    query.model = loggers.at(row).model;
    query.site = loggers.at(row).site;
    query.from = from->dateTime();
    query.to = to->dateTime();
    return query;
}

void ArchiveDialog::showRange()
{
    const QList<int> rows = chosenRows();
    if (rows.size() != 1)
        return;
    const RangeQuery query = rangeQuery(rows.first());
    // Equal times pass: they ask for a single moment.
    if (query.from > query.to) {
        setStatus(text("The range ends before it begins."), true);
        return;
    }
    // Only range is set here. compared stays empty, which is how takeComparison() tells that
    // "Show" closed the dialog.
    readAndAccept<ArchivedRange>(
        "Reading the range…", [query](Archive &archive) { return archive.range(query); },
        [](const ArchivedRange &range) { return range.data.isEmpty(); },
        "The archive holds no sample of this logger in that range.", &ArchiveDialog::range);
}

void ArchiveDialog::compareLoggers()
{
    const QList<int> rows = chosenRows();
    if (rows.isEmpty())
        return;
    CompareRequest request;
    // Entry i belongs to rows[i]; the offsetLogger index below relies on that.
    for (int row : rows)
        request.loggers.append({rangeQuery(row), loggerText(loggers.at(row))});
    if (from->dateTime() > to->dateTime()) {
        setStatus(text("The range ends before it begins."), true);
        return;
    }
    request.channel = ComparedChannel(channelBox->currentIndex());
    // -7 with "d" gives -7 * 86400 = -604800 s. The bound keeps an index of -1, a box with nothing
    // chosen, inside the table.
    request.offsetSeconds = offsetAmount->value() * OffsetUnits[qBound(0, offsetUnit->currentIndex(), 2)];
    if (request.offsetSeconds != 0) {
        // A position among the chosen rows, not a table row: with rows 1, 3 and 4 chosen and row 3
        // current it is 1. If the current row is not among them, the first chosen logger is
        // shifted.
        const int current = int(rows.indexOf(table->currentRow()));
        request.offsetLogger = current >= 0 ? current : 0;
    }
    readAndAccept<ComparedRanges>(
        "Reading the ranges…", [request](Archive &archive) { return readComparison(archive, request); },
        [](const ComparedRanges &ranges) { return ranges.comparison.curves().isEmpty(); },
        "The archive holds no sample of these loggers in that range.", &ArchiveDialog::compared);
}

// The path shared by "Show" and "Compare". The reading and nothing texts are kept as bare pointers
// until the job has answered, so they must be string literals or live as long; read must hold
// copies of what it needs, because it runs later and away from the widgets.
template<typename Result, typename Read, typename Empty, typename Kept>
void ArchiveDialog::readAndAccept(const char *reading, Read read, Empty holdsNothing, const char *nothing,
                                  Kept ArchiveDialog::*kept)
{
    setBusy(true);
    setStatus(text(reading), false);
    QPointer<ArchiveDialog> self(this);
    link.post(
        [self, read, holdsNothing, nothing, kept](Archive *archive, const QString &error) -> ArchiveLink::Apply {
            auto result = std::make_shared<Result>();
            if (archive)
                *result = read(*archive);
            else
                result->error = ArchiveError::other(error);
            return [self, result, holdsNothing, nothing, kept] {
                if (!self)
                    return;
                // Ends the busy state before the outcome is looked at, so that after an error or
                // an empty result the user can change the range and try again.
                self->setBusy(false);
                if (!result->ok()) {
                    self->setStatus(result->error.text(), true);
                    return;
                }
                if (holdsNothing(*result)) {
                    self->setStatus(text(nothing), true);
                    return;
                }
                (*self).*kept = std::move(*result);
                // Comes after the result is stored, since whoever opened the dialog takes it once
                // the dialog is accepted.
                self->accept();
            };
        },
        ArchiveLink::Reads);
}

void ArchiveDialog::importFiles()
{
    const QStringList paths = dialogs.openFileNames(this, text("Import Files"), text("CSV(*.csv *.CSV)"));
    if (paths.isEmpty())
        return;
    setBusy(true);
    setStatus(text("Importing %1 files…").arg(paths.size()), false);
    QPointer<ArchiveDialog> self(this);
    // Not posted as Reads like the dialog's other jobs: an import writes, and may have to create
    // the archive first.
    link.post([self, paths](Archive *archive, const QString &error) -> ArchiveLink::Apply {
        ImportCounts total;
        QStringList failures;
        QStringList cutShort; // imported up to a line that is no sample row
        int imported = 0;
        for (const QString &path : paths) {
            // Without an archive each file would fail for the same reason, so it is told once and
            // the loop ends.
            if (!archive) {
                failures << error;
                break;
            }
            const ImportResult result = archive->importDataFile(path);
            // One file's failure does not stop the others; its text is kept for the summary.
            if (result.ok()) {
                total += result.counts;
                ++imported;
                if (result.fileShortfall.stopped())
                    cutShort << rowsNotReadText(path, result.fileShortfall);
            } else {
                failures << result.error.text();
            }
        }
        return [self, total, failures, cutShort, imported] {
            if (!self)
                return;
            self->setBusy(false);
            // A file cut short counts as imported and is also named below: of three files, one
            // failed and one cut short, the line says 2 of 3 and two more lines follow.
            QString summary = text("Imported %1 of %2 files, %3")
                                  .arg(imported)
                                  .arg(imported + failures.size())
                                  .arg(archivedCountsText(total));
            const QStringList told = failures + cutShort;
            if (!told.isEmpty())
                summary += QLatin1Char('\n') + told.join(QLatin1Char('\n'));
            self->setStatus(summary, !told.isEmpty());
            // The import may have added loggers or changed their counts and times, so the table is
            // read again.
            self->refresh();
        };
    });
}

void ArchiveDialog::setStatus(const QString &shown, bool failure)
{
    // An archive opened anew since the last notice is said before what happened.
    const QString anew = link.takeReopening();
    status->setText(anew.isEmpty() ? shown : shown.isEmpty() ? anew : anew + QLatin1Char(' ') + shown);
    status->setStyleSheet(failure ? QStringLiteral("color: red") : QString());
}

void ArchiveDialog::setBusy(bool busy)
{
    // Must come before updateButtons(), which reads this button's state to decide on the other
    // two.
    importButton->setEnabled(!busy);
    updateButtons();
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}
