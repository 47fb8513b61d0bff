// The program's memory with a big folder, through the real main window
// offscreen: the peak (VmHWM) after the file list has read the folder and
// after a run with sizes, each beside the listing's size in bytes; and what
// stays (VmRSS) after «Очистить» and a move to a folder of one file, beside
// the window's own at the start.
//
// Usage: bench_memory [COUNT [read]]   (default 1000000; "read" stops after
// the folder read, for a heap profile of the file list alone)
// The folder of COUNT files is made once, under the temporary folder, and
// kept for later runs.

#include "app/main.h"
#include "navigation/filelist.h"
#include "platform/messagebox.h"

#include "benchutil.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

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

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir temp;
    bench::useOwnHome(temp);
    const QString one = temp.filePath(QStringLiteral("one"));
    QDir().mkpath(one);
    QFile(one + QStringLiteral("/only.txt")).open(QIODevice::WriteOnly);

    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    const QString big = bench::cachedFolder(QStringLiteral("tabulo-bench-files-%1").arg(count), count, bench::makeListingFiles);
    const qint64 listing = listingBytes(big);

    QApplication app(argc, argv);
    bench::QuietBox box;
    tabulo::TfrmMain window(tabulo::Services{&box, &tabulo::platform::SaveDialog::standard()});
    window.show();
    QApplication::processEvents();
    auto *list = window.findChild<tabulo::navigation::FileListBox *>(QStringLiteral("flbFiles"));
    list->setDirectory(one);
    QApplication::processEvents();
    const long startRss = bench::statusKiB("VmRSS");

    list->setDirectory(big);
    QApplication::processEvents(); // the list lays out and paints
    if (list->names().size() != std::size_t(count))
        qFatal("the list holds %zu names", list->names().size());
    const long readPeak = bench::statusKiB("VmHWM");
    const long readRss = bench::statusKiB("VmRSS");
    const std::size_t listHeld = list->names().bytesHeld();
    const double listingMiB = double(listing) / (1024 * 1024);
    std::printf("files: %d; listing with sizes: %lld bytes (%.1f MiB)\n", count, static_cast<long long>(listing),
                listingMiB);
    std::printf("start (window shown, a folder of one file): VmRSS %.1f MiB\n", bench::mib(startRss));
    std::printf("folder read: VmHWM %.1f MiB = %.2f x listing (goal <= 4); VmRSS %.1f MiB; "
                "the list's names hold %.1f MiB\n",
                bench::mib(readPeak), bench::mib(readPeak) / listingMiB, bench::mib(readRss), double(listHeld) / (1024 * 1024));
    std::fflush(stdout);
    if (argc > 2 && qstrcmp(argv[2], "read") == 0)
        return 0;

    window.findChild<QCheckBox *>(QStringLiteral("chkSize"))->setChecked(true);
    window.findChild<QPushButton *>(QStringLiteral("cmdGo"))->click();
    QApplication::processEvents(); // the pane lays out and paints
    const long runPeak = bench::statusKiB("VmHWM");

    window.findChild<QPushButton *>(QStringLiteral("cmdClear"))->click();
    list->setDirectory(one);
    QApplication::processEvents();
    const long afterRss = bench::statusKiB("VmRSS");

    std::printf("run with sizes: VmHWM %.1f MiB = %.2f x listing (goal <= 4)\n", bench::mib(runPeak),
                bench::mib(runPeak) / listingMiB);
    std::printf("after «Очистить» and a folder of one file: VmRSS %.1f MiB = %.2f x start (goal <= 1.5)\n",
                bench::mib(afterRss), double(afterRss) / double(startRss));
    return 0;
}
