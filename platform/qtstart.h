// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QStringList>

#include <chrono>

// Qt's start on the desktop session: what would make it wait or abort.
namespace tabulo::platform {

// Before the QApplication is made. A session or accessibility bus that takes
// a connection but does not answer is left out for this process: Qt would
// wait for it for minutes while the window is built. And Qt's start is
// watched: a display that cannot be reached ends the program with one line
// on standard error and status 1, instead of Qt's abort. qtArguments are the
// arguments Qt is given. Windows: nothing.
void beforeQtStarts(const QStringList &qtArguments);
// Once the QApplication stands: what Qt said while it started goes out.
void qtStarted();

// How a bus at a D-Bus address list (DBUS_SESSION_BUS_ADDRESS's form) meets
// a new connection within the time limit: it answers; it takes the
// connection, or keeps it waiting (a host name not looked up in time
// included), and says nothing or what is no answer (bytes without end); no
// address can be reached at all, which libdbus finds out at once too; or the
// list is not one to probe here (autolaunch:, which starts a bus of its own,
// or a list libdbus refuses whole), left to libdbus. unix:, tcp:, nonce-tcp:
// and unixexec: (the program is started to be asked, then killed) are probed.
enum class BusAnswer { Answers, Silent, Unreachable, NotProbed };
BusAnswer probeBus(const QByteArray &addresses, std::chrono::milliseconds limit);

// The buses this process would use (the session bus, the accessibility bus
// where AT_SPI_BUS_ADDRESS names one), probed at once; each that is silent
// is switched off here with the address "disabled:", which libdbus and GLib
// refuse at once. Gives the variables switched off.
QStringList leaveOutSilentBuses(std::chrono::milliseconds limit);

} // namespace tabulo::platform
