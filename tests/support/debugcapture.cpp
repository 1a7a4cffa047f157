#include "debugcapture.h"

namespace {
QStringList captured;

void collect(QtMsgType, const QMessageLogContext &, const QString &message)
{
    captured.append(message);
}
} // namespace

DebugCapture::DebugCapture()
{
    captured.clear();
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
