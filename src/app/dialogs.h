#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

// The modal dialogs of the main window pass through here so that tests can answer them.
// The default functions call QMessageBox and QFileDialog.
struct Dialogs
{
    std::function<QMessageBox::StandardButton(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                              const QString &text, QMessageBox::StandardButtons buttons)>
        message;
    std::function<QString(QWidget *parent, const QString &caption, const QString &filter)> openFileName;
    std::function<QString(QWidget *parent, const QString &caption, const QString &filter)> saveFileName;
    // Where to write a report: ".pdf" is added to a name typed without a suffix.
    std::function<QString(QWidget *parent, const QString &caption, const QString &filter)> reportFileName;

    static Dialogs standard();
};
