#include "platform/savefile.h"

#include "platform/error.h"
#include "platform/filesystem.h"
#include "texts/texts.h"

#include <QFileInfo>
#include <QSaveFile>

namespace tabulo::platform {

namespace {

[[noreturn]] void cannotCreate(const QString &target)
{
    throw Error(texts::cannotCreateFile(target));
}

[[noreturn]] void writeFailed()
{
    throw Error(texts::streamWriteError());
}

} // namespace

bool targetExists(const QString &target)
{
    return isExistingFile(target);
}

void saveFile(const QString &target, const QByteArray &bytes, bool)
{
    const QFileInfo info(target);
    if (info.exists() && (!info.isFile() || !info.isWritable()))
        cannotCreate(target);
    QSaveFile file(target);
    file.setDirectWriteFallback(false); // never write in place: that could lose the old bytes
    // Unbuffered, so that a failing write is seen here and not lost in a flush.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        cannotCreate(target);
    if (file.write(bytes) != bytes.size() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        writeFailed();
    }
    if (!file.commit()) {
        if (file.error() == QFileDevice::RenameError)
            cannotCreate(target); // written, but it could not take the old file's place
        writeFailed();
    }
}

} // namespace tabulo::platform
