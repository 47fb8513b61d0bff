// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/runjob.h"

#include "app/jobs.h"
#include "core/error.h"
#include "platform/entrylookup.h"

#include <chrono>
#include <climits>

namespace tabulo {

namespace {

using Piece = std::shared_ptr<RunJob::Output>;

// The most pieces handed over and not yet taken by the window.
constexpr int PiecesAhead = 4;

template<typename Outcome>
class PromiseSink final : public listing::LineSink
{
public:
    PromiseSink(QPromise<Piece> &promise, Outcome &outcome)
        : m_promise(promise)
        , m_outcome(outcome)
    {
    }
    void reserve(qsizetype bytes) override
    {
        auto out = std::make_shared<RunJob::Output>();
        out->reserve = bytes;
        m_promise.addResult(std::move(out));
    }
    void add(QByteArrayView piece) override
    {
        if (piece.isEmpty())
            return;
        auto out = std::make_shared<RunJob::Output>();
        out->lines = piece.toByteArray();
        m_promise.addResult(std::move(out));
        ++m_given;
        // Stopped, the window takes no more: the wait ends with the stop.
        std::unique_lock lock(m_outcome.mutex);
        while (m_given - m_outcome.takenCount > PiecesAhead && !m_promise.isCanceled())
            m_outcome.taken.wait_for(lock, std::chrono::milliseconds(50));
    }

private:
    QPromise<Piece> &m_promise;
    Outcome &m_outcome;
    int m_given = 0; // reserve counts as taken at once
};

class PromiseProgress final : public listing::Progress
{
public:
    explicit PromiseProgress(QPromise<Piece> &promise)
        : m_promise(promise)
    {
    }
    bool reached(std::size_t done, std::size_t total) override
    {
        // The future counts in ints.
        const double scale = total > std::size_t(INT_MAX) ? double(INT_MAX) / double(total) : 1.0;
        if (!m_ranged) {
            m_promise.setProgressRange(0, int(double(total) * scale));
            m_ranged = true;
        }
        m_promise.setProgressValue(int(double(done) * scale));
        return !m_promise.isCanceled();
    }

private:
    QPromise<Piece> &m_promise;
    bool m_ranged = false;
};

// Many sizes at once, in flight together: a cold disk answers them in
// parallel. The folder stays open as long as the batch is kept.
listing::EntryBatch systemLookups(const QString &dir)
{
    const auto lookup = std::make_shared<platform::EntryLookup>(dir);
    return [lookup](std::size_t count, const std::function<const char *(std::size_t)> &name,
                    const std::function<void(std::size_t, const platform::EntryInfo &)> &found) {
        lookup->lookUp(count, name, found);
    };
}

// The entry lookups of dir, made at the first call and kept. The sizes the
// batch leaves out are asked of the folder opened anew: the batch's own
// lookups (for the system's, a ring and its answers, 1.4 MiB) go with it.
listing::EntryBatch openedWhenAsked(listing::EntryLookups make, const QString &dir)
{
    auto opened = std::make_shared<listing::EntryBatch>();
    return [make = std::move(make), dir, opened](std::size_t count,
                                                 const std::function<const char *(std::size_t)> &name,
                                                 const std::function<void(std::size_t, const platform::EntryInfo &)> &found) {
        if (!*opened)
            *opened = make(dir);
        (*opened)(count, name, found);
    };
}

} // namespace

RunJob::RunJob(ResultsPane &pane, bool clear, platform::NameList names, const listing::Options &options,
               const QString &dir, const listing::EntryLookups &lookups, QObject *parent)
    : QObject(parent)
{
    m_wait.emplace(names.size());
    m_appender.emplace(pane, clear);
    connect(&m_watcher, &QFutureWatcherBase::resultsReadyAt, this, &RunJob::take);
    connect(&m_watcher, &QFutureWatcherBase::finished, this, &RunJob::workerDone);
    connect(&m_watcher, &QFutureWatcherBase::progressValueChanged, this, [this](int value) {
        emit progress(value, m_watcher.progressMaximum());
    });
    m_watcher.setFuture(startWork<Piece>([names = std::move(names), options, dir, lookups,
                                          outcome = m_outcome](QPromise<Piece> &promise) {
        try {
            PromiseSink<Outcome> sink(promise, *outcome);
            PromiseProgress progress(promise);
            listing::SizeBatch batch;
            listing::SizeLookup lookup;
            if (options.addSize) {
                const listing::EntryLookups make = lookups ? lookups : listing::EntryLookups(systemLookups);
                // Opening the folder may wait on its server too.
                batch = listing::sizeBatch(make(dir));
                lookup = listing::sizeLookup(openedWhenAsked(make, dir), dir);
            }
            listing::composeListing(names, options, std::move(batch), lookup, sink, &progress);
        } catch (...) {
            outcome->error = std::current_exception();
        }
    }));
}

RunJob::~RunJob()
{
    m_watcher.disconnect(this);
    m_watcher.cancel();
    m_outcome->taken.notify_all();
}

void RunJob::take(int begin, int end)
{
    if (m_over)
        return;
    try {
        for (int i = std::max(begin, m_taken); i < end; ++i) {
            const Piece out = m_watcher.resultAt(i);
            if (out->reserve >= 0) {
                m_appender->reserve(out->reserve);
            } else {
                m_appender->add(std::exchange(out->lines, {}));
                const std::lock_guard lock(m_outcome->mutex);
                ++m_outcome->takenCount;
                m_outcome->taken.notify_one();
            }
            m_taken = i + 1;
        }
    } catch (...) {
        // The pane's new text cannot be had: the pane stays as it was.
        m_watcher.cancel();
        m_outcome->taken.notify_all();
        this->end(std::current_exception(), false);
    }
}

void RunJob::workerDone()
{
    if (m_over)
        return;
    take(m_taken, m_watcher.future().resultCount());
    if (m_over)
        return;
    const std::exception_ptr error = m_outcome->error;
    bool lookupFailed = false;
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const core::Error &) {
            lookupFailed = true;
        } catch (...) {
        }
    }
    // Where memory ran out the pane stays as it was; a failed lookup shows
    // the lines before it.
    end(error, !error || lookupFailed);
}

void RunJob::stop()
{
    if (m_over)
        return;
    m_watcher.disconnect(this);
    m_watcher.cancel();
    m_outcome->taken.notify_all();
    end(nullptr, true);
}

void RunJob::end(std::exception_ptr error, bool showLines)
{
    m_over = true;
    if (showLines) {
        try {
            m_appender->finish();
        } catch (...) {
            error = std::current_exception();
        }
    }
    m_appender.reset();
    m_wait.reset();
    emit finished(error);
}

} // namespace tabulo
