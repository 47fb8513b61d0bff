#include "platform/filesystem.h"

#include "platform/error.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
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

static bool breaksDisplay(QChar c)
{
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

QString displayName(const QString &name)
{
    QString shown = name;
    for (QChar &c : shown) {
        if (breaksDisplay(c))
            c = u'?';
    }
    return shown;
}

QString displayName(const QByteArray &nativeName)
{
    return displayName(QFile::decodeName(nativeName));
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
    DIR *d = ::opendir(QFile::encodeName(dir).constData());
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
        const QString decoded = QFile::decodeName(native);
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
    m_fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
#ifdef TABULO_POSIX_FS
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
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

QString currentDirectory()
{
    return QDir::toNativeSeparators(QDir::currentPath());
}

bool setCurrentDirectory(const QString &path)
{
    return QDir::setCurrent(path);
}

} // namespace tabulo::fs
