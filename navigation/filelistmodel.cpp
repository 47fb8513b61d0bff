// SPDX-License-Identifier: GPL-3.0-or-later
#include "navigation/filelistmodel.h"

#include "core/error.h"
#include "core/masks.h"
#include "core/names.h"
#include "core/paths.h"
#include "platform/background.h"
#include "platform/diskprobes.h"
#include "platform/filesystem.h"
#include "platform/heap.h"
#include "platform/samename.h"
#include "platform/waitcursor.h"
#include "texts/texts.h"

#include <QDir>
#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>

#include <algorithm>
#include <climits>

namespace tabulo::navigation {

// What a request found: where the list is to be, and the names read there.
struct FileListModel::Answer
{
    // The check refused the text: nothing changes.
    bool refused = false;
    std::function<void()> applyCheck;
    // Names were read, of directory under mask.
    bool read = false;
    QString directory;
    QByteArray identity;
    QString mask;
    platform::NameList names;
    // A file named by the text.
    QString select;
    bool maskIfUnlisted = false;
    std::exception_ptr error;
};

namespace {

// Progress is told once the list is long enough for the wait cursor, then
// every so many names (Qt passes a future's first progress on at once and
// the rest at most 25 times a second).
constexpr std::size_t ProgressEvery = 256;

// What is shown when a request starts, copied for its thread.
struct Shown
{
    QString directory;
    QByteArray identity;
    QString mask;
    QHash<QChar, QString> drives;

    std::function<QString(QChar)> driveFolder() const
    {
        return [drives = drives](QChar drive) {
            const QString shown = drives.value(drive.toUpper());
            return shown.isEmpty() ? platform::driveCurrentFolder(drive) : shown;
        };
    }
    // How a typed text is looked up: relative to the folder shown, which
    // stands for the current directory.
    core::PathProbes probes() const { return platform::diskProbes(directory, driveFolder()); }
    QString resolved(const QString &folder) const
    {
        return core::resolvedAgainst(directory, folder, core::nativePathStyle(), driveFolder());
    }
    // Whether the path shown still leads to the folder that was read.
    bool showsFolderRead() const
    {
        return !identity.isEmpty() && platform::folderIdentity(directory) == identity;
    }
    // Whether folder (relative to the shown one) is the folder read: a
    // folder removed, or removed and made again, is not, whatever its name;
    // another spelling of it (a link, "..", a trailing separator) is.
    bool isFolderRead(const QString &folder) const
    {
        if (identity.isEmpty())
            return false;
        if (folder.compare(directory, core::fileNameCase()) == 0)
            return showsFolderRead();
        // The folder asked for first: the one shown may be on a disk that
        // no longer answers, which a folder elsewhere need not wait for.
        return platform::folderIdentity(resolved(folder)) == identity && showsFolderRead();
    }
    // Where a change to folder leads: that folder as the system names it,
    // or the one shown when it cannot be entered.
    QString folderAfterChange(const QString &folder) const
    {
        const QString entered = platform::enterableFolder(resolved(folder));
        return entered.isEmpty() ? directory : entered;
    }
};

using Request = FileListModel::Request;
using Answer = FileListModel::Answer;

// Reads dir's names under mask into answer; false when stopped.
bool readInto(Answer &answer, const QString &dir, const QString &mask, QPromise<Answer> &promise,
              std::atomic<quint64> &reads)
{
    ++reads;
    answer.read = true;
    answer.directory = dir;
    answer.mask = mask;
    answer.identity = platform::folderIdentity(dir);
    answer.names = platform::listFiles(dir, core::splitMask(mask), [&promise](std::size_t found) {
        if (found > platform::WaitCursor::Threshold
            && (found == platform::WaitCursor::Threshold + 1 || found % ProgressEvery == 0))
            promise.setProgressValue(int(std::min<std::size_t>(found, INT_MAX)));
        return !promise.isCanceled();
    });
    return !promise.isCanceled();
}

// A typed text, as the list's rules take it apart on the disk.
bool pointInto(Answer &answer, const Request &request, const Shown &shown, const FileListModel::Check &check,
               QPromise<Answer> &promise, std::atomic<quint64> &reads)
{
    const core::PathProbes probes = shown.probes();
    const core::SplitPath parts = request.text.isEmpty()
        ? core::SplitPath{}
        : core::splitPath(request.text, core::nativePathStyle(), probes);
    if (check) {
        FileListModel::TextCheck checked = check(parts, probes);
        if (checked.refusal) {
            answer.refused = true;
            answer.error = checked.refusal;
            return true;
        }
        answer.applyCheck = std::move(checked.apply);
    }
    if (request.text.isEmpty() || promise.isCanceled())
        return !promise.isCanceled();
    // The selected file again is nothing new, while the folder read is
    // still the one shown.
    if (request.mask == shown.mask && !request.selected.isEmpty()
        && request.text.compare(request.selected, core::fileNameCase()) == 0 && shown.showsFolderRead())
        return true;
    // Where the list ends up and under which mask are settled first, so that
    // the folder is read once for both.
    const bool sameFolder = shown.isFolderRead(parts.target);
    const QString folder = sameFolder ? shown.directory : shown.folderAfterChange(parts.target);
    // The folder change may have failed: the file is looked for where the
    // list really is.
    const bool named = !parts.file.isEmpty() && !parts.pattern;
    const bool exists = named && platform::isExistingFile(core::joinPath(folder, parts.file));
    QString mask = request.mask;
    if (parts.pattern || (exists && !platform::isListedFile(folder, parts.file, core::splitMask(mask)))) {
        // A pattern, or a file the list would not show (hidden, or outside
        // the mask): it becomes the mask.
        mask = parts.file;
    }
    if (named) {
        answer.select = parts.file;
        answer.maskIfUnlisted = exists;
        if (!exists)
            answer.error = std::make_exception_ptr(core::Error(texts::invalidFileName(request.text)));
    }
    // A folder changed to is read even when it is the one shown.
    if (sameFolder && mask == shown.mask)
        return true;
    return readInto(answer, folder, mask, promise, reads);
}

// The folder a request looks at first, as its text names it, without the
// disk: where its thread may have to wait.
QString lookedAt(const Request &request, const Shown &shown)
{
    const QString typed = QDir::fromNativeSeparators(request.text);
    if (typed.isEmpty() || (request.kind != Request::Kind::Text && request.kind != Request::Kind::Folder))
        return shown.directory;
    return QDir::isAbsolutePath(typed) ? typed : shown.directory + u'/' + typed;
}

// What the disk says about request, on a thread of Qt's pool. A stopped
// request gives no result; an error (a folder that fails partway, memory)
// is the future's.
QFuture<Answer> answer(const Request &request, const Shown &shown, const FileListModel::Check &check,
                       std::shared_ptr<std::atomic<quint64>> reads)
{
    auto promise = std::make_shared<QPromise<Answer>>();
    QFuture<Answer> future = promise->future();
    promise->start();
    // Only the newest request of a list is wanted: one that waits for its
    // disk gives way to the next.
    const platform::Look look(lookedAt(request, shown), platform::lookKey("file list", reads.get()));
    platform::readInBackground(look, [promise, request, shown, check, reads] {
        try {
            Answer answer;
            bool going = true;
            switch (request.kind) {
            case Request::Kind::Text:
                going = pointInto(answer, request, shown, check, *promise, *reads);
                break;
            case Request::Kind::Folder:
                if (!shown.isFolderRead(request.text))
                    going = readInto(answer, shown.folderAfterChange(request.text), shown.mask, *promise, *reads);
                break;
            case Request::Kind::Again:
                going = readInto(answer, shown.directory, shown.mask, *promise, *reads);
                break;
            case Request::Kind::Mask:
                going = readInto(answer, shown.directory, request.mask, *promise, *reads);
                break;
            }
            if (going)
                promise->addResult(std::move(answer));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

} // namespace

FileListModel::FileListModel(const QString &folder, QObject *parent)
    : QAbstractListModel(parent)
    , m_reads(std::make_shared<std::atomic<quint64>>(0))
{
    setShownFolder(folder);
    start(Request::of(Request::Kind::Again));
}

FileListModel::~FileListModel()
{
    // A read stuck in the kernel ends by itself; its result goes nowhere.
    if (m_watcher)
        m_watcher->future().cancel();
}

int FileListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(std::min<std::size_t>(m_names.size(), INT_MAX));
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return m_names.shown(std::size_t(index.row()));
}

quint64 FileListModel::readCount() const
{
    return *m_reads;
}

void FileListModel::setMask(const QString &mask)
{
    if (mask == m_mask && !isReading())
        return;
    start(Request::of(Request::Kind::Mask, {}, mask));
}

void FileListModel::setDirectory(const QString &folder)
{
    start(Request::of(Request::Kind::Folder, folder));
}

void FileListModel::readAgain()
{
    start(Request::of(Request::Kind::Again));
}

void FileListModel::pointAt(const QString &text, const QString &selected, const QString &mask, Pointed pointed,
                            Check check)
{
    Request request = Request::of(Request::Kind::Text, text, mask);
    request.selected = selected;
    request.checked = bool(check);
    start(std::move(request), std::move(pointed), std::move(check));
}

int FileListModel::indexOf(const QString &name) const
{
    if (core::caseSensitiveFileNames()) {
        // Byte for byte, without decoding a million names.
        const QByteArray native = core::toNative(name);
        for (std::size_t i = 0; i < m_names.size(); ++i) {
            if (m_names.native(i) == native)
                return int(i);
        }
        return -1;
    }
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        if (platform::sameFileName(core::fromNative(m_names.native(i)), name))
            return int(i);
    }
    return -1;
}

void FileListModel::cancelRead()
{
    if (!m_watcher)
        return;
    m_watcher->future().cancel();
    delete std::exchange(m_watcher, nullptr);
    m_pointed = {};
    end(ReadEnd::Stopped);
}

void FileListModel::setShownFolder(const QString &folder)
{
    m_directory = folder;
    if (core::nativePathStyle() == core::PathStyle::Windows && folder.size() >= 2 && folder[1] == u':')
        m_driveFolders.insert(folder[0].toUpper(), folder);
}

void FileListModel::start(Request request, Pointed pointed, Check check)
{
    // The same request again (a press, then its release) waits for the
    // answer under way; the last one asked is told of it.
    if (m_watcher && request == m_request) {
        m_pointed = std::move(pointed);
        return;
    }
    const bool starts = !isReading() && !m_swapping;
    // A request under way is for a folder or mask no longer wanted.
    if (m_watcher) {
        m_watcher->future().cancel();
        delete std::exchange(m_watcher, nullptr);
    }
    m_request = request;
    m_pointed = std::move(pointed);
    m_watcher = new QFutureWatcher<Answer>(this);
    connect(m_watcher, &QFutureWatcherBase::progressValueChanged, this, [this](int names) {
        // Only a long list tells of progress; Qt tells of the 0 a future
        // starts with too.
        if (std::size_t(names) <= platform::WaitCursor::Threshold)
            return;
        if (!m_waitCursor) {
            m_waitCursor = std::make_unique<platform::WaitCursor>();
            m_waitCursor->start();
        }
        Q_EMIT readProgress(names);
    });
    connect(m_watcher, &QFutureWatcherBase::finished, this, [this, watcher = m_watcher] {
        // Only the one under way: a box shown as it ends may let another
        // watcher's late signal through.
        if (watcher == m_watcher)
            ended();
    });
    m_watcher->setFuture(answer(request, Shown{m_directory, m_readIdentity, m_mask, m_driveFolders}, check, m_reads));
    if (starts)
        Q_EMIT readStarted();
}

void FileListModel::ended()
{
    QFuture<Answer> future = m_watcher->future();
    m_watcher->disconnect(this);
    std::exchange(m_watcher, nullptr)->deleteLater();
    const Pointed pointed = std::exchange(m_pointed, {});
    std::optional<Answer> answer;
    std::exception_ptr error;
    try {
        future.waitForFinished(); // it has; this raises the read's error
        if (future.resultCount() > 0)
            answer = future.takeResult();
    } catch (...) {
        error = std::current_exception();
    }
    if (!answer) {
        end(error ? ReadEnd::Failed : ReadEnd::Stopped, error);
        return;
    }
    // Whoever hears of the new names may start the next read (a file not
    // listed becomes the mask): the job goes on.
    m_swapping = true;
    if (!answer->refused) {
        if (answer->applyCheck)
            answer->applyCheck();
        if (answer->read) {
            const std::size_t dropped = m_names.bytesHeld();
            const bool maskChanges = answer->mask != m_mask;
            beginResetModel();
            setShownFolder(answer->directory);
            m_readIdentity = answer->identity;
            m_mask = answer->mask;
            m_names = std::move(answer->names);
            endResetModel();
            if (dropped >= platform::BigBuffer)
                platform::giveBackFreedMemory();
            if (maskChanges)
                Q_EMIT maskChanged(m_mask);
        }
        if (!answer->select.isEmpty())
            Q_EMIT selectionWanted(answer->select, answer->maskIfUnlisted);
    }
    m_swapping = false;
    if (pointed) {
        // It may show a box, whose own event loop may end the list.
        const QPointer<FileListModel> self(this);
        pointed(answer->error);
        if (!self)
            return;
    }
    if (!isReading())
        end(ReadEnd::Whole);
}

void FileListModel::end(ReadEnd how, const std::exception_ptr &error)
{
    m_waitCursor.reset();
    m_lastEnd = how;
    if (error)
        Q_EMIT readFailed(error);
    if (!isReading())
        Q_EMIT readFinished();
}

} // namespace tabulo::navigation
