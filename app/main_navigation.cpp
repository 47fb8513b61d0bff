#include "app/main.h"

#include "platform/filelist.h"
#include "platform/foldertree.h"

#include <QLineEdit>

namespace tabulo {

// Sync from tree: the file list follows the tree's selected folder, and the
// path field shows where the file list ended up.
void TfrmMain::syncFromTree()
{
    flbFiles->pointAt(trvPath->path());
    txtPath->setText(flbFiles->directory());
}

void TfrmMain::trvPathMouseDown() { syncFromTree(); }
void TfrmMain::trvPathMouseUp() { syncFromTree(); }
void TfrmMain::trvPathKeyUp() { syncFromTree(); }
void TfrmMain::trvPathExpanding() { syncFromTree(); }
void TfrmMain::FormShow() { syncFromTree(); }

void TfrmMain::cmdAppMClick()
{
    trvPath->setPath(txtPath->text());
    flbFiles->pointAt(txtPath->text());
}

} // namespace tabulo
