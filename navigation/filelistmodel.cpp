// SPDX-License-Identifier: GPL-3.0-or-later
#include "navigation/filelistmodel.h"

#include "core/masks.h"
#include "core/names.h"
#include "core/paths.h"
#include "navigation/background.h"
#include "platform/diskprobes.h"
#include "platform/filesystem.h"
#include "platform/heap.h"
#include "platform/samename.h"
#include "platform/waitcursor.h"

#include <QFutureWatcher>
#include <QPromise>

#include <algorithm>
#include <climits>

namespace tabulo::navigation {

namespace {

// Progress is told once the list is long enough for the wait cursor, then
// every so many names (Qt passes a future's first progress on at once and
// the rest at most 25 times a second).
constexpr std::size_t ProgressEvery = 256;

// The folder's names, read on a thread of Qt's pool. A stopped read gives
// no result; an error (a folder that fails partway, memory) is the future's.
QFuture<platform::NameList> readNames(const QString &dir, const QStringList &patterns)
{
    auto promise = std::make_shared<QPromise<platform::NameList>>();
    QFuture<platform::NameList> future = promise->future();
    promise->start();
    readInBackground([promise, dir, patterns] {
        try {
            platform::NameList names = platform::listFiles(dir, patterns, [&promise](std::size_t found) {
                if (found > platform::WaitCursor::Threshold
                    && (found == platform::WaitCursor::Threshold + 1 || found % ProgressEvery == 0))
                    promise->setProgressValue(int(std::min<std::size_t>(found, INT_MAX)));
                return !promise->isCanceled();
            });
            if (!promise->isCanceled())
                promise->addResult(std::move(names));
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
{
    setShownFolder(folder);
    m_before = Shown{m_directory, m_mask, {}};
    read();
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

void FileListModel::setMask(const QString &mask)
{
    if (mask == m_mask)
        return;
    remember();
    m_mask = mask;
    read();
    Q_EMIT maskChanged(m_mask);
}

void FileListModel::setDirectory(const QString &folder)
{
    if (isFolderRead(folder))
        return;
    remember();
    // A folder that cannot be entered leaves the list where it was, read again.
    setShownFolder(folderAfterChange(folder));
    read();
}

void FileListModel::readAgain()
{
    remember();
    read();
}

void FileListModel::show(const std::optional<QString> &folder, const QString &mask)
{
    const bool maskChanges = mask != m_mask;
    if (!folder && !maskChanges)
        return;
    remember();
    m_mask = mask;
    if (folder)
        setShownFolder(*folder);
    read();
    if (maskChanges)
        Q_EMIT maskChanged(m_mask);
}

bool FileListModel::showsFolderRead() const
{
    return !m_readIdentity.isEmpty() && platform::folderIdentity(m_directory) == m_readIdentity;
}

bool FileListModel::isFolderRead(const QString &folder) const
{
    // A folder removed, or removed and made again, is not the one read,
    // whatever its name.
    if (!showsFolderRead())
        return false;
    if (folder.compare(m_directory, core::fileNameCase()) == 0)
        return true;
    // Another spelling of the folder shown (a link, "..", a trailing
    // separator) is the same folder: no read either.
    return platform::folderIdentity(core::resolvedAgainst(m_directory, folder, core::nativePathStyle(),
                                                                 pathProbes().driveCurrentFolder)) == m_readIdentity;
}

QString FileListModel::folderAfterChange(const QString &folder) const
{
    const QString entered = platform::enterableFolder(
        core::resolvedAgainst(m_directory, folder, core::nativePathStyle(), pathProbes().driveCurrentFolder));
    return entered.isEmpty() ? m_directory : entered;
}

core::PathProbes FileListModel::pathProbes() const
{
    const QHash<QChar, QString> drives = m_driveFolders;
    return platform::diskProbes(m_directory, [drives](QChar drive) {
        const QString shown = drives.value(drive.toUpper());
        return shown.isEmpty() ? platform::driveCurrentFolder(drive) : shown;
    });
}

core::SplitPath FileListModel::split(const QString &text) const
{
    return core::splitPath(text, core::nativePathStyle(), pathProbes());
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
    restoreShown();
    end(ReadEnd::Stopped);
}

void FileListModel::setShownFolder(const QString &folder)
{
    m_directory = folder;
    if (core::nativePathStyle() == core::PathStyle::Windows && folder.size() >= 2 && folder[1] == u':')
        m_driveFolders.insert(folder[0].toUpper(), folder);
}

void FileListModel::remember()
{
    if (!m_before)
        m_before = Shown{m_directory, m_mask, m_readIdentity};
}

void FileListModel::restoreShown()
{
    if (!m_before)
        return;
    const Shown before = *std::exchange(m_before, std::nullopt);
    const bool maskChanges = before.mask != m_mask;
    setShownFolder(before.directory);
    m_mask = before.mask;
    m_readIdentity = before.identity;
    if (maskChanges)
        Q_EMIT maskChanged(m_mask);
}

void FileListModel::read()
{
    m_readIdentity = platform::folderIdentity(m_directory);
    ++m_reads;
    const bool starts = !isReading() && !m_swapping;
    // A read under way is for a folder or mask no longer wanted.
    if (m_watcher) {
        m_watcher->future().cancel();
        delete std::exchange(m_watcher, nullptr);
    }
    m_watcher = new QFutureWatcher<platform::NameList>(this);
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
    connect(m_watcher, &QFutureWatcherBase::finished, this, &FileListModel::readEnded);
    m_watcher->setFuture(readNames(m_directory, core::splitMask(m_mask)));
    if (starts)
        Q_EMIT readStarted();
}

void FileListModel::readEnded()
{
    QFuture<platform::NameList> future = m_watcher->future();
    std::exchange(m_watcher, nullptr)->deleteLater();
    std::optional<platform::NameList> fresh;
    std::exception_ptr error;
    try {
        future.waitForFinished(); // it has; this raises the read's error
        if (future.resultCount() > 0)
            fresh = future.takeResult();
    } catch (...) {
        error = std::current_exception();
    }
    if (!fresh) {
        restoreShown();
        end(error ? ReadEnd::Failed : ReadEnd::Stopped, error);
        return;
    }
    m_before.reset();
    const std::size_t dropped = m_names.bytesHeld();
    // Whoever hears of the new names may start the next read (a file not
    // listed becomes the mask): the job goes on.
    m_swapping = true;
    beginResetModel();
    m_names = std::move(*fresh);
    endResetModel();
    m_swapping = false;
    if (dropped >= platform::BigBuffer)
        platform::giveBackFreedMemory();
    if (!isReading())
        end(ReadEnd::Whole);
}

void FileListModel::end(ReadEnd how, const std::exception_ptr &error)
{
    m_waitCursor.reset();
    m_before.reset();
    m_lastEnd = how;
    if (error)
        Q_EMIT readFailed(error);
    if (!isReading())
        Q_EMIT readFinished();
}

} // namespace tabulo::navigation
