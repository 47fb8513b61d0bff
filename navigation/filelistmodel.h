// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/namelist.h"
#include "core/pathsplit.h"

#include <QAbstractListModel>
#include <QFuture>
#include <QHash>

#include <atomic>
#include <exception>
#include <functional>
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
// folder or mask changes, never otherwise. Every look at the disk (where a
// typed text leads, whether the folder is the one shown, the read itself)
// runs off the user-interface thread, and what it finds takes effect only
// once all of it is in: the folder, the mask and the names change together.
// A request made while another is under way takes its place from what is
// shown; one stopped or failed leaves the folder, the mask and the names as
// they were.
class FileListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum class ReadEnd { Whole, Stopped, Failed };

    // A check of a typed text made on the read's thread, with the text as
    // split there, before the list moves: its refusal ends the request with
    // nothing changed; otherwise apply runs on the model's thread first.
    struct TextCheck
    {
        std::exception_ptr refusal;
        std::function<void()> apply;
    };
    using Check = std::function<TextCheck(const core::SplitPath &parts, const core::PathProbes &probes)>;
    // Told once a pointing has taken effect, with its error, if any: the
    // check's refusal, or "Invalid file name - %s" after the list moved.
    // Never told for one stopped, failed or taken over by another.
    using Pointed = std::function<void(const std::exception_ptr &error)>;

    // Starts reading folder. The folder shown is kept by its path and
    // identity, never made the current directory, so that its file system
    // can be unmounted while it is shown.
    explicit FileListModel(const QString &folder, QObject *parent = nullptr);
    ~FileListModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    // The shown text is made for the rows a view asks about, never kept.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The folder shown, with native separators.
    QString directory() const { return m_directory; }
    // Patterns separated by ';', in force for what is shown.
    QString mask() const { return m_mask; }
    // Reads the folder again under mask when it differs (letter case counts).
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
    // Points the list at a typed text: a folder, a file to select (see
    // selectionWanted), or a last part with wildcards that becomes the mask;
    // mask is in force unless the text sets its own. Nothing happens for an
    // empty text, or for selected (the selected file's path) again while the
    // folder read is still the one shown. The folder is read once for both,
    // and not at all when neither changes. check, given, comes first.
    void pointAt(const QString &text, const QString &selected, const QString &mask, Pointed pointed = {},
                 Check check = {});

    // The names in display order: those of the last whole read.
    const platform::NameList &names() const { return m_names; }
    // Index of the entry of that name (letter case as the file system
    // treats it; the name as core::fromNative gives it), or -1.
    int indexOf(const QString &name) const;

    // Whether a request runs (a look at the disk, or a read): its names are
    // not shown yet.
    bool isReading() const { return m_watcher != nullptr; }
    // How the last request that has ended ended.
    ReadEnd lastReadEnd() const { return m_lastEnd; }
    // How many folder reads have been started on the read's thread, for
    // tests and benchmarks.
    quint64 readCount() const;

public Q_SLOTS:
    // Stops the request under way at once: the list stays as it was before
    // it. Its thread is left to end by itself, never waited for.
    void cancelRead();

Q_SIGNALS:
    // A request began while none ran; one that takes over from another one
    // is part of the same job.
    void readStarted();
    // The files looked at so far (not every one is told).
    void readProgress(qint64 entries);
    // The read failed; the list is as it was before it. readFinished follows.
    void readFailed(const std::exception_ptr &error);
    // The job ended: whole, stopped or failed (lastReadEnd tells which).
    void readFinished();
    // The mask in force changed.
    void maskChanged(const QString &mask);
    // A pointed text named a file, to be selected among the names now
    // shown; one that exists but is not listed (hidden, outside the mask)
    // becomes the mask when it is still not listed.
    void selectionWanted(const QString &name, bool maskIfUnlisted);

public:
    // What a request asks: a typed text, a folder, the folder again, a mask.
    struct Request
    {
        enum class Kind { Text, Folder, Again, Mask };
        Kind kind = Kind::Again;
        QString text;
        QString selected;
        QString mask;
        bool checked = false;
        bool operator==(const Request &other) const = default;
        static Request of(Kind kind, QString text = {}, QString mask = {})
        {
            Request r;
            r.kind = kind;
            r.text = std::move(text);
            r.mask = std::move(mask);
            return r;
        }
    };
    // What it found, to be shown at once.
    struct Answer;

private:
    void start(Request request, Pointed pointed = {}, Check check = {});
    void ended();
    void end(ReadEnd how, const std::exception_ptr &error = {});
    void setShownFolder(const QString &folder);

    QString m_directory;
    QByteArray m_readIdentity; // of the folder read; empty when it could not be told
    QString m_mask = QStringLiteral("*.*");
    platform::NameList m_names;
    // The last folder shown on each drive: what a drive-relative text
    // ("D:notes") starts from, as a process's own drive folders would.
    QHash<QChar, QString> m_driveFolders;

    QFutureWatcher<Answer> *m_watcher = nullptr;
    Request m_request;
    Pointed m_pointed;
    std::unique_ptr<platform::WaitCursor> m_waitCursor;
    bool m_swapping = false;
    ReadEnd m_lastEnd = ReadEnd::Whole;
    std::shared_ptr<std::atomic<quint64>> m_reads;
};

} // namespace tabulo::navigation
