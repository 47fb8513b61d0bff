// SPDX-License-Identifier: GPL-3.0-or-later
#include "navigation/filelist.h"

#include "core/error.h"
#include "platform/filesystem.h"
#include "core/masks.h"
#include "core/names.h"
#include "core/paths.h"
#include "texts/texts.h"

namespace tabulo::navigation {

void FileListBox::pointAt(const QString &text, const core::SplitPath &parts, const QString &mask)
{
    if (text.isEmpty())
        return;
    // The selected file again is nothing new, while the folder read is
    // still the one shown.
    const QString selected = selectedFilePath();
    if (mask == m_model->mask() && !selected.isEmpty() && text.compare(selected, core::fileNameCase()) == 0
        && m_model->showsFolderRead())
        return;

    // Where the list ends up and under which mask are settled first, so that
    // the folder is read once for both.
    const bool sameFolder = m_model->isFolderRead(parts.target);
    const QString folder = sameFolder ? m_model->directory() : m_model->folderAfterChange(parts.target);
    // The folder change may have failed: the file is looked for where the
    // list really is.
    const bool named = !parts.file.isEmpty() && !parts.pattern;
    const bool exists = named && platform::isExistingFile(core::joinPath(folder, parts.file));
    QString nextMask = mask;
    if (parts.pattern || (exists && !platform::isListedFile(folder, parts.file, core::splitMask(mask)))) {
        // A pattern, or a file the list would not show (hidden, or outside
        // the mask): it becomes the mask.
        nextMask = parts.file;
    }
    m_pending.reset();
    m_model->show(sameFolder ? std::nullopt : std::optional<QString>(folder), nextMask);
    if (!named)
        return;
    select({parts.file, exists});
    if (!exists)
        throw core::Error(texts::invalidFileName(text));
}

} // namespace tabulo::navigation
