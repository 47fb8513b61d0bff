// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFutureWatcher>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tabulo::platform {

// What a look at the disk is about, for its thread to be shared out: the
// paths it looks at, and for a look that only its newest asking is wanted
// of (the file list's read, the watch's look), a key it shares with them.
struct Look
{
    explicit Look(const QString &path, const QString &sharedKey = {})
        : paths{path}
        , key(sharedKey)
    {
    }
    explicit Look(const QStringList &all, const QString &sharedKey = {})
        : paths(all)
        , key(sharedKey)
    {
    }

    QStringList paths;
    QString key;
};

// A key for the looks of one kind made for owner (the file list, a watch):
// a newer one replaces those still waiting.
inline QString lookKey(const char *kind, const void *owner)
{
    return QStringLiteral("%1 %2").arg(QLatin1String(kind)).arg(quintptr(owner), 0, 16);
}

// Runs read (a folder read, a probe) on a thread of Qt's global pool. A look
// stuck in the kernel on a disk that does not answer keeps its thread for
// good, so one disk gets a few threads at a time: a look past those waits
// for one of them, while looks at other disks start at once. A waiting look
// that a newer one of its key replaces, or that too many later ones push
// out, is never run: read is destroyed, and the promises it holds end
// cancelled, as a stopped look ends.
void readInBackground(const Look &look, std::function<void()> read);

// work() on a thread of that pool, its result handed to done on context's
// thread; nothing is handed on once context is gone. A look that was never
// run (see above) calls dropped instead, where given.
template<typename T>
void inBackground(QObject *context, const Look &look, std::function<T()> work, std::function<void(const T &)> done,
                  std::function<void()> dropped = {})
{
    auto promise = std::make_shared<QPromise<T>>();
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, done = std::move(done), dropped = std::move(dropped)] {
                         watcher->deleteLater();
                         const QFuture<T> future = watcher->future();
                         if (future.resultCount() > 0)
                             done(future.result());
                         else if (dropped)
                             dropped();
                     });
    promise->start();
    watcher->setFuture(promise->future());
    readInBackground(look, [promise, work = std::move(work)] {
        promise->addResult(work());
        promise->finish();
    });
}

} // namespace tabulo::platform
