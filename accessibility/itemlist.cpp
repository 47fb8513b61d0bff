// SPDX-License-Identifier: GPL-3.0-or-later
#include "accessibility/itemlist.h"

#include <QAbstractItemView>
#include <QPersistentModelIndex>
#include <QPointer>

namespace tabulo::accessibility {

namespace {

// One row of the list. It stays bound to its model row: once the model is
// reset it is no longer valid, and the list makes a new one.
class ListEntry final : public QAccessibleInterface
{
public:
    ListEntry(QAbstractItemView *view, const QModelIndex &index)
        : m_view(view)
        , m_index(index)
    {
    }

    bool isValid() const override { return m_view && m_index.isValid(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return parent() ? parent()->window() : nullptr; }
    QAccessibleInterface *parent() const override { return m_view ? QAccessible::queryAccessibleInterface(m_view) : nullptr; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    void setText(QAccessible::Text, const QString &) override {}

    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || t != QAccessible::Name)
            return {};
        return m_index.data(Qt::DisplayRole).toString();
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect place = m_view->visualRect(m_index);
        return QRect(m_view->viewport()->mapToGlobal(place.topLeft()), place.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        if (QItemSelectionModel *selection = m_view->selectionModel(); selection && selection->isSelected(m_index))
            s.selected = true;
        if (m_view->hasFocus() && m_view->currentIndex() == m_index)
            s.focused = true;
        if (!m_view->viewport()->rect().intersects(m_view->visualRect(m_index))) {
            s.invisible = true;
            s.offscreen = true;
        }
        return s;
    }

    int row() const { return m_index.row(); }

private:
    QPointer<QAbstractItemView> m_view;
    QPersistentModelIndex m_index;
};

} // namespace

ItemList::ItemList(QAbstractItemView *view)
    : QAccessibleWidget(view, QAccessible::List)
{
}

ItemList::~ItemList()
{
    for (const QAccessible::Id id : std::as_const(m_children))
        QAccessible::deleteAccessibleInterface(id);
}

QAbstractItemView *ItemList::view() const
{
    return static_cast<QAbstractItemView *>(object());
}

int ItemList::childCount() const
{
    const QAbstractItemModel *model = view()->model();
    return model ? model->rowCount(view()->rootIndex()) : 0;
}

QAccessibleInterface *ItemList::child(int index) const
{
    QAbstractItemModel *model = view()->model();
    if (!model || index < 0 || index >= childCount())
        return nullptr;
    if (const auto found = m_children.constFind(index); found != m_children.cend()) {
        auto *entry = static_cast<ListEntry *>(QAccessible::accessibleInterface(*found));
        if (entry && entry->isValid() && entry->row() == index)
            return entry;
        // Of a model since reset: the row is another entry now.
        QAccessible::deleteAccessibleInterface(*found);
        m_children.erase(found);
    }
    auto *entry = new ListEntry(view(), model->index(index, 0, view()->rootIndex()));
    m_children.insert(index, QAccessible::registerAccessibleInterface(entry));
    return entry;
}

int ItemList::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child || child->role() != QAccessible::ListItem || child->parent() != this)
        return -1;
    const auto *entry = static_cast<const ListEntry *>(child);
    return entry->isValid() ? entry->row() : -1;
}

QAccessibleInterface *ItemList::childAt(int x, int y) const
{
    const QPoint at = view()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = view()->indexAt(at);
    return index.isValid() ? child(index.row()) : nullptr;
}

QAccessibleInterface *ItemList::focusChild() const
{
    const QModelIndex current = view()->currentIndex();
    return view()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
}

} // namespace tabulo::accessibility
