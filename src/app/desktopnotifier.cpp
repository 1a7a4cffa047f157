#include "app/desktopnotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
// The desktop entry's name, which is also the icon's.
const QString ApplicationId = QStringLiteral("io.github.datalogger.DataLogger");
constexpr uchar CriticalUrgency = 2;

} // namespace

DesktopNotifier DesktopNotifier::freedesktop()
{
    DesktopNotifier notifier;
    notifier.notify = [](const QString &summary, const QString &body) {
        sendDesktopNotification(QDBusConnection::sessionBus(), summary, body);
    };
    return notifier;
}

bool sendDesktopNotification(const QDBusConnection &bus, const QString &summary, const QString &body)
{
    // Asked first, so that a desktop without the service neither starts one nor waits for it.
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(Service).value())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Service, QStringLiteral("Notify"));
    call.setAutoStartService(false);
    QVariantMap hints;
    // Critical: the notification stays until someone closes it.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(CriticalUrgency));
    hints.insert(QStringLiteral("desktop-entry"), ApplicationId);
    call << QStringLiteral("Data Logger") << uint(0) << ApplicationId << summary << body << QStringList() << hints
         << int(-1);
    return bus.send(call);
}
