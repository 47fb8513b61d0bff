#include "navigation/filelist.h"

#include "navigation/keptselection.h"
#include "core/names.h"
#include "core/paths.h"
#include "platform/filesystem.h"

#include <QStyledItemDelegate>

namespace tabulo::navigation {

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
    , m_model(new FileListModel(platform::currentDirectory(), this))
{
    setModel(m_model);
    setItemDelegate(new RowDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // After the view's own handling of the new rows.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        if (m_pending)
            select(*std::exchange(m_pending, std::nullopt));
    });
    connect(m_model, &FileListModel::readFinished, this, [this] { m_pending.reset(); });
}

FileListBox::~FileListBox() = default;

QItemSelectionModel::SelectionFlags FileListBox::selectionCommand(const QModelIndex &index,
                                                                 const QEvent *event) const
{
    return keptSelection(QListView::selectionCommand(index, event), index);
}

int FileListBox::selectedIndex() const
{
    const QModelIndex current = selectionModel()->currentIndex();
    return current.isValid() && selectionModel()->isSelected(current) ? current.row() : -1;
}

void FileListBox::setSelectedIndex(int index)
{
    if (index < 0 || index >= m_model->rowCount()) {
        selectionModel()->clear();
        return;
    }
    const QModelIndex at = m_model->index(index);
    selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
    scrollTo(at);
}

QString FileListBox::selectedFilePath() const
{
    const int index = selectedIndex();
    // While a read runs, the names shown are the old folder's.
    if (index < 0 || m_model->isReading())
        return {};
    return platform::joinPath(m_model->directory(), platform::fromNative(m_model->names().native(std::size_t(index))));
}

void FileListBox::select(const Selection &selection)
{
    if (m_model->isReading()) {
        m_pending = selection;
        return;
    }
    setSelectedIndex(m_model->indexOf(selection.name));
    if (selection.maskIfUnlisted && selectedIndex() < 0 && m_model->mask() != selection.name) {
        // Not listed although it was foreseen (a system file on Windows, or
        // one changed meanwhile): its name becomes the mask after all.
        m_model->setMask(selection.name);
        select({selection.name, false});
    }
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
