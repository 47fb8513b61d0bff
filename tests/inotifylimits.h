// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

// Takes inotify away from this process for real, in a child of a test (the
// limits it touches are the process's or those of a user of its own), and
// gives it back. Each way leaves the process unable to watch a folder.
class InotifyExhaustion
{
public:
    enum class Kind {
        Descriptors, // no descriptor left under the process's limit
        Instances,   // every inotify instance its user may have is open
        Watches,     // every watch its user may have is set
    };

    ~InotifyExhaustion() { giveBack(); }

    // Empty when inotify is gone, else what went wrong. Instances and
    // watches switch to a user id of their own, with no other process;
    // where no user namespace can be had, watches are used up on files made
    // in scratch, a folder that user may write.
    QString take(Kind kind, const QByteArray &scratch)
    {
        m_kind = kind;
        m_scratch = scratch;
        switch (kind) {
        case Kind::Descriptors: {
            if (::getrlimit(RLIMIT_NOFILE, &m_limit) != 0)
                return QStringLiteral("getrlimit");
            const int free = ::dup(0);
            ::close(free);
            const rlimit none{rlim_t(free), m_limit.rlim_max};
            if (::setrlimit(RLIMIT_NOFILE, &none) != 0)
                return QStringLiteral("setrlimit");
            return probe(EMFILE);
        }
        case Kind::Instances: {
            // Where no user id of its own can be had (a normal user's
            // namespace maps few), a user namespace's own limit, lowered.
            if (::geteuid() == 0 && ownUserNamespace()) {
                if (!writeLimit("/proc/sys/user/max_inotify_instances", 0))
                    return QStringLiteral("max_inotify_instances");
                m_namespaced = true;
                return probe(EMFILE);
            }
            const QString why = becomeOwnUser(readLimit("/proc/sys/fs/inotify/max_user_instances") + 64);
            if (!why.isEmpty())
                return why;
            for (;;) {
                const int fd = ::inotify_init1(IN_CLOEXEC);
                if (fd < 0)
                    return errno == EMFILE ? QString() : QStringLiteral("inotify_init1: %1").arg(errno);
                m_fds.push_back(fd);
            }
        }
        case Kind::Watches:
            // A user namespace has limits of its own, which it may lower.
            if (ownUserNamespace() && writeLimit("/proc/sys/user/max_inotify_watches", 0)) {
                m_namespaced = true;
                return probe(ENOSPC);
            }
            return fillWatches();
        }
        return QStringLiteral("unknown kind");
    }

    void giveBack()
    {
        for (const int fd : m_fds)
            ::close(fd);
        m_fds.clear();
        if (m_kind == Kind::Descriptors && m_limit.rlim_cur != 0)
            ::setrlimit(RLIMIT_NOFILE, &m_limit);
        if (m_namespaced)
            writeLimit(m_kind == Kind::Instances ? "/proc/sys/user/max_inotify_instances"
                                                 : "/proc/sys/user/max_inotify_watches",
                       1 << 20);
        m_namespaced = false;
    }

    // Whether the watches were taken in a user namespace rather than one by one.
    bool namespaced() const { return m_namespaced; }

private:
    static long readLimit(const char *file)
    {
        QFile f(QString::fromLatin1(file));
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLong() : -1;
    }
    static bool writeLimit(const char *file, long value)
    {
        QFile f(QString::fromLatin1(file));
        return f.open(QIODevice::WriteOnly) && f.write(QByteArray::number(qlonglong(value))) > 0;
    }
    static bool writeFile(const char *file, const QByteArray &text)
    {
        QFile f(QString::fromLatin1(file));
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    }

    // Root of a user namespace of its own, mapped onto root outside.
    static bool ownUserNamespace()
    {
        return ::unshare(CLONE_NEWUSER) == 0 && writeFile("/proc/self/uid_map", "0 0 1")
            && writeFile("/proc/self/setgroups", "deny") && writeFile("/proc/self/gid_map", "0 0 1");
    }

    // A user id no other process has, with room for descriptors beyond the
    // user's inotify limits.
    QString becomeOwnUser(long descriptors)
    {
        const rlimit room{rlim_t(descriptors), rlim_t(descriptors)};
        if (::getrlimit(RLIMIT_NOFILE, &m_limit) != 0 || ::setrlimit(RLIMIT_NOFILE, &room) != 0)
            return QStringLiteral("setrlimit: %1").arg(errno);
        const uid_t own = uid_t(0x7ff00000u + (unsigned(::getpid()) & 0xfffffu));
        if (::setgid(gid_t(own)) != 0 || ::setuid(own) != 0)
            return QStringLiteral("setuid: %1").arg(errno);
        return {};
    }

    // Fills the user's watches one by one, each on a file of its own made in
    // scratch (a watch more on an entry watched already costs nothing).
    QString fillWatches()
    {
        const QString why = becomeOwnUser(64);
        if (!why.isEmpty())
            return why;
        const int fd = ::inotify_init1(IN_CLOEXEC);
        if (fd < 0)
            return QStringLiteral("inotify_init1: %1").arg(errno);
        m_fds.push_back(fd);
        for (long i = 0;; ++i) {
            const QByteArray file = m_scratch + '/' + QByteArray::number(qlonglong(i));
            const int made = ::open(file.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
            if (made < 0)
                return QStringLiteral("open: %1").arg(errno);
            ::close(made);
            if (::inotify_add_watch(fd, file.constData(), IN_ATTRIB) < 0)
                return errno == ENOSPC ? QString() : QStringLiteral("inotify_add_watch: %1").arg(errno);
        }
    }

    // The process can no longer set a watch, failing with that error.
    static QString probe(int expected)
    {
        const int fd = ::inotify_init1(IN_CLOEXEC);
        if (fd < 0)
            return errno == expected ? QString() : QStringLiteral("inotify_init1: %1").arg(errno);
        const int wd = ::inotify_add_watch(fd, "/", IN_CREATE);
        const int error = errno;
        ::close(fd);
        if (wd >= 0)
            return QStringLiteral("a watch could still be set");
        return error == expected ? QString() : QStringLiteral("inotify_add_watch: %1").arg(error);
    }

    Kind m_kind = Kind::Descriptors;
    rlimit m_limit{};
    std::vector<int> m_fds;
    bool m_namespaced = false;
    QByteArray m_scratch;
};
