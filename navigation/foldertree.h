// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "navigation/foldermodel.h"
#include "core/pathsplit.h"

#include <QPersistentModelIndex>
#include <QTreeView>

#include <exception>
#include <functional>
#include <optional>

class QMenu;

namespace tabulo::platform {
class FolderWatcher;
} // namespace tabulo::platform

namespace tabulo::navigation {

// The folder tree: the view of a FolderModel with the events the main
// window handles and a context menu. The selected node's folder is watched,
// and a change there is brought into that node's branch.
class FolderTree : public QTreeView
{
    Q_OBJECT

public:
    static constexpr int PathRole = FolderModel::PathRole;

    // Over this session's desktop, home and volumes.
    explicit FolderTree(QWidget *parent = nullptr);
    explicit FolderTree(FolderModel::Roots roots, QWidget *parent = nullptr);
    ~FolderTree() override;

    // The path of the selected node (of the right-clicked one while its
    // context menu is handled); a virtual node gives its display name; empty
    // when no node is selected.
    QString path() const;
    // Whether path() comes from a virtual node, which names no folder.
    bool pathIsVirtual() const;

    // Checks a typed text: it must name an existing file or folder, or hold
    // '*' or '?' in its last part after an existing folder. Throws Error
    // "Error setting path: \"%s\"" otherwise. An accepted text selects the
    // deepest node on the way to its folder, without raising any event.
    // A relative text is looked up as probes say; parts is the text as
    // core::splitPath splits it with them.
    void setPath(const QString &text, const core::SplitPath &parts, const core::PathProbes &probes);
    // setPath in two halves: the look at the disk, which may run on any
    // thread and gives the refusal or, for the tree's thread, the selection
    // of the node (dropped if the tree has gone meanwhile).
    struct PathCheck
    {
        std::exception_ptr refusal;
        std::function<void()> select;
    };
    using PathChecker =
        std::function<PathCheck(const QString &text, const core::SplitPath &parts, const core::PathProbes &probes)>;
    PathChecker pathChecker();

    FolderModel *folders() const { return m_model; }
    // Stops the reads of expanding nodes: they fold again, unread (the
    // Desktop stays open, with its own rows).
    void stopExpanding();

    // Reads a node's branch again: what was expanded, selected or being
    // edited stays so while it still exists. Raises no event.
    void refresh(const QModelIndex &index);

    // Renames the node's folder on disk and moves the node to its new
    // place; throws Error "Rename to %s failed" when the name is refused.
    void rename(const QModelIndex &index, const QString &newName);
    // The same once the in-place editor has closed: its delegate's commit,
    // kept until edited() has been raised and renameEdited() is called.
    void renameOnClose(const QModelIndex &index, const QString &newName);
    // The rename kept by renameOnClose, if any, as rename does it.
    void renameEdited();

    // The folder commands for a node; the caller owns the menu.
    QMenu *contextMenuFor(const QModelIndex &index);

Q_SIGNALS:
    // After the tree has handled a left or middle press (or a double-click).
    void mouseDown();
    // After the tree has handled a button release; for a right-click, once
    // its context menu has closed.
    void mouseUp();
    // After a key's release has been handled; not for auto-repeats.
    void keyUp();
    // Just before the user's action expands a node.
    void expanding();
    // The in-place editor has closed on a new name: the handler renames by
    // renameEdited(), so that a refusal ends it as any handler's error does.
    void edited();
    // A folder expanded could not be read; it stays unread.
    void readFailed(const std::exception_ptr &error);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
    // A screen reader hears of the current node only while the tree has
    // the focus.
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    // What the editor's commit asked for, done by closeEditor.
    struct PendingRename
    {
        QPersistentModelIndex node;
        QString newName;
    };

    QModelIndex selectedNode() const;
    // Selects the deepest node on the way to folder, as way read it.
    void selectNearest(const QString &folder, const FolderModel::Way &way);
    bool onExpandButton(const QModelIndex &index, const QPoint &pos) const;
    bool canExpand(const QModelIndex &index) const;
    // Expands a node as the user's action does: with the event first.
    void expandByUser(const QModelIndex &index);
    // The user turns to a node: whether it may hold subfolders is asked again.
    void guessAgain(const QModelIndex &index);
    void showContextMenu(const QModelIndex &index, const QPoint &globalPos);
    void watchSelected();
    void watchStarted(const QByteArray &stamp);
    // The watch began on a node not read yet: what changed since the watch
    // began, or what it saw meanwhile, once its read is in.
    void watchedNodeRead();
    // The Desktop whose read was stopped is read when the user turns to it.
    void readStoppedDesktop(const QModelIndex &index);
    void watchedFolderChanged(const QList<QByteArray> &names, bool whole);

    FolderModel *m_model;
    platform::FolderWatcher *m_watcher;
    std::optional<PendingRename> m_pendingRename;
    QPersistentModelIndex m_rightClicked;
    struct WatchedUnread
    {
        QPersistentModelIndex node;
        QByteArray stamp; // as the watch's start took it
        bool changed = false; // seen by the watch since
    };
    std::optional<WatchedUnread> m_watchedUnread;
    // The tree saw the press of the Escape being released.
    bool m_escapePressed = false;
};

} // namespace tabulo::navigation
