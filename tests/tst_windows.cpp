// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindowtest.h"

#include "app/look.h"
#include "navigation/filelist.h"
#include "navigation/foldermodel.h"
#include "navigation/foldertree.h"
#include "platform/drivewatcher.h"
#include "platform/entrylookup.h"
#include "platform/filesystem.h"
#include "core/names.h"
#include "platform/samename.h"
#include "platform/roots.h"
#include "platform/savedialog.h"
#include "platform/savedialog_win.h"
#include "platform/shellmenu.h"
#include "platform/savefile.h"
#include "listing/resultsfile.h"
#include "core/error.h"
#include "texts/texts.h"
#include "panetext.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QToolTip>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include <windows.h>
#include <aclapi.h>
#include <knownfolders.h>
#include <sddl.h>
#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>
// Not the system's message box: the program's.
#undef MessageBox

using namespace tabulo;
using Box = MessageBox;
using namespace Qt::StringLiterals;

namespace {

std::wstring wide(const QString &s)
{
    return s.toStdWString();
}

// The form that reaches any length and any name.
std::wstring longForm(const QString &path)
{
    return L"\\\\?\\" + wide(QDir::toNativeSeparators(path));
}

bool makeFile(const QString &path, const QByteArray &bytes, DWORD attributes = FILE_ATTRIBUTE_NORMAL)
{
    const HANDLE h =
        ::CreateFileW(longForm(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = ::WriteFile(h, bytes.constData(), DWORD(bytes.size()), &written, nullptr)
        && written == DWORD(bytes.size());
    return ::CloseHandle(h) && ok;
}

// The file's owner and access list as SDDL text; "(none)" where it has none.
QString securityOf(const QString &path)
{
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (::GetNamedSecurityInfoW(longForm(path).c_str(), SE_FILE_OBJECT,
                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                                nullptr, &sd)
        != ERROR_SUCCESS)
        return QStringLiteral("(none)");
    LPWSTR text = nullptr;
    QString out = QStringLiteral("(none)");
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(
            sd, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr)) {
        out = QString::fromWCharArray(text);
        ::LocalFree(text);
    }
    ::LocalFree(sd);
    return out;
}

QByteArray readFile(const QString &path)
{
    const HANDLE h = ::CreateFileW(longForm(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return "(none)";
    QByteArray out(1 << 16, '\0');
    DWORD got = 0;
    ::ReadFile(h, out.data(), DWORD(out.size()), &got, nullptr);
    ::CloseHandle(h);
    out.resize(got);
    return out;
}

// Every entry of a folder, hidden ones and "CON" or "a." too.
QStringList entries(const QString &dir)
{
    QStringList out;
    WIN32_FIND_DATAW found;
    const HANDLE h = ::FindFirstFileW((longForm(dir) + L"\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return out;
    do {
        const QString name = QString::fromWCharArray(found.cFileName);
        if (name != u"." && name != u"..")
            out << name;
    } while (::FindNextFileW(h, &found));
    ::FindClose(h);
    out.sort();
    return out;
}

// Wine makes no window without an X display: the reason to skip, or empty.
QString noWindows()
{
    const HWND probe = ::CreateWindowExW(0, L"STATIC", L"probe", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                         nullptr, nullptr);
    if (!probe)
        return u"Wine makes no window without an X display (tst_windows_display has one)"_s;
    ::DestroyWindow(probe);
    return {};
}

// A folder more than MAX_PATH characters deep below dir.
QString deepFolder(const QString &dir)
{
    QString deep = dir;
    for (int i = 0; deep.size() <= MAX_PATH + 20; ++i) {
        deep += u'/' + QString(60, QChar(u'a' + i));
        ::CreateDirectoryW(longForm(deep).c_str(), nullptr);
    }
    return deep;
}

} // namespace

// The Windows backends on the real disk, through the real windows: names
// as UTF-16, attributes, long paths, the system's names for devices and
// streams, drives and the shell's folders.
class TestWindows : public MainWindowTest
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    // First: after the many windows and drives of the rows below, Wine's
    // own dialog no longer answers the closer here.
    void dialogKeepsNothing();
    void nativeNames_data();
    void nativeNames();
    void sameFileName_data();
    void sameFileName();
    void refusedName_data();
    void refusedName();
    void acceptedName_data();
    void acceptedName();
    void save_data();
    void save();
    void fullDisk_data();
    void fullDisk();
    void listing_data();
    void listing();
    void longPath();
    void loneSurrogate();
    void vanishedFileEndsRun();
    void entryLookup_data();
    void entryLookup();
    void entryLookupAfterRead();
    void typedPath_data();
    void typedPath();
    void renameFolder_data();
    void renameFolder();
    void driveWithoutMedium();
    void roots();
    void treeFolders();
    void treeHidesSelection_data();
    void systemFonts();
    void drivesComeAndGo();
    void mediumChanges();
    void mediumChangeTold();
    void shellMenu();
    void shellDelete_data();
    void shellDelete();
    void shellRename();
    void shellCopy_data();
    void shellCopy();
    void shellProperties();
    void dialogGuard_data();
    void dialogGuard();
    void dyingDialogIsReported();
    void longNameInDialog();
    void treeHidesSelection();

private:
    QString at(const QString &name) const { return QDir::toNativeSeparators(m_dir->filePath(name)); }
    // The tree's node of a folder, the nodes above it read and expanded;
    // invalid where the tree shows none.
    QModelIndex treeNode(const QString &folder);
    // The window and the tree on the test's folder; the node of a folder in it.
    QModelIndex shownFolderNode(const QString &name);
    // A right-click on the node whose menu's command of this verb is chosen.
    void rightClickWith(const QString &verb, const QModelIndex &node);
    // Saves the pane's text through the window to the name the dialog gives.
    void saveAs(const QString &path, const QByteArray &text, QList<Box::Answer> answers = {})
    {
        testing::setText(*pane(), text);
        m_dialog.replies = {path};
        m_box.answers = answers;
        click("cmdSave");
    }
    QStringList messages() const
    {
        QStringList out;
        for (const auto &shown : m_box.shown)
            out << shown.text;
        return out;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestWindows::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(openWindow());
}

void TestWindows::cleanup()
{
    closeWindow();
    platform::chooseShellMenuVerb({});
    // Windows removes no folder that is a current directory.
    platform::setCurrentDirectory(QDir::tempPath());
    // Leaves no read-only file behind for the removal.
    for (const QString &name : entries(m_dir->path()))
        ::SetFileAttributesW(longForm(m_dir->filePath(name)).c_str(), FILE_ATTRIBUTE_NORMAL);
    m_dir.reset();
}

// A name's bytes are WTF-8: UTF-8, and a surrogate without its pair as the
// three bytes of its code point, so that every UTF-16 name has bytes that
// give it back.
void TestWindows::nativeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("native");
    QTest::addColumn<QString>("shown");
    const QString bad(QChar::ReplacementCharacter);
    QTest::newRow("ascii") << "a.txt" << QByteArray("a.txt") << "a.txt";
    QTest::newRow("cyrillic, not the ANSI code page")
        << u"Отчёт за 2026.doc"_s << QByteArray("Отчёт за 2026.doc") << u"Отчёт за 2026.doc"_s;
    QTest::newRow("pair: emoji") << QString::fromUcs4(U"\U0001F600.jpg") << QByteArray("\xf0\x9f\x98\x80.jpg")
                                 << QString::fromUcs4(U"\U0001F600.jpg");
    QTest::newRow("lone high surrogate") << "a" + QString(QChar(0xD800)) + "z" << QByteArray("a\xed\xa0\x80z")
                                         << "a" + bad + "z";
    QTest::newRow("lone low surrogate first") << QString(QChar(0xDFFF)) + ".txt" << QByteArray("\xed\xbf\xbf.txt")
                                              << bad + ".txt";
    QTest::newRow("high surrogate last") << "x" + QString(QChar(0xDBFF)) << QByteArray("x\xed\xaf\xbf") << "x" + bad;
    QTest::newRow("two highs, then a pair") << QString(QChar(0xD83D)) + QChar(0xD83D) + QChar(0xDE00)
                                            << QByteArray("\xed\xa0\xbd\xf0\x9f\x98\x80")
                                            << bad + QString::fromUcs4(U"\U0001F600");
    QTest::newRow("low then high: two lone ones") << QString(QChar(0xDE00)) + QChar(0xD83D)
                                                  << QByteArray("\xed\xb8\x80\xed\xa0\xbd") << bad + bad;
}

void TestWindows::nativeNames()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, native);
    QCOMPARE(core::toNative(name), native);
    QCOMPARE(core::fromNative(native), name);
    QTEST(core::displayName(native), "shown");
}

// NTFS's rule: each UTF-16 unit by the system's table of capitals, not
// Unicode's case folding.
void TestWindows::sameFileName_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("ascii") << "Report.TXT" << "report.txt" << true;
    QTest::newRow("cyrillic") << u"ОТЧЁТ.doc"_s << u"отчёт.DOC"_s << true;
    QTest::newRow("Kelvin sign is no k") << u"\u212A.txt"_s << "k.txt" << false;
    QTest::newRow("sharp s is no ss") << u"stra\u00DFe"_s << "STRASSE" << false;
    QTest::newRow("lone surrogates compared as units") << QString(QChar(0xD800)) << QString(QChar(0xD800)) << true;
    QTest::newRow("lengths differ") << "a" << "a." << false;
}

void TestWindows::sameFileName()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QTEST(platform::sameFileName(a, b), "same");
    QTEST(platform::sameFileName(b, a), "same");
}

// Names Windows reads as something else, or not at all: refused before any
// question, and nothing is written.
void TestWindows::refusedName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("existing"); // a file there before the save
    QTest::newRow("CON") << "CON" << "";
    QTest::newRow("con.txt") << "con.txt" << "";
    QTest::newRow("PRN.txt") << "PRN.txt" << "";
    QTest::newRow("AUX with two extensions") << "Aux.tar.txt" << "";
    QTest::newRow("NUL") << "nul.txt" << "";
    QTest::newRow("COM1") << "COM1.txt" << "";
    QTest::newRow("COM9 with a space before the dot") << "com9 .txt" << "";
    QTest::newRow("LPT1") << "LPT1.txt" << "";
    QTest::newRow("LPT9") << "lpt9.txt" << "";
    QTest::newRow("COM superscript one") << u"COM\u00B9.txt"_s << "";
    QTest::newRow("CONOUT$") << "CONOUT$.txt" << "";
    QTest::newRow("ends in a dot") << "list.txt." << "";
    QTest::newRow("ends in a space") << "list.txt " << "";
    QTest::newRow("a stream of a new file") << "list:x.txt" << "";
    QTest::newRow("a stream of an existing file") << "list:x.txt" << "list";
    QTest::newRow("a stream of an existing .txt") << "old.txt:x" << "old.txt";
    QTest::newRow("a character no name holds") << "a|b.txt" << "";
}

void TestWindows::refusedName()
{
    QFETCH(QString, name);
    QFETCH(QString, existing);
    if (!existing.isEmpty())
        QVERIFY(makeFile(at(existing), "old"));
    const QStringList before = entries(m_dir->path());
    saveAs(at(name), "new\r\n", {Box::Answer::Yes});
    // The ".txt" rule comes first: CON becomes CON.txt.
    QCOMPARE(messages(), QStringList{core::withFullStop(texts::cannotCreateFile(listing::withTxt(at(name))))});
    QCOMPARE(m_box.shown[0].icon, Box::Icon::Error);
    QCOMPARE(entries(m_dir->path()), before);
    if (!existing.isEmpty())
        QCOMPARE(readFile(at(existing)), "old");
}

// Names that only look like those: saved under that very name.
void TestWindows::acceptedName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("CONSOLE") << "CONSOLE.txt";
    QTest::newRow("COM10") << "com10.txt";
    QTest::newRow("NUL inside a name") << "nul-list.txt";
    QTest::newRow("LPT without a digit") << "LPT.txt";
    QTest::newRow("dot first") << ".txt";
    QTest::newRow("space before an inner dot") << "a .b.txt";
    QTest::newRow("cyrillic") << u"Отчёт за 2026.txt"_s;
    QTest::newRow("255 characters") << QString(251, u'n') + ".txt";
}

void TestWindows::acceptedName()
{
    QFETCH(QString, name);
    saveAs(at(name), "new\r\n");
    QCOMPARE(messages(), QStringList());
    QCOMPARE(entries(m_dir->path()), QStringList{name});
    QCOMPARE(readFile(at(name)), "new\r\n");
}

// The atomic replace and its failures: the old file stays byte for byte
// and nothing is left beside it.
void TestWindows::save_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message"); // empty: saved
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("new file") << "" << "" << QByteArray("new\r\n");
    QTest::newRow("replaced") << "plain" << "" << QByteArray("new\r\n");
    QTest::newRow("read-only attribute") << "read-only" << texts::cannotCreateFile(QStringLiteral("%1")) + '.' << QByteArray("old");
    QTest::newRow("held open without share-delete") << "held" << texts::cannotCreateFile(QStringLiteral("%1")) + '.' << QByteArray("old");
    QTest::newRow("held open for writing, no sharing") << "locked" << texts::cannotCreateFile(QStringLiteral("%1")) + '.' << QByteArray("old");
    QTest::newRow("held open with share-delete") << "held, share-delete" << "" << QByteArray("new\r\n");
    QTest::newRow("hidden file keeps its attribute") << "hidden" << "" << QByteArray("new\r\n");
    QTest::newRow("an alternate data stream is kept") << "stream" << "" << QByteArray("new\r\n");
    QTest::newRow("its own access list is kept") << "acl" << "" << QByteArray("new\r\n");
    QTest::newRow("hard link: written in place") << "hard link" << "" << QByteArray("new\r\n");
    QTest::newRow("a folder of that name") << "folder" << texts::cannotCreateFile(QStringLiteral("%1")) + '.' << QByteArray("(none)");
}

void TestWindows::save()
{
    QFETCH(QString, setup);
    QFETCH(QString, message);
    const QString target = at("out.txt");
    const bool exists = !setup.isEmpty() && setup != u"folder";
    if (exists)
        QVERIFY(makeFile(target, "old", setup == u"hidden" ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL));
    if (setup == u"folder")
        QVERIFY(QDir().mkdir(target));
    if (setup == u"read-only")
        QVERIFY(::SetFileAttributesW(longForm(target).c_str(), FILE_ATTRIBUTE_READONLY));
    if (setup == u"stream") {
        QVERIFY(makeFile(target + QStringLiteral(":note"), "kept"));
        if (entries(m_dir->path()).contains(u"out.txt:note"))
            QSKIP("Wine keeps no alternate data streams: out.txt:note is a file of its own here");
    }
    if (setup == u"acl") {
        // Protected, none inherited: the owner and the system, no one else.
        const QString self = securityOf(target).section(u'D', 0, 0).mid(2);
        const std::wstring sddl = QStringLiteral("D:P(A;;FA;;;%1)(A;;FA;;;SY)").arg(self).toStdWString();
        PSECURITY_DESCRIPTOR sd = nullptr;
        QVERIFY(::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr));
        const bool set = ::SetFileSecurityW(longForm(target).c_str(), DACL_SECURITY_INFORMATION, sd);
        ::LocalFree(sd);
        QVERIFY(set);
    }
    const DWORD attributesBefore = exists ? ::GetFileAttributesW(longForm(target).c_str()) : 0;
    const QString securityBefore = exists ? securityOf(target) : QString();
    if (setup == u"hard link")
        QVERIFY(::CreateHardLinkW(longForm(at("other name.txt")).c_str(), longForm(target).c_str(), nullptr));
    HANDLE holder = INVALID_HANDLE_VALUE;
    if (setup.startsWith(u"held") || setup == u"locked") {
        const DWORD share = setup == u"locked" ? 0
            : setup.endsWith(u"share-delete")  ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                                               : FILE_SHARE_READ | FILE_SHARE_WRITE;
        holder = ::CreateFileW(longForm(target).c_str(), setup == u"locked" ? GENERIC_WRITE : GENERIC_READ, share,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        QVERIFY(holder != INVALID_HANDLE_VALUE);
    }
    const QStringList before = entries(m_dir->path());
    saveAs(target, "new\r\n", {Box::Answer::Yes});
    if (holder != INVALID_HANDLE_VALUE)
        ::CloseHandle(holder);

    QStringList expected;
    if (exists)
        expected << texts::replaceExistingFile();
    if (!message.isEmpty())
        expected << message.arg(target);
    QCOMPARE(messages(), expected);
    QTEST(readFile(target), "after");
    QCOMPARE(entries(m_dir->path()), before.isEmpty() ? QStringList{"out.txt"} : before);
    if (setup == u"hard link")
        QCOMPARE(readFile(at("other name.txt")), "new\r\n");
    if (setup == u"hidden")
        QVERIFY(::GetFileAttributesW(longForm(target).c_str()) & FILE_ATTRIBUTE_HIDDEN);
    if (setup == u"stream")
        QCOMPARE(readFile(target + QStringLiteral(":note")), "kept");
    // Who may read it, and its attributes (read-only, hidden), as before.
    if (exists) {
        QCOMPARE(securityOf(target), securityBefore);
        QCOMPARE(::GetFileAttributesW(longForm(target).c_str()) & ~DWORD(FILE_ATTRIBUTE_ARCHIVE),
                 attributesBefore & ~DWORD(FILE_ATTRIBUTE_ARCHIVE));
    }
}

// A disk that fills up while the new text is written: the old file keeps its
// bytes, and nothing is left beside it. The disk is a small tmpfs that the
// test's fixture mounts on the host, reached through Wine's Z: (on Windows,
// any small volume given in TABULO_SMALL_DISK).
void TestWindows::fullDisk_data()
{
    QTest::addColumn<bool>("exists");
    QTest::newRow("replacing a file") << true;
    QTest::newRow("a new file") << false;
}

void TestWindows::fullDisk()
{
    QFETCH(bool, exists);
    if (const QString why = qEnvironmentVariable("TABULO_NO_SMALL_DISK"); !why.isEmpty())
        QSKIP(qPrintable(why));
    const QString disk = qEnvironmentVariable("TABULO_SMALL_DISK");
    QVERIFY2(!disk.isEmpty(), "TABULO_SMALL_DISK names no small disk (the fixture mounts one, as root)");
    const QString target = QDir::toNativeSeparators(disk + "/out.txt");
    const QString fill = QDir::toNativeSeparators(disk + "/fill");
    const auto tidy = qScopeGuard([&] {
        ::DeleteFileW(longForm(target).c_str());
        ::DeleteFileW(longForm(fill).c_str());
    });
    if (exists)
        QVERIFY(makeFile(target, "old"));
    // Filled to the last byte, then a few pages given back: less than the text needs.
    const HANDLE h = ::CreateFileW(longForm(fill).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    QVERIFY(h != INVALID_HANDLE_VALUE);
    const QByteArray chunk(4096, 'f');
    DWORD written = 0;
    qint64 size = 0;
    while (::WriteFile(h, chunk.constData(), DWORD(chunk.size()), &written, nullptr) && written > 0)
        size += written;
    LARGE_INTEGER at;
    at.QuadPart = std::max<qint64>(0, size - 3 * 4096);
    QVERIFY(::SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && ::SetEndOfFile(h));
    ::CloseHandle(h);
    const QStringList before = entries(disk);

    saveAs(target, QByteArray(64 * 1024, 'n'), {Box::Answer::Yes});
    QStringList expected;
    if (exists)
        expected << texts::replaceExistingFile();
    expected << texts::streamWriteError() + '.';
    QCOMPARE(messages(), expected);
    QCOMPARE(readFile(target), exists ? QByteArray("old") : QByteArray("(none)"));
    QCOMPARE(entries(disk), before);
}

// What the file list shows: hidden means the hidden attribute.
void TestWindows::listing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("attributes");
    QTest::addColumn<bool>("listed");
    QTest::newRow("plain") << "plain.txt" << int(FILE_ATTRIBUTE_NORMAL) << true;
    QTest::newRow("read-only") << "kept.txt" << int(FILE_ATTRIBUTE_READONLY) << true;
    QTest::newRow("archive") << "changed.txt" << int(FILE_ATTRIBUTE_ARCHIVE) << true;
    QTest::newRow("hidden") << "hidden.txt" << int(FILE_ATTRIBUTE_HIDDEN) << false;
    QTest::newRow("system") << "system.dat" << int(FILE_ATTRIBUTE_SYSTEM) << false;
    QTest::newRow("hidden and system") << "desktop.ini" << int(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM) << false;
    QTest::newRow("cyrillic") << u"Отчёт за 2026.doc"_s << int(FILE_ATTRIBUTE_NORMAL) << true;
    QTest::newRow("name of 255 characters") << QString(255, u'n') << int(FILE_ATTRIBUTE_NORMAL) << true;
    // Names only \\?\ paths can make, as another system's disk may hold them.
    QTest::newRow("ending in a dot") << "dot." << int(FILE_ATTRIBUTE_NORMAL) << true;
    QTest::newRow("ending in a space") << "space " << int(FILE_ATTRIBUTE_NORMAL) << true;
    QTest::newRow("a device's name") << "NUL.txt" << int(FILE_ATTRIBUTE_NORMAL) << true;
}

void TestWindows::listing()
{
    QFETCH(QString, name);
    QFETCH(int, attributes);
    QFETCH(bool, listed);
    QVERIFY(makeFile(at(name), "12345", DWORD(attributes)));
    QVERIFY(makeFile(at("other.txt"), ""));
    QVERIFY(QDir().mkdir(at("folder")));
    m_window->openPath(m_dir->path());
    QVERIFY(listRead());
    QStringList expected{"other.txt"};
    if (listed)
        expected << name;
    expected.sort(Qt::CaseInsensitive);
    const platform::NameList &names = child<navigation::FileListBox>("flbFiles")->names();
    QStringList shown;
    for (std::size_t i = 0; i < names.size(); ++i)
        shown << names.shown(i);
    QCOMPARE(shown, expected);
    if (listed) {
        child<QCheckBox>("chkSize")->setChecked(true);
        click("cmdGo");
        QCOMPARE(messages(), QStringList());
        QVERIFY2(pane()->wholeText().contains(core::toNative(name) + "  (5)\r\n"), pane()->wholeText());
    }
}

// A folder deeper than MAX_PATH: entered, listed, sized and saved in.
void TestWindows::longPath()
{
    const QString deep = deepFolder(m_dir->path());
    QVERIFY(deep.size() > MAX_PATH);
    QVERIFY(makeFile(deep + "/deep.txt", "1234567"));
    m_window->openPath(QDir::toNativeSeparators(deep));
    QVERIFY(listRead());
    QCOMPARE(messages(), QStringList());
    auto *list = child<navigation::FileListBox>("flbFiles");
    QCOMPARE(list->directory(), QDir::toNativeSeparators(deep));
    QCOMPARE(list->names().size(), std::size_t(1));
    child<QCheckBox>("chkSize")->setChecked(true);
    click("cmdGo");
    QCOMPARE(pane()->wholeText(), "deep.txt  (7)\r\n");
    const QString target = QDir::toNativeSeparators(deep + "/list.txt");
    saveAs(target, pane()->wholeText());
    QCOMPARE(readFile(target), "deep.txt  (7)\r\n");
    saveAs(target, "again\r\n", {Box::Answer::Yes});
    QCOMPARE(messages(), QStringList{texts::replaceExistingFile()});
    QCOMPARE(readFile(target), "again\r\n");
    QCOMPARE(entries(deep), (QStringList{"deep.txt", "list.txt"}));
}

// A name with a surrogate without its pair (NTFS allows it): listed, sized,
// and saved as its WTF-8, which names the real file.
void TestWindows::loneSurrogate()
{
    const QString name = "odd" + QString(QChar(0xD800)) + ".txt";
    if (!makeFile(at(name), "123"))
        QSKIP("This file system holds no name with a lone surrogate (Wine's does not)");
    m_window->openPath(m_dir->path());
    QVERIFY(listRead());
    const auto *list = child<navigation::FileListBox>("flbFiles");
    QCOMPARE(list->names().size(), std::size_t(1));
    QCOMPARE(list->names().shown(0), "odd" + QString(QChar::ReplacementCharacter) + ".txt");
    child<QCheckBox>("chkSize")->setChecked(true);
    click("cmdGo");
    QCOMPARE(pane()->wholeText(), QByteArray("odd\xed\xa0\x80.txt  (3)\r\n"));
    saveAs(at("list.txt"), pane()->wholeText());
    const QByteArray saved = readFile(at("list.txt"));
    QCOMPARE(core::fromNative(saved.left(saved.indexOf("  ("))), name);
}

// The size is looked up when the run runs.
void TestWindows::vanishedFileEndsRun()
{
    QVERIFY(makeFile(at("a.txt"), "1"));
    QVERIFY(makeFile(at("b.txt"), "22"));
    m_window->openPath(m_dir->path());
    QVERIFY(listRead());
    QVERIFY(::DeleteFileW(longForm(at("b.txt")).c_str()));
    child<QCheckBox>("chkSize")->setChecked(true);
    click("cmdGo");
    QCOMPARE(messages(), QStringList{texts::cannotOpenFile(m_dir->path(), "b.txt") + '.'});
    QCOMPARE(pane()->wholeText(), "a.txt  (1)\r\n");
}

using EntryType = platform::EntryInfo::Type;

void TestWindows::entryLookup_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<quint64>("size");
    QTest::newRow("file") << "file.txt" << int(EntryType::File) << quint64(5);
    QTest::newRow("empty file") << "empty" << int(EntryType::File) << quint64(0);
    QTest::newRow("folder") << "folder" << int(EntryType::Folder) << quint64(0);
    QTest::newRow("past 4 GiB") << "big" << int(EntryType::File) << (quint64(1) << 32) + 1;
    QTest::newRow("cyrillic and emoji") << u"Отчёт 🙂.txt"_s << int(EntryType::File) << quint64(5);
    QTest::newRow("no such name") << "gone" << int(EntryType::Missing) << quint64(0);
    QTest::newRow("other case than the disk's") << "FILE.TXT" << int(EntryType::File) << quint64(5);
    QTest::newRow("empty name") << "" << int(EntryType::Missing) << quint64(0);
}

// Each kind of entry, the same from the folder's one read as from a lookup
// each, among files before and after it.
void TestWindows::entryLookup()
{
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(quint64, size);
    for (const QString &file : {u"file.txt"_s, u"Отчёт 🙂.txt"_s})
        QVERIFY(makeFile(at(file), "12345"));
    QVERIFY(makeFile(at("empty"), ""));
    QVERIFY(QDir().mkdir(at("folder")));
    {
        QFile big(at("big"));
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize((qint64(1) << 32) + 1));
    }
    const auto restore = qScopeGuard([] { platform::EntryLookup::forcePlainCalls(false); });
    const std::vector<QByteArray> names{"empty", core::toNative(name), "file.txt"};
    for (const bool plain : {false, true}) {
        platform::EntryLookup::forcePlainCalls(plain);
        const platform::EntryLookup lookup(m_dir->path());
        QCOMPARE(lookup.batched(), !plain);
        std::vector<platform::EntryInfo> found(names.size(), {EntryType::Other, ~quint64(0)});
        lookup.lookUp(
            names.size(), [&](std::size_t i) { return names[i].constData(); },
            [&](std::size_t i, const platform::EntryInfo &info) { found[i] = info; });
        QCOMPARE(found[0], (platform::EntryInfo{EntryType::File, 0}));
        QCOMPARE(found[1], (platform::EntryInfo{EntryType(type), size}));
        QCOMPARE(found[2], (platform::EntryInfo{EntryType::File, 5}));
    }
}

// After the folder's read, a name it did not hold and a name asked again
// are looked up on the disk as it is then: a failure is the disk's own.
void TestWindows::entryLookupAfterRead()
{
    QVERIFY(makeFile(at("a.txt"), "1"));
    const platform::EntryLookup lookup(m_dir->path());
    const auto lookUp = [&](const std::vector<QByteArray> &names) {
        std::vector<platform::EntryInfo> found(names.size());
        lookup.lookUp(
            names.size(), [&](std::size_t i) { return names[i].constData(); },
            [&](std::size_t i, const platform::EntryInfo &info) { found[i] = info; });
        return found;
    };
    QCOMPARE(lookUp({"a.txt"}), (std::vector<platform::EntryInfo>{{EntryType::File, 1}}));
    QVERIFY(::DeleteFileW(longForm(at("a.txt")).c_str()));
    QVERIFY(makeFile(at("late.txt"), "22"));
    QCOMPARE(lookUp({"late.txt", "a.txt"}),
             (std::vector<platform::EntryInfo>{{EntryType::File, 2}, {EntryType::Missing, 0}}));
}

// Typed paths in Windows' forms lead where Windows takes them.
void TestWindows::typedPath_data()
{
    QTest::addColumn<QString>("typed");  // %1: the test's folder, with '\'
    QTest::addColumn<QString>("folder"); // where the list ends, %1 as above
    QTest::addColumn<QString>("selected");
    QTest::newRow("backslashes") << "%1\\sub" << "%1\\sub" << "";
    QTest::newRow("forward slashes") << "%1/sub" << "%1\\sub" << "";
    QTest::newRow("trailing backslash") << "%1\\sub\\" << "%1\\sub" << "";
    QTest::newRow("letter case of the folder") << "%1\\SUB" << "%1\\sub" << "";
    QTest::newRow("a file in another letter case") << "%1\\sub\\README.TXT" << "%1\\sub" << "readme.txt";
    QTest::newRow("parent, then a folder") << "..\\sub" << "%1\\sub" << "";
    QTest::newRow("bracketed folder") << "[sub]" << "%1\\sub" << "";
    QTest::newRow("the drive alone: its current folder") << "%2" << "%1" << "";
    QTest::newRow("the drive's root") << "%2\\" << "%2\\" << "";
}

void TestWindows::typedPath()
{
    QFETCH(QString, typed);
    QFETCH(QString, folder);
    QFETCH(QString, selected);
    const QString dir = QDir::toNativeSeparators(m_dir->path());
    const QString drive = dir.left(2);
    QVERIFY(QDir().mkdir(at("sub")));
    QVERIFY(QDir().mkdir(at("other")));
    QVERIFY(makeFile(at("sub\\readme.txt"), ""));
    auto *list = child<navigation::FileListBox>("flbFiles");
    // Relative texts start from the folder the list shows.
    const auto filled = [&](QString text) { return text.replace(u"%1"_s, dir).replace(u"%2"_s, drive); };
    m_window->openPath(typed.startsWith(u"..") ? dir + "\\other" : dir);
    // A relative text starts from the folder the list shows once there.
    QVERIFY(listRead());
    m_window->openPath(filled(typed));
    QVERIFY(listRead());
    QCOMPARE(messages(), QStringList());
    QCOMPARE(list->directory().toLower(), filled(folder).toLower());
    const int index = list->selectedIndex();
    QCOMPARE(index < 0 ? QString() : list->names().shown(std::size_t(index)), selected);
}

// Renaming a folder in the tree: a name Windows would read as another is
// refused as a name in use is.
void TestWindows::renameFolder_data()
{
    QTest::addColumn<QString>("newName");
    QTest::addColumn<bool>("renamed");
    QTest::newRow("plain") << "new" << true;
    QTest::newRow("cyrillic") << u"Папка ∑"_s << true;
    QTest::newRow("letter case only") << "OLD" << true;
    QTest::newRow("taken by a file, in another letter case") << "FILE.TXT" << false;
    QTest::newRow("a device's name") << "aux" << false;
    QTest::newRow("ending in a dot") << "new." << false;
    QTest::newRow("ending in a space") << "new " << false;
    QTest::newRow("a stream") << "new:x" << false;
    QTest::newRow("a backslash") << "a\\b" << false;
}

void TestWindows::renameFolder()
{
    QFETCH(QString, newName);
    QFETCH(bool, renamed);
    QVERIFY(QDir().mkdir(at("old")));
    QVERIFY(makeFile(at("old\\inside.txt"), "kept"));
    QVERIFY(makeFile(at("file.txt"), ""));
    const QString folder = m_dir->filePath("old");
    QString message;
    QString now;
    try {
        now = platform::renameFolder(folder, newName);
    } catch (const core::Error &e) {
        message = e.message();
    }
    if (!renamed) {
        QCOMPARE(message, texts::renameFailed(newName));
        QCOMPARE(entries(m_dir->path()), (QStringList{"file.txt", "old"}));
        return;
    }
    QCOMPARE(message, QString());
    QCOMPARE(now, m_dir->filePath(newName));
    QCOMPARE(readFile(now + "/inside.txt"), "kept");
    QCOMPARE(entries(m_dir->path()).size(), 2);
}

// A drive that holds no medium is entered as a folder that cannot be: no
// message, no wait, the list stays where it was.
void TestWindows::driveWithoutMedium()
{
    // A drive letter with nothing behind it answers as an empty drive does.
    wchar_t letter = 0;
    for (wchar_t l = L'Q'; l <= L'Y' && !letter; ++l) {
        if (!(::GetLogicalDrives() & (1u << (l - L'A'))))
            letter = l;
    }
    QVERIFY(letter);
    const std::wstring drive{letter, L':'};
    QVERIFY(::DefineDosDeviceW(DDD_RAW_TARGET_PATH, drive.c_str(), L"\\Device\\CdRom9"));
    // Gone again afterwards, or every later dialog would stumble on it.
    auto undefine = qScopeGuard([&] { ::DefineDosDeviceW(DDD_REMOVE_DEFINITION, drive.c_str(), nullptr); });
    m_window->openPath(m_dir->path());
    QVERIFY(listRead());
    auto *list = child<navigation::FileListBox>("flbFiles");
    const quint64 reads = list->readCount();
    list->setDirectory(QString::fromStdWString(drive + L"\\"));
    QVERIFY(listRead());
    QCOMPARE(list->directory(), QDir::toNativeSeparators(m_dir->path()));
    QVERIFY(list->readCount() > reads);
    QCOMPARE(messages(), QStringList());
    undefine.dismiss();
    QVERIFY(::DefineDosDeviceW(DDD_REMOVE_DEFINITION, drive.c_str(), nullptr));
    QVERIFY(!(::GetLogicalDrives() & (1u << (letter - L'A'))));
}

// The tree's top: the Desktop known folder under the shell's name for it,
// the user's folder, and every drive with the shell's name.
void TestWindows::roots()
{
    const platform::Roots roots = platform::systemRoots();
    PWSTR desktop = nullptr;
    QVERIFY(SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &desktop)));
    QVERIFY(platform::sameFileName(roots.desktop, QDir::fromNativeSeparators(QString::fromWCharArray(desktop))));
    ::CoTaskMemFree(desktop);
    QVERIFY(!roots.desktopName.isEmpty());
    QVERIFY(!roots.homeName.isEmpty());
    // The computer's name is the shell's, and the tree shows it and takes
    // it for the node's path.
    PIDLIST_ABSOLUTE computer = nullptr;
    QVERIFY(SUCCEEDED(::SHGetKnownFolderIDList(FOLDERID_ComputerFolder, 0, nullptr, &computer)));
    PWSTR computerName = nullptr;
    QVERIFY(SUCCEEDED(::SHGetNameFromIDList(computer, SIGDN_NORMALDISPLAY, &computerName)));
    QCOMPARE(roots.computerName, QString::fromWCharArray(computerName));
    ::CoTaskMemFree(computerName);
    ::CoTaskMemFree(computer);
    navigation::FolderModel model(roots);
    model.load(model.rootIndex());
    const QModelIndex node = model.index(0, 0, model.rootIndex());
    QCOMPARE(node.data().toString(), roots.computerName);
    QCOMPARE(node.data(navigation::FolderModel::PathRole).toString(), roots.computerName);
    // The drives by their letters at once; the shell's names once looked at.
    const std::vector<platform::Volume> volumes = roots.volumes();
    QStringList paths;
    for (const platform::Volume &v : volumes) {
        paths << v.path;
        QCOMPARE(v.name, texts::diskName() + " (" + v.path.left(2) + ")");
        const QString name = roots.volumeName(v.path);
        QVERIFY2(name.endsWith(" (" + v.path.left(2) + ")"), qPrintable(name));
        QVERIFY2(!name.startsWith(u' ') && !name.startsWith(u'('), qPrintable(name));
    }
    QVERIFY2(paths.contains(u"C:/"), qPrintable(paths.join(u',')));
    // In the tree, each drive under the shell's name once its look is in.
    model.load(node);
    QCOMPARE(model.rowCount(node), int(volumes.size()));
    for (int row = 0; row < model.rowCount(node); ++row) {
        const QModelIndex drive = model.index(row, 0, node);
        QTRY_COMPARE(drive.data().toString(), roots.volumeName(model.folder(drive)));
    }
}

// A folder's subfolders in the tree: Explorer's order, and hidden means the
// hidden attribute (a folder marked system, as one with a look of its own
// is, still shows).
void TestWindows::treeFolders()
{
    for (const char *name : {"Disk 10", "disk 2", "Disk 1", "beta", "Alpha", ".config", "hidden", "custom"})
        QVERIFY(QDir().mkdir(at(QLatin1String(name))));
    QVERIFY(::SetFileAttributesW(longForm(at("hidden")).c_str(), FILE_ATTRIBUTE_HIDDEN));
    QVERIFY(::SetFileAttributesW(longForm(at("custom")).c_str(), FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY));
    // Wine marks a name starting with a dot hidden; Windows does not.
    ::SetFileAttributesW(longForm(at(".config")).c_str(), FILE_ATTRIBUTE_NORMAL);
    const bool dotHidden = ::GetFileAttributesW(longForm(at(".config")).c_str()) & FILE_ATTRIBUTE_HIDDEN;
    navigation::FolderModel model({m_dir->path(), u"Рабочий стол"_s, QDir::tempPath(), {}});
    const QModelIndex root = model.rootIndex();
    model.load(root);
    // The Desktop's own folders follow the computer and the user's folder.
    QStringList shown;
    for (int row = 2; row < model.rowCount(root); ++row)
        shown << model.index(row, 0, root).data().toString();
    QStringList expected{"Alpha", "beta", "custom", "Disk 1", "disk 2", "Disk 10"};
    if (!dotHidden)
        expected.prepend(".config");
    QCOMPARE(shown, expected);
}

void TestWindows::treeHidesSelection_data()
{
    QTest::addColumn<QString>("style");
    QTest::newRow("windowsvista") << "windowsvista";
    QTest::newRow("windows") << "windows";
    QTest::newRow("fusion") << "fusion";
}

// The selected node's highlight shows only while the tree has the focus,
// also in a style that draws its own.
void TestWindows::treeHidesSelection()
{
    QFETCH(QString, style);
    const std::unique_ptr<QStyle> look(QStyleFactory::create(style));
    QVERIFY(look);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QLineEdit(&window);
    auto *tree = new navigation::FolderTree({m_dir->path(), u"Рабочий стол"_s, QDir::tempPath(), {}}, &window);
    tree->setStyle(look.get());
    layout->addWidget(field);
    layout->addWidget(tree);
    window.resize(300, 300);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    const QImage selected = tree->viewport()->grab().toImage();
    const QModelIndex current = tree->currentIndex();
    tree->selectionModel()->clearSelection();
    const QImage none = tree->viewport()->grab().toImage();
    QCOMPARE(selected, none);
    tree->selectionModel()->select(current, QItemSelectionModel::Select);
    tree->setFocus();
    QTRY_VERIFY(tree->hasFocus());
    QVERIFY(tree->viewport()->grab().toImage() != none);
    tree->setStyle(nullptr);
}

// The error box's text and buttons in the system's message font, tooltips
// in its status font, as the system's own boxes and tips show them.
void TestWindows::systemFonts()
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    QVERIFY(::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0));
    const QString messageFace = QString::fromWCharArray(metrics.lfMessageFont.lfFaceName);
    const QString statusFace = QString::fromWCharArray(metrics.lfStatusFont.lfFaceName);
    QStringList shown;
    QTimer::singleShot(0, this, [&] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box)
            return;
        if (auto *text = box->findChild<QWidget *>(u"tabulo_message_text"_s))
            shown << text->font().family();
        if (auto *button = box->findChild<QPushButton *>())
            shown << button->font().family();
        box->close();
    });
    MessageBox::standard().showError(m_window.get(), u"Текст"_s);
    QCOMPARE(shown, (QStringList{messageFace, messageFace}));
    useSystemTipFont();
    const auto restore = qScopeGuard([] { QApplication::setFont(QApplication::font(), "QTipLabel"); });
    QToolTip::showText(QPoint(10, 10), u"Подсказка"_s, m_window.get());
    QWidget *tip = nullptr;
    QTRY_VERIFY((tip = [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible())
                return w;
        return static_cast<QWidget *>(nullptr);
    }()));
    QCOMPARE(tip->font().family(), statusFace);
    QToolTip::hideText();
}

// A drive letter given (as subst gives one) shows under the computer within
// 2 s, and goes within 2 s of being taken back.
void TestWindows::drivesComeAndGo()
{
    wchar_t letter = 0;
    for (wchar_t l = L'Y'; l >= L'Q' && !letter; --l) {
        if (!(::GetLogicalDrives() & (1u << (l - L'A'))))
            letter = l;
    }
    QVERIFY(letter);
    const std::wstring drive{letter, L':'};
    const QString path = QString(QChar(letter)) + ":\\";
    navigation::FolderTree tree;
    auto *model = qobject_cast<navigation::FolderModel *>(tree.model());
    QVERIFY(model);
    QModelIndex computer;
    for (int row = 0; row < model->rowCount(model->rootIndex()); ++row) {
        if (model->isVirtual(model->index(row, 0, model->rootIndex())))
            computer = model->index(row, 0, model->rootIndex());
    }
    QVERIFY(computer.isValid());
    model->load(computer);
    tree.expand(computer);
    const auto volumes = [&] {
        QStringList out;
        for (int row = 0; row < model->rowCount(computer); ++row)
            out << model->index(row, 0, computer).data(navigation::FolderModel::PathRole).toString();
        return out;
    };
    QVERIFY(!volumes().contains(path));
    const std::wstring target = QDir::toNativeSeparators(m_dir->path()).toStdWString();
    QVERIFY(::DefineDosDeviceW(0, drive.c_str(), target.c_str()));
    auto undefine = qScopeGuard([&] { ::DefineDosDeviceW(DDD_REMOVE_DEFINITION, drive.c_str(), nullptr); });
    QTRY_VERIFY2_WITH_TIMEOUT(volumes().contains(path), qPrintable(volumes().join(u',')), 2000);
    undefine.dismiss();
    QVERIFY(::DefineDosDeviceW(DDD_REMOVE_DEFINITION, drive.c_str(), nullptr));
    QTRY_VERIFY2_WITH_TIMEOUT(!volumes().contains(path), qPrintable(volumes().join(u',')), 2000);
}

// What a drive holds may change while its letter stays (a card taken out
// of its reader, a disc put in): told so, the tree reads that drive's
// branch anew, in the background, while the list stays.
void TestWindows::mediumChanges()
{
    auto *tree = child<navigation::FolderTree>("trvPath");
    auto *model = qobject_cast<navigation::FolderModel *>(tree->model());
    auto *drives = tree->findChild<platform::DriveWatcher *>();
    QVERIFY(drives);
    auto *list = child<navigation::FileListBox>("flbFiles");
    const QString shown = list->directory();
    // The tree's half on C:, told as the watcher tells it.
    const QPersistentModelIndex volume = treeNode(u"C:\\"_s);
    QVERIFY(volume.isValid());
    model->load(volume);
    tree->expand(volume);
    const QString fresh = u"C:/tabulo-medium-"_s + QString::number(::GetCurrentProcessId());
    QVERIFY(QDir().mkdir(fresh));
    const auto remove = qScopeGuard([&] { QDir().rmdir(fresh); });
    const auto holdsFresh = [&] {
        for (int row = 0; row < model->rowCount(volume); ++row) {
            if (model->folder(model->index(row, 0, volume)).compare(fresh, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    };
    QVERIFY(!holdsFresh());
    Q_EMIT drives->mediumChanged(u'c');
    QTRY_VERIFY(model->isLoaded(volume) && holdsFresh());
    QVERIFY(tree->isExpanded(volume));
    QCOMPARE(list->directory(), shown);
    QCOMPARE(messages(), QStringList());
}

// The watcher's half: a letter that stays, given another target, is told.
void TestWindows::mediumChangeTold()
{
    wchar_t letter = 0;
    for (wchar_t l = L'Y'; l >= L'Q' && !letter; --l) {
        if (!(::GetLogicalDrives() & (1u << (l - L'A'))))
            letter = l;
    }
    QVERIFY(letter);
    const std::wstring drive{letter, L':'};
    const std::wstring root = drive + L"\\";
    const std::wstring target = QDir::toNativeSeparators(m_dir->path()).toStdWString();
    QVERIFY(::DefineDosDeviceW(0, drive.c_str(), target.c_str()));
    const auto undefine = qScopeGuard([&] { ::DefineDosDeviceW(DDD_REMOVE_DEFINITION, drive.c_str(), nullptr); });
    const UINT before = ::GetDriveTypeW(root.c_str());
    platform::DriveWatcher watcher;
    QSignalSpy media(&watcher, &platform::DriveWatcher::mediumChanged);
    // At once, so that no look at the letters finds it gone (Wine keeps one
    // definition a letter): a disc drive with nothing in it.
    QVERIFY(::DefineDosDeviceW(DDD_REMOVE_DEFINITION, drive.c_str(), nullptr));
    QVERIFY(::DefineDosDeviceW(DDD_RAW_TARGET_PATH, drive.c_str(), L"\\Device\\CdRom9"));
    if (::GetDriveTypeW(root.c_str()) == before)
        QSKIP("Wine gives a letter that DefineDosDevice makes neither a drive kind nor a volume (both "
              "DRIVE_NO_ROOT_DIR), so no medium changes under a letter here");
    QTRY_COMPARE_WITH_TIMEOUT(media.size(), 1, 2000);
    QCOMPARE(media[0][0].value<QChar>(), QChar(letter));
}

// The tree's menu is the shell's own, for a folder and for the computer;
// where no window the system knows owns it (the offscreen platform), the
// program's own is shown instead.
void TestWindows::shellMenu()
{
    QVERIFY(QDir().mkdir(at(u"Папка"_s)));
    const QStringList verbs = platform::shellMenuVerbs(at(u"Папка"_s));
    QVERIFY2(!verbs.isEmpty(), qPrintable(verbs.join(u',')));
    QVERIFY2(verbs.contains(u"open"_s) || verbs.contains(u"explore"_s), qPrintable(verbs.join(u',')));
    // What the tests below choose, where the shell has it.
    for (const QString &verb : {u"delete"_s, u"rename"_s, u"copy"_s, u"cut"_s, u"properties"_s})
        QVERIFY2(verbs.contains(verb), qPrintable(verb + u" is not in "_s + verbs.join(u',')));
    QVERIFY(platform::shellMenuVerbs(at(u"нет такой"_s)).isEmpty());
    QCOMPARE(platform::showShellMenu(m_window.get(), at(u"Папка"_s), QPoint(10, 10)), platform::ShellMenu::None);
}

namespace {

// Closes every window of this process that is not Qt's (the shell's boxes
// and sheets) with the button given, while it lives; counts them.
class ShellWindowCloser
{
public:
    explicit ShellWindowCloser(int button)
        : m_thread([this, button] {
            while (!m_done) {
                m_button = button;
                ::EnumWindows(&ShellWindowCloser::close, reinterpret_cast<LPARAM>(this));
                ::Sleep(50);
            }
        })
    {
    }
    ~ShellWindowCloser()
    {
        m_done = true;
        m_thread.join();
    }
    int closed() const { return m_closed; }

private:
    static BOOL CALLBACK close(HWND w, LPARAM self)
    {
        auto *closer = reinterpret_cast<ShellWindowCloser *>(self);
        DWORD pid = 0;
        ::GetWindowThreadProcessId(w, &pid);
        wchar_t cls[64] = {};
        ::GetClassNameW(w, cls, 64);
        if (pid == ::GetCurrentProcessId() && ::IsWindowVisible(w) && wcsncmp(cls, L"Qt", 2) != 0) {
            ::PostMessageW(w, WM_COMMAND, WPARAM(closer->m_button), 0);
            if (closer->m_button != IDYES)
                ::PostMessageW(w, WM_CLOSE, 0, 0);
            ++closer->m_closed;
        }
        return TRUE;
    }

    std::atomic<bool> m_done = false;
    std::atomic<int> m_closed = 0;
    std::atomic<int> m_button = IDCANCEL;
    std::thread m_thread;
};

// The file names the OLE clipboard holds as dropped files.
QStringList clipboardFiles()
{
    QStringList out;
    IDataObject *data = nullptr;
    if (FAILED(::OleGetClipboard(&data)) || !data)
        return out;
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (SUCCEEDED(data->GetData(&format, &medium))) {
        auto *drop = static_cast<HDROP>(::GlobalLock(medium.hGlobal));
        for (UINT i = 0, n = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0); i < n; ++i) {
            wchar_t name[MAX_PATH * 4] = {};
            ::DragQueryFileW(drop, i, name, UINT(std::size(name)));
            out << QString::fromWCharArray(name);
        }
        ::GlobalUnlock(medium.hGlobal);
        ::ReleaseStgMedium(&medium);
    }
    data->Release();
    return out;
}

} // namespace

QModelIndex TestWindows::treeNode(const QString &folder)
{
    auto *tree = child<navigation::FolderTree>("trvPath");
    auto *model = qobject_cast<navigation::FolderModel *>(tree->model());
    const QModelIndex node = model->nearestNode(QDir::fromNativeSeparators(folder));
    if (model->folder(node).compare(QDir::fromNativeSeparators(folder), Qt::CaseInsensitive) != 0)
        return {};
    for (QModelIndex up = node.parent(); up.isValid(); up = up.parent())
        tree->expand(up);
    tree->scrollTo(node);
    return node;
}

QModelIndex TestWindows::shownFolderNode(const QString &name)
{
    m_window->openPath(m_dir->path());
    if (!listRead())
        return {};
    const QModelIndex parent = treeNode(m_dir->path());
    if (!parent.isValid())
        return {};
    child<navigation::FolderTree>("trvPath")->expand(parent);
    return treeNode(at(name));
}

void TestWindows::rightClickWith(const QString &verb, const QModelIndex &node)
{
    platform::chooseShellMenuVerb(verb);
    auto *tree = child<navigation::FolderTree>("trvPath");
    // Taken before: the command may remove the node.
    const QPoint point = tree->visualRect(node).center();
    QTest::mousePress(tree->viewport(), Qt::RightButton, {}, point);
    QTest::mouseRelease(tree->viewport(), Qt::RightButton, {}, point);
    platform::chooseShellMenuVerb({});
    QVERIFY(listRead());
}

void TestWindows::shellDelete_data()
{
    QTest::addColumn<bool>("selected");
    QTest::newRow("a folder in the selected one") << false;
    QTest::newRow("the selected folder the list shows") << true;
}

// The shell's delete, chosen from the tree's menu: the folder goes from the
// disk, and the tree's change notice takes it out of the tree; the list,
// which cannot enter it, stays where it was, and nothing is told.
void TestWindows::shellDelete()
{
    QFETCH(bool, selected);
    QVERIFY(QDir().mkdir(at("gone")));
    QVERIFY(makeFile(at("gone\\inside.txt"), "x"));
    QVERIFY(QDir().mkdir(at("stays")));
    QVERIFY(makeFile(at("top.txt"), "x"));
    const QString shown = selected ? at("gone") : m_dir->path();
    m_window->openPath(shown);
    QVERIFY(listRead());
    auto *list = child<navigation::FileListBox>("flbFiles");
    QCOMPARE(list->directory(), QDir::toNativeSeparators(shown));
    auto *tree = child<navigation::FolderTree>("trvPath");
    const QPersistentModelIndex parent = treeNode(m_dir->path());
    QVERIFY(parent.isValid());
    tree->model()->fetchMore(parent);
    tree->expand(parent);
    const QPersistentModelIndex gone = treeNode(at("gone"));
    QVERIFY(gone.isValid());
    QCOMPARE(tree->model()->rowCount(parent), 2);

    {
        // Wine asks first, in a box of its own: answered yes.
        ShellWindowCloser yes(IDYES);
        rightClickWith(u"delete"_s, gone);
        const bool went = QTest::qWaitFor([&] { return !QFileInfo::exists(at("gone")); }, 5000);
        Q_UNUSED(went); // told below, with the reason where it stayed
    }
    if (QFileInfo::exists(at("gone")) && !noWindows().isEmpty())
        QSKIP(qPrintable(u"Wine's delete asks in a box, which it cannot show here: "_s + noWindows()));
    QVERIFY(!QFileInfo::exists(at("gone")));
    QCOMPARE(messages(), QStringList());
    QTRY_COMPARE(tree->model()->rowCount(parent), 1);
    QVERIFY(!gone.isValid());
    if (selected) {
        // The tree selects another node in its place, and the press that
        // ends the right-click brings the list and the path there.
        const QString now = QDir::toNativeSeparators(tree->path());
        QVERIFY(now == at("stays") || now == QDir::toNativeSeparators(m_dir->path()));
        QCOMPARE(list->directory(), now);
        QCOMPARE(child<QLineEdit>("txtPath")->text(), now);
        return;
    }
    QCOMPARE(list->directory(), QDir::toNativeSeparators(m_dir->path()));
    QCOMPARE(child<QLineEdit>("txtPath")->text(), QDir::toNativeSeparators(m_dir->path()));
}

// The shell's rename is the tree's own editor; the new name reaches the
// disk and the node.
void TestWindows::shellRename()
{
    QVERIFY(QDir().mkdir(at("old")));
    auto *tree = child<navigation::FolderTree>("trvPath");
    const QPersistentModelIndex old = shownFolderNode("old");
    QVERIFY(old.isValid());
    rightClickWith(u"rename"_s, old);
    auto *editor = qobject_cast<QLineEdit *>(tree->indexWidget(old));
    QVERIFY(editor);
    editor->setText(u"новое"_s);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(QFileInfo::exists(at(u"новое"_s)));
    QVERIFY(!QFileInfo::exists(at("old")));
    QTRY_COMPARE(old.data().toString(), u"новое"_s);
    QCOMPARE(messages(), QStringList());
}

void TestWindows::shellCopy_data()
{
    QTest::addColumn<QString>("verb");
    QTest::newRow("copy") << u"copy"_s;
    QTest::newRow("cut") << u"cut"_s;
}

// The shell's copy and cut put the folder on the clipboard, as files; its
// paste into another folder brings it there (a cut moves it), which the
// tree's change notice shows.
void TestWindows::shellCopy()
{
    QFETCH(QString, verb);
    QVERIFY(QDir().mkdir(at("source")));
    QVERIFY(makeFile(at("source\\inside.txt"), "x"));
    QVERIFY(QDir().mkdir(at("target")));
    const QPersistentModelIndex source = shownFolderNode("source");
    QVERIFY(source.isValid());
    // The shell's clipboard is OLE's (the windows platform starts it; the
    // offscreen one does not).
    QVERIFY(SUCCEEDED(::OleInitialize(nullptr)));
    ::OleSetClipboard(nullptr);
    rightClickWith(verb, source);
    QCOMPARE(clipboardFiles(), QStringList({at("source")}));
    QVERIFY(QFileInfo::exists(at("source"))); // nothing moves before the paste
    if (!platform::shellMenuVerbs(at("target")).contains(u"paste"_s))
        QSKIP("Wine's menu for a folder holds no paste (only a folder view's background menu has one, and its "
              "paste copies a cut folder)");
    rightClickWith(u"paste"_s, treeNode(at("target")));
    QTRY_VERIFY(QFileInfo::exists(at("target\\source\\inside.txt")));
    if (verb == u"cut") {
        QTRY_VERIFY(!source.isValid());
        QVERIFY(!QFileInfo::exists(at("source")));
    }
    QCOMPARE(messages(), QStringList());
}

// The shell's properties show its own window for the folder, and closing
// it leaves the folder and the tree as they were.
void TestWindows::shellProperties()
{
    QVERIFY(QDir().mkdir(at("folder")));
    const QPersistentModelIndex folder = shownFolderNode("folder");
    QVERIFY(folder.isValid());
    ShellWindowCloser cancel(IDCANCEL);
    rightClickWith(u"properties"_s, folder);
    if (const QString why = noWindows(); !why.isEmpty())
        QSKIP(qPrintable(u"Wine shows the folder's properties in a window: "_s + why));
    QTRY_VERIFY(cancel.closed() > 0);
    QVERIFY(folder.isValid());
    QVERIFY(QFileInfo::exists(at("folder")));
    QCOMPARE(messages(), QStringList());
}

enum class DialogEnd { Answers, Cancels, Fails, Dies };
Q_DECLARE_METATYPE(DialogEnd)

namespace {

// A dialog on its own thread that shows a window and ends as told: its
// owner disabled meanwhile, as the system's dialog does.
std::optional<QString> showAndEnd(HWND on, DialogEnd end)
{
    if (on)
        ::EnableWindow(on, FALSE);
    // Never active: a change of the active window would wait on the
    // owner's thread, which a test does not pump as the program does.
    const HWND shown = ::CreateWindowExW(WS_EX_NOACTIVATE, L"STATIC", L"dialog", WS_POPUP, 0, 0, 100, 100, nullptr,
                                         nullptr, nullptr, nullptr);
    ::ShowWindow(shown, SW_SHOWNOACTIVATE);
    for (int i = 0; i < 20; ++i) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageW(&msg);
        ::Sleep(10);
    }
    ::DestroyWindow(shown);
    if (end == DialogEnd::Dies)
        ::Sleep(INFINITE);
    if (on)
        ::EnableWindow(on, TRUE);
    if (end == DialogEnd::Fails)
        throw core::Error(texts::saveDialogFailed());
    if (end == DialogEnd::Cancels)
        return std::nullopt;
    return u"C:\\список.txt"_s;
}

// The system's save dialog as the guard runs it, ending as told.
class GuardedDialog final : public platform::SaveDialog
{
public:
    explicit GuardedDialog(DialogEnd end)
        : m_end(end)
    {
    }
    std::optional<QString> run(QWidget *, const platform::SaveDialogSettings &settings) override
    {
        initialNames << settings.initialName;
        const DialogEnd end = m_end;
        return platform::win::runDialogGuarded(nullptr, [end](HWND on) { return showAndEnd(on, end); });
    }
    QStringList initialNames;

private:
    DialogEnd m_end;
};

} // namespace

void TestWindows::dialogGuard_data()
{
    QTest::addColumn<DialogEnd>("end");
    QTest::addColumn<std::optional<QString>>("given");
    QTest::addColumn<QString>("error");
    QTest::newRow("answers") << DialogEnd::Answers << std::optional<QString>(u"C:\\список.txt"_s) << QString();
    QTest::newRow("cancelled") << DialogEnd::Cancels << std::optional<QString>() << QString();
    QTest::newRow("fails within its call") << DialogEnd::Fails << std::optional<QString>() << texts::saveDialogFailed();
    QTest::newRow("dies within its call") << DialogEnd::Dies << std::optional<QString>() << texts::saveDialogFailed();
}

// The save dialog's call on a thread of its own: its answer comes back, its
// error is raised here, and a dialog whose window goes while its call never
// returns gives control back with the error, its owner enabled again.
void TestWindows::dialogGuard()
{
    if (const QString why = noWindows(); !why.isEmpty())
        QSKIP(qPrintable(why));
    QFETCH(DialogEnd, end);
    const HWND owner = ::CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                                         nullptr, nullptr);
    QVERIFY(owner);
    const auto destroy = qScopeGuard([owner] { ::DestroyWindow(owner); });
    QFETCH(std::optional<QString>, given);
    QFETCH(QString, error);
    std::optional<QString> answer;
    QString raised;
    try {
        answer = platform::win::runDialogGuarded(owner, [end](HWND on) { return showAndEnd(on, end); });
    } catch (const core::Error &e) {
        raised = e.message();
    }
    QCOMPARE(raised, error);
    QCOMPARE(answer.value_or(u"(none)"_s), given.value_or(u"(none)"_s));
    QVERIFY(::IsWindowEnabled(owner));
}

// A save dialog that died is told in the error box, and nothing else
// happens: no file, the pane as it was, the next save offered the same name.
void TestWindows::dyingDialogIsReported()
{
    if (const QString why = noWindows(); !why.isEmpty())
        QSKIP(qPrintable(why));
    GuardedDialog dying(DialogEnd::Dies);
    FakeMessageBox box;
    TfrmMain window(Services{&box, &dying});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *memRes = childOf<ResultsPane>(&window, "memRes");
    testing::setText(*memRes, "a.txt\r\n");
    const QStringList before = entries(m_dir->path());
    for (int save = 0; save < 2; ++save) {
        QTest::mouseClick(childOf<QAbstractButton>(&window, "cmdSave"), Qt::LeftButton);
        // The dialog follows the look for its start folder, a job of its own.
        QTRY_COMPARE(box.shown.size(), save + 1);
        QTRY_VERIFY(!window.jobRunning());
        QCOMPARE(box.shown.last().text, core::withFullStop(texts::saveDialogFailed()));
        QCOMPARE(box.shown.last().icon, Box::Icon::Error);
    }
    QCOMPARE(memRes->wholeText(), QByteArray("a.txt\r\n"));
    QCOMPARE(dying.initialNames, QStringList({QString(), QString()}));
    QCOMPARE(entries(m_dir->path()), before);
}

// The system's dialog given a name past MAX_PATH: Wine's dies inside its
// call; the program gets control back and tells that nothing was saved.
void TestWindows::longNameInDialog()
{
    if (const QString why = noWindows(); !why.isEmpty())
        QSKIP(qPrintable(why));
    const std::wstring name = QDir::toNativeSeparators(m_dir->filePath(QString(300, u'a') + u".txt"_s)).toStdWString();
    // Types the name into the first dialog window of this process that is
    // not Qt's, and confirms it.
    std::atomic<bool> done = false;
    std::atomic<int> typed = 0;
    std::thread typist([&] {
        while (!done) {
            struct Find
            {
                HWND dialog = nullptr;
                HWND edit = nullptr;
            } find;
            ::EnumWindows(
                [](HWND w, LPARAM out) -> BOOL {
                    DWORD pid = 0;
                    ::GetWindowThreadProcessId(w, &pid);
                    wchar_t cls[64] = {};
                    ::GetClassNameW(w, cls, 64);
                    if (pid != ::GetCurrentProcessId() || !::IsWindowVisible(w) || wcsncmp(cls, L"Qt", 2) == 0)
                        return TRUE;
                    auto *f = reinterpret_cast<Find *>(out);
                    f->dialog = w;
                    ::EnumChildWindows(
                        w,
                        [](HWND c, LPARAM edit) -> BOOL {
                            wchar_t kind[64] = {};
                            ::GetClassNameW(c, kind, 64);
                            if (wcscmp(kind, L"Edit") != 0 || !::IsWindowVisible(c))
                                return TRUE;
                            *reinterpret_cast<HWND *>(edit) = c;
                            return FALSE;
                        },
                        reinterpret_cast<LPARAM>(&f->edit));
                    return FALSE;
                },
                reinterpret_cast<LPARAM>(&find));
            if (find.edit && !typed) {
                ::SendMessageW(find.edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
                ::PostMessageW(find.dialog, WM_COMMAND, IDOK, 0);
                ++typed;
            }
            ::Sleep(100);
        }
    });
    std::optional<QString> chosen;
    QString raised;
    try {
        chosen = platform::SaveDialog::standard().run(m_window.get(), platform::saveDialogSettings(QString()));
    } catch (const core::Error &e) {
        raised = e.message();
    }
    done = true;
    typist.join();
    QVERIFY(typed > 0);
    // Where the dialog lives through it, it gives the name; never a cancel.
    if (chosen)
        QCOMPARE(*chosen, QString::fromStdWString(name));
    else
        QCOMPARE(raised, texts::saveDialogFailed());
}

// Qt's file dialog keeps its last folder, history and sizes in the
// "QtProject" settings, on Windows in the registry: the save dialog keeps
// nothing, neither there nor in a file.
void TestWindows::dialogKeepsNothing()
{
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\QtProject");
    PWSTR roaming = nullptr;
    QVERIFY(SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming)));
    const QString appData = QString::fromWCharArray(roaming);
    ::CoTaskMemFree(roaming);
    const QStringList before = entries(appData);

    // Whatever window of this process shows up that is not Qt's is the
    // dialog: closed, which is a cancel.
    std::atomic<bool> done = false;
    std::atomic<int> closed = 0;
    std::thread closer([&] {
        while (!done) {
            ::EnumWindows(
                [](HWND w, LPARAM counter) -> BOOL {
                    DWORD pid = 0;
                    ::GetWindowThreadProcessId(w, &pid);
                    wchar_t cls[64] = {};
                    ::GetClassNameW(w, cls, 64);
                    if (pid == ::GetCurrentProcessId() && ::IsWindowVisible(w) && wcsncmp(cls, L"Qt", 2) != 0) {
                        ::PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
                        ::PostMessageW(w, WM_CLOSE, 0, 0);
                        ++*reinterpret_cast<std::atomic<int> *>(counter);
                    }
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&closed));
            ::Sleep(100);
        }
    });
    std::optional<QString> chosen;
    QString raised;
    try {
        chosen = platform::SaveDialog::standard().run(m_window.get(), platform::saveDialogSettings(at("list.txt")));
    } catch (const core::Error &e) {
        raised = e.message();
    }
    done = true;
    closer.join();
    QCOMPARE(chosen, std::nullopt);
    // Without a display the dialog cannot show at all, which is told.
    if (!noWindows().isEmpty())
        QCOMPARE(raised, texts::saveDialogFailed());

    HKEY key = nullptr;
    const LONG opened = ::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\QtProject", 0, KEY_READ, &key);
    if (opened == ERROR_SUCCESS)
        ::RegCloseKey(key);
    QCOMPARE(opened, LONG(ERROR_FILE_NOT_FOUND));
    QCOMPARE(entries(appData), before);
}

QTEST_MAIN(TestWindows)
#include "tst_windows.moc"
