#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Writes `bytes` to `path` so that the file is either the whole of them or untouched: they go to a
// new file beside it, which then takes the name. A symbolic link is followed and its target
// replaced. Refused: a target that is no regular file (a device, a FIFO, a folder) and a target
// that is the same file as one of `inputs`, by whatever name or link. On failure `error` is one
// line, "cannot write PATH: reason", with the system's words for the reason.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error,
                         const QStringList &inputs = QStringList());

// The same for bytes made a piece at a time, so that a long file need not be held whole:
// `nextPiece` sets the next piece and returns true, or returns false when there are no more. When
// it sets `failure`, the file is left untouched and `error` is that failure.
bool writeFileAtomically(const QString &path, const std::function<bool(QByteArray &piece, QString &failure)> &nextPiece,
                         QString *error, const QStringList &inputs = QStringList());

// The first of `inputs` that is the same file as `output` (through any links); empty when none is,
// or when `output` does not exist yet.
QString inputReplacedBy(const QString &output, const QStringList &inputs);

// The system's words for an errno value ("No space left on device").
QString systemErrorText(int error);
