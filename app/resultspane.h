// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/listing.h"

#include <Qsci/qsciscintilla.h>

#include <QAccessible>
#include <QByteArray>
#include <QByteArrayView>
#include <QClipboard>
#include <QKeySequence>

class ILoader; // Scintilla's, see resultspane.cpp
class QMenu;

namespace tabulo {

// The results pane: a plain editor that holds bytes. It keeps exactly the
// bytes it is given, typed (UTF-8) or pasted: line breaks of every kind stay
// as they came, and bytes that are no valid UTF-8 show as marked bytes. Enter
// and Shift+Enter insert CR LF. Keys, menu and focus are those of Qt's own
// plain editor; Tab moves the focus on.
class ResultsPane : public QsciScintilla
{
    Q_OBJECT

    // How far lines joined to the text have come (see join).
    struct JoinState
    {
        bool breakLeftOut; // the one CR LF to leave out is behind, or there is none
        bool started = false;
        bool held = false; // the last piece's final CR LF, not yet added
    };
    template<typename Add>
    static void join(JoinState &state, QByteArrayView piece, const Add &add);

public:
    explicit ResultsPane(QWidget *parent = nullptr);

    // Lines given piece by piece, each ended by CR LF, put in after the
    // text (or, with replace, in its place), without all of them held
    // beside the new text: the new text's buffer is taken once, at
    // reserve(), and each piece goes into it as it comes. finish() puts
    // what came into the pane; an appender destroyed unfinished leaves the
    // pane as it was. Where memory runs out, std::bad_alloc.
    class Appender final : public listing::LineSink
    {
    public:
        Appender(ResultsPane &pane, bool replace);
        ~Appender() override;
        Appender(const Appender &) = delete;
        Appender &operator=(const Appender &) = delete;

        void reserve(qsizetype bytes) override;
        void add(QByteArrayView piece) override;
        void finish();

    private:
        void load(QByteArrayView bytes);
        // Screen-reader notices of the text removed or inserted, in pieces.
        void tell(int offset, bool inserted);

        ResultsPane &m_pane;
        bool m_replace;
        long m_kept; // bytes of the old text that stay
        ILoader *m_loader = nullptr;
        JoinState m_join{true};
    };

    // Clears the text and its undo history (QScintilla's clear() keeps the
    // history and can be undone).
    void clearTextAndUndo();

    // The pane's bytes, exactly as it holds them.
    QByteArray wholeText() const;

    // The right-click menu: undo, redo, cut, copy, paste, delete, select all,
    // enabled as Qt's own edits enable them.
    QMenu *makeContextMenu();

public Q_SLOTS:
    // Pastes the clipboard's text as it is, line breaks unconverted.
    void paste() override;

protected:
    bool event(QEvent *e) override;
    void changeEvent(QEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    QByteArray fromMimeData(const QMimeData *source, bool &rectangular) const override;
    QMimeData *toMimeData(const QByteArray &text, bool rectangular) const override;

private:
    void applyLook();
    // The settings that belong to the document, not the view.
    void setUpDocument();
    // Replaces the selection by bytes, as one step of the undo history.
    void insertBytes(QByteArrayView bytes);
    void copyWhenFromElsewhere(QDropEvent *e) const;
    void pasteFrom(QClipboard::Mode mode);
    bool runKeyCommand(QKeyEvent *e);
    // The word and line deletions, as Qt's editors delete.
    void deleteByKey(QKeySequence::StandardKey key);
    void pageDown(bool extend);
};

} // namespace tabulo
