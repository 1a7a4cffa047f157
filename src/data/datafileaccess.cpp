#include "data/datafileaccess.h"

#include <QFile>

#include "data/largememory.h"

#include <cerrno>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Descriptor
{
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    const int fd;
};

} // namespace

DataFileBytes readDataFileBytes(const QString &path, qint64 maxSize)
{
    DataFileBytes result;
    // Without O_NONBLOCK, opening a FIFO waits until something opens it for writing.
    const Descriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status;
    if (file.fd < 0 || ::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode))
        return result;
    if (status.st_size > maxSize) {
        result.access = DataFileAccess::TooLarge;
        return result;
    }
    try {
        result.contents.resize(qsizetype(status.st_size));
        // Megabytes written at once by the read below.
        adviseHugePages(result.contents.data(), size_t(result.contents.size()));
    } catch (const std::bad_alloc &) {
        result.access = DataFileAccess::OutOfMemory;
        return result;
    }
    // A file that shrinks meanwhile is taken as far as it goes; one that grows, as far as it went.
    qsizetype done = 0;
    while (done < result.contents.size()) {
        const ssize_t count = ::read(file.fd, result.contents.data() + done, size_t(result.contents.size() - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            result.contents.clear();
            return result;
        }
        if (count == 0)
            break;
        done += count;
    }
    result.contents.truncate(done);
    result.access = DataFileAccess::Read;
    return result;
}

DataFileAccess openDataFileForReading(const QString &path, QFile &file)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat status;
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        return DataFileAccess::CannotOpen;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return DataFileAccess::CannotOpen;
    }
    return DataFileAccess::Read;
}

bool isDataFileSaveTarget(const QString &path)
{
    struct stat status;
    // Where the name cannot be looked up, saving is tried and reports its own failure.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return true;
    return S_ISREG(status.st_mode);
}
