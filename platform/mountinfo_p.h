// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <vector>

namespace tabulo::platform {

// A mountinfo field with its octal escapes ("\040" for a space) undone.
inline QByteArray unescapedMountField(QByteArrayView field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const auto octal = [&](qsizetype at) { return at < field.size() && field[at] >= '0' && field[at] <= '7'; };
        if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            out += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// A line of a /proc/<pid>/mountinfo, its fields unescaped.
struct MountLine
{
    int id = -1;
    QByteArray within; // the part of the file system mounted
    QByteArray point;
    QByteArray type;
    QByteArray source;
};

// The lines of a mountinfo in its order; malformed ones are passed over.
inline std::vector<MountLine> mountLines(QByteArrayView mountInfo)
{
    std::vector<MountLine> out;
    for (const QByteArray &line : QByteArray(mountInfo.data(), mountInfo.size()).split('\n')) {
        // id parent major:minor root mountpoint options [optional...] - type source superoptions
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() < 5 || dash < 6 || dash + 2 >= fields.size())
            continue;
        out.push_back({fields[0].toInt(), unescapedMountField(fields[3]), unescapedMountField(fields[4]),
                       unescapedMountField(fields[dash + 1]), unescapedMountField(fields[dash + 2])});
    }
    return out;
}

} // namespace tabulo::platform
