// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window as the benchmarks drive it: scripted dialogs, and the file
// list and the results pane at hand.

#include "app/main.h"
#include "app/resultspane.h"
#include "navigation/filelist.h"

#include "fakes.h"

namespace bench {

struct MainWindow
{
    FakeMessageBox box;
    FakeSaveDialog dialog;
    tabulo::TfrmMain main{tabulo::Services{&box, &dialog}};
    tabulo::navigation::FileListBox *list = main.findChild<tabulo::navigation::FileListBox *>(QStringLiteral("flbFiles"));
    tabulo::ResultsPane *pane = main.findChild<tabulo::ResultsPane *>(QStringLiteral("memRes"));
};

} // namespace bench
