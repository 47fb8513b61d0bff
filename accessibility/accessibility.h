// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessibleWidget>
#include <QKeySequence>

#include <functional>

class QAbstractButton;
class QAbstractItemView;
class QsciScintillaBase;

// The program's side of what screen readers read, where Qt 6.4 and
// QScintilla 2.13 fall short (see the accessibility page of the docs).
namespace tabulo::accessibility {

// Installs our interfaces ahead of Qt's and QScintilla's: for Scintilla
// editors, line edits (Qt's own dialogs' included) and the windows shown as
// frames. Shift+F10 then opens the focused control's context menu, as the Menu key
// does. Idempotent; needs the QApplication.
void install();

// A top-level window of a plain widget, which Qt shows as a filler, is a
// frame (a main window) to a screen reader. Before anything reads it.
void showAsFrame(QWidget *window);

// A widget that shows a text to be read as a label (a box's message shown
// in a text view): role label, the text as its name and its text.
void showAsLabel(QWidget *widget);

// Tells screen readers of an editor's changes, caret and selection.
void watchEditor(QsciScintillaBase *editor);

// An item view that says where the user is: once filled it has a current
// item, entering it speaks that item, and expanding or collapsing a tree's
// node tells of its new state. The view's model stays the same.
void watchItemView(QAbstractItemView *view);

// Keys that press a button without its taking the focus: the first is the
// button's own shortcut, so that a screen reader learns it as the button's
// key binding, the others work the same. The tooltip names the first. The
// click comes at once, as a click with the mouse does.
void setButtonKeys(QAbstractButton *button, const QList<QKeySequence> &keys);

// A label that works as a link: role link, a press action that runs open,
// and the label's text as its name.
class Link : public QAccessibleWidget
{
public:
    Link(QWidget *label, std::function<void()> open);

    QString text(QAccessible::Text t) const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

private:
    std::function<void()> m_open;
};

} // namespace tabulo::accessibility
