// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/roots.h"
#include "platform/roots_p.h"
#include "platform/mountinfo_p.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QFile>
#include <QHash>

#include <algorithm>

namespace tabulo::platform {

namespace {

// Whether a mount is one a file manager shows: a real device other than the
// root and the system's own boot partitions, mounted whole.
bool showsAsVolume(const QString &root, QByteArrayView device, QByteArrayView within)
{
    if (root == u"/" || !device.startsWith("/dev/") || within != "/")
        return false;
    for (const char *system : {"/boot", "/efi", "/snap", "/var", "/usr", "/etc", "/proc", "/sys", "/run/host"}) {
        const QString prefix = QLatin1String(system);
        if (root == prefix || root.startsWith(prefix + u'/'))
            return false;
    }
    return true;
}

// The file system labels of the devices, from udev's links, which name
// them without a look at any mount.
QHash<QString, QString> deviceLabels()
{
    QHash<QString, QString> labels;
    const QDir byLabel(QStringLiteral("/dev/disk/by-label"));
    for (const QFileInfo &link : byLabel.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        // udev writes a space and other odd bytes as \xHH.
        const QByteArray name = QFile::encodeName(link.fileName());
        QByteArray label;
        for (qsizetype i = 0; i < name.size(); ++i) {
            bool ok = false;
            if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
                const int c = name.mid(i + 2, 2).toInt(&ok, 16);
                if (ok) {
                    label += char(c);
                    i += 3;
                }
            }
            if (!ok)
                label += name[i];
        }
        labels.insert(link.canonicalFilePath(), QString::fromUtf8(label));
    }
    return labels;
}

} // namespace

std::vector<Volume> volumesInMountInfo(QByteArrayView mountInfo, const QHash<QString, QString> &labels)
{
    std::vector<Volume> out;
    for (const MountLine &m : mountLines(mountInfo)) {
        const QString root = QDir::cleanPath(QFile::decodeName(m.point));
        // A mount over another hides it.
        out.erase(std::remove_if(out.begin(), out.end(), [&](const Volume &v) { return v.path == root; }), out.end());
        if (!showsAsVolume(root, m.source, m.within))
            continue;
        const QFileInfo deviceFile(QFile::decodeName(m.source));
        const QString resolved = deviceFile.canonicalFilePath();
        const QString label = labels.value(resolved.isEmpty() ? deviceFile.filePath() : resolved);
        out.push_back({label.isEmpty() ? root : label, root});
    }
    return out;
}

namespace {

QString desktopFolderFromEnvironment()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty() && answersAsFolder(desktop))
        return QDir::cleanPath(desktop);
    return QDir::cleanPath(QDir::homePath());
}

std::vector<Volume> systemVolumes()
{
    std::vector<Volume> out;
    out.push_back({QDir::toNativeSeparators(QDir::rootPath()), QDir::cleanPath(QDir::rootPath())});
    // The kernel's own list, read without a call into any of the mounts:
    // a mount whose server has stopped would never answer one.
    QFile mountInfo(QStringLiteral("/proc/self/mountinfo"));
    if (!mountInfo.open(QIODevice::ReadOnly))
        return out;
    // Not readAll: the kernel tells no size for the file.
    QByteArray text;
    while (!mountInfo.atEnd()) {
        const QByteArray chunk = mountInfo.read(1 << 16);
        if (chunk.isEmpty())
            break;
        text += chunk;
    }
    for (Volume &v : volumesInMountInfo(text, deviceLabels()))
        out.push_back(std::move(v));
    return out;
}

} // namespace

Roots systemRoots()
{
    return {.desktop = desktopFolderFromEnvironment(),
            .desktopName = QStandardPaths::displayName(QStandardPaths::DesktopLocation),
            .home = QDir::cleanPath(QDir::homePath()),
            .volumes = systemVolumes};
}

} // namespace tabulo::platform
