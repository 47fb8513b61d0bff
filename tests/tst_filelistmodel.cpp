// SPDX-License-Identifier: GPL-3.0-or-later
#include "navigation/filelistmodel.h"
#include "platform/namelist.h"

#include "listread.h"
#include "testdir.h"

#include <QAbstractItemModelTester>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

using namespace tabulo;
using navigation::FileListModel;

// The file list's model over folders of the test's own: its reads run on
// Qt's pool, and what it shows changes only when one ends whole.
class TestFileListModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void readOverFolder();
    void stoppedReadLeavesListAsItWas_data();
    void stoppedReadLeavesListAsItWas();
    void readTakenOverIsOneJob();
    void longReadTellsProgress_data();
    void longReadTellsProgress();
    void readsNeverWaitBehindStuckOnes();

private:
    static QStringList names(const FileListModel &model);
    // A folder of count files a0000.txt, a0001.txt, ...
    static bool fill(const TestDir &dir, int count);

    std::unique_ptr<TestDir> m_dir;
};

void TestFileListModel::init()
{
    m_dir = std::make_unique<TestDir>();
    QVERIFY(m_dir->isValid());
    for (const char *f : {"a/one.txt", "a/two.avi", "a/.hidden", "a/sub/deep.txt", "b/three.txt"})
        QVERIFY(m_dir->makeFile(QLatin1String(f)));
}

QStringList TestFileListModel::names(const FileListModel &model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.index(row).data().toString();
    return out;
}

bool TestFileListModel::fill(const TestDir &dir, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!dir.makeFile(QStringLiteral("a%1.txt").arg(i, 4, 10, QChar(u'0'))))
            return false;
    }
    return true;
}

void TestFileListModel::readOverFolder()
{
    FileListModel model(m_dir->file(QStringLiteral("a")));
    QAbstractItemModelTester tester(&model);
    QVERIFY(model.isReading());
    QCOMPARE(model.rowCount(), 0); // nothing shown before the read is whole
    QVERIFY(readEnded(&model));
    QCOMPARE(names(model), QStringList({"one.txt", "two.avi"}));
    QCOMPARE(model.lastReadEnd(), FileListModel::ReadEnd::Whole);

    QSignalSpy start(&model, &FileListModel::readStarted);
    QSignalSpy end(&model, &FileListModel::readFinished);
    model.setDirectory(m_dir->file(QStringLiteral("b")));
    QCOMPARE(names(model), QStringList({"one.txt", "two.avi"})); // still the old ones
    QVERIFY(end.wait());
    QCOMPARE(start.size(), 1);
    QCOMPARE(end.size(), 1);
    QCOMPARE(names(model), QStringList({"three.txt"}));
    QCOMPARE(model.directory(), QDir::toNativeSeparators(m_dir->file(QStringLiteral("b"))));
}

void TestFileListModel::stoppedReadLeavesListAsItWas_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("another folder") << "folder";
    QTest::newRow("another mask") << "mask";
    QTest::newRow("the folder again") << "again";
    QTest::newRow("a folder that cannot be entered: the old one again") << "missing";
}

// However the read ends on its thread, a stop leaves folder, mask and names
// as they were, and what the thread finds later goes nowhere.
void TestFileListModel::stoppedReadLeavesListAsItWas()
{
    QFETCH(QString, change);
    const QString a = QDir::toNativeSeparators(m_dir->file(QStringLiteral("a")));
    FileListModel model(a);
    QVERIFY(readEnded(&model));
    QVERIFY(m_dir->makeFile(QStringLiteral("a/later.txt")));
    QSignalSpy masks(&model, &FileListModel::maskChanged);
    QSignalSpy end(&model, &FileListModel::readFinished);
    const quint64 reads = model.readCount();
    if (change == u"folder")
        model.setDirectory(m_dir->file(QStringLiteral("b")));
    else if (change == u"mask")
        model.setMask(QStringLiteral("*.avi"));
    else if (change == u"again")
        model.readAgain();
    else
        model.setDirectory(m_dir->file(QStringLiteral("missing")));
    QVERIFY(model.isReading());
    model.cancelRead();

    const auto unchanged = [&] {
        QVERIFY(!model.isReading());
        QCOMPARE(model.directory(), a);
        QCOMPARE(model.mask(), "*.*");
        QCOMPARE(names(model), QStringList({"one.txt", "two.avi"}));
        QCOMPARE(model.lastReadEnd(), FileListModel::ReadEnd::Stopped);
        QCOMPARE(end.size(), 1);
        QVERIFY(!QGuiApplication::overrideCursor());
    };
    unchanged();
    QCOMPARE(masks.size(), 0); // a mask changes only with the names read under it
    // The thread's late answer changes nothing.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    unchanged();
    QVERIFY(model.readCount() <= reads + 1);
    // Still the folder read, so nothing makes it read again...
    const quint64 stopped = model.readCount();
    model.setDirectory(a);
    QVERIFY(readEnded(&model));
    QCOMPARE(model.readCount(), stopped);
    // ...and a read that ends whole shows the folder as it is now.
    model.readAgain();
    QVERIFY(readEnded(&model));
    QCOMPARE(names(model), QStringList({"later.txt", "one.txt", "two.avi"}));
}

// Pointed elsewhere while it reads, the list reads the new folder only: one
// job from start to end, and a stop goes back to what was shown before both.
void TestFileListModel::readTakenOverIsOneJob()
{
    const QString a = m_dir->file(QStringLiteral("a"));
    FileListModel model(a);
    QVERIFY(readEnded(&model));
    QSignalSpy start(&model, &FileListModel::readStarted);
    QSignalSpy end(&model, &FileListModel::readFinished);

    model.setDirectory(m_dir->file(QStringLiteral("b")));
    model.setDirectory(m_dir->file(QStringLiteral("a/sub")));
    QVERIFY(readEnded(&model));
    QCOMPARE(start.size(), 1);
    QCOMPARE(end.size(), 1);
    QCOMPARE(names(model), QStringList({"deep.txt"}));

    model.setDirectory(a);
    model.setMask(QStringLiteral("*.avi"));
    model.cancelRead();
    QCOMPARE(model.directory(), QDir::toNativeSeparators(m_dir->file(QStringLiteral("a/sub"))));
    QCOMPARE(model.mask(), "*.*");
    QCOMPARE(names(model), QStringList({"deep.txt"}));
    QCOMPARE(start.size(), 2);
    QCOMPARE(end.size(), 2);
}

void TestFileListModel::longReadTellsProgress_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<bool>("past"); // the wait cursor's threshold
    QTest::newRow("at the threshold") << 100 << false;
    QTest::newRow("one past it") << 101 << true;
    QTest::newRow("many") << 3000 << true;
}

// A list past a hundred names tells of its progress and shows the wait
// cursor until the read ends; a shorter one shows neither.
void TestFileListModel::longReadTellsProgress()
{
    QFETCH(int, files);
    QFETCH(bool, past);
    TestDir many;
    QVERIFY(fill(many, files));
    FileListModel model(m_dir->file(QStringLiteral("b")));
    QVERIFY(readEnded(&model));
    QList<qint64> told;
    QList<bool> waiting;
    connect(&model, &FileListModel::readProgress, this, [&](qint64 entries) {
        told << entries;
        waiting << (QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor);
    });
    model.setDirectory(many.path());
    QVERIFY(readEnded(&model));
    QCOMPARE(model.rowCount(), files);
    QCOMPARE(!told.isEmpty(), past);
    if (past) {
        QVERIFY(told.first() > 100 && told.last() <= files);
        QVERIFY(!waiting.contains(false));
    }
    QVERIFY(!QGuiApplication::overrideCursor());
}

// Reads stuck for good in the kernel (a dead server) hold every thread of
// the pool: the next read still runs.
void TestFileListModel::readsNeverWaitBehindStuckOnes()
{
    QThreadPool *const pool = QThreadPool::globalInstance();
    QSemaphore stuck, release;
    const int threads = pool->maxThreadCount();
    for (int i = 0; i < threads; ++i) {
        pool->start([&] {
            stuck.release();
            release.acquire();
        });
    }
    const auto unstick = qScopeGuard([&] {
        release.release(threads);
        pool->waitForDone();
    });
    QVERIFY(stuck.tryAcquire(threads, 20000));
    FileListModel model(m_dir->file(QStringLiteral("a")));
    QVERIFY(readEnded(&model, 5000));
    QCOMPARE(names(model), QStringList({"one.txt", "two.avi"}));
}

QTEST_MAIN(TestFileListModel)
#include "tst_filelistmodel.moc"
