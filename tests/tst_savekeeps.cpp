// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/error.h"
#include "platform/savefile.h"
#include "texts/texts.h"

#include "inchild.h"
#include "smalldisk.h"
#include "testdir.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <memory>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

using namespace tabulo;

// What a saved-over file keeps of who may read, write and run it, on the
// disks where that is kept differently: ext4 (a loop image) and tmpfs.
class TestSaveKeeps : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keeps_data();
    void keeps();
};

namespace {

// Whether id is one of the ids this process's namespace maps (file: the
// uid_map or the gid_map): all of them for root of the whole machine; in a
// namespace of its own (tests/ownroot.sh), 0 and, where /etc/subuid gives
// the user ids of its own, the other users too.
bool isMapped(const char *file, quint64 id)
{
    QFile map{QString::fromLatin1(file)};
    if (!map.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : map.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() == 3 && id >= f[0].toULongLong() && id - f[0].toULongLong() < f[2].toULongLong())
            return true;
    }
    return false;
}

// Root of the whole machine, not of a user namespace of its own, which can
// neither chattr nor mount a block device nor give a file a capability.
bool isRealRoot()
{
    QFile map(QStringLiteral("/proc/self/uid_map"));
    return ::geteuid() == 0 && map.open(QIODevice::ReadOnly)
        && map.readAll().simplified() == "0 0 4294967295";
}

// The users and groups the cases act as: nobody (65534) and group 100.
bool hasOtherUsers()
{
    return ::geteuid() == 0 && isMapped("/proc/self/uid_map", 65534) && isMapped("/proc/self/gid_map", 65534)
        && isMapped("/proc/self/gid_map", 100);
}

QByteArray nativeOf(const QString &path)
{
    return QFile::encodeName(path);
}

// Everything that decides who may do what with a file, and which file it is.
struct Keeps
{
    QByteArray acl; // as getfacl shows it
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
    QList<QByteArray> attributes; // name=value, the ACL's too
    int flags = 0;                // chattr's
    ino_t inode = 0;

    static Keeps of(const QString &path)
    {
        Keeps k;
        QProcess getfacl;
        getfacl.start(QStringLiteral("getfacl"), {QStringLiteral("-c"), QStringLiteral("-n"), QStringLiteral("-p"), path});
        getfacl.waitForFinished();
        k.acl = getfacl.exitCode() == 0 ? getfacl.readAllStandardOutput() : "getfacl failed";
        const QByteArray native = nativeOf(path);
        struct stat st = {};
        ::stat(native.constData(), &st);
        k.uid = st.st_uid;
        k.gid = st.st_gid;
        k.mode = st.st_mode & 07777;
        k.inode = st.st_ino;
        char names[4096];
        const ssize_t n = ::listxattr(native.constData(), names, sizeof names);
        for (const QByteArray &name : QByteArray(names, std::max<ssize_t>(n, 0)).split('\0')) {
            char value[4096];
            const ssize_t v = name.isEmpty() ? -1 : ::getxattr(native.constData(), name.constData(), value, sizeof value);
            if (v >= 0)
                k.attributes << name + '=' + QByteArray(value, v).toHex();
        }
        std::sort(k.attributes.begin(), k.attributes.end());
        const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::ioctl(fd, FS_IOC_GETFLAGS, &k.flags);
            ::close(fd);
        }
        return k;
    }
};

bool setFacl(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("setfacl"), arguments) == 0;
}

bool setFlags(const QString &path, int flags)
{
    const int fd = ::open(nativeOf(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int now = 0;
    const bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &now) == 0
        && ::ioctl(fd, FS_IOC_SETFLAGS, &(now = (now & ~(FS_IMMUTABLE_FL | FS_APPEND_FL)) | flags)) == 0;
    if (fd >= 0)
        ::close(fd);
    return done;
}

// The user the save runs as: 65534 with the given groups (its primary one
// first); none: the test's own.
bool becomeUser(const QList<gid_t> &groups)
{
    if (groups.isEmpty())
        return true;
    const std::vector<gid_t> list(groups.begin(), groups.end());
    return ::setgroups(list.size(), list.data()) == 0 && ::setgid(list.front()) == 0 && ::setuid(65534) == 0;
}

} // namespace

Q_DECLARE_METATYPE(QList<gid_t>)

void TestSaveKeeps::keeps_data()
{
    QTest::addColumn<QString>("disk");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QList<gid_t>>("saver"); // empty: the test itself
    QTest::addColumn<QString>("road");       // "atomic", "in place" or "refused"
    QTest::addColumn<QString>("needs");      // "root", "other users" or "real root" (of the whole machine)
    const QList<gid_t> self;
    const QList<gid_t> nobody{65534};
    const QList<gid_t> usersMember{65534, 100};
    for (const QString &disk : {QStringLiteral("ext4"), QStringLiteral("tmpfs")}) {
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::addRow("%s, %s", qPrintable(disk), name) << disk;
        };
        row("ACL with a named user and group") << "acl" << self << "atomic" << "root";
        row("user attributes") << "user attributes" << self << "atomic" << "root";
        row("the folder's default ACL, a file without one") << "default acl" << self << "atomic" << "root";
        row("a file capability (security.*)") << "capability" << self << "atomic" << "real root";
        // The case: root's file of group users in a 0777 folder.
        row("another user's file, saved by a member of its group") << "others" << usersMember << "in place" << "other users";
        row("setgid folder, the file's group is the saver's") << "setgid, own group" << nobody << "atomic" << "other users";
        row("setgid folder, a group the saver is not in") << "setgid, other group" << nobody << "in place" << "other users";
        row("flock held by another program") << "flock" << self << "refused" << "root";
        row("record lock held by another program") << "record lock" << self << "refused" << "root";
        row("immutable") << "immutable" << self << "refused" << "real root";
        row("append-only") << "append-only" << self << "refused" << "real root";
    }
}

void TestSaveKeeps::keeps()
{
    QFETCH(QString, disk);
    QFETCH(QString, setup);
    QFETCH(QList<gid_t>, saver);
    QFETCH(QString, road);
    QFETCH(QString, needs);
    if (::geteuid() != 0)
        QSKIP("mounting takes root, or root of a namespace of its own: run it through CTest (tests/ownroot.sh)");
    if ((needs == u"real root" || disk == u"ext4") && !isRealRoot())
        QSKIP("needs root of the whole machine: a capability, chattr or a loop device, which a user namespace "
              "cannot give");
    if (needs == u"other users" && !hasOtherUsers())
        QSKIP("needs the users 65534 and the group 100, which this user namespace does not map "
              "(no ids of its own in /etc/subuid)");
    // Either one mounted in the test's own mount namespace.
    std::unique_ptr<Ext4Disk> ext4;
    std::unique_ptr<SmallDisk> tmpfs;
    const TestDir *on = nullptr;
    if (disk == u"ext4") {
        ext4 = std::make_unique<Ext4Disk>();
        QVERIFY2(ext4->isMounted(), "mounting ext4 failed (scripts/setup installs mkfs.ext4)");
        on = ext4.get();
    } else {
        tmpfs = std::make_unique<SmallDisk>(16 << 20);
        QVERIFY2(tmpfs->isMounted(), qPrintable(tmpfs->whyNot()));
        on = tmpfs.get();
    }
    const QString folder = on->file(QStringLiteral("w"));
    const QByteArray folderNative = nativeOf(folder);
    QCOMPARE(::mkdir(folderNative.constData(), 0777), 0);
    QCOMPARE(::chmod(folderNative.constData(), 0777), 0);
    const QString target = folder + QStringLiteral("/list.txt");
    const QByteArray native = nativeOf(target);
    const QByteArray old("old bytes\r\n");
    QVERIFY(on->makeFile(QStringLiteral("w/list.txt"), old));
    // Named in ACLs: another user where there is one, else the only one.
    const QString other = hasOtherUsers() ? QStringLiteral("65534") : QStringLiteral("0");

    if (setup == u"acl") {
        QCOMPARE(::chmod(native.constData(), 0600), 0);
        QVERIFY(setFacl({QStringLiteral("-m"), "u:" + other + ":rw,g:" + other + ":r,g::-,m::rw,o::-", target}));
    } else if (setup == u"user attributes") {
        QCOMPARE(::setxattr(native.constData(), "user.note", "kept", 4, 0), 0);
        QCOMPARE(::setxattr(native.constData(), "user.empty", "", 0, 0), 0);
    } else if (setup == u"default acl") {
        QCOMPARE(::chmod(native.constData(), 0600), 0);
        QVERIFY(setFacl({QStringLiteral("-d"), QStringLiteral("-m"), "u:" + other + ":rw,o::rw", folder}));
    } else if (setup == u"capability") {
        // Revision 2, effective, CAP_NET_BIND_SERVICE permitted.
        const quint32 cap[] = {0x02000001, 1u << 10, 0, 0, 0};
        QCOMPARE(::setxattr(native.constData(), "security.capability", cap, sizeof cap, 0), 0);
    } else if (setup == u"others") {
        QCOMPARE(::chown(native.constData(), 0, 100), 0);
        QCOMPARE(::chmod(native.constData(), 0660), 0);
    } else if (setup.startsWith(u"setgid")) {
        QCOMPARE(::chown(folderNative.constData(), 0, 100), 0);
        QCOMPARE(::chmod(folderNative.constData(), 02777), 0);
        QCOMPARE(::chown(native.constData(), 65534, setup == u"setgid, own group" ? 65534 : 0), 0);
        QCOMPARE(::chmod(native.constData(), 0664), 0);
    }
    const auto unflag = qScopeGuard([&] { setFlags(target, 0); });
    if (setup == u"immutable" || setup == u"append-only")
        QVERIFY(setFlags(target, setup == u"immutable" ? FS_IMMUTABLE_FL : FS_APPEND_FL));
    const Keeps before = Keeps::of(target);
    QVERIFY2(!before.acl.startsWith("getfacl failed"), "getfacl is missing (scripts/setup installs acl)");
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    int held = -1;
    const auto release = qScopeGuard([&] {
        if (held >= 0)
            ::close(held);
    });
    if (setup == u"flock" || setup == u"record lock") {
        // Held here, after the look above, whose close would let a record
        // lock go; the save runs in a process of its own.
        held = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        struct flock range = {};
        range.l_type = F_RDLCK;
        range.l_whence = SEEK_SET;
        QVERIFY(setup == u"flock" ? ::flock(held, LOCK_SH) == 0 : ::fcntl(held, F_SETLK, &range) == 0);
    }
    const QByteArray bytes("new bytes\r\n");
    const QString message = inChild([&] { return becomeUser(saver); },
                                    [&] {
                                        try {
                                            platform::saveFile(target, bytes);
                                        } catch (const core::Error &e) {
                                            return e.message();
                                        }
                                        return QString();
                                    });
    QCOMPARE(message, road == u"refused" ? texts::cannotCreateFile(target) : QString());
    QCOMPARE(on->read(QStringLiteral("w/list.txt")), road == u"refused" ? old : bytes);

    // Nothing widened, nothing lost, nothing left beside it.
    const Keeps after = Keeps::of(target);
    QCOMPARE(after.acl, before.acl);
    QCOMPARE(after.uid, before.uid);
    QCOMPARE(after.gid, before.gid);
    QCOMPARE(after.mode, before.mode);
    QCOMPARE(after.attributes, before.attributes);
    QCOMPARE(after.flags, before.flags);
    QCOMPARE(after.inode != before.inode, road == u"atomic");
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entries);
}

QTEST_GUILESS_MAIN(TestSaveKeeps)

#include "tst_savekeeps.moc"
