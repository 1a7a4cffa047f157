#pragma once

#include <QByteArray>

typedef struct evp_md_ctx_st EVP_MD_CTX;

// SHA-256 through OpenSSL, which uses the processor's own instructions for it: an import hashes its
// file's megabytes and a short line per sample, several times faster than QCryptographicHash.
class ArchiveSha256
{
public:
    ArchiveSha256();
    ~ArchiveSha256();
    ArchiveSha256(const ArchiveSha256 &) = delete;
    ArchiveSha256 &operator=(const ArchiveSha256 &) = delete;

    void addData(const char *data, qsizetype size);
    void addData(const QByteArray &data) { addData(data.constData(), data.size()); }
    static constexpr int Bytes = 32;
    // The digest of what was added; then it starts anew.
    QByteArray result();
    void result(char *digest);

    static QByteArray hash(const QByteArray &data);

private:
    EVP_MD_CTX *m_context;
};
