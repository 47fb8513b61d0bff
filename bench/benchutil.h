#pragma once

// What the benchmarks share: folders of many files, the process's memory
// figures, medians, and an error box that prints instead of waiting.

#include "platform/messagebox.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

class QuietBox final : public tabulo::platform::MessageBox
{
public:
    Answer show(QWidget *, const QString &text, const QString &, Icon, Buttons) override
    {
        std::fprintf(stderr, "error box: %s\n", qPrintable(text));
        return Answer::Ok;
    }
};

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

} // namespace bench
