#include "platform/entrylookup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// The lookups through Qt, one call each: Windows has no ring for them.

namespace tabulo::platform {

namespace {

bool plainCalls = false;

} // namespace

struct EntryLookup::Impl
{
    QDir dir;
    bool open = false;
};

EntryLookup::EntryLookup(const QString &dir)
    : m_impl(new Impl{QDir(dir), QFileInfo(dir).isDir()})
{
}

EntryLookup::~EntryLookup()
{
    delete m_impl;
}

bool EntryLookup::batched() const
{
    return false;
}

void EntryLookup::forcePlainCalls(bool plain)
{
    plainCalls = plain;
}

void EntryLookup::lookUp(std::size_t count, const std::function<const char *(std::size_t)> &name,
                         const std::function<void(std::size_t, const EntryInfo &)> &found) const
{
    for (std::size_t i = 0; i < count; ++i) {
        EntryInfo info;
        const QFileInfo file(m_impl->dir.filePath(QFile::decodeName(name(i))));
        if (m_impl->open && file.exists()) {
            info.type = file.isDir() ? EntryInfo::Type::Folder
                : file.isFile()     ? EntryInfo::Type::File
                                    : EntryInfo::Type::Other;
            info.size = file.isDir() ? 0 : quint64(file.size());
        }
        found(i, info);
    }
}

} // namespace tabulo::platform
