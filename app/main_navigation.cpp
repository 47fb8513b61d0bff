#include "app/main.h"

#include "app/dispatch.h"
#include "platform/error.h"
#include "platform/filelist.h"
#include "platform/foldertree.h"

#include <QLineEdit>

namespace tabulo {

namespace {

// The mask as typed, tidied: spaces around the patterns go, and an empty
// field means every file.
QString tidyMask(const QString &typed)
{
    QStringList patterns;
    for (const QString &part : typed.split(u';', Qt::SkipEmptyParts)) {
        const QString pattern = part.trimmed();
        if (!pattern.isEmpty())
            patterns << pattern;
    }
    return patterns.isEmpty() ? QStringLiteral("*.*") : patterns.join(u';');
}

} // namespace

void TfrmMain::connectNavigation()
{
    // The mask shown is always the one in force, whoever changed it.
    connect(flbFiles, &platform::FileListBox::maskChanged, txtMask, &QLineEdit::setText);
    connect(trvPath, &platform::FolderTree::renameFailed, this, [this](const QString &newName) {
        dispatch(this, *m_services.messageBox,
                 [&newName] { throw Error(QStringLiteral("Rename to %1 failed").arg(newName)); });
    });
}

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

// Apply typed path, for both path buttons. The typed mask is applied first,
// so that a path ending in a pattern has the last word; the path field keeps
// what the user typed.
void TfrmMain::cmdAppMClick()
{
    trvPath->setPath(txtPath->text());
    const QString mask = tidyMask(txtMask->text());
    txtMask->setText(mask);
    flbFiles->setMask(mask);
    flbFiles->pointAt(txtPath->text());
}

} // namespace tabulo
