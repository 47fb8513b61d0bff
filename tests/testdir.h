// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// Not the system's message box: the program's.
#undef MessageBox

#include <string>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// A temporary folder that makes files with given bytes, and their folders.
class TestDir : public QTemporaryDir
{
public:
    TestDir() = default;
    // QDir cannot name entries whose bytes are no valid text: everything
    // inside goes by its bytes first.
    ~TestDir()
    {
        if (!isValid())
            return;
#ifdef Q_OS_WIN
        // Nor can it reach "CON", "a." or "b " there, nor remove what is read-only.
        removeInside(L"\\\\?\\" + QDir::toNativeSeparators(path()).toStdWString());
#else
        removeInside(QFile::encodeName(path()));
#endif
    }
    TestDir(const TestDir &) = delete;
    TestDir &operator=(const TestDir &) = delete;

    QString file(const QString &name) const { return QDir(path()).filePath(name); }

    bool makeFile(const QString &name, const QByteArray &bytes = {}) const
    {
        const QString at = file(name);
        QDir().mkpath(QFileInfo(at).path());
        QFile f(at);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }

    // A file named by its bytes, which need not be valid text (on Windows
    // the name's UTF-16 in WTF-8, as the program keeps names there).
    bool makeNative(const QByteArray &name, QByteArrayView bytes = {}) const
    {
#ifdef Q_OS_WIN
        return makeFile(QString::fromUtf8(name), bytes.toByteArray());
#else
        const int fd = ::open((QFile::encodeName(path()) + '/' + name).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return false;
        const bool written = ::write(fd, bytes.data(), size_t(bytes.size())) == bytes.size();
        return ::close(fd) == 0 && written;
#endif
    }

    bool makeDir(const QString &name) const { return QDir().mkpath(file(name)); }

    QByteArray read(const QString &name) const
    {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
#ifdef Q_OS_WIN
    static void removeInside(const std::wstring &dir)
    {
        WIN32_FIND_DATAW found;
        const HANDLE h = ::FindFirstFileW((dir + L"\\*").c_str(), &found);
        if (h == INVALID_HANDLE_VALUE)
            return;
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring at = dir + L'\\' + name;
            ::SetFileAttributesW(at.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                ::DeleteFileW(at.c_str());
                continue;
            }
            // A link's target is not emptied.
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                removeInside(at);
            ::RemoveDirectoryW(at.c_str());
        } while (::FindNextFileW(h, &found));
        ::FindClose(h);
    }
#else
    static void removeInside(const QByteArray &dir)
    {
        DIR *d = ::opendir(dir.constData());
        if (!d)
            return;
        while (const dirent *e = ::readdir(d)) {
            const QByteArray name(e->d_name);
            if (name == "." || name == "..")
                continue;
            const QByteArray at = dir + '/' + name;
            struct stat st;
            if (::lstat(at.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
                ::chmod(at.constData(), 0700);
                removeInside(at);
                ::rmdir(at.constData());
            } else {
                ::unlink(at.constData());
            }
        }
        ::closedir(d);
    }
#endif
};
