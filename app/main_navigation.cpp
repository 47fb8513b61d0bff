// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main.h"

#include "app/dispatch.h"
#include "app/jobs.h"
#include "app/messagebox.h"
#include "core/masks.h"
#include "navigation/filelist.h"
#include "navigation/foldertree.h"

#include <QLineEdit>
#include <QTimer>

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
    // A node's subfolders being read show as a folder's read does, and
    // Escape folds the node again.
    navigation::FolderModel *folders = trvPath->folders();
    const auto loadsStarted = [this, folders] {
        QTimer::singleShot(ReadShownAfter, folders, [this, folders] {
            if (folders->isLoading())
                m_jobs->begin(folders, [this] { trvPath->stopExpanding(); }, Jobs::Hold::Nothing);
        });
    };
    connect(folders, &navigation::FolderModel::loadsStarted, this, loadsStarted);
    // The Desktop's read begins with the tree, before this.
    if (folders->isLoading())
        loadsStarted();
    connect(folders, &navigation::FolderModel::loadsFinished, this, [this, folders] { m_jobs->end(folders); });
    connect(files, &navigation::FileListModel::readFinished, this, [this, files] {
        const bool whole = files->lastReadEnd() == navigation::FileListModel::ReadEnd::Whole;
        // A read given up leaves the list where it was, under its mask.
        if (!whole)
            txtMask->setText(flbFiles->mask());
        // A run asked for during a read lists the folder read, once whole.
        if (std::exchange(m_runAfterRead, false) && whole)
            run(&TfrmMain::cmdGoClick);
    });
}

// Sync from tree: the file list follows the tree's selected folder, and the
// path field shows where the file list ended up, once it has. A virtual node
// (the computer) names no folder: the list reads its own folder again and
// stays, never entering a folder that happens to bear the node's name.
void TfrmMain::syncFromTree()
{
    // A mask typed but not applied goes, as a typed path does.
    txtMask->setText(flbFiles->mask());
    const auto showWhere = [this] {
        m_syncedPath = flbFiles->directory();
        txtPath->setText(m_syncedPath);
    };
    if (trvPath->pathIsVirtual()) {
        flbFiles->files()->readAgain();
        showWhere();
        return;
    }
    flbFiles->pointAt(trvPath->path(), [this, showWhere](const std::exception_ptr &error) {
        if (error)
            showJobError(error);
        else
            showWhere();
    });
}

void TfrmMain::trvPathMouseDown() { syncFromTree(); }
void TfrmMain::trvPathMouseUp() { syncFromTree(); }
void TfrmMain::trvPathKeyUp() { syncFromTree(); }
void TfrmMain::trvPathExpanding() { syncFromTree(); }
void TfrmMain::trvPathEdited() { trvPath->renameEdited(); }
void TfrmMain::FormShow() { syncFromTree(); }

// Apply typed path, for both path buttons, with the typed mask: the list is
// read once for both, and a path ending in a pattern has the last word. The
// tree checks the text first, on the same look at the disk. The path field
// keeps what the user typed; the mask field shows the mask in force.
void TfrmMain::cmdAppMClick()
{
    // An applied path replaces a drop still being looked at.
    ++m_pathTicket;
    const navigation::FolderTree::PathChecker check = trvPath->pathChecker();
    const QString text = txtPath->text();
    flbFiles->pointAt(
        text, core::tidyMask(txtMask->text()),
        [this](const std::exception_ptr &error) {
            txtMask->setText(flbFiles->mask());
            showJobError(error);
        },
        [check, text](const core::SplitPath &parts, const core::PathProbes &probes) {
            navigation::FolderTree::PathCheck checked = check(text, parts, probes);
            return navigation::FileListModel::TextCheck{checked.refusal, std::move(checked.select)};
        });
}

} // namespace tabulo
