// SPDX-License-Identifier: GPL-3.0-or-later
// The file list's read and a run with sizes on a slow disk: tests/slowfs, a
// FUSE view of a folder of COUNT files that answers each lookup after a
// delay, with the folder's entries typed and untyped, beside
//   find DIR -maxdepth 1 -type f ! -name '.*' -printf '%f  (%s)\n' | sort -f
// on the same mount; then a save of the run's listing onto a slow disk
// that takes writes. The same on sshfs over loopback, through an sshd of
// its own (bench/loopback_sshd), where sshd and sshfs are installed.
// Through the real main window offscreen; besides the times, the longest
// the window's event loop went without turning (a 10 ms timer's longest
// gap), which is how long the window stood frozen.
//
// Usage: bench_slowdisk [COUNT...]   (default 20000 100000)
// TABULO_BENCH_DELAY_MS sets the delay per lookup (default 2). It mounts in
// a mount namespace of its own (root, or a user namespace), as the tests do.
// TABULO_BENCH_ROUNDS=sshfs (or slowfs) runs only those rounds;
// TABULO_BENCH_PIPELINE=0 leaves the pipeline out (and so the ratios).
// On the slow disk it also counts the kernel's requests to the server
// (LOOKUP, GETATTR) during the read and the run.

#include "app/main.h"
#include "app/resultspane.h"
#include "navigation/filelist.h"

#include "benchutil.h"
#include "benchwindow.h"
#include "fakes.h"
#include "slowfs.h"
#include "sshfs.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

double seconds(qint64 ns)
{
    return double(ns) / 1e9;
}

struct Timed
{
    double seconds = 0;
    double longestGap = 0; // of the event loop
};

// Starts work from the event loop and turns it until done() holds: a job
// that runs off the window's thread is timed to its end alike.
Timed timed(const std::function<void()> &work, const std::function<bool()> &done)
{
    QElapsedTimer t, sinceTick;
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.nsecsElapsed());
        sinceTick.start();
    });
    bool started = false;
    QTimer::singleShot(0, [&] {
        t.start();
        sinceTick.start();
        tick.start();
        work();
        started = true;
    });
    while (!started || !done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 total = t.nsecsElapsed();
    longest = std::max(longest, sinceTick.nsecsElapsed());
    return {seconds(total), seconds(longest)};
}

struct Window : bench::MainWindow
{
    Timed read(const QString &dir, const QString &away, int count)
    {
        timed([&] { list->setDirectory(away); }, [&] { return list->directory() == away && list->names().empty(); });
        return timed([&] { list->setDirectory(dir); },
                     [&] { return list->directory() == dir && int(list->names().size()) == count; });
    }
    Timed run(int count)
    {
        pane->clearTextAndUndo();
        main.findChild<QCheckBox *>(QStringLiteral("chkSize"))->setChecked(true);
        QApplication::processEvents();
        return timed([&] { main.findChild<QPushButton *>(QStringLiteral("cmdGo"))->click(); },
                     [&] { return pane->lines() == count + 1 || !box.shown.isEmpty(); });
    }
    Timed save(const QString &target)
    {
        dialog.replies = {target};
        return timed([&] { main.findChild<QPushButton *>(QStringLiteral("cmdSave"))->click(); },
                     [&] { return !main.jobRunning(); });
    }
};

using Requests = SlowFs::Requests;

struct Round
{
    double shell = 0; // 0: not run
    Timed read, run, save;
    qint64 savedBytes = 0;
    Requests readRequests, runRequests;
};

Requests since(const Requests &before, const Requests &now)
{
    if (before.lookups < 0 || now.lookups < 0)
        return {};
    return {now.lookups - before.lookups, now.getattrs - before.getattrs};
}

// The pipeline on shellDir, then through the window the read of dir, a run
// with sizes and a save to saveTo; requests, where given, counts the
// server's requests for dir.
Round measure(const QString &shellDir, const QString &dir, const QString &saveTo, int count,
              const std::function<Requests()> &requests = {})
{
    Round r;
    if (qEnvironmentVariable("TABULO_BENCH_PIPELINE") != u"0")
        r.shell = bench::findSortPipeline(shellDir, count);
    QTemporaryDir empty;
    Window w;
    w.main.show();
    const auto counted = [&](Requests &into, const std::function<Timed()> &step) {
        const Requests before = requests ? requests() : Requests{};
        const Timed t = step();
        if (requests)
            into = since(before, requests());
        return t;
    };
    r.read = counted(r.readRequests, [&] { return w.read(dir, empty.path(), count); });
    r.run = counted(r.runRequests, [&] { return w.run(count); });
    r.save = w.save(saveTo);
    r.savedBytes = QFileInfo(saveTo).size();
    if (!w.box.shown.isEmpty())
        std::fprintf(stderr, "error box: %s\n", qPrintable(w.box.shown.first().text));
    return r;
}

void print(const Round &r, bool goal)
{
    const char *note = goal ? " (goal: at most 0.1)" : "";
    const auto step = [&](const char *what, const Timed &t, const Requests &asked) {
        std::printf("  %-23s %8.3f s", what, t.seconds);
        if (r.shell > 0)
            std::printf("  %5.2f x the pipeline%s", t.seconds / r.shell, note);
        std::printf("; frozen up to %.3f s", t.longestGap);
        if (asked.lookups >= 0)
            std::printf("; %ld LOOKUP, %ld GETATTR", asked.lookups, asked.getattrs);
        std::printf("\n");
    };
    if (r.shell > 0)
        std::printf("  find | sort             %8.3f s\n", r.shell);
    step("file list's read", r.read, r.readRequests);
    step("then a run with sizes", r.run, r.runRequests);
    std::printf("  then a save, %9lld bytes %8.3f s; frozen up to %.3f s\n", r.savedBytes, r.save.seconds,
                r.save.longestGap);
    std::printf("  (goal: frozen at most 0.1 s)\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    const QByteArray only = qgetenv("TABULO_BENCH_ROUNDS");
    const bool slowfsRounds = only.isEmpty() || only == "slowfs";
    const bool sshfsRounds = only.isEmpty() || only == "sshfs";
    // Outside the user namespace, so that it is the user's own sshd.
    std::optional<bench::LoopbackSshd> sshd;
    if (sshfsRounds)
        sshd.emplace();
    // Before Qt starts a thread: a user namespace takes a process of one.
    const QString whyNoMounts = ownMountNamespace();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!whyNoMounts.isEmpty()) {
        std::printf("not run: %s\n", qPrintable(whyNoMounts));
        return 0;
    }
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts << QString::fromLocal8Bit(argv[i]).toInt();
    if (counts.isEmpty())
        counts = {20000, 100000};
    const int delay = qEnvironmentVariableIsSet("TABULO_BENCH_DELAY_MS")
        ? qEnvironmentVariableIntValue("TABULO_BENCH_DELAY_MS")
        : 2;

    if (slowfsRounds)
        std::printf("slow disk: %d ms per lookup\n", delay);
    for (const int count : counts) {
        const QString source = bench::cachedFolder(QStringLiteral("tabulo-bench-files-%1").arg(count), count,
                                                   bench::makeListingFiles);
        for (const bool types : {true, false}) {
            if (!slowfsRounds)
                break;
            // Names are kept once the kernel has seen them, as a client of
            // a share keeps them; attributes never: each is asked again.
            QStringList options{QStringLiteral("--lookup-delay-ms"), QString::number(delay),
                                QStringLiteral("--entry-timeout"), QStringLiteral("3600")};
            if (!types)
                options << QStringLiteral("--no-types");
            // Each on a mount of its own, to which the folder is new.
            SlowFs forShell, forTabulo, forSave;
            const QStringList writable{QStringLiteral("--lookup-delay-ms"), QString::number(delay),
                                       QStringLiteral("--writable")};
            if (!forShell.start(options, source) || !forTabulo.start(options, source) || !forSave.start(writable)) {
                std::printf("not run: %s%s%s\n", qPrintable(forShell.whyNot()), qPrintable(forTabulo.whyNot()),
                            qPrintable(forSave.whyNot()));
                break;
            }
            const Round r = measure(forShell.path(), forTabulo.path(), forSave.file(QStringLiteral("listing.txt")), count,
                                    [&] { return forTabulo.requests(); });
            std::printf("%d files, entries %s\n", count, types ? "typed" : "untyped (DT_UNKNOWN)");
            print(r, !types);
        }
        if (!sshd)
            continue;
        if (!sshd->whyNot().isEmpty()) {
            std::printf("%d files on sshfs: not run: %s\n", count, qPrintable(sshd->whyNot()));
            continue;
        }
        // Each on a mount of its own, as for the slow disk; the save goes
        // through sshfs too, to a folder of its own.
        QTemporaryDir saveDir;
        bench::SshfsMount forShell, forTabulo, forSave;
        if (!forShell.start(*sshd, source) || !forTabulo.start(*sshd, source) || !forSave.start(*sshd, saveDir.path())) {
            std::printf("%d files on sshfs: not run: %s%s%s\n", count, qPrintable(forShell.whyNot()),
                        qPrintable(forTabulo.whyNot()), qPrintable(forSave.whyNot()));
            continue;
        }
        const Round r = measure(forShell.path(), forTabulo.path(), forSave.file(QStringLiteral("listing.txt")), count);
        std::printf("%d files on sshfs over loopback\n", count);
        print(r, false);
    }
    return 0;
}
