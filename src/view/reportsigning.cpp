/*
 * Signs a finished PDF report with a PEM key and certificate, using OpenSSL for the cryptography
 * and PoDoFo for the file's structure. Signer::load() reads and checks both files and yields an
 * object that owns the OpenSSL handles until it is destroyed. sign() makes a CMS signature twice:
 * once over nothing, to learn how much room to keep, and once over the updated document's own
 * bytes. writeSigned() ties it together: draw into a temporary folder, read back, sign in memory,
 * then write the result under its real name. Failures come back as one line of text, and OpenSSL's
 * error queue is emptied on the way out.
 */
#include "view/reportsigning.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <podofo/podofo.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <sys/stat.h>

#include "data/atomicfile.h"
#include "data/pcclock.h"

namespace ReportSigning {

namespace {

// Key, certificate and passphrase files are small; anything larger is no such file.
constexpr qint64 MostFileBytes = 1 << 20;

// The freeing function is a template argument, so each pointer type below knows its own at compile
// time and a default-constructed handle needs no deleter passed to it.
template<typename T, void (*Free)(T *)>
struct Deleter
{
    void operator()(T *p) const { Free(p); }
};
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Cms = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo, CMS_ContentInfo_free>>;
using Time = std::unique_ptr<ASN1_TIME, Deleter<ASN1_TIME, ASN1_TIME_free>>;

// Frees the stack and each certificate in it, so whatever is pushed must be owned by the stack. It
// wraps the OpenSSL call because a Deleter takes a function of one argument.
void freeCertificates(STACK_OF(X509) * certificates)
{
    sk_X509_pop_free(certificates, X509_free);
}
using Certificates = std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), freeCertificates>>;

// Bytes that held a secret are overwritten before their memory is given back.
struct Wiped
{
    QByteArray bytes;
    ~Wiped()
    {
        if (!bytes.isEmpty())
            OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    }
};

// FileOrPipe is for passphrases only; keys, certificates and the drawn report must be regular
// files.
enum class Kind { RegularFile, FileOrPipe };

// Reads a whole file of at most `most` bytes. A pipe (a passphrase handed over as
// --sign-passphrase-file <(...), say) is read to its end, no further than that either.
bool readFile(const QString &path, QByteArray &bytes, QString *error, Kind kind = Kind::RegularFile,
              qint64 most = MostFileBytes)
{
    struct stat status = {};
    // The type is checked before opening, because opening a pipe for reading blocks until
    // something opens its other end. stat() follows links, so a link to a regular file is
    // accepted.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, systemErrorText(errno));
        return false;
    }
    if (!S_ISREG(status.st_mode) && !(kind == Kind::FileOrPipe && S_ISFIFO(status.st_mode))) {
        *error = QStringLiteral("cannot read %1: not a regular file").arg(path);
        return false;
    }
    QFile file(path);
    // Without Unbuffered, QFile would hold a read buffer of its own, which Wiped does not reach.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    bytes.clear();
    for (;;) {
        // Asks for at most one byte beyond the limit, enough to tell a full file from one too
        // large. With a limit of 1048576 and 1048570 bytes read, it asks for 7; if all arrive, the
        // size is 1048577 and the file is refused.
        const QByteArray piece = file.read(std::min<qint64>(most + 1 - bytes.size(), 65536));
        // An empty piece means either the end or a failed read; file.error() tells them apart
        // after the loop.
        if (piece.isEmpty())
            break;
        bytes += piece;
        if (bytes.size() > most) {
            *error = QStringLiteral("cannot read %1: too large for a key, certificate or passphrase").arg(path);
            return false;
        }
    }
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// The BIO reads straight from the array without copying it, so the array must outlive the BIO and
// stay unchanged meanwhile. The cast to int holds because the arrays passed here come from
// readFile() with its default limit.
Bio memoryOf(const QByteArray &bytes)
{
    return Bio(BIO_new_mem_buf(bytes.constData(), int(bytes.size())));
}

// What OpenSSL asks for while it reads a protected key.
struct PassphraseRequest
{
    // Borrowed from load()'s caller; it is used only while the key is being read.
    const PassphraseSource *source = nullptr;
    // Set as soon as OpenSSL wants a passphrase, which lets load() tell a wrong passphrase from a
    // file that holds no key.
    bool asked = false;
    QString failure;
};

// OpenSSL's passphrase callback: it returns the length written to buffer, or -1 to give up.
// Reasons cannot pass through OpenSSL, so they travel in the request behind context.
int givePassphrase(char *buffer, int size, int, void *context)
{
    auto *request = static_cast<PassphraseRequest *>(context);
    request->asked = true;
    Wiped passphrase;
    // An empty std::function would throw when called, and an exception must not pass through
    // OpenSSL's C code, so it is tested first.
    if (!*request->source || !(*request->source)(passphrase.bytes, request->failure)) {
        if (request->failure.isEmpty())
            request->failure = QStringLiteral("no passphrase was given");
        return -1;
    }
    // One byte of the buffer stays unused: with a size of 1024, a passphrase of 1023 bytes passes
    // and one of 1024 is refused rather than cut short.
    if (passphrase.bytes.size() >= size) {
        request->failure = QStringLiteral("the passphrase is longer than %1 bytes").arg(size - 1);
        return -1;
    }
    std::memcpy(buffer, passphrase.bytes.constData(), size_t(passphrase.bytes.size()));
    return int(passphrase.bytes.size());
}

QDateTime timeOf(const ASN1_TIME *time)
{
    std::tm parts{};
    if (!ASN1_TIME_to_tm(time, &parts))
        return QDateTime();
    // std::tm counts years from 1900 and months from 0, so 5 January 2030 arrives as 130, 0 and 5.
    return QDateTime(QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday),
                     QTime(parts.tm_hour, parts.tm_min, parts.tm_sec), Qt::UTC);
}

QString utcText(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"));
}

} // namespace

PassphraseSource passphraseFromFile(const QString &path)
{
    // The path is captured by value and nothing is read until the key turns out to be protected.
    return [path](QByteArray &passphrase, QString &error) {
        // The file itself, through any link: a link's own permissions say nothing.
        struct stat status = {};
        // Only read and write bits of group and others count: 0640 is refused, 0600 and 0711 pass.
        // A pipe skips this test, and a failed stat() falls through to readFile(), which gives the
        // reason.
        if (::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode)
            && (status.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH))) {
            error = QStringLiteral("%1 may be read by other users; make it private (chmod 600 %1)").arg(path);
            return false;
        }
        Wiped bytes;
        if (!readFile(path, bytes.bytes, &error, Kind::FileOrPipe))
            return false;
        // Keeps the first line without its line end. For "abc\r\n" the newline is at 4, the
        // carriage return before it moves the end to 3, and "abc" remains. A file without a
        // newline is taken whole, and an empty first line gives an empty passphrase, not a
        // failure.
        qsizetype end = bytes.bytes.indexOf('\n');
        if (end < 0)
            end = bytes.bytes.size();
        if (end > 0 && bytes.bytes.at(end - 1) == '\r')
            --end;
        passphrase = bytes.bytes.left(end);
        return true;
    };
}

// Kept out of the header so that users of Signer need no OpenSSL types.
struct Signer::Keys
{
    Key key;
    Certificate certificate;
    Certificates chain;
};

Signer::Signer(std::unique_ptr<Keys> keys) : keys(std::move(keys)) {}

// Defined here because unique_ptr can only delete Keys where the type is complete.
Signer::~Signer() = default;

// The certificate is read before the key, so a bad certificate file fails before anyone is asked
// for a passphrase.
std::unique_ptr<Signer> Signer::load(const QString &keyPath, const QString &certificatePath,
                                     const PassphraseSource &passphrase, QString *error)
{
    // OpenSSL's queue of errors is its own; what failed is said here, in one line.
    struct ClearErrors
    {
        ~ClearErrors() { ERR_clear_error(); }
    } clearErrors;

    auto keys = std::make_unique<Keys>();
    QByteArray certificateBytes;
    if (!readFile(certificatePath, certificateBytes, error))
        return nullptr;
    const Bio certificateBio = memoryOf(certificateBytes);
    keys->certificate.reset(PEM_read_bio_X509(certificateBio.get(), nullptr, nullptr, nullptr));
    if (!keys->certificate) {
        *error = QStringLiteral("%1 holds no certificate (PEM)").arg(certificatePath);
        return nullptr;
    }
    keys->chain.reset(sk_X509_new_null());
    // Reads on in the same BIO from where the first certificate ended. The loop stops at the first
    // null, which at the end of the data also leaves an error in OpenSSL's queue for clearErrors
    // to drop. The stack takes over each certificate pushed.
    while (X509 *next = PEM_read_bio_X509(certificateBio.get(), nullptr, nullptr, nullptr))
        sk_X509_push(keys->chain.get(), next);

    Wiped keyBytes;
    if (!readFile(keyPath, keyBytes.bytes, error))
        return nullptr;
    const Bio keyBio = memoryOf(keyBytes.bytes);
    PassphraseRequest request;
    request.source = &passphrase;
    keys->key.reset(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, givePassphrase, &request));
    if (!keys->key) {
        // The order matters: a failure of the source itself explains more than the null key that
        // follows from it, and only a passphrase that was given and did not work is called wrong.
        if (!request.failure.isEmpty())
            *error = request.failure;
        else if (request.asked)
            *error = QStringLiteral("wrong passphrase for %1").arg(keyPath);
        else
            *error = QStringLiteral("%1 holds no private key (PEM)").arg(keyPath);
        return nullptr;
    }
    if (X509_check_private_key(keys->certificate.get(), keys->key.get()) != 1) {
        *error = QStringLiteral("%1 is not the key of the certificate in %2").arg(keyPath, certificatePath);
        return nullptr;
    }
    // A signature made with a certificate out of its time would be refused by every reader.
    time_t now = time_t(currentPcTime().toSecsSinceEpoch());
    // X509_cmp_time() returns -1 for a time earlier than or equal to now. A certificate whose last
    // second is the present one is thus already expired, while below, one whose first second is
    // the present one is already accepted.
    if (X509_cmp_time(X509_get0_notAfter(keys->certificate.get()), &now) < 0) {
        *error = QStringLiteral("the certificate in %1 expired on %2")
                     .arg(certificatePath, utcText(timeOf(X509_get0_notAfter(keys->certificate.get()))));
        return nullptr;
    }
    if (X509_cmp_time(X509_get0_notBefore(keys->certificate.get()), &now) > 0) {
        *error = QStringLiteral("the certificate in %1 is valid only from %2")
                     .arg(certificatePath, utcText(timeOf(X509_get0_notBefore(keys->certificate.get()))));
        return nullptr;
    }
    // make_unique cannot reach the private constructor.
    return std::unique_ptr<Signer>(new Signer(std::move(keys)));
}

QString Signer::subject() const
{
    const Bio text(BIO_new(BIO_s_mem()));
    // Dropping XN_FLAG_DN_REV keeps the parts in the certificate's own order instead of reversed,
    // and dropping ASN1_STRFLGS_ESC_MSB leaves non-ASCII letters as UTF-8 rather than escapes.
    X509_NAME_print_ex(text.get(), X509_get_subject_name(keys->certificate.get()), 0,
                       (XN_FLAG_RFC2253 & ~XN_FLAG_DN_REV & ~ASN1_STRFLGS_ESC_MSB));
    char *data = nullptr;
    // The data points into the BIO and has no terminating zero, so the length is needed, and the
    // text is copied before the BIO goes.
    const long length = BIO_get_mem_data(text.get(), &data);
    return QString::fromUtf8(data, int(length));
}

namespace {

// The detached CMS signature (DER) of what `content` holds, signed at `when`.
QByteArray cmsSignature(EVP_PKEY *key, X509 *certificate, STACK_OF(X509) * chain, BIO *content, time_t when)
{
    // Detached leaves the content out of the signature; binary keeps OpenSSL from translating line
    // ends, which would alter the bytes digested.
    const unsigned flags = CMS_DETACHED | CMS_BINARY;
    // Partial: the signing time is the PC clock's, as in the signature's dictionary.
    const Cms cms(CMS_sign(nullptr, nullptr, chain, nullptr, flags | CMS_PARTIAL));
    if (!cms)
        return QByteArray();
    CMS_SignerInfo *signer =
        CMS_add1_signer(cms.get(), certificate, key, EVP_sha256(), flags | CMS_PARTIAL | CMS_NOSMIMECAP);
    const Time signingTime(ASN1_TIME_set(nullptr, when));
    // The signing time is a signed attribute, so it must be in place before CMS_final() digests
    // the content and signs. The signer belongs to the CMS structure and is not freed here.
    if (!signer || !signingTime
        || CMS_signed_add1_attr_by_NID(signer, NID_pkcs9_signingTime, ASN1_STRING_type(signingTime.get()),
                                       signingTime.get(), -1)
               <= 0
        || CMS_final(cms.get(), content, nullptr, flags) != 1)
        return QByteArray();
    // The first call only measures. The second moves the pointer it is given past what it wrote,
    // hence the separate variable.
    const int length = i2d_CMS_ContentInfo(cms.get(), nullptr);
    if (length <= 0)
        return QByteArray();
    QByteArray der(length, '\0');
    auto *out = reinterpret_cast<unsigned char *>(der.data());
    if (i2d_CMS_ContentInfo(cms.get(), &out) != length)
        return QByteArray();
    return der;
}

} // namespace

bool Signer::sign(const QByteArray &pdf, QByteArray *signedPdf, QString *error) const
{
    struct ClearErrors
    {
        ~ClearErrors() { ERR_clear_error(); }
    } clearErrors;
    // PoDoFo speaks only through its exceptions here, never on standard error.
    PoDoFo::PdfError::EnableLogging(false);
    PoDoFo::PdfError::EnableDebug(false);

    // Taken once, so the trial, the dictionary's date and the final signature all carry the same
    // time.
    const time_t when = time_t(currentPcTime().toSecsSinceEpoch());
    // The room kept for the signature: that of one over nothing, with some to spare for the
    // few bytes an ECDSA signature's length varies by.
    const Bio nothing(BIO_new(BIO_s_mem()));
    // The size does not depend on the content, since a SHA-256 digest always has 32 bytes. A key
    // that cannot sign also fails here, before the document is touched.
    const QByteArray trial =
        cmsSignature(keys->key.get(), keys->certificate.get(), keys->chain.get(), nothing.get(), when);
    if (trial.isEmpty()) {
        *error = QStringLiteral("cannot sign the report: the key cannot make a CMS signature");
        return false;
    }
    try {
        PoDoFo::PdfMemDocument document;
        // Loaded for update, which WriteUpdate() below requires.
        document.LoadFromBuffer(pdf.constData(), long(pdf.size()), true);
        if (document.GetPageCount() < 1) {
            *error = QStringLiteral("cannot sign the report: it has no page");
            return false;
        }
        PoDoFo::PdfAcroForm *form =
            document.GetAcroForm(PoDoFo::ePdfCreateObject, PoDoFo::ePdfAcroFormDefaultAppearance_None);
        // SignaturesExist | AppendOnly: readers keep later changes as updates after the signed range.
        form->GetObject()->GetDictionary().AddKey(PoDoFo::PdfName("SigFlags"),
                                                  PoDoFo::PdfObject(static_cast<PoDoFo::pdf_int64>(3)));
        // The signature field needs a widget on a page, hence the page check above. An empty
        // rectangle and the hidden flags leave the page looking as it was drawn.
        PoDoFo::PdfAnnotation *widget =
            document.GetPage(0)->CreateAnnotation(PoDoFo::ePdfAnnotation_Widget, PoDoFo::PdfRect(0, 0, 0, 0));
        widget->SetFlags(PoDoFo::ePdfAnnotationFlags_Invisible | PoDoFo::ePdfAnnotationFlags_Hidden);
        PoDoFo::PdfSignatureField field(widget, form, &document);
        field.SetFieldName(PoDoFo::PdfString("Signature"));
        field.SetSignatureDate(PoDoFo::PdfDate(when));

        PoDoFo::PdfRefCountedBuffer buffer;
        PoDoFo::PdfOutputDevice device(&buffer);
        PoDoFo::PdfSignOutputDevice output(&device);
        // A trial of 1500 bytes, say, reserves room for 1564. The size is set before the beacon,
        // the placeholder by which the output device finds that room while writing, goes into the
        // field.
        output.SetSignatureSize(size_t(trial.size()) + 64);
        field.SetSignature(*output.GetSignatureBeacon());
        document.WriteUpdate(&output, true);
        if (!output.HasSignaturePosition()) {
            *error = QStringLiteral("cannot sign the report: no room for the signature was written");
            return false;
        }
        // Must come before the digest: the byte range's numbers lie within the signed bytes, so
        // changing them afterwards would break the signature.
        output.AdjustByteRange();
        output.Seek(0);
        const Bio signedRange(BIO_new(BIO_s_mem()));
        char chunk[65536];
        // Reads the file from its start but leaves out the room of the signature itself, which
        // cannot cover its own bytes.
        for (size_t read; (read = output.ReadForSignature(chunk, sizeof chunk)) > 0;) {
            if (BIO_write(signedRange.get(), chunk, int(read)) != int(read)) {
                *error = QStringLiteral("cannot sign the report: out of memory");
                return false;
            }
        }
        const QByteArray signature =
            cmsSignature(keys->key.get(), keys->certificate.get(), keys->chain.get(), signedRange.get(), when);
        if (signature.isEmpty()) {
            *error = QStringLiteral("cannot sign the report: the key cannot make a CMS signature");
            return false;
        }
        // Fills room that is already written, so nothing in the signed range moves.
        output.SetSignature(PoDoFo::PdfData(signature.constData(), size_t(signature.size())));
        output.Flush();
        *signedPdf = QByteArray(buffer.GetBuffer(), qsizetype(device.GetLength()));
        return true;
    } catch (const PoDoFo::PdfError &failure) {
        *error = QStringLiteral("cannot sign the report: %1")
                     .arg(QString::fromUtf8(PoDoFo::PdfError::ErrorMessage(failure.GetError())));
    } catch (const std::bad_alloc &) {
        *error = QStringLiteral("cannot sign the report: out of memory");
    }
    // Reached only after an exception. The caller's signedPdf is assigned as the last step, so a
    // failure leaves it as it was.
    return false;
}

bool writeSigned(const QString &path, const DataFileContents &file, const RecordingSummary &summary,
                 const QString &source, const QStringList &inputs, const Signer &signer, QString *error)
{
    // The report is drawn as ever, into a private folder; only the signed file takes the name.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        *error = QStringLiteral("cannot make a temporary folder: %1").arg(folder.errorString());
        return false;
    }
    const QString drawn = folder.filePath(QStringLiteral("report.pdf"));
    QByteArray pdf;
    QByteArray signedPdf;
    // Each step runs only if the one before succeeded, and the failing one has set the error. The
    // drawing goes to a fresh folder, so inputs are checked only against the final path. The limit
    // is one below the largest qint64 because readFile() adds one to it. The folder and the
    // unsigned drawing in it are removed on return.
    return Report::write(drawn, Report::Format::Pdf, file, summary, source, QStringList(), error)
           && readFile(drawn, pdf, error, Kind::RegularFile, std::numeric_limits<qint64>::max() - 1)
           && signer.sign(pdf, &signedPdf, error) && writeFileAtomically(path, signedPdf, error, inputs);
}

} // namespace ReportSigning
