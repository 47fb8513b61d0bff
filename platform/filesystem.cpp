#include "platform/filesystem.h"

#include "platform/error.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <numeric>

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

QString fromNative(const QByteArray &native)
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
        // The length and smallest value of a sequence led by b; overlong
        // forms, surrogates and values above U+10FFFF are invalid.
        const int len = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        char32_t c = len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
        bool valid = len > 0 && end - p >= len;
        for (int i = 1; valid && i < len; ++i) {
            valid = (p[i] & 0xC0) == 0x80;
            c = (c << 6) | (p[i] & 0x3F);
        }
        const char32_t least = len == 3 ? 0x800 : len == 4 ? 0x10000 : 0x80;
        if (valid && c >= least && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF)) {
            out += QStringView(QChar::fromUcs4(c));
            p += len;
        } else {
            out += QChar(0xDC00 + b);
            ++p;
        }
    }
    return out;
#else
    return QFile::decodeName(native);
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

namespace {

struct Collector
{
    const QStringList &patterns;
    const std::function<void()> &onMany;
    const std::size_t manyAfter;
    const bool all;
    std::vector<FileEntry> entries;

    void add(QByteArray native, const QString &decoded)
    {
        if (!all && !matchesMask(decoded, patterns))
            return;
        entries.push_back({std::move(native), displayName(decoded)});
        if (entries.size() == manyAfter + 1 && onMany)
            onMany();
    }

    std::vector<FileEntry> sorted()
    {
        // Fold once per name rather than once per comparison.
        std::vector<QString> keys;
        keys.reserve(entries.size());
        for (const FileEntry &e : entries)
            keys.push_back(e.name.toCaseFolded());
        std::vector<size_t> order(entries.size());
        std::iota(order.begin(), order.end(), size_t{0});
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            const int c = QStringView(keys[a]).compare(QStringView(keys[b]));
            return c != 0 ? c < 0 : entries[a].name < entries[b].name;
        });
        std::vector<FileEntry> out;
        out.reserve(entries.size());
        for (size_t i : order)
            out.push_back(std::move(entries[i]));
        return out;
    }
};

} // namespace

std::vector<FileEntry> listFiles(const QString &dir, const QStringList &patterns,
                                 const std::function<void()> &onMany, std::size_t manyAfter)
{
    Collector collect{patterns, onMany, manyAfter, matchesAll(patterns), {}};
#ifdef TABULO_POSIX_FS
    DIR *d = ::opendir(toNative(dir).constData());
    if (!d)
        return {};
    const int fd = ::dirfd(d);
    while (const dirent *e = ::readdir(d)) {
        if (e->d_name[0] == '.')
            continue; // hidden, and "." and ".."
        bool regular = e->d_type == DT_REG;
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st;
            regular = ::fstatat(fd, e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (!regular)
            continue;
        QByteArray native(e->d_name);
        const QString decoded = fromNative(native);
        collect.add(std::move(native), decoded);
    }
    ::closedir(d);
#else
    // QDir::Files without Hidden and System leaves out hidden and system
    // files and dangling links.
    QDirIterator it(dir, QDir::Files | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        collect.add(QFile::encodeName(name), name);
    }
#endif
    return collect.sorted();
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

quint64 Folder::fileSize(const FileEntry &entry) const
{
    const auto fail = [&] {
        return Error(QStringLiteral("Cannot open file %1").arg(joinPath(QDir::toNativeSeparators(m_dir), entry.name)));
    };
#if defined(TABULO_POSIX_FS) && defined(STATX_SIZE)
    // statx asked for type and size only is a sixth faster than fstatat,
    // which counts in a run over a million files.
    struct statx st;
    if (m_fd < 0 || ::statx(m_fd, entry.nativeName.constData(), 0, STATX_TYPE | STATX_SIZE, &st) != 0
        || S_ISDIR(st.stx_mode))
        throw fail();
    return quint64(st.stx_size);
#elif defined(TABULO_POSIX_FS)
    struct stat st;
    if (m_fd < 0 || ::fstatat(m_fd, entry.nativeName.constData(), &st, 0) != 0 || S_ISDIR(st.st_mode))
        throw fail();
    return quint64(st.st_size);
#else
    const QFileInfo info(QDir(m_dir).filePath(QFile::decodeName(entry.nativeName)));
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

} // namespace tabulo::fs
