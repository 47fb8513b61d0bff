// SPDX-License-Identifier: GPL-3.0-or-later
#include "accessibility/itemlist.h"

#include "accessibility/updatechain_p.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <utility>

namespace tabulo::accessibility {

namespace {

// Presents an item view to screen readers as a one-column table whose row interfaces are made on
// demand. readAsItemList marks the view with this property and drops an interface built earlier,
// so that a factory asking readsAsItemList can supply an ItemList. The list turns places on screen
// into child numbers and model rows into ListRow interfaces, keeping their ids until the model
// changes or the list goes. Events of a marked view pass through updateNamingRows on their way
// down the handler chain. Two numberings meet here: child() counts positions in childRows, while
// cellAt, rowInterface and the selection methods take model rows.
const char *const itemListProperty = "tabulo-accessible-item-list";

// Null for a destroyed view as well as for a view without a model, so callers need a single check.
QAbstractItemModel *modelOf(const QAbstractItemView *view)
{
    return view ? view->model() : nullptr;
}

// One row of an ItemList: no widget of its own, only the view and the row.
class ListRow final : public QAccessibleInterface, public QAccessibleTableCellInterface
{
public:
    ListRow(QAbstractItemView *view, int row)
        : m_view(view)
        , m_row(row)
    {
    }

    // Tested before index() is used, since a reader can hold a row after the view is destroyed or
    // the model has shrunk: row 9 turns invalid once 9 rows are left.
    bool isValid() const override
    {
        const QAbstractItemModel *model = modelOf(m_view);
        return model && m_row >= 0 && m_row < model->rowCount(m_view->rootIndex());
    }

    // With no QObject behind it, a row is named in events by the id it was registered under.
    QObject *object() const override { return nullptr; }

    QWindow *window() const override
    {
        return m_view ? m_view->window()->windowHandle() : nullptr;
    }

    QAccessibleInterface *parent() const override
    {
        return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
    }

    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        const QModelIndex i = index();
        switch (t) {
        case QAccessible::Name: {
            // The item's accessible text wins; what the item displays is used when that text is
            // empty.
            const QString spoken = i.data(Qt::AccessibleTextRole).toString();
            return spoken.isEmpty() ? i.data(Qt::DisplayRole).toString() : spoken;
        }
        case QAccessible::Description:
            return i.data(Qt::AccessibleDescriptionRole).toString();
        default:
            return {};
        }
    }

    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        // visualRect answers in viewport coordinates, so the viewport does the mapping: the view's
        // own origin can differ by its frame or headers.
        const QRect place = m_view->visualRect(index());
        if (!place.isValid())
            return {};
        return QRect(m_view->viewport()->mapToGlobal(place.topLeft()), place.size());
    }

    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const QModelIndex i = index();
        const QItemSelectionModel *selection = m_view->selectionModel();
        s.selectable = m_view->selectionMode() != QAbstractItemView::NoSelection;
        s.selected = selection && selection->isSelected(i);
        s.focusable = true;
        // Only the focused widget's item is focused.
        s.focused = m_view->hasFocus() && m_view->currentIndex() == i;
        s.active = s.focused;
        const QRect place = m_view->visualRect(i);
        // A row partly scrolled out still intersects the viewport and counts as visible. The
        // current row stays a child when scrolled away, and is then marked here.
        if (!place.isValid() || !m_view->viewport()->rect().intersects(place)) {
            s.invisible = true;
            s.offscreen = true;
        }
        return s;
    }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface *>(this);
        return nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override { return state().selected; }
    QList<QAccessibleInterface *> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

private:
    // Needs a live view with a model, so callers test isValid first. Column 0 stands for the whole
    // row.
    QModelIndex index() const { return m_view->model()->index(m_row, 0, m_view->rootIndex()); }

    // A guarded pointer, because the row belongs to Qt's interface registry, not to the view, and
    // may be asked about after the view is gone.
    QPointer<QAbstractItemView> m_view;
    int m_row;
};

} // namespace

ItemList::ItemList(QAbstractItemView *view)
    : QAccessibleWidget(view, QAccessible::Table)
{
}

ItemList::~ItemList()
{
    // Rows are registered with Qt on their own and would otherwise outlive the list.
    forgetRows();
}

QAbstractItemView *ItemList::view() const
{
    return static_cast<QAbstractItemView *>(object());
}

QAccessible::State ItemList::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    const auto mode = view()->selectionMode();
    // Extended selection sets both flags, multi selection just this one, and the remaining modes
    // neither.
    s.multiSelectable = mode == QAbstractItemView::MultiSelection || mode == QAbstractItemView::ExtendedSelection;
    s.extSelectable = mode == QAbstractItemView::ExtendedSelection;
    return s;
}

// Gives model rows, whose positions in the result are the child numbers. With rows 40 to 59 on
// screen and row 3 current, the result is 40 to 59 followed by 3, so child 0 is row 40 and child
// 20 is row 3. Scrolling or moving the current item renumbers the children.
QList<int> ItemList::childRows() const
{
    QList<int> rows;
    const int n = rowCount();
    if (n == 0)
        return rows;
    const QAbstractItemView *v = view();
    const QRect area = v->viewport()->rect();
    // The rows from the top of the viewport to its bottom, found by place.
    QModelIndex first = v->indexAt(area.topLeft() + QPoint(1, 1));
    // The corner can fall beside the items, when they are indented for instance, so the middle of
    // the top edge is tried next.
    if (!first.isValid())
        first = v->indexAt(QPoint(area.center().x(), area.top() + 1));
    if (first.isValid() && first.parent() == v->rootIndex()) {
        for (int row = first.row(); row < n; ++row) {
            const QRect place = v->visualRect(v->model()->index(row, 0, v->rootIndex()));
            // Ending at the first row outside the viewport keeps the cost to what is on screen,
            // whatever the model's size.
            if (!place.isValid() || !place.intersects(area))
                break;
            rows.append(row);
        }
    }
    const QModelIndex current = v->currentIndex();
    // A current item under another parent, such as a nested tree node, is no row of this table and
    // is left out.
    if (current.isValid() && current.parent() == v->rootIndex() && !rows.contains(current.row()))
        rows.append(current.row());
    return rows;
}

int ItemList::childCount() const
{
    return int(childRows().size());
}

QAccessibleInterface *ItemList::child(int index) const
{
    const QList<int> rows = childRows();
    // The position is looked up in a fresh childRows, so a number kept from before a scroll may
    // now give another row or null.
    return index >= 0 && index < rows.size() ? rowInterface(rows.at(index)) : nullptr;
}

QAccessibleInterface *ItemList::rowInterface(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    // A row not met yet gives id 0, and an id whose interface Qt has since deleted finds nothing.
    // Both lead to a new ListRow whose id replaces the old one.
    if (const auto id = m_rows.value(row)) {
        if (QAccessibleInterface *known = QAccessible::accessibleInterface(id))
            return known;
    }
    auto *iface = new ListRow(view(), row);
    // Registering hands ownership to Qt; the id kept here is what forgetRows later deletes the row
    // by.
    m_rows.insert(row, QAccessible::registerAccessibleInterface(iface));
    return iface;
}

int ItemList::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child || child->parent() != this)
        return -1;
    const QAccessibleTableCellInterface *cell = const_cast<QAccessibleInterface *>(child)->tableCellInterface();
    // Turns the model row back into a child number. A row got through cellAt that is neither on
    // screen nor current has none, and gives -1.
    return cell ? int(childRows().indexOf(cell->rowIndex())) : -1;
}

QAccessibleInterface *ItemList::childAt(int x, int y) const
{
    // The point comes in screen coordinates, while indexAt expects the viewport's.
    const QPoint at = view()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = view()->indexAt(at);
    if (!index.isValid() || index.parent() != view()->rootIndex())
        return nullptr;
    return rowInterface(index.row());
}

void *ItemList::interface_cast(QAccessible::InterfaceType t)
{
    if (t == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface *>(this);
    return QAccessibleWidget::interface_cast(t);
}

QAccessibleInterface *ItemList::caption() const
{
    return nullptr;
}

QAccessibleInterface *ItemList::summary() const
{
    return nullptr;
}

QAccessibleInterface *ItemList::cellAt(int row, int column) const
{
    // Takes a model row, so rows off screen are reachable here though child() does not list them.
    return column == 0 ? rowInterface(row) : nullptr;
}

int ItemList::selectedCellCount() const
{
    return selectedRowCount();
}

QList<QAccessibleInterface *> ItemList::selectedCells() const
{
    QList<QAccessibleInterface *> cells;
    for (const int row : selectedRows())
        cells.append(rowInterface(row));
    return cells;
}

QString ItemList::columnDescription(int) const
{
    return {};
}

QString ItemList::rowDescription(int) const
{
    return {};
}

int ItemList::selectedColumnCount() const
{
    return 0;
}

int ItemList::selectedRowCount() const
{
    const QItemSelectionModel *selection = view()->selectionModel();
    if (!selection)
        return 0;
    // Ranges, not indexes: a selection of every row is one range.
    int n = 0;
    for (const QItemSelectionRange &range : selection->selection()) {
        // Counts a range if it covers column 0 at the root, as the table shows that column alone.
        // Rows 2 to 4 selected across three columns add a height of 3, not 9 cells.
        if (range.parent() == view()->rootIndex() && range.left() <= 0 && range.right() >= 0)
            n += range.height();
    }
    return n;
}

int ItemList::columnCount() const
{
    // An empty list reports no column either, so its table is 0 by 0.
    return rowCount() > 0 ? 1 : 0;
}

int ItemList::rowCount() const
{
    const QAbstractItemModel *model = modelOf(view());
    return model ? model->rowCount(view()->rootIndex()) : 0;
}

QList<int> ItemList::selectedColumns() const
{
    return {};
}

QList<int> ItemList::selectedRows() const
{
    QList<int> rows;
    const QItemSelectionModel *selection = view()->selectionModel();
    if (!selection)
        return rows;
    for (const QItemSelectionRange &range : selection->selection()) {
        if (range.parent() != view()->rootIndex() || range.left() > 0 || range.right() < 0)
            continue;
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.append(row);
    }
    // Ranges come in no promised order: 7 to 8 followed by 2 to 3 is returned as 2, 3, 7, 8.
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool ItemList::isColumnSelected(int) const
{
    return false;
}

bool ItemList::isRowSelected(int row) const
{
    const QItemSelectionModel *selection = view()->selectionModel();
    const QAbstractItemModel *model = modelOf(view());
    return selection && model && row >= 0 && row < rowCount()
        && selection->isSelected(model->index(row, 0, view()->rootIndex()));
}

bool ItemList::selectRow(int row)
{
    QItemSelectionModel *selection = view()->selectionModel();
    if (!selection || row < 0 || row >= rowCount() || view()->selectionMode() == QAbstractItemView::NoSelection)
        return false;
    const QModelIndex index = view()->model()->index(row, 0, view()->rootIndex());
    // In single selection the new row must replace the old one, because select() on the selection
    // model does not enforce the view's mode. In the other modes the row joins what is selected.
    const auto mode = view()->selectionMode() == QAbstractItemView::SingleSelection ? QItemSelectionModel::ClearAndSelect
                                                                                    : QItemSelectionModel::Select;
    selection->select(index, mode);
    return true;
}

bool ItemList::selectColumn(int)
{
    return false;
}

bool ItemList::unselectRow(int row)
{
    QItemSelectionModel *selection = view()->selectionModel();
    if (!selection || row < 0 || row >= rowCount())
        return false;
    // The current item stays where it is; the selection alone changes.
    selection->select(view()->model()->index(row, 0, view()->rootIndex()), QItemSelectionModel::Deselect);
    return true;
}

bool ItemList::unselectColumn(int)
{
    return false;
}

void ItemList::modelChange(QAccessibleTableModelChangeEvent *)
{
    // Rows inserted, removed, moved or the model reset: a row's interface
    // names a place that may now hold another item.
    forgetRows();
}

void ItemList::forgetRows()
{
    // The map is emptied before the first deletion, so a call arriving meanwhile finds no id that
    // is about to go.
    const auto rows = std::exchange(m_rows, {});
    for (const QAccessible::Id id : rows)
        QAccessible::deleteAccessibleInterface(id);
}

namespace {

// The handler that was installed before ours, to which updateNamingRows passes what it gets.
QAccessible::UpdateHandler previousUpdate = nullptr;

// A view's event that names a row by its number (its focus, its selection,
// a row's state) goes on naming the row's interface: an ItemList's child
// numbers are its rows on screen, not the model's.
void updateNamingRows(QAccessibleEvent *event)
{
    std::unique_ptr<QAccessibleEvent> named;
    QObject *object = event->object();
    // A negative child means the event concerns the view itself, and it goes on unchanged.
    if (object && event->child() >= 0 && readsAsItemList(object)) {
        auto *list = dynamic_cast<ItemList *>(QAccessible::queryAccessibleInterface(object));
        // The number is taken as a model row. With rows 40 to 59 on screen, a focus event for 45
        // finds row 45, where child(45) would find nothing.
        QAccessibleInterface *row = list ? list->rowInterface(event->child()) : nullptr;
        // Without a row interface the switch falls to its default, and the original event is
        // passed on.
        switch (row ? event->type() : QAccessible::InvalidEvent) {
        case QAccessible::Focus:
        case QAccessible::Selection:
        case QAccessible::SelectionAdd:
        case QAccessible::SelectionRemove:
        case QAccessible::NameChanged:
        case QAccessible::DescriptionChanged:
            named = std::make_unique<QAccessibleEvent>(row, event->type());
            break;
        case QAccessible::StateChanged:
            // A state change has to stay a QAccessibleStateChangeEvent, since receivers cast by
            // type to read which states changed.
            named = std::make_unique<QAccessibleStateChangeEvent>(
                row, static_cast<QAccessibleStateChangeEvent *>(event)->changedStates());
            break;
        default:
            break;
        }
    }
    // The replacement is owned by this function, so it lives just until the handlers down the
    // chain return.
    passOnUpdate(named ? named.get() : event, previousUpdate);
}

} // namespace

void readAsItemList(QAbstractItemView *view)
{
    // The static runs its initializer once however many views are marked. A second installation
    // would save updateNamingRows as its own predecessor and make the chain call itself.
    static const bool installed = [] {
        previousUpdate = QAccessible::installUpdateHandler(updateNamingRows);
        return true;
    }();
    Q_UNUSED(installed);
    // Set ahead of the query below, which may build the interface on the spot and has the factory
    // read this property.
    view->setProperty(itemListProperty, true);
    // Qt's own interface, if something asked for one already (a name set
    // while a reader listens), makes way for ours.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(view);
    // Once the old interface is deleted, the next query asks the factories afresh. An ItemList
    // already in place is kept, so marking a view twice does no more.
    if (iface && !dynamic_cast<ItemList *>(iface))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

bool readsAsItemList(const QObject *object)
{
    // An unset property reads as false, so unmarked objects need no special case.
    return object->property(itemListProperty).toBool();
}

} // namespace tabulo::accessibility
