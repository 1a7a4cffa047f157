/*
 * Computes SHA-256 digests through OpenSSL, piece by piece or in one call. Each object owns one
 * context, which the constructor starts, added data feeds, and taking the result both finishes and
 * restarts.
 */
#include "archive/archivesha256.h"

#include <openssl/evp.h>

namespace {

// Fetched once: fetching it for each digest would cost more than a short line's digest.
const EVP_MD *sha256()
{
    static const EVP_MD *const md = [] {
        const EVP_MD *fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        return fetched ? fetched : EVP_sha256();
    }();
    return md;
}

} // namespace

ArchiveSha256::ArchiveSha256() : m_context(EVP_MD_CTX_new())
{
    EVP_DigestInit_ex2(m_context, sha256(), nullptr);
}

ArchiveSha256::~ArchiveSha256()
{
    EVP_MD_CTX_free(m_context);
}

void ArchiveSha256::addData(const char *data, qsizetype size)
{
    EVP_DigestUpdate(m_context, data, size_t(size));
}

QByteArray ArchiveSha256::result()
{
    QByteArray digest(Bytes, Qt::Uninitialized);
    result(digest.data());
    return digest;
}

// The caller provides room for Bytes bytes; they are raw, with no terminating zero.
void ArchiveSha256::result(char *digest)
{
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context, reinterpret_cast<unsigned char *>(digest), &length);
    // A finished context takes no more data until it is initialised again, so one object can serve
    // many digests.
    EVP_DigestInit_ex2(m_context, sha256(), nullptr);
}

QByteArray ArchiveSha256::hash(const QByteArray &data)
{
    ArchiveSha256 digest;
    digest.addData(data);
    return digest.result();
}
