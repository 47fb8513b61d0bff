// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "testdir.h"

#include <QByteArray>
#include <QList>
#include <QString>

#ifndef Q_OS_WIN
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

// A folder holding what a real disk can hold: odd names, links that go
// nowhere or in circles, fifos and sockets, a folder that cannot be read or
// entered. Names are made from raw bytes, as the file system takes them.
// On Windows: names that Win32 paths change or take for a device ("CON",
// "a.", "b "), reached only through the "\\?\" form, hidden and system
// files, a read-only one, a folder deeper than MAX_PATH.
class HostileDir : public TestDir
{
public:
    struct File
    {
        QByteArray name;
        int size;
    };

    // The plain files the list shows, in no particular order.
    QList<File> files;

#ifdef Q_OS_WIN
    // A folder below it whose path is longer than MAX_PATH, and its
    // path relative to the hostile folder.
    static QString deepFolder()
    {
        QString deep = QStringLiteral("deep");
        for (char c = 'a'; c <= 'e'; ++c)
            deep += u'/' + QString(60, QLatin1Char(c));
        return deep;
    }
#endif

    bool build()
    {
        const QList<File> made = {
            {"with spaces .txt", 3},
#ifndef Q_OS_WIN
            // Characters no Windows name holds, and bytes that are no text.
            {"line\nbreak.txt", 6},
            {"tab\tand\rcr.avi", 9},
            {"bell\x07.mp3", 12},
            {"bad\xff\xfe utf8.txt", 15},
#endif
            {"-leading-dash", 18},
            {"--", 21},
            {"Same.txt", 24},
#ifndef Q_OS_WIN
            // Windows names ignore letter case.
            {"same.txt", 27},
            {"SAME.TXT", 30},
#endif
            {"\xd0\xa4\xd0\xb0\xd0\xb9\xd0\xbb.avi", 33}, // Cyrillic
            {"\xf0\x9f\x93\x84 emoji.mp3", 36},
            {QByteArray(251, 'n') + ".txt", 39}, // 255 bytes, the longest name
#ifndef Q_OS_WIN
            {"quote\"and'apostrophe", 42},
            {"back\\slash", 45},
            {"star*and?mark[1]", 48},
#endif
            {"%s%n%x", 51},
#ifdef Q_OS_WIN
            {"CON", 54},
            {"nul.txt", 57},
            {"COM1.mp3", 60},
            {"ends in a dot.", 63},
            {"ends in a space ", 66},
            {"apostrophe's[1]", 69},
            // '*' and '?' as WSL and Samba keep them on NTFS (U+F02A, U+F03F).
            {"star\xef\x80\xaa" "and\xef\x80\xbfmark", 72},
            {"read-only.txt", 75},
#endif
        };
        for (const File &f : made) {
            if (!makeRaw(f.name, f.size))
                return false;
            files.append(f);
        }
#ifdef Q_OS_WIN
        // Not listed: hidden, system.
        return makeRaw("hidden.txt", 1, FILE_ATTRIBUTE_HIDDEN) && makeRaw("system.dat", 1, FILE_ATTRIBUTE_SYSTEM)
            && setAttributes("read-only.txt", FILE_ATTRIBUTE_READONLY) && makeRawDir("sub dir")
            && makeRawDir("hidden dir") && setAttributes("hidden dir", FILE_ATTRIBUTE_HIDDEN)
            && makeRawDir("dot dir./inner") && makeRawDir("AUX") && makeRawDir(deepFolder().toUtf8());
#else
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
#endif
    }

#ifdef Q_OS_WIN
    // Folders, and a file below them, made by the form that takes any name.
    bool makeRaw(const QByteArray &name, int size, DWORD attributes = FILE_ATTRIBUTE_NORMAL) const
    {
        const int slash = name.lastIndexOf('/');
        if (slash > 0 && !makeRawDir(name.left(slash)))
            return false;
        const HANDLE h = ::CreateFileW(longForm(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes,
                                       nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        DWORD written = 0;
        const QByteArray bytes(size, 'x');
        const bool ok = ::WriteFile(h, bytes.constData(), DWORD(size), &written, nullptr) && written == DWORD(size);
        return ::CloseHandle(h) && ok;
    }

    bool makeRawDir(const QByteArray &name) const
    {
        QByteArray at;
        for (const QByteArray &part : name.split('/')) {
            at += (at.isEmpty() ? "" : "/") + part;
            if (!::CreateDirectoryW(longForm(at).c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
                return false;
        }
        return true;
    }

    bool setAttributes(const QByteArray &name, DWORD attributes) const
    {
        return ::SetFileAttributesW(longForm(name).c_str(), attributes);
    }

    QByteArray readRaw(const QString &name) const
    {
        const HANDLE h = ::CreateFileW(longForm(name.toUtf8()).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return {};
        QByteArray out(1 << 16, '\0');
        DWORD got = 0;
        const bool ok = ::ReadFile(h, out.data(), DWORD(out.size()), &got, nullptr);
        ::CloseHandle(h);
        out.resize(ok ? qsizetype(got) : 0);
        return out;
    }

private:
    std::wstring longForm(const QByteArray &name) const
    {
        return L"\\\\?\\" + QDir::toNativeSeparators(file(QString::fromUtf8(name))).toStdWString();
    }
#else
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

    QByteArray readRaw(const QString &name) const { return read(name); }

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
#endif
};
