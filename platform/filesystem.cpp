#include "platform/filesystem.h"

#include "platform/error.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(Q_OS_UNIX)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#define TABULO_POSIX_FS 1
#endif

namespace tabulo::fs {

bool caseSensitiveFileNames()
{
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
    return false;
#else
    return true;
#endif
}

Qt::CaseSensitivity fileNameCase()
{
    return caseSensitiveFileNames() ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

bool sameFileName(QStringView a, QStringView b)
{
    return a.compare(b, fileNameCase()) == 0;
}

bool isUnder(QStringView path, QStringView folder)
{
    if (sameFileName(path, folder))
        return true;
    if (folder.isEmpty())
        return false;
    // "/" is the one folder that already ends with its separator.
    const qsizetype cut = folder.endsWith(u'/') ? folder.size() : folder.size() + 1;
    return path.size() > cut && (folder.endsWith(u'/') || path[folder.size()] == u'/')
        && sameFileName(path.first(folder.size()), folder);
}

bool breaksDisplay(char32_t c)
{
    if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
        return true; // would reorder what follows
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

char32_t decodeUtf8(const uchar *p, const uchar *end, int &len)
{
    const uchar b = *p;
    len = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (len == 1)
        return b;
    if (len == 0 || end - p < len) {
        len = 0;
        return 0;
    }
    char32_t c = len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            len = 0;
            return 0;
        }
        c = (c << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and values above U+10FFFF are invalid.
    const char32_t least = len == 3 ? 0x800 : len == 4 ? 0x10000 : 0x80;
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        len = 0;
    return c;
}

QString fromNative(QByteArrayView native)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    QString out;
    out.reserve(native.size());
    const auto *p = reinterpret_cast<const uchar *>(native.constData());
    const auto *end = p + native.size();
    while (p < end) {
        const uchar b = *p;
        if (b < 0x80) {
            out += QChar(b);
            ++p;
            continue;
        }
        int len = 0;
        const char32_t c = decodeUtf8(p, end, len);
        if (len > 0) {
            out += QStringView(QChar::fromUcs4(c));
            p += len;
        } else {
            out += QChar(0xDC00 + b);
            ++p;
        }
    }
    return out;
#else
    return QFile::decodeName(native.toByteArray());
#endif
}

QByteArray toNative(const QString &text)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    QByteArray out;
    out.reserve(text.size());
    qsizetype from = 0; // start of the run not yet encoded
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        const bool escaped = u >= 0xDC80 && u <= 0xDCFF && (i == 0 || !text[i - 1].isHighSurrogate());
        if (!escaped)
            continue;
        out += QStringView(text).sliced(from, i - from).toUtf8();
        out += char(u - 0xDC00);
        from = i + 1;
    }
    out += QStringView(text).sliced(from).toUtf8();
    return out;
#else
    return QFile::encodeName(text);
#endif
}

QString displayName(const QString &name)
{
    QString shown = name;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown[i];
        if (c.isHighSurrogate() && i + 1 < shown.size() && shown[i + 1].isLowSurrogate()) {
            ++i; // nothing beyond the BMP breaks the display
        } else if (c.isSurrogate()) {
            shown[i] = QChar::ReplacementCharacter;
        } else if (breaksDisplay(c.unicode())) {
            shown[i] = u'?';
        }
    }
    return shown;
}

QString displayName(QByteArrayView nativeName)
{
    return displayName(fromNative(nativeName));
}

QString displayName(const QByteArray &nativeName)
{
    return displayName(fromNative(nativeName));
}

QStringList splitMask(const QString &mask)
{
    return mask.split(u';', Qt::SkipEmptyParts);
}

static bool sameLetter(char32_t a, char32_t b)
{
    return a == b || QChar::toCaseFolded(a) == QChar::toCaseFolded(b);
}

// The character (code point) at i and the UTF-16 units it takes, so that
// '?' stands for one character and case folding reaches beyond the BMP.
static char32_t charAt(QStringView s, qsizetype i, qsizetype &width)
{
    const QChar c = s[i];
    if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
        width = 2;
        return QChar::surrogateToUcs4(c, s[i + 1]);
    }
    width = 1;
    return c.unicode();
}

// Iterative wildcard match with one backtrack point: at most name length
// times pattern length steps, never exponential.
static bool wildcardMatch(QStringView name, QStringView pattern)
{
    qsizetype n = 0, p = 0, star = -1, resume = 0;
    while (n < name.size()) {
        qsizetype nw = 0, pw = 0;
        const char32_t nc = charAt(name, n, nw);
        const char32_t pc = p < pattern.size() ? charAt(pattern, p, pw) : 0;
        if (pw && pc == u'*') {
            star = p;
            p += pw;
            resume = n;
        } else if (pw && (pc == u'?' || sameLetter(pc, nc))) {
            p += pw;
            n += nw;
        } else if (star >= 0) {
            p = star + 1;
            charAt(name, resume, nw);
            resume += nw;
            n = resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

bool matchesPattern(QStringView name, QStringView pattern)
{
    if (wildcardMatch(name, pattern))
        return true;
    return pattern.endsWith(u".*") && !name.contains(u'.')
        && wildcardMatch(name, pattern.chopped(2));
}

bool matchesMask(QStringView name, const QStringList &patterns)
{
    return std::any_of(patterns.begin(), patterns.end(),
                       [name](const QString &p) { return matchesPattern(name, p); });
}

static bool matchesAll(const QStringList &patterns)
{
    return std::any_of(patterns.begin(), patterns.end(),
                       [](const QString &p) { return p == u"*" || p == u"*.*"; });
}

bool nameLess(const QString &a, const QString &b)
{
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

#ifdef TABULO_POSIX_FS
namespace {

// Calls each(name) for every entry of dir that is not hidden and is, links
// followed, of type (S_IFREG, S_IFDIR), until each returns false. A folder
// that cannot be read has no entries.
template<typename Each>
void eachEntry(const QString &dir, mode_t type, Each each)
{
    DIR *d = ::opendir(toNative(dir).constData());
    if (!d)
        return;
    const int fd = ::dirfd(d);
    const unsigned char listed = type == S_IFDIR ? DT_DIR : DT_REG;
    while (const dirent *e = ::readdir(d)) {
        if (e->d_name[0] == '.')
            continue; // hidden, and "." and ".."
        bool wanted = e->d_type == listed;
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st;
            wanted = ::fstatat(fd, e->d_name, &st, 0) == 0 && (st.st_mode & S_IFMT) == type;
        }
        if (wanted && !each(QByteArrayView(e->d_name)))
            break;
    }
    ::closedir(d);
}

} // namespace
#endif

NameList listFiles(const QString &dir, const QStringList &patterns, const std::function<void()> &onMany,
                   std::size_t manyAfter)
{
    const bool all = matchesAll(patterns);
    NameList names;
    // False once the list is full.
    const auto add = [&](QByteArrayView native, const auto &decoded) {
        if (!all && !matchesMask(decoded(), patterns))
            return true;
        if (!names.append(native))
            return false;
        if (names.size() == manyAfter + 1 && onMany)
            onMany();
        return true;
    };
#ifdef TABULO_POSIX_FS
    eachEntry(dir, S_IFREG,
              [&](QByteArrayView native) { return add(native, [native] { return fromNative(native); }); });
#else
    // QDir::Files without Hidden and System leaves out hidden and system
    // files and dangling links.
    QDirIterator it(dir, QDir::Files | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (!add(QFile::encodeName(name), [&name] { return name; }))
            break;
    }
#endif
    names.sort();
    return names;
}

QString joinPath(const QString &dir, const QString &name)
{
    if (dir.endsWith(u'/') || dir.endsWith(QDir::separator()))
        return dir + name;
    return dir + QDir::separator() + name;
}

Folder::Folder(const QString &dir)
    : m_dir(dir)
{
#ifdef TABULO_POSIX_FS
    m_fd = ::open(toNative(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
}

Folder::~Folder()
{
#ifdef TABULO_POSIX_FS
    if (m_fd >= 0)
        ::close(m_fd);
#endif
}

quint64 Folder::fileSize(QByteArrayView nativeName) const
{
    const auto fail = [&] {
        return Error(QStringLiteral("Cannot open file %1")
                         .arg(joinPath(QDir::toNativeSeparators(m_dir), displayName(nativeName))));
    };
    // A NUL would cut the name short and name another file.
    if (nativeName.isEmpty() || nativeName.contains('\0'))
        throw fail();
#ifdef TABULO_POSIX_FS
    // The system wants the name NUL-terminated, which a view need not be;
    // every name a folder can hold fits here.
    char buffer[NAME_MAX + 1];
    QByteArray longer;
    const char *z = buffer;
    if (std::size_t(nativeName.size()) < sizeof buffer) {
        std::memcpy(buffer, nativeName.data(), std::size_t(nativeName.size()));
        buffer[nativeName.size()] = '\0';
    } else {
        longer = nativeName.toByteArray();
        z = longer.constData();
    }
#endif
#if defined(TABULO_POSIX_FS) && defined(STATX_SIZE)
    // statx asked for type and size only is a sixth faster than fstatat,
    // which counts in a run over a million files.
    struct statx st;
    if (m_fd < 0 || ::statx(m_fd, z, 0, STATX_TYPE | STATX_SIZE, &st) != 0 || S_ISDIR(st.stx_mode))
        throw fail();
    return quint64(st.stx_size);
#elif defined(TABULO_POSIX_FS)
    struct stat st;
    if (m_fd < 0 || ::fstatat(m_fd, z, &st, 0) != 0 || S_ISDIR(st.st_mode))
        throw fail();
    return quint64(st.st_size);
#else
    const QFileInfo info(QDir(m_dir).filePath(QFile::decodeName(nativeName.toByteArray())));
    if (!info.exists() || info.isDir())
        throw fail();
    return quint64(info.size());
#endif
}

bool isExistingFile(const QString &path)
{
#ifdef TABULO_POSIX_FS
    struct stat st;
    return ::stat(toNative(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
#else
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
#endif
}

bool isExistingFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
#ifdef TABULO_POSIX_FS
    struct stat st;
    return ::stat(toNative(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
#else
    return QFileInfo(path).isDir();
#endif
}

QString currentDirectory()
{
#ifdef TABULO_POSIX_FS
    if (char *cwd = ::getcwd(nullptr, 0)) {
        const QString path = fromNative(QByteArray(cwd));
        ::free(cwd);
        return path;
    }
#endif
    return QDir::toNativeSeparators(QDir::currentPath());
}

bool setCurrentDirectory(const QString &path)
{
#ifdef TABULO_POSIX_FS
    return !path.isEmpty() && ::chdir(toNative(path).constData()) == 0;
#else
    return QDir::setCurrent(path);
#endif
}

std::vector<QByteArray> listFolders(const QString &dir)
{
    std::vector<QByteArray> out;
#ifdef TABULO_POSIX_FS
    eachEntry(dir, S_IFDIR, [&](QByteArrayView native) {
        out.emplace_back(native.toByteArray());
        return true;
    });
#else
    // Without QDir::Hidden, hidden folders stay out.
    QDirIterator it(dir, QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        out.push_back(QFile::encodeName(it.fileName()));
    }
#endif
    return out;
}

bool isListedFolder(const QString &dir, const QByteArray &name)
{
    if (name.isEmpty() || name.startsWith('.') || name.contains('/'))
        return false;
#ifdef TABULO_POSIX_FS
    return isExistingFolder(dir + u'/' + fromNative(name));
#else
    const QFileInfo info(QDir(dir), QFile::decodeName(name));
    return info.isDir() && !info.isHidden();
#endif
}

QString renameFolder(const QString &folder, const QString &newName)
{
    const auto refused = [&newName] {
        return Error(QStringLiteral("Rename to %1 failed").arg(displayName(newName)));
    };
    const qsizetype cut = folder.lastIndexOf(u'/');
    if (cut < 0 || cut == folder.size() - 1)
        throw refused(); // no parent to rename within, or the root itself
    if (QStringView(folder).sliced(cut + 1) == newName)
        return folder;
    if (newName.isEmpty() || newName == u"." || newName == u".." || newName.contains(u'/')
        || newName.contains(QChar(0)) || newName.contains(QDir::separator()))
        throw refused();
    const QString target = folder.left(cut + 1) + newName;
#ifdef TABULO_POSIX_FS
    const QByteArray from = toNative(folder);
    const QByteArray to = toNative(target);
    struct stat st;
    if (::stat(from.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || ::lstat(from.constData(), &st) != 0)
        throw refused(); // gone, or no longer a folder
    // rename() would replace an empty folder or a file of that name: the
    // target must be free, and no other program may take it in between.
    int rc = -1;
#ifdef RENAME_NOREPLACE
    rc = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    if (rc != 0 && errno != EINVAL && errno != ENOSYS && errno != EEXIST)
        throw refused();
#endif
    if (rc != 0) {
        // No atomic way on this file system, or the name is taken: go on
        // only when it is free or names this same folder in another letter
        // case (a file system that ignores case).
        struct stat taken;
        const bool free = ::lstat(to.constData(), &taken) != 0 && errno == ENOENT;
        const bool same = !free && taken.st_dev == st.st_dev && taken.st_ino == st.st_ino;
        if (!(free || same) || ::rename(from.constData(), to.constData()) != 0)
            throw refused();
    }
#else
    const QFileInfo info(folder);
    const QFileInfo taken(target);
    if (!info.isDir() || (taken.exists() && taken.canonicalFilePath() != info.canonicalFilePath())
        || !QDir().rename(folder, target))
        throw refused();
#endif
    return target;
}

} // namespace tabulo::fs
