#pragma once

#include <QDialog>
#include <QString>

#include <memory>

#include "view/reportsigning.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
struct Dialogs;

// Asked before a PDF report is written: whether to sign it, and with which key and certificate.
// The choice is remembered in the settings by the files' paths alone; the key stays in its file.
class ReportSigningDialog : public QDialog
{
public:
    ReportSigningDialog(const Dialogs &dialogs, QWidget *parent);

    void setChoice(bool sign, const QString &keyPath, const QString &certificatePath);
    bool signing() const;
    QString keyPath() const;
    QString certificatePath() const;

private:
    void updateButtons();

    const Dialogs &dialogs;
    QCheckBox *signBox = nullptr;
    QLineEdit *keyEdit = nullptr;
    QLineEdit *certificateEdit = nullptr;
    QPushButton *okButton = nullptr;
};

// The dialog through `dialogs`, with the choice last made; then the signer, its key's passphrase
// asked for through `dialogs` when the key has one and forgotten after. True with a null signer
// when the report is not to be signed; false when it is not to be written, with *error set when
// the key or certificate could not be used (empty when the user cancelled).
bool chooseReportSigner(const Dialogs &dialogs, QWidget *parent, std::shared_ptr<const ReportSigning::Signer> &signer,
                        QString *error);
