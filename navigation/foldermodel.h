// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/folderorder.h"
#include "platform/roots.h"

#include <QAbstractItemModel>
#include <QByteArray>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QPersistentModelIndex>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace tabulo::platform {
class WaitCursor;
}

namespace tabulo::navigation {

// The folders of the tree, folders only: one root, the Desktop, and under it
// the computer (its volumes), the home folder and the desktop folder's own
// subfolders. A node's subfolders are read when it is first expanded, with
// their names' own bytes, and sorted in a file manager's order (letter case
// ignored, numbers by value). Rows that stay keep their place in every
// refresh, so a view keeps their expansion, selection and open editors.
class FolderModel final : public QAbstractItemModel
{
    Q_OBJECT

public:
    // The node's folder, with native separators, as fromNative text (so
    // every byte of its name survives); a virtual node (the computer) gives
    // its display name.
    static constexpr int PathRole = Qt::UserRole + 1;
    // Up to how many siblings a folder not read yet is asked whether it may
    // hold subfolders (its expand arrow); among more, every one has the arrow.
    static constexpr std::size_t GuessedSiblings = 2000;
    // How long the window waits for the disk before it paints what it asked
    // about (the Desktop's folders, arrows, the volumes' names); a later
    // answer shows once it comes.
    static constexpr std::chrono::milliseconds AnswerWait{30};

    using Volume = platform::Volume;
    using Roots = platform::Roots;

    explicit FolderModel(Roots roots, QObject *parent = nullptr);
    ~FolderModel() override;

    QModelIndex rootIndex() const;

    // The node's folder as fromNative text with '/' separators; empty for
    // the computer.
    QString folder(const QModelIndex &index) const;
    // Whether the node stands for no folder (the computer).
    bool isVirtual(const QModelIndex &index) const;
    bool isLoaded(const QModelIndex &index) const;

    // Reads a node's subfolders unless they have been read.
    void load(const QModelIndex &index);
    // The same on a thread of Qt's pool (the computer's volumes at once):
    // the subfolders come in as rows once all are read, at once if that is
    // within wait. A node removed meanwhile, or read by load(), takes nothing
    // from it. The Desktop's own rows (the computer, home) show at once, its
    // folders with the read; a read of it that fails shows none of them, as
    // load() does.
    void loadInBackground(const QModelIndex &index, std::chrono::milliseconds wait = {});
    // Whether fetchMore (a view's expansion) reads in the background, as
    // loadInBackground does, rather than at once.
    void setFetchesInBackground(bool background) { m_fetchesInBackground = background; }
    // Whether subfolders are being read in the background.
    bool isLoading() const { return !m_loads.empty(); }
    // Reads a read node's subfolders again: rows of folders gone are
    // removed, new ones inserted in their places, the others stay as they
    // are. With recursive, the read nodes below are read again too. A node
    // never read stays so, to be read fresh when it expands; only its arrow,
    // and that of each unread child of a node read again, is guessed again.
    void refresh(const QModelIndex &index, bool recursive);
    // Looks again at these entries of a read node's folder only (names as
    // the file system holds them): each is added, removed or left as it is.
    // A node not read has its arrow guessed again.
    void refreshNames(const QModelIndex &index, const QList<QByteArray> &names);
    // Whether the node's folder changed since its subfolders were last read
    // whole (a watch that starts on it has seen none of that).
    bool changedSinceRead(const QModelIndex &index) const;
    // The same for the folder's stamp as looked at elsewhere (folderStamp).
    bool changedSince(const QModelIndex &index, const QByteArray &stamp) const;
    // A change in the folder of a read node that is watched, by the names
    // that changed (or whole: anything may have): the node brought up to
    // date, and every read node below it, which no watch follows, read
    // again where its folder changed since it was read.
    void refreshBranch(const QModelIndex &index, const QList<QByteArray> &names, bool whole);
    // The same, its looks at the disk made off the window's thread: the
    // branch changes once they are all in. Another change of the same
    // branch meanwhile is brought in after them.
    void refreshBranchInBackground(const QModelIndex &index, const QList<QByteArray> &names, bool whole);
    // Whether a branch's looks are under way.
    bool isRefreshing() const { return !m_branches.empty(); }
    // Drops what was read of a node's subfolders: it stands as never read,
    // to be read fresh when it expands (another medium in its drive).
    void forget(const QModelIndex &index);
    // After the node's folder was renamed on disk: it takes the new path
    // and moves to its new place among its siblings.
    void setRenamed(const QModelIndex &index, const QString &newPath);
    // A folder's subfolders as read from the disk, on any thread: its
    // stamp, taken first, then its subfolders; not whole where the read
    // failed.
    struct FolderRead
    {
        QByteArray stamp;
        std::vector<QByteArray> names;
        bool whole = true;
    };
    static FolderRead readFolder(const QString &folder);
    // What finding the node of a folder needs from the disk, by folder: the
    // folders on the way down from the top node nearest to it that were not
    // read, or that lack the next folder (made since).
    using Way = QHash<QString, FolderRead>;
    // Gives the way to a folder ('/' separators) from the tree as it stands
    // now; the function may run on any thread.
    std::function<Way(const QString &folder)> wayReader();
    // The deepest node on the way to folder, nodes on the way read as way
    // gives them (and read again when they lack the next folder), without a
    // look at the disk; the root when folder lies under none of the top
    // nodes.
    QModelIndex nearestNode(const QString &folder, const Way &way);
    // The same, the way read here and now.
    QModelIndex nearestNode(const QString &folder) { return nearestNode(folder, wayReader()(folder)); }
    // The nodes whose subfolders are being read in the background.
    QModelIndexList loadingNodes() const;
    // The node shown with the open folder's icon.
    void setOpenNode(const QModelIndex &index);
    // A node not read yet is asked again whether it may hold subfolders
    // (its arrow), as when the user turns to it.
    void guessAgain(const QModelIndex &index);

public Q_SLOTS:
    // Stops the reads in the background: their nodes stay unread, to be
    // read when they expand again. Their threads end by themselves.
    void cancelLoads();

Q_SIGNALS:
    // Nodes not read yet may now show an expand arrow where they showed
    // none: a view that keeps its own note of arrows must lay them out again.
    void subfolderGuessesChanged();
    // A background read failed; its node stays unread.
    void loadFailed(const std::exception_ptr &error);
    // The first background read began, or the last one under way ended.
    void loadsStarted();
    void loadsFinished();

public:

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Whether a folder named a (shown name, native bytes) stands before one
    // named b among siblings: the order the model keeps.
    bool nameLess(const QString &shownA, const QByteArray &nativeA, const QString &shownB,
                  const QByteArray &nativeB) const;

private:
    struct Node;

    static Node *node(const QModelIndex &index);
    // Drops a node's guess of no subfolders, to be made again; whether it had one.
    static bool forgetGuess(const Node *n);
    QModelIndex indexOf(const Node *n) const;
    static QString pathOf(const Node *n);
    std::unique_ptr<Node> makeFolder(QByteArray native) const;
    std::vector<std::unique_ptr<Node>> fixedChildren(const Node *n) const;
    // The Desktop's own rows, before its folders are read.
    void showFixed(Node *n);
    // Each read node below top, in turn, before the nodes below it: visit
    // may change the children of the node it is given.
    static void eachReadBelow(Node *top, const std::function<void(Node *)> &visit);
    // Folder children in the model's order, sorted with precomputed keys.
    std::vector<std::unique_ptr<Node>> sortedFolders(std::vector<QByteArray> names) const;
    void refreshNode(Node *n);
    // The node's subfolders taken from read: in place of none, or of those shown.
    void loadFrom(Node *n, const FolderRead &read);
    void refreshFrom(Node *n, const FolderRead &read);
    // The top nodes a folder may lie under: the Desktop, home, the volumes.
    std::vector<Node *> topNodes();
    // Asks, off the window's thread, whether the unread children of p may
    // hold subfolders, waiting a moment for the answer.
    void guess(const Node *n) const;
    void guessesCame(QObject *watcher) const;
    void refreshFixed(Node *n);
    int firstFolderRow(const Node *n) const;
    // The row where a folder of that name stands, or would stand.
    int folderRow(const Node *n, const QString &shown, const QByteArray &native) const;
    void insertNodes(Node *p, int row, std::vector<std::unique_ptr<Node>> fresh);
    void removeNodes(Node *p, int row, int count);
    void insertFolders(Node *p, std::vector<std::unique_ptr<Node>> sorted);
    void renumber(Node *p, int from);
    QIcon icon(const Node *n) const;

    // A background read: its node, and the watcher its names come to.
    struct Load
    {
        QPersistentModelIndex node;
        QObject *watcher;
    };
    void loadEnded(QObject *watcher);
    void endLoad(std::vector<Load>::iterator load);

    Roots m_roots;
    std::unique_ptr<Node> m_root;
    std::vector<Load> m_loads;
    // Guesses asked of the disk whose answers have not come yet, and how
    // many of those are late: while any is, no guess is waited for.
    struct GuessAnswer;
    struct Guesses
    {
        std::vector<QPersistentModelIndex> nodes;
        QObject *watcher;
        std::shared_ptr<GuessAnswer> answer;
        bool late = false;
    };
    // A branch being looked at off the window's thread, and what changed
    // in it meanwhile.
    struct Branch
    {
        QPersistentModelIndex node;
        bool again = false;
        QList<QByteArray> names;
        bool whole = false;
    };
    std::vector<Branch> m_branches;
    // Changes made to the nodes at once (a rename, a refresh): looks that
    // began before one are made again.
    quint64 m_changesAtOnce = 0;
    void lookAtBranch(const QModelIndex &index, const QList<QByteArray> &names, bool whole);
    // The node's subfolders brought up to date from read; whether a guess
    // of a child was dropped.
    bool refreshWith(Node *n, const FolderRead &read);
    mutable std::vector<Guesses> m_guesses;
    void takeGuesses(std::vector<Guesses>::iterator guesses) const;
    mutable int m_lateGuesses = 0;
    bool m_fetchesInBackground = false;
    std::unique_ptr<platform::WaitCursor> m_waitCursor;
    const Node *m_open = nullptr;
    platform::FolderOrder m_order;
    // The volumes' names and icons as the system shows them, asked off the
    // window's thread when the computer's rows are made; kept by path for
    // the next time they are.
    struct VolumeFace
    {
        QString name;
        QIcon icon;
    };
    QHash<QString, VolumeFace> m_volumeFaces;
    // Each making of the computer's rows starts a round of looks; an answer
    // of an earlier round is dropped, the drives having changed since.
    quint64 m_volumeRound = 0;
    void lookAtVolumes(const Node *computer);
    void volumeSeen(quint64 round, const QString &path, const QString &name, const std::vector<QImage> &pictures);
    // Looked up once: the theme lookup is no cost to pay for each row shown.
    mutable QIcon m_icons[5];
};

} // namespace tabulo::navigation
