// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessibleWidget>
#include <QHash>

class QAbstractItemView;

namespace tabulo::accessibility {

// A list view of our own (one column, no parents) as a screen reader's
// list: child i is the model's row i. Only the rows a reader asks for get
// an interface, so a long list costs nothing until read.
class ItemList final : public QAccessibleWidget
{
public:
    explicit ItemList(QAbstractItemView *view);
    ~ItemList() override;

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;

    QAbstractItemView *view() const;

private:
    mutable QHash<int, QAccessible::Id> m_children;
};

} // namespace tabulo::accessibility
