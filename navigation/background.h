// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QThreadPool>

#include <functional>

namespace tabulo::navigation {

// Runs a folder read on a thread of Qt's global pool. A read stuck in the
// kernel on a disk that does not answer keeps its thread for good: the pool
// grows by one rather than let a new read wait behind it.
inline void readInBackground(std::function<void()> read)
{
    QThreadPool *const pool = QThreadPool::globalInstance();
    if (pool->activeThreadCount() >= pool->maxThreadCount())
        pool->setMaxThreadCount(pool->activeThreadCount() + 1);
    pool->start(std::move(read));
}

} // namespace tabulo::navigation
