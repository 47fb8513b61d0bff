// SPDX-License-Identifier: GPL-3.0-or-later
#include "navigation/filelist.h"
#include "platform/filesystem.h"
#include "platform/folderorder.h"
#include "platform/namelist.h"
#include "core/names.h"

#include "listread.h"
#include "testdir.h"

#include <QAbstractItemModelTester>
#include <QTest>

#include <algorithm>

using namespace tabulo;

using Names = QList<QByteArray>;

namespace {

Names inOrder(const platform::NameList &list)
{
    Names out;
    for (std::size_t i = 0; i < list.size(); ++i)
        out << list.native(i).toByteArray();
    return out;
}

platform::NameList sorted(const Names &names)
{
    platform::NameList list;
    for (const QByteArray &n : names)
        list.append(n);
    list.sort();
    return list;
}

} // namespace

class TestNameList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void order_data();
    void order();
    void limit_data();
    void limit();
    void clearGivesMemoryBack();
    void copiesStayApart();
    void fileList();
    void indexOf_data();
    void indexOf();
};

void TestNameList::order_data()
{
    QTest::addColumn<Names>("expected");
    QTest::newRow("empty") << Names{};
    QTest::newRow("one name") << Names{"a"};
    QTest::newRow("case pairs") << Names{"A", "a", "B", "b"};
    QTest::newRow("case pairs with extensions") << Names{"a", "A.txt", "a.txt", "ab"};
#ifndef Q_OS_WIN
    // Windows orders as Explorer does (StrCmpLogicalW), not so.
    QTest::newRow("punctuation before the letters") << Names{"_", "[", "a", "B"};
#endif
    QTest::newRow("numbers by their value") << Names{"1", "9", "10"};
    QTest::newRow("prefixes first") << Names{"a", "ab", "abc", "abd"};
    QTest::newRow("difference after a long prefix")
        << Names{QByteArray(300, 'x') + "a", QByteArray(300, 'x') + "B"};
    QTest::newRow("cyrillic case pairs")
        << Names{"Арбуз", "арбуз", "Ёж", "ёж", "Яблоко", "яблоко"};
#ifndef Q_OS_WIN
    // Windows orders as Explorer does (StrCmpLogicalW), not so.
    QTest::newRow("Ё with Е, not after Я") << Names{"Еда", "Ёж", "ёж", "Ель", "Яблоко"};
    QTest::newRow("Ä with A, not after z") << Names{"Aal", "Ähre", "ähre", "Axt", "zebra"};
#endif
    QTest::newRow("accented beside its letter") << Names{"e", "é", "z"};
    QTest::newRow("beyond the BMP and around it, as the collator orders them")
        << Names{"\xef\xbc\x81", "\xf0\x9f\x98\x80", "\xed\x9f\xbb"};
#ifndef Q_OS_WIN
    // Windows orders as Explorer does (StrCmpLogicalW), not so.
    QTest::newRow("case folded beyond the BMP")
        << Names{"\xf0\x90\x90\x80" "a", "\xf0\x90\x90\xa8" "b", "\xf0\x90\x90\x81"};
#endif
    QTest::newRow("Kelvin sign folds to k") << Names{"j", "K", "k", "\xe2\x84\xaa", "l"};
#ifndef Q_OS_WIN
    // Bytes no Windows name holds.
    QTest::newRow("invalid bytes show as U+FFFD, kept in the tree's order")
        << Names{"\xf0\x9f\x98\x80", "z", "\xfe", "\xff", "\xef\xbf\xbd"};
#endif
    QTest::newRow("invalid bytes after a letter of each case")
        << Names{"B\xff", "b\xfe", "b\xff"};
    QTest::newRow("controls show as ?, kept in byte order")
        << Names{"a\x01", "a\n", "a?", "a\x7f", "a@", "a>"};
    QTest::newRow("control beside a '?' of a letter of the other case") << Names{"B\x01", "b?"};
    QTest::newRow("right-to-left override shows as ?")
        << Names{"evil?txt.exe", "evil\xe2\x80\xaetxt.exe", "evil>"};
}

// The display order, whatever the read order, is the collator's order of
// the shown texts, the names keep their every byte, and the read order can
// be had back.
void TestNameList::order()
{
    QFETCH(Names, expected);
    Names reversed = expected;
    std::reverse(reversed.begin(), reversed.end());
    for (const Names &read : {expected, reversed}) {
        const platform::NameList list = sorted(read);
        QCOMPARE(inOrder(list), expected);
        for (std::size_t i = 0; i < list.size(); ++i) {
            QCOMPARE(list.shown(i), core::displayName(expected[qsizetype(i)]));
            QCOMPARE(QByteArrayView(list.nativeZ(i)), list.native(i));
        }
        // The folder's own order comes back for lookups.
        Names again;
        for (const std::uint32_t i : list.readOrder())
            again << list.native(i).toByteArray();
        QCOMPARE(again, read);
    }
    for (qsizetype i = 1; i < expected.size(); ++i) {
        QVERIFY2(platform::FolderOrder().compare(core::displayName(expected[i]),
                                                 core::displayName(expected[i - 1]))
                     >= 0,
                 expected[i].toHex().constData());
    }
}

void TestNameList::limit_data()
{
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<Names>("appended");
    QTest::addColumn<Names>("held"); // in display order
    // Each name costs its length plus one byte: 4+1 and 4+1 make 10. In the next row, 5 and 6 make
    // 11, so the second name is refused.
    QTest::newRow("two names fill it exactly") << 10 << Names{"efgh", "abcd"} << Names{"abcd", "efgh"};
    QTest::newRow("one byte too many") << 10 << Names{"abcd", "efghi"} << Names{"abcd"};
    QTest::newRow("one name fills it") << 10 << Names{"abcdefghi"} << Names{"abcdefghi"};
    QTest::newRow("one name too long") << 10 << Names{"abcdefghij"} << Names{};
    // "abcdef" takes 7 of the 10 bytes, "ghijk" would need 6 and is refused, and "gh" takes the
    // remaining 3. A refusal must therefore not close the list to later names.
    QTest::newRow("a shorter one still fits") << 10 << Names{"abcdef", "ghijk", "gh"} << Names{"abcdef", "gh"};
}

void TestNameList::limit()
{
    QFETCH(int, maxBytes);
    QFETCH(Names, appended);
    QFETCH(Names, held);
    platform::NameList list{std::size_t(maxBytes)};
    // The return value must tell whether the name was kept. Looking it up in held works because
    // the names within a row are distinct.
    for (const QByteArray &n : appended)
        QCOMPARE(list.append(n), held.contains(n));
    list.sort();
    QCOMPARE(inOrder(list), held);
}

void TestNameList::clearGivesMemoryBack()
{
    platform::NameList list;
    for (int i = 0; i < 10000; ++i)
        list.append("name-" + QByteArray::number(i));
    list.sort();
    // The names alone come to 88,890 bytes, from "name-0" with 6 to "name-9999" with 9, so the
    // bound of 80,000 leaves some slack.
    QVERIFY(list.bytesHeld() >= 10000 * 8);
    list.clear();
    QCOMPARE(list.bytesHeld(), std::size_t(0));
    QVERIFY(list.empty());
    list.append("again");
    QCOMPARE(inOrder(list), Names{"again"});
}

// A copy (a run's) keeps the names and order it was made with, whatever
// the list it came from does next, and the other way round.
void TestNameList::copiesStayApart()
{
    platform::NameList list = sorted({"b", "c", "a"});
    const platform::NameList copy = list;
    platform::NameList second = list;
    list.append("0");
    list.sort();
    QCOMPARE(inOrder(list), (Names{"0", "a", "b", "c"}));
    QCOMPARE(inOrder(copy), (Names{"a", "b", "c"}));
    QCOMPARE(copy.readOrder(), (std::vector<std::uint32_t>{1, 2, 0}));
    second.append("d");
    QCOMPARE(inOrder(copy), (Names{"a", "b", "c"}));
    list.clear();
    QCOMPARE(inOrder(copy), (Names{"a", "b", "c"}));
    QCOMPARE(second.size(), std::size_t(4));
    QCOMPARE(second.native(3), QByteArrayView("d"));
}

// The list's model shows each name's shown text, made from its bytes, and
// holds nothing of a folder it left.
void TestNameList::fileList()
{
    TestDir dir, empty;
#ifdef Q_OS_WIN
    // NTFS holds neither a line break nor bytes that are no UTF-16 (and Wine
    // makes no lone surrogate): the override stands for both there.
    const Names names{"b", "A", "evil\xe2\x80\xaetxt"};
    const QStringList shown{"A", "b", "evil?txt"};
    const QByteArray selected = "evil\xe2\x80\xaetxt";
#else
    const Names names{"b", "A", "bad\xff", "two\nlines", "evil\xe2\x80\xaetxt"};
    const QStringList shown{"A", "b", "bad\uFFFD", "evil?txt", "two?lines"};
    const QByteArray selected = "bad\xff";
#endif
    for (const QByteArray &n : names)
        QVERIFY(dir.makeNative(n));
    navigation::FileListBox list;
    QAbstractItemModelTester tester(list.model());
    list.setDirectory(dir.path());
    QVERIFY(readEnded(&list));
    QCOMPARE(list.model()->rowCount(), shown.size());
    for (int row = 0; row < shown.size(); ++row)
        QCOMPARE(list.model()->index(row, 0).data().toString(), shown[row]);

    // The selected path names the file by its bytes, not by its shown text.
    list.setSelectedIndex(2);
    QCOMPARE(core::toNative(QDir::fromNativeSeparators(list.selectedFilePath())),
             core::toNative(dir.path()) + "/" + selected);

    list.setDirectory(empty.path());
    QVERIFY(readEnded(&list));
    QCOMPARE(list.model()->rowCount(), 0);
    QCOMPARE(list.names().bytesHeld(), std::size_t(0));
}

void TestNameList::indexOf_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::newRow("plain") << "b.txt" << 0;
    QTest::newRow("other case") << "B.TXT" << (core::caseSensitiveFileNames() ? -1 : 0);
#ifndef Q_OS_WIN
    // Names NTFS cannot hold.
    QTest::newRow("invalid bytes, kept") << core::fromNative("bad\xff") << 1;
    QTest::newRow("invalid bytes, as shown") << "bad\uFFFD" << -1;
    QTest::newRow("line break, kept") << core::fromNative("two\nlines") << 2;
    QTest::newRow("line break, as shown") << "two?lines" << -1;
#endif
    // Last in the list: after the two above where NTFS holds them.
#ifdef Q_OS_WIN
    const int overrideAt = 1;
#else
    const int overrideAt = 3;
#endif
    QTest::newRow("override, kept") << QString::fromUtf8("x\xe2\x80\xaetxt") << overrideAt;
    QTest::newRow("override, as shown") << "x?txt" << -1;
    QTest::newRow("prefix of a name") << "b.tx" << -1;
    QTest::newRow("missing") << "c.txt" << -1;
}

void TestNameList::indexOf()
{
    QFETCH(QString, name);
    QFETCH(int, index);
    TestDir dir;
    for (const QByteArray n : {"b.txt", "bad\xff", "two\nlines", "x\xe2\x80\xaetxt"}) {
#ifdef Q_OS_WIN
        if (n.contains('\xff') || n.contains('\n'))
            continue;
#endif
        QVERIFY(dir.makeNative(n));
    }
    navigation::FileListModel files(dir.path());
    QVERIFY(readEnded(&files));
    QCOMPARE(files.indexOf(name), index);
}

// The widget tests need the application object this main() creates. The moc include must follow
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestNameList)
#include "tst_namelist.moc"
