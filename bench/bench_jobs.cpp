// SPDX-License-Identifier: GPL-3.0-or-later
// How long the window stops answering during its jobs: the longest time
// between two turns of its event loop from the click to the painted result,
// for a run with sizes and a save of its listing, through the real window
// offscreen. On the local disk with 1,000,000 files (warm, and cold where
// the page cache can be dropped), and with lookups made slow in the program
// (2 ms each, one after another, as a share over a slow link answers);
// then how soon Escape ends such a run. Goal: no freeze over 0.1 s.
#include "app/main.h"
#include "app/resultspane.h"
#include "navigation/filelist.h"

#include "benchutil.h"
#include "fakes.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

// The longest time between two turns of the event loop while work runs,
// and the whole time, in seconds.
struct Freeze
{
    double longest = 0;
    double whole = 0;
};

Freeze measure(const std::function<void()> &work)
{
    Freeze f;
    QElapsedTimer clock, sinceTurn;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        f.longest = std::max(f.longest, double(sinceTurn.nsecsElapsed()) / 1e9);
        sinceTurn.start();
    });
    QApplication::processEvents();
    turns.start();
    clock.start();
    sinceTurn.start();
    work();
    QApplication::processEvents();
    f.longest = std::max(f.longest, double(sinceTurn.nsecsElapsed()) / 1e9);
    f.whole = double(clock.nsecsElapsed()) / 1e9;
    return f;
}

void print(const char *what, const Freeze &f)
{
    std::printf("%-44s longest freeze %8.3f s of %8.3f s%s\n", what, f.longest, f.whole,
                f.longest <= 0.1 ? "" : "  (goal <= 0.1 s)");
}

struct Window
{
    FakeMessageBox box;
    FakeSaveDialog dialog;
    tabulo::TfrmMain main{tabulo::Services{&box, &dialog}};

    template<typename T>
    T *child(const char *name) { return main.findChild<T *>(QLatin1String(name)); }
    void show(const QString &dir)
    {
        main.show();
        child<tabulo::navigation::FileListBox>("flbFiles")->setDirectory(dir);
        bench::waitForRead(child<tabulo::navigation::FileListBox>("flbFiles"));
        child<QCheckBox>("chkSize")->setChecked(true);
        QApplication::processEvents();
    }
    Freeze run()
    {
        return measure([this] {
            child<QPushButton>("cmdGo")->click();
            bench::waitForJobs(main);
        });
    }
    Freeze save(const QString &target)
    {
        dialog.replies = {target};
        box.answers = {tabulo::MessageBox::Answer::Yes};
        return measure([this] {
            child<QPushButton>("cmdSave")->click();
            bench::waitForJobs(main);
        });
    }
};

// Lookups one after another, each taking perLookup.
tabulo::listing::EntryLookups slowLookups(std::chrono::microseconds perLookup)
{
    return [perLookup](const QString &) {
        return tabulo::listing::EntryBatch([perLookup](std::size_t count, const auto &, const auto &found) {
            for (std::size_t i = 0; i < count; ++i) {
                std::this_thread::sleep_for(perLookup);
                found(i, tabulo::platform::EntryInfo{tabulo::platform::EntryInfo::Type::File, 512});
            }
        });
    };
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir temp;
    bench::useOwnHome(temp);
    const QString saved = temp.filePath(QStringLiteral("saved.txt"));

    {
        const QString dir = bench::cachedFolder(QStringLiteral("tabulo-bench-files-1000000"), 1000000,
                                                bench::makeListingFiles);
        Window w;
        w.show(dir);
        print("1,000,000 files: run with sizes, warm", w.run());
        if (bench::dropPageCache())
            print("1,000,000 files: run with sizes, cold", w.run());
        else
            std::printf("1,000,000 files: cold run left out: %s\n", qPrintable(bench::whyNoDrop()));
        print("1,000,000 files: save of the listing", w.save(saved));
        QFile::remove(saved);
    }
    {
        const QString dir = bench::cachedFolder(QStringLiteral("tabulo-bench-files-2000"), 2000,
                                                bench::makeListingFiles);
        Window w;
        w.main.setEntryLookups(slowLookups(std::chrono::milliseconds(2)));
        w.show(dir);
        print("2,000 files, 2 ms a lookup: run with sizes", w.run());

        w.main.setEntryLookups(slowLookups(std::chrono::milliseconds(20)));
        w.child<QPushButton>("cmdGo")->click();
        QTest::qWait(500);
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(&w.main, Qt::Key_Escape);
        const bool stopped = !w.main.jobRunning();
        QApplication::processEvents();
        std::printf("%-44s %s after %8.3f s\n", "2,000 files, 20 ms a lookup: Escape",
                    stopped ? "stopped" : "NOT stopped", double(clock.nsecsElapsed()) / 1e9);
    }
    return 0;
}
