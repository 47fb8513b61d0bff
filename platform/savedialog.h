#pragma once

#include <QString>

#include <optional>

class QFileDialog;
class QWidget;

namespace tabulo::platform {

// The modal save-file dialog. Tests put a scripted implementation in place
// of the standard one.
class SaveDialog
{
public:
    virtual ~SaveDialog() = default;

    // Runs the dialog with initialName as its starting name; gives the full
    // path the user confirmed, or nothing when the dialog was cancelled.
    virtual std::optional<QString> run(QWidget *parent, const QString &initialName) = 0;

    // The Qt-backed dialog.
    static SaveDialog &standard();
};

// Gives a Qt file dialog the standard dialog's fixed settings and the
// starting name (its first 260 characters). Apart from run() so that the
// settings can be checked without showing a dialog.
void prepareSaveDialog(QFileDialog &dialog, const QString &initialName);

} // namespace tabulo::platform
