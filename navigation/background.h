// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QThreadPool>

#include <functional>

namespace tabulo::navigation {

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
    if (pool->activeThreadCount() >= pool->maxThreadCount())
        pool->setMaxThreadCount(pool->activeThreadCount() + 1);
    pool->start(std::move(read));
}

} // namespace tabulo::navigation
