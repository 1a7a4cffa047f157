#pragma once

#include <QStringList>
#include <QtGlobal>

#include <utility>

// Collects the debug output while it lives, instead of printing it.
class DebugCapture
{
public:
    // DebugOnly keeps only qDebug() lines; the other kinds are still swallowed.
    enum Kinds { Everything, DebugOnly };

    explicit DebugCapture(Kinds kinds = Everything);
    ~DebugCapture();
    DebugCapture(const DebugCapture &) = delete;
    DebugCapture &operator=(const DebugCapture &) = delete;

    const QStringList &lines() const;

private:
    QtMessageHandler previous;
};

// The lines `run` prints, for checks made after the output is printed normally again.
template<typename Run>
QStringList debugLinesOf(Run &&run)
{
    DebugCapture capture;
    std::forward<Run>(run)();
    return capture.lines();
}
