// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QFileDialog;
class QWidget;

namespace tabulo::platform {

// Qt's widget dialog reads and sorts all of the folder it shows, at about
// 0.17 s and 14 MB per 10,000 entries (38 s and 1.1 GB for 1,000,000), the
// window frozen meanwhile. A folder of more entries than this is not where
// it starts.
inline constexpr int saveDialogFolderLimit = 10000;
// A folder whose disk does not answer within this is not where it starts
// either: a stopped mount must not keep the dialog from opening.
inline constexpr std::chrono::milliseconds saveDialogFolderWait{1000};

// What a run of the save dialog is given. The rest is fixed: the one
// file-type entry "*.txt", the platform's own title, no default suffix and
// no question before replacing a file (the program adds ".txt" and asks
// itself).
struct SaveDialogSettings
{
    // Shown first: the previous name's folder, else documents, else home,
    // else the nearest folder above home; none that is missing or holds
    // more than saveDialogFolderLimit entries.
    QString startFolder;
    QString initialName; // offered: the previous full path, whole, or empty
};

// The settings for a run that starts from initialName, the previous name
// (empty on the first run). The folder the file list shows plays no part,
// so a big folder there is never read by the dialog. It looks at the disk,
// up to saveDialogFolderWait per folder: call it off the user-interface
// thread.
SaveDialogSettings saveDialogSettings(const QString &initialName);

// A Qt file dialog with those settings, not yet shown: the desktop's own
// where Qt's platform theme offers one (the XDG portal), else Qt's widget
// dialog. Where it starts elsewhere than the initial name's folder, its name
// field holds the whole path, so that confirming it still saves there.
// Nothing of it is read from or kept on disk: Qt's own file-dialog settings
// (last folder, history, sizes) are sent nowhere.
std::unique_ptr<QFileDialog> makeSaveDialog(QWidget *parent, const SaveDialogSettings &settings);

// The modal save-file dialog. Tests put a scripted implementation in place
// of the standard one.
class SaveDialog
{
public:
    virtual ~SaveDialog() = default;

    // Runs the dialog with settings (from saveDialogSettings); gives the full
    // path the user confirmed, or nothing when the dialog was cancelled.
    // Raises Error (texts::saveDialogFailed) when the system's dialog failed
    // or died, so that a save that did not happen is not taken for a cancel.
    virtual std::optional<QString> run(QWidget *parent, const SaveDialogSettings &settings) = 0;

    // The system's dialog: Qt's file dialog (makeSaveDialog); on Windows the
    // system's own driven directly, as Qt's would write its state to the
    // registry.
    static SaveDialog &standard();
};

} // namespace tabulo::platform
