// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QItemSelectionModel>

namespace tabulo::navigation {

// The selection command of a view that, as the platform's tree and list box
// do, never drops its selected entry: a click beside the entries, or Ctrl on
// the selected one (or Ctrl+Space), takes nothing away.
inline QItemSelectionModel::SelectionFlags keptSelection(QItemSelectionModel::SelectionFlags command,
                                                         const QModelIndex &index)
{
    if (!index.isValid() || command.testAnyFlags(QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))
        return QItemSelectionModel::NoUpdate;
    return command;
}

} // namespace tabulo::navigation
