#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

// A temporary folder that makes files with given bytes, and their folders.
class TestDir : public QTemporaryDir
{
public:
    TestDir() = default;
    // QDir cannot name entries whose bytes are no valid text: everything
    // inside goes by its bytes first.
    ~TestDir()
    {
        if (isValid())
            removeInside(QFile::encodeName(path()));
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

    bool makeDir(const QString &name) const { return QDir().mkpath(file(name)); }

    QByteArray read(const QString &name) const
    {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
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
};
