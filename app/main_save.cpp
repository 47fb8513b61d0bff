#include "app/main.h"

#include "app/resultspane.h"
#include "listing/resultsfile.h"
#include "platform/filesystem.h"
#include "texts/texts.h"

namespace tabulo {

void TfrmMain::cmdSaveClick()
{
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

    listing::writeResultsFile(target, memRes->wholeText());
}

} // namespace tabulo
