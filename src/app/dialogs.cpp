/*
 * Fills a set of replaceable functions with the real Qt dialogs, so that callers depend on the
 * functions and not on the dialog classes. Each one runs its dialog modally and returns once the
 * user has answered. A cancelled file dialog gives an empty name or list, which a caller takes as
 * the end of its action. The file dialogs start in the process's current directory at every call.
 */
#include "app/dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QPrintDialog>

namespace {

QString saveFileWithSuffix(QWidget *parent, const QString &caption, const QString &filter, const QString &suffix)
{
    // The dialog adds the suffix itself, so that its overwrite question names the real file.
    QFileDialog dialog(parent, caption, QDir::currentPath(), filter);
    // Save mode accepts a name that does not exist yet.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                   : QString();
}

} // namespace

Dialogs Dialogs::standard()
{
    Dialogs d;
    d.message = [](QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                   QMessageBox::StandardButtons buttons) {
        QMessageBox box(icon, title, text, buttons, parent);
        return static_cast<QMessageBox::StandardButton>(box.exec());
    };
    d.openFileName = [](QWidget *parent, const QString &caption, const QString &filter) {
        return QFileDialog::getOpenFileName(parent, caption, QDir::currentPath(), filter);
    };
    d.saveFileName = [](QWidget *parent, const QString &caption, const QString &filter) {
        // A typed "july" comes back as "july.csv", while "july.txt" keeps its own suffix.
        return saveFileWithSuffix(parent, caption, filter, QStringLiteral("csv"));
    };
    d.reportFileName = [](QWidget *parent, const QString &caption, const QString &filter) {
        return saveFileWithSuffix(parent, caption, filter, QStringLiteral("pdf"));
    };
    d.openFileNames = [](QWidget *parent, const QString &caption, const QString &filter) {
        return QFileDialog::getOpenFileNames(parent, caption, QDir::currentPath(), filter);
    };
    d.print = [](QWidget *parent, QPrinter &printer) {
        // The user's choices are written into the caller's printer, ready for painting once this
        // returns true.
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    };
    d.passphrase = [](QWidget *parent, const QString &keyPath, QByteArray &passphrase) {
        bool given = false;
        QString typed = QInputDialog::getText(
            parent, QCoreApplication::translate("MainWindow", "Signing key"),
            QCoreApplication::translate("MainWindow", "Passphrase of %1:").arg(QDir::toNativeSeparators(keyPath)),
            QLineEdit::Password, QString(), &given);
        // Converted before the fill below, which leaves only blanks in typed. Cancelling gives
        // empty bytes too, so only the result tells it from an empty passphrase confirmed with OK.
        passphrase = typed.toUtf8();
        typed.fill(QLatin1Char(' '));
        return given;
    };
    d.exec = [](QDialog &dialog) { return dialog.exec(); };
    return d;
}
