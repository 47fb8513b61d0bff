// Times the file list's read of a folder and a run with sizes, through the
// real main window offscreen, beside the shell pipeline that prints the same
// listing:  find DIR -maxdepth 1 -type f ! -name '.*' -printf '%f  (%s)\n' | sort -f
//
// Usage: bench_listing [COUNT...]   (default 10000 100000 1000000)

#include "app/main.h"
#include "app/resultspane.h"
#include "platform/filelist.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace {

double seconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

long peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Files with names of mixed case and lengths of a few bytes to a few KiB
// (sparse, so no disk is used).
bool makeFiles(const QString &dir, int count)
{
    const QByteArray base = QFile::encodeName(dir) + '/';
    for (int i = 0; i < count; ++i) {
        const QByteArray name = base + (i % 2 ? "File_" : "file_") + QByteArray::number(i * 7919 % count) + ".dat";
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::ftruncate(fd, (i * 37) % 5000) != 0)
            return false;
        ::close(fd);
    }
    return true;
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

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts << QString::fromLocal8Bit(argv[i]).toInt();
    if (counts.isEmpty())
        counts = {10000, 100000, 1000000};

    std::printf("%10s %12s %12s %8s %12s %8s %10s\n", "files", "pipeline s", "read s", "ratio",
                "run s", "ratio", "peak MiB");
    for (const int count : counts) {
        QTemporaryDir empty, dir;
        if (!makeFiles(dir.path(), count)) {
            std::fprintf(stderr, "cannot make %d files in %s\n", count, qPrintable(dir.path()));
            return 1;
        }
        tabulo::TfrmMain window;
        window.show();
        auto *list = window.findChild<tabulo::platform::FileListBox *>(QStringLiteral("flbFiles"));
        auto *pane = window.findChild<tabulo::ResultsPane *>(QStringLiteral("memRes"));
        list->setDirectory(empty.path());
        QApplication::processEvents();

        const double shell = pipeline(dir.path(), count);

        QElapsedTimer t;
        t.start();
        list->setDirectory(dir.path());
        QApplication::processEvents(); // the list lays out and paints
        const double read = seconds(t);

        window.findChild<QCheckBox *>(QStringLiteral("chkSize"))->setChecked(true);
        t.restart();
        window.findChild<QPushButton *>(QStringLiteral("cmdGo"))->click();
        QApplication::processEvents(); // the pane lays out and paints
        const double run = seconds(t);

        if (int(list->items().size()) != count || pane->lines() != count + 1)
            std::fprintf(stderr, "listed %zu files, %d lines\n", list->items().size(), pane->lines() - 1);
        std::printf("%10d %12.3f %12.3f %8.2f %12.3f %8.2f %10ld\n", count, shell, read, read / shell, run,
                    run / shell, peakMiB());
        std::fflush(stdout);
    }
    return 0;
}
