// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "testdir.h"

#include <QByteArray>
#include <QList>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// A folder holding what a real disk can hold: odd names, links that go
// nowhere or in circles, fifos and sockets, a folder that cannot be read or
// entered. Names are made from raw bytes, as the file system takes them.
class HostileDir : public TestDir
{
public:
    struct File
    {
        QByteArray name;
        int size;
    };

    // The plain files it holds, in no particular order.
    QList<File> files;

    bool build()
    {
        const QList<QByteArray> names = {
            "with spaces .txt",
            "line\nbreak.txt",
            "tab\tand\rcr.avi",
            "bell\x07.mp3",
            "bad\xff\xfe utf8.txt",
            "-leading-dash",
            "--",
            "Same.txt",
            "same.txt",
            "SAME.TXT",
            "\xd0\xa4\xd0\xb0\xd0\xb9\xd0\xbb.avi", // Cyrillic
            "\xf0\x9f\x93\x84 emoji.mp3",
            QByteArray(251, 'n') + ".txt", // 255 bytes, the longest name
            "quote\"and'apostrophe",
            "back\\slash",
            "star*and?mark[1]",
            "%s%n%x",
        };
        int size = 0;
        for (const QByteArray &name : names) {
            if (!makeRaw(name, ++size * 3))
                return false;
            files.append({name, size * 3});
        }
        const QByteArray base = QFile::encodeName(path()) + '/';
        const auto ok = [](int rc) { return rc == 0; };
        return ok(::mkdir((base + "sub dir").constData(), 0755))
            && ok(::mkdir((base + "no access").constData(), 0755))
            && ok(::symlink("loop-b", (base + "loop-a").constData()))
            && ok(::symlink("loop-a", (base + "loop-b").constData()))
            && ok(::symlink("nowhere", (base + "dangling").constData()))
            && ok(::symlink(".", (base + "self").constData()))
            && ok(::mkfifo((base + "fifo").constData(), 0600)) && makeSocket(base + "socket")
            && ok(::chmod((base + "no access").constData(), 0));
    }

    ~HostileDir()
    {
        ::chmod((QFile::encodeName(path()) + "/no access").constData(), 0755);
        if (m_socket >= 0)
            ::close(m_socket);
        // QDir cannot name files whose bytes are no valid text; unlink them here.
        if (DIR *d = ::opendir(QFile::encodeName(path()).constData())) {
            while (const dirent *e = ::readdir(d))
                ::unlinkat(::dirfd(d), e->d_name, 0);
            ::closedir(d);
        }
    }

    bool makeRaw(const QByteArray &name, int size) const
    {
        const int fd = ::open((QFile::encodeName(path()) + '/' + name).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return false;
        const bool written = ::write(fd, QByteArray(size, 'x').constData(), size_t(size)) == size;
        return ::close(fd) == 0 && written;
    }

private:
    bool makeSocket(const QByteArray &at)
    {
        m_socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (m_socket < 0 || size_t(at.size()) >= sizeof addr.sun_path)
            return false;
        qstrcpy(addr.sun_path, at.constData());
        return ::bind(m_socket, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    }

    int m_socket = -1;
};
