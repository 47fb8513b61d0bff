// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "navigation/filelist.h"

#include <QTest>

// Waits until the file list's read, if one runs, has ended; false when it
// has not within the time.
inline bool readEnded(const tabulo::navigation::FileListModel *files, int timeoutMs = 20000)
{
    return QTest::qWaitFor([files] { return !files->isReading(); }, timeoutMs);
}
inline bool readEnded(const tabulo::navigation::FileListBox *list, int timeoutMs = 20000)
{
    return readEnded(list->files(), timeoutMs);
}
