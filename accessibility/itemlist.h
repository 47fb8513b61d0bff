// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessibleWidget>
#include <QHash>

class QAbstractItemView;

namespace tabulo::accessibility {

// What a screen reader reads of a list of any length, in place of Qt's: a
// table of one column whose rows are the list's items, each its name, its
// place, selected and focused (focused only while the list has the focus).
// Its children are the rows on screen (and the current row wherever it is),
// as a sighted user sees them; the table's rows are all of them. Orca 43
// reads a list role's every child to count them and to find the focused
// one, and its flat review every child of a table that has no Selection
// interface, which Qt 6.4's bridge never gives: a question per row on the
// program's thread, minutes in a big folder. Every answer costs the same
// whatever the count; a row's interface is made when asked for and
// forgotten when the rows change. Only the item view's own API is used, so
// any view over any model serves.
class ItemList : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit ItemList(QAbstractItemView *view);
    ~ItemList() override;

    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    void *interface_cast(QAccessible::InterfaceType t) override;

    // QAccessibleTableInterface
    QAccessibleInterface *caption() const override;
    QAccessibleInterface *summary() const override;
    QAccessibleInterface *cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface *> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int selectedColumnCount() const override;
    int selectedRowCount() const override;
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override;
    QList<int> selectedRows() const override;
    bool isColumnSelected(int column) const override;
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int column) override;
    bool unselectRow(int row) override;
    bool unselectColumn(int column) override;
    void modelChange(QAccessibleTableModelChangeEvent *event) override;

    QAbstractItemView *view() const;
    // The interface of a row of the model's root, on screen or not.
    QAccessibleInterface *rowInterface(int row) const;

private:
    // The rows that are children, in order.
    QList<int> childRows() const;
    void forgetRows();

    mutable QHash<int, QAccessible::Id> m_rows;
};

// Whether a view reads as an ItemList: set before anything reads it. The
// view's own events name a row by its number; they reach the bridge naming
// the row's interface.
void readAsItemList(QAbstractItemView *view);
bool readsAsItemList(const QObject *object);

} // namespace tabulo::accessibility
