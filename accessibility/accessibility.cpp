// SPDX-License-Identifier: GPL-3.0-or-later
#include "accessibility/accessibility.h"

#include "accessibility/itemlist.h"
#include "accessibility/lineedittext.h"
#include "accessibility/scintillatext.h"
#include "accessibility/updatechain_p.h"
#include "accessibility/textsegments.h"

#include <Qsci/qsciscintillabase.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QShortcut>
#include <QShortcutEvent>
#include <QStackedWidget>
#include <QToolButton>

#include <algorithm>

namespace tabulo::accessibility {

namespace {

// A window made of a plain widget is a frame to a screen reader, as a
// QMainWindow is; Qt calls it a client, which the bridge shows as a filler
// whose title alone is read.
class Window final : public QAccessibleWidget
{
public:
    explicit Window(QWidget *w)
        : QAccessibleWidget(w, QAccessible::Window)
    {
    }
};

const char *const frameProperty = "tabulo-accessible-frame";
const char *const labelProperty = "tabulo-accessible-label";

// A text shown to be read, whatever widget shows it: its plain text (a text
// view's) or its text (a label's).
class Label final : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit Label(QWidget *w)
        : QAccessibleWidget(w, QAccessible::StaticText)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name || t == QAccessible::Value)
            return whole();
        return QAccessibleWidget::text(t);
    }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    using QAccessibleWidget::text;
    QString text(int startOffset, int endOffset) const override
    {
        const QString all = whole();
        if (endOffset < 0 || endOffset > all.size())
            endOffset = int(all.size());
        startOffset = std::max(startOffset, 0);
        return startOffset < endOffset ? all.mid(startOffset, endOffset - startOffset) : QString();
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        return textAround(whole(), offset, type, Direction::Before, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        return textAround(whole(), offset, type, Direction::After, start, end);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        return textAround(whole(), offset, type, Direction::At, start, end);
    }
    int characterCount() const override { return int(whole().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        const int n = characterCount();
        *startOffset = offset >= 0 && offset <= n ? 0 : -1;
        *endOffset = offset >= 0 && offset <= n ? n : -1;
        return {};
    }

private:
    QString whole() const
    {
        const QVariant plain = object()->property("plainText");
        return plain.isValid() ? plain.toString() : object()->property("text").toString();
    }
};

bool isFrame(QObject *object)
{
    return static_cast<QWidget *>(object)->isWindow() && object->property(frameProperty).toBool();
}

// A plain tool button (the image buttons). Qt's interface clicks it inside
// the screen reader's call, so a box or dialog the click opens holds the
// call, and the screen reader with it, until the box is closed: here the
// press returns first and the click follows, as a push button's does.
class ToolButton final : public QAccessibleWidget
{
public:
    explicit ToolButton(QToolButton *button)
        : QAccessibleWidget(button, QAccessible::Button)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        QString str;
        if (t == QAccessible::Name) {
            str = widget()->accessibleName();
            if (str.isEmpty())
                str = button()->text().remove(u'&');
        }
        return str.isEmpty() ? QAccessibleWidget::text(t) : str;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = button()->isCheckable();
        s.checked = button()->isChecked();
        s.pressed = button()->isDown();
        return s;
    }

    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &actionName) override
    {
        if (actionName != pressAction()) {
            QAccessibleWidget::doAction(actionName);
            return;
        }
        if (!button()->isEnabled())
            return;
        QMetaObject::invokeMethod(button(), &QAbstractButton::click, Qt::QueuedConnection);
    }

    QStringList keyBindingsForAction(const QString &actionName) const override
    {
        if (actionName == pressAction() && !button()->shortcut().isEmpty())
            return {button()->shortcut().toString(QKeySequence::NativeText)};
        return {};
    }

private:
    QToolButton *button() const { return static_cast<QToolButton *>(object()); }
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (auto *editor = qobject_cast<QsciScintillaBase *>(object))
        return new ScintillaText(editor);
    if (auto *edit = qobject_cast<QLineEdit *>(object))
        return new LineEditText(edit);
    if (auto *button = qobject_cast<QToolButton *>(object); button && !button->menu() && !button->defaultAction())
        return new ToolButton(button);
    if (object->property(labelProperty).toBool())
        return new Label(static_cast<QWidget *>(object));
    if (auto *view = qobject_cast<QAbstractItemView *>(object); view && readsAsItemList(view))
        return new ItemList(view);
    if (isFrame(object))
        return new Window(static_cast<QWidget *>(object));
    // Qt's file dialog shows its list or its details from a stack, one at a
    // time: no layer a user moves between, yet Orca says «layered pane» on
    // entering either.
    if (auto *stack = qobject_cast<QStackedWidget *>(object); stack && qobject_cast<QFileDialog *>(stack->window()))
        return new QAccessibleWidget(stack, QAccessible::Client);
    return nullptr;
}

// Shift+F10 opens a context menu, as the Menu key does, where the control's
// caret or current item is.
class MenuKey final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_F10 || key->modifiers() != Qt::ShiftModifier)
            return false;
        QWidget *target = QApplication::focusWidget();
        if (!target || target != watched)
            return false;
        if (key->isAutoRepeat())
            return true;
        QRect caret = target->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        QPoint at = caret.isValid() ? caret.center() : target->rect().center();
        if (!target->rect().contains(at))
            at = target->rect().center();
        // A menu opened from the keyboard stands on its first item, as Qt's
        // own menus opened from the keyboard do: a screen reader hears the
        // menu and that item at once instead of silence until Down. Asked
        // once the menu is up, in the loop of a menu that runs its own.
        QTimer::singleShot(0, qApp, [] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu || menu->activeAction())
                return;
            const QList<QAction *> actions = menu->actions();
            const auto first = std::find_if(actions.begin(), actions.end(), [](const QAction *a) {
                return a->isVisible() && a->isEnabled() && !a->isSeparator();
            });
            if (first != actions.end())
                menu->setActiveAction(*first);
        });
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, target->mapToGlobal(at), key->modifiers());
        QCoreApplication::sendEvent(target, &menu);
        return true;
    }
};

// The button's own shortcut clicks it at once and leaves the focus where it
// is, as the window's other shortcuts do (Qt's would take the focus for a
// focusable button and click only a tenth of a second later).
class ShortcutClick final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Shortcut)
            return false;
        if (!static_cast<QShortcutEvent *>(event)->isAmbiguous())
            static_cast<QAbstractButton *>(watched)->click();
        return true;
    }
};

// Qt 6.4's bridge holds back each key until the screen reader says whether
// it took it; when the reader gives no answer in 100 ms it warns and hands
// every held key back to the widget, the reader's own commands among them
// (Orca's KP_Enter became a line break in the pane). The keys handed back
// after that warning come before a low-priority event posted at the warning.
// Of those, the keys a reader takes as its own never reach an editor: the
// keypad's, and any key while a reader's modifier (Insert, Caps Lock) is
// down. What the user types stays, since a slow bus times out plain keys too.
class HandedBackKeys final : public QObject
{
public:
    using QObject::QObject;

    static QPointer<HandedBackKeys> instance;
    static QtMessageHandler previous;

    static void message(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (type == QtWarningMsg && instance && text.contains(QLatin1String("QSpiApplication::keyEventError"))
            && QThread::currentThread() == instance->thread())
            instance->handingBack();
        if (previous)
            previous(type, context, text);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool readerModifier = key->key() == Qt::Key_Insert || key->key() == Qt::Key_CapsLock;
        const bool wasHeld = m_modifierDown;
        if (readerModifier && !key->isAutoRepeat())
            m_modifierDown = event->type() == QEvent::KeyPress;
        if (m_open == 0 || event->spontaneous() || !qobject_cast<QsciScintillaBase *>(watched))
            return false;
        return readerModifier || wasHeld || key->modifiers().testFlag(Qt::KeypadModifier);
    }

    void customEvent(QEvent *event) override
    {
        if (event->type() == doneType() && m_open > 0)
            --m_open;
    }

private:
    static QEvent::Type doneType()
    {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }

    void handingBack()
    {
        ++m_open;
        QCoreApplication::postEvent(this, new QEvent(doneType()), Qt::LowEventPriority);
    }

    int m_open = 0;
    bool m_modifierDown = false;
};

QPointer<HandedBackKeys> HandedBackKeys::instance;
QtMessageHandler HandedBackKeys::previous = nullptr;

// A caret or a selection in a widget not yet shown reaches no reader: none
// can place it, and told before the widget's focus (an item view's editor
// selects its text before it shows the editor) it has Orca take the widget
// as already spoken, so that its name is never said.
QAccessible::UpdateHandler beforeUnshown = nullptr;

void dropUnshownCaret(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::TextCaretMoved || event->type() == QAccessible::TextSelectionChanged) {
        const auto *widget = qobject_cast<QWidget *>(event->object());
        if (widget && !widget->isVisible())
            return;
    }
    passOnUpdate(event, beforeUnshown);
}

} // namespace

void install()
{
    // Asked before Qt's factory and QScintilla's, whichever came first.
    QAccessible::removeFactory(factory);
    QAccessible::installFactory(factory);
    static const bool handled = [] {
        beforeUnshown = QAccessible::installUpdateHandler(dropUnshownCaret);
        return true;
    }();
    Q_UNUSED(handled);
    static QPointer<MenuKey> menuKey;
    if (!menuKey && qApp) {
        menuKey = new MenuKey(qApp);
        qApp->installEventFilter(menuKey);
    }
    if (!HandedBackKeys::instance && qApp) {
        HandedBackKeys::instance = new HandedBackKeys(qApp);
        qApp->installEventFilter(HandedBackKeys::instance);
        HandedBackKeys::previous = qInstallMessageHandler(HandedBackKeys::message);
    }
}

void showAsFrame(QWidget *window)
{
    install();
    window->setProperty(frameProperty, true);
}

void showAsLabel(QWidget *widget)
{
    install();
    widget->setProperty(labelProperty, true);
}

void watchEditor(QsciScintillaBase *editor)
{
    new ScintillaNotifier(editor);
}

void setButtonKeys(QAbstractButton *button, const QList<QKeySequence> &keys)
{
    if (keys.isEmpty())
        return;
    button->setShortcut(keys.first());
    button->installEventFilter(new ShortcutClick(button));
    for (qsizetype i = 1; i < keys.size(); ++i) {
        auto *shortcut = new QShortcut(keys.at(i), button);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
    }
    const QString caption = button->text().isEmpty() ? button->accessibleName() : button->text();
    button->setToolTip(QStringLiteral("%1 (%2)").arg(caption, keys.first().toString(QKeySequence::NativeText)));
}

Link::Link(QWidget *label, std::function<void()> open)
    : QAccessibleWidget(label, QAccessible::Link)
    , m_open(std::move(open))
{
}

QString Link::text(QAccessible::Text t) const
{
    QString str = QAccessibleWidget::text(t);
    if (str.isEmpty() && (t == QAccessible::Name || t == QAccessible::Value))
        str = widget()->property("text").toString();
    return str;
}

QStringList Link::actionNames() const
{
    return {pressAction(), setFocusAction()};
}

void Link::doAction(const QString &actionName)
{
    if (actionName == pressAction()) {
        if (m_open)
            m_open();
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

QStringList Link::keyBindingsForAction(const QString &actionName) const
{
    if (actionName == pressAction())
        return {QKeySequence(Qt::Key_Return).toString(QKeySequence::NativeText)};
    return {};
}

} // namespace tabulo::accessibility
