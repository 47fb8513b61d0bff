#pragma once

#include <QFileSystemWatcher>
#include <QPersistentModelIndex>
#include <QTimer>
#include <QTreeView>

class QMenu;

namespace tabulo::platform {

class FolderModel;

// The folder tree: folders only, rooted at the Desktop. Under the Desktop
// stand the computer (the file-system root and the mounted volumes), the
// home folder and the desktop folder's own subfolders. A node's subfolders
// are read when it is first expanded. The selected node's folder is watched,
// and a change there rebuilds that node's branch.
class FolderTree : public QTreeView
{
    Q_OBJECT

public:
    // The node's folder, or its display name for a virtual node.
    static constexpr int PathRole = Qt::UserRole + 1;

    // The Desktop is the desktop folder, or the home folder where there is none.
    explicit FolderTree(QWidget *parent = nullptr);
    ~FolderTree() override;

    // The folder behind the Desktop node.
    QString desktopFolder() const;

    // The path of the selected node (of the right-clicked one while its
    // context menu is handled); a virtual node gives its display name; empty
    // when no node is selected.
    QString path() const;

    // Checks a typed text: it must name an existing file or folder, or hold
    // '*' or '?' in its last part after an existing folder. Throws Error
    // "Error setting path: \"%s\"" otherwise. An accepted text selects the
    // deepest node on the way to its folder, without raising any event.
    void setPath(const QString &text);

    // Reads a node's subfolders again, expanding again what was expanded.
    void rebuild(const QModelIndex &index);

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
    // Just before a node expands.
    void expanding();
    // A new name the file system refused.
    void renameFailed(const QString &newName);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

private:
    QModelIndex selectedNode() const;
    bool onExpandButton(const QModelIndex &index, const QPoint &pos) const;
    bool canExpand(const QModelIndex &index) const;
    // Expands a node as the user's action does: with the event first.
    void expandByUser(const QModelIndex &index);
    void showContextMenu(const QModelIndex &index, const QPoint &globalPos);
    void watchSelected();
    void selectedFolderChanged();

    FolderModel *m_model;
    QPersistentModelIndex m_rightClicked;
    QFileSystemWatcher m_watcher;
    // Changes come in bursts; one rebuild serves a burst.
    QTimer m_changeDelay;
};

} // namespace tabulo::platform
