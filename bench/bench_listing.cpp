// A run with sizes and its save, through the real main window offscreen,
// beside the shell commands that do the same:
//   the file list's read and the run from the click to the filled pane beside
//     find DIR -maxdepth 1 -type f ! -name '.*' -printf '%f  (%s)\n' | sort -f
//   the save through «Сохранить» beside cp of the saved file and sync of the copy
//   the memory the run took at its peak (VmHWM) beside the listing's size
// and then the same run with accessibility on (a screen reader's bus on a
// virtual X server), where xvfb-run, dbus-run-session and at-spi2-core are
// installed.
//
// Usage: bench_listing [COUNT...]   (default 100000 1000000)

#include "app/main.h"
#include "app/resultspane.h"
#include "navigation/filelist.h"

#include "benchutil.h"
#include "fakes.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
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

double pipeline(const QString &dir, int expectedLines)
{
    QProcess shell;
    QElapsedTimer t;
    t.start();
    shell.start(QStringLiteral("bash"),
                {QStringLiteral("-c"),
                 QStringLiteral("find \"$1\" -maxdepth 1 -type f ! -name '.*' -printf '%f  (%s)\\n' | sort -f | wc -l"),
                 QStringLiteral("bash"), dir});
    shell.waitForFinished(-1);
    const double s = seconds(t);
    if (shell.readAllStandardOutput().trimmed().toInt() != expectedLines)
        std::fprintf(stderr, "pipeline listed a different count\n");
    return s;
}

double timedAfterSync(const std::function<void()> &work)
{
    ::sync(); // no earlier writes in the way
    QElapsedTimer t;
    t.start();
    work();
    return seconds(t);
}

struct Window
{
    FakeMessageBox box;
    FakeSaveDialog dialog;
    tabulo::TfrmMain main{tabulo::Services{&box, &dialog}};
    tabulo::navigation::FileListBox *list = main.findChild<tabulo::navigation::FileListBox *>(QStringLiteral("flbFiles"));
    tabulo::ResultsPane *pane = main.findChild<tabulo::ResultsPane *>(QStringLiteral("memRes"));

    // From the click to the filled, painted pane.
    double run()
    {
        main.findChild<QCheckBox *>(QStringLiteral("chkSize"))->setChecked(true);
        QElapsedTimer t;
        t.start();
        main.findChild<QPushButton *>(QStringLiteral("cmdGo"))->click();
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
        pane->appendLines(lines);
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

// The run again, on a virtual X server with a screen reader's bus, in a
// process of its own; gives its line of figures, or why there is none.
QString accessibleRun(const QString &dir, int count, double pipelineSeconds)
{
    for (const char *tool : {"xvfb-run", "dbus-run-session"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return QStringLiteral("not run: %1 is missing").arg(QLatin1String(tool));
    }
    const QString launcher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
    if (!QFile::exists(launcher))
        return QStringLiteral("not run: %1 is missing (at-spi2-core)").arg(launcher);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    // The X server's and the buses' chatter is shown only when the run fails.
    child.start(QStringLiteral("xvfb-run"),
                {QStringLiteral("-a"), QStringLiteral("dbus-run-session"), QStringLiteral("--"), QStringLiteral("sh"),
                 QStringLiteral("-c"), QStringLiteral("\"$0\" >/dev/null 2>&1 & exec \"$@\""), launcher,
                 QCoreApplication::applicationFilePath(), QStringLiteral("--accessible"), dir, QString::number(count),
                 QString::number(pipelineSeconds)});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return QStringLiteral("failed (exit code %1): %2").arg(child.exitCode()).arg(QString::fromLocal8Bit(child.readAllStandardError()));
    return QString::fromUtf8(child.readAllStandardOutput()).trimmed();
}

// The child of accessibleRun.
int accessibleMain(const QString &dir, int count, double pipelineSeconds)
{
    Window w;
    w.main.show();
    w.list->setDirectory(dir);
    QElapsedTimer wait;
    wait.start();
    while (!QAccessible::isActive() && wait.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!QAccessible::isActive()) {
        std::printf("not run: accessibility did not come on\n");
        return 0;
    }
    // A screen reader has asked for the pane before the run.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w.pane);
    if (!iface || !iface->textInterface()) {
        std::printf("not run: the pane offers no accessible text\n");
        return 0;
    }
    const double run = w.run();
    if (!w.listed(count) || iface->textInterface()->characterCount() != w.pane->SendScintilla(
            QsciScintillaBase::SCI_GETLENGTH)) {
        std::printf("failed: listed %zu files, %d lines\n", w.list->names().size(), w.pane->lines() - 1);
        return 0;
    }
    const double insert = w.insert();
    std::printf("%.3f s, %.2f x pipeline (goal: at most 0.5); the insert alone %.3f s\n", run,
                run / pipelineSeconds, insert);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 5 && qstrcmp(argv[1], "--accessible") == 0) {
        QApplication app(argc, argv);
        return accessibleMain(QString::fromLocal8Bit(argv[2]), atoi(argv[3]), atof(argv[4]));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts << QString::fromLocal8Bit(argv[i]).toInt();
    if (counts.isEmpty())
        counts = {100000, 1000000};

    long programPeak = 0; // KiB; VmHWM starts again at each run
    for (const int count : counts) {
        QTemporaryDir empty, dir, out;
        bench::makeListingFiles(dir.path(), count);
        Window w;
        w.main.show();
        w.list->setDirectory(empty.path());
        QApplication::processEvents();

        const double shell = pipeline(dir.path(), count);

        QElapsedTimer t;
        t.start();
        w.list->setDirectory(dir.path());
        QApplication::processEvents(); // the list lays out and paints
        const double read = seconds(t);

        programPeak = std::max(programPeak, bench::statusKiB("VmHWM"));
        resetPeak();
        const long before = bench::statusKiB("VmRSS");
        const double run = w.run();
        const long peak = bench::statusKiB("VmHWM");
        const long runPeak = peak - before;
        if (!w.listed(count))
            std::fprintf(stderr, "listed %zu files, %d lines\n", w.list->names().size(), w.pane->lines() - 1);
        const double listing = double(w.pane->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));

        const double insert = w.insert();
        const QString saved = out.filePath(QStringLiteral("saved.txt"));
        const QString copy = out.filePath(QStringLiteral("copy.txt"));
        // Taken in turns, so that both meet the disk in the same state.
        std::vector<double> saves, copies;
        for (int i = 0; i < 5; ++i) {
            saves.push_back(timedAfterSync([&] {
                w.dialog.replies = {saved};
                w.box.answers = {tabulo::platform::MessageBox::Answer::Yes};
                w.main.findChild<QPushButton *>(QStringLiteral("cmdSave"))->click();
            }));
            copies.push_back(timedAfterSync([&] {
                if (QProcess::execute(QStringLiteral("cp"), {saved, copy}) != 0
                    || QProcess::execute(QStringLiteral("sync"), {copy}) != 0)
                    std::fprintf(stderr, "cp or sync failed\n");
            }));
        }
        if (QFileInfo(saved).size() != qint64(listing)
            || (!w.box.shown.isEmpty() && w.box.shown.last().icon == tabulo::platform::MessageBox::Icon::Error))
            std::fprintf(stderr, "the save failed\n");
        const double save = bench::median(saves);
        const double cpSync = bench::median(copies);

        std::printf("%d files, listing %.1f MiB (%.0f bytes)\n", count, listing / 1048576.0, listing);
        std::printf("  pipeline            %8.3f s\n", shell);
        std::printf("  file list's read    %8.3f s  %5.2f x pipeline\n", read, read / shell);
        std::printf("  run, click to pane  %8.3f s  %5.2f x pipeline   (goal: at most 0.5)\n", run, run / shell);
        std::printf("  the insert alone    %8.3f s  (the lines into the pane, painted)\n", insert);
        std::printf("  save «Сохранить»    %8.3f s  %5.2f x cp + sync  (goal: at most 1.2)\n", save, save / cpSync);
        std::printf("  cp + sync           %8.3f s\n", cpSync);
        std::printf("  program's peak      %8.1f MiB (VmHWM, the file list's %d names included)\n", bench::mib(double(peak)),
                    count);
        std::printf("  run's own peak      %8.1f MiB %4.2f x listing    (goal: at most 3)\n", bench::mib(double(runPeak)),
                    double(runPeak) * 1024.0 / listing);
        std::printf("  with accessibility on, run: %s\n", qPrintable(accessibleRun(dir.path(), count, shell)));
        std::fflush(stdout);
    }
    programPeak = std::max(programPeak, bench::statusKiB("VmHWM"));
    std::printf("program's peak memory over all runs (VmHWM) %.1f MiB\n", bench::mib(double(programPeak)));
    return 0;
}
