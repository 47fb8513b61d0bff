// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main.h"

#include "app/jobs.h"
#include "app/resultspane.h"
#include "listing/resultsfile.h"
#include "platform/filesystem.h"
#include "texts/texts.h"

#include <QFutureWatcher>

#include <exception>
#include <memory>

namespace tabulo {

void TfrmMain::cmdSaveClick()
{
    if (jobRunning())
        return;
    const std::optional<QString> confirmed = m_services.saveDialog->run(this, m_saveFileName);
    if (!confirmed)
        return;
    // The confirmed name, with ".txt" added, is where the next save starts,
    // whatever happens below.
    m_saveFileName = listing::withTxt(*confirmed);
    const QString target = m_saveFileName;
    // Refused before the question, so that nothing is asked about a name
    // that will not be written.
    listing::checkFileName(target);

    if (platform::isExistingFile(target, platform::DanglingLinks::AreFiles)
        && m_services.messageBox->show(this, texts::replaceExistingFile(), texts::savingFileTitle(),
                                       MessageBox::Icon::Question,
                                       MessageBox::Buttons::YesNo)
            != MessageBox::Answer::Yes)
        return;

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
