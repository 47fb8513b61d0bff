#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A temporary folder that makes files with given bytes, and their folders.
class TestDir : public QTemporaryDir
{
public:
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
};
