// SPDX-License-Identifier: GPL-3.0-or-later
#include "navigation/filelist.h"

#include "navigation/keptselection.h"
#include "core/names.h"
#include "core/paths.h"
#include "platform/filesystem.h"

#include <QHoverEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace tabulo::navigation {

FileListBox::FileListBox(QWidget *parent)
    : QAbstractItemView(parent)
    , m_model(new FileListModel(platform::currentDirectory(), this))
{
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // After the view's own handling of the new rows.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_hover = QPersistentModelIndex();
        if (m_pending)
            select(*std::exchange(m_pending, std::nullopt));
    });
    connect(m_model, &FileListModel::readFinished, this, [this] { m_pending.reset(); });
    connect(m_model, &FileListModel::selectionWanted, this,
            [this](const QString &name, bool maskIfUnlisted) { select({name, maskIfUnlisted}); });
}

FileListBox::~FileListBox() = default;

int FileListBox::firstRowShown() const
{
    return verticalScrollBar()->value();
}

int FileListBox::rowsInSight() const
{
    return std::max(1, viewport()->height() / RowHeight);
}

QRect FileListBox::rowRect(int row) const
{
    return {0, (row - firstRowShown()) * RowHeight, viewport()->width(), RowHeight};
}

QRect FileListBox::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != m_model)
        return {};
    return rowRect(index.row());
}

QModelIndex FileListBox::indexAt(const QPoint &point) const
{
    if (point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width())
        return {};
    const qint64 row = qint64(firstRowShown()) + point.y() / RowHeight;
    return row < m_model->rowCount() ? m_model->index(int(row)) : QModelIndex();
}

void FileListBox::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.model() != m_model)
        return;
    const int row = index.row();
    const int first = firstRowShown();
    const int sight = rowsInSight();
    int top = first;
    switch (hint) {
    case EnsureVisible:
        if (row < first)
            top = row;
        else if (row >= first + sight)
            top = row - sight + 1;
        break;
    case PositionAtTop:
        top = row;
        break;
    case PositionAtBottom:
        top = row - sight + 1;
        break;
    case PositionAtCenter:
        top = row - sight / 2;
        break;
    }
    verticalScrollBar()->setValue(top);
}

QModelIndex FileListBox::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int rows = m_model->rowCount();
    if (rows == 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return m_model->index(0);
    int row = current.row();
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        --row;
        break;
    case MoveDown:
    case MoveNext:
        ++row;
        break;
    case MovePageUp:
        row -= rowsInSight();
        break;
    case MovePageDown:
        row += rowsInSight();
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = rows - 1;
        break;
    case MoveLeft:
    case MoveRight:
        break; // one column
    }
    return m_model->index(std::clamp(row, 0, rows - 1));
}

int FileListBox::horizontalOffset() const
{
    return 0;
}

int FileListBox::verticalOffset() const
{
    return firstRowShown() * RowHeight;
}

bool FileListBox::isIndexHidden(const QModelIndex &) const
{
    return false;
}

void FileListBox::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    const int rows = m_model->rowCount();
    const QRect r = rect.normalized();
    const qint64 top = qint64(firstRowShown()) + std::max(0, r.top()) / RowHeight;
    const qint64 bottom = std::min<qint64>(qint64(firstRowShown()) + std::max(0, r.bottom()) / RowHeight, rows - 1);
    QItemSelection selection;
    if (r.bottom() >= 0 && top <= bottom)
        selection.select(m_model->index(int(top)), m_model->index(int(bottom)));
    selectionModel()->select(selection, command);
}

QRegion FileListBox::visualRegionForSelection(const QItemSelection &selection) const
{
    const int first = firstRowShown();
    const int last = first + rowsInSight();
    QRegion region;
    for (const QItemSelectionRange &range : selection) {
        if (range.model() != m_model)
            continue;
        const int top = std::max(range.top(), first);
        const int bottom = std::min(range.bottom(), last);
        if (top <= bottom)
            region += rowRect(top).united(rowRect(bottom));
    }
    return region;
}

void FileListBox::updateGeometries()
{
    const int sight = rowsInSight();
    verticalScrollBar()->setRange(0, std::max(0, m_model->rowCount() - sight));
    verticalScrollBar()->setPageStep(sight);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

void FileListBox::scrollContentsBy(int, int)
{
    // The scroll bar counts rows: the few rows in sight are painted anew.
    viewport()->update();
}

void FileListBox::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    QStyleOptionViewItem base;
    initViewItemOption(&base);
    const bool focus = hasFocus() && currentIndex().isValid();
    const QModelIndex current = currentIndex();
    const QRect area = event->rect();
    const int rows = m_model->rowCount();
    const int first = firstRowShown() + std::max(0, area.top()) / RowHeight;
    const int last = std::min<qint64>(qint64(firstRowShown()) + std::max(0, area.bottom()) / RowHeight, rows - 1);
    QItemSelectionModel *selection = selectionModel();
    QAbstractItemDelegate *delegate = itemDelegate();
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m_model->index(row);
        QStyleOptionViewItem option = base;
        option.rect = rowRect(row);
        if (selection && selection->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (isEnabled())
            option.palette.setCurrentColorGroup(QPalette::Normal);
        if (focus && index == current)
            option.state |= QStyle::State_HasFocus;
        option.state.setFlag(QStyle::State_MouseOver, index == m_hover);
        delegate->paint(&painter, option, index);
    }
}

bool FileListBox::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::HoverLeave: {
        const QModelIndex now = event->type() == QEvent::HoverLeave
            ? QModelIndex()
            : indexAt(static_cast<QHoverEvent *>(event)->position().toPoint());
        if (now != m_hover) {
            if (m_hover.isValid())
                viewport()->update(visualRect(m_hover));
            m_hover = QPersistentModelIndex(now);
            if (now.isValid())
                viewport()->update(visualRect(now));
        }
        break;
    }
    default:
        break;
    }
    return QAbstractItemView::viewportEvent(event);
}

QItemSelectionModel::SelectionFlags FileListBox::selectionCommand(const QModelIndex &index,
                                                                 const QEvent *event) const
{
    return keptSelection(QAbstractItemView::selectionCommand(index, event), index);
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
    // The names shown are always those of the folder shown.
    const int index = selectedIndex();
    if (index < 0)
        return {};
    return core::joinPath(m_model->directory(), core::fromNative(m_model->names().native(std::size_t(index))));
}

void FileListBox::select(const Selection &selection)
{
    setSelectedIndex(m_model->indexOf(selection.name));
    if (selection.maskIfUnlisted && selectedIndex() < 0 && m_model->mask() != selection.name) {
        // Not listed although it was foreseen (a system file on Windows, or
        // one changed meanwhile): its name becomes the mask after all, and
        // the file is selected once read under it.
        m_pending = Selection{selection.name, false};
        m_model->setMask(selection.name);
    }
}

void FileListBox::tellReader(QAccessible::Event type, int row)
{
#if QT_CONFIG(accessibility)
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(this, type);
    event.setChild(row);
    QAccessible::updateAccessibility(&event);
#else
    Q_UNUSED(type);
    Q_UNUSED(row);
#endif
}

void FileListBox::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // Only with the focus: a folder read or a typed file name moves the
    // current file while the reader is elsewhere.
    if (hasFocus() && current.isValid())
        tellReader(QAccessible::Focus, current.row());
    QAbstractItemView::currentChanged(current, previous);
}

void FileListBox::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected);
    for (const QModelIndex &index : deselected.indexes())
        tellReader(QAccessible::SelectionRemove, index.row());
    for (const QModelIndex &index : selected.indexes())
        tellReader(QAccessible::SelectionAdd, index.row());
}

} // namespace tabulo::navigation
