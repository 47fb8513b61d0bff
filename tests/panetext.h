// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What tests and benchmarks put into the results pane, through its public
// interface: the program fills it only by a run's Appender and by the user.

#include "app/resultspane.h"

namespace tabulo::testing {

// Lines, each ended by CR LF, after the text (with replace, in its place) as
// a run puts them in.
inline void putLines(ResultsPane &pane, QByteArrayView lines, bool replace = false)
{
    ResultsPane::Appender appender(pane, replace);
    appender.reserve(lines.size());
    appender.add(lines);
    appender.finish();
}

// The pane's text replaced by bytes exactly, with no undo history.
inline void setText(ResultsPane &pane, QByteArrayView bytes)
{
    pane.clearTextAndUndo();
    pane.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, uintptr_t(bytes.size()), bytes.data());
    pane.SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
}

} // namespace tabulo::testing
