// SPDX-License-Identifier: GPL-3.0-or-later
#include "accessibility/statesignal.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace tabulo::accessibility {

namespace {

// Qt's bridge names its connection to the accessibility bus so, and its
// objects by their accessible ids under one prefix.
const QString bridgeConnection = QStringLiteral("a11y");
const QString objectPrefix = QStringLiteral("/org/a11y/atspi/accessible/");

QDBusArgument reference(const QDBusConnection &bus, const QString &path)
{
    QDBusArgument ref;
    ref.beginStructure();
    ref << bus.baseService() << QDBusObjectPath(path);
    ref.endStructure();
    return ref;
}

} // namespace

void sendStateChanged(QAccessibleInterface *iface, const QString &state, bool value)
{
    if (!iface || !iface->isValid())
        return;
    QDBusConnection bus(bridgeConnection);
    if (!bus.isConnected())
        return;
    // The arguments of the bridge's own StateChanged: the state, its new
    // value, the object and the application's root.
    const QString path = objectPrefix + QString::number(QAccessible::uniqueId(iface));
    QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.a11y.atspi.Event.Object"),
                                                     QStringLiteral("StateChanged"));
    signal << state << int(value) << 0 << QVariant::fromValue(QDBusVariant(QVariant::fromValue(reference(bus, path))))
           << QVariant::fromValue(reference(bus, objectPrefix + QStringLiteral("root")));
    bus.send(signal);
}

} // namespace tabulo::accessibility
