// SPDX-License-Identifier: GPL-3.0-or-later
// The splitting of a typed path and the check built on it, in both path
// styles, against a made-up disk that the input decides. Input: line 1 holds
// the options, the rest is the typed text (UTF-8, or UTF-16 code units with
// 'u'). Options: 'f' the disk says every probed name is a file, 'd' every
// one is a folder, both: each name is a file, a folder or nothing as its hash
// decides (neither: nothing exists); '1' the current directory is a root,
// '2' a folder on a share, '3' a share root (Posix has no shares: '2' and '3'
// keep its default); 'r' a drive's own current folder is its root; 'h' the
// home folder is the root.

#include "fuzz.h"

#include "core/pathsplit.h"

#include <QDir>
#include <QHash>

#include <algorithm>

using namespace tabulo;
using core::PathStyle;

namespace {

enum class Kind { Nothing, File, Folder };

struct Disk {
    bool filesExist = false;
    bool foldersExist = false;
    QString posixCurrent = QStringLiteral("/home/u/docs");
    QString windowsCurrent = QStringLiteral("C:\\Work");
    QString home = QStringLiteral("/home/u");
    bool driveAtRoot = false;

    Kind kindOf(const QString &path) const
    {
        if (filesExist && foldersExist)
            return Kind(qHash(path) % 3);
        return filesExist ? Kind::File : foldersExist ? Kind::Folder : Kind::Nothing;
    }
};

struct Probe {
    bool folder; // isFolder, else isFile
    QString path;
    bool answer;
};

struct Run {
    core::SplitPath parts;
    QList<Probe> probed;
    QString probes() const
    {
        QStringList out;
        for (const Probe &p : probed)
            out << QStringLiteral("%1 %2 -> %3")
                       .arg(p.folder ? QStringLiteral("folder") : QStringLiteral("file"),
                           fuzz::units(p.path), p.answer ? QStringLiteral("yes") : QStringLiteral("no"));
        return out.join(QStringLiteral(", "));
    }
};

core::PathProbes probesOn(const Disk &disk, PathStyle style, QList<Probe> &asked)
{
    core::PathProbes probes;
    probes.currentDirectory
        = [&disk, style] { return style == PathStyle::Posix ? disk.posixCurrent : disk.windowsCurrent; };
    probes.driveCurrentFolder = [&disk](QChar drive) {
        return QString(drive)
            + (disk.driveAtRoot ? QStringLiteral(":\\") : QStringLiteral(":\\Games"));
    };
    probes.homeFolder = [&disk] { return disk.home; };
    probes.isFile = [&disk, &asked](const QString &path) {
        asked.append({false, path, disk.kindOf(path) == Kind::File});
        return asked.back().answer;
    };
    probes.isFolder = [&disk, &asked](const QString &path) {
        asked.append({true, path, disk.kindOf(path) == Kind::Folder});
        return asked.back().answer;
    };
    return probes;
}

Run split(const QString &text, PathStyle style, const Disk &disk)
{
    Run run;
    run.parts = core::splitPath(text, style, probesOn(disk, style, run.probed));
    return run;
}

// Posix: "~" alone or before a '/' stands for the home folder.
QString withHome(const QString &text, const Disk &disk)
{
    if (text != u"~" && !text.startsWith(u"~/"))
        return text;
    if (disk.home == u"/")
        return text == u"~" ? disk.home : text.mid(1);
    return disk.home + text.mid(1);
}

bool isSeparator(QChar c, PathStyle style)
{
    if (style == PathStyle::Posix)
        return c == u'/';
    return c == u'\\' || c == u'/' || c == u':';
}

bool wildcards(const QString &s) { return s.contains(u'*') || s.contains(u'?'); }

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// "\\server\share": two separators, then a server and a share name, both
// non-empty and free of separators.
bool isShareRoot(const QString &root)
{
    const auto slash = [](QChar c) { return c == u'\\' || c == u'/'; };
    if (root.size() < 5 || !slash(root[0]) || !slash(root[1]))
        return false;
    qsizetype slashes = 0;
    for (qsizetype i = 2; i < root.size(); ++i) {
        if (slash(root[i])) {
            if (i == 2 || i == root.size() - 1)
                return false;
            ++slashes;
        }
    }
    return slashes == 1;
}

bool isDriveRoot(const QString &root)
{
    return root.size() == 2 && root[0] >= u'A' && root[0] <= u'Z' && root[1] == u':';
}

// The check of a typed text and the split agree: the check accepts exactly
// when the text is not empty and the split's target is an existing folder.
void checkTypedPathCheck(const QString &text, PathStyle style, const Disk &disk, const Run &split)
{
    QList<Probe> asked;
    const std::optional<QString> folder
        = core::typedPathFolder(text, style, probesOn(disk, style, asked));
    const core::SplitPath &p = split.parts;
    const auto detail = [&] {
        QStringList probes;
        for (const Probe &q : asked)
            probes << (q.folder ? QStringLiteral("folder ") : QStringLiteral("file ")) + fuzz::units(q.path);
        return QStringLiteral("%1 %2 -> %3; target %4, file %5; asked %6")
            .arg(style == PathStyle::Posix ? QStringLiteral("posix") : QStringLiteral("windows"),
                fuzz::units(text), folder ? fuzz::units(*folder) : QStringLiteral("refused"),
                fuzz::units(p.target), fuzz::units(p.file), probes.join(QStringLiteral(", ")));
    };
    const bool targetIsFolder = disk.kindOf(p.target) == Kind::Folder;
    fuzz::check(folder.has_value() == (!text.isEmpty() && targetIsFolder),
        "the check accepts exactly a text whose split target is an existing folder", detail);
    if (!folder)
        return;
    const bool saidFile = !split.probed.isEmpty() && split.probed[0].answer;
    fuzz::check(p.file.isEmpty() || saidFile || p.pattern,
        "an accepted text names a folder, a file in it or a pattern", detail);
    // The same questions as the split, then one about the target.
    fuzz::check(asked.size() == split.probed.size() + 1 && asked.back().folder
            && asked.back().path == p.target,
        "the check asks what the split asks, then about the target", detail);
    if (style == PathStyle::Posix) {
        fuzz::check(folder->startsWith(u'/') && QDir::cleanPath(*folder) == *folder,
            "an accepted folder is absolute and clean", detail);
        const QString absolute
            = p.target.startsWith(u'/') ? p.target : disk.posixCurrent + u'/' + p.target;
        fuzz::check(*folder == QDir::cleanPath(absolute),
            "the check leads where the split goes", detail);
    }
}

void checkSplit(const QString &text, PathStyle style, const Disk &disk)
{
    const bool posix = style == PathStyle::Posix;
    const Run run = split(text, style, disk);
    const core::SplitPath &p = run.parts;
    const auto detail = [&] {
        return QStringLiteral("%1 %2 -> root %3, folder %4, file %5%6, target %7; probed %8")
            .arg(posix ? QStringLiteral("posix") : QStringLiteral("windows"), fuzz::units(text),
                fuzz::units(p.root), fuzz::units(p.folder), fuzz::units(p.file),
                p.pattern ? QStringLiteral(" (pattern)") : QString(), fuzz::units(p.target),
                run.probes());
    };

    const Run again = split(text, style, disk);
    fuzz::check(again.parts.root == p.root && again.parts.folder == p.folder
            && again.parts.file == p.file && again.parts.target == p.target
            && again.parts.pattern == p.pattern,
        "the same text on the same disk splits the same way", detail);

    // The disk is asked about the last part only: whether it is a file and,
    // for a name with wildcards that is none, whether it is a folder.
    fuzz::check(run.probed.size() <= 2, "the disk is asked two questions at most", detail);
    if (!run.probed.isEmpty())
        fuzz::check(!run.probed[0].folder, "the first question is whether it is a file", detail);
    if (run.probed.size() == 2) {
        fuzz::check(run.probed[1].folder && run.probed[1].path == run.probed[0].path
                && !run.probed[0].answer,
            "only a name that is no file is asked about as a folder", detail);
        const QString &asked = run.probed[1].path;
        qsizetype name = asked.size();
        while (name > 0 && !isSeparator(asked[name - 1], style))
            --name;
        fuzz::check(wildcards(asked.mid(name)), "only a name with wildcards is asked about as a folder", detail);
    }
    const bool saidFile = !run.probed.isEmpty() && run.probed[0].answer;
    const bool saidFolder = run.probed.size() == 2 && run.probed[1].answer;
    fuzz::check(
        std::none_of(p.file.begin(), p.file.end(), [&](QChar c) { return isSeparator(c, style); }),
        "the file part holds no separator", detail);
    fuzz::check(p.file.isEmpty() || p.pattern || saidFile,
        "the file part is empty, a pattern or an existing file", detail);
    fuzz::check(p.pattern == (!p.file.isEmpty() && wildcards(p.file) && !saidFile),
        "a pattern is a last part with wildcards that is no file", detail);
    if (saidFile)
        fuzz::check(!p.file.isEmpty(), "an existing file stays the file part", detail);
    if (saidFolder)
        fuzz::check(p.file.isEmpty(), "an existing folder is a folder, whatever its name holds", detail);
    if (!p.file.isEmpty()) {
        // The file or pattern is looked for in the folder part, not somewhere else.
        fuzz::check(!run.probed.isEmpty(), "a file part was looked up", detail);
        const QString &asked = run.probed[0].path;
        const qsizetype nameStart = asked.size() - p.file.size();
        fuzz::check(
            asked.endsWith(p.file) && nameStart > 0 && isSeparator(asked[nameStart - 1], style),
            "the file is looked up under its own name in a folder", detail);
        // In the folder that the list goes to, with one separator between
        // unless that folder already ends with one.
        const qsizetype between = asked.size() - p.target.size() - p.file.size();
        fuzz::check(asked.startsWith(p.target)
                && (between == 1
                    || (between == 0 && !p.target.isEmpty()
                        && isSeparator(p.target.back(), style))),
            "the file is looked up in the folder part", detail);
        // "~" is the home folder's path, which then ends with it.
        const QString typed = posix ? withHome(text, disk) : text;
        fuzz::check(typed.endsWith(p.file), "the file part ends the typed text", detail);
    }
    if (!text.isEmpty() && isSeparator(text.back(), style))
        fuzz::check(p.file.isEmpty(), "a text ending with a separator names no file", detail);

    const bool bracketed = text.size() >= 2 && text.startsWith(u'[') && text.endsWith(u']');
    if (bracketed) {
        fuzz::check(
            p.file.isEmpty() && run.probed.isEmpty() && p.folder == text.mid(1, text.size() - 2),
            "a bracketed text is the folder between the brackets", detail);
    }

    checkTypedPathCheck(text, style, disk, run);

    if (posix) {
        fuzz::check(p.root.isEmpty(), "a Posix path has no root part", detail);
        fuzz::check(p.target == p.folder, "the list goes to the folder part", detail);
        const QString expanded = bracketed ? text : withHome(text, disk);
        if (expanded.startsWith(u'/'))
            fuzz::check(
                p.target.startsWith(u'/'), "an absolute text gives an absolute target", detail);
        if (!bracketed && expanded != text) {
            const QString named = p.file.isEmpty() || p.target.endsWith(u'/')
                ? p.target + p.file
                : p.target + u'/' + p.file;
            fuzz::check(named.startsWith(disk.home), "~ is the home folder", detail);
        }
        if (!bracketed && !expanded.contains(u'/')) {
            fuzz::check(p.target.startsWith(disk.posixCurrent),
                "a bare name is taken in the current directory", detail);
        }
        const qsizetype sep = expanded.lastIndexOf(u'/');
        if (!bracketed && sep >= 0) {
            const QString last = expanded.mid(sep + 1);
            const QString before = expanded.left(sep);
            if (!p.file.isEmpty()) {
                fuzz::check(
                    p.file == last && p.folder == (before.isEmpty() ? QStringLiteral("/") : before),
                    "the file part is the text after the last '/', the folder the text before",
                    detail);
            } else if (!last.isEmpty()) {
                fuzz::check(p.target.endsWith(u'/' + last),
                    "a last part that is no file is the last folder", detail);
            } else {
                fuzz::check(p.target == (before.isEmpty() ? QStringLiteral("/") : before),
                    "a trailing '/' leaves the folder before it", detail);
            }
        }
        return;
    }

    fuzz::check(isDriveRoot(p.root) || isShareRoot(p.root),
        "the root is a drive \"X:\" or a share \"\\\\server\\share\"", detail);
    if (text.size() >= 2 && isAsciiLetter(text[0]) && text[1] == u':' && !bracketed)
        fuzz::check(p.root == text.left(2).toUpper(), "a typed drive is the root", detail);
    if (bracketed) {
        fuzz::check(disk.windowsCurrent.startsWith(p.root, Qt::CaseInsensitive),
            "a bracketed folder is on the current directory's root", detail);
    } else if (isDriveRoot(p.root)) {
        fuzz::check(
            p.target == p.root + p.folder, "the list goes to the drive and folder part", detail);
    } else {
        fuzz::check(p.target == p.folder && p.folder.startsWith(p.root),
            "on a share the folder part starts with the share", detail);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> field = fuzz::fields(data, size, 2);
    const QByteArray &options = field[0];
    Disk disk;
    disk.filesExist = options.contains('f');
    disk.foldersExist = options.contains('d');
    disk.driveAtRoot = options.contains('r');
    if (options.contains('h'))
        disk.home = QStringLiteral("/");
    if (options.contains('1')) {
        disk.posixCurrent = QStringLiteral("/");
        disk.windowsCurrent = QStringLiteral("C:\\");
    } else if (options.contains('2')) {
        disk.windowsCurrent = QStringLiteral("\\\\srv\\pub\\doc");
    } else if (options.contains('3')) {
        disk.windowsCurrent = QStringLiteral("\\\\srv\\pub");
    }
    const QString text
        = options.contains('u') ? fuzz::utf16(field[1]) : QString::fromUtf8(field[1]);

    // The same text stretched: the rules must stay linear in its length.
    QString longText = text;
    while (!longText.isEmpty() && longText.size() < 512)
        longText += text;

    for (PathStyle style : { PathStyle::Posix, PathStyle::Windows }) {
        checkSplit(text, style, disk);
        checkSplit(longText, style, disk);
    }
    return 0;
}
