// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessible>

namespace tabulo::accessibility {

// Hands an event on from an update handler of ours: to the handler it was
// installed over, or, where there was none, to the bridge. Qt passes an event
// to the bridge only when no handler is installed; the one in place is put
// back, which may be one installed over ours.
inline void passOnUpdate(QAccessibleEvent *event, QAccessible::UpdateHandler previous)
{
    if (previous) {
        previous(event);
        return;
    }
    const QAccessible::UpdateHandler current = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(current);
}

} // namespace tabulo::accessibility
