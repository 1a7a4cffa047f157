#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "view/report.h"

// A PDF report signed with the user's own key and certificate: a standard signature over the
// finished file (adbe.pkcs7.detached, CMS with SHA-256) that any PDF reader checks.
namespace ReportSigning {

// Gives the passphrase of a protected key; asked only when the key's file has one. Returns false
// with a one-line reason when there is none to give.
using PassphraseSource = std::function<bool(QByteArray &passphrase, QString &error)>;

// The first line of a file that only its owner may read, or of a pipe; a file that others may
// read is refused, since the passphrase in it would be theirs too.
PassphraseSource passphraseFromFile(const QString &path);

// A private key and its certificate, as read from the user's files. The key stays in memory only
// as long as this lives; nothing of it is written anywhere.
class Signer
{
public:
    // Reads the key (PEM, protected or not) and the certificate (PEM; certificates after the first
    // are its chain, carried in the signature), and checks that they belong together and that the
    // certificate is valid now. On failure returns null with a one-line reason.
    static std::unique_ptr<Signer> load(const QString &keyPath, const QString &certificatePath,
                                        const PassphraseSource &passphrase, QString *error);
    ~Signer();
    Signer(const Signer &) = delete;
    Signer &operator=(const Signer &) = delete;

    // The certificate's subject, "CN=Dana Reyes,O=Cold Store".
    QString subject() const;

    // `pdf` with a signature added as an incremental update: the bytes of `pdf` stay as they are.
    // On failure returns false with a one-line reason.
    bool sign(const QByteArray &pdf, QByteArray *signedPdf, QString *error) const;

private:
    struct Keys;
    explicit Signer(std::unique_ptr<Keys> keys);
    std::unique_ptr<Keys> keys;
};

// Report::write() to a PDF, signed by `signer` before it takes the name `path`: the file is the
// whole signed report or untouched.
bool writeSigned(const QString &path, const DataFileContents &file, const RecordingSummary &summary,
                 const QString &source, const QStringList &inputs, const Signer &signer, QString *error);

} // namespace ReportSigning
