// SPDX-License-Identifier: GPL-3.0-or-later
// Selecting a big folder in the tree, from the click to the filled file list,
// beside `find DIR -maxdepth 1 -type f ! -name '.*' | sort -f`; and a second
// click on the same folder, which must not read it again. Then a folder of
// 100,000 subfolders: its first expansion in the tree beside
// `find DIR -mindepth 1 -maxdepth 1 -type d | sort -V`, and the longest time
// the window does not answer while another program changes that folder
// every 300 ms for 10 s.
#include "app/main.h"
#include "navigation/filelist.h"
#include "navigation/foldertree.h"
#include "app/messagebox.h"

#include "benchutil.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void makeFolders(const QString &dir, int count)
{
    QDir().mkpath(dir);
    const QByteArray base = QFile::encodeName(dir) + "/folder ";
    for (int i = 0; i < count; ++i) {
        const QByteArray name = base + QByteArray::number(i);
        if (::mkdir(name.constData(), 0755) != 0)
            qFatal("cannot create %s", name.constData());
    }
}

double pipelineMs(const QString &dir, const char *pipeline = "find \"$1\" -maxdepth 1 -type f ! -name '.*' | sort -f")
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("sh"), {QStringLiteral("-c"), QLatin1String(pipeline), QStringLiteral("sh"), dir});
    p.waitForFinished(-1);
    return double(t.nsecsElapsed()) / 1e6;
}

void clickExpandButton(QTreeView *tree, const QModelIndex &at)
{
    tree->scrollTo(at);
    const QRect r = tree->visualRect(at);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(r.left() - tree->indentation() / 2, r.center().y()));
}

// The longest gap between two turns of the event loop while script runs in
// another process, in ms.
double longestStall(const QString &script, const QString &dir)
{
    QElapsedTimer since;
    qint64 longest = 0;
    QTimer turn;
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        longest = std::max(longest, since.nsecsElapsed());
        since.restart();
    });
    QProcess other;
    QEventLoop loop;
    QObject::connect(&other, &QProcess::finished, &loop, &QEventLoop::quit);
    other.start(QStringLiteral("sh"), {QStringLiteral("-c"), script, QStringLiteral("sh"), dir});
    if (!other.waitForStarted())
        qFatal("cannot start sh");
    since.start();
    turn.start();
    loop.exec();
    // The last change is still on its way.
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();
    return double(longest) / 1e6;
}

QModelIndex nodeNamed(QAbstractItemModel *model, const QString &name)
{
    const QModelIndex root = model->index(0, 0);
    for (int r = 0; r < model->rowCount(root); ++r) {
        if (model->index(r, 0, root).data().toString() == name)
            return model->index(r, 0, root);
    }
    qFatal("no node %s", qPrintable(name));
}

// The window shown and exposed; its folder tree.
tabulo::navigation::FolderTree *shownTree(tabulo::TfrmMain &window)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        qFatal("window not shown");
    return window.findChild<tabulo::navigation::FolderTree *>(QStringLiteral("trvPath"));
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir temp;
    const QString desktop = bench::useOwnHome(temp, {QStringLiteral("Desktop/small")}) + QStringLiteral("/Desktop");

    QApplication app(argc, argv);
    // "files" or "folders" runs that part alone.
    const QStringList parts = app.arguments().mid(1);
    const int runs = 5;
    std::printf("%-10s %12s %12s %8s %14s\n", "files", "click ms", "find|sort ms", "ratio", "2nd click ms");
    for (const int count : {100000, 1000000}) {
        if (!parts.isEmpty() && !parts.contains(QStringLiteral("files")))
            break;
        const QString name = QStringLiteral("f%1").arg(count);
        const QString dir = desktop + u'/' + name;
        QElapsedTimer made;
        made.start();
        bench::makeEmptyFiles(dir, count);
        std::fprintf(stderr, "made %d files in %.1f s\n", count, double(made.elapsed()) / 1000);

        bench::QuietBox box;
        tabulo::TfrmMain window(tabulo::Services{&box, &tabulo::platform::SaveDialog::standard()});
        window.show();
        auto *tree = window.findChild<tabulo::navigation::FolderTree *>(QStringLiteral("trvPath"));
        auto *list = window.findChild<tabulo::navigation::FileListBox *>(QStringLiteral("flbFiles"));
        const auto click = [&](const QString &node) {
            const QModelIndex at = nodeNamed(tree->model(), node);
            tree->scrollTo(at);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(at).center());
            bench::waitForRead(list);
        };

        pipelineMs(dir); // warm the cache for both
        std::vector<double> clicks, pipes, again;
        for (int i = 0; i < runs; ++i) {
            click(QStringLiteral("small"));
            QElapsedTimer t;
            t.start();
            click(name);
            clicks.push_back(double(t.nsecsElapsed()) / 1e6);
            if (list->names().size() != size_t(count))
                qFatal("the list holds %zu names", list->names().size());

            const quint64 reads = list->readCount();
            t.restart();
            click(name);
            again.push_back(double(t.nsecsElapsed()) / 1e6);
            if (list->readCount() != reads)
                qFatal("a second click read the folder again");

            pipes.push_back(pipelineMs(dir));
        }
        const double c = bench::median(clicks), p = bench::median(pipes);
        std::printf("%-10d %12.1f %12.1f %8.2f %14.3f\n", count, c, p, c / p, bench::median(again));
        std::fflush(stdout);
        QDir(dir).removeRecursively();
    }
    std::printf("(medians of %d runs; ratio = click / pipeline; goal at 100000: <= 1.5)\n", runs);
    if (!parts.isEmpty() && !parts.contains(QStringLiteral("folders")))
        return 0;

    const int folders = 100000;
    const QString name = QStringLiteral("d%1").arg(folders);
    const QString dir = desktop + u'/' + name;
    QElapsedTimer made;
    made.start();
    makeFolders(dir, folders);
    std::fprintf(stderr, "made %d folders in %.1f s\n", folders, double(made.elapsed()) / 1000);
    const char *sortV = "find \"$1\" -mindepth 1 -maxdepth 1 -type d | sort -V";
    pipelineMs(dir, sortV);
    std::vector<double> expansions, pipes;
    for (int i = 0; i < runs; ++i) {
        bench::QuietBox box;
        tabulo::TfrmMain window(tabulo::Services{&box, &tabulo::platform::SaveDialog::standard()});
        auto *tree = shownTree(window);
        const QModelIndex at = nodeNamed(tree->model(), name);
        QElapsedTimer t;
        t.start();
        clickExpandButton(tree, at);
        QCoreApplication::processEvents(); // the view's layout and paint
        expansions.push_back(double(t.nsecsElapsed()) / 1e6);
        if (tree->model()->rowCount(at) != folders || !tree->isExpanded(at))
            qFatal("the node holds %d folders", tree->model()->rowCount(at));
        pipes.push_back(pipelineMs(dir, sortV));
    }
    const double e = bench::median(expansions), p = bench::median(pipes);
    std::printf("\n%-10s %14s %14s %8s\n", "folders", "expansion ms", "find|sort -V ms", "ratio");
    std::printf("%-10d %14.1f %14.1f %8.2f\n", folders, e, p, e / p);
    std::printf("(medians of %d runs; ratio = expansion / pipeline; goal: <= 1.0)\n", runs);
    std::fflush(stdout);

    // The folder selected and expanded, so that it is watched and its
    // branch shown; another program changes it every 300 ms for 10 s.
    bench::QuietBox box;
    tabulo::TfrmMain window(tabulo::Services{&box, &tabulo::platform::SaveDialog::standard()});
    auto *tree = shownTree(window);
    const QModelIndex at = nodeNamed(tree->model(), name);
    clickExpandButton(tree, at);
    tree->scrollTo(at);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(at).center());
    QCoreApplication::processEvents();
    const int before = tree->model()->rowCount(at);
    std::printf("\n%-38s %16s\n", "every 300 ms for 10 s", "longest stall ms");
    const struct
    {
        const char *what;
        const char *script;
    } changes[] = {
        {"touch one file", "i=0; while [ $i -lt 33 ]; do touch \"$1/stamp\"; sleep 0.3; i=$((i+1)); done"},
        {"touch a new file each time", "i=0; while [ $i -lt 33 ]; do touch \"$1/new $i\"; sleep 0.3; i=$((i+1)); done"},
        {"make a new folder each time", "i=0; while [ $i -lt 33 ]; do mkdir \"$1/folder new $i\"; sleep 0.3; i=$((i+1)); done"},
    };
    for (const auto &change : changes) {
        const double stall = longestStall(QLatin1String(change.script), dir);
        std::printf("%-38s %16.1f\n", change.what, stall);
        std::fflush(stdout);
    }
    if (tree->model()->rowCount(at) != before + 33)
        qFatal("the branch holds %d folders, not %d", tree->model()->rowCount(at), before + 33);
    std::printf("(goal: no stall over 100 ms)\n");
    return 0;
}
