#pragma once

#include <QByteArray>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QPrinter;
class QWidget;

// The modal dialogs of the main window pass through here so that tests can answer them.
// The default functions call QMessageBox, QFileDialog and QPrintDialog.
struct Dialogs
{
    std::function<QMessageBox::StandardButton(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                              const QString &text, QMessageBox::StandardButtons buttons)>
        message;
    std::function<QString(QWidget *parent, const QString &caption, const QString &filter)> openFileName;
    std::function<QString(QWidget *parent, const QString &caption, const QString &filter)> saveFileName;
    // Where to write a report: ".pdf" is added to a name typed without a suffix.
    std::function<QString(QWidget *parent, const QString &caption, const QString &filter)> reportFileName;
    std::function<QStringList(QWidget *parent, const QString &caption, const QString &filter)> openFileNames;
    // The system's print dialog for `printer`; true when the user chose to print.
    std::function<bool(QWidget *parent, QPrinter &printer)> print;
    // The passphrase of the signing key at keyPath, typed in a password field and never kept;
    // false when the user gave none.
    std::function<bool(QWidget *parent, const QString &keyPath, QByteArray &passphrase)> passphrase;
    // The window's own dialogs (the archive's), run modally; tests act on the dialog instead.
    std::function<int(QDialog &dialog)> exec;

    static Dialogs standard();
};
