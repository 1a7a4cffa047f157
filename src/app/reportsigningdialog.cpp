/*
 * Lets the user decide whether a PDF report is signed and turns that decision into a loaded
 * signer. chooseReportSigner fills the dialog from the stored settings, runs it, stores the
 * accepted choice and only then loads the key and certificate. Inside the dialog, the check box
 * and both path fields feed one update step that decides when OK can be pressed. The settings hold
 * the flag and the two paths; the passphrase is asked for through a callback handed to the load.
 */
#include "app/reportsigningdialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include "app/dialogs.h"

namespace {

// Looks texts up in the MainWindow context, for the code here that is no class member and has no
// inherited tr to call.
QString tr(const char *source)
{
    return QCoreApplication::translate("MainWindow", source);
}

// Renaming one of these keys would make a choice already stored under it go unread.
const QString SignSetting = QStringLiteral("report/sign");
const QString KeySetting = QStringLiteral("report/signingKey");
const QString CertificateSetting = QStringLiteral("report/signingCertificate");

// The user's own settings of the window.
std::unique_ptr<QSettings> windowSettings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("datalogger"),
                                       QStringLiteral("datalogger"));
}

} // namespace

ReportSigningDialog::ReportSigningDialog(const Dialogs &dialogs, QWidget *parent) : QDialog(parent), dialogs(dialogs)
{
    setWindowTitle(tr("Report"));
    signBox = new QCheckBox(tr("Sign the PDF with my key and certificate"), this);
    signBox->setObjectName(QStringLiteral("reportSignBox"));
    keyEdit = new QLineEdit(this);
    keyEdit->setObjectName(QStringLiteral("reportSigningKey"));
    certificateEdit = new QLineEdit(this);
    certificateEdit->setObjectName(QStringLiteral("reportSigningCertificate"));
    // Room for about 48 average characters: at 7 pixels each, a field is at least 336 pixels wide.
    for (QLineEdit *edit : {keyEdit, certificateEdit})
        edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 48);
    auto *note =
        new QLabel(tr("The paths are remembered; a key's passphrase is asked for each time and never kept."), this);
    note->setWordWrap(true);
    auto *form = new QFormLayout;
    const auto row = [&](const QString &label, QLineEdit *edit, const QString &caption, const char *name) {
        auto *choose = new QPushButton(tr("Choose…"), this);
        choose->setObjectName(QLatin1String(name));
        // The click comes after the constructor has returned, so the field and caption are
        // captured by value and the member is used, not the parameter. An empty path leaves the
        // field as it was.
        connect(choose, &QPushButton::clicked, this, [this, edit, caption] {
            const QString path =
                this->dialogs.openFileName(this, caption, tr("PEM files (*.pem *.crt *.key);;All files (*)"));
            if (!path.isEmpty())
                edit->setText(path);
        });
        auto *line = new QHBoxLayout;
        line->addWidget(edit, 1);
        line->addWidget(choose);
        form->addRow(label, line);
    };
    row(tr("Private key:"), keyEdit, tr("Signing key"), "reportChooseKey");
    row(tr("Certificate:"), certificateEdit, tr("Signing certificate"), "reportChooseCertificate");
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    okButton = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(signBox);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(buttons);
    // textChanged also fires for setText, so paths from the file chooser and from setChoice update
    // OK just as typing does.
    for (QLineEdit *edit : {keyEdit, certificateEdit})
        connect(edit, &QLineEdit::textChanged, this, [this] { updateButtons(); });
    connect(signBox, &QCheckBox::toggled, this, [this] { updateButtons(); });
    // No signal has fired yet, so the initial state is set here; it needs okButton and both fields
    // to exist.
    updateButtons();
}

void ReportSigningDialog::setChoice(bool sign, const QString &keyPath, const QString &certificatePath)
{
    signBox->setChecked(sign);
    keyEdit->setText(keyPath);
    certificateEdit->setText(certificatePath);
}

bool ReportSigningDialog::signing() const
{
    return signBox->isChecked();
}

QString ReportSigningDialog::keyPath() const
{
    return keyEdit->text();
}

QString ReportSigningDialog::certificatePath() const
{
    return certificateEdit->text();
}

// With signing on, a key path and an empty certificate path keep OK disabled; with signing off, OK
// is enabled whatever the fields hold. Disabled fields keep their text.
void ReportSigningDialog::updateButtons()
{
    const bool sign = signBox->isChecked();
    keyEdit->setEnabled(sign);
    certificateEdit->setEnabled(sign);
    // A signature needs both files named.
    okButton->setEnabled(!sign || (!keyEdit->text().isEmpty() && !certificateEdit->text().isEmpty()));
}

// Returns true with a null signer when the user accepts without signing, and true with a signer
// once it has loaded. False means cancelled or not loaded, and signer is then null. The error
// pointer must not be null.
bool chooseReportSigner(const Dialogs &dialogs, QWidget *parent, std::shared_ptr<const ReportSigning::Signer> &signer,
                        QString *error)
{
    error->clear();
    signer.reset();
    const std::unique_ptr<QSettings> settings = windowSettings();
    ReportSigningDialog dialog(dialogs, parent);
    dialog.setChoice(settings->value(SignSetting).toBool(), settings->value(KeySetting).toString(),
                     settings->value(CertificateSetting).toString());
    // Cancelling leaves the settings untouched and the error text empty.
    if (dialogs.exec(dialog) != QDialog::Accepted)
        return false;
    settings->setValue(SignSetting, dialog.signing());
    // Turning signing off keeps the paths stored earlier, so they are filled in again next time.
    if (dialog.signing()) {
        settings->setValue(KeySetting, dialog.keyPath());
        settings->setValue(CertificateSetting, dialog.certificatePath());
    }
    // Written before the load, so the paths are remembered even if loading fails.
    settings->sync();
    if (!dialog.signing())
        return true;
    const QString key = dialog.keyPath();
    // Declining the passphrase gives a reason that names the key file.
    const ReportSigning::PassphraseSource passphrase = [&dialogs, parent, key](QByteArray &phrase, QString &reason) {
        if (dialogs.passphrase(parent, key, phrase))
            return true;
        reason = tr("no passphrase was given for %1").arg(key);
        return false;
    };
    std::unique_ptr<ReportSigning::Signer> loaded =
        ReportSigning::Signer::load(key, dialog.certificatePath(), passphrase, error);
    if (!loaded)
        return false;
    signer = std::move(loaded);
    return true;
}
