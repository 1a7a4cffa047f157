#pragma once

#include <QByteArray>
#include <QString>

class QFile;

// The largest data file the window opens: its table and graph hold every row. The densest full
// sample memory, the large model's stream with one channel (two samples per 16-bit word, 524,160
// samples), written with the longest rows the writer makes (about 92 bytes), is some 48 MB;
// real-time logging every second fills 64 MiB in about ten days. A longer history, as an archive
// export writes it, is read by the command line, which streams the rows in bounded memory.
constexpr qint64 maxDataFileSize = 64 * 1024 * 1024;

enum class DataFileAccess {
    Read,
    CannotOpen, // missing, unreadable, or not a regular file (FIFO, device, folder)
    TooLarge, // larger than the bound
    OutOfMemory // no memory for its contents
};

struct DataFileBytes
{
    DataFileAccess access = DataFileAccess::CannotOpen;
    QByteArray contents;
};

// The whole contents of a regular file of at most maxSize bytes. A FIFO or a device is never read:
// the one would wait for a writer forever, the other may never end.
DataFileBytes readDataFileBytes(const QString &path, qint64 maxSize = maxDataFileSize);

// Opens a regular file for reading with `file` (any size; contents are not read). Read on success,
// else CannotOpen.
DataFileAccess openDataFileForReading(const QString &path, QFile &file);

// Whether saving to path may go ahead: a regular file (or a link to one) is replaced, a new name is
// created. Replacing a device node or a FIFO with a regular file would break what it was.
bool isDataFileSaveTarget(const QString &path);
