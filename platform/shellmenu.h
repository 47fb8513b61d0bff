// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace tabulo::platform {

// The shell's own context menu for a folder (an empty folder: the
// computer), with the commands Explorer shows there and those the user's
// programs add; its commands run as Explorer runs them.
enum class ShellMenu {
    None,   // no such menu here (Linux, a window without a system handle): the caller shows its own
    Closed, // shown, and closed or a command run
    Rename, // the user chose the shell's rename, which the caller does in place
};
// beforeCommand runs once a command is chosen, just before the shell runs
// it (not for a rename, which the caller does).
ShellMenu showShellMenu(QWidget *owner, const QString &folder, const QPoint &globalPos,
                        const std::function<void()> &beforeCommand = {});

// The language-independent names ("open", "delete", "properties", ...) of
// the commands that menu holds, where the shell gives them: for tests.
QStringList shellMenuVerbs(const QString &folder);

// For tests: from now on showShellMenu shows no popup but runs the command
// of this verb as if the user had chosen it (also where no popup could
// show: no system window, an offscreen platform), or closes the menu where
// it holds none. Empty: the popup again.
void chooseShellMenuVerb(const QString &verb);

} // namespace tabulo::platform
