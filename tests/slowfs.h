// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "testdir.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/xattr.h>
#include <unistd.h>

// Mounts of the test's own: a mount namespace of its own (as root), or a
// user and mount namespace (anyone else, as `unshare -r -m` makes), so that
// no other program sees them and they go with the process. The user
// namespace is only open to a process with one thread: call this before
// anything starts a thread. Gives why not, or nothing.
inline QString ownMountNamespace()
{
    static const QString why = [] {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (uid != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
            const auto put = [](const char *file, const QByteArray &text) {
                QFile f{QLatin1String(file)};
                return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
            };
            if (!put("/proc/self/setgroups", "deny") || !put("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1")
                || !put("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1"))
                return QStringLiteral("cannot map the user into its namespace");
        } else if (uid != 0) {
            return QStringLiteral("no user namespace: %1").arg(QString::fromLocal8Bit(::strerror(errno)));
        } else if (::unshare(CLONE_NEWNS) != 0) {
            return QStringLiteral("no mount namespace: %1").arg(QString::fromLocal8Bit(::strerror(errno)));
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return QStringLiteral("mounts not private: %1").arg(QString::fromLocal8Bit(::strerror(errno)));
        return QString();
    }();
    return why;
}

// A slow or failing disk: tests/slowfs (tabulo_slowfs) serving a view of
// source() at path(), in the test's own mount namespace. Fill source(), then
// start() with the server's options ("--lookup-delay-ms", "2", ...). The
// server can be stopped (SIGSTOP) and resumed, or killed, which leaves a
// mount that answers every call with ENOTCONN. A test that stops the server
// must not touch path() itself but in a child it can leave waiting.
class SlowFs
{
public:
    SlowFs() = default;
    ~SlowFs()
    {
        if (m_server.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_server.processId()), SIGKILL);
            m_server.waitForFinished(10000);
        }
        if (m_mounted)
            ::umount2(QFile::encodeName(m_mount.path()).constData(), MNT_DETACH);
    }
    SlowFs(const SlowFs &) = delete;
    SlowFs &operator=(const SlowFs &) = delete;

    const TestDir &source() const { return m_source; }
    QString path() const { return m_mount.path(); }
    QString file(const QString &name) const { return m_mount.file(name); }

    // Mounts, and gives whether that worked; whyNot() tells why not. The
    // view is of source() or, given, of another folder.
    bool start(const QStringList &options = {}, const QString &from = {})
    {
        m_why = ownMountNamespace();
        if (m_why.isEmpty() && ::access("/dev/fuse", R_OK | W_OK) != 0)
            m_why = QStringLiteral("/dev/fuse: %1").arg(QString::fromLocal8Bit(::strerror(errno)));
        if (!m_why.isEmpty())
            return false;
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(QStringLiteral(TABULO_SLOWFS), QStringList{from.isEmpty() ? m_source.path() : from, m_mount.path()} + options);
        // The server says it is ready once the mount is in place.
        while (m_server.waitForReadyRead(30000)) {
            if (m_server.readAll().contains("ready\n")) {
                m_mounted = true;
                return true;
            }
        }
        m_why = QStringLiteral("tabulo_slowfs did not mount: %1").arg(m_server.errorString());
        return false;
    }
    QString whyNot() const { return m_why; }

    pid_t serverPid() const { return pid_t(m_server.processId()); }
    void stop() const { ::kill(serverPid(), SIGSTOP); }
    void resume() const { ::kill(serverPid(), SIGCONT); }
    // Whether the server has stopped itself (--stop-at) or been stopped.
    bool isStopped() const
    {
        QFile status(QStringLiteral("/proc/%1/stat").arg(serverPid()));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = status.readAll();
        const qsizetype paren = line.lastIndexOf(')');
        return paren > 0 && line.size() > paren + 2 && line.at(paren + 2) == 'T';
    }
    // The requests the kernel has sent the server so far: the first looks
    // at names (LOOKUP), and the looks at attributes again (GETATTR); -1
    // each where the server does not tell.
    struct Requests
    {
        long lookups = -1;
        long getattrs = -1;
    };
    Requests requests() const
    {
        char text[64] = {};
        const ssize_t n = ::getxattr(QFile::encodeName(path()).constData(), "user.tabulo_slowfs.requests", text,
                                     sizeof text - 1);
        Requests r;
        if (n > 0)
            std::sscanf(text, "lookup %ld getattr %ld", &r.lookups, &r.getattrs);
        return r;
    }
    // Whether the server has ended (--die-at, or a kill); the mount stays,
    // answering nothing.
    bool hasEnded() { return m_server.state() == QProcess::NotRunning || m_server.waitForFinished(0); }

private:
    TestDir m_source;
    TestDir m_mount;
    QProcess m_server;
    bool m_mounted = false;
    QString m_why;
};
