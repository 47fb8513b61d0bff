// The splitting of a typed path, in both path styles, against a made-up disk
// that the input decides. Input: line 1 holds the options, the rest is the
// typed text (UTF-8, or UTF-16 code units with 'u'). Options: 'f' the disk
// says every probed name is a file (else none is); '1' the current directory
// is a root, '2' a folder on a share, '3' a share root (Posix has no shares:
// '2' and '3' keep its default); 'r' a drive's own current folder is its
// root.

#include "fuzz.h"

#include "platform/pathsplit.h"

#include <algorithm>

using namespace tabulo;
using fs::PathStyle;

namespace {

struct Disk {
    bool filesExist = false;
    QString posixCurrent = QStringLiteral("/home/u/docs");
    QString windowsCurrent = QStringLiteral("C:\\Work");
    bool driveAtRoot = false;
};

struct Run {
    fs::SplitPath parts;
    QStringList probed; // the paths isFile was asked about
};

Run split(const QString &text, PathStyle style, const Disk &disk)
{
    Run run;
    fs::PathProbes probes;
    probes.currentDirectory
        = [&] { return style == PathStyle::Posix ? disk.posixCurrent : disk.windowsCurrent; };
    probes.driveCurrentFolder = [&](QChar drive) {
        return QString(drive)
            + (disk.driveAtRoot ? QStringLiteral(":\\") : QStringLiteral(":\\Games"));
    };
    probes.isFile = [&](const QString &path) {
        run.probed.append(path);
        return disk.filesExist;
    };
    run.parts = fs::splitPath(text, style, probes);
    return run;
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

void checkSplit(const QString &text, PathStyle style, const Disk &disk)
{
    const bool posix = style == PathStyle::Posix;
    const Run run = split(text, style, disk);
    const fs::SplitPath &p = run.parts;
    const auto detail = [&] {
        return QStringLiteral("%1 %2 -> root %3, folder %4, file %5, target %6; probed %7")
            .arg(posix ? QStringLiteral("posix") : QStringLiteral("windows"), fuzz::units(text),
                fuzz::units(p.root), fuzz::units(p.folder), fuzz::units(p.file),
                fuzz::units(p.target), run.probed.join(QStringLiteral(", ")));
    };

    const Run again = split(text, style, disk);
    fuzz::check(again.parts.root == p.root && again.parts.folder == p.folder
            && again.parts.file == p.file && again.parts.target == p.target,
        "the same text on the same disk splits the same way", detail);

    fuzz::check(run.probed.size() <= 1, "the disk is asked about one name at most", detail);
    const bool saidFile = !run.probed.isEmpty() && disk.filesExist;
    if (!run.probed.isEmpty()) {
        // Folders above may hold '*' or '?'; the name looked for may not.
        const QString &asked = run.probed[0];
        qsizetype name = asked.size();
        while (name > 0 && !isSeparator(asked[name - 1], style))
            --name;
        fuzz::check(!wildcards(asked.mid(name)), "the disk is never asked about a pattern", detail);
    }
    fuzz::check(
        std::none_of(p.file.begin(), p.file.end(), [&](QChar c) { return isSeparator(c, style); }),
        "the file part holds no separator", detail);
    fuzz::check(p.file.isEmpty() || wildcards(p.file) || saidFile,
        "the file part is empty, a pattern or an existing file", detail);
    if (saidFile)
        fuzz::check(!p.file.isEmpty(), "an existing file stays the file part", detail);
    if (!p.file.isEmpty() && !wildcards(p.file)) {
        // The file is looked for in the folder part, not somewhere else.
        const QString &asked = run.probed[0];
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
        fuzz::check(text.endsWith(p.file), "the file part ends the typed text", detail);
    }
    if (!text.isEmpty() && isSeparator(text.back(), style))
        fuzz::check(p.file.isEmpty(), "a text ending with a separator names no file", detail);

    const bool bracketed = text.size() >= 2 && text.startsWith(u'[') && text.endsWith(u']');
    if (bracketed) {
        fuzz::check(
            p.file.isEmpty() && run.probed.isEmpty() && p.folder == text.mid(1, text.size() - 2),
            "a bracketed text is the folder between the brackets", detail);
    }

    if (posix) {
        fuzz::check(p.root.isEmpty(), "a Posix path has no root part", detail);
        fuzz::check(p.target == p.folder, "the list goes to the folder part", detail);
        if (text.startsWith(u'/'))
            fuzz::check(
                p.target.startsWith(u'/'), "an absolute text gives an absolute target", detail);
        if (!bracketed && !text.contains(u'/')) {
            fuzz::check(p.target.startsWith(disk.posixCurrent),
                "a bare name is taken in the current directory", detail);
        }
        const qsizetype sep = text.lastIndexOf(u'/');
        if (!bracketed && sep >= 0) {
            const QString last = text.mid(sep + 1);
            const QString before = text.left(sep);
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
    disk.driveAtRoot = options.contains('r');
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
