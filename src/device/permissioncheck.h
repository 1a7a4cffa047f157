#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// Finds loggers that the kernel sees but this process may not open (no udev rule installed),
// so the user gets told why nothing connects instead of a silent "no logger".

enum class NodeAccess { Usable, Denied, Missing };

// access(2) for reading and writing; Missing when the node does not exist.
NodeAccess hidrawNodeAccess(const QString &path);

// True when a HID uevent line set (as in <hidraw>/device/uevent) names one of our three loggers.
bool ueventNamesLogger(const QByteArray &uevent);

// Device nodes (devRoot/hidrawN) of our loggers under sysfsRoot that exist but are not usable.
// The access check is a parameter because root passes access(2) for any mode.
QStringList inaccessibleLoggerNodes(const QString &sysfsRoot = QStringLiteral("/sys/class/hidraw"),
                                    const QString &devRoot = QStringLiteral("/dev"),
                                    const std::function<NodeAccess(const QString &)> &accessOf = hidrawNodeAccess);

// The group the udev rule gives the loggers' nodes to, so that a user away from the seat (a timer,
// cron, ssh) may open them too.
inline constexpr char loggerGroup[] = "datalogger";

// The name of the group a node belongs to, or empty when it cannot be told.
QString hidrawNodeGroup(const QString &path);

// How to join the logger group: "add yourself to the group datalogger (...) and log in again".
QString joinLoggerGroupAdvice();

// The warning line for one node, without the line end. A node the rule has given to the logger
// group asks for membership of it; any other node asks for the rule. The first form reads the
// node's group itself.
QString permissionWarningText(const QString &node);
QString permissionWarningText(const QString &node, const QString &nodeGroup);

// Warns about each inaccessible node once while it stays plugged in, however often it is asked;
// a node that goes away and comes back is warned about again.
class PermissionWarner
{
public:
    using Sink = std::function<void(const QByteArray &line)>;

    explicit PermissionWarner(const QString &sysfsRoot = QStringLiteral("/sys/class/hidraw"),
                              const QString &devRoot = QStringLiteral("/dev"), Sink sink = writeToStandardError);

    void setAccessCheck(std::function<NodeAccess(const QString &)> accessOf);

    // Scans and writes one line per node not warned about before; returns how many it wrote.
    int warnAboutNewNodes();
    // What the last scan found: every inaccessible node, and those it warned about.
    const QStringList &deniedNodes() const { return denied; }
    const QStringList &newlyDeniedNodes() const { return newlyDenied; }

    static void writeToStandardError(const QByteArray &line);

private:
    QString sysfsRoot;
    QString devRoot;
    Sink sink;
    std::function<NodeAccess(const QString &)> accessOf = hidrawNodeAccess;
    QSet<QString> warned;
    QStringList denied;
    QStringList newlyDenied;
};
