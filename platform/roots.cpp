// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/roots_p.h"

#include "platform/background.h"

#include <QFileInfo>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace tabulo::platform {

bool answersAsFolder(const QString &path, std::chrono::milliseconds wait)
{
    struct Answer
    {
        std::mutex lock;
        std::condition_variable came;
        bool done = false;
        bool folder = false;
    };
    const auto answer = std::make_shared<Answer>();
    readInBackground(Look(path), [answer, path] {
        const bool folder = QFileInfo(path).isDir();
        {
            const std::lock_guard<std::mutex> hold(answer->lock);
            answer->folder = folder;
            answer->done = true;
        }
        answer->came.notify_all();
    });
    std::unique_lock<std::mutex> hold(answer->lock);
    return !answer->came.wait_for(hold, wait, [&] { return answer->done; }) || answer->folder;
}

} // namespace tabulo::platform
