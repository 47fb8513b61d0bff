/*
 * Hands text to setDirectory; empty text leaves folder and list alone.
 */
#include "platform/filelist.h"

namespace tabulo::platform {

void FileListBox::pointAt(const QString &text)
{
    if (text.isEmpty())
        return;
    setDirectory(text);
}

} // namespace tabulo::platform
