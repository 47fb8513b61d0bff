// SPDX-License-Identifier: GPL-3.0-or-later
#include "navigation/filelist.h"

namespace tabulo::navigation {

void FileListBox::pointAt(const QString &text, const QString &mask, FileListModel::Pointed pointed,
                          FileListModel::Check check)
{
    m_pending.reset();
    m_model->pointAt(text, selectedFilePath(), mask, std::move(pointed), std::move(check));
}

} // namespace tabulo::navigation
