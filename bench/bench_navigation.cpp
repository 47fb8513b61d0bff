// Selecting a big folder in the tree, from the click to the filled file list,
// beside `find DIR -maxdepth 1 -type f ! -name '.*' | sort -f`; and a second
// click on the same folder, which must not read it again.
#include "app/main.h"
#include "platform/filelist.h"
#include "platform/foldertree.h"
#include "platform/messagebox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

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

void makeFiles(const QString &dir, int count)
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

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double pipelineMs(const QString &dir)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                   QStringLiteral("find \"$1\" -maxdepth 1 -type f ! -name '.*' | sort -f"),
                                   QStringLiteral("sh"), dir});
    p.waitForFinished(-1);
    return double(t.nsecsElapsed()) / 1e6;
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

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir temp;
    if (!temp.isValid())
        qFatal("no temporary folder");
    const QString home = temp.filePath(QStringLiteral("home"));
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(temp.filePath(QStringLiteral("config"))));
    const QString desktop = home + QStringLiteral("/Desktop");
    QDir().mkpath(desktop + QStringLiteral("/small"));

    QApplication app(argc, argv);
    const int runs = 5;
    std::printf("%-10s %12s %12s %8s %14s\n", "files", "click ms", "find|sort ms", "ratio", "2nd click ms");
    for (const int count : {100000, 1000000}) {
        const QString name = QStringLiteral("f%1").arg(count);
        const QString dir = desktop + u'/' + name;
        QElapsedTimer made;
        made.start();
        makeFiles(dir, count);
        std::fprintf(stderr, "made %d files in %.1f s\n", count, double(made.elapsed()) / 1000);

        QuietBox box;
        tabulo::TfrmMain window(tabulo::Services{&box, &tabulo::platform::SaveDialog::standard()});
        window.show();
        auto *tree = window.findChild<tabulo::platform::FolderTree *>(QStringLiteral("trvPath"));
        auto *list = window.findChild<tabulo::platform::FileListBox *>(QStringLiteral("flbFiles"));
        const auto click = [&](const QString &node) {
            const QModelIndex at = nodeNamed(tree->model(), node);
            tree->scrollTo(at);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(at).center());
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
        const double c = median(clicks), p = median(pipes);
        std::printf("%-10d %12.1f %12.1f %8.2f %14.3f\n", count, c, p, c / p, median(again));
        std::fflush(stdout);
        QDir(dir).removeRecursively();
    }
    std::printf("(medians of %d runs; ratio = click / pipeline; goal at 100000: <= 1.5)\n", runs);
    return 0;
}
