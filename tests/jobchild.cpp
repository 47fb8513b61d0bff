// SPDX-License-Identifier: GPL-3.0-or-later
// Presses «Готово» with sizes on FOLDER through the main window, its size
// lookups stuck for good as on a dead server, then closes the window once
// the run is under way. Usage: jobchild FOLDER. Prints "closed" once the
// window has gone; the process must then end at once, with status 0.
// jobchild FOLDER hold: the lookups take 2 ms each instead, and the window
// stays, for a look at a run under way. jobchild FOLDER read: no run, but a
// thread of Qt's global pool, where folders are read, stuck for good.
#include "app/jobs.h"
#include "app/main.h"
#include "navigation/filelist.h"

#include "fakes.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTextStream>
#include <QThreadPool>

#include <chrono>
#include <thread>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const QString mode = args.value(2);
    if (args.size() < 2 || args.size() > 3 || (args.size() == 3 && mode != u"hold" && mode != u"read"))
        return 2;
    const bool hold = mode == u"hold";
    FakeMessageBox box;
    FakeSaveDialog dialog;
    tabulo::TfrmMain window(tabulo::Services{&box, &dialog});
    window.setEntryLookups([hold](const QString &) {
        return tabulo::listing::EntryBatch([hold](std::size_t count, const auto &, const auto &found) {
            for (std::size_t i = 0; hold && i < count; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                found(i, tabulo::platform::EntryInfo{tabulo::platform::EntryInfo::Type::File, 1});
            }
            while (!hold)
                std::this_thread::sleep_for(std::chrono::hours(1));
        });
    });
    window.show();
    auto *list = window.findChild<tabulo::navigation::FileListBox *>(QStringLiteral("flbFiles"));
    list->setDirectory(args[1]);
    while (list->isReading())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (mode == u"read") {
        QThreadPool::globalInstance()->start([] {
            for (;;)
                std::this_thread::sleep_for(std::chrono::hours(1));
        });
    } else {
        window.findChild<QCheckBox *>(QStringLiteral("chkSize"))->setChecked(true);
        window.findChild<QPushButton *>(QStringLiteral("cmdGo"))->click();
        if (!window.jobRunning())
            return 3;
    }
    if (hold)
        return tabulo::afterEventLoop(app.exec());
    QObject::connect(&app, &QApplication::lastWindowClosed, [] { QTextStream(stdout) << "closed" << Qt::flush; });
    QMetaObject::invokeMethod(&window, &QWidget::close, Qt::QueuedConnection);
    return tabulo::afterEventLoop(app.exec());
}
