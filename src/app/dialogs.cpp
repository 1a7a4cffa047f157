#include "dialogs.h"

#include <QDir>
#include <QFileDialog>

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
        return QFileDialog::getSaveFileName(parent, caption, QDir::currentPath(), filter);
    };
    return d;
}
