#include "listing/listing.h"

namespace tabulo::listing {

QStringList parseCutText(const QString &text)
{
    QStringList list = text.split(u';');
    // split() gives one empty part after a final ';', and one for an empty text.
    if (text.isEmpty() || text.endsWith(u';'))
        list.removeLast();
    return list;
}

QString cutName(const QString &name, const QStringList &cutList)
{
    for (const QString &entry : cutList) {
        const QStringView ext = QStringView(entry).startsWith(u'.') ? QStringView(entry).mid(1)
                                                                    : QStringView(entry);
        if (ext.isEmpty())
            continue;
        const qsizetype dot = name.size() - ext.size() - 1;
        if (dot >= 0 && name[dot] == u'.' && QStringView(name).mid(dot + 1) == ext)
            return name.left(dot);
    }
    return name;
}

QString sizeSuffix(quint64 size)
{
    return QStringLiteral("  (") + QString::number(size) + u')';
}

QString composeLine(const fs::FileEntry &item, const Options &options, const SizeLookup &size)
{
    QString line = options.cut ? cutName(item.name, options.cutList) : item.name;
    if (options.addSize)
        line += sizeSuffix(size(item));
    return line;
}

} // namespace tabulo::listing
