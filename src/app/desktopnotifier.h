#pragma once

#include <QString>

#include <functional>

class QDBusConnection;

// Where a breach is told beyond the window: the desktop's notification service. Tests put a
// function of their own in its place; an empty one tells nobody.
struct DesktopNotifier
{
    std::function<void(const QString &summary, const QString &body)> notify;

    // The freedesktop notification service on the session bus.
    static DesktopNotifier freedesktop();
};

// One critical notification through org.freedesktop.Notifications on `bus`, sent without waiting
// for its answer. False, and nothing sent, when the bus or the service is not there.
bool sendDesktopNotification(const QDBusConnection &bus, const QString &summary, const QString &body);
