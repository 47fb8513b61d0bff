// SPDX-License-Identifier: GPL-3.0-or-later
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

#include <algorithm>
#include <cstddef>
#include <new>

// Scintilla's loader (its ILexer.h, which QScintilla does not install),
// under its own name, outside any namespace as there: a document filled
// beside the pane's, which answers running out of memory with a status
// where an edit of the pane's own would throw.
class ILoader
{
public:
    virtual int Release() = 0;
    virtual int AddData(const char *data, std::ptrdiff_t length) = 0;
    virtual void *ConvertToDocument() = 0;

protected:
    ~ILoader() = default;
};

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
    setUpDocument();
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

void ResultsPane::setUpDocument()
{
    SendScintilla(SCI_SETCODEPAGE, long(SC_CP_UTF8));
    // Only what Enter inserts; text that comes in keeps its own line breaks.
    SendScintilla(SCI_SETEOLMODE, long(SC_EOL_CRLF));
    // A loaded document starts without.
    SendScintilla(SCI_SETUNDOCOLLECTION, 1L);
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

namespace {

// Calls each(chunk) for pieces of text of about listing::PieceBytes, none
// cut inside a UTF-8 sequence.
template<typename Each>
void eachChunk(QByteArrayView text, const Each &each)
{
    while (!text.isEmpty()) {
        qsizetype n = std::min(text.size(), listing::PieceBytes);
        for (int back = 0; n < text.size() && back < 3 && (uchar(text[n]) & 0xC0) == 0x80; ++back)
            --n;
        each(text.first(n));
        text = text.sliced(n);
    }
}

} // namespace

template<typename Add>
void ResultsPane::join(JoinState &state, QByteArrayView piece, const Add &add)
{
    // One line at a time, a line after text that does not end with a line
    // break goes after a new CR LF and ends without one, until an empty
    // line: that one only ends the line before it, and every line after it
    // has its own CR LF again. So lines go in after one CR LF, less the CR
    // LF of their first empty line, or else of their last one.
    const QByteArrayView lineBreak = listing::lineBreak;
    if (piece.isEmpty())
        return;
    Q_ASSERT(piece.endsWith(lineBreak));
    if (!state.breakLeftOut && !state.started)
        add(lineBreak);
    state.started = true;
    if (!state.breakLeftOut && state.held) {
        add(lineBreak);
        state.held = false;
        if (piece.startsWith(lineBreak)) {
            piece = piece.sliced(lineBreak.size());
            state.breakLeftOut = true;
        }
    }
    if (!state.breakLeftOut) {
        const QByteArray twoBreaks = lineBreak.toByteArray() + lineBreak.toByteArray();
        const qsizetype empty = piece.startsWith(lineBreak) ? 0 : piece.indexOf(twoBreaks);
        if (empty >= 0) {
            const qsizetype at = empty == 0 ? 0 : empty + lineBreak.size();
            add(piece.first(at));
            piece = piece.sliced(at + lineBreak.size());
            state.breakLeftOut = true;
        } else {
            piece.chop(lineBreak.size());
            state.held = true;
        }
    }
    add(piece);
}

ResultsPane::Appender::Appender(ResultsPane &pane, bool replace)
    : m_pane(pane)
    , m_replace(replace)
    , m_kept(replace ? 0 : pane.SendScintilla(SCI_GETLENGTH))
{
    const char last = m_kept > 0 ? char(pane.SendScintilla(SCI_GETCHARAT, m_kept - 1)) : '\n';
    m_join.breakLeftOut = last == '\n' || last == '\r';
}

ResultsPane::Appender::~Appender()
{
    // Not finished: the pane stays as it was.
    if (m_loader)
        m_loader->Release();
}

void ResultsPane::Appender::reserve(qsizetype bytes)
{
    if (m_loader)
        return;
    // The new text is made in a document of its own, its buffer taken once
    // for all of it: where memory runs out, Scintilla's loader says so,
    // where an insert into the pane's document would throw halfway and
    // leave a text its line index no longer fits. The pane keeps its text
    // until the new one is whole.
    m_loader = reinterpret_cast<ILoader *>(
        m_pane.SendScintilla(SCI_CREATELOADER, uintptr_t(m_kept + bytes + listing::lineBreak.size()),
                             long(SC_DOCUMENTOPTION_STYLES_NONE)));
    if (!m_loader)
        throw std::bad_alloc();
    if (m_kept > 0)
        load(QByteArrayView(static_cast<const char *>(m_pane.SendScintillaPtrResult(SCI_GETCHARACTERPOINTER)),
                            m_kept));
}

void ResultsPane::Appender::load(QByteArrayView bytes)
{
    if (!bytes.isEmpty() && m_loader->AddData(bytes.data(), bytes.size()) != SC_STATUS_OK)
        throw std::bad_alloc();
}

void ResultsPane::Appender::add(QByteArrayView piece)
{
    if (piece.isEmpty())
        return;
    reserve(piece.size());
    join(m_join, piece, [this](QByteArrayView bytes) { load(bytes); });
}

void ResultsPane::Appender::finish()
{
    if (!m_loader) {
        if (m_replace) {
            // The pane is read-only to the user while a run puts lines in.
            const bool readOnly = m_pane.isReadOnly();
            m_pane.setReadOnly(false);
            m_pane.clearTextAndUndo();
            m_pane.setReadOnly(readOnly);
        }
        return;
    }
    // A screen reader hears of the change as of edits in the pane, in
    // pieces: Qt's notice holds the text it tells of, and one for the whole
    // would copy all of it once more.
    QAccessibleTextInterface *reader = nullptr;
    if (QAccessible::isActive()) {
        if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&m_pane))
            reader = iface->textInterface();
    }
    const int kept = reader && !m_replace ? reader->characterCount() : 0;
    if (reader && m_replace)
        tell(0, false);
    // Appends cannot be undone: the new document has no undo history.
    void *document = m_loader->ConvertToDocument();
    m_loader = nullptr;
    m_pane.SendScintilla(SCI_SETDOCPOINTER, 0UL, document);
    m_pane.SendScintilla(SCI_RELEASEDOCUMENT, 0UL, document);
    m_pane.setUpDocument();
    m_pane.SendScintilla(SCI_GOTOPOS, m_pane.SendScintilla(SCI_GETLENGTH));
    m_pane.SendScintilla(SCI_CHOOSECARETX);
    if (reader)
        tell(kept, true);
}

void ResultsPane::Appender::tell(int offset, bool inserted)
{
    // The pane's text from the kept part on, chunk by chunk; a removal goes
    // from the start, one chunk after another.
    const long from = inserted ? m_kept : 0;
    const long length = m_pane.SendScintilla(SCI_GETLENGTH);
    const auto *text = static_cast<const char *>(m_pane.SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    try {
        eachChunk(QByteArrayView(text + from, length - from), [&](QByteArrayView chunk) {
            const QString said = QString::fromUtf8(chunk);
            if (inserted) {
                QAccessibleTextInsertEvent notice(&m_pane, offset, said);
                QAccessible::updateAccessibility(&notice);
                // Offsets are UTF-16 units, as the pane's interface counts.
                offset += int(said.size());
            } else {
                QAccessibleTextRemoveEvent notice(&m_pane, 0, said);
                QAccessible::updateAccessibility(&notice);
            }
        });
    } catch (const std::bad_alloc &) {
        // The lines are in; only the news of them is cut short.
    }
}

void ResultsPane::clearTextAndUndo()
{
    // Recorded for undo, the cleared text would first be copied whole.
    SendScintilla(SCI_SETUNDOCOLLECTION, 0L);
    SendScintilla(SCI_CLEARALL);
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_SETUNDOCOLLECTION, 1L);
}

QByteArray ResultsPane::wholeText() const
{
    const long length = SendScintilla(SCI_GETLENGTH);
    const auto *text = static_cast<const char *>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    return QByteArray(text, length);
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
    const long line = SendScintilla(SCI_LINEFROMPOSITION, SendScintilla(SCI_GETCURRENTPOS));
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
    case QKeySequence::DeleteStartOfWord:
    case QKeySequence::DeleteEndOfLine:
        deleteByKey(command->key);
        break;
    case QKeySequence::InsertParagraphSeparator:
    case QKeySequence::InsertLineSeparator:
        // A step of its own in the undo history, as in Qt's editors, where
        // Scintilla would merge it with the typing around it: one undo
        // takes back one typed line.
        SendScintilla(SCI_BEGINUNDOACTION);
        SendScintilla(SCI_NEWLINE);
        SendScintilla(SCI_ENDUNDOACTION);
        break;
    case QKeySequence::MoveToNextPage:
    case QKeySequence::SelectNextPage:
        pageDown(command->key == QKeySequence::SelectNextPage);
        break;
    default:
        SendScintilla(command->message);
        break;
    }
    SendScintilla(SCI_SCROLLCARET);
    return true;
}

void ResultsPane::deleteByKey(QKeySequence::StandardKey key)
{
    if (!SendScintilla(SCI_GETSELECTIONEMPTY)) {
        SendScintilla(SCI_CLEAR);
        return;
    }
    if (key == QKeySequence::DeleteEndOfWord) {
        SendScintilla(SCI_DELWORDRIGHT);
    } else if (key == QKeySequence::DeleteStartOfWord) {
        SendScintilla(SCI_DELWORDLEFT);
    } else {
        // At the end of a line nothing goes, as in Qt's editors: the line
        // break stays.
        const long caret = SendScintilla(SCI_GETCURRENTPOS);
        if (caret != SendScintilla(SCI_GETLINEENDPOSITION, SendScintilla(SCI_LINEFROMPOSITION, caret)))
            SendScintilla(SCI_DELLINERIGHT);
    }
}

void ResultsPane::pageDown(bool extend)
{
    // From the last page Scintilla goes to the end of the text; Qt's
    // editors go down to the last line, keeping the caret's column.
    const long line = SendScintilla(SCI_LINEFROMPOSITION, SendScintilla(SCI_GETCURRENTPOS));
    const long last = SendScintilla(SCI_GETLINECOUNT) - 1;
    if (line + std::max(1L, SendScintilla(SCI_LINESONSCREEN) - 1) <= last) {
        SendScintilla(extend ? SCI_PAGEDOWNEXTEND : SCI_PAGEDOWN);
        return;
    }
    for (long l = line; l < last; ++l)
        SendScintilla(extend ? SCI_LINEDOWNEXTEND : SCI_LINEDOWN);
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

void ResultsPane::copyWhenFromElsewhere(QDropEvent *e) const
{
    // Text from another program or control is copied in, never moved: its
    // source would delete it.
    if (e->isAccepted() && e->source() != this)
        e->setDropAction(Qt::CopyAction);
}

void ResultsPane::dragEnterEvent(QDragEnterEvent *e)
{
    QsciScintilla::dragEnterEvent(e);
    copyWhenFromElsewhere(e);
}

void ResultsPane::dragMoveEvent(QDragMoveEvent *e)
{
    QsciScintilla::dragMoveEvent(e);
    copyWhenFromElsewhere(e);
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
    copyWhenFromElsewhere(e);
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
