// SPDX-License-Identifier: GPL-3.0-or-later
// A run with sizes and its save, through the real main window offscreen,
// beside the shell commands that do the same:
//   the file list's read and the run from the click to the filled pane beside
//     find DIR -maxdepth 1 -type f ! -name '.*' -printf '%f  (%s)\n' | sort -f
//   in rounds that take turns: warm (the folder's metadata in memory) and
//   cold (the page cache dropped before the pipeline, the read and the run
//   alike, where the process may drop it), each beside the pipeline of the
//   same round
//   the save through «Сохранить» beside cp of the saved file and sync of the copy
//   the memory the run took at its peak (VmHWM) beside the listing's size
// and then the same runs with accessibility on (a screen reader's bus on a
// virtual X server), where xvfb-run, dbus-run-session and at-spi2-core are
// installed.
//
// Usage: bench_listing [COUNT...]   (default 100000 1000000)
// The folders are made once, under the temporary folder, and kept for later
// runs. TABULO_BENCH_ROUNDS sets the rounds of each kind (default 3).

#include "app/main.h"
#include "app/resultspane.h"
#include "navigation/filelist.h"
#include "platform/heap.h"

#include "benchutil.h"
#include "benchwindow.h"
#include "fakes.h"
#include "panetext.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double seconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

// Gives free heap memory back and sets VmHWM back to the present VmRSS, so
// that VmHWM then shows the peak of what comes next.
void resetPeak()
{
    ::malloc_trim(0);
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (!refs.open(QIODevice::WriteOnly) || refs.write("5") != 1)
        std::fprintf(stderr, "cannot reset the peak memory; the figures include earlier peaks\n");
}

double timedAfterSync(const std::function<void()> &work)
{
    ::sync(); // no earlier writes in the way
    QElapsedTimer t;
    t.start();
    work();
    return seconds(t);
}

struct Window : bench::MainWindow
{
    // From the click to the filled, painted pane.
    double run()
    {
        main.findChild<QCheckBox *>(QStringLiteral("chkSize"))->setChecked(true);
        QElapsedTimer t;
        t.start();
        main.findChild<QPushButton *>(QStringLiteral("cmdGo"))->click();
        bench::waitForJobs(main);
        QApplication::processEvents();
        return seconds(t);
    }
    // From pointing the list at the folder to the painted list.
    double read(const QString &dir, const QString &away, bool cold)
    {
        list->setDirectory(away);
        bench::waitForRead(list);
        QApplication::processEvents();
        if (cold)
            bench::dropPageCache();
        QElapsedTimer t;
        t.start();
        list->setDirectory(dir);
        bench::waitForRead(list);
        QApplication::processEvents();
        return seconds(t);
    }
    // The pane's lines inserted again as one batch, painted.
    double insert()
    {
        const QByteArray lines = pane->wholeText();
        pane->clearTextAndUndo();
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        tabulo::testing::putLines(*pane, lines);
        QApplication::processEvents();
        const double s = seconds(t);
        if (pane->wholeText() != lines)
            std::fprintf(stderr, "the insert changed the lines\n");
        return s;
    }
    bool listed(int count) const
    {
        return int(list->names().size()) == count && pane->lines() == count + 1 && box.shown.isEmpty();
    }
};

// Rounds of one kind: the pipeline, the read and the run.
struct Rounds
{
    std::vector<double> shell, read, run, readRatio, runRatio;

    void add(double s, double r, double n)
    {
        shell.push_back(s);
        read.push_back(r);
        run.push_back(n);
        readRatio.push_back(r / s);
        runRatio.push_back(n / s);
    }
    void print(const char *kind, double readGoal, double runGoal) const
    {
        const auto range = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return QStringLiteral("%1-%2").arg(v.front(), 0, 'f', 2).arg(v.back(), 0, 'f', 2);
        };
        std::printf("  %s, medians of %zu rounds:\n", kind, shell.size());
        std::printf("    pipeline            %8.3f s\n", bench::median(shell));
        std::printf("    file list's read    %8.3f s  %5.2f x pipeline (rounds %s; goal: at most %.2f)\n",
                    bench::median(read), bench::median(readRatio), qPrintable(range(readRatio)), readGoal);
        std::printf("    run, click to pane  %8.3f s  %5.2f x pipeline (rounds %s; goal: at most %.2f)\n",
                    bench::median(run), bench::median(runRatio), qPrintable(range(runRatio)), runGoal);
    }
};

// The runs again, on a virtual X server with a screen reader's bus, in a
// process of its own; gives its lines of figures, or why there are none.
QString accessibleRuns(const QString &dir, int count, double warmPipeline, double coldPipeline)
{
    return bench::runAccessible({QStringLiteral("--accessible"), dir, QString::number(count),
                                 QString::number(warmPipeline), QString::number(coldPipeline)});
}

// The child of accessibleRuns: a warm run and, where it can be had, a cold
// one.
int accessibleMain(const QString &dir, int count, double warmPipeline, double coldPipeline)
{
    Window w;
    w.main.show();
    w.list->setDirectory(dir);
    bench::waitForRead(w.list);
    if (!bench::waitForAccessibility()) {
        std::printf("not run: accessibility did not come on\n");
        return 0;
    }
    // A screen reader has asked for the pane before the run.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w.pane);
    if (!iface || !iface->textInterface()) {
        std::printf("not run: the pane offers no accessible text\n");
        return 0;
    }
    const auto check = [&] {
        if (w.listed(count) && iface->textInterface()->characterCount()
                == w.pane->SendScintilla(QsciScintillaBase::SCI_GETLENGTH))
            return true;
        std::printf("failed: listed %zu files, %d lines\n", w.list->names().size(), w.pane->lines() - 1);
        return false;
    };
    const double warm = w.run();
    if (!check())
        return 0;
    const double insert = w.insert();
    std::printf("warm: run %.3f s, %.2f x pipeline (goal: at most 0.5); the insert alone %.3f s\n", warm,
                warm / warmPipeline, insert);
    if (coldPipeline > 0) {
        w.pane->clearTextAndUndo();
        bench::dropPageCache();
        const double cold = w.run();
        if (!check())
            return 0;
        std::printf("cold: run %.3f s, %.2f x the cold pipeline (goal: at most 0.3)\n", cold, cold / coldPipeline);
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 6 && qstrcmp(argv[1], "--accessible") == 0) {
        QApplication app(argc, argv);
        return accessibleMain(QString::fromLocal8Bit(argv[2]), atoi(argv[3]), atof(argv[4]), atof(argv[5]));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts << QString::fromLocal8Bit(argv[i]).toInt();
    if (counts.isEmpty())
        counts = {100000, 1000000};
    const int asked = qEnvironmentVariableIntValue("TABULO_BENCH_ROUNDS");
    const int rounds = asked > 0 ? asked : 3;
    const QString whyNotCold = bench::dropPageCache() ? QString() : bench::whyNoDrop();
    if (!whyNotCold.isEmpty())
        std::printf("cold rounds not run: %s\n", qPrintable(whyNotCold));

    long programPeak = 0; // KiB; VmHWM starts again at each run
    for (const int count : counts) {
        const QString dir = bench::cachedFolder(QStringLiteral("tabulo-bench-files-%1").arg(count), count,
                                                bench::makeListingFiles);
        QTemporaryDir empty, out;
        Window w;
        w.main.show();
        w.list->setDirectory(empty.path());
        bench::waitForRead(w.list);
        QApplication::processEvents();

        // The first warm round finds the folder warm too.
        bench::findSortPipeline(dir, count);
        Rounds warm, cold;
        for (int round = 0; round < rounds; ++round) {
            for (const bool isCold : {false, true}) {
                if (isCold && !whyNotCold.isEmpty())
                    continue;
                if (isCold)
                    bench::dropPageCache();
                const double shell = bench::findSortPipeline(dir, count);
                const double read = w.read(dir, empty.path(), isCold);
                w.pane->clearTextAndUndo();
                QApplication::processEvents();
                if (isCold)
                    bench::dropPageCache();
                const double run = w.run();
                if (!w.listed(count))
                    std::fprintf(stderr, "listed %zu files, %d lines\n", w.list->names().size(), w.pane->lines() - 1);
                (isCold ? cold : warm).add(shell, read, run);
            }
        }

        // The memory of one more warm run, from a pane emptied and given back.
        w.pane->clearTextAndUndo();
        tabulo::platform::giveBackFreedMemory();
        QApplication::processEvents();
        programPeak = std::max(programPeak, bench::statusKiB("VmHWM"));
        resetPeak();
        const long before = bench::statusKiB("VmRSS");
        w.run();
        const long peak = bench::statusKiB("VmHWM");
        const long runPeak = peak - before;
        const double listing = double(w.pane->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));

        const double insert = w.insert();
        const QString saved = out.filePath(QStringLiteral("saved.txt"));
        const QString copy = out.filePath(QStringLiteral("copy.txt"));
        // Taken in turns, so that both meet the disk in the same state.
        std::vector<double> saves, copies;
        for (int i = 0; i < 5; ++i) {
            saves.push_back(timedAfterSync([&] {
                w.dialog.replies = {saved};
                w.box.answers = {tabulo::MessageBox::Answer::Yes};
                w.main.findChild<QPushButton *>(QStringLiteral("cmdSave"))->click();
                bench::waitForJobs(w.main);
            }));
            copies.push_back(timedAfterSync([&] {
                if (QProcess::execute(QStringLiteral("cp"), {saved, copy}) != 0
                    || QProcess::execute(QStringLiteral("sync"), {copy}) != 0)
                    std::fprintf(stderr, "cp or sync failed\n");
            }));
        }
        if (QFileInfo(saved).size() != qint64(listing)
            || (!w.box.shown.isEmpty() && w.box.shown.last().icon == tabulo::MessageBox::Icon::Error))
            std::fprintf(stderr, "the save failed\n");
        const double save = bench::median(saves);
        const double cpSync = bench::median(copies);

        std::printf("%d files, listing %.1f MiB (%.0f bytes)\n", count, listing / 1048576.0, listing);
        warm.print("warm", 0.15, 0.45);
        if (!cold.shell.empty())
            cold.print("cold", 0.2, 0.3);
        std::printf("  the insert alone    %8.3f s  (the lines into the pane, painted)\n", insert);
        std::printf("  save «Сохранить»    %8.3f s  %5.2f x cp + sync  (goal: at most 1.2)\n", save, save / cpSync);
        std::printf("  cp + sync           %8.3f s\n", cpSync);
        std::printf("  program's peak      %8.1f MiB %4.2f x listing (VmHWM, the file list's %d names included;"
                    " goal: at most 3.5)\n",
                    bench::mib(double(peak)), double(peak) * 1024.0 / listing, count);
        std::printf("  run's own peak      %8.1f MiB %4.2f x listing    (goal: at most 1.5)\n",
                    bench::mib(double(runPeak)), double(runPeak) * 1024.0 / listing);
        std::printf("  with accessibility on:\n    %s\n",
                    qPrintable(accessibleRuns(dir, count, bench::median(warm.shell),
                                              cold.shell.empty() ? 0.0 : bench::median(cold.shell))
                                   .replace(u'\n', QStringLiteral("\n    "))));
        std::fflush(stdout);
    }
    programPeak = std::max(programPeak, bench::statusKiB("VmHWM"));
    std::printf("program's peak memory over all runs (VmHWM) %.1f MiB\n", bench::mib(double(programPeak)));
    return 0;
}
