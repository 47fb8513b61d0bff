#include "navigation/filelist.h"

#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/names.h"
#include "platform/pathsplit.h"
#include "texts/texts.h"

namespace tabulo::navigation {

void FileListBox::pointAt(const QString &text)
{
    if (text.isEmpty())
        return;
    // The selected file again is nothing new, while the folder read is
    // still the one shown.
    const QString selected = selectedFilePath();
    if (!selected.isEmpty() && text.compare(selected, platform::fileNameCase()) == 0 && showsFolderRead())
        return;

    const platform::SplitPath parts = platform::splitPath(text, platform::nativePathStyle(), platform::diskProbes());
    setDirectory(parts.target);
    if (parts.file.isEmpty())
        return;
    if (parts.pattern) {
        setMask(parts.file);
        return;
    }
    setSelectedIndex(indexOf(parts.file));
    // The folder change may have failed, so look where the list really is:
    // in the current directory, which need not have a name any more.
    if (!platform::isExistingFile(parts.file))
        throw platform::Error(texts::invalidFileName(text));
    if (selectedIndex() < 0) {
        // A file the list does not show (hidden, or outside the mask):
        // its name becomes the mask.
        setMask(parts.file);
        setSelectedIndex(indexOf(parts.file));
    }
}

} // namespace tabulo::navigation
