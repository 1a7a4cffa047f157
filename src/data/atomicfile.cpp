#include "data/atomicfile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As many links as the kernel follows in one path before it gives up with ELOOP.
constexpr int MaxLinkDepth = 40;
constexpr int TemporaryNameAttempts = 100;

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// The file a write to `path` replaces: its links followed to their end, also to a target that does
// not exist yet. False with errno ELOOP when they do not end.
bool linkTarget(const QString &path, QString &target)
{
    QString at = path;
    for (int depth = 0; depth < MaxLinkDepth; ++depth) {
        const QFileInfo info(at);
        if (!info.isSymLink()) {
            target = at;
            return true;
        }
        at = info.symLinkTarget();
    }
    errno = ELOOP;
    return false;
}

bool sameFile(const struct stat &a, const QString &path)
{
    struct stat b;
    return ::stat(encoded(path).constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A new file beside `target`, created with the permissions new files get (0666 less the umask).
int createTemporary(const QString &target, QByteArray &name)
{
    const QFileInfo info(target);
    const QByteArray stem = encoded(info.absolutePath()) + "/." + encoded(info.fileName()) + '.';
    for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
        name = stem + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *at = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        at += written;
        left -= written;
    }
    return true;
}

} // namespace

QString systemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString inputReplacedBy(const QString &output, const QStringList &inputs)
{
    struct stat status;
    if (output.isEmpty() || ::stat(encoded(output).constData(), &status) != 0)
        return QString();
    for (const QString &input : inputs) {
        if (sameFile(status, input))
            return input;
    }
    return QString();
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error, const QStringList &inputs)
{
    bool given = false;
    const auto once = [&](QByteArray &piece, QString &) {
        if (given)
            return false;
        given = true;
        piece = bytes;
        return true;
    };
    return writeFileAtomically(path, once, error, inputs);
}

bool writeFileAtomically(const QString &path, const std::function<bool(QByteArray &piece, QString &failure)> &nextPiece,
                         QString *error, const QStringList &inputs)
{
    const auto failed = [&](const QString &reason) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, reason);
        return false;
    };
    const auto failedWithErrno = [&]() { return failed(systemErrorText(errno)); };
    if (path.isEmpty())
        return failed(systemErrorText(ENOENT));
    const QString input = inputReplacedBy(path, inputs);
    if (!input.isEmpty())
        return failed(QStringLiteral("it is the same file as the input %1").arg(input));

    QString target;
    if (!linkTarget(path, target))
        return failedWithErrno();
    struct stat status;
    const bool exists = ::stat(encoded(target).constData(), &status) == 0;
    if (!exists && errno != ENOENT)
        return failedWithErrno();
    // A device node or a FIFO is never replaced by a regular file.
    if (exists && !S_ISREG(status.st_mode))
        return failed(QStringLiteral("not a regular file"));
    // A file its owner made read-only stays as it is.
    if (exists && ::access(encoded(target).constData(), W_OK) != 0)
        return failedWithErrno();

    QByteArray temporary;
    const int fd = createTemporary(target, temporary);
    if (fd < 0)
        return failedWithErrno();
    // The replacement keeps the mode of the file it replaces.
    bool written = !exists || ::fchmod(fd, status.st_mode & 07777) == 0;
    QByteArray piece;
    QString failure;
    while (written && nextPiece(piece, failure) && failure.isEmpty())
        written = writeAll(fd, piece);
    if (!failure.isEmpty()) {
        ::close(fd);
        ::unlink(temporary.constData());
        if (error)
            *error = failure;
        return false;
    }
    // A full disk may show itself only when the data reach it.
    written = written && (::fsync(fd) == 0 || errno == EINVAL);
    int saved = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        saved = errno;
    }
    if (written && ::rename(temporary.constData(), encoded(target).constData()) == 0)
        return true;
    if (written)
        saved = errno;
    ::unlink(temporary.constData());
    return failed(systemErrorText(saved));
}
