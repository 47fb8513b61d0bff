// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main.h"

#include "app/dispatch.h"
#include "app/jobs.h"
#include "app/resultspane.h"
#include "listing/resultsfile.h"
#include "platform/filesystem.h"
#include "texts/texts.h"

#include <QFutureWatcher>

#include <exception>
#include <memory>

namespace tabulo {

template<typename T>
void TfrmMain::lookBeforeSave(std::function<T()> look, std::function<void(const T &)> then)
{
    auto error = std::make_shared<std::exception_ptr>();
    auto *watcher = new QFutureWatcher<T>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, error, then = std::move(then)] {
        watcher->deleteLater();
        jobEnded(watcher);
        if (*error) {
            showJobError(*error);
            return;
        }
        const T result = watcher->future().result();
        dispatch(this, *m_services.messageBox, [&] { then(result); });
    });
    // Nothing is written yet, so Escape may stop it: a look that never
    // answers is left to answer no one.
    jobBegan(watcher, [this, watcher] {
        watcher->disconnect(this);
        watcher->deleteLater();
        jobEnded(watcher);
    });
    watcher->setFuture(startWork<T>([look = std::move(look), error](QPromise<T> &promise) {
        try {
            promise.addResult(look());
        } catch (...) {
            *error = std::current_exception();
            promise.addResult(T());
        }
    }));
}

void TfrmMain::cmdSaveClick()
{
    if (jobRunning())
        return;
    // The dialog's start folder is looked for off this thread, as the
    // previous one may be on a disk that does not answer.
    lookBeforeSave<platform::SaveDialogSettings>(
        [initial = m_saveFileName] { return platform::saveDialogSettings(initial); },
        [this](const platform::SaveDialogSettings &settings) { saveFromDialog(settings); });
}

void TfrmMain::saveFromDialog(const platform::SaveDialogSettings &settings)
{
    const std::optional<QString> confirmed = m_services.saveDialog->run(this, settings);
    if (!confirmed)
        return;
    // The confirmed name, with ".txt" added, is where the next save starts,
    // whatever happens below.
    m_saveFileName = listing::withTxt(*confirmed);
    const QString target = m_saveFileName;
    // Refused before the question, so that nothing is asked about a name
    // that will not be written.
    listing::checkFileName(target);
    lookBeforeSave<bool>([target] { return platform::isExistingFile(target, platform::DanglingLinks::AreFiles); },
                         [this, target](const bool &exists) {
                             if (exists
                                 && m_services.messageBox->show(this, texts::replaceExistingFile(),
                                                                texts::savingFileTitle(), MessageBox::Icon::Question,
                                                                MessageBox::Buttons::YesNo)
                                     != MessageBox::Answer::Yes)
                                 return;
                             writeSave(target);
                         });
}

void TfrmMain::writeSave(const QString &target)
{
    // The write goes off the user-interface thread: a slow or remote disk
    // must not freeze the window. It cannot be stopped halfway, so Escape
    // leaves it be.
    auto error = std::make_shared<std::exception_ptr>();
    auto *watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, error] {
        watcher->deleteLater();
        jobEnded(watcher);
        showJobError(*error);
    });
    jobBegan(watcher, {});
    watcher->setFuture(startWork<void>([target, bytes = memRes->wholeText(), error](QPromise<void> &) {
        try {
            listing::writeResultsFile(target, bytes);
        } catch (...) {
            *error = std::current_exception();
        }
    }));
}

} // namespace tabulo
