// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/namelist.h"
#include "core/pathsplit.h"

#include <QAbstractListModel>
#include <QFuture>
#include <QHash>

#include <exception>
#include <memory>
#include <optional>

template<typename T>
class QFutureWatcher;

namespace tabulo::platform {
class WaitCursor;
}

namespace tabulo::navigation {

// What the file list holds: the sorted names of one folder's plain files
// under a mask. The folder is read when the model is made and when its
// folder or mask changes, never otherwise; the read runs off the
// user-interface thread, and its names take the old ones' place only once
// whole. A read stopped or failed leaves the folder, the mask and the names
// as they were before it.
class FileListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum class ReadEnd { Whole, Stopped, Failed };

    // Starts reading folder. The folder shown is kept by its path and
    // identity, never made the current directory, so that its file system
    // can be unmounted while it is shown.
    explicit FileListModel(const QString &folder, QObject *parent = nullptr);
    ~FileListModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    // The shown text is made for the rows a view asks about, never kept.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The folder shown, or being read, with native separators.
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
    // Goes to folder (as folderAfterChange gives it; read again even when it
    // is the one shown) under mask, or stays with no folder: one read for
    // both, none when neither changes.
    void show(const std::optional<QString> &folder, const QString &mask);

    // Whether the path shown still leads to the folder that was read.
    bool showsFolderRead() const;
    // Whether folder (relative to the shown one) is the folder read.
    bool isFolderRead(const QString &folder) const;
    // Where a change to folder (relative to the shown one) leads: that
    // folder as the system names it, or the one shown when it cannot be
    // entered.
    QString folderAfterChange(const QString &folder) const;

    // How a typed text is looked up: relative to the folder shown, which
    // stands for the current directory.
    core::PathProbes pathProbes() const;
    // A typed text taken apart as those probes see it.
    core::SplitPath split(const QString &text) const;

    // The names in display order: those of the last whole read.
    const platform::NameList &names() const { return m_names; }
    // Index of the entry of that name (letter case as the file system
    // treats it; the name as core::fromNative gives it), or -1.
    int indexOf(const QString &name) const;

    // Whether a read runs: its names are not shown yet.
    bool isReading() const { return m_watcher != nullptr; }
    // How the last read that has ended ended.
    ReadEnd lastReadEnd() const { return m_lastEnd; }
    // How many reads have been started, for tests and benchmarks.
    quint64 readCount() const { return m_reads; }

public Q_SLOTS:
    // Stops the read under way at once: the list stays as it was before it.
    // The read's thread is left to end by itself, never waited for.
    void cancelRead();

Q_SIGNALS:
    // A read began while none ran; a read that takes over from another one
    // is part of the same job.
    void readStarted();
    // The files looked at so far (not every one is told).
    void readProgress(qint64 entries);
    // The read failed; the list is as it was before it. readFinished follows.
    void readFailed(const std::exception_ptr &error);
    // The job ended: whole, stopped or failed (lastReadEnd tells which).
    void readFinished();
    // The mask in force changed (by setMask, show, or a read given up).
    void maskChanged(const QString &mask);

private:
    // What the list showed before the reads under way, for a stop.
    struct Shown
    {
        QString directory;
        QString mask;
        QByteArray identity;
    };

    // Keeps what is shown for a stop, unless a read under way already has.
    void remember();
    void restoreShown();
    void read();
    void readEnded();
    void end(ReadEnd how, const std::exception_ptr &error = {});
    void setShownFolder(const QString &folder);

    QString m_directory;
    QByteArray m_readIdentity; // of the folder read; empty when it could not be told
    QString m_mask = QStringLiteral("*.*");
    platform::NameList m_names;
    // The last folder shown on each drive: what a drive-relative text
    // ("D:notes") starts from, as a process's own drive folders would.
    QHash<QChar, QString> m_driveFolders;

    QFutureWatcher<platform::NameList> *m_watcher = nullptr;
    std::optional<Shown> m_before;
    std::unique_ptr<platform::WaitCursor> m_waitCursor;
    bool m_swapping = false;
    ReadEnd m_lastEnd = ReadEnd::Whole;
    quint64 m_reads = 0;
};

} // namespace tabulo::navigation
