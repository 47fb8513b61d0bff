// SPDX-License-Identifier: GPL-3.0-or-later
#include "navigation/foldertree.h"

#include "navigation/keptselection.h"
#include "platform/background.h"
#include "platform/desktop.h"
#include "platform/drivewatcher.h"
#include "core/error.h"
#include "core/names.h"
#include "platform/filesystem.h"
#include "platform/folderwatcher.h"
#include "platform/shellmenu.h"
#include "core/pathsplit.h"
#include "texts/texts.h"

#include <QAccessible>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QStyledItemDelegate>

#include <algorithm>
#include <memory>
#include <utility>

namespace tabulo::navigation {

namespace {

// The in-place editor hands its text to the tree, which renames on disk;
// the model itself never touches the disk.
class RenameDelegate final : public QStyledItemDelegate
{
public:
    explicit RenameDelegate(FolderTree *tree)
        : QStyledItemDelegate(tree)
        , m_tree(tree)
    {
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        // A screen reader names the field after the folder it renames.
        if (editor)
            editor->setAccessibleName(texts::renameEditor(index.data(Qt::DisplayRole).toString()));
        return editor;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // Its text once a reader has heard of the field: text and caret
        // told before the focus (F2 focuses it at once) have Orca take the
        // field as already spoken, and its name is never said.
        auto *line = qobject_cast<QLineEdit *>(editor);
        if (!line || line->hasFocus() || !QAccessible::isActive()) {
            QStyledItemDelegate::setEditorData(editor, index);
            return;
        }
        const QPersistentModelIndex node(index);
        QMetaObject::invokeMethod(
            line,
            [this, line, node] {
                if (!node.isValid() || line->isModified() || !line->text().isEmpty())
                    return;
                QStyledItemDelegate::setEditorData(line, node);
                line->selectAll();
            },
            Qt::QueuedConnection);
    }

    // No highlight while the focus is elsewhere, whatever the style: the
    // Vista style draws its own and ignores the palette's.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!m_tree->hasFocus())
            option->state &= ~QStyle::State_Selected;
    }

    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            m_tree->renameOnClose(index, line->text());
    }

private:
    FolderTree *m_tree;
};

} // namespace

FolderTree::FolderTree(QWidget *parent)
    : FolderTree(platform::systemRoots(), parent)
{
}

FolderTree::FolderTree(FolderModel::Roots roots, QWidget *parent)
    : QTreeView(parent)
    , m_model(new FolderModel(std::move(roots), this))
    , m_watcher(new platform::FolderWatcher(this))
{
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(19);
    setUniformRowHeights(true);
    setExpandsOnDoubleClick(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setItemDelegate(new RenameDelegate(this));
    // The highlight shows only while the tree has the focus.
    QPalette p = palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Inactive, QPalette::Base));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Inactive, QPalette::Text));
    setPalette(p);
    // However the view expands a node, its folder is read off the window's thread.
    m_model->setFetchesInBackground(true);
    setModel(m_model);

    connect(m_watcher, &platform::FolderWatcher::changed, this, &FolderTree::watchedFolderChanged);
    connect(m_watcher, &platform::FolderWatcher::started, this, &FolderTree::watchStarted);
    // A drive that came or went: the computer's branch read again.
    auto *drives = new platform::DriveWatcher(this);
    connect(drives, &platform::DriveWatcher::drivesChanged, this, [this] {
        const QModelIndex root = m_model->rootIndex();
        for (int row = 0; row < m_model->rowCount(root); ++row) {
            const QModelIndex child = m_model->index(row, 0, root);
            if (m_model->isVirtual(child))
                m_model->refresh(child, false);
        }
    });
    // Another medium in a drive (a card taken out, a disc put in): the
    // drive's name again, and its branch read anew, in the background.
    connect(drives, &platform::DriveWatcher::mediumChanged, this, [this](QChar drive) {
        const QModelIndex root = m_model->rootIndex();
        for (int row = 0; row < m_model->rowCount(root); ++row) {
            const QModelIndex computer = m_model->index(row, 0, root);
            if (!m_model->isVirtual(computer))
                continue;
            m_model->refresh(computer, false);
            for (int v = 0; v < m_model->rowCount(computer); ++v) {
                const QModelIndex volume = m_model->index(v, 0, computer);
                const QString folder = m_model->folder(volume);
                if (folder.size() < 2 || folder[1] != u':' || folder[0].toUpper() != drive.toUpper())
                    continue;
                const bool open = isExpanded(volume);
                m_model->forget(volume);
                if (open)
                    m_model->loadInBackground(volume);
            }
        }
    });
    // The view keeps its own note of which rows have an arrow.
    connect(m_model, &FolderModel::subfolderGuessesChanged, this, &FolderTree::scheduleDelayedItemsLayout);
    connect(m_model, &FolderModel::loadFailed, this, &FolderTree::readFailed);
    connect(m_model, &FolderModel::loadsFinished, this, &FolderTree::watchedNodeRead);

    // Start-up: the Desktop is expanded (its folders read) before it is
    // selected. Nothing listens yet, so no expanding event is raised. Its
    // own rows show at once, its folders with a first paint when the disk
    // answers at once, or else once it does.
    const QModelIndex root = m_model->rootIndex();
    m_model->loadInBackground(root, FolderModel::AnswerWait);
    expand(root);
    selectionModel()->setCurrentIndex(root, QItemSelectionModel::ClearAndSelect);
}

FolderTree::~FolderTree() = default;

QModelIndex FolderTree::selectedNode() const
{
    const QModelIndex current = selectionModel()->currentIndex();
    if (current.isValid() && selectionModel()->isSelected(current))
        return current;
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? QModelIndex() : selected.first();
}

QString FolderTree::path() const
{
    const QModelIndex node = m_rightClicked.isValid() ? QModelIndex(m_rightClicked) : selectedNode();
    return node.isValid() ? node.data(PathRole).toString() : QString();
}

bool FolderTree::pathIsVirtual() const
{
    return m_model->isVirtual(m_rightClicked.isValid() ? QModelIndex(m_rightClicked) : selectedNode());
}

void FolderTree::setPath(const QString &text, const core::SplitPath &parts, const core::PathProbes &probes)
{
    const PathCheck checked = pathChecker()(text, parts, probes);
    if (checked.refusal)
        std::rethrow_exception(checked.refusal);
    checked.select();
}

FolderTree::PathChecker FolderTree::pathChecker()
{
    return [tree = QPointer<FolderTree>(this), way = m_model->wayReader()](
               const QString &text, const core::SplitPath &parts, const core::PathProbes &probes) {
        const std::optional<QString> checked =
            core::typedPathFolder(text, parts, core::nativePathStyle(), probes);
        if (!checked)
            return PathCheck{std::make_exception_ptr(core::Error(texts::errorSettingPath(text))), {}};
        return PathCheck{{}, [tree, folder = *checked, found = way(*checked)] {
                             if (tree)
                                 tree->selectNearest(folder, found);
                         }};
    };
}

void FolderTree::selectNearest(const QString &folder, const FolderModel::Way &way)
{
    const QModelIndex index = m_model->nearestNode(folder, way);
    if (!index.isValid())
        return;
    // No event: no handler runs on a change of selection.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        expand(up);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
}

void FolderTree::stopExpanding()
{
    const QModelIndexList nodes = m_model->loadingNodes();
    m_model->cancelLoads();
    // The Desktop never folds: it keeps its own rows, its folders read
    // when the user turns to it again.
    for (const QModelIndex &node : nodes) {
        if (node != m_model->rootIndex())
            collapse(node);
    }
}

void FolderTree::readStoppedDesktop(const QModelIndex &index)
{
    if (index.isValid() && index == m_model->rootIndex() && !m_model->isLoaded(index))
        m_model->loadInBackground(index);
}

void FolderTree::refresh(const QModelIndex &index)
{
    m_model->refresh(index, true);
}

void FolderTree::renameOnClose(const QModelIndex &index, const QString &newName)
{
    m_pendingRename = PendingRename{QPersistentModelIndex(index), newName};
}

void FolderTree::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The rename the commit asked for runs once the view's edit is over, so
    // that a refusal's error box never opens in the middle of it.
    QTreeView::closeEditor(editor, hint);
    if (m_pendingRename)
        Q_EMIT edited();
}

void FolderTree::renameEdited()
{
    if (!m_pendingRename)
        return;
    const PendingRename pending = *std::exchange(m_pendingRename, std::nullopt);
    rename(pending.node, pending.newName);
}

struct FolderTree::RenameAnswer
{
    QString renamed;
    std::exception_ptr refusal;
};

void FolderTree::rename(const QModelIndex &index, const QString &newName)
{
    // An emptied editor is an edit given up.
    if (!canRename(index) || newName.isEmpty())
        return;
    const QString folder = m_model->folder(index);
    const QList<QByteArray> names{core::toNative(folder.mid(folder.lastIndexOf(u'/') + 1)), core::toNative(newName)};
    auto waited = std::make_shared<std::atomic<bool>>(true);
    const bool first = !isRenaming();
    m_renames.push_back({QPersistentModelIndex(index), waited});
    if (first)
        Q_EMIT renamesStarted();
    // A disk that does not answer (a stopped FUSE server, a dead share)
    // holds that thread, never the window's.
    const auto answered = [this, waited, node = QPersistentModelIndex(index),
                           parent = QPersistentModelIndex(index.parent()),
                           names](const RenameAnswer &answer) { renameAnswered(waited, node, parent, names, answer); };
    platform::inBackground<RenameAnswer>(
        this, platform::Look(folder),
        [folder, newName, waited] {
            RenameAnswer answer;
            try {
                answer.renamed = platform::renameFolder(folder, newName, [waited] { return waited->load(); });
            } catch (...) {
                answer.refusal = std::current_exception();
            }
            return answer;
        },
        answered,
        // Pushed out by the looks its disk keeps waiting: never made.
        [answered, newName] {
            answered({{}, std::make_exception_ptr(core::Error(texts::renameFailed(newName)))});
        });
}

void FolderTree::renameAnswered(const std::shared_ptr<std::atomic<bool>> &waited, const QPersistentModelIndex &node,
                                const QPersistentModelIndex &parent, const QList<QByteArray> &names,
                                const RenameAnswer &answer)
{
    const bool wasWaited = waited->load();
    std::erase_if(m_renames, [&waited](const Renaming &r) { return r.waited == waited; });
    if (!answer.refusal && node.isValid()) {
        // The same path: the same name, or given up before the rename.
        if (answer.renamed != m_model->folder(node)) {
            m_model->setRenamed(node, answer.renamed);
            // The watched folder may lie in the renamed branch.
            watchSelected();
        }
    } else if (parent.isValid()) {
        // Refused, or the node went meanwhile: whatever the disk holds now
        // of both names is shown.
        m_model->refreshBranchInBackground(parent, names, false);
    }
    if (wasWaited && !isRenaming())
        Q_EMIT renamesFinished();
    if (wasWaited && answer.refusal)
        Q_EMIT renameRefused(answer.refusal);
}

bool FolderTree::canRename(const QModelIndex &index) const
{
    return index.isValid() && (m_model->flags(index) & Qt::ItemIsEditable) && !inRenamedBranch(index);
}

bool FolderTree::isRenaming() const
{
    return std::any_of(m_renames.begin(), m_renames.end(), [](const Renaming &r) { return r.waited->load(); });
}

void FolderTree::stopRenaming()
{
    if (!isRenaming())
        return;
    for (const Renaming &r : m_renames)
        r.waited->store(false);
    Q_EMIT renamesFinished();
}

bool FolderTree::inRenamedBranch(const QModelIndex &index) const
{
    // Also once given up: the rename may still be made, under the paths
    // it started with.
    const auto under = [](QModelIndex low, const QModelIndex &high) {
        for (; low.isValid(); low = low.parent()) {
            if (low == high)
                return true;
        }
        return false;
    };
    return std::any_of(m_renames.begin(), m_renames.end(), [&](const Renaming &r) {
        return r.node.isValid() && (under(index, r.node) || under(r.node, index));
    });
}

bool FolderTree::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (inRenamedBranch(index))
        return false;
    return QTreeView::edit(index, trigger, event);
}

bool FolderTree::canExpand(const QModelIndex &index) const
{
    return index.isValid() && !isExpanded(index) && m_model->hasChildren(index);
}

void FolderTree::expandByUser(const QModelIndex &index)
{
    Q_EMIT expanding();
    m_model->loadInBackground(index);
    expand(index);
}

bool FolderTree::onExpandButton(const QModelIndex &index, const QPoint &pos) const
{
    if (!index.isValid() || !m_model->hasChildren(index))
        return false;
    // The button sits in the indentation just before the node's icon.
    const QRect item = visualRect(index);
    const int left = isRightToLeft() ? item.right() : item.left() - indentation();
    const int right = isRightToLeft() ? item.right() + indentation() : item.left();
    return item.left() > 0 && pos.x() >= left && pos.x() < right;
}

void FolderTree::guessAgain(const QModelIndex &index)
{
    // Laid out at once, so that the press or key at hand meets the arrow.
    m_model->guessAgain(index);
    executeDelayedItemsLayout();
}

void FolderTree::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    readStoppedDesktop(indexAt(pos));
    guessAgain(indexAt(pos));
    const QModelIndex at = indexAt(pos);
    if (event->button() == Qt::RightButton) {
        // The right-clicked node counts as selected while its menu is up
        // and for the release reported after it; the selection stays.
        m_rightClicked = at;
        showContextMenu(at.isValid() ? at : selectedNode(), event->globalPosition().toPoint());
        Q_EMIT mouseUp();
        m_rightClicked = QPersistentModelIndex();
        Q_EMIT mouseDown();
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && canExpand(at) && onExpandButton(at, pos))
        Q_EMIT expanding();
    QTreeView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton)
        Q_EMIT mouseDown();
}

void FolderTree::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        event->accept(); // reported when the menu closed
        return;
    }
    QTreeView::mouseReleaseEvent(event);
    Q_EMIT mouseUp();
}

void FolderTree::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    // A second press that toggles the node.
    const QPoint pos = event->position().toPoint();
    guessAgain(indexAt(pos));
    const QModelIndex at = indexAt(pos);
    if (at.isValid()) {
        if (isExpanded(at))
            collapse(at);
        else if (m_model->hasChildren(at))
            expandByUser(at);
    }
    Q_EMIT mouseDown();
}

void FolderTree::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        m_escapePressed = true;
    guessAgain(currentIndex());
    const QModelIndex current = currentIndex();
    switch (event->key()) {
    case Qt::Key_Asterisk:
        // One level only: expanding a whole disk would read it all.
        if (canExpand(current))
            expandByUser(current);
        event->accept();
        return;
    case Qt::Key_Right:
    case Qt::Key_Plus:
        if (state() != EditingState && canExpand(current))
            Q_EMIT expanding();
        break;
    default:
        break;
    }
    QTreeView::keyPressEvent(event);
}

void FolderTree::keyReleaseEvent(QKeyEvent *event)
{
    QTreeView::keyReleaseEvent(event);
    // An Escape whose press stopped a job never reached the tree: its
    // release would start the look that was just stopped again.
    if (event->key() == Qt::Key_Escape && !std::exchange(m_escapePressed, false))
        return;
    if (!event->isAutoRepeat())
        Q_EMIT keyUp();
}

void FolderTree::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    // Mouse right-clicks are handled at the press.
    if (event->reason() != QContextMenuEvent::Mouse)
        showContextMenu(selectedNode(), event->globalPos());
}

void FolderTree::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // Qt 6.4's tree tells screen readers that its new current node has the
    // focus even when the tree has not: a typed path would send the reader
    // off the path field. Without the focus, only the view's own update.
    if (hasFocus())
        QTreeView::currentChanged(current, previous);
    else
        QAbstractItemView::currentChanged(current, previous);
}

void FolderTree::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QTreeView::selectionChanged(selected, deselected);
    // Subfolders may have been made in it since its arrow was shown.
    m_model->guessAgain(selectedNode());
    readStoppedDesktop(selectedNode());
    m_model->setOpenNode(selectedNode());
    watchSelected();
}

QItemSelectionModel::SelectionFlags FolderTree::selectionCommand(const QModelIndex &index,
                                                                const QEvent *event) const
{
    return keptSelection(QTreeView::selectionCommand(index, event), index);
}

QMenu *FolderTree::contextMenuFor(const QModelIndex &index)
{
    auto *menu = new QMenu(this);
    if (!index.isValid())
        return menu;
    const QPersistentModelIndex node(index);
    const QString folder = m_model->folder(index);
    if (!folder.isEmpty()) {
        menu->addAction(texts::openInFileManager(), this,
                        [folder] { platform::openFolder(folder); });
        menu->addAction(texts::copyPath(), this, [folder] {
            QGuiApplication::clipboard()->setText(QDir::toNativeSeparators(folder));
        });
    }
    QAction *rename = menu->addAction(texts::renameAction(), this, [this, node] {
        if (node.isValid())
            edit(node);
    });
    rename->setEnabled(canRename(index));
    menu->addSeparator();
    menu->addAction(texts::refreshAction(), this, [this, node] {
        // Off the window's thread, as a change under the watch is.
        if (node.isValid())
            m_model->refreshBranchInBackground(node, {}, true);
    });
    return menu;
}

void FolderTree::showContextMenu(const QModelIndex &index, const QPoint &globalPos)
{
    if (!index.isValid())
        return;
    // Windows: the shell's own menu, whose rename is the tree's in-place one.
    const QPersistentModelIndex node(index);
    const QString folder = m_model->folder(index);
    // A command may remove or move the watched folder, which the watch's
    // own handle would hold: no watch while it runs.
    bool unwatched = false;
    const auto unwatch = [this, &unwatched] {
        m_watcher->stopNow();
        unwatched = true;
    };
    const platform::ShellMenu chosen = platform::showShellMenu(this, folder, globalPos, unwatch);
    if (unwatched) {
        // What the command changed in the watched folder is brought in once
        // the watch begins again (watchStarted).
        watchSelected();
        // The node's own folder gone: no watch of its parent sees that.
        if (node.isValid() && node.parent().isValid() && !folder.isEmpty())
            m_model->refreshNames(node.parent(), {core::toNative(folder.mid(folder.lastIndexOf(u'/') + 1))});
    }
    switch (chosen) {
    case platform::ShellMenu::Rename:
        if (canRename(node))
            edit(node);
        return;
    case platform::ShellMenu::Closed:
        return;
    case platform::ShellMenu::None:
        break;
    }
    std::unique_ptr<QMenu> menu(contextMenuFor(index));
    menu->exec(globalPos);
}

void FolderTree::watchSelected()
{
    m_watcher->watch(m_model->folder(selectedNode()));
}

void FolderTree::watchStarted(const QByteArray &stamp)
{
    // What changed while no watch was on it (since the node was read, or
    // before the watch began) is brought in at once; for a node still being
    // read, once its read is in.
    m_watchedUnread.reset();
    const QModelIndex node = selectedNode();
    if (!node.isValid() || m_model->folder(node) != m_watcher->folder())
        return;
    if (!m_model->isLoaded(node))
        m_watchedUnread = WatchedUnread{QPersistentModelIndex(node), stamp};
    else if (m_model->changedSince(node, stamp))
        m_model->refreshBranchInBackground(node, {}, true);
}

void FolderTree::watchedNodeRead()
{
    if (!m_watchedUnread || !m_model->isLoaded(m_watchedUnread->node))
        return;
    const WatchedUnread watched = *std::exchange(m_watchedUnread, std::nullopt);
    if (watched.node == selectedNode() && m_model->folder(watched.node) == m_watcher->folder()
        && (watched.changed || m_model->changedSince(watched.node, watched.stamp)))
        m_model->refreshBranchInBackground(watched.node, {}, true);
}

void FolderTree::watchedFolderChanged(const QList<QByteArray> &names, bool whole)
{
    const QModelIndex node = selectedNode();
    const bool watched = node.isValid() && m_model->folder(node) == m_watcher->folder();
    // Its read, still under way, may have listed the folder before.
    if (watched && m_watchedUnread && m_watchedUnread->node == node)
        m_watchedUnread->changed = true;
    // A folder that was removed and made again needs a new watch, before
    // it is read, so that nothing made meanwhile is missed.
    watchSelected();
    // The tree's own doing: no event, so the file list stays where the
    // user put it.
    if (watched)
        m_model->refreshBranchInBackground(node, names, whole);
}

} // namespace tabulo::navigation
