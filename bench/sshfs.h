// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// sshfs over loopback for the slow-disk benchmark: an sshd of the
// benchmark's own (bench/loopback_sshd) on 127.0.0.1, and sshfs mounts of
// local folders through it in the benchmark's mount namespace.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

// Starts with a plain fork, no thread: it runs before a user namespace is
// made, so that the sshd is the user's own, not the namespace's root.
class LoopbackSshd
{
public:
    LoopbackSshd()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sshfs")).isEmpty()) {
            m_why = QStringLiteral("no sshfs");
            return;
        }
        char pattern[] = "/tmp/tabulo-bench-sshd-XXXXXX";
        if (!::mkdtemp(pattern)) {
            m_why = QStringLiteral("no temporary folder");
            return;
        }
        m_dir = QString::fromLocal8Bit(pattern);
        if (const passwd *pw = ::getpwuid(::geteuid()))
            m_user = QString::fromLocal8Bit(pw->pw_name);
        int out[2];
        if (::pipe(out) != 0) {
            m_why = QStringLiteral("no pipe");
            return;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::execl(TABULO_LOOPBACK_SSHD, TABULO_LOOPBACK_SSHD, pattern, static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        QByteArray said;
        char buffer[512];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
            if (n > 0)
                said.append(buffer, n);
            else if (errno != EINTR)
                break;
        }
        ::close(out[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        const QList<QByteArray> words = said.trimmed().split(' ');
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && words.size() == 2) {
            m_port = words[0].toInt();
            m_pid = pid_t(words[1].toInt());
        } else {
            m_why = said.isEmpty() ? QStringLiteral("bench/loopback_sshd failed") : QString::fromLocal8Bit(said.trimmed());
        }
    }
    ~LoopbackSshd()
    {
        if (m_pid > 0 && ::kill(m_pid, SIGTERM) == 0) {
            // It removes its pid file as it goes: not a child, so polled.
            for (int i = 0; i < 200 && ::kill(m_pid, 0) == 0; ++i)
                ::usleep(10000);
        }
        if (!m_dir.isEmpty())
            QDir(m_dir).removeRecursively();
    }
    LoopbackSshd(const LoopbackSshd &) = delete;
    LoopbackSshd &operator=(const LoopbackSshd &) = delete;

    // Why the sshfs rounds cannot run, or nothing.
    QString whyNot() const { return m_why; }
    int port() const { return m_port; }
    QString key() const { return m_dir + QStringLiteral("/id_ed25519"); }
    QString user() const { return m_user; }

private:
    QString m_dir;
    QString m_user;
    QString m_why;
    int m_port = 0;
    pid_t m_pid = 0;
};

// An sshfs mount of a local folder, with sshfs's own defaults (its caches
// included), as a user mounts one; unmounted at the end.
class SshfsMount
{
public:
    SshfsMount() = default;
    ~SshfsMount()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_mount.path()).constData(), MNT_DETACH);
    }
    SshfsMount(const SshfsMount &) = delete;
    SshfsMount &operator=(const SshfsMount &) = delete;

    bool start(const LoopbackSshd &sshd, const QString &from)
    {
        QProcess sshfs;
        sshfs.setProcessChannelMode(QProcess::MergedChannels);
        // The user given by name: in a user namespace the process is root.
        sshfs.start(QStringLiteral("sshfs"),
                    {QStringLiteral("%1@127.0.0.1:%2").arg(sshd.user(), from), m_mount.path(), QStringLiteral("-p"),
                     QString::number(sshd.port()), QStringLiteral("-F"), QStringLiteral("/dev/null"), QStringLiteral("-o"),
                     QStringLiteral("IdentityFile=%1,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,"
                                    "BatchMode=yes,LogLevel=ERROR")
                         .arg(sshd.key())});
        // sshfs goes to the background once the mount is in place.
        if (!sshfs.waitForFinished(60000) || sshfs.exitStatus() != QProcess::NormalExit || sshfs.exitCode() != 0) {
            m_why = QStringLiteral("sshfs did not mount: %1").arg(QString::fromLocal8Bit(sshfs.readAll().trimmed()));
            sshfs.kill();
            sshfs.waitForFinished(10000);
            return false;
        }
        m_mounted = true;
        return true;
    }
    QString whyNot() const { return m_why; }
    QString path() const { return m_mount.path(); }
    QString file(const QString &name) const { return m_mount.filePath(name); }

private:
    QTemporaryDir m_mount;
    bool m_mounted = false;
    QString m_why;
};

} // namespace bench
