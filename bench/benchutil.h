// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the benchmarks share: folders of many files, the process's memory
// figures, medians, an error box that prints instead of waiting, a cold page
// cache, and runs of the benchmark itself with accessibility on.

#include "app/messagebox.h"

#include <QAccessible>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

// Until the window's jobs (a run, a save) are over, its events answered.
template<typename Window>
void waitForJobs(const Window &window)
{
    while (window.jobRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

class QuietBox final : public tabulo::MessageBox
{
public:
    Answer show(QWidget *, const QString &text, const QString &, Icon, Buttons) override
    {
        std::fprintf(stderr, "error box: %s\n", qPrintable(text));
        return Answer::Ok;
    }
};

// Waits until the file list's read, if one runs, has ended.
template<typename List>
void waitForRead(const List *list)
{
    while (list->isReading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// A home of its own inside temp, with an empty desktop (and the given
// folders), so that the start reads next to nothing; gives its path.
inline QString useOwnHome(const QTemporaryDir &temp, const QStringList &folders = {QStringLiteral("Desktop")})
{
    if (!temp.isValid())
        qFatal("no temporary folder");
    const QString home = temp.filePath(QStringLiteral("home"));
    for (const QString &folder : folders)
        QDir().mkpath(home + u'/' + folder);
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(temp.filePath(QStringLiteral("config"))));
    return home;
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"), or -1.
inline long statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

inline double mib(double kib)
{
    return kib / 1024.0;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Files with names of mixed case and sizes of a few bytes to a few KiB
// (sparse, so no disk is used), as a listing with sizes meets them.
inline void makeListingFiles(const QString &dir, int count)
{
    QDir().mkpath(dir);
    const QByteArray base = QFile::encodeName(dir) + '/';
    for (int i = 0; i < count; ++i) {
        const QByteArray name = base + (i % 2 ? "File_" : "file_") + QByteArray::number(qint64(i) * 7919 % count) + ".dat";
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::ftruncate(fd, (i * 37) % 5000) != 0)
            qFatal("cannot make %s", name.constData());
        ::close(fd);
    }
}

// Empty files "file N.txt".
inline void makeEmptyFiles(const QString &dir, int count)
{
    QDir().mkpath(dir);
    const QByteArray base = QFile::encodeName(dir) + "/file ";
    for (int i = 0; i < count; ++i) {
        const QByteArray name = base + QByteArray::number(i) + ".txt";
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            qFatal("cannot create %s", name.constData());
        ::close(fd);
    }
}

// The folder name in the temporary folder, made by make once and kept for
// later runs (a hidden mark, which no listing shows, says it is complete).
inline QString cachedFolder(const QString &name, int count, void (*make)(const QString &, int))
{
    const QString dir = QDir::tempPath() + u'/' + name;
    const QString done = dir + QStringLiteral("/.complete");
    if (QFile::exists(done))
        return dir;
    QDir(dir).removeRecursively();
    QElapsedTimer made;
    made.start();
    make(dir, count);
    QFile(done).open(QIODevice::WriteOnly);
    std::fprintf(stderr, "made %d files in %s in %.1f s\n", count, qPrintable(dir), double(made.elapsed()) / 1000);
    return dir;
}

// The shell's way to the same listing as a run with sizes, through wc:
//   find DIR -maxdepth 1 -type f ! -name '.*' -printf '%f  (%s)\n' | sort -f
// gives its time in seconds; says so when it listed another count.
inline double findSortPipeline(const QString &dir, int expectedLines)
{
    QProcess shell;
    QElapsedTimer t;
    t.start();
    shell.start(QStringLiteral("bash"),
                {QStringLiteral("-c"),
                 QStringLiteral("find \"$1\" -maxdepth 1 -type f ! -name '.*' -printf '%f  (%s)\\n' | sort -f | wc -l"),
                 QStringLiteral("bash"), dir});
    shell.waitForFinished(-1);
    const double s = double(t.nsecsElapsed()) / 1e9;
    if (shell.readAllStandardOutput().trimmed().toInt() != expectedLines)
        std::fprintf(stderr, "pipeline listed a different count\n");
    return s;
}

// Writes what is waiting to the disk and drops the page cache, with the
// folders' and files' metadata in it; false where this process may not
// (it takes root).
inline bool dropPageCache()
{
    ::sync();
    QFile drop(QStringLiteral("/proc/sys/vm/drop_caches"));
    return drop.open(QIODevice::WriteOnly) && drop.write("3") == 1 && drop.flush();
}

inline QString whyNoDrop()
{
    QFile drop(QStringLiteral("/proc/sys/vm/drop_caches"));
    if (drop.open(QIODevice::WriteOnly))
        return {};
    return QStringLiteral("cannot drop the page cache (%1: %2; it takes root)").arg(drop.fileName(), drop.errorString());
}

// An X display number from TABULO_FIRST_DISPLAY (default 120) on whose lock
// file and socket are free, or -1.
inline int freeDisplay()
{
    const int first = qEnvironmentVariableIsSet("TABULO_FIRST_DISPLAY")
        ? qEnvironmentVariableIntValue("TABULO_FIRST_DISPLAY")
        : 120;
    for (int n = first; n < first + 50; ++n) {
        if (!QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))
            && !QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            return n;
    }
    return -1;
}

// Runs this benchmark again with arguments, on a virtual X server of its
// own with a screen reader's bus, accessibility on; gives what it printed,
// or why it did not run.
inline QString runAccessible(const QStringList &arguments)
{
    for (const char *tool : {"xvfb-run", "dbus-run-session"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return QStringLiteral("not run: %1 is missing").arg(QLatin1String(tool));
    }
    const QString launcher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
    if (!QFile::exists(launcher))
        return QStringLiteral("not run: %1 is missing (at-spi2-core)").arg(launcher);
    const int display = freeDisplay();
    if (display < 0)
        return QStringLiteral("not run: no free X display number");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    // The X server's and the buses' chatter is shown only when the run fails.
    child.start(QStringLiteral("xvfb-run"),
                QStringList{QStringLiteral("-n"), QString::number(display), QStringLiteral("dbus-run-session"),
                            QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                            QStringLiteral("\"$0\" >/dev/null 2>&1 & exec \"$@\""), launcher,
                            QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))}
                    + arguments);
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return QStringLiteral("failed (exit code %1): %2")
            .arg(child.exitCode())
            .arg(QString::fromLocal8Bit(child.readAllStandardError()));
    return QString::fromUtf8(child.readAllStandardOutput()).trimmed();
}

// In such a run: waits up to 10 s for the screen reader's bus to come on.
inline bool waitForAccessibility()
{
    QElapsedTimer wait;
    wait.start();
    while (!QAccessible::isActive() && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return QAccessible::isActive();
}

} // namespace bench
