#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

// Throwaway keys and certificates for the signing tests, made with OpenSSL itself, and what
// Poppler's pdfsig says of a signed file.
namespace SigningTesting {

enum class KeyType { Rsa, Ec };

struct KeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

inline Key newKey(KeyType type)
{
    return Key(type == KeyType::Rsa ? EVP_RSA_gen(2048) : EVP_EC_gen("P-256"));
}

// The key as PEM (PKCS #8), protected by `passphrase` unless it is empty.
inline QByteArray keyPem(EVP_PKEY *key, const QByteArray &passphrase = QByteArray())
{
    BIO *bio = BIO_new(BIO_s_mem());
    const bool protect = !passphrase.isEmpty();
    PEM_write_bio_PKCS8PrivateKey(bio, key, protect ? EVP_aes_256_cbc() : nullptr,
                                  protect ? passphrase.constData() : nullptr, int(passphrase.size()), nullptr, nullptr);
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, int(length));
    BIO_free(bio);
    return pem;
}

struct CertificateOptions
{
    QString commonName = QStringLiteral("Dana Reyes");
    QDateTime validFrom = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    QDateTime validTo = QDateTime(QDate(2040, 1, 1), QTime(0, 0), Qt::UTC);
    // The issuer's key and name; none: self-signed.
    EVP_PKEY *issuerKey = nullptr;
    QString issuerName;
};

// A certificate of `key` as PEM.
inline QByteArray certificatePem(EVP_PKEY *key, const CertificateOptions &options = CertificateOptions())
{
    X509 *certificate = X509_new();
    X509_set_version(certificate, 2);
    static long serial = 0;
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), ++serial);
    ASN1_TIME_set(X509_getm_notBefore(certificate), time_t(options.validFrom.toSecsSinceEpoch()));
    ASN1_TIME_set(X509_getm_notAfter(certificate), time_t(options.validTo.toSecsSinceEpoch()));
    X509_set_pubkey(certificate, key);
    auto name = [](const QString &commonName) {
        X509_NAME *n = X509_NAME_new();
        X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char *>(commonName.toUtf8().constData()), -1, -1, 0);
        X509_NAME_add_entry_by_txt(n, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>("Cold Store"), -1, -1,
                                   0);
        return n;
    };
    X509_NAME *subject = name(options.commonName);
    X509_NAME *issuer = name(options.issuerKey ? options.issuerName : options.commonName);
    X509_set_subject_name(certificate, subject);
    X509_set_issuer_name(certificate, issuer);
    X509_NAME_free(subject);
    X509_NAME_free(issuer);
    X509_sign(certificate, options.issuerKey ? options.issuerKey : key, EVP_sha256());
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, int(length));
    BIO_free(bio);
    X509_free(certificate);
    return pem;
}

// Writes a file only its owner may read, as a key or a passphrase file should be.
inline bool writePrivateFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
           && file.write(bytes) == bytes.size();
}

// A key and its certificate in files of `dir`, as a user keeps them.
struct IdentityFiles
{
    QString key;
    QString certificate;
    QString passphrase;
};

inline IdentityFiles writeIdentity(const QTemporaryDir &dir, KeyType type, const QByteArray &passphrase = QByteArray(),
                                   const CertificateOptions &options = CertificateOptions(), bool withIssuer = false)
{
    IdentityFiles files{dir.filePath("key.pem"), dir.filePath("cert.pem"), dir.filePath("passphrase")};
    const Key key = newKey(type);
    QByteArray certificates;
    if (withIssuer) {
        const Key issuer = newKey(KeyType::Ec);
        CertificateOptions signedByIssuer = options;
        signedByIssuer.issuerKey = issuer.get();
        signedByIssuer.issuerName = QStringLiteral("Cold Store Signing CA");
        CertificateOptions issuerOptions;
        issuerOptions.commonName = signedByIssuer.issuerName;
        certificates = certificatePem(key.get(), signedByIssuer) + certificatePem(issuer.get(), issuerOptions);
    } else {
        certificates = certificatePem(key.get(), options);
    }
    writePrivateFile(files.key, keyPem(key.get(), passphrase));
    writePrivateFile(files.certificate, certificates);
    writePrivateFile(files.passphrase, passphrase + "\n");
    return files;
}

// What pdfsig says of a file, and its exit code.
struct Verdict
{
    int code = -1;
    QString text;
};

inline Verdict pdfsig(const QString &path)
{
    // A home of its own: the user's certificate store is neither read nor created.
    QTemporaryDir home;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    process.setProcessEnvironment(environment);
    process.start(QStandardPaths::findExecutable("pdfsig"), {"-no-ocsp", path});
    if (!process.waitForFinished(60000))
        return Verdict();
    return Verdict{process.exitCode(),
                   QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())};
}

// One signature, and pdfsig finds it valid (its certificate may be one pdfsig does not trust).
inline bool validSignature(const Verdict &verdict)
{
    return verdict.code == 0 && verdict.text.contains("Signature Validation: Signature is Valid.")
           && verdict.text.count("Signature #") == 1;
}

} // namespace SigningTesting
