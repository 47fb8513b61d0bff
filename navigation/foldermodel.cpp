// SPDX-License-Identifier: GPL-3.0-or-later
#include "navigation/foldermodel.h"

#include "core/error.h"
#include "core/names.h"
#include "core/paths.h"
#include "navigation/background.h"
#include "platform/collation.h"
#include "platform/desktop.h"
#include "platform/filesystem.h"
#include "platform/samename.h"
#include "platform/waitcursor.h"
#include "resources/images.h"
#include "texts/texts.h"

#include <QApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPromise>
#include <QSet>
#include <QStyle>

#include <algorithm>
#include <numeric>

namespace tabulo::navigation {

struct FolderModel::Node
{
    enum class Kind { Desktop, Computer, Volume, Home, Folder };

    Kind kind = Kind::Folder;
    QByteArray native; // a folder's own name, as the file system holds it
    QString name;      // shown text
    QString path;      // the folder of a top node; a folder's follows from its parent's
    QIcon icon;        // a volume's own, where the system gives one
    Node *parent = nullptr;
    int row = 0;
    bool loaded = false;
    bool loading = false; // in the background
    QByteArray stamp; // the folder's, taken before its subfolders were last read
    // Before it is read: whether it may hold subfolders, as the file system
    // tells cheaply; asked when first shown.
    enum class Guess : signed char { Unknown, May, None };
    mutable Guess guess = Guess::Unknown;
    std::vector<std::unique_ptr<Node>> children;
};

namespace {

enum Icon { DesktopIcon, ComputerIcon, DriveIcon, FolderIcon, OpenFolderIcon };

} // namespace

FolderModel::FolderModel(Roots roots, QObject *parent)
    : QAbstractItemModel(parent)
    , m_roots(std::move(roots))
    , m_root(std::make_unique<Node>())
{
    m_root->kind = Node::Kind::Desktop;
    m_root->name = m_roots.desktopName;
    m_root->path = m_roots.desktop;
}

FolderModel::~FolderModel()
{
    // A read stuck in the kernel ends by itself; its names go nowhere.
    for (const Load &l : m_loads)
        static_cast<QFutureWatcher<FolderRead> *>(l.watcher)->future().cancel();
}

FolderModel::Node *FolderModel::node(const QModelIndex &index)
{
    return static_cast<Node *>(index.internalPointer());
}

QModelIndex FolderModel::indexOf(const Node *n) const
{
    return n ? createIndex(n->row, 0, n) : QModelIndex();
}

QModelIndex FolderModel::rootIndex() const
{
    return indexOf(m_root.get());
}

QString FolderModel::pathOf(const Node *n)
{
    if (n->kind != Node::Kind::Folder)
        return n->path;
    return core::joinPath(pathOf(n->parent), core::fromNative(n->native), u'/');
}

QString FolderModel::folder(const QModelIndex &index) const
{
    return index.isValid() ? pathOf(node(index)) : QString();
}

bool FolderModel::isVirtual(const QModelIndex &index) const
{
    return index.isValid() && node(index)->kind == Node::Kind::Computer;
}

bool FolderModel::isLoaded(const QModelIndex &index) const
{
    return index.isValid() && node(index)->loaded;
}

QModelIndex FolderModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row == 0 ? rootIndex() : QModelIndex();
    const Node *p = node(parent);
    return row < int(p->children.size()) ? indexOf(p->children[size_t(row)].get()) : QModelIndex();
}

QModelIndex FolderModel::parent(const QModelIndex &child) const
{
    return child.isValid() ? indexOf(node(child)->parent) : QModelIndex();
}

int FolderModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    return parent.isValid() ? int(node(parent)->children.size()) : 1;
}

int FolderModel::columnCount(const QModelIndex &parent) const
{
    return parent.column() > 0 ? 0 : 1;
}

bool FolderModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return true;
    if (parent.column() > 0)
        return false;
    const Node *n = node(parent);
    if (n->loaded)
        return !n->children.empty();
    // Not read yet: offer the expand button, as a file manager does, unless
    // the file system says there is nothing to expand. The view asks about
    // every row it lays out, so among more siblings than a look at each is
    // worth (a folder of 100,000 subfolders), the button stays.
    if (n->parent && n->parent->children.size() > GuessedSiblings)
        return true;
    if (n->guess == Node::Guess::Unknown) {
        // A volume is asked nothing before it is opened: a stopped server
        // behind one would hold the window.
        const bool may = n->kind == Node::Kind::Computer || n->kind == Node::Kind::Volume
            || platform::mayHoldFolders(pathOf(n));
        n->guess = may ? Node::Guess::May : Node::Guess::None;
    }
    return n->guess == Node::Guess::May;
}

bool FolderModel::forgetGuess(const Node *n)
{
    if (n->loaded || n->guess != Node::Guess::None)
        return false;
    n->guess = Node::Guess::Unknown;
    return true;
}

bool FolderModel::canFetchMore(const QModelIndex &parent) const
{
    // Not while read in the background: the view's expand would read it at once.
    return parent.isValid() && !node(parent)->loaded && !node(parent)->loading;
}

void FolderModel::fetchMore(const QModelIndex &parent)
{
    load(parent);
}

QVariant FolderModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const Node *n = node(index);
    switch (role) {
    case Qt::DisplayRole:
        return n->name;
    case Qt::EditRole:
        // The editor starts from the real name, so that what the user leaves
        // alone keeps its bytes.
        return n->kind == Node::Kind::Folder ? core::fromNative(n->native) : n->name;
    case Qt::ToolTipRole:
        return n->kind == Node::Kind::Computer ? n->name : core::displayName(QDir::toNativeSeparators(pathOf(n)));
    case PathRole:
        return n->kind == Node::Kind::Computer ? n->name : QDir::toNativeSeparators(pathOf(n));
    case Qt::DecorationRole:
        return icon(n);
    default:
        return {};
    }
}

Qt::ItemFlags FolderModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return {};
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The Desktop, the computer, its volumes and home keep their names.
    if (node(index)->kind == Node::Kind::Folder)
        f |= Qt::ItemIsEditable;
    return f;
}

bool FolderModel::nameLess(const QString &shownA, const QByteArray &nativeA, const QString &shownB,
                           const QByteArray &nativeB) const
{
    const int c = m_order.compare(shownA, shownB);
    if (c != 0)
        return c < 0;
    return platform::fixedOrderLess(nativeA, nativeB);
}

std::unique_ptr<FolderModel::Node> FolderModel::makeFolder(QByteArray native) const
{
    auto n = std::make_unique<Node>();
    n->kind = Node::Kind::Folder;
    n->name = core::displayName(native);
    n->native = std::move(native);
    return n;
}

std::vector<std::unique_ptr<FolderModel::Node>> FolderModel::fixedChildren(const Node *n) const
{
    std::vector<std::unique_ptr<Node>> out;
    const auto add = [&out](Node::Kind kind, QString name, QString path) {
        auto child = std::make_unique<Node>();
        child->kind = kind;
        child->name = core::displayName(name);
        child->path = std::move(path);
        if (kind == Node::Kind::Volume)
            child->icon = platform::volumeIcon(child->path);
        out.push_back(std::move(child));
    };
    switch (n->kind) {
    case Node::Kind::Desktop: {
        add(Node::Kind::Computer, !m_roots.computerName.isEmpty() ? m_roots.computerName : texts::computerNode(), {});
        const QString &home = m_roots.home;
        const QString last = home.mid(home.lastIndexOf(u'/') + 1);
        add(Node::Kind::Home, !m_roots.homeName.isEmpty() ? m_roots.homeName : last.isEmpty() ? home : last, home);
        break;
    }
    case Node::Kind::Computer:
        if (m_roots.volumes) {
            for (const Volume &v : m_roots.volumes())
                add(Node::Kind::Volume, v.name, v.path);
        }
        break;
    default:
        break;
    }
    return out;
}

std::vector<std::unique_ptr<FolderModel::Node>> FolderModel::sortedFolders(std::vector<QByteArray> names) const
{
    std::vector<std::unique_ptr<Node>> nodes;
    nodes.reserve(names.size());
    for (QByteArray &native : names)
        nodes.push_back(makeFolder(std::move(native)));
    std::vector<QString> shown;
    shown.reserve(nodes.size());
    for (const auto &n : nodes)
        shown.push_back(n->name);
    const auto compare = m_order.comparer(shown);
    std::vector<size_t> order(nodes.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const int c = compare(a, b);
        if (c != 0)
            return c < 0;
        return nameLess(nodes[a]->name, nodes[a]->native, nodes[b]->name, nodes[b]->native);
    });
    std::vector<std::unique_ptr<Node>> out;
    out.reserve(nodes.size());
    for (size_t i : order)
        out.push_back(std::move(nodes[i]));
    return out;
}

int FolderModel::firstFolderRow(const Node *n) const
{
    int row = 0;
    while (row < int(n->children.size()) && n->children[size_t(row)]->kind != Node::Kind::Folder)
        ++row;
    return row;
}

int FolderModel::folderRow(const Node *n, const QString &shown, const QByteArray &native) const
{
    const auto begin = n->children.begin() + firstFolderRow(n);
    const auto at = std::lower_bound(begin, n->children.end(), 0, [&](const std::unique_ptr<Node> &c, int) {
        return nameLess(c->name, c->native, shown, native);
    });
    return int(at - n->children.begin());
}

void FolderModel::renumber(Node *p, int from)
{
    for (size_t i = size_t(from); i < p->children.size(); ++i)
        p->children[i]->row = int(i);
}

void FolderModel::insertNodes(Node *p, int row, std::vector<std::unique_ptr<Node>> fresh)
{
    if (fresh.empty())
        return;
    beginInsertRows(indexOf(p), row, row + int(fresh.size()) - 1);
    for (auto &child : fresh)
        child->parent = p;
    p->children.insert(p->children.begin() + row, std::make_move_iterator(fresh.begin()),
                       std::make_move_iterator(fresh.end()));
    renumber(p, row);
    endInsertRows();
}

void FolderModel::removeNodes(Node *p, int row, int count)
{
    if (count <= 0)
        return;
    beginRemoveRows(indexOf(p), row, row + count - 1);
    for (const Node *at = m_open; at; at = at->parent) {
        if (at->parent == p && at->row >= row && at->row < row + count) {
            m_open = nullptr;
            break;
        }
    }
    p->children.erase(p->children.begin() + row, p->children.begin() + row + count);
    renumber(p, row);
    endRemoveRows();
}

void FolderModel::insertFolders(Node *p, std::vector<std::unique_ptr<Node>> sorted)
{
    // Each new folder's row among the present ones; equal rows make one
    // run. Runs go in from the last, so the rows found stay true.
    std::vector<int> rows;
    rows.reserve(sorted.size());
    for (const auto &n : sorted)
        rows.push_back(folderRow(p, n->name, n->native));
    size_t end = sorted.size();
    while (end > 0) {
        size_t begin = end - 1;
        while (begin > 0 && rows[begin - 1] == rows[end - 1])
            --begin;
        std::vector<std::unique_ptr<Node>> run(std::make_move_iterator(sorted.begin() + qsizetype(begin)),
                                               std::make_move_iterator(sorted.begin() + qsizetype(end)));
        insertNodes(p, rows[end - 1], std::move(run));
        end = begin;
    }
}

void FolderModel::loadInBackground(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    Node *n = node(index);
    if (n->loaded || n->loading)
        return;
    // The desktop's and the computer's own rows need no folder read.
    if (n->kind == Node::Kind::Desktop || n->kind == Node::Kind::Computer) {
        load(index);
        return;
    }
    n->loading = true;
    const bool first = m_loads.empty();
    auto promise = std::make_shared<QPromise<FolderRead>>();
    auto *watcher = new QFutureWatcher<FolderRead>(this);
    m_loads.push_back({QPersistentModelIndex(index), watcher});
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] { loadEnded(watcher); });
    promise->start();
    watcher->setFuture(promise->future());
    if (first) {
        m_waitCursor = std::make_unique<platform::WaitCursor>();
        m_waitCursor->start();
        Q_EMIT loadsStarted();
    }
    readInBackground([promise, folder = pathOf(n)] {
        try {
            FolderRead read;
            read.stamp = platform::folderStamp(folder);
            read.names = platform::listFolders(folder);
            promise->addResult(std::move(read));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
}

void FolderModel::loadEnded(QObject *watcher)
{
    const auto at = std::find_if(m_loads.begin(), m_loads.end(), [watcher](const Load &l) { return l.watcher == watcher; });
    if (at == m_loads.end())
        return;
    QFuture<FolderRead> future = static_cast<QFutureWatcher<FolderRead> *>(watcher)->future();
    const QPersistentModelIndex index = at->node;
    endLoad(at);
    FolderRead read;
    std::exception_ptr error;
    try {
        future.waitForFinished(); // it has; this raises the read's error
        if (future.resultCount() > 0)
            read = future.takeResult();
    } catch (...) {
        error = std::current_exception();
    }
    // Gone meanwhile, or read at once on the way to a typed path.
    if (index.isValid() && !node(index)->loaded) {
        if (error) {
            Q_EMIT dataChanged(index, index);
            Q_EMIT loadFailed(error);
        } else {
            Node *n = node(index);
            n->loaded = true;
            n->stamp = read.stamp;
            std::vector<std::unique_ptr<Node>> folders = sortedFolders(std::move(read.names));
            if (folders.empty())
                Q_EMIT dataChanged(index, index); // the expand button goes away
            else
                insertNodes(n, int(n->children.size()), std::move(folders));
        }
    }
    if (m_loads.empty())
        Q_EMIT loadsFinished();
}

void FolderModel::endLoad(std::vector<Load>::iterator load)
{
    if (load->node.isValid())
        node(load->node)->loading = false;
    load->watcher->deleteLater();
    m_loads.erase(load);
    if (m_loads.empty())
        m_waitCursor.reset();
}

void FolderModel::cancelLoads()
{
    if (m_loads.empty())
        return;
    while (!m_loads.empty()) {
        auto *watcher = static_cast<QFutureWatcher<FolderRead> *>(m_loads.back().watcher);
        watcher->disconnect(this);
        watcher->future().cancel();
        endLoad(m_loads.end() - 1);
    }
    Q_EMIT loadsFinished();
}

void FolderModel::load(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    Node *n = node(index);
    if (n->loaded)
        return;
    n->loaded = true;
    platform::WaitCursor wait;
    wait.start();
    std::vector<std::unique_ptr<Node>> fresh = fixedChildren(n);
    if (n->kind != Node::Kind::Computer) {
        n->stamp = platform::folderStamp(pathOf(n));
        std::vector<QByteArray> names;
        try {
            names = platform::listFolders(pathOf(n));
        } catch (const core::Error &) {
            // A read that broke off shows no subfolders, as a folder that
            // cannot be opened does, never some of them as all.
        }
        std::vector<std::unique_ptr<Node>> folders = sortedFolders(std::move(names));
        fresh.insert(fresh.end(), std::make_move_iterator(folders.begin()), std::make_move_iterator(folders.end()));
    }
    if (fresh.empty()) {
        // The expand button goes away.
        Q_EMIT dataChanged(index, index);
        return;
    }
    insertNodes(n, 0, std::move(fresh));
}

void FolderModel::refreshFixed(Node *n)
{
    std::vector<std::unique_ptr<Node>> fresh = fixedChildren(n);
    const auto same = [](const Node *a, const Node *b) { return a->kind == b->kind && a->path == b->path; };
    const auto freshHas = [&](const Node *c) {
        return std::any_of(fresh.begin(), fresh.end(), [&](const auto &f) { return same(f.get(), c); });
    };
    for (int r = firstFolderRow(n) - 1; r >= 0; --r) {
        if (!freshHas(n->children[size_t(r)].get()))
            removeNodes(n, r, 1);
    }
    int r = 0;
    for (auto &f : fresh) {
        const int fixed = firstFolderRow(n);
        int found = r;
        while (found < fixed && !same(n->children[size_t(found)].get(), f.get()))
            ++found;
        if (found == fixed) {
            std::vector<std::unique_ptr<Node>> one;
            one.push_back(std::move(f));
            insertNodes(n, r, std::move(one));
        } else {
            // Nodes passed over stand out of the new order: they come back
            // as new ones where they now belong.
            removeNodes(n, r, found - r);
            Node *kept = n->children[size_t(r)].get();
            if (kept->name != f->name) {
                kept->name = f->name;
                const QModelIndex at = indexOf(kept);
                Q_EMIT dataChanged(at, at, {Qt::DisplayRole, Qt::EditRole});
            }
        }
        ++r;
    }
    removeNodes(n, r, firstFolderRow(n) - r);
}

void FolderModel::refreshNode(Node *n)
{
    refreshFixed(n);
    if (n->kind == Node::Kind::Computer)
        return;
    n->stamp = platform::folderStamp(pathOf(n));
    std::vector<QByteArray> names;
    try {
        names = platform::listFolders(pathOf(n));
    } catch (const core::Error &) {
        return; // what is shown stays until a read is whole
    }
    const QSet<QByteArray> present(names.begin(), names.end());
    const int first = firstFolderRow(n);
    QSet<QByteArray> shown;
    for (int r = int(n->children.size()) - 1; r >= first;) {
        if (present.contains(n->children[size_t(r)]->native)) {
            shown.insert(n->children[size_t(r)]->native);
            --r;
            continue;
        }
        const int last = r;
        while (r >= first && !present.contains(n->children[size_t(r)]->native))
            --r;
        removeNodes(n, r + 1, last - r);
    }
    names.erase(std::remove_if(names.begin(), names.end(), [&](const QByteArray &b) { return shown.contains(b); }),
                names.end());
    if (!names.empty())
        insertFolders(n, sortedFolders(std::move(names)));
}

void FolderModel::refresh(const QModelIndex &index, bool recursive)
{
    if (!index.isValid())
        return;
    if (!isLoaded(index)) {
        guessAgain(index); // not read: only its arrow may change
        return;
    }
    platform::WaitCursor wait;
    wait.start();
    bool forgotten = false;
    const std::function<void(Node *)> walk = [&](Node *n) {
        refreshNode(n);
        // A folder not read may have had subfolders made in it meanwhile.
        for (const auto &child : n->children)
            forgotten = forgetGuess(child.get()) || forgotten;
        if (!recursive)
            return;
        for (const auto &child : n->children) {
            if (child->loaded)
                walk(child.get());
        }
    };
    walk(node(index));
    if (forgotten)
        Q_EMIT subfolderGuessesChanged();
}

void FolderModel::refreshNames(const QModelIndex &index, const QList<QByteArray> &names)
{
    if (!isLoaded(index)) {
        refresh(index, false);
        return;
    }
    if (isVirtual(index))
        return;
    Node *n = node(index);
    const QString dir = pathOf(n);
    for (const QByteArray &name : names) {
        if (name.isEmpty() || name.startsWith('.'))
            continue;
        const bool listed = platform::isListedFolder(dir, name);
        const QString shown = core::displayName(name);
        const int row = folderRow(n, shown, name);
        const bool there = row < int(n->children.size()) && n->children[size_t(row)]->native == name;
        if (listed && !there) {
            std::vector<std::unique_ptr<Node>> one;
            one.push_back(makeFolder(name));
            insertNodes(n, row, std::move(one));
        } else if (!listed && there) {
            removeNodes(n, row, 1);
        }
    }
}

bool FolderModel::changedSinceRead(const QModelIndex &index) const
{
    if (!index.isValid())
        return false;
    const Node *n = node(index);
    return n->loaded && n->kind != Node::Kind::Computer && platform::folderStamp(pathOf(n)) != n->stamp;
}

void FolderModel::refreshBranch(const QModelIndex &index, const QList<QByteArray> &names, bool whole)
{
    if (!index.isValid())
        return;
    if (whole)
        refresh(index, false);
    else
        refreshNames(index, names);
    std::vector<Node *> below;
    const auto readChildren = [&below](const Node *n) {
        for (const auto &child : n->children) {
            if (child->loaded)
                below.push_back(child.get());
        }
    };
    readChildren(node(index));
    while (!below.empty()) {
        Node *n = below.back();
        below.pop_back();
        if (changedSinceRead(indexOf(n)))
            refresh(indexOf(n), false);
        readChildren(n);
    }
}

void FolderModel::forget(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    Node *n = node(index);
    // A read under way is of what is there now.
    if (!n->loaded || n->loading)
        return;
    const int first = firstFolderRow(n);
    removeNodes(n, first, int(n->children.size()) - first);
    n->loaded = false;
    n->guess = Node::Guess::Unknown;
    Q_EMIT dataChanged(index, index);
    Q_EMIT subfolderGuessesChanged();
}

void FolderModel::setRenamed(const QModelIndex &index, const QString &newPath)
{
    if (!index.isValid() || node(index)->kind != Node::Kind::Folder)
        return;
    Node *n = node(index);
    n->native = core::toNative(newPath.mid(newPath.lastIndexOf(u'/') + 1));
    n->name = core::displayName(n->native);
    Q_EMIT dataChanged(index, index);

    // Its place among the others, found as if it stood elsewhere.
    Node *p = n->parent;
    const int from = n->row;
    int low = firstFolderRow(p);
    int high = int(p->children.size()) - 1; // the others' count, past the first
    while (low < high) {
        const int mid = (low + high) / 2;
        const Node *other = p->children[size_t(mid < from ? mid : mid + 1)].get();
        if (nameLess(other->name, other->native, n->name, n->native))
            low = mid + 1;
        else
            high = mid;
    }
    const int to = low;
    if (to == from)
        return;
    const QModelIndex parentIndex = indexOf(p);
    beginMoveRows(parentIndex, from, from, parentIndex, to > from ? to + 1 : to);
    auto owned = std::move(p->children[size_t(from)]);
    p->children.erase(p->children.begin() + from);
    p->children.insert(p->children.begin() + to, std::move(owned));
    renumber(p, std::min(from, to));
    endMoveRows();
}

QModelIndex FolderModel::nearestNode(const QString &folder)
{
    // Start from the top node nearest to the folder: the Desktop's own
    // folder, home, or a volume of the computer.
    std::vector<Node *> tops{m_root.get()};
    load(rootIndex());
    for (const auto &child : m_root->children) {
        if (child->kind == Node::Kind::Home)
            tops.push_back(child.get());
        if (child->kind == Node::Kind::Computer) {
            load(indexOf(child.get()));
            for (const auto &volume : child->children)
                tops.push_back(volume.get());
        }
    }
    Node *best = nullptr;
    for (Node *top : tops) {
        if (platform::isUnder(folder, top->path) && (!best || top->path.size() > best->path.size()))
            best = top;
    }
    if (!best)
        return {};
    Node *at = best;
    for (const QStringView name : QStringView(folder).sliced(best->path.size()).split(u'/', Qt::SkipEmptyParts)) {
        const bool wasLoaded = at->loaded;
        load(indexOf(at));
        const QByteArray native = core::toNative(name.toString());
        const auto childNamed = [&]() -> Node * {
            for (const auto &child : at->children) {
                if (child->kind != Node::Kind::Folder)
                    continue;
                if (core::caseSensitiveFileNames()
                        ? child->native == native
                        : platform::sameFileName(core::fromNative(child->native), name))
                    return child.get();
            }
            return nullptr;
        };
        Node *next = childNamed();
        // Made since the node was read: the node is read again.
        if (!next && wasLoaded && platform::isListedFolder(pathOf(at), native)) {
            refresh(indexOf(at), false);
            next = childNamed();
        }
        if (!next)
            break; // hidden, gone, or not a folder the tree lists
        at = next;
    }
    return indexOf(at);
}

void FolderModel::guessAgain(const QModelIndex &index)
{
    if (index.isValid() && forgetGuess(node(index)))
        Q_EMIT subfolderGuessesChanged();
}

void FolderModel::setOpenNode(const QModelIndex &index)
{
    const QModelIndex old = indexOf(m_open);
    m_open = index.isValid() ? node(index) : nullptr;
    if (old.isValid())
        Q_EMIT dataChanged(old, old, {Qt::DecorationRole});
    if (index.isValid())
        Q_EMIT dataChanged(index, index, {Qt::DecorationRole});
}

QIcon FolderModel::icon(const Node *n) const
{
    if (m_icons[FolderIcon].isNull() && platform::showsQtsOwnPictures()) {
        m_icons[DesktopIcon] = resources::icon(resources::Image::Desktop);
        m_icons[ComputerIcon] = resources::icon(resources::Image::Computer);
        m_icons[DriveIcon] = resources::icon(resources::Image::Drive);
        m_icons[FolderIcon] = resources::icon(resources::Image::Folder);
        m_icons[OpenFolderIcon] = resources::icon(resources::Image::OpenFolder);
    }
    if (m_icons[FolderIcon].isNull()) {
        QFileIconProvider provider;
        m_icons[DesktopIcon] = provider.icon(QAbstractFileIconProvider::Desktop);
        m_icons[ComputerIcon] = provider.icon(QAbstractFileIconProvider::Computer);
        m_icons[DriveIcon] = provider.icon(QAbstractFileIconProvider::Drive);
        m_icons[FolderIcon] = provider.icon(QAbstractFileIconProvider::Folder);
        m_icons[OpenFolderIcon] = QIcon::fromTheme(QStringLiteral("folder-open"),
                                                   QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon));
    }
    switch (n->kind) {
    case Node::Kind::Desktop:
        return m_icons[DesktopIcon];
    case Node::Kind::Computer:
        return m_icons[ComputerIcon];
    case Node::Kind::Volume:
        return n->icon.isNull() ? m_icons[DriveIcon] : n->icon;
    default:
        return m_icons[n == m_open ? OpenFolderIcon : FolderIcon];
    }
}

} // namespace tabulo::navigation
