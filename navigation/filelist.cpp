// SPDX-License-Identifier: GPL-3.0-or-later
#include "navigation/filelist.h"

#include "navigation/keptselection.h"
#include "platform/filesystem.h"
#include "platform/diskprobes.h"
#include "platform/heap.h"
#include "core/masks.h"
#include "core/names.h"
#include "core/paths.h"
#include "platform/samename.h"
#include "platform/waitcursor.h"

#include <QAbstractListModel>
#include <QDir>
#include <QFileInfo>
#include <QStyledItemDelegate>

#include <algorithm>
#include <climits>

namespace tabulo::navigation {

class FileListBox::Model final : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : int(std::min<std::size_t>(names.size(), INT_MAX));
    }

    // The shown text is made for the rows the view asks about, never kept.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return names.shown(std::size_t(index.row()));
    }

    void reset(platform::NameList fresh)
    {
        beginResetModel();
        names = std::move(fresh);
        endResetModel();
    }

    platform::NameList names;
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
{
    setShownFolder(platform::currentDirectory());
    setModel(m_model);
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
    m_mask = mask;
    read();
    Q_EMIT maskChanged(m_mask);
}

bool FileListBox::showsFolderRead() const
{
    return !m_readIdentity.isEmpty() && platform::folderIdentity(m_directory) == m_readIdentity;
}

bool FileListBox::isFolderRead(const QString &folder) const
{
    // A folder removed, or removed and made again, is not the one read,
    // whatever its name.
    if (!showsFolderRead())
        return false;
    if (folder.compare(m_directory, platform::fileNameCase()) == 0)
        return true;
    // Another spelling of the folder shown (a link, "..", a trailing
    // separator) is the same folder: no read either.
    return platform::folderIdentity(platform::resolvedAgainst(m_directory, folder, platform::nativePathStyle(),
                                                                 pathProbes().driveCurrentFolder)) == m_readIdentity;
}

QString FileListBox::folderAfterChange(const QString &folder) const
{
    const QString entered = platform::enterableFolder(
        platform::resolvedAgainst(m_directory, folder, platform::nativePathStyle(), pathProbes().driveCurrentFolder));
    return entered.isEmpty() ? m_directory : entered;
}

void FileListBox::setShownFolder(const QString &folder)
{
    m_directory = folder;
    if (platform::nativePathStyle() == platform::PathStyle::Windows && folder.size() >= 2 && folder[1] == u':')
        m_driveFolders.insert(folder[0].toUpper(), folder);
}

platform::PathProbes FileListBox::pathProbes() const
{
    const QHash<QChar, QString> drives = m_driveFolders;
    return platform::diskProbes(m_directory, [drives](QChar drive) {
        const QString shown = drives.value(drive.toUpper());
        return shown.isEmpty() ? platform::driveCurrentFolder(drive) : shown;
    });
}

void FileListBox::setDirectory(const QString &folder)
{
    if (isFolderRead(folder))
        return;
    // A folder that cannot be entered leaves the list where it was, read again.
    setShownFolder(folderAfterChange(folder));
    read();
}

QItemSelectionModel::SelectionFlags FileListBox::selectionCommand(const QModelIndex &index,
                                                                 const QEvent *event) const
{
    return keptSelection(QListView::selectionCommand(index, event), index);
}

void FileListBox::readAgain()
{
    read();
}

const platform::NameList &FileListBox::names() const
{
    return m_model->names;
}

int FileListBox::selectedIndex() const
{
    const QModelIndex current = selectionModel()->currentIndex();
    return current.isValid() && selectionModel()->isSelected(current) ? current.row() : -1;
}

void FileListBox::setSelectedIndex(int index)
{
    if (index < 0 || index >= m_model->rowCount({})) {
        selectionModel()->clear();
        return;
    }
    const QModelIndex at = m_model->index(index);
    selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
    scrollTo(at);
}

int FileListBox::indexOf(const QString &name) const
{
    const platform::NameList &names = m_model->names;
    if (platform::caseSensitiveFileNames()) {
        // Byte for byte, without decoding a million names.
        const QByteArray native = platform::toNative(name);
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names.native(i) == native)
                return int(i);
        }
        return -1;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (platform::sameFileName(platform::fromNative(names.native(i)), name))
            return int(i);
    }
    return -1;
}

QString FileListBox::selectedFilePath() const
{
    const int index = selectedIndex();
    if (index < 0)
        return {};
    return platform::joinPath(m_directory, platform::fromNative(m_model->names.native(std::size_t(index))));
}

void FileListBox::read()
{
    m_readIdentity = platform::folderIdentity(m_directory);
    platform::WaitCursor wait;
    // The old names go first, so that a big folder read after another is
    // not held twice.
    const std::size_t dropped = m_model->names.bytesHeld();
    if (!m_model->names.empty())
        m_model->reset({});
    m_model->reset(platform::listFiles(m_directory, platform::splitMask(m_mask), [&] { wait.start(); },
                                 platform::WaitCursor::Threshold));
    if (dropped >= platform::BigBuffer)
        platform::giveBackFreedMemory();
    ++m_reads;
}

void FileListBox::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // Qt 6.4's list tells screen readers that its new current file has the
    // focus even when the list has not (a folder read, a typed file name).
    if (hasFocus())
        QListView::currentChanged(current, previous);
    else
        QAbstractItemView::currentChanged(current, previous);
}

} // namespace tabulo::navigation
