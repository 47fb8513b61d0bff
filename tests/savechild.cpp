// SPDX-License-Identifier: GPL-3.0-or-later
// Saves a results pane through the main window in a process of its own, so
// that a test can start it under limits (a file-size limit) that the test
// itself must not run under. Usage: savechild TARGET LENGTH. Prints the
// texts of the boxes shown, joined by '|'.
#include "app/main.h"
#include "app/resultspane.h"
#include "platform/process.h"

#include "fakes.h"
#include "panetext.h"

#include <QApplication>
#include <QPushButton>
#include <QTextStream>

int main(int argc, char *argv[])
{
    // Set up as the program sets itself up.
    tabulo::platform::prepareProcess();
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 3)
        return 2;
    FakeMessageBox box;
    box.answers = {tabulo::MessageBox::Answer::Yes};
    FakeSaveDialog dialog;
    dialog.replies = {args[1]};
    tabulo::TfrmMain window(tabulo::Services{&box, &dialog});
    tabulo::testing::setText(*window.findChild<tabulo::ResultsPane *>(QStringLiteral("memRes")),
                             QByteArray(args[2].toInt(), 'n'));
    window.findChild<QPushButton *>(QStringLiteral("cmdSave"))->click();
    while (window.jobRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    QStringList texts;
    for (const auto &shown : box.shown)
        texts << shown.text;
    QTextStream(stdout) << texts.join(u'|');
    return 0;
}
