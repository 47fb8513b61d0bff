#include "platform/foldertree.h"

#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/pathsplit.h"
#include "platform/waitcursor.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QCollator>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <vector>

namespace tabulo::platform {

namespace {

struct Node
{
    enum class Kind { Desktop, Computer, Volume, Home, Folder };

    Kind kind = Kind::Folder;
    QString name; // shown text
    QString path; // the folder; empty for the computer
    Node *parent = nullptr;
    int row = 0;
    bool loaded = false;
    std::vector<std::unique_ptr<Node>> children;

    Node *add(std::unique_ptr<Node> child)
    {
        child->parent = this;
        child->row = int(children.size());
        children.push_back(std::move(child));
        return children.back().get();
    }
};

std::unique_ptr<Node> makeNode(Node::Kind kind, QString name, QString path)
{
    auto node = std::make_unique<Node>();
    node->kind = kind;
    node->name = std::move(name);
    node->path = std::move(path);
    return node;
}

QString desktopFolderFromEnvironment()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir())
        return QDir::cleanPath(desktop);
    return QDir::cleanPath(QDir::homePath());
}

// Volumes a file manager shows: real devices other than the root and the
// system's own boot partitions.
bool showsAsVolume(const QStorageInfo &volume)
{
    if (!volume.isValid() || !volume.isReady() || volume.isRoot())
        return false;
    const QString root = volume.rootPath();
    if (!QFileInfo(root).isDir())
        return false;
#ifdef Q_OS_UNIX
    if (!volume.device().startsWith("/dev/"))
        return false;
    for (const char *system : {"/boot", "/efi", "/snap", "/var", "/usr", "/etc", "/proc", "/sys", "/run/host"}) {
        const QString prefix = QLatin1String(system);
        if (root == prefix || root.startsWith(prefix + u'/'))
            return false;
    }
#endif
    return true;
}

} // namespace

class FolderModel final : public QAbstractItemModel
{
    Q_OBJECT

public:
    FolderModel(const QString &desktop, QObject *parent)
        : QAbstractItemModel(parent)
        , m_root(makeNode(Node::Kind::Desktop,
                          QStandardPaths::displayName(QStandardPaths::DesktopLocation), desktop))
    {
        // The C locale's collation is a plain code-point compare, without
        // natural numbers; take a neutral one.
        if (QLocale().language() == QLocale::C)
            m_collator.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        m_collator.setNumericMode(true);
        m_collator.setCaseSensitivity(Qt::CaseInsensitive);
        m_icons.setOptions(QAbstractFileIconProvider::DontUseCustomDirectoryIcons);
    }

    Node *root() const { return m_root.get(); }
    QModelIndex rootIndex() const { return createIndex(0, 0, m_root.get()); }

    static Node *node(const QModelIndex &index) { return static_cast<Node *>(index.internalPointer()); }
    QModelIndex indexOf(const Node *n) const { return n ? createIndex(n->row, 0, n) : QModelIndex(); }

    QModelIndex index(int row, int column, const QModelIndex &parent) const override
    {
        if (column != 0 || row < 0)
            return {};
        if (!parent.isValid())
            return row == 0 ? rootIndex() : QModelIndex();
        Node *p = node(parent);
        return row < int(p->children.size()) ? createIndex(row, 0, p->children[size_t(row)].get())
                                             : QModelIndex();
    }

    QModelIndex parent(const QModelIndex &child) const override
    {
        if (!child.isValid())
            return {};
        return indexOf(node(child)->parent);
    }

    int rowCount(const QModelIndex &parent) const override
    {
        if (!parent.isValid())
            return 1;
        return int(node(parent)->children.size());
    }

    int columnCount(const QModelIndex &) const override { return 1; }

    bool hasChildren(const QModelIndex &parent) const override
    {
        if (!parent.isValid())
            return true;
        const Node *n = node(parent);
        // Not read yet: offer the expand button, as a file manager does.
        return !n->loaded || !n->children.empty();
    }

    bool canFetchMore(const QModelIndex &parent) const override
    {
        return parent.isValid() && !node(parent)->loaded;
    }

    void fetchMore(const QModelIndex &parent) override
    {
        if (parent.isValid())
            load(parent);
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        const Node *n = node(index);
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return n->name;
        case Qt::ToolTipRole:
            return n->path.isEmpty() ? n->name : QDir::toNativeSeparators(n->path);
        case FolderTree::PathRole:
            return treePath(n);
        case Qt::DecorationRole:
            return icon(n);
        default:
            return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid())
            return {};
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // The Desktop, the computer, its volumes and home keep their names.
        if (node(index)->kind == Node::Kind::Folder)
            f |= Qt::ItemIsEditable;
        return f;
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (!index.isValid() || role != Qt::EditRole)
            return false;
        Node *n = node(index);
        const QString newName = value.toString();
        if (newName == n->name || newName.isEmpty())
            return false;
        const QString parentPath = QFileInfo(n->path).path();
        const QString newPath = QDir(parentPath).filePath(newName);
        // rename() would replace an empty folder of that name: refuse instead.
        const bool ok = n->kind == Node::Kind::Folder && !newName.contains(u'/')
            && newName != u"." && newName != u".." && !QFileInfo::exists(newPath)
            && QDir().rename(n->path, newPath);
        if (!ok) {
            Q_EMIT renameFailed(newName);
            return false;
        }
        n->name = newName;
        repath(n, QDir::cleanPath(newPath));
        Q_EMIT dataChanged(index, index);
        resort(n);
        Q_EMIT renamed();
        return true;
    }

    static QString treePath(const Node *n)
    {
        return n->kind == Node::Kind::Computer ? n->name : QDir::toNativeSeparators(n->path);
    }

    // Reads a node's children unless they have been read.
    void load(const QModelIndex &index)
    {
        Node *n = node(index);
        if (n->loaded)
            return;
        n->loaded = true;
        WaitCursor wait;
        wait.start();
        std::vector<std::unique_ptr<Node>> fresh = readChildren(n);
        if (fresh.empty()) {
            // The expand button goes away.
            Q_EMIT dataChanged(index, index);
            return;
        }
        beginInsertRows(index, 0, int(fresh.size()) - 1);
        for (auto &child : fresh)
            n->add(std::move(child));
        endInsertRows();
    }

    // Forgets a node's children, so that the next load reads them again.
    void unload(const QModelIndex &index)
    {
        Node *n = node(index);
        if (!n->children.empty()) {
            beginRemoveRows(index, 0, int(n->children.size()) - 1);
            n->children.clear();
            endRemoveRows();
        }
        n->loaded = false;
    }

    // The child of parent with that folder name (letter case as the file
    // system treats it).
    Node *childNamed(Node *parent, const QString &name) const
    {
        for (const auto &child : parent->children) {
            if (child->kind == Node::Kind::Folder && fs::sameFileName(child->name, name))
                return child.get();
        }
        return nullptr;
    }

    struct Reached
    {
        Node *node;    // the deepest node on the way
        bool complete; // whether every name of the path was found
    };

    // Walks from a node down a path below it, one folder name at a time.
    // With read, nodes not read yet are read on the way; without, the walk
    // stops at them.
    Reached descend(Node *from, QStringView below, bool read)
    {
        Node *at = from;
        for (const QStringView name : below.split(u'/', Qt::SkipEmptyParts)) {
            if (read)
                load(indexOf(at));
            Node *next = at->loaded ? childNamed(at, name.toString()) : nullptr;
            if (!next)
                return {at, false}; // hidden, gone, or not a folder the tree lists
            at = next;
        }
        return {at, true};
    }

    void setOpenNode(const QModelIndex &index)
    {
        const QModelIndex old = indexOf(m_open);
        m_open = index.isValid() ? node(index) : nullptr;
        if (old.isValid())
            Q_EMIT dataChanged(old, old, {Qt::DecorationRole});
        if (index.isValid())
            Q_EMIT dataChanged(index, index, {Qt::DecorationRole});
    }

Q_SIGNALS:
    void renameFailed(const QString &newName);
    void renamed();

private:
    std::vector<std::unique_ptr<Node>> readChildren(const Node *n) const
    {
        std::vector<std::unique_ptr<Node>> out;
        switch (n->kind) {
        case Node::Kind::Desktop:
            out.push_back(makeNode(Node::Kind::Computer, QStringLiteral("Компьютер"), {}));
            out.push_back(makeNode(Node::Kind::Home, QDir::home().dirName(), QDir::cleanPath(QDir::homePath())));
            appendSubfolders(n->path, out);
            break;
        case Node::Kind::Computer:
            out.push_back(makeNode(Node::Kind::Volume, QDir::toNativeSeparators(QDir::rootPath()),
                                   QDir::cleanPath(QDir::rootPath())));
            for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
                if (showsAsVolume(volume))
                    out.push_back(makeNode(Node::Kind::Volume, volume.displayName(),
                                           QDir::cleanPath(volume.rootPath())));
            }
            break;
        default:
            appendSubfolders(n->path, out);
            break;
        }
        return out;
    }

    void appendSubfolders(const QString &path, std::vector<std::unique_ptr<Node>> &out) const
    {
        const qsizetype first = qsizetype(out.size());
        // No QDir::Hidden: dot folders stay out, as in a file manager.
        QDirIterator it(path, QDir::Dirs | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            const QString child = it.next();
            out.push_back(makeNode(Node::Kind::Folder, it.fileName(), child));
        }
        std::sort(out.begin() + first, out.end(), [this](const auto &a, const auto &b) {
            const int c = m_collator.compare(a->name, b->name);
            return c != 0 ? c < 0 : a->name < b->name;
        });
    }

    QIcon icon(const Node *n) const
    {
        switch (n->kind) {
        case Node::Kind::Desktop:
            return m_icons.icon(QAbstractFileIconProvider::Desktop);
        case Node::Kind::Computer:
            return m_icons.icon(QAbstractFileIconProvider::Computer);
        case Node::Kind::Volume:
            return m_icons.icon(QAbstractFileIconProvider::Drive);
        default:
            break;
        }
        if (n == m_open) {
            static const QIcon open = QIcon::fromTheme(QStringLiteral("folder-open"),
                                                       QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon));
            return open;
        }
        return m_icons.icon(QAbstractFileIconProvider::Folder);
    }

    static void repath(Node *n, const QString &path)
    {
        n->path = path;
        for (auto &child : n->children)
            repath(child.get(), QDir(path).filePath(child->name));
    }

    // Moves a renamed node to its place among its siblings.
    void resort(Node *n)
    {
        Node *p = n->parent;
        auto &siblings = p->children;
        const int from = n->row;
        int to = 0; // the place among the others
        for (const auto &s : siblings) {
            // The computer and home stay first.
            if (s.get() != n && (s->kind != Node::Kind::Folder || m_collator.compare(s->name, n->name) < 0))
                ++to;
        }
        if (to == from)
            return;
        const QModelIndex parentIndex = indexOf(p);
        beginMoveRows(parentIndex, from, from, parentIndex, to > from ? to + 1 : to);
        auto owned = std::move(siblings[size_t(from)]);
        siblings.erase(siblings.begin() + from);
        siblings.insert(siblings.begin() + to, std::move(owned));
        for (size_t i = 0; i < siblings.size(); ++i)
            siblings[i]->row = int(i);
        endMoveRows();
    }

    std::unique_ptr<Node> m_root;
    const Node *m_open = nullptr;
    QCollator m_collator;
    QFileIconProvider m_icons;
};

FolderTree::FolderTree(QWidget *parent)
    : QTreeView(parent)
    , m_model(new FolderModel(desktopFolderFromEnvironment(), this))
{
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(19);
    setUniformRowHeights(true);
    setExpandsOnDoubleClick(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // The highlight shows only while the tree has the focus.
    QPalette p = palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Inactive, QPalette::Base));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Inactive, QPalette::Text));
    setPalette(p);
    setModel(m_model);

    connect(m_model, &FolderModel::renameFailed, this, &FolderTree::renameFailed);
    connect(m_model, &FolderModel::renamed, this, &FolderTree::watchSelected);
    m_changeDelay.setSingleShot(true);
    m_changeDelay.setInterval(50);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_changeDelay, qOverload<>(&QTimer::start));
    connect(&m_changeDelay, &QTimer::timeout, this, &FolderTree::selectedFolderChanged);

    // Start-up: the Desktop is expanded (its folders read) before it is
    // selected. Nothing listens yet, so no expanding event is raised.
    const QModelIndex root = m_model->rootIndex();
    m_model->load(root);
    expand(root);
    selectionModel()->setCurrentIndex(root, QItemSelectionModel::ClearAndSelect);
}

FolderTree::~FolderTree() = default;

QString FolderTree::desktopFolder() const
{
    return QDir::toNativeSeparators(m_model->root()->path);
}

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

void FolderTree::setPath(const QString &text)
{
    const std::optional<QString> checked = fs::typedPathFolder(text);
    if (!checked)
        throw Error(QStringLiteral("Error setting path: \"%1\"").arg(text));
    const QString &folder = *checked;

    // Start from the top node nearest to the folder: the Desktop's own
    // folder, home, or a volume of the computer.
    Node *root = m_model->root();
    std::vector<Node *> tops{root};
    for (const auto &child : root->children) {
        if (child->kind == Node::Kind::Home)
            tops.push_back(child.get());
        if (child->kind == Node::Kind::Computer) {
            m_model->load(m_model->indexOf(child.get()));
            for (const auto &volume : child->children)
                tops.push_back(volume.get());
        }
    }
    Node *best = nullptr;
    for (Node *top : tops) {
        if (fs::isUnder(folder, top->path) && (!best || top->path.size() > best->path.size()))
            best = top;
    }
    if (!best)
        return;
    Node *at = m_model->descend(best, QStringView(folder).mid(best->path.size()), true).node;
    // No event: no handler runs on a change of selection.
    const QModelIndex index = m_model->indexOf(at);
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        expand(up);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
}

bool FolderTree::canExpand(const QModelIndex &index) const
{
    return index.isValid() && !isExpanded(index) && m_model->hasChildren(index);
}

void FolderTree::expandByUser(const QModelIndex &index)
{
    Q_EMIT expanding();
    m_model->load(index);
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

void FolderTree::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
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

void FolderTree::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QTreeView::selectionChanged(selected, deselected);
    m_model->setOpenNode(selectedNode());
    watchSelected();
}

QMenu *FolderTree::contextMenuFor(const QModelIndex &index)
{
    auto *menu = new QMenu(this);
    if (!index.isValid())
        return menu;
    const QPersistentModelIndex node(index);
    const QString folder = FolderModel::node(index)->path;
    if (!folder.isEmpty()) {
        menu->addAction(QStringLiteral("Открыть в файловом менеджере"), this, [folder] {
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
        });
        menu->addAction(QStringLiteral("Копировать путь"), this, [folder] {
            QGuiApplication::clipboard()->setText(QDir::toNativeSeparators(folder));
        });
    }
    QAction *rename = menu->addAction(QStringLiteral("Переименовать"), this, [this, node] {
        if (node.isValid())
            edit(node);
    });
    rename->setEnabled(m_model->flags(index).testFlag(Qt::ItemIsEditable));
    menu->addSeparator();
    menu->addAction(QStringLiteral("Обновить"), this, [this, node] {
        if (node.isValid())
            rebuild(node);
    });
    return menu;
}

void FolderTree::showContextMenu(const QModelIndex &index, const QPoint &globalPos)
{
    if (!index.isValid())
        return;
    std::unique_ptr<QMenu> menu(contextMenuFor(index));
    menu->exec(globalPos);
}

void FolderTree::watchSelected()
{
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    const QModelIndex node = selectedNode();
    if (!node.isValid())
        return;
    const QString folder = FolderModel::node(node)->path;
    // A folder we may not read cannot be watched; asking only makes noise.
    const QFileInfo info(folder);
    if (!folder.isEmpty() && info.isDir() && info.isReadable() && info.isExecutable())
        m_watcher.addPath(folder);
}

void FolderTree::selectedFolderChanged()
{
    const QModelIndex node = selectedNode();
    if (node.isValid())
        rebuild(node);
    // A folder that was removed and made again needs a new watch.
    watchSelected();
}

void FolderTree::rebuild(const QModelIndex &index)
{
    Node *n = FolderModel::node(index);
    if (!n->loaded)
        return; // never read: the next expansion reads it fresh
    const bool wasExpanded = isExpanded(index);
    // Expanded folders below, parents before children.
    QStringList expandedBelow;
    std::vector<const Node *> stack{n};
    while (!stack.empty()) {
        const Node *at = stack.back();
        stack.pop_back();
        for (auto it = at->children.rbegin(); it != at->children.rend(); ++it) {
            if (isExpanded(m_model->indexOf(it->get()))) {
                expandedBelow << (*it)->path;
                stack.push_back(it->get());
            }
        }
    }

    collapse(index);
    m_model->unload(index);
    if (!wasExpanded) {
        m_model->load(index);
        return;
    }
    expandByUser(index);
    for (const QString &folder : std::as_const(expandedBelow)) {
        // Find it again under the fresh branch; it may be gone.
        const auto [at, found] = m_model->descend(n, QStringView(folder).mid(n->path.size()), false);
        if (found && at != n && at->kind == Node::Kind::Folder)
            expandByUser(m_model->indexOf(at));
    }
}

} // namespace tabulo::platform

#include "foldertree.moc"
