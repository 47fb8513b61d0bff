#pragma once

#include <QString>

#include <optional>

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

} // namespace tabulo::platform
