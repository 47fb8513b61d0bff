// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/resultspane.h"
#include "listing/listing.h"
#include "listing/sizes.h"
#include "platform/namelist.h"
#include "platform/waitcursor.h"

#include <QFutureWatcher>
#include <QObject>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

namespace tabulo {

// One press of «Готово» off the user-interface thread: the sizes are looked
// up and the lines made by a worker, which has names and everything else of
// its own; the lines go into the pane's new text as they come, and the pane
// shows them once the run is over, whole, stopped or at a failed lookup.
class RunJob : public QObject
{
    Q_OBJECT

public:
    // What the worker hands over, in order: the room for the lines, pieces
    // of lines. Shared, so that the bytes can be moved out and the future's
    // store keeps no copy of the listing.
    struct Output
    {
        qsizetype reserve = -1;
        QByteArray lines;
    };

    // lookups empty: the system's (platform::EntryLookup).
    RunJob(ResultsPane &pane, bool clear, platform::NameList names, const listing::Options &options,
           const QString &dir, const listing::EntryLookups &lookups, QObject *parent = nullptr);
    ~RunJob() override;

    // The worker is left to itself, its further lines unseen: the pane
    // shows those come by now, and no error.
    void stop();

Q_SIGNALS:
    void progress(qint64 done, qint64 total);
    // The run is over; error, when set, is for the error box (the lines
    // before a failed lookup are in the pane by then).
    void finished(std::exception_ptr error);

private:
    void take(int begin, int end);
    void workerDone();
    void end(std::exception_ptr error, bool showLines);

    // What the worker and the window share besides the future: how it
    // ended, and how many pieces the window has taken, so that the worker
    // keeps only a few ahead of it instead of the whole listing.
    struct Outcome
    {
        std::exception_ptr error;
        std::mutex mutex;
        std::condition_variable taken;
        int takenCount = 0;
    };
    std::shared_ptr<Outcome> m_outcome = std::make_shared<Outcome>();
    std::optional<ResultsPane::Appender> m_appender;
    // A long run shows the wait cursor, as a long folder read does; gone
    // with the run, before any error box.
    std::optional<platform::WaitCursor> m_wait;
    QFutureWatcher<std::shared_ptr<Output>> m_watcher;
    int m_taken = 0;
    bool m_over = false;
};

} // namespace tabulo
