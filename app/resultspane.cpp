#include "app/resultspane.h"

#include "accessibility/accessibility.h"
#include "app/resultspane_keys.h"
#include "listing/listing.h"
#include "texts/texts.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFontInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyleHints>

namespace tabulo {

namespace {

// The pane's own copies keep bytes that are no valid UTF-8, which the text
// form of the clipboard cannot hold.
const QString bytesFormat = QStringLiteral("application/x-tabulo-bytes");

// The event with Ctrl, Alt and Meta taken off: Scintilla would start a
// rectangular selection on them, which Qt's editors do not know.
QMouseEvent plainMouseEvent(const QMouseEvent *e)
{
    return QMouseEvent(e->type(), e->position(), e->scenePosition(), e->globalPosition(), e->button(),
                       e->buttons(), e->modifiers() & Qt::ShiftModifier, e->pointingDevice());
}

bool hasOtherModifiers(const QMouseEvent *e)
{
    return e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

// Hands the event to the editor's own handler, without Ctrl, Alt and Meta.
template<typename Handler>
void withoutOtherModifiers(QMouseEvent *e, Handler handler)
{
    if (!hasOtherModifiers(e)) {
        handler(e);
        return;
    }
    QMouseEvent plain = plainMouseEvent(e);
    handler(&plain);
}

} // namespace

ResultsPane::ResultsPane(QWidget *parent)
    : QsciScintilla(parent)
{
    // QScintilla gives itself the application's font; this pane takes its
    // window's, as every other control does.
    QWidget::setFont(QFont());

    // A document without style bytes: one style for all text halves the
    // memory a long listing takes. Code page and line-break mode belong to
    // the document, so they follow.
    auto *bytesOnly = reinterpret_cast<void *>(
        SendScintilla(SCI_CREATEDOCUMENT, 0UL, long(SC_DOCUMENTOPTION_STYLES_NONE)));
    SendScintilla(SCI_SETDOCPOINTER, 0UL, bytesOnly);
    SendScintilla(SCI_RELEASEDOCUMENT, 0UL, bytesOnly);

    SendScintilla(SCI_SETCODEPAGE, long(SC_CP_UTF8));
    // Only what Enter inserts; text that comes in keeps its own line breaks.
    SendScintilla(SCI_SETEOLMODE, long(SC_EOL_CRLF));
    SendScintilla(SCI_SETPASTECONVERTENDINGS, 0L);
    SendScintilla(SCI_SETLEXER, long(SCLEX_NULL));

    // A plain editor: no margins, no wrapping, no highlighted line.
    SendScintilla(SCI_SETMARGINS, 0L);
    SendScintilla(SCI_SETMARGINLEFT, 0UL, 3L);
    SendScintilla(SCI_SETMARGINRIGHT, 0UL, 3L);
    SendScintilla(SCI_SETWRAPMODE, long(SC_WRAP_NONE));
    SendScintilla(SCI_SETCARETLINEVISIBLE, 0L);
    // The horizontal range follows the longest line shown, as in Qt's editors.
    SendScintilla(SCI_SETSCROLLWIDTH, 1L);
    SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1L);
    SendScintilla(SCI_SETHSCROLLBAR, 1L);
    // Scintilla sets the policies when told about wrapping and the
    // horizontal bar, so these come after.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // A little room above the first line, as Qt's editors leave, in the
    // text's own colour.
    setViewportMargins(0, 3, 0, 0);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);

    // Keys are those of Qt's editors (keyPressEvent), none of Scintilla's own.
    SendScintilla(SCI_CLEARALLCMDKEYS);
    // No rectangular or multiple selections.
    SendScintilla(SCI_SETMULTIPLESELECTION, 0L);
    SendScintilla(SCI_SETMOUSESELECTIONRECTANGULARSWITCH, 0L);

    applyLook();
    // Screen readers read the pane through our own interface; its notices
    // go out only while one may listen (see accessibility/).
    accessibility::install();
    accessibility::watchEditor(this);
}

void ResultsPane::applyLook()
{
    const QFont f = font();
    SendScintilla(SCI_STYLESETFONT, STYLE_DEFAULT, f.family().toUtf8().constData());
    SendScintilla(SCI_STYLESETSIZEFRACTIONAL, STYLE_DEFAULT,
                  long(QFontInfo(f).pointSizeF() * double(SC_FONT_SIZE_MULTIPLIER)));
    SendScintilla(SCI_STYLESETWEIGHT, STYLE_DEFAULT, long(f.weight()));
    SendScintilla(SCI_STYLESETITALIC, STYLE_DEFAULT, long(f.italic()));

    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    const QPalette &p = palette();
    SendScintilla(SCI_STYLESETFORE, STYLE_DEFAULT, p.color(group, QPalette::Text));
    SendScintilla(SCI_STYLESETBACK, STYLE_DEFAULT, p.color(group, QPalette::Base));
    SendScintilla(SCI_STYLECLEARALL);
    SendScintilla(SCI_SETSELFORE, 1UL, p.color(group, QPalette::HighlightedText));
    SendScintilla(SCI_SETSELBACK, 1UL, p.color(group, QPalette::Highlight));
    SendScintilla(SCI_SETCARETFORE, p.color(group, QPalette::Text));
}

void ResultsPane::appendLines(QByteArrayView batch)
{
    if (batch.isEmpty())
        return;
    const QByteArrayView lineBreak = listing::lineBreak;
    Q_ASSERT(batch.endsWith(lineBreak));
    const long length = SendScintilla(SCI_GETLENGTH);
    const char last = length > 0 ? char(SendScintilla(SCI_GETCHARAT, length - 1)) : '\n';
    const bool endsWithBreak = last == '\n' || last == '\r';

    SendScintilla(SCI_SETUNDOCOLLECTION, 0L);
    const auto append = [this](QByteArrayView bytes) {
        SendScintilla(SCI_APPENDTEXT, uintptr_t(bytes.size()), bytes.data());
    };
    if (endsWithBreak) {
        append(batch);
    } else {
        // One line at a time, each line goes after a new CR LF and ends
        // without one, until an empty line: that one only ends the line
        // before it, and every line after it has its own CR LF again.
        append(lineBreak);
        const QByteArray twoBreaks = lineBreak.toByteArray() + lineBreak.toByteArray();
        const qsizetype empty = batch.startsWith(lineBreak) ? 0 : batch.indexOf(twoBreaks);
        if (empty < 0) {
            append(batch.chopped(lineBreak.size()));
        } else {
            const qsizetype at = empty == 0 ? 0 : empty + lineBreak.size();
            append(batch.first(at));
            append(batch.sliced(at + lineBreak.size()));
        }
    }
    // Undo steps recorded before the append would no longer fit the text.
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_SETUNDOCOLLECTION, 1L);
    SendScintilla(SCI_GOTOPOS, SendScintilla(SCI_GETLENGTH));
    SendScintilla(SCI_CHOOSECARETX);
}

void ResultsPane::appendLine(QByteArrayView line)
{
    QByteArray batch;
    batch.reserve(line.size() + listing::lineBreak.size());
    batch.append(line).append(listing::lineBreak);
    appendLines(batch);
}

void ResultsPane::clearTextAndUndo()
{
    SendScintilla(SCI_CLEARALL);
    SendScintilla(SCI_EMPTYUNDOBUFFER);
}

QByteArray ResultsPane::wholeText() const
{
    const long length = SendScintilla(SCI_GETLENGTH);
    const auto *text = static_cast<const char *>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    return QByteArray(text, length);
}

void ResultsPane::setWholeText(QByteArrayView bytes)
{
    SendScintilla(SCI_CLEARALL);
    SendScintilla(SCI_APPENDTEXT, uintptr_t(bytes.size()), bytes.data());
    SendScintilla(SCI_EMPTYUNDOBUFFER);
}

void ResultsPane::insertBytes(QByteArrayView bytes)
{
    SendScintilla(SCI_BEGINUNDOACTION);
    SendScintilla(SCI_REPLACESEL, "");
    SendScintilla(SCI_ADDTEXT, uintptr_t(bytes.size()), bytes.data());
    SendScintilla(SCI_ENDUNDOACTION);
    SendScintilla(SCI_SCROLLCARET);
    // Up and Down go on from the caret's new column.
    SendScintilla(SCI_CHOOSECARETX);
}

void ResultsPane::pasteFrom(QClipboard::Mode mode)
{
    const QMimeData *source = QGuiApplication::clipboard()->mimeData(mode);
    if (isReadOnly() || !source || !canInsertFromMimeData(source))
        return;
    bool rectangular = false;
    insertBytes(fromMimeData(source, rectangular));
}

void ResultsPane::paste()
{
    pasteFrom(QClipboard::Clipboard);
}

QByteArray ResultsPane::fromMimeData(const QMimeData *source, bool &rectangular) const
{
    // Rectangular text from another editor goes in as it reads.
    rectangular = false;
    if (source->hasFormat(bytesFormat))
        return source->data(bytesFormat);
    return source->text().toUtf8();
}

QMimeData *ResultsPane::toMimeData(const QByteArray &text, bool) const
{
    QMimeData *mime = QsciScintilla::toMimeData(text, false);
    mime->setData(bytesFormat, text);
    return mime;
}

bool ResultsPane::runKeyCommand(QKeyEvent *e)
{
    if (isBackspace(e)) {
        SendScintilla(SCI_DELETEBACK);
        return true;
    }
    const KeyCommand *command = findKeyCommand(e);
    if (!command)
        return false;
    const bool selected = !SendScintilla(SCI_GETSELECTIONEMPTY);
    const long caret = SendScintilla(SCI_GETCURRENTPOS);
    const long line = SendScintilla(SCI_LINEFROMPOSITION, caret);
    switch (command->key) {
    case QKeySequence::SelectPreviousLine:
        // On the first line Qt's editors select to the start.
        SendScintilla(line == 0 ? SCI_DOCUMENTSTARTEXTEND : SCI_LINEUPEXTEND);
        break;
    case QKeySequence::SelectNextLine:
        SendScintilla(line == SendScintilla(SCI_GETLINECOUNT) - 1 ? SCI_DOCUMENTENDEXTEND : SCI_LINEDOWNEXTEND);
        break;
    case QKeySequence::Paste: {
        // Ctrl+Shift+Insert pastes the selection where there is one.
        const bool selection = QGuiApplication::clipboard()->supportsSelection()
            && e->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) && e->key() == Qt::Key_Insert;
        pasteFrom(selection ? QClipboard::Selection : QClipboard::Clipboard);
        break;
    }
    case QKeySequence::DeleteEndOfWord:
        SendScintilla(selected ? SCI_CLEAR : SCI_DELWORDRIGHT);
        break;
    case QKeySequence::DeleteStartOfWord:
        SendScintilla(selected ? SCI_CLEAR : SCI_DELWORDLEFT);
        break;
    case QKeySequence::DeleteEndOfLine:
        // At the end of a line the line break goes.
        if (selected)
            SendScintilla(SCI_CLEAR);
        else if (caret == SendScintilla(SCI_GETLINEENDPOSITION, line))
            SendScintilla(SCI_CLEAR);
        else
            SendScintilla(SCI_DELLINERIGHT);
        break;
    default:
        SendScintilla(command->message);
        break;
    }
    SendScintilla(SCI_SCROLLCARET);
    return true;
}

void ResultsPane::keyPressEvent(QKeyEvent *e)
{
    if (runKeyCommand(e)) {
        e->accept();
        return;
    }
    if (isTyping(e)) {
        if (e->text().front().isPrint()) {
            QsciScintilla::keyPressEvent(e); // typing, over a selection
        } else {
            insertBytes(e->text().toUtf8());
        }
        e->accept();
        return;
    }
    // Left to the scroll area, as in Qt's editors (Ctrl+Up scrolls a line).
    QAbstractScrollArea::keyPressEvent(e);
}

bool ResultsPane::event(QEvent *e)
{
    if (e->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(e);
        if (isBackspace(key) || findKeyCommand(key) || isTyping(key)) {
            key->accept();
            return true;
        }
        // Keys Scintilla would claim for its own commands stay free.
        return QsciScintillaBase::event(e);
    }
    return QsciScintilla::event(e);
}

bool ResultsPane::focusNextPrevChild(bool next)
{
    // Tab leaves the pane rather than going into the text.
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void ResultsPane::changeEvent(QEvent *e)
{
    QsciScintilla::changeEvent(e);
    switch (e->type()) {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::EnabledChange:
        applyLook();
        break;
    default:
        break;
    }
}

void ResultsPane::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::MiddleButton) {
        // The X11 selection goes in where the middle button was pressed.
        if (QGuiApplication::clipboard()->supportsSelection()) {
            setFocus(Qt::MouseFocusReason);
            const QPoint at = e->position().toPoint();
            SendScintilla(SCI_SETEMPTYSELECTION, SendScintilla(SCI_POSITIONFROMPOINT, at.x(), long(at.y())));
            pasteFrom(QClipboard::Selection);
        }
        e->accept();
        return;
    }
    withoutOtherModifiers(e, [this](QMouseEvent *m) { QsciScintilla::mousePressEvent(m); });
}

void ResultsPane::mouseMoveEvent(QMouseEvent *e)
{
    withoutOtherModifiers(e, [this](QMouseEvent *m) { QsciScintilla::mouseMoveEvent(m); });
}

void ResultsPane::mouseDoubleClickEvent(QMouseEvent *e)
{
    withoutOtherModifiers(e, [this](QMouseEvent *m) { QsciScintilla::mouseDoubleClickEvent(m); });
}

void ResultsPane::wheelEvent(QWheelEvent *e)
{
    // Ctrl+wheel does not zoom an editable text in Qt's editors.
    QsciScintillaBase::wheelEvent(e);
}

void ResultsPane::dropEvent(QDropEvent *e)
{
    const QMimeData *source = e->mimeData();
    if (isReadOnly() || !source || !canInsertFromMimeData(source) || source->hasUrls()) {
        QsciScintilla::dropEvent(e);
        return;
    }
    bool rectangular = false;
    const QByteArray bytes = fromMimeData(source, rectangular);
    const QPoint at = e->position().toPoint();
    long pos = SendScintilla(SCI_POSITIONFROMPOINT, at.x(), long(at.y()));
    const bool moving = e->source() == this && e->dropAction() == Qt::MoveAction;
    const long start = SendScintilla(SCI_GETSELECTIONSTART);
    const long end = SendScintilla(SCI_GETSELECTIONEND);
    e->acceptProposedAction();
    // Dropped onto itself: nothing moves.
    const bool ontoItself = moving && pos >= start && pos <= end;
    if (!ontoItself) {
        SendScintilla(SCI_BEGINUNDOACTION);
        if (moving) {
            SendScintilla(SCI_DELETERANGE, start, end - start);
            if (pos > end)
                pos -= end - start;
        }
        SendScintilla(SCI_SETTARGETRANGE, pos, pos);
        SendScintilla(SCI_REPLACETARGET, uintptr_t(bytes.size()), bytes.constData());
        SendScintilla(SCI_ENDUNDOACTION);
    }
    SendScintilla(SCI_SETSEL, pos, pos + long(bytes.size()));
    SendScintilla(SCI_CHOOSECARETX);
    QDragLeaveEvent leave;
    QsciScintilla::dragLeaveEvent(&leave); // takes the drop caret away
}

QMenu *ResultsPane::makeContextMenu()
{
    const bool editable = !isReadOnly();
    const bool selected = !SendScintilla(SCI_GETSELECTIONEMPTY);
    const bool shortcuts = !QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus)
        && QGuiApplication::styleHints()->showShortcutsInContextMenus();
    auto *menu = new QMenu(this);
    const auto add = [&](const QString &text, QKeySequence::StandardKey key, const char *name, bool enabled,
                         auto slot) {
        QString caption = text;
        if (shortcuts && key != QKeySequence::UnknownKey)
            caption += u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
        QAction *action = menu->addAction(caption);
        connect(action, &QAction::triggered, this, slot);
        action->setObjectName(QLatin1String(name));
        action->setEnabled(enabled);
        const QIcon icon = QIcon::fromTheme(QLatin1String(name));
        if (!icon.isNull())
            action->setIcon(icon);
    };
    const QMimeData *clip = QGuiApplication::clipboard()->mimeData();
    add(texts::undoAction(), QKeySequence::Undo, "edit-undo",
        editable && SendScintilla(SCI_CANUNDO), [this] { SendScintilla(SCI_UNDO); });
    add(texts::redoAction(), QKeySequence::Redo, "edit-redo",
        editable && SendScintilla(SCI_CANREDO), [this] { SendScintilla(SCI_REDO); });
    menu->addSeparator();
    add(texts::cutAction(), QKeySequence::Cut, "edit-cut", editable && selected,
        [this] { SendScintilla(SCI_CUT); });
    add(texts::copyAction(), QKeySequence::Copy, "edit-copy", selected,
        [this] { SendScintilla(SCI_COPY); });
    add(texts::pasteAction(), QKeySequence::Paste, "edit-paste",
        editable && clip && clip->hasText() && !clip->text().isEmpty(), [this] { paste(); });
    add(texts::deleteAction(), QKeySequence::UnknownKey, "edit-delete", editable && selected,
        [this] { SendScintilla(SCI_CLEAR); });
    menu->addSeparator();
    add(texts::selectAllAction(), QKeySequence::SelectAll, "select-all",
        SendScintilla(SCI_GETLENGTH) > 0, [this] { SendScintilla(SCI_SELECTALL); });
    return menu;
}

void ResultsPane::contextMenuEvent(QContextMenuEvent *e)
{
    QMenu *menu = makeContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
}

} // namespace tabulo
