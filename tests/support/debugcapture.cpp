/*
 * Swaps in a Qt message handler that appends to one list shared by the whole program; a new
 * capture empties that list, and its destructor restores the earlier handler.
 */
#include "debugcapture.h"

namespace {
QStringList captured;
bool debugOnly = false;

void collect(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (!debugOnly || type == QtDebugMsg)
        captured.append(message);
}
} // namespace

DebugCapture::DebugCapture(Kinds kinds)
{
    captured.clear();
    debugOnly = kinds == DebugOnly;
    previous = qInstallMessageHandler(collect);
}

DebugCapture::~DebugCapture()
{
    qInstallMessageHandler(previous);
}

const QStringList &DebugCapture::lines() const
{
    return captured;
}
