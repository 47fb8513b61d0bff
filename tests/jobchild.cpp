// SPDX-License-Identifier: GPL-3.0-or-later
// Presses «Готово» with sizes on FOLDER through the main window, its size
// lookups stuck for good as on a dead server, then closes the window once
// the run is under way. Usage: jobchild FOLDER. Prints "closed" once the
// window has gone; the process must then end at once, with status 0.
#include "app/jobs.h"
#include "app/main.h"
#include "navigation/filelist.h"

#include "fakes.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTextStream>

#include <chrono>
#include <thread>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 2)
        return 2;
    FakeMessageBox box;
    FakeSaveDialog dialog;
    tabulo::TfrmMain window(tabulo::Services{&box, &dialog});
    window.setEntryLookups([](const QString &) {
        return tabulo::listing::EntryBatch([](std::size_t, const auto &, const auto &) {
            for (;;)
                std::this_thread::sleep_for(std::chrono::hours(1));
        });
    });
    window.show();
    window.findChild<tabulo::navigation::FileListBox *>(QStringLiteral("flbFiles"))->setDirectory(args[1]);
    window.findChild<QCheckBox *>(QStringLiteral("chkSize"))->setChecked(true);
    window.findChild<QPushButton *>(QStringLiteral("cmdGo"))->click();
    if (!window.jobRunning())
        return 3;
    QObject::connect(&app, &QApplication::lastWindowClosed, [] { QTextStream(stdout) << "closed" << Qt::flush; });
    QMetaObject::invokeMethod(&window, &QWidget::close, Qt::QueuedConnection);
    return tabulo::afterEventLoop(app.exec());
}
