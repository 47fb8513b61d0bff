// SPDX-License-Identifier: GPL-3.0-or-later
#include "navigation/foldermodel.h"

#include "core/error.h"
#include "core/names.h"
#include "core/paths.h"
#include "platform/background.h"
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
#include <QPixmap>
#include <QPromise>
#include <QSet>
#include <QStyle>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <optional>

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
    enum class Guess : signed char { Unknown, May, None, Asked };
    mutable Guess guess = Guess::Unknown;
    std::vector<std::unique_ptr<Node>> children;
};

// The answers of one look at the disk for guesses, as they come.
struct FolderModel::GuessAnswer
{
    std::mutex lock;
    std::condition_variable came;
    bool done = false;
    std::vector<bool> may;
};

namespace {

enum Icon { DesktopIcon, ComputerIcon, DriveIcon, FolderIcon, OpenFolderIcon };

// How long the window waits for the disk to tell whether folders may hold
// subfolders; a later answer shows the arrows once it comes.
constexpr std::chrono::milliseconds GuessWait = FolderModel::AnswerWait;

// A thread's word that its look is done, which the window may wait a
// moment for.
class Answered
{
public:
    void tell()
    {
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            m_done = true;
        }
        m_came.notify_all();
    }
    bool waitFor(std::chrono::milliseconds wait)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_came.wait_for(hold, wait, [this] { return m_done; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_came;
    bool m_done = false;
};

// What the system showed of a volume, looked at off the window's thread.
struct VolumeSeen
{
    QString name;
    std::vector<QImage> pictures;
};

// The looks of one round at the volumes, as they come.
struct VolumeAnswers
{
    std::mutex lock;
    std::condition_variable came;
    std::vector<std::optional<VolumeSeen>> seen;
    std::size_t count = 0;
    std::vector<char> taken; // on the window's thread alone
};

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
    // The Desktop shows its own rows before its folders are read.
    if (n->loaded || !n->children.empty())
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
        if (n->kind == Node::Kind::Computer || n->kind == Node::Kind::Volume)
            n->guess = Node::Guess::May;
        else
            guess(n);
    }
    return n->guess == Node::Guess::May;
}

void FolderModel::guess(const Node *n) const
{
    // The siblings the view is about to ask about too, in one look.
    std::vector<const Node *> nodes;
    if (n->parent) {
        for (const auto &child : n->parent->children) {
            if (!child->loaded && child->guess == Node::Guess::Unknown && child->kind != Node::Kind::Computer
                && child->kind != Node::Kind::Volume)
                nodes.push_back(child.get());
        }
    } else {
        nodes.push_back(n);
    }
    QStringList paths;
    Guesses guesses{{}, nullptr, std::make_shared<GuessAnswer>()};
    for (const Node *each : nodes) {
        each->guess = Node::Guess::Asked;
        paths << pathOf(each);
        guesses.nodes.emplace_back(indexOf(each));
    }
    auto *self = const_cast<FolderModel *>(this);
    auto *watcher = new QFutureWatcher<void>(self);
    guesses.watcher = watcher;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    watcher->setFuture(promise->future());
    connect(watcher, &QFutureWatcherBase::finished, self, [this, watcher] { guessesCame(watcher); });
    platform::readInBackground(platform::Look(paths), [answer = guesses.answer, paths, promise] {
        std::vector<bool> may;
        may.reserve(size_t(paths.size()));
        for (const QString &path : paths)
            may.push_back(platform::mayHoldFolders(path));
        {
            const std::lock_guard<std::mutex> hold(answer->lock);
            answer->may = std::move(may);
            answer->done = true;
        }
        answer->came.notify_all();
        promise->finish();
    });
    m_guesses.push_back(std::move(guesses));
    // A disk that does not answer at once keeps the rest from waiting too:
    // their arrows come with their answers.
    bool done = false;
    if (m_lateGuesses == 0) {
        std::unique_lock<std::mutex> wait(m_guesses.back().answer->lock);
        done = m_guesses.back().answer->came.wait_for(wait, GuessWait, [&] { return m_guesses.back().answer->done; });
    }
    if (done) {
        watcher->disconnect(self);
        takeGuesses(m_guesses.end() - 1);
    } else {
        m_guesses.back().late = true;
        ++m_lateGuesses;
    }
}

void FolderModel::guessesCame(QObject *watcher) const
{
    const auto at = std::find_if(m_guesses.begin(), m_guesses.end(), [watcher](const Guesses &g) { return g.watcher == watcher; });
    if (at == m_guesses.end())
        return;
    takeGuesses(at);
    Q_EMIT const_cast<FolderModel *>(this)->subfolderGuessesChanged();
}

void FolderModel::takeGuesses(std::vector<Guesses>::iterator guesses) const
{
    const Guesses taken = std::move(*guesses);
    m_guesses.erase(guesses);
    if (taken.late)
        --m_lateGuesses;
    taken.watcher->deleteLater();
    const std::lock_guard<std::mutex> hold(taken.answer->lock);
    for (size_t i = 0; i < taken.nodes.size() && i < taken.answer->may.size(); ++i) {
        // Gone meanwhile, or read, or asked again.
        if (!taken.nodes[i].isValid())
            continue;
        const Node *n = node(taken.nodes[i]);
        if (n->guess == Node::Guess::Asked)
            n->guess = taken.answer->may[i] ? Node::Guess::May : Node::Guess::None;
    }
    // Never asked, the disk having kept too many others waiting: the button
    // stays, as for a node not asked at all.
    for (size_t i = taken.answer->may.size(); i < taken.nodes.size(); ++i) {
        if (taken.nodes[i].isValid() && node(taken.nodes[i])->guess == Node::Guess::Asked)
            node(taken.nodes[i])->guess = Node::Guess::May;
    }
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
    if (m_fetchesInBackground)
        loadInBackground(parent);
    else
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
    const auto add = [this, &out](Node::Kind kind, QString name, QString path) {
        auto child = std::make_unique<Node>();
        child->kind = kind;
        child->name = core::displayName(name);
        child->path = std::move(path);
        // A volume as the system showed it last, until its look answers again.
        const auto face = kind == Node::Kind::Volume ? m_volumeFaces.constFind(child->path) : m_volumeFaces.constEnd();
        if (face != m_volumeFaces.constEnd()) {
            if (!face->name.isEmpty())
                child->name = face->name;
            child->icon = face->icon;
        }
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

void FolderModel::loadInBackground(const QModelIndex &index, std::chrono::milliseconds wait)
{
    if (!index.isValid())
        return;
    Node *n = node(index);
    if (n->loaded || n->loading)
        return;
    // The computer's rows need no folder read; the Desktop's own ones show
    // before its folders come.
    if (n->kind == Node::Kind::Computer) {
        load(index);
        return;
    }
    showFixed(n);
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
    const auto answered = std::make_shared<Answered>();
    platform::readInBackground(platform::Look(pathOf(n)), [promise, answered, folder = pathOf(n),
                                                           desktop = n->kind == Node::Kind::Desktop] {
        try {
            FolderRead read;
            if (desktop) {
                read = readFolder(folder);
            } else {
                read.stamp = platform::folderStamp(folder);
                read.names = platform::listFolders(folder);
            }
            if (!promise->isCanceled())
                promise->addResult(std::move(read));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
        answered->tell();
    });
    if (wait > std::chrono::milliseconds::zero() && answered->waitFor(wait)) {
        watcher->disconnect(this);
        loadEnded(watcher);
    }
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
    bool answered = false;
    try {
        future.waitForFinished(); // it has; this raises the read's error
        answered = future.resultCount() > 0;
        if (answered)
            read = future.takeResult();
    } catch (...) {
        error = std::current_exception();
    }
    if (!error && !answered && index.isValid()) {
        // Never read, its disk having kept too many others waiting: it
        // stays unread.
        Q_EMIT dataChanged(index, index);
    } else if (index.isValid() && !node(index)->loaded) { // not gone, nor read at once on the way to a typed path
        if (error) {
            Q_EMIT dataChanged(index, index);
            Q_EMIT loadFailed(error);
        } else {
            loadFrom(node(index), read);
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

FolderModel::FolderRead FolderModel::readFolder(const QString &folder)
{
    FolderRead read;
    read.stamp = platform::folderStamp(folder);
    try {
        read.names = platform::listFolders(folder);
    } catch (const core::Error &) {
        read.whole = false;
    }
    return read;
}

void FolderModel::load(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    Node *n = node(index);
    if (n->loaded)
        return;
    platform::WaitCursor wait;
    wait.start();
    loadFrom(n, n->kind == Node::Kind::Computer ? FolderRead{} : readFolder(pathOf(n)));
}

void FolderModel::loadFrom(Node *n, const FolderRead &read)
{
    if (n->loaded)
        return;
    n->loaded = true;
    // The Desktop's own rows may show already.
    std::vector<std::unique_ptr<Node>> fresh;
    if (n->children.empty())
        fresh = fixedChildren(n);
    if (n->kind != Node::Kind::Computer) {
        n->stamp = read.stamp;
        // A read that broke off shows no subfolders, as a folder that
        // cannot be opened does, never some of them as all.
        std::vector<std::unique_ptr<Node>> folders = sortedFolders(read.whole ? read.names : std::vector<QByteArray>{});
        fresh.insert(fresh.end(), std::make_move_iterator(folders.begin()), std::make_move_iterator(folders.end()));
    }
    const QModelIndex index = indexOf(n);
    if (n->children.empty() && fresh.empty()) {
        // The expand button goes away.
        Q_EMIT dataChanged(index, index);
        return;
    }
    insertNodes(n, int(n->children.size()), std::move(fresh));
    if (n->kind == Node::Kind::Computer)
        lookAtVolumes(n);
}

void FolderModel::showFixed(Node *n)
{
    if (!n->loaded && n->children.empty())
        insertNodes(n, 0, fixedChildren(n));
}

void FolderModel::lookAtVolumes(const Node *computer)
{
    if (!m_roots.volumeName)
        return;
    const quint64 round = ++m_volumeRound;
    std::vector<QString> paths;
    for (const auto &child : computer->children) {
        if (child->kind == Node::Kind::Volume)
            paths.push_back(child->path);
    }
    if (paths.empty())
        return;
    auto answers = std::make_shared<VolumeAnswers>();
    answers->seen.resize(paths.size());
    answers->taken.resize(paths.size());
    // One look a volume: a drive that does not answer holds no other's name.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        platform::inBackground<VolumeSeen>(
            this, platform::Look(paths[i]),
            [name = m_roots.volumeName, path = paths[i], answers, i] {
                VolumeSeen seen{name(path), platform::volumePictures(path)};
                {
                    const std::lock_guard<std::mutex> hold(answers->lock);
                    answers->seen[i] = seen;
                    ++answers->count;
                }
                answers->came.notify_all();
                return seen;
            },
            [this, round, path = paths[i], answers, i](const VolumeSeen &seen) {
                if (!std::exchange(answers->taken[i], char(true)))
                    volumeSeen(round, path, seen.name, seen.pictures);
            });
    }
    // What answers at once shows in the first paint.
    std::vector<std::optional<VolumeSeen>> early;
    {
        std::unique_lock<std::mutex> wait(answers->lock);
        answers->came.wait_for(wait, AnswerWait, [&] { return answers->count == paths.size(); });
        early = answers->seen;
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (early[i] && !std::exchange(answers->taken[i], char(true)))
            volumeSeen(round, paths[i], early[i]->name, early[i]->pictures);
    }
}

void FolderModel::volumeSeen(quint64 round, const QString &path, const QString &name,
                             const std::vector<QImage> &pictures)
{
    // The drives changed since it was asked: a later round asks again.
    if (round != m_volumeRound)
        return;
    VolumeFace face{name.isEmpty() ? QString() : core::displayName(name), {}};
    for (const QImage &picture : pictures) {
        if (!picture.isNull())
            face.icon.addPixmap(QPixmap::fromImage(picture));
    }
    m_volumeFaces.insert(path, face);
    for (const auto &top : m_root->children) {
        if (top->kind != Node::Kind::Computer)
            continue;
        for (const auto &volume : top->children) {
            if (volume->kind != Node::Kind::Volume || volume->path != path)
                continue;
            if (!face.name.isEmpty())
                volume->name = face.name;
            volume->icon = face.icon;
            const QModelIndex at = indexOf(volume.get());
            Q_EMIT dataChanged(at, at, {Qt::DisplayRole, Qt::EditRole, Qt::DecorationRole});
        }
    }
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
    if (n->kind == Node::Kind::Computer)
        lookAtVolumes(n);
}

void FolderModel::refreshNode(Node *n)
{
    refreshFixed(n);
    if (n->kind == Node::Kind::Computer)
        return;
    refreshFrom(n, readFolder(pathOf(n)));
}

void FolderModel::refreshFrom(Node *n, const FolderRead &read)
{
    if (!read.whole)
        return; // what is shown stays until a read is whole
    n->stamp = read.stamp;
    std::vector<QByteArray> names = read.names;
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
    ++m_changesAtOnce;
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

bool FolderModel::changedSince(const QModelIndex &index, const QByteArray &stamp) const
{
    if (!index.isValid())
        return false;
    const Node *n = node(index);
    return n->loaded && n->kind != Node::Kind::Computer && stamp != n->stamp;
}

void FolderModel::refreshBranch(const QModelIndex &index, const QList<QByteArray> &names, bool whole)
{
    if (!index.isValid())
        return;
    if (whole)
        refresh(index, false);
    else
        refreshNames(index, names);
    eachReadBelow(node(index), [this](Node *n) {
        if (changedSinceRead(indexOf(n)))
            refresh(indexOf(n), false);
    });
}

void FolderModel::eachReadBelow(Node *top, const std::function<void(Node *)> &visit)
{
    std::vector<Node *> below;
    const auto readChildren = [&below](const Node *n) {
        for (const auto &child : n->children) {
            if (child->loaded)
                below.push_back(child.get());
        }
    };
    readChildren(top);
    while (!below.empty()) {
        Node *n = below.back();
        below.pop_back();
        visit(n);
        readChildren(n);
    }
}

bool FolderModel::refreshWith(Node *n, const FolderRead &read)
{
    refreshFixed(n);
    if (n->kind != Node::Kind::Computer)
        refreshFrom(n, read);
    // A folder not read may have had subfolders made in it meanwhile.
    bool forgotten = false;
    for (const auto &child : n->children)
        forgotten = forgetGuess(child.get()) || forgotten;
    return forgotten;
}

void FolderModel::refreshBranchInBackground(const QModelIndex &index, const QList<QByteArray> &names, bool whole)
{
    if (!index.isValid())
        return;
    // Not read, with no rows: only its arrow may change, and nothing is
    // looked at on the disk.
    if (!isLoaded(index) && node(index)->children.empty()) {
        refreshBranch(index, names, whole);
        return;
    }
    for (Branch &b : m_branches) {
        if (b.node == index) {
            b.again = true;
            b.names += names;
            b.whole = b.whole || whole;
            return;
        }
    }
    lookAtBranch(index, names, whole);
}

namespace {

// What a branch's looks found: for its node, its subfolders read again or
// whether each changed name is a subfolder; for each read node below whose
// folder changed since it was read, its subfolders read again.
struct BranchLook
{
    QString path;
    QByteArray stamp; // as read, for the nodes below
    bool top = false;
    // Nothing of the node's own to look at: the computer, or a Desktop not
    // read yet, whose read tells.
    bool none = false;
    bool whole = false;
    QList<QByteArray> names;
    // Found:
    std::optional<FolderModel::FolderRead> read;
    std::vector<bool> listed;
};

} // namespace

void FolderModel::lookAtBranch(const QModelIndex &index, const QList<QByteArray> &names, bool whole)
{
    std::vector<QPersistentModelIndex> nodes{QPersistentModelIndex(index)};
    std::vector<BranchLook> looks(1);
    looks[0].path = pathOf(node(index));
    looks[0].top = true;
    looks[0].none = isVirtual(index) || !isLoaded(index);
    looks[0].whole = whole;
    for (const QByteArray &name : names) {
        if (!name.isEmpty() && !name.startsWith('.'))
            looks[0].names << name;
    }
    eachReadBelow(node(index), [&](const Node *n) {
        if (n->kind != Node::Kind::Computer) {
            nodes.emplace_back(indexOf(n));
            BranchLook look;
            look.path = pathOf(n);
            look.stamp = n->stamp;
            looks.push_back(std::move(look));
        }
    });
    Branch branch;
    branch.node = QPersistentModelIndex(index);
    m_branches.push_back(std::move(branch));
    const quint64 changes = m_changesAtOnce;
    QStringList paths;
    for (const BranchLook &look : looks)
        paths << look.path;
    platform::inBackground<std::vector<BranchLook>>(
        this, platform::Look(paths),
        [looks]() mutable {
            for (BranchLook &look : looks) {
                if (look.none)
                    continue;
                if (look.top && !look.whole) {
                    for (const QByteArray &name : look.names)
                        look.listed.push_back(platform::isListedFolder(look.path, name));
                } else if (look.top || platform::folderStamp(look.path) != look.stamp) {
                    look.read = readFolder(look.path);
                }
            }
            return looks;
        },
        [this, nodes, changes, names, whole](const std::vector<BranchLook> &found) {
            const auto at = std::find_if(m_branches.begin(), m_branches.end(),
                                         [&](const Branch &b) { return b.node == nodes[0]; });
            std::optional<Branch> next;
            if (at != m_branches.end()) {
                if (at->again)
                    next = *at;
                m_branches.erase(at);
            }
            if (changes != m_changesAtOnce) {
                // What was found may stand against what changed since.
                if (!next)
                    next = Branch{nodes[0], true, {}, false};
                next->names += names;
                next->whole = next->whole || whole;
                if (next->node.isValid())
                    refreshBranchInBackground(next->node, next->names, next->whole);
                return;
            }
            bool forgotten = false;
            for (size_t i = 0; i < found.size() && i < nodes.size(); ++i) {
                // Gone meanwhile, or no longer read.
                if (!nodes[i].isValid() || !node(nodes[i])->loaded)
                    continue;
                Node *n = node(nodes[i]);
                const BranchLook &look = found[i];
                if (look.none) {
                    // The computer's volumes listed again; a Desktop read
                    // meanwhile is as its read found it.
                    if (n->kind == Node::Kind::Computer)
                        forgotten = refreshWith(n, FolderRead{}) || forgotten;
                    continue;
                }
                if (look.read) {
                    forgotten = refreshWith(n, *look.read) || forgotten;
                    continue;
                }
                for (qsizetype k = 0; k < look.names.size() && size_t(k) < look.listed.size(); ++k) {
                    const QByteArray &name = look.names[k];
                    const int row = folderRow(n, core::displayName(name), name);
                    const bool there = row < int(n->children.size()) && n->children[size_t(row)]->native == name;
                    if (look.listed[size_t(k)] && !there) {
                        std::vector<std::unique_ptr<Node>> one;
                        one.push_back(makeFolder(name));
                        insertNodes(n, row, std::move(one));
                    } else if (!look.listed[size_t(k)] && there) {
                        removeNodes(n, row, 1);
                    }
                }
            }
            if (forgotten)
                Q_EMIT subfolderGuessesChanged();
            if (next && next->node.isValid())
                refreshBranchInBackground(next->node, next->names, next->whole);
        },
        [this, top = nodes[0]] {
            // Never looked at, its disk having kept too many others waiting:
            // the next change looks again.
            const auto at =
                std::find_if(m_branches.begin(), m_branches.end(), [&](const Branch &b) { return b.node == top; });
            if (at != m_branches.end())
                m_branches.erase(at);
        });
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
    ++m_changesAtOnce;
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

namespace {

// The child among names that stands for name: byte for byte, or as the
// file system compares names.
std::optional<QByteArray> childNamed(const std::vector<QByteArray> &names, QStringView name)
{
    const QByteArray native = core::toNative(name.toString());
    for (const QByteArray &child : names) {
        if (core::caseSensitiveFileNames() ? child == native
                                               : platform::sameFileName(core::fromNative(child), name))
            return child;
    }
    return std::nullopt;
}

} // namespace

std::vector<FolderModel::Node *> FolderModel::topNodes()
{
    // The Desktop's own folder, home, and the volumes of the computer; none
    // of them looked at on the disk.
    std::vector<Node *> tops{m_root.get()};
    showFixed(m_root.get());
    for (const auto &child : m_root->children) {
        if (child->kind == Node::Kind::Home)
            tops.push_back(child.get());
        if (child->kind == Node::Kind::Computer) {
            load(indexOf(child.get()));
            for (const auto &volume : child->children)
                tops.push_back(volume.get());
        }
    }
    return tops;
}

std::function<FolderModel::Way(const QString &folder)> FolderModel::wayReader()
{
    QStringList tops;
    for (const Node *top : topNodes())
        tops << top->path;
    // The subfolders of every node read, by folder.
    QHash<QString, std::vector<QByteArray>> read;
    std::vector<const Node *> walk{m_root.get()};
    while (!walk.empty()) {
        const Node *n = walk.back();
        walk.pop_back();
        if (!n->loaded || n->kind == Node::Kind::Computer) {
            for (const auto &child : n->children)
                walk.push_back(child.get());
            continue;
        }
        std::vector<QByteArray> &names = read[pathOf(n)];
        for (const auto &child : n->children) {
            if (child->kind == Node::Kind::Folder)
                names.push_back(child->native);
            walk.push_back(child.get());
        }
    }
    return [tops, read](const QString &folder) {
        Way way;
        QString best;
        for (const QString &top : tops) {
            if (platform::isUnder(folder, top) && (best.isEmpty() || top.size() > best.size()))
                best = top;
        }
        if (best.isEmpty())
            return way;
        QString at = best;
        for (const QStringView name : QStringView(folder).sliced(best.size()).split(u'/', Qt::SkipEmptyParts)) {
            std::optional<QByteArray> next;
            const auto known = read.constFind(at);
            if (known != read.constEnd()) {
                next = childNamed(*known, name);
                // Made since the node was read: the node is read again.
                if (!next && platform::isListedFolder(at, core::toNative(name.toString()))) {
                    const FolderRead &again = way[at] = readFolder(at);
                    next = childNamed(again.names, name);
                }
            } else {
                const FolderRead &fresh = way[at] = readFolder(at);
                if (fresh.whole)
                    next = childNamed(fresh.names, name);
            }
            if (!next)
                break; // hidden, gone, or not a folder the tree lists
            at = core::joinPath(at, core::fromNative(*next), u'/');
        }
        return way;
    };
}

QModelIndex FolderModel::nearestNode(const QString &folder, const Way &way)
{
    Node *best = nullptr;
    for (Node *top : topNodes()) {
        if (platform::isUnder(folder, top->path) && (!best || top->path.size() > best->path.size()))
            best = top;
    }
    if (!best)
        return {};
    Node *at = best;
    for (const QStringView name : QStringView(folder).sliced(best->path.size()).split(u'/', Qt::SkipEmptyParts)) {
        const bool wasLoaded = at->loaded;
        const auto read = way.constFind(pathOf(at));
        if (!wasLoaded) {
            if (read == way.constEnd())
                break; // not read on the way: the nearest node is this one
            loadFrom(at, *read);
        }
        const auto child = [&]() -> Node * {
            std::vector<QByteArray> names;
            for (const auto &c : at->children) {
                if (c->kind == Node::Kind::Folder)
                    names.push_back(c->native);
            }
            const std::optional<QByteArray> named = childNamed(names, name);
            if (!named)
                return nullptr;
            for (const auto &c : at->children) {
                if (c->kind == Node::Kind::Folder && c->native == *named)
                    return c.get();
            }
            return nullptr;
        };
        Node *next = child();
        // Made since the node was read: it was read again on the way.
        if (!next && wasLoaded && read != way.constEnd()) {
            refreshFrom(at, *read);
            next = child();
        }
        if (!next)
            break;
        at = next;
    }
    return indexOf(at);
}

QModelIndexList FolderModel::loadingNodes() const
{
    QModelIndexList nodes;
    for (const Load &l : m_loads) {
        if (l.node.isValid())
            nodes << QModelIndex(l.node);
    }
    return nodes;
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
