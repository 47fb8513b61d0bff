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
#include "platform/filelist.h"
#include "platform/messagebox.h"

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

class QuietBox final : public tabulo::platform::MessageBox
{
public:
    Answer show(QWidget *, const QString &text, const QString &, Icon, Buttons) override
    {
        std::fprintf(stderr, "error box: %s\n", qPrintable(text));
        return Answer::Ok;
    }
};

// A field of /proc/self/status in KiB, as "VmRSS" or "VmHWM".
long statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLong();
    }
    return -1;
}

double mib(long kib)
{
    return double(kib) / 1024;
}

// Names of mixed case, sizes of a few bytes to a few KiB (sparse, so no
// disk is used); the same folder as the listing benchmark's.
QString cachedFolder(int count)
{
    const QString dir = QDir::tempPath() + QStringLiteral("/tabulo-bench-files-%1").arg(count);
    const QString done = dir + QStringLiteral("/.complete"); // hidden: not listed
    if (QFile::exists(done))
        return dir;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    QElapsedTimer made;
    made.start();
    const QByteArray base = QFile::encodeName(dir) + '/';
    for (int i = 0; i < count; ++i) {
        const QByteArray name = base + (i % 2 ? "File_" : "file_") + QByteArray::number(i * 7919LL % count) + ".dat";
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::ftruncate(fd, (i * 37) % 5000) != 0)
            qFatal("cannot make %s", name.constData());
        ::close(fd);
    }
    QFile(done).open(QIODevice::WriteOnly);
    std::fprintf(stderr, "made %d files in %s in %.1f s\n", count, qPrintable(dir), double(made.elapsed()) / 1000);
    return dir;
}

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
    // An empty home and desktop, so that the start reads next to nothing.
    QTemporaryDir temp;
    if (!temp.isValid())
        qFatal("no temporary folder");
    qputenv("HOME", QFile::encodeName(temp.filePath(QStringLiteral("home"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(temp.filePath(QStringLiteral("config"))));
    QDir().mkpath(temp.filePath(QStringLiteral("home/Desktop")));
    const QString one = temp.filePath(QStringLiteral("one"));
    QDir().mkpath(one);
    QFile(one + QStringLiteral("/only.txt")).open(QIODevice::WriteOnly);

    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    const QString big = cachedFolder(count);
    const qint64 listing = listingBytes(big);

    QApplication app(argc, argv);
    QuietBox box;
    tabulo::TfrmMain window(tabulo::Services{&box, &tabulo::platform::SaveDialog::standard()});
    window.show();
    QApplication::processEvents();
    auto *list = window.findChild<tabulo::platform::FileListBox *>(QStringLiteral("flbFiles"));
    list->setDirectory(one);
    QApplication::processEvents();
    const long startRss = statusKiB("VmRSS");

    list->setDirectory(big);
    QApplication::processEvents(); // the list lays out and paints
    if (list->names().size() != std::size_t(count))
        qFatal("the list holds %zu names", list->names().size());
    const long readPeak = statusKiB("VmHWM");
    const long readRss = statusKiB("VmRSS");
    const std::size_t listHeld = list->names().bytesHeld();
    const double listingMiB = double(listing) / (1024 * 1024);
    std::printf("files: %d; listing with sizes: %lld bytes (%.1f MiB)\n", count, static_cast<long long>(listing),
                listingMiB);
    std::printf("start (window shown, a folder of one file): VmRSS %.1f MiB\n", mib(startRss));
    std::printf("folder read: VmHWM %.1f MiB = %.2f x listing (goal <= 4); VmRSS %.1f MiB; "
                "the list's names hold %.1f MiB\n",
                mib(readPeak), mib(readPeak) / listingMiB, mib(readRss), double(listHeld) / (1024 * 1024));
    std::fflush(stdout);
    if (argc > 2 && qstrcmp(argv[2], "read") == 0)
        return 0;

    window.findChild<QCheckBox *>(QStringLiteral("chkSize"))->setChecked(true);
    window.findChild<QPushButton *>(QStringLiteral("cmdGo"))->click();
    QApplication::processEvents(); // the pane lays out and paints
    const long runPeak = statusKiB("VmHWM");

    window.findChild<QPushButton *>(QStringLiteral("cmdClear"))->click();
    list->setDirectory(one);
    QApplication::processEvents();
    const long afterRss = statusKiB("VmRSS");

    std::printf("run with sizes: VmHWM %.1f MiB = %.2f x listing (goal <= 4)\n", mib(runPeak),
                mib(runPeak) / listingMiB);
    std::printf("after «Очистить» and a folder of one file: VmRSS %.1f MiB = %.2f x start (goal <= 1.5)\n",
                mib(afterRss), double(afterRss) / double(startRss));
    return 0;
}
