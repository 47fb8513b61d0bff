// Saving a results pane of 1,000,000 lines, beside cp of a file of the same
// size. Prints the median of several runs of each and their ratio.
// Usage: bench_save [FOLDER] (default: a temporary folder).
#include "app/main.h"
#include "app/resultspane.h"
#include "listing/resultsfile.h"

#include "fakes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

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

} // namespace

int main(int argc, char *argv[])
{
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
    pane->appendLines(lines);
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
        box.answers = {tabulo::platform::MessageBox::Answer::Yes};
        dialog.replies = {saved};
        cmdSave->click();
    });
    if (!box.shown.isEmpty() && box.shown.last().icon == tabulo::platform::MessageBox::Icon::Error) {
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
    return 0;
}
