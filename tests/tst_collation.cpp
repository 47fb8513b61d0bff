// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/collation.h"

#include <QLocale>
#include <QTest>

#include <algorithm>
#include <optional>
#include <random>

using namespace tabulo::platform;

using Names = QList<QByteArray>;

namespace {

// Sorted by sortNames, or by sortNamesBy with the given keys.
Names sortedNames(const Names &names, std::optional<const CollationKeys *> keys = std::nullopt)
{
    QByteArray bytes;
    std::vector<std::uint32_t> offsets;
    for (const QByteArray &n : names) {
        offsets.push_back(std::uint32_t(bytes.size()));
        bytes += n;
        bytes += '\0';
    }
    if (keys)
        sortNamesBy(*keys, bytes, offsets);
    else
        sortNames(bytes, offsets);
    Names out;
    for (const std::uint32_t at : offsets)
        out << QByteArray(bytes.constData() + at);
    return out;
}

// The folder tree's own order, names equal in it by their texts.
bool orderLess(const FolderOrder &order, const QByteArray &a, const QByteArray &b)
{
    const int c = order.compare(QString::fromUtf8(a), QString::fromUtf8(b));
    return c != 0 ? c < 0 : QString::fromUtf8(a) < QString::fromUtf8(b);
}

// Sets the default locale of the whole process while it lives, and puts back C, not the locale
// that was there before. It has to be created before the order that is to follow it.
class DefaultLocale
{
public:
    explicit DefaultLocale(const QString &name) { QLocale::setDefault(QLocale(name)); }
    ~DefaultLocale() { QLocale::setDefault(QLocale::c()); }
};

} // namespace

class TestCollation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void smallFolderMakesNoTable();
    void order_data();
    void order();
    void keysAgreeWithOrder_data();
    void keysAgreeWithOrder();
};

// The table costs a start-up some milliseconds: a folder of a few names is
// sorted without it, a big one makes it. Runs first, before any table exists.
void TestCollation::smallFolderMakesNoTable()
{
    const DefaultLocale language(u"ru_RU"_qs);
    QVERIFY(!CollationKeys::madeForCurrentLocale());
    const Names few = {"b10", "A", "b9"};
    QCOMPARE(sortedNames(few), (Names{"A", "b9", "b10"}));
    QVERIFY(!CollationKeys::madeForCurrentLocale());
    Names many;
    for (int i = 4095; i >= 0; --i)
        many << "n" + QByteArray::number(i);
    const Names sorted = sortedNames(many);
    QVERIFY(CollationKeys::madeForCurrentLocale());
    QCOMPARE(sorted.first(), "n0");
    QCOMPARE(sorted.last(), "n4095");
}

void TestCollation::order_data()
{
    QTest::addColumn<QString>("locale");
    // What usable() must answer for the locale. It can be true while a single name still needs the
    // order itself, as in the rows beyond the table and with invalid bytes.
    QTest::addColumn<bool>("byTable");
    QTest::addColumn<Names>("expected");
    QTest::newRow("case pairs") << "en_US" << true << Names{"A", "a", "B", "b"};
    // 2 comes before 10 although the digit 1 is less than 2, and the capital in "File10" does not
    // move it away from the small letters.
    QTest::newRow("numbers by their value") << "en_US" << true << Names{"file1", "file2", "File10", "file10.txt"};
    // Names of equal value stand together, the one with the leading zero first: both forms of 1,
    // then both of 2.
    QTest::newRow("leading zeros") << "en_US" << true << Names{"a01", "a1", "a02", "a2"};
#ifndef Q_OS_WIN
    // The language's own order, which the tree takes from the locale here. On
    // Windows the order is the shell's (StrCmpLogicalW), which follows the
    // user's Windows settings, not the program's locale; there the list's keys
    // are held to it by keysAgreeWithOrder.
    QTest::newRow("punctuation before digits before letters") << "en_US" << true << Names{"_x", "-x", "1x", "x"};
    QTest::newRow("Ё with Е, in Russian") << "ru_RU" << true
                                          << Names{"Еда", "Ёж", "ёж", "Ель", "Жук", "Яблоко"};
    // The accent decides only between names otherwise alike. In the row above, "Ёж" stands before
    // "Ель" because ж comes before л.
    QTest::newRow("ё alike but for the accent comes after е") << "ru_RU" << true << Names{"елка", "Ёлка", "ёлка"};
    QTest::newRow("Ä with A, in German") << "de_DE" << true << Names{"Aal", "Ähre", "Axt", "Zebra"};
    QTest::newRow("Ä after Z, in Swedish") << "sv_SE" << true << Names{"Aal", "Axt", "Zebra", "Ähre"};
    QTest::newRow("Cyrillic before Latin, in Russian") << "ru_RU" << true << Names{"Арбуз", "арбуз", "Яблоко", "zz"};
    QTest::newRow("Latin before Cyrillic, in English") << "en_US" << true << Names{"zz", "Арбуз", "арбуз", "Яблоко"};
    // Here "ch" sorts as one letter after "h", so "hrad" comes before "chata", and usable() must
    // be false.
    QTest::newRow("Czech ch after h: the order itself decides") << "cs_CZ" << false
                                                           << Names{"hrad", "chata", "ivan"};
#endif
    QTest::newRow("beyond the table: the order itself decides") << "en_US" << true
                                                            << Names{"a", "b\xf0\x9f\x98\x80", "c"};
    QTest::newRow("invalid bytes: the order itself decides") << "en_US" << true << Names{"a", "b\xff", "c"};
}

// The orders a user of each language expects, by the table of weights or,
// where it cannot serve, by the folder tree's order itself.
void TestCollation::order()
{
    QFETCH(QString, locale);
    QFETCH(bool, byTable);
    QFETCH(Names, expected);
    const DefaultLocale language(locale);
    const CollationKeys keys{FolderOrder()};
    QCOMPARE(keys.usable(), byTable);
    Names reversed = expected;
    std::reverse(reversed.begin(), reversed.end());
    // By the table where it serves, and by the order itself as a small
    // folder is sorted: the same order either way.
    for (const CollationKeys *by : {&keys, static_cast<const CollationKeys *>(nullptr)}) {
        QCOMPARE(sortedNames(reversed, by), expected);
        QCOMPARE(sortedNames(expected, by), expected);
    }
}

void TestCollation::keysAgreeWithOrder_data()
{
    QTest::addColumn<QString>("locale");
    // Each of these locales must have a usable table. Czech is not among them, since order()
    // expects none there.
    for (const char *name : {"en_US", "ru_RU", "uk_UA", "de_DE", "sv_SE", "pl_PL", "tr_TR", "fr_FR", "es_ES"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Names of letters, accents, digits and punctuation, sorted by keys, in the
// folder tree's own order.
void TestCollation::keysAgreeWithOrder()
{
    QFETCH(QString, locale);
    const DefaultLocale language(locale);
    const FolderOrder order;
    const CollationKeys keys(order);
    QVERIFY(keys.usable());
    const QStringList parts = {u"a"_qs, u"A"_qs, u"ä"_qs, u"é"_qs, u"e"_qs, u"z"_qs, u"ł"_qs, u"ё"_qs,
                               u"е"_qs, u"Я"_qs, u"і"_qs, u"ı"_qs, u"İ"_qs, u"0"_qs, u"7"_qs, u"12"_qs,
                               u"_"_qs, u"-"_qs, u" "_qs, u"."_qs, u"ç"_qs, u"ñ"_qs, u"ø"_qs, u"å"_qs};
    std::mt19937 random(7);
    Names names;
    for (int i = 0; i < 2000; ++i) {
        QString name;
        for (int n = int(random() % 5) + 1; n > 0; --n)
            name += parts[qsizetype(random() % std::size_t(parts.size()))];
        names << name.toUtf8();
    }
    Names expected = names;
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const QByteArray &a, const QByteArray &b) { return orderLess(order, a, b); });
    const Names got = sortedNames(names, &keys);
    for (qsizetype i = 0; i < got.size(); ++i)
        QVERIFY2(got[i] == expected[i], (got[i] + " in place of " + expected[i]).constData());
}

// No widgets are used, so a plain QCoreApplication is enough and no display is needed.
QTEST_GUILESS_MAIN(TestCollation)
#include "tst_collation.moc"
