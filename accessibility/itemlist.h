// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessibleWidget>
#include <QHash>

class QAbstractItemView;

namespace tabulo::accessibility {

// What a screen reader reads of a list of any length, in place of Qt's: a
// table of one column whose rows are the list's items, each its name, its
// place, selected and focused (focused only while the list has the focus).
// A table manages its rows (the bridge says so), so a reader asks for the
// rows it speaks; Orca 43 reads every row of a list role to count its items
// and find the focused one, a question per row on the program's thread.
// Every answer costs the same whatever the count; a row's interface is made
// when asked for and forgotten when the rows change. Only the item view's
// own API is used, so any view over any model serves.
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

private:
    void forgetRows();

    mutable QHash<int, QAccessible::Id> m_rows;
};

// Whether a view reads as an ItemList: set before anything reads it.
void readAsItemList(QAbstractItemView *view);
bool readsAsItemList(const QObject *object);

} // namespace tabulo::accessibility
