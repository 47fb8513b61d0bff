// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <functional>

#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

// Runs body in a forked child and gives back the text it returned, so that a
// test can act under limits it must not put on itself: another user (root
// ignores permission bits), a file-size limit. Gives "child failed: ..." when
// the child could not be set up or did not end normally.
inline QString inChild(const std::function<bool()> &setUp, const std::function<QString()> &body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return QStringLiteral("child failed: pipe");
    const pid_t pid = ::fork();
    if (pid < 0)
        return QStringLiteral("child failed: fork");
    if (pid == 0) {
        ::close(fds[0]);
        QByteArray out = setUp() ? body().toUtf8() : QByteArray("child failed: set-up");
        const char *p = out.constData();
        qsizetype left = out.size();
        while (left > 0) {
            const ssize_t n = ::write(fds[1], p, size_t(left));
            if (n <= 0)
                break;
            p += n;
            left -= n;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray got;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        got.append(buf, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("child failed: status %1").arg(status);
    return QString::fromUtf8(got);
}

// Why this process cannot act as nobody (65534) here, empty when it can.
// Root may, where that id is mapped: a user namespace of a normal user's
// own (ownroot.sh) maps it only from the ids /etc/subuid gives the user.
inline QString noOtherUser()
{
    if (::geteuid() != 0)
        return QStringLiteral("not root (tests/ownroot.sh makes a normal user root of a namespace of its own)");
    const auto mapped = [](const char *file) {
        QFile f(QString::fromLatin1(file));
        if (!f.open(QIODevice::ReadOnly))
            return true; // no user namespaces: every id is there
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() == 3 && fields[0].toLongLong() <= 65534
                && 65534 < fields[0].toLongLong() + fields[2].toLongLong())
                return true;
        }
        return false;
    };
    if (!mapped("/proc/self/uid_map") || !mapped("/proc/self/gid_map"))
        return QStringLiteral("nobody's id is not mapped in this user namespace (no ids of /etc/subuid, "
                              "or no newuidmap)");
    return {};
}

// Set-up steps for inChild.
inline bool asNobody()
{
    return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0
        && ::geteuid() == 65534;
}

inline bool withFileSizeLimit(rlim_t bytes)
{
    std::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails with EFBIG
    const rlimit limit{bytes, bytes};
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}
