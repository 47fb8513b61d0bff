// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main.h"

#include "navigation/filelist.h"
#include "navigation/foldertree.h"
#include "core/masks.h"

#include <QLineEdit>
#include <QScopeGuard>

namespace tabulo {

void TfrmMain::connectNavigation()
{
    // The mask shown is always the one in force, whoever changed it.
    connect(flbFiles, &navigation::FileListBox::maskChanged, txtMask, &QLineEdit::setText);
}

// Sync from tree: the file list follows the tree's selected folder, and the
// path field shows where the file list ended up. A virtual node (the
// computer) names no folder: the list reads its own folder again and stays,
// never entering a folder that happens to bear the node's name.
void TfrmMain::syncFromTree()
{
    // A mask typed but not applied goes, as a typed path does.
    txtMask->setText(flbFiles->mask());
    if (trvPath->pathIsVirtual())
        flbFiles->readAgain();
    else
        flbFiles->pointAt(trvPath->path());
    txtPath->setText(flbFiles->directory());
}

void TfrmMain::trvPathMouseDown() { syncFromTree(); }
void TfrmMain::trvPathMouseUp() { syncFromTree(); }
void TfrmMain::trvPathKeyUp() { syncFromTree(); }
void TfrmMain::trvPathExpanding() { syncFromTree(); }
void TfrmMain::trvPathEdited() { trvPath->renameEdited(); }
void TfrmMain::FormShow() { syncFromTree(); }

// Apply typed path, for both path buttons, with the typed mask: the list is
// read once for both, and a path ending in a pattern has the last word. The
// path field keeps what the user typed; the mask field shows the mask in
// force.
void TfrmMain::cmdAppMClick()
{
    trvPath->setPath(txtPath->text(), flbFiles->pathProbes());
    const auto showMask = qScopeGuard([this] { txtMask->setText(flbFiles->mask()); });
    flbFiles->pointAt(txtPath->text(), platform::tidyMask(txtMask->text()));
}

} // namespace tabulo
