// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/taskprogress.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QGuiApplication>
#include <QVariantMap>

#include <cmath>

namespace tabulo::platform {

namespace {

// Whether there is a session bus to speak to. Without an address libdbus
// would start one of its own for the display (autolaunch), and one the
// start found silent is "disabled:".
bool sessionBusNamed()
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return !address.startsWith("disabled:");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(QString::fromLocal8Bit(runtime + "/bus"));
}

} // namespace

struct TaskProgress::Impl
{
    QString uri; // the desktop entry's, empty when there is none to name
    bool visible = false;
    int permille = -1; // what was sent last
};

TaskProgress::TaskProgress(QWidget *)
    : m_impl(std::make_unique<Impl>())
{
    const QString entry = QGuiApplication::desktopFileName();
    if (!entry.isEmpty() && sessionBusNamed())
        m_impl->uri = QStringLiteral("application://%1.desktop").arg(entry);
}

TaskProgress::~TaskProgress()
{
    hide();
}

namespace {

void update(const QString &uri, bool visible, double progress)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/com/canonical/unity/launcherentry/%1").arg(qHash(uri, 0)),
        QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("progress"), progress);
    properties.insert(QStringLiteral("progress-visible"), visible);
    signal << uri << properties;
    bus.send(signal);
}

} // namespace

void TaskProgress::show(qint64 done, qint64 total)
{
    if (m_impl->uri.isEmpty())
        return;
    // A launcher entry has no "under way" of its own: an empty bar then.
    const int permille = total > 0 ? int(std::lround(1000.0 * double(qBound<qint64>(0, done, total)) / double(total))) : 0;
    // A signal for each step the user could see, not for each report.
    if (m_impl->visible && permille == m_impl->permille)
        return;
    m_impl->visible = true;
    m_impl->permille = permille;
    update(m_impl->uri, true, permille / 1000.0);
}

void TaskProgress::hide()
{
    if (m_impl->uri.isEmpty() || !m_impl->visible)
        return;
    m_impl->visible = false;
    m_impl->permille = -1;
    update(m_impl->uri, false, 0.0);
}

} // namespace tabulo::platform
