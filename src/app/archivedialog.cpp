#include "app/archivedialog.h"

#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

#include "app/archivelink.h"
#include "app/archivenotice.h"
#include "app/archivetrailview.h"
#include "data/datafile.h"

namespace {

QString text(const char *source)
{
    return QCoreApplication::translate("MainWindow", source);
}

const QString ShownTime = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// The model as the data file's type line names it ("PX-REC-Q1.0TH"), after its code.
QString modelText(int model)
{
    const QStringList words = dataFileTypeLine(model).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words.size() >= 3 && model != 0 ? QStringLiteral("%1 (%2)").arg(model).arg(words.at(2))
                                           : QString::number(model);
}

QTableWidgetItem *cell(const QString &shown, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *item = new QTableWidgetItem(shown);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setTextAlignment(alignment);
    return item;
}

QTableWidgetItem *countCell(qint64 count)
{
    return cell(groupedNumber(count), Qt::AlignRight | Qt::AlignVCenter);
}

} // namespace

ArchiveDialog::ArchiveDialog(ArchiveLink &link, Dialogs &dialogs, QWidget *parent)
    : QDialog(parent), link(link), dialogs(dialogs)
{
    setObjectName(QStringLiteral("archiveDialog"));
    setWindowTitle(text("Archive – %1").arg(link.location().displayName()));

    table = new QTableWidget(0, 7, this);
    table->setObjectName(QStringLiteral("archiveLoggers"));
    table->setHorizontalHeaderLabels({text("Model"), text("Name"), text("First"), text("Last"), text("Samples"),
                                      text("Downloads"), text("Conflicts")});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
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

    status = new QLabel(this);
    status->setObjectName(QStringLiteral("archiveStatus"));
    status->setWordWrap(true);
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    showButton = buttons->addButton(text("Show"), QDialogButtonBox::ActionRole);
    showButton->setObjectName(QStringLiteral("archiveShowButton"));
    importButton = buttons->addButton(text("Import files…"), QDialogButtonBox::ActionRole);
    importButton->setObjectName(QStringLiteral("archiveImportButton"));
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
    layout->addWidget(status);
    layout->addWidget(buttons);
    resize(980, 620);
    showButton->setEnabled(false);
}

void ArchiveDialog::refresh()
{
    QPointer<ArchiveDialog> self(this);
    // No archive yet holds no logger yet; the first import makes it.
    link.post(
        [self](Archive *archive, const QString &error) -> ArchiveLink::Apply {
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
    if (!list.ok()) {
        setStatus(list.error.text(), true);
        return;
    }
    if (link.hasReopening())
        setStatus(QString(), false);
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
        table->setItem(
            row, 1,
            cell(logger.site.isEmpty() ? logger.name : QStringLiteral("%1 (%2)").arg(logger.name, logger.site)));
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
    selectLogger();
}

void ArchiveDialog::selectLogger()
{
    const int row = table->currentRow();
    const bool chosen = row >= 0 && row < loggers.size();
    showButton->setEnabled(chosen && importButton->isEnabled());
    trail->showLogger(chosen ? std::optional<ArchivedLogger>(loggers.at(row)) : std::nullopt);
    if (!chosen)
        return;
    // The whole history of the logger unless the user narrows it.
    const ArchivedLogger &logger = loggers.at(row);
    if (logger.first.isValid())
        from->setDateTime(logger.first);
    if (logger.last.isValid())
        to->setDateTime(logger.last);
}

void ArchiveDialog::showRange()
{
    const int row = table->currentRow();
    if (row < 0 || row >= loggers.size())
        return;
    RangeQuery query;
    query.loggerName = loggers.at(row).name;
    query.model = loggers.at(row).model;
    query.site = loggers.at(row).site;
    query.from = from->dateTime();
    query.to = to->dateTime();
    if (query.from > query.to) {
        setStatus(text("The range ends before it begins."), true);
        return;
    }
    setBusy(true);
    setStatus(text("Reading the range…"), false);
    QPointer<ArchiveDialog> self(this);
    link.post(
        [self, query](Archive *archive, const QString &error) -> ArchiveLink::Apply {
            auto result = std::make_shared<ArchivedRange>();
            if (archive)
                *result = archive->range(query);
            else
                result->error = ArchiveError::other(error);
            return [self, result] {
                if (!self)
                    return;
                self->setBusy(false);
                if (!result->ok()) {
                    self->setStatus(result->error.text(), true);
                    return;
                }
                if (result->data.isEmpty()) {
                    self->setStatus(text("The archive holds no sample of this logger in that range."), true);
                    return;
                }
                self->range = std::move(*result);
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
    link.post([self, paths](Archive *archive, const QString &error) -> ArchiveLink::Apply {
        ImportCounts total;
        QStringList failures;
        QStringList cutShort; // imported up to a line that is no sample row
        int imported = 0;
        for (const QString &path : paths) {
            if (!archive) {
                failures << error;
                break;
            }
            const ImportResult result = archive->importDataFile(path);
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
            QString summary = text("Imported %1 of %2 files, %3")
                                  .arg(imported)
                                  .arg(imported + failures.size())
                                  .arg(archivedCountsText(total));
            const QStringList told = failures + cutShort;
            if (!told.isEmpty())
                summary += QLatin1Char('\n') + told.join(QLatin1Char('\n'));
            self->setStatus(summary, !told.isEmpty());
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
    importButton->setEnabled(!busy);
    showButton->setEnabled(!busy && table->currentRow() >= 0);
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}
