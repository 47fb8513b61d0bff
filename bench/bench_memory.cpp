// SPDX-License-Identifier: GPL-3.0-or-later
// The program's memory with a big folder, through the real main window
// offscreen: the peak (VmHWM) after the file list has read the folder and
// after a run with sizes, each beside the listing's size in bytes; and what
// stays (VmRSS) after «Очистить» and a move to a folder of one file, beside
// the window's own at the start. The run's peak is split by its steps (the
// sizes, the lines going into the pane's new text, the hand-over, the
// paint), each step's own peak, where the system lets VmHWM start afresh.
//
// Usage: bench_memory [COUNT [read]]   (default 1000000; "read" stops after
// the folder read, for a heap profile of the file list alone). The same
// figures follow with accessibility on, from a process of its own on a
// virtual X server (see bench_listing).
// The folder of COUNT files is made once, under the temporary folder, and
// kept for later runs.

#include "app/main.h"
#include "navigation/filelist.h"
#include "app/messagebox.h"
#include "platform/process.h"

#include "benchutil.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// The bytes of the listing with sizes: "name  (size)" and CR LF per file.
qint64 listingBytes(const QString &dir)
{
    DIR *d = ::opendir(QFile::encodeName(dir).constData());
    if (!d)
        qFatal("cannot read %s", qPrintable(dir));
    qint64 bytes = 0;
    while (const dirent *e = ::readdir(d)) {
        struct stat st;
        if (e->d_name[0] == '.' || ::fstatat(::dirfd(d), e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
            continue;
        bytes += qint64(qstrlen(e->d_name)) + 3 + QByteArray::number(qint64(st.st_size)).size() + 1 + 2;
    }
    ::closedir(d);
    return bytes;
}

// Starts the peak (VmHWM) afresh from what the process holds now (Linux 4.0
// and later); false where that cannot be done.
bool restartPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// The peak of each step of a run, told by the window's progress bar: the
// first half is the sizes, the second the lines, and a full bar waits for
// the hand-over. The bar hears of progress only now and then, so the new
// text's room, taken just before the first line, falls in the first step.
class RunSteps
{
public:
    enum Step { Sizes, Lines, HandOver, Paint, Count };

    explicit RunSteps(QProgressBar *bar)
        : m_works(restartPeak())
    {
        QObject::connect(bar, &QProgressBar::valueChanged, bar, [this, bar](int value) {
            if (bar->maximum() > 0)
                reach(value * 2 < bar->maximum() ? Sizes : value < bar->maximum() ? Lines : HandOver);
        });
    }
    void reach(Step step)
    {
        for (; m_works && m_step < step; m_step = Step(m_step + 1)) {
            m_peaks[m_step] = bench::statusKiB("VmHWM");
            restartPeak();
        }
    }
    // The highest of the steps' peaks (of the process's since the start
    // where VmHWM cannot start afresh).
    long peak() const
    {
        return m_works ? *std::max_element(std::begin(m_peaks), std::end(m_peaks)) : bench::statusKiB("VmHWM");
    }
    void print() const
    {
        if (!m_works)
            return;
        static const char *const names[Count] = {"sizes and the new text's room", "lines into it",
                                                 "the text handed to the pane", "painted"};
        std::printf("the run's peak by step:");
        for (int i = 0; i < Count; ++i)
            std::printf("%s %s %.1f MiB", i ? ";" : "", names[i], bench::mib(m_peaks[i]));
        std::printf("\n");
    }

private:
    bool m_works;
    Step m_step = Sizes;
    long m_peaks[Count] = {};
};

} // namespace

// The figures of one process: offscreen, or on a virtual X server with a
// screen reader's bus (accessible), where the pane's accessible text has
// been asked for before the run.
int measure(int argc, char *argv[], int count, bool readOnly, bool accessible)
{
    if (!accessible)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir temp;
    bench::useOwnHome(temp);
    const QString one = temp.filePath(QStringLiteral("one"));
    QDir().mkpath(one);
    QFile(one + QStringLiteral("/only.txt")).open(QIODevice::WriteOnly);

    const QString big = bench::cachedFolder(QStringLiteral("tabulo-bench-files-%1").arg(count), count, bench::makeListingFiles);
    const qint64 listing = listingBytes(big);

    QApplication app(argc, argv);
    bench::QuietBox box;
    tabulo::TfrmMain window(tabulo::Services{&box, &tabulo::platform::SaveDialog::standard()});
    window.show();
    QApplication::processEvents();
    auto *list = window.findChild<tabulo::navigation::FileListBox *>(QStringLiteral("flbFiles"));
    list->setDirectory(one);
    bench::waitForRead(list);
    QApplication::processEvents();
    if (accessible) {
        if (!bench::waitForAccessibility()) {
            std::printf("not run: accessibility did not come on\n");
            return 0;
        }
        QAccessibleInterface *pane = QAccessible::queryAccessibleInterface(window.findChild<QWidget *>(QStringLiteral("memRes")));
        if (!pane || !pane->textInterface()) {
            std::printf("not run: the pane offers no accessible text\n");
            return 0;
        }
        pane->textInterface()->characterCount();
    }
    const long startRss = bench::statusKiB("VmRSS");

    list->setDirectory(big);
    bench::waitForRead(list);
    QApplication::processEvents(); // the list lays out and paints
    if (list->names().size() != std::size_t(count))
        qFatal("the list holds %zu names", list->names().size());
    const long readPeak = bench::statusKiB("VmHWM");
    const long readRss = bench::statusKiB("VmRSS");
    const std::size_t listHeld = list->names().bytesHeld();
    const double listingMiB = double(listing) / (1024 * 1024);
    if (!accessible)
        std::printf("files: %d; listing with sizes: %lld bytes (%.1f MiB)\n", count, static_cast<long long>(listing),
                    listingMiB);
    std::printf("start (window shown, a folder of one file): VmRSS %.1f MiB\n", bench::mib(startRss));
    std::printf("folder read: VmHWM %.1f MiB = %.2f x listing (goal <= 4); VmRSS %.1f MiB; "
                "the list's names hold %.1f MiB\n",
                bench::mib(readPeak), bench::mib(readPeak) / listingMiB, bench::mib(readRss), double(listHeld) / (1024 * 1024));
    std::fflush(stdout);
    if (readOnly)
        return 0;

    window.findChild<QCheckBox *>(QStringLiteral("chkSize"))->setChecked(true);
    const long beforeRun = bench::statusKiB("VmHWM");
    RunSteps steps(window.findChild<QProgressBar *>(QStringLiteral("pbJob")));
    window.findChild<QPushButton *>(QStringLiteral("cmdGo"))->click();
    bench::waitForJobs(window);
    steps.reach(RunSteps::Paint);
    QApplication::processEvents(); // the pane lays out and paints
    steps.reach(RunSteps::Count);
    const long runPeak = std::max(beforeRun, steps.peak());

    window.findChild<QPushButton *>(QStringLiteral("cmdClear"))->click();
    list->setDirectory(one);
    bench::waitForRead(list);
    QApplication::processEvents();
    const long afterRss = bench::statusKiB("VmRSS");

    std::printf("run with sizes: VmHWM %.1f MiB = %.2f x listing (goal <= %s)\n", bench::mib(runPeak),
                bench::mib(runPeak) / listingMiB, accessible ? "4" : "3.5");
    steps.print();
    std::printf("after «Очистить» and a folder of one file: VmRSS %.1f MiB = %.2f x start (goal <= 1.5)\n",
                bench::mib(afterRss), double(afterRss) / double(startRss));
    return 0;
}

int main(int argc, char *argv[])
{
    // As the program sets itself up, its heap included.
    tabulo::platform::prepareProcess();
    const bool accessible = argc > 1 && qstrcmp(argv[1], "--accessible") == 0;
    const int first = accessible ? 2 : 1;
    const int count = argc > first ? QString::fromLocal8Bit(argv[first]).toInt() : 1000000;
    const bool readOnly = argc > first + 1 && qstrcmp(argv[first + 1], "read") == 0;
    if (accessible)
        return measure(argc, argv, count, readOnly, true);
    // The child runs in a process of its own, so that its peaks are its own.
    if (const int rc = measure(argc, argv, count, readOnly, false); rc != 0)
        return rc;
    QStringList arguments = {QStringLiteral("--accessible"), QString::number(count)};
    if (readOnly)
        arguments << QStringLiteral("read");
    std::printf("with accessibility on:\n  %s\n",
                qPrintable(bench::runAccessible(arguments).replace(u'\n', QStringLiteral("\n  "))));
    return 0;
}
