// SPDX-License-Identifier: GPL-3.0-or-later
// Runs «Готово» through the main window in a process of its own under an
// address-space limit, so that a test can make it run out of memory without
// running out itself. Usage: runchild FOLDER HEADROOM CLEAR: the limit is
// HEADROOM bytes above what the process takes just before the click; CLEAR
// is 1 or 0 for «Очищать результаты». Prints the texts of the boxes shown,
// joined by '|', then '|' and what the pane holds: "kept" (its text from
// before), "listing" (that text's lines, or those alone), or "other".
#include "app/main.h"
#include "app/resultspane.h"
#include "navigation/filelist.h"
#include "platform/heap.h"
#include "platform/process.h"

#include "fakes.h"
#include "panetext.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTextStream>

#include <sys/resource.h>

static rlim_t addressSpace()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return rlim_t(statm.readAll().split(' ').value(0).toULongLong()) * rlim_t(::sysconf(_SC_PAGESIZE));
}

int main(int argc, char *argv[])
{
    tabulo::platform::prepareProcess();
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 4)
        return 2;
    FakeMessageBox box;
    FakeSaveDialog dialog;
    tabulo::TfrmMain window(tabulo::Services{&box, &dialog});
    auto *list = window.findChild<tabulo::navigation::FileListBox *>(QStringLiteral("flbFiles"));
    list->setDirectory(args[1]);
    while (list->isReading())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    window.findChild<QCheckBox *>(QStringLiteral("chkClear"))->setChecked(args[3] == QLatin1String("1"));
    auto *pane = window.findChild<tabulo::ResultsPane *>(QStringLiteral("memRes"));
    const QByteArray before("typed before\r\n");
    tabulo::testing::setText(*pane, before);
    auto *go = window.findChild<QPushButton *>(QStringLiteral("cmdGo"));
    QApplication::processEvents();
    // What the heap holds free would otherwise be spare room too.
    tabulo::platform::giveBackFreedMemory();

    rlimit limit{addressSpace() + args[2].toULongLong(), RLIM_INFINITY};
    ::setrlimit(RLIMIT_AS, &limit);
    go->click();
    while (window.jobRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    limit.rlim_cur = RLIM_INFINITY;
    ::setrlimit(RLIMIT_AS, &limit);

    // The whole listing, made only now, so that its memory is not spare
    // room for the run.
    QByteArray listing;
    const QStringList names = QDir(args[1]).entryList(QDir::Files, QDir::Name);
    for (const QString &name : names)
        listing += QFile::encodeName(name) + "\r\n";
    const QByteArray now = pane->wholeText();
    QStringList texts;
    for (const auto &shown : box.shown)
        texts << shown.text;
    texts << (now == before                                                         ? "kept"
              : now == (args[3] == QLatin1String("1") ? listing : before + listing) ? "listing"
                                                                                    : "other");
    QTextStream(stdout) << texts.join(u'|');
    return 0;
}
