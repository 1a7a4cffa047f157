// Guidance for the user: no samples lost unasked, no silent button, a logger that cannot be opened
// named, keyboard shortcuts, and live values that fit their fields.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include <QCloseEvent>
#include <QHelpEvent>
#include <QKeySequence>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolTip>

#include "app/livefieldwidth.h"

void MainWindow::setUpUserGuidance()
{
    // The live value fields are fitted whenever they appear, to the font they have then.
    for (QLineEdit *field : {ui->p2_RTTemp, ui->p2_RTHum, ui->p2_RTDew})
        field->installEventFilter(this);
    // Sized by its items from the start, not only once it was first shown.
    ui->loggingStartComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ui->loggingStartComboBox->installEventFilter(this);
    fitStartModeBox();
    // The logger's long model name goes on in a second line rather than widening the pane.
    ui->p2_label_01->setWordWrap(true);
    keepConfigPaneRowsWhole();
    setUpShortcuts();
    // Tool tips that tell the current state are composed when shown; the widgets keep their own texts.
    const QList<QWidget *> explained{ui->p2_connectDisplay, ui->p2_SaveButton, ui->p2_OpenButton,
                                     ui->readDevicePushButton};
    for (QWidget *widget : explained)
        widget->installEventFilter(this);
}

void MainWindow::fitLiveValueField(QLineEdit *field)
{
    // The designed 55 pixels stay where they are enough; the text is never scrolled.
    constexpr int designedWidth = 55;
    const int needed = liveFieldWidth(*field);
    field->setMinimumWidth(needed);
    field->setMaximumWidth(qMax(needed, designedWidth));
}

void MainWindow::fitStartModeBox()
{
    // The designed 140 pixels, or what the longest start mode needs in the font it has.
    constexpr int designedWidth = 140;
    QComboBox *box = ui->loggingStartComboBox;
    box->setFixedWidth(qMax(designedWidth, box->sizeHint().width()));
}

void MainWindow::keepConfigPaneRowsWhole()
{
    connect(ui->configScrollArea->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &MainWindow::fitConfigPaneWidth);
    ui->configScrollArea->widget()->installEventFilter(this);
}

void MainWindow::fitConfigPaneWidth()
{
    // The pane keeps its designed width unless a row needs more (the start row in real-time mode
    // does); a scroll bar, when the window is too low, gets room of its own beside the rows.
    constexpr int designedWidth = 400;
    QScrollArea *scroll = ui->configScrollArea;
    QScrollBar *bar = scroll->verticalScrollBar();
    const int rows = scroll->widget()->minimumSizeHint().width() + 2 * ui->ConfigFrame->frameWidth();
    const int barWidth = bar->maximum() > 0 ? bar->sizeHint().width() : 0;
    paneLayout->setConfigPaneWidth(qMax(designedWidth, rows) + barWidth, rows + barWidth);
}

namespace {
const QKeySequence SaveKeys(Qt::CTRL | Qt::Key_S);
const QKeySequence OpenKeys(Qt::CTRL | Qt::Key_O);
const QKeySequence ReadKeys(Qt::Key_F5);
} // namespace

void MainWindow::setUpShortcuts()
{
    const auto bind = [this](const QKeySequence &keys, QPushButton *button) {
        auto *shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, button, [this, button] {
            if (ui->stackedWidget->currentIndex() == 1 && button->isEnabled())
                button->click();
        });
    };
    bind(SaveKeys, ui->p2_SaveButton);
    bind(OpenKeys, ui->p2_OpenButton);
    bind(ReadKeys, ui->readDevicePushButton);
}

QString MainWindow::shownToolTip(QWidget *widget) const
{
    const QString own = widget->toolTip();
    const auto withKeys = [&own](const QKeySequence &keys) {
        return own + QStringLiteral(" (") + keys.toString(QKeySequence::NativeText) + QLatin1Char(')');
    };
    if (widget == ui->p2_SaveButton)
        return withKeys(SaveKeys);
    if (widget == ui->p2_OpenButton)
        return withKeys(OpenKeys);
    if (widget == ui->readDevicePushButton)
        return withKeys(ReadKeys);
    if (widget == ui->p2_connectDisplay && !connected) {
        QString text = own + QStringLiteral("\n\n") + tr("No logger connected");
        for (const QString &node : permissionWarner.deniedNodes())
            text += QLatin1Char('\n')
                    + tr("%1 cannot be opened (permission denied): install the udev rule 69-datalogger.rules "
                         "(see README) and replug the logger.")
                          .arg(node);
        return text;
    }
    return own;
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == ui->configScrollArea->widget() && type == QEvent::LayoutRequest)
        fitConfigPaneWidth();
    if (watched == ui->loggingStartComboBox
        && (type == QEvent::Show || type == QEvent::FontChange || type == QEvent::StyleChange))
        fitStartModeBox();
    if (watched == ui->p2_RTTemp || watched == ui->p2_RTHum || watched == ui->p2_RTDew) {
        if (type == QEvent::Show || type == QEvent::FontChange || type == QEvent::StyleChange)
            fitLiveValueField(static_cast<QLineEdit *>(watched));
        return QMainWindow::eventFilter(watched, event);
    }
    if (event->type() == QEvent::ToolTip && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), shownToolTip(widget), widget);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::tellNoLoggerConnected(QWidget *button)
{
    QToolTip::showText(button->mapToGlobal(QPoint(0, button->height())), tr("No logger connected"), button);
}

void MainWindow::reportInaccessibleLoggers()
{
    if (permissionWarner.warnAboutNewNodes() == 0)
        return;
    dialogs.message(this, QMessageBox::Information, tr("Tervolan Logger"),
                    tr("A logger is plugged in, but %1 cannot be opened (permission denied).\n\n"
                       "Install the udev rule 69-datalogger.rules (see README) and replug the logger.")
                        .arg(permissionWarner.newlyDeniedNodes().join(QStringLiteral(", "))),
                    QMessageBox::Ok);
}

bool MainWindow::hasUnsavedData() const
{
    return !loggedData.isEmpty() && loggedData.revision() != savedDataRevision;
}

void MainWindow::markDataSaved()
{
    savedDataRevision = loggedData.revision();
    updateWindowTitle();
}

bool MainWindow::offerToSaveUnsavedData()
{
    if (!hasUnsavedData())
        return true;
    const QMessageBox::StandardButton answer = dialogs.message(
        this, QMessageBox::Question, tr("Unsaved Data"), tr("The logged data have not been saved. Save them first?"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    // Escape and the window's close button answer Cancel.
    if (answer == QMessageBox::Cancel)
        return false;
    if (answer != QMessageBox::Save)
        return true;
    on_p2_SaveButton_clicked();
    // A cancelled file dialog or a failed write keeps the data: nothing may be lost then.
    return !hasUnsavedData();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (offerToSaveUnsavedData()) {
        flushLiveSamples();
        event->accept();
    } else {
        event->ignore();
    }
}
