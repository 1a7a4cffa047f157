/*
 * Finds the hidraw nodes that belong to a logger but cannot be opened by this user, and words a
 * warning with the matching remedy. PermissionWarner drives it: each call to warnAboutNewNodes
 * scans sysfs, asks the access check about each logger's node and sends a line to the sink for
 * those not yet warned about. The set of warned nodes carries over between calls, so repeated
 * scans stay quiet.
 */
#include "device/permissioncheck.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr unsigned loggerVendorId = 0x2058;
// The same ids appear in loggermodel.h; a new model needs its product id in both places.
constexpr unsigned loggerProductIds[] = {0x2012, 0x2014, 0x2015};
}

NodeAccess hidrawNodeAccess(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // access() judges by the real user id, and both reading and writing must be allowed.
    if (::access(native.constData(), R_OK | W_OK) == 0)
        return NodeAccess::Usable;
    // Only a path that does not exist counts as missing; any other error is reported as denied.
    return errno == ENOENT || errno == ENOTDIR ? NodeAccess::Missing : NodeAccess::Denied;
}

// The first HID_ID line decides; a malformed one gives false, as does text without one.
bool ueventNamesLogger(const QByteArray &uevent)
{
    // The kernel writes HID_ID=<bus>:<vendor>:<product> in upper-case hex, e.g. 0003:00002058:00002012.
    for (const QByteArray &rawLine : uevent.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (!line.startsWith("HID_ID="))
            continue;
        // Seven is the length of "HID_ID="; the bus field is split off but not checked.
        const QList<QByteArray> fields = line.mid(7).split(':');
        if (fields.size() != 3)
            return false;
        bool vendorOk = false;
        bool productOk = false;
        const unsigned vendor = fields[1].toUInt(&vendorOk, 16);
        const unsigned product = fields[2].toUInt(&productOk, 16);
        if (!vendorOk || !productOk || vendor != loggerVendorId)
            return false;
        for (unsigned id : loggerProductIds)
            if (product == id)
                return true;
        return false;
    }
    return false;
}

QStringList inaccessibleLoggerNodes(const QString &sysfsRoot, const QString &devRoot,
                                    const std::function<NodeAccess(const QString &)> &accessOf)
{
    QStringList nodes;
    const QDir root(sysfsRoot);
    const QStringList entries =
        root.entryList({QStringLiteral("hidraw*")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString &entry : entries) {
        QFile uevent(root.filePath(entry + QStringLiteral("/device/uevent")));
        // sysfs attributes report a size of 4096 whatever they hold, so read to the end.
        if (!uevent.open(QIODevice::ReadOnly) || !ueventNamesLogger(uevent.readAll()))
            continue;
        const QString node = devRoot + QLatin1Char('/') + entry;
        // A missing node is left out, since no permission advice would help there.
        if (accessOf(node) == NodeAccess::Denied)
            nodes.append(node);
    }
    return nodes;
}

// Returns an empty string when the node cannot be examined or its group id has no name.
QString hidrawNodeGroup(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    // sysconf gives -1 when the system states no size, hence the fallback.
    const long suggested = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? size_t(suggested) : 1024);
    struct group entry = {};
    struct group *found = nullptr;
    int error = 0;
    // ERANGE means the buffer was too small for the entry; it doubles until the entry fits or the
    // size reaches 1 MiB.
    while ((error = ::getgrgid_r(status.st_gid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE
           && buffer.size() < (size_t(1) << 20))
        buffer.resize(buffer.size() * 2);
    // An unknown group is no error but leaves found null. The name points into buffer, so it is
    // copied before returning.
    return error == 0 && found ? QString::fromLocal8Bit(found->gr_name) : QString();
}

QString joinLoggerGroupAdvice()
{
    return QStringLiteral("add yourself to the group %1 (sudo usermod -aG %1 $USER) and log in again")
        .arg(QLatin1String(loggerGroup));
}

QString permissionWarningText(const QString &node)
{
    return permissionWarningText(node, hidrawNodeGroup(node));
}

// A node already in the logger group only lacks the user's membership; any other group, or none,
// leads to the udev advice.
QString permissionWarningText(const QString &node, const QString &nodeGroup)
{
    if (nodeGroup == QLatin1String(loggerGroup))
        return QStringLiteral("datalogger: cannot open %1 (permission denied); %2").arg(node, joinLoggerGroupAdvice());
    return QStringLiteral("datalogger: cannot open %1 (permission denied); install the udev rule "
                          "69-datalogger.rules (see README) and replug the logger")
        .arg(node);
}

PermissionWarner::PermissionWarner(const QString &sysfsRoot, const QString &devRoot, Sink sink)
    : sysfsRoot(sysfsRoot), devRoot(devRoot), sink(std::move(sink))
{}

void PermissionWarner::setAccessCheck(std::function<NodeAccess(const QString &)> check)
{
    accessOf = std::move(check);
}

// Returns how many nodes were warned about in this call: a node denied on two successive scans
// counts 1, then 0.
int PermissionWarner::warnAboutNewNodes()
{
    denied = inaccessibleLoggerNodes(sysfsRoot, devRoot, accessOf);
    newlyDenied.clear();
    // A node no longer denied was unplugged or mended: the next plug deserves its own warning.
    warned.intersect(QSet<QString>(denied.cbegin(), denied.cend()));
    for (const QString &node : std::as_const(denied)) {
        if (warned.contains(node))
            continue;
        warned.insert(node);
        sink(permissionWarningText(node).toLocal8Bit() + '\n');
        newlyDenied.append(node);
    }
    return int(newlyDenied.size());
}

void PermissionWarner::writeToStandardError(const QByteArray &line)
{
    // Written by length, so a percent sign in the text is not taken as a format.
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}
