// SPDX-License-Identifier: GPL-3.0-or-later
#include "navigation/filelist.h"

#include "core/error.h"
#include "platform/filesystem.h"
#include "core/masks.h"
#include "core/names.h"
#include "core/paths.h"
#include "core/pathsplit.h"
#include "texts/texts.h"

namespace tabulo::navigation {

void FileListBox::pointAt(const QString &text)
{
    pointAt(text, m_mask);
}

void FileListBox::pointAt(const QString &text, const QString &mask)
{
    if (text.isEmpty())
        return;
    // The selected file again is nothing new, while the folder read is
    // still the one shown.
    const QString selected = selectedFilePath();
    if (mask == m_mask && !selected.isEmpty() && text.compare(selected, platform::fileNameCase()) == 0
        && showsFolderRead())
        return;

    const platform::SplitPath parts = platform::splitPath(text, platform::nativePathStyle(), pathProbes());
    // Where the list ends up and under which mask are settled first, so that
    // the folder is read once for both.
    const bool sameFolder = isFolderRead(parts.target);
    const QString folder = sameFolder ? m_directory : folderAfterChange(parts.target);
    // The folder change may have failed: the file is looked for where the
    // list really is.
    const bool named = !parts.file.isEmpty() && !parts.pattern;
    const bool exists = named && platform::isExistingFile(platform::joinPath(folder, parts.file));
    QString nextMask = mask;
    if (parts.pattern || (exists && !platform::isListedFile(folder, parts.file, platform::splitMask(mask)))) {
        // A pattern, or a file the list would not show (hidden, or outside
        // the mask): it becomes the mask.
        nextMask = parts.file;
    }
    const bool maskChanges = nextMask != m_mask;
    m_mask = nextMask;
    if (!sameFolder)
        setShownFolder(folder);
    if (!sameFolder || maskChanges)
        read();
    if (maskChanges)
        Q_EMIT maskChanged(m_mask);
    if (!named)
        return;
    setSelectedIndex(indexOf(parts.file));
    if (!exists)
        throw platform::Error(texts::invalidFileName(text));
    if (selectedIndex() < 0 && m_mask != parts.file) {
        // Not listed although it was foreseen (a system file on Windows, or
        // one changed meanwhile): its name becomes the mask after all.
        setMask(parts.file);
        setSelectedIndex(indexOf(parts.file));
    }
}

} // namespace tabulo::navigation
