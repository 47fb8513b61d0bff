// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main.h"

#include "app/dispatch.h"
#include "app/messagebox.h"
#include "core/masks.h"
#include "navigation/filelist.h"
#include "navigation/foldertree.h"

#include <QLineEdit>
#include <QScopeGuard>

#include <utility>

namespace tabulo {

void TfrmMain::connectNavigation()
{
    navigation::FileListModel *files = flbFiles->files();
    trackRead(files);
    // The mask shown is always the one in force, whoever changed it.
    connect(files, &navigation::FileListModel::maskChanged, txtMask, &QLineEdit::setText);
    // A read that fails is a handler's error, shown the same way.
    const auto showError = [this](const std::exception_ptr &error) {
        dispatch(this, *m_services.messageBox, [&error] { std::rethrow_exception(error); });
    };
    connect(files, &navigation::FileListModel::readFailed, this, [this, showError](const std::exception_ptr &error) {
        m_runAfterRead = false;
        showError(error);
    });
    connect(trvPath, &navigation::FolderTree::readFailed, this, showError);
    connect(files, &navigation::FileListModel::readFinished, this, [this, files] {
        const bool whole = files->lastReadEnd() == navigation::FileListModel::ReadEnd::Whole;
        // A read given up leaves the list where it was: the path field a
        // sync wrote shows that folder again.
        if (!whole && txtPath->text() == m_syncedPath)
            txtPath->setText(flbFiles->directory());
        // A run asked for during a read lists the folder read, once whole.
        if (std::exchange(m_runAfterRead, false) && whole)
            run(&TfrmMain::cmdGoClick);
    });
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
        flbFiles->files()->readAgain();
    else
        flbFiles->pointAt(trvPath->path());
    m_syncedPath = flbFiles->directory();
    txtPath->setText(m_syncedPath);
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
    // Split once, for the tree's check and the list.
    const QString text = txtPath->text();
    const core::SplitPath parts = text.isEmpty() ? core::SplitPath{} : flbFiles->files()->split(text);
    trvPath->setPath(text, parts, flbFiles->files()->pathProbes());
    const auto showMask = qScopeGuard([this] { txtMask->setText(flbFiles->mask()); });
    flbFiles->pointAt(text, parts, core::tidyMask(txtMask->text()));
}

} // namespace tabulo
