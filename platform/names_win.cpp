#include "platform/names.h"

#include <QDir>
#include <QFile>
#include <QUrl>

namespace tabulo::platform {

bool caseSensitiveFileNames()
{
    return false;
}

bool isPathSeparator(QChar c)
{
    return c == u'/' || c == u'\\';
}

bool usesDriveLetters()
{
    return true;
}

QString fromNative(QByteArrayView native)
{
    return QFile::decodeName(native.toByteArray());
}

QByteArray toNative(const QString &text)
{
    return QFile::encodeName(text);
}

QString localPath(const QUrl &url)
{
    return QDir::toNativeSeparators(url.toLocalFile());
}

} // namespace tabulo::platform
