// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/process.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

#include <functional>
#include <memory>

namespace tabulo::platform {

// Runs a look at the disk (a folder read, a probe) on a thread of Qt's
// global pool. A read stuck in the kernel on a disk that does not answer
// keeps its thread for good: the pool grows by one rather than let a new
// read wait behind it. A forked child has none of its parent's threads,
// which the global pool still counts as its own: it gets a pool of its own.
inline void readInBackground(std::function<void()> read)
{
    static const qint64 parent = QCoreApplication::applicationPid();
    static QThreadPool *child = nullptr;
    QThreadPool *pool = QThreadPool::globalInstance();
    if (QCoreApplication::applicationPid() != parent) {
        if (!child)
            child = new QThreadPool;
        pool = child;
    }
    // Without a descriptor for a new thread the look is made here, rather
    // than end the program.
    if (!threadCanStart()) {
        read();
        return;
    }
    if (pool->activeThreadCount() >= pool->maxThreadCount())
        pool->setMaxThreadCount(pool->activeThreadCount() + 1);
    pool->start(std::move(read));
}

// work() on a thread of that pool, its result handed to done on context's
// thread; nothing is handed on once context is gone.
template<typename T>
void inBackground(QObject *context, std::function<T()> work, std::function<void(const T &)> done)
{
    auto promise = std::make_shared<QPromise<T>>();
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        const QFuture<T> future = watcher->future();
        if (future.resultCount() > 0)
            done(future.result());
    });
    promise->start();
    watcher->setFuture(promise->future());
    readInBackground([promise, work = std::move(work)] {
        promise->addResult(work());
        promise->finish();
    });
}

} // namespace tabulo::platform
