// SPDX-License-Identifier: GPL-3.0-or-later
// Saving a results pane of 1,000,000 lines, beside cp of a file of the same
// size. Prints the median of several runs of each and their ratio. Then the
// standard save dialog with a folder of 10,000 entries (the most it starts
// in), 100,000 and 1,000,000 in the file list: the time from «Сохранить» to
// the dialog shown and ready for input, and the memory it adds, on its first
// run and on a later run whose previous name lies in that folder.
// Usage: bench_save [FOLDER] (default: a temporary folder). The big folders
// are kept as /tmp/tabulo-bench-save-N for later runs.
#include "app/main.h"
#include "app/resultspane.h"
#include "listing/resultsfile.h"
#include "navigation/filelist.h"

#include "benchutil.h"
#include "fakes.h"
#include "panetext.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int lineCount = 1'000'000;
constexpr int runs = 7;

double medianMs(const std::function<void()> &work)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// The process's resident memory in bytes.
qint64 residentBytes()
{
    return qint64(bench::statusKiB("VmRSS")) * 1024;
}

// A folder of entries entries, made once and kept: empty files "file N.txt",
// its mark that it is complete, and room for the one file a save adds.
QString bigFolder(int entries)
{
    return bench::cachedFolder(QStringLiteral("tabulo-bench-save-%1").arg(entries), entries - 2, bench::makeEmptyFiles);
}

struct DialogRun
{
    double shownMs = -1; // from the click to the dialog on screen
    double readyMs = -1; // ... to its folder listed and the event loop free
    qint64 addedBytes = 0;
};

// Clicks «Сохранить» with the standard dialog and waits until the dialog is
// ready for input; then answer() ends it (types a name or cancels).
DialogRun timeDialog(QPushButton *cmdSave, const std::function<void(QFileDialog *)> &answer)
{
    DialogRun run;
    QElapsedTimer clock;
    qint64 before = 0;
    QFileDialog *dialog = nullptr;
    bool loaded = false;
    // The dialog is watched from its Show event on, before it can list anything.
    struct Watch : QObject
    {
        std::function<void(QFileDialog *)> shown;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() == QEvent::Show) {
                if (auto *d = qobject_cast<QFileDialog *>(o))
                    shown(d);
            }
            return false;
        }
    } watch;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (dialog && loaded && dialog->isVisible()) {
            poll.stop();
            run.readyMs = double(clock.nsecsElapsed()) / 1e6;
            run.addedBytes = residentBytes() - before;
            answer(dialog);
        }
    });
    watch.shown = [&](QFileDialog *d) {
        if (dialog)
            return;
        dialog = d;
        run.shownMs = double(clock.nsecsElapsed()) / 1e6;
        auto *model = d->findChild<QFileSystemModel *>();
        if (!model) {
            loaded = true; // the desktop's own dialog: nothing of ours to wait for
        } else {
            const QString folder = d->directory().absolutePath();
            QObject::connect(model, &QFileSystemModel::directoryLoaded, d, [&, folder](const QString &path) {
                if (path == folder)
                    loaded = true;
            });
        }
        poll.start();
    };
    qApp->installEventFilter(&watch);
    before = residentBytes();
    clock.start();
    cmdSave->click();
    bench::waitForJobs(*static_cast<const tabulo::TfrmMain *>(cmdSave->window()));
    qApp->removeEventFilter(&watch);
    return run;
}

void printRun(const char *what, int count, const DialogRun &run)
{
    std::printf("dialog, %-44s %9d entries: shown %8.1f ms, ready %9.1f ms, +%6.1f MB\n", what, count,
                run.shownMs, run.readyMs, double(run.addedBytes) / 1e6);
    std::fflush(stdout);
}

void benchDialog()
{
    for (const int count : {10000, 100000, 1000000}) {
        const QString dir = bigFolder(count);
        FakeMessageBox box;
        tabulo::TfrmMain window(tabulo::Services{&box, &tabulo::platform::SaveDialog::standard()});
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("the window is not shown");
        // The folder in the file list, which makes it the current folder too.
        auto *list = window.findChild<tabulo::navigation::FileListBox *>(QStringLiteral("flbFiles"));
        list->setDirectory(dir);
        bench::waitForRead(list);
        auto *cmdSave = window.findChild<QPushButton *>(QStringLiteral("cmdSave"));
        const QString saved = dir + QStringLiteral("/tabulo-bench-saved.txt");

        // First run: it starts in the documents folder; the name typed there
        // is in the big folder, so the next run starts in it.
        printRun("first run, that folder listed", count, timeDialog(cmdSave, [&](QFileDialog *d) {
            auto *edit = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (!edit)
                qFatal("not Qt's widget dialog");
            edit->setText(saved);
            QTest::keyClick(edit, Qt::Key_Return);
        }));
        if (!QFile::exists(saved) || !box.shown.isEmpty())
            qFatal("the first run saved nothing");
        printRun("later run, previous name in that folder", count,
                 timeDialog(cmdSave, [](QFileDialog *d) { d->reject(); }));
        QFile::remove(saved);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // A home of its own, with an empty documents folder where the first
    // dialog starts.
    QTemporaryDir homeDir;
    bench::useOwnHome(homeDir, {QStringLiteral("Documents")});
    QApplication app(argc, argv);
    QTemporaryDir temp(argc > 1 ? QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("bench-XXXXXX"))
                                : QDir::tempPath() + QStringLiteral("/bench-XXXXXX"));
    if (!temp.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    const QString saved = temp.filePath(QStringLiteral("saved.txt"));
    const QString source = temp.filePath(QStringLiteral("source.txt"));
    const QString copy = temp.filePath(QStringLiteral("copy.txt"));

    FakeMessageBox box;
    FakeSaveDialog dialog;
    tabulo::TfrmMain window(tabulo::Services{&box, &dialog});
    auto *pane = window.findChild<tabulo::ResultsPane *>(QStringLiteral("memRes"));
    auto *cmdSave = window.findChild<QPushButton *>(QStringLiteral("cmdSave"));
    QByteArray lines;
    for (int i = 0; i < lineCount; ++i)
        lines += QStringLiteral("file%1.txt  (%2)\r\n").arg(i, 7, 10, QLatin1Char('0')).arg(i * 37 % 100000).toUtf8();
    tabulo::testing::putLines(*pane, lines);
    lines.clear();

    QElapsedTimer textTimer;
    textTimer.start();
    const QByteArray bytes = pane->wholeText();
    const double textMs = double(textTimer.nsecsElapsed()) / 1e6;
    {
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(source));
            return 1;
        }
    }

    // Every save after the first replaces the file, as cp does.
    const double saveMs = medianMs([&] {
        box.answers = {tabulo::MessageBox::Answer::Yes};
        dialog.replies = {saved};
        cmdSave->click();
        bench::waitForJobs(window);
    });
    if (!box.shown.isEmpty() && box.shown.last().icon == tabulo::MessageBox::Icon::Error) {
        std::fprintf(stderr, "save failed: %s\n", qPrintable(box.shown.last().text));
        return 1;
    }
    const double writeMs = medianMs([&] { tabulo::listing::writeResultsFile(saved, bytes); });
    const double cpMs = medianMs([&] {
        if (QProcess::execute(QStringLiteral("cp"), {source, copy}) != 0)
            std::fprintf(stderr, "cp failed\n");
    });
    const double cpSyncMs = medianMs([&] {
        if (QProcess::execute(QStringLiteral("cp"), {source, copy}) != 0
            || QProcess::execute(QStringLiteral("sync"), {copy}) != 0)
            std::fprintf(stderr, "cp or sync failed\n");
    });

    std::printf("%d lines, %lld bytes in %s\n", lineCount, qlonglong(bytes.size()), qPrintable(temp.path()));
    std::printf("save (cmdSaveClick: the pane's bytes, the write): %8.1f ms\n", saveMs);
    std::printf("  of which the pane's whole text (one run):      %8.1f ms\n", textMs);
    std::printf("write only (writeResultsFile):                   %8.1f ms\n", writeMs);
    std::printf("cp:                                              %8.1f ms\n", cpMs);
    std::printf("cp + sync of the copy:                           %8.1f ms\n", cpSyncMs);
    std::printf("write / cp = %.2f, write / (cp + sync) = %.2f, save / cp = %.2f (goal: at most 2)\n",
                writeMs / cpMs, writeMs / cpSyncMs, saveMs / cpMs);
    std::fflush(stdout);

    benchDialog();
    std::printf("(goal for the dialog with 1,000,000 files listed: shown and ready within 500 ms, at most 50 MB)\n");
    return 0;
}
