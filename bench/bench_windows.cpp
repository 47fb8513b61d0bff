// SPDX-License-Identifier: GPL-3.0-or-later
// A run's sizes on Windows (run under Wine or on Windows itself): the
// folder's file names read as the file list reads them, then the run's
// lines composed with sizes, once from one lookup a file (as before) and
// once from the folder's one read, and without sizes; beside a C program
// (bench_floor_win) doing the same loop both ways, timed in itself.
//
// Usage: bench_windows [COUNT]   (default 100000)
// The folder is made once, under the temporary folder, and kept.
// TABULO_BENCH_ROUNDS sets the rounds (default 3).

#include "listing/listing.h"
#include "listing/sizes.h"
#include "platform/entrylookup.h"
#include "platform/filesystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace tabulo;

namespace {

class CountingSink final : public listing::LineSink
{
public:
    void reserve(qsizetype) override {}
    void add(QByteArrayView piece) override { bytes += piece.size(); }
    qsizetype bytes = 0;
};

QString folderOf(int count)
{
    const QString dir = QDir::temp().filePath(QStringLiteral("tabulo-bench-windows-%1").arg(count));
    const QString done = dir + QStringLiteral("/.complete");
    if (QFile::exists(done))
        return dir;
    std::fprintf(stderr, "making %d files in %s\n", count, qPrintable(dir));
    QDir().mkpath(dir);
    for (int i = 0; i < count; ++i) {
        QFile f(dir + QStringLiteral("/file%1.txt").arg(i, 6, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(i % 1000, 'x')) != i % 1000)
            qFatal("cannot make the files");
    }
    QFile mark(done);
    if (!mark.open(QIODevice::WriteOnly))
        qFatal("cannot mark the folder made");
    ::SetFileAttributesW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(done).utf16()),
                         FILE_ATTRIBUTE_HIDDEN);
    return dir;
}

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The run as the window's job makes it: the sizes' lookups opened at the
// run, then the lines.
double run(const platform::NameList &names, const QString &dir, bool sizes, bool plain)
{
    platform::EntryLookup::forcePlainCalls(plain);
    QElapsedTimer t;
    t.start();
    listing::Options options;
    options.addSize = sizes;
    listing::SizeBatch batch;
    listing::SizeLookup lookup;
    if (sizes) {
        const auto entries = std::make_shared<platform::EntryLookup>(dir);
        const listing::EntryBatch each = [entries](std::size_t count,
                                                   const std::function<const char *(std::size_t)> &name,
                                                   const std::function<void(std::size_t, const platform::EntryInfo &)> &found) {
            entries->lookUp(count, name, found);
        };
        batch = listing::sizeBatch(each);
        lookup = listing::sizeLookup(each, dir);
    }
    CountingSink sink;
    listing::composeListing(names, options, batch, lookup, sink);
    const double took = ms(t);
    platform::EntryLookup::forcePlainCalls(false);
    if (sink.bytes == 0)
        qFatal("the run gave no lines");
    return took;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = qEnvironmentVariableIsSet("TABULO_BENCH_ROUNDS") ? std::max(1, qEnvironmentVariableIntValue("TABULO_BENCH_ROUNDS")) : 3;
    const QString dir = folderOf(count);
    const QString floor = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_floor_win.exe");

    std::vector<double> read, before, after, without, floorRead, floorLookups;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        const platform::NameList names = platform::listFiles(dir, {QStringLiteral("*")});
        read.push_back(ms(t));
        if (int(names.size()) != count)
            qFatal("the file list read %zu names, not %d", names.size(), count);
        before.push_back(run(names, dir, true, true));
        after.push_back(run(names, dir, true, false));
        without.push_back(run(names, dir, false, false));
        QProcess c;
        c.start(floor, {QDir::toNativeSeparators(dir)});
        c.waitForFinished(-1);
        const QList<QByteArray> out = c.readAllStandardOutput().trimmed().split(' ');
        if (out.size() != 5 || out[4].toInt() != count)
            qFatal("bench_floor_win gave no figures");
        floorRead.push_back(out[1].toDouble());
        floorLookups.push_back(out[3].toDouble());
    }
    std::printf("%d files, median of %d rounds (ms)\n", count, rounds);
    std::printf("  the file list's read                      %8.1f\n", median(read));
    std::printf("  run without sizes                         %8.1f\n", median(without));
    std::printf("  run with sizes, a lookup a file (before)  %8.1f\n", median(before));
    std::printf("  run with sizes, the folder's one read     %8.1f\n", median(after));
    std::printf("  floor in C: the folder's one read, lines  %8.1f\n", median(floorRead));
    std::printf("  floor in C: a lookup a file, lines        %8.1f\n", median(floorLookups));
    return 0;
}
