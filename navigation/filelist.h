// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/filesystem.h"
#include "core/pathsplit.h"

#include <QHash>

#include <QListView>

namespace tabulo::navigation {

// The file list: the sorted names of one folder's plain files under a mask.
// The folder is read when the list is created and when its folder or mask
// changes, never otherwise.
class FileListBox : public QListView
{
    Q_OBJECT

public:
    // Starts on the process's current directory. The folder shown is kept by
    // its path and identity, never made the current directory, so that its
    // file system can be unmounted while it is shown.
    explicit FileListBox(QWidget *parent = nullptr);
    ~FileListBox() override;

    // The folder shown, with native separators.
    QString directory() const { return m_directory; }

    // Patterns separated by ';'.
    QString mask() const { return m_mask; }
    // Reads the folder again when the mask differs (letter case counts).
    void setMask(const QString &mask);

    // Changes to folder (relative to the shown one), unless it is the folder
    // already shown: the very folder that was read, still at its place, by
    // whatever spelling. A folder that cannot be entered leaves the list on
    // its old folder, read again, and reports nothing; when that old folder
    // is gone, the list keeps its path and shows what is there now.
    void setDirectory(const QString &folder);

    // Reads the shown folder again, as after pointing the list at a folder
    // that cannot be entered (a virtual folder of the tree, say). A folder
    // removed and made again is the new one; a removed one lists nothing.
    void readAgain();

    // Points the list at a typed text: a folder, a file to select, or a last
    // part with wildcards that becomes the mask. Throws Error
    // "Invalid file name - %s" when a named file is not there.
    void pointAt(const QString &text);
    // The same with mask in force unless the text sets its own; the folder
    // is read once for both, and not at all when neither changes.
    void pointAt(const QString &text, const QString &mask);

    // How a typed text is looked up: relative to the folder shown, which
    // stands for the current directory.
    platform::PathProbes pathProbes() const;

    // The names in display order.
    const platform::NameList &names() const;

    // Index of the selected entry, or -1.
    int selectedIndex() const;
    void setSelectedIndex(int index);
    // Index of the entry of that name (letter case as the file system
    // treats it; the name as platform::fromNative gives it), or -1.
    int indexOf(const QString &name) const;
    // The folder joined with the selected entry's name (as platform::fromNative
    // gives it); empty when none is selected.
    QString selectedFilePath() const;

    // How many times the folder has been read, for tests and benchmarks.
    quint64 readCount() const { return m_reads; }

Q_SIGNALS:
    // The mask in force changed (by setMask or by a text pointed at the list).
    void maskChanged(const QString &mask);

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
    // A screen reader hears of the current file only while the list has
    // the focus.
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void read();
    // Whether the path shown still leads to the folder that was read.
    bool showsFolderRead() const;
    // Whether folder (relative to the shown one) is the folder read.
    bool isFolderRead(const QString &folder) const;
    // Where a change to folder (relative to the shown one) leads: that
    // folder as the system names it, or the one shown when it cannot be
    // entered.
    QString folderAfterChange(const QString &folder) const;
    void setShownFolder(const QString &folder);

    class Model;
    Model *m_model;
    QString m_directory;
    QByteArray m_readIdentity; // of the folder read; empty when it could not be told
    QString m_mask = QStringLiteral("*.*");
    // The last folder shown on each drive: what a drive-relative text
    // ("D:notes") starts from, as a process's own drive folders would.
    QHash<QChar, QString> m_driveFolders;
    quint64 m_reads = 0;
};

} // namespace tabulo::navigation
