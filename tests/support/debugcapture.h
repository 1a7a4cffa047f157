#pragma once

#include <QStringList>
#include <QtGlobal>

// Collects the debug output while it lives.
class DebugCapture
{
public:
    DebugCapture();
    ~DebugCapture();
    DebugCapture(const DebugCapture &) = delete;
    DebugCapture &operator=(const DebugCapture &) = delete;

    const QStringList &lines() const;

private:
    QtMessageHandler previous;
};

