// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process.h"

#include "inchild.h"
#include "testdir.h"

#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

// What the program sets up at start, each case in a child of its own, as
// the limits would hold for the whole test otherwise.
class TestProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileSizeLimit_data();
    void fileSizeLimit();
    void openFilesLimit_data();
    void openFilesLimit();
};

void TestProcess::fileSizeLimit_data()
{
    QTest::addColumn<int>("size"); // written under a limit of 4096 bytes
    QTest::addColumn<QString>("outcome");
    QTest::newRow("up to the limit") << 4096 << "written";
    QTest::newRow("one byte past it: the write fails, the program lives") << 4097 << "EFBIG after 4096";
    QTest::newRow("starting past it") << 8192 << "EFBIG after 4096";
}

void TestProcess::fileSizeLimit()
{
    QFETCH(int, size);
    QFETCH(QString, outcome);
    TestDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    const QByteArray path = QFile::encodeName(dir.file(QStringLiteral("big.txt")));
    const QString got = inChild(
        [] {
            // As a shell leaves it: the signal's default ends the process.
            std::signal(SIGXFSZ, SIG_DFL);
            const rlimit limit{4096, 4096};
            return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        },
        [&] {
            tabulo::platform::prepareProcess();
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const QByteArray bytes(size, 'n');
            qsizetype done = 0;
            while (done < size) {
                const ssize_t n = ::write(fd, bytes.constData() + done, size_t(size - done));
                if (n <= 0)
                    return errno == EFBIG ? QStringLiteral("EFBIG after %1").arg(done) : QStringLiteral("failed");
                done += n;
            }
            return QStringLiteral("written");
        });
    QCOMPARE(got, outcome);
}

void TestProcess::openFilesLimit_data()
{
    QTest::addColumn<int>("soft"); // -1: the hard limit
    QTest::addColumn<int>("hard");
    QTest::newRow("ulimit -n 20") << 20 << 4096;
    QTest::newRow("one below the hard limit") << 4095 << 4096;
    QTest::newRow("already at the hard limit") << -1 << 4096;
    QTest::newRow("a hard limit of 20 stays") << 20 << 20;
}

void TestProcess::openFilesLimit()
{
    QFETCH(int, soft);
    QFETCH(int, hard);
    const QString got = inChild(
        [&] {
            const rlimit limit{rlim_t(soft < 0 ? hard : soft), rlim_t(hard)};
            return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
        },
        [] {
            tabulo::platform::prepareProcess();
            rlimit now = {};
            ::getrlimit(RLIMIT_NOFILE, &now);
            return QStringLiteral("%1:%2").arg(now.rlim_cur).arg(now.rlim_max);
        });
    QCOMPARE(got, QStringLiteral("%1:%1").arg(hard));
}

QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
