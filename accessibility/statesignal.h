// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QAccessibleInterface;

namespace tabulo::accessibility {

// Tells the screen readers of the desktop that a state of an object changed,
// where Qt's bridge passes on only a few states (checked, active, enabled).
// Does nothing where there is no such bus, or where Qt tells of every state.
void sendStateChanged(QAccessibleInterface *iface, const QString &state, bool value);

} // namespace tabulo::accessibility
