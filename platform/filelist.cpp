/*
 * Shows the files of one folder that match a mask, as a list with single selection. A change of
 * mask or folder ends in read(), which makes the folder current, refills the model and then emits
 * folderRead. The model's entries are the list itself: rows and the indexes given out count into
 * them, so an index holds only until the next read.
 */
#include "platform/filelist.h"

#include "platform/waitcursor.h"

#include <QAbstractListModel>
#include <QDir>
#include <QFileInfo>
#include <QStyledItemDelegate>

namespace tabulo::platform {

class FileListBox::Model final : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent) const override
    {
        // The list is flat: a valid parent is a row, and rows have no children.
        return parent.isValid() ? 0 : int(entries.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return entries[size_t(index.row())].name;
    }

    void reset(std::vector<fs::FileEntry> fresh)
    {
        // The swap must lie between these two calls; the reset also drops the view's selection and
        // current row.
        beginResetModel();
        entries = std::move(fresh);
        endResetModel();
    }

    std::vector<fs::FileEntry> entries;
};

namespace {

// Rows of a fixed height, as in a classic list box.
class RowDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), 13};
    }
};

} // namespace

FileListBox::FileListBox(QWidget *parent)
    : QListView(parent)
    , m_model(new Model(this))
    , m_directory(fs::currentDirectory())
{
    setModel(m_model);
    // The view does not own its delegate; the parent given here frees it.
    setItemDelegate(new RowDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    read();
}

FileListBox::~FileListBox() = default;

void FileListBox::setMask(const QString &mask)
{
    if (mask == m_mask)
        return;
    // Set before the read, which uses it; maskChanged comes last, so its handlers find the new
    // list.
    m_mask = mask;
    read();
    Q_EMIT maskChanged(m_mask);
}

void FileListBox::setDirectory(const QString &folder)
{
    if (folder.compare(m_directory, fs::fileNameCase()) == 0)
        return;
    // Another spelling of the folder shown (a link, "..", a trailing
    // separator) is the same folder: no read either.
    const QString canonical = QFileInfo(QDir(m_directory), folder).canonicalFilePath();
    if (!canonical.isEmpty() && QDir::toNativeSeparators(canonical).compare(m_directory, fs::fileNameCase()) == 0)
        return;
    // A relative path is meant from the folder shown, not from wherever the process is now: with
    // /a/b shown, ".." leads to /a.
    if (QDir(m_directory).exists())
        fs::setCurrentDirectory(m_directory);
    // On failure the current directory stays, normally the old folder.
    fs::setCurrentDirectory(folder);
    // Taken back from the system, so that a relative path is never kept as m_directory.
    m_directory = fs::currentDirectory();
    read();
}

// Reads even when the folder is unchanged, where setDirectory would return early.
void FileListBox::readAgain()
{
    read();
}

const std::vector<fs::FileEntry> &FileListBox::items() const
{
    return m_model->entries;
}

int FileListBox::selectedIndex() const
{
    const QModelIndex current = selectionModel()->currentIndex();
    // A row can be current without being selected; that counts as no selection, -1.
    return current.isValid() && selectionModel()->isSelected(current) ? current.row() : -1;
}

void FileListBox::setSelectedIndex(int index)
{
    if (index < 0 || index >= m_model->rowCount({})) {
        // Clears the current row along with the selection, for -1 as for an index past the end.
        selectionModel()->clear();
        return;
    }
    const QModelIndex at = m_model->index(index);
    selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
    scrollTo(at);
}

int FileListBox::indexOf(const QString &name) const
{
    const auto &entries = m_model->entries;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].name.compare(name, fs::fileNameCase()) == 0)
            return int(i);
    }
    return -1;
}

QString FileListBox::selectedFilePath() const
{
    const int index = selectedIndex();
    if (index < 0)
        return {};
    return fs::joinPath(m_directory, m_model->entries[size_t(index)].name);
}

void FileListBox::read()
{
    // Every read makes the shown folder current, so that relative paths
    // resolve against it.
    fs::setCurrentDirectory(m_directory);
    WaitCursor wait;
    m_model->reset(fs::listFiles(m_directory, fs::splitMask(m_mask), [&] { wait.start(); },
                                 WaitCursor::Threshold));
    ++m_reads;
    Q_EMIT folderRead();
}

} // namespace tabulo::platform
