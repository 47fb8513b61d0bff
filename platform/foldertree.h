#pragma once

#include <QTreeView>

namespace tabulo::platform {

// The folder tree: folders only, rooted at the Desktop.
class FolderTree : public QTreeView
{
    Q_OBJECT

public:
    explicit FolderTree(QWidget *parent = nullptr);

    // The path of the selected node; empty when none is selected.
    QString path() const;

    // Checks a typed text; throws Error "Error setting path: \"%s\"" when it
    // names nothing that can be shown.
    void setPath(const QString &text);

Q_SIGNALS:
    // Raised after the tree has handled the press, release or key release.
    void mouseDown();
    void mouseUp();
    void keyUp();
    // Raised just before a node expands.
    void expanding();
};

} // namespace tabulo::platform
