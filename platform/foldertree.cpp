#include "platform/foldertree.h"

#include "platform/error.h"

namespace tabulo::platform {

FolderTree::FolderTree(QWidget *parent)
    : QTreeView(parent)
{
    setHeaderHidden(true);
}

QString FolderTree::path() const
{
    return {};
}

void FolderTree::setPath(const QString &text)
{
    throw Error(QStringLiteral("Error setting path: \"%1\"").arg(text));
}

} // namespace tabulo::platform
