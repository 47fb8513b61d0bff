// SPDX-License-Identifier: GPL-3.0-or-later
#include "accessibility/statesignal.h"

namespace tabulo::accessibility {

// UI Automation's bridge hears state changes from the events Qt sends.
void sendStateChanged(QAccessibleInterface *, const QString &, bool)
{
}

} // namespace tabulo::accessibility
