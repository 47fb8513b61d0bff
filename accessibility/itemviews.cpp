// SPDX-License-Identifier: GPL-3.0-or-later
#include "accessibility/accessibility.h"
#include "accessibility/itemlist.h"
#include "accessibility/statesignal.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFocusEvent>
#include <QTimer>
#include <QTreeView>

namespace tabulo::accessibility {

namespace {

// The view's accessible child for a model index: the one at the item's
// place, as Qt's own views number their children.
QAccessibleInterface *itemInterface(QAbstractItemView *view, const QModelIndex &index)
{
    if (!index.isValid())
        return nullptr;
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(view);
    if (!iface)
        return nullptr;
    if (auto *list = dynamic_cast<ItemList *>(iface); list && index.parent() == view->rootIndex())
        return list->rowInterface(index.row());
    const QRect place = view->visualRect(index);
    if (!place.isValid() || !view->viewport()->rect().intersects(place))
        return nullptr;
    return iface->childAt(view->viewport()->mapToGlobal(place.center()).x(),
                          view->viewport()->mapToGlobal(place.center()).y());
}

class ItemViewNotifier final : public QObject
{
public:
    explicit ItemViewNotifier(QAbstractItemView *view)
        : QObject(view)
        , m_view(view)
    {
        view->installEventFilter(this);
        if (QAbstractItemModel *model = view->model()) {
            connect(model, &QAbstractItemModel::modelReset, this, &ItemViewNotifier::keepCurrent);
            connect(model, &QAbstractItemModel::rowsInserted, this, &ItemViewNotifier::keepCurrent);
            connect(model, &QAbstractItemModel::layoutChanged, this, &ItemViewNotifier::keepCurrent);
            keepCurrent();
        }
        if (auto *tree = qobject_cast<QTreeView *>(view)) {
            connect(tree, &QTreeView::expanded, this, [this](const QModelIndex &i) { tellExpanded(i, true); });
            connect(tree, &QTreeView::collapsed, this, [this](const QModelIndex &i) { tellExpanded(i, false); });
        }
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn) {
            // After the view has taken the focus and found its current
            // item, so that the item's focus comes after the view's.
            QTimer::singleShot(0, this, [this] { tellCurrent(); });
        }
        return false;
    }

private:
    // A view once filled has a current item, the first: entering it speaks
    // that item, and Down goes on to the second. (The view must not tell of
    // it as focused while it has no focus, as Qt 6.4's views do: see
    // FolderTree and FileListBox.)
    void keepCurrent()
    {
        QAbstractItemModel *model = m_view->model();
        QItemSelectionModel *selection = m_view->selectionModel();
        if (!model || !selection || selection->currentIndex().isValid() || model->rowCount(m_view->rootIndex()) == 0)
            return;
        selection->setCurrentIndex(model->index(0, 0, m_view->rootIndex()), QItemSelectionModel::NoUpdate);
    }

    void tellCurrent()
    {
        if (!QAccessible::isActive() || !m_view->hasFocus())
            return;
        QAccessibleInterface *view = QAccessible::queryAccessibleInterface(m_view);
        QAccessibleInterface *item = itemInterface(m_view, m_view->currentIndex());
        if (!view || !item)
            return;
        if (dynamic_cast<ItemList *>(view)) {
            QAccessibleEvent focus(item, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
            return;
        }
        QAccessibleEvent focus(m_view, QAccessible::Focus);
        focus.setChild(view->indexOfChild(item));
        QAccessible::updateAccessibility(&focus);
    }

    void tellExpanded(const QModelIndex &index, bool expanded)
    {
        if (!QAccessible::isActive())
            return;
        QAccessibleInterface *item = itemInterface(m_view, index);
        if (!item)
            return;
        QAccessible::State changed;
        changed.expanded = true;
        QAccessibleStateChangeEvent event(item, changed);
        QAccessible::updateAccessibility(&event);
        // Qt 6.4's bridge passes on no change of this state: sent to the
        // bus as the bridge sends the states it knows.
        sendStateChanged(item, QStringLiteral("expanded"), expanded);
    }

    QAbstractItemView *m_view;
};

} // namespace

void watchItemView(QAbstractItemView *view)
{
    // A tree reads as Qt reads it (a reader asks a tree's rows only as it
    // speaks them); a list as a list of any length.
    install();
    if (!qobject_cast<QTreeView *>(view))
        readAsItemList(view);
    new ItemViewNotifier(view);
}

} // namespace tabulo::accessibility
