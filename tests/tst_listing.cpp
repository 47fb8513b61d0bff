#include "listing/listing.h"
#include "platform/error.h"

#include <QTest>

using namespace tabulo;
using namespace tabulo::listing;

class TestListing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void cut_data();
    void cut();
    void compose_data();
    void compose();
    void composeLooksUpSizeOnlyWhenShown();
    void composePassesLookupFailure();
};

void TestListing::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("list");
    QTest::newRow("two entries") << "avi;mp3" << QStringList{"avi", "mp3"};
    QTest::newRow("final ; adds nothing") << "avi;" << QStringList{"avi"};
    QTest::newRow("leading ; gives an empty entry") << ";avi" << QStringList{"", "avi"};
    QTest::newRow("empty entry in between") << "a;;b" << QStringList{"a", "", "b"};
    QTest::newRow("lone ;") << ";" << QStringList{""};
    QTest::newRow("two ;") << ";;" << QStringList{"", ""};
    QTest::newRow("empty text") << "" << QStringList{};
    QTest::newRow("no trimming") << " avi" << QStringList{" avi"};
    QTest::newRow("duplicates stay, case kept") << "AVI;avi;avi" << QStringList{"AVI", "avi", "avi"};
}

void TestListing::parse()
{
    QFETCH(QString, text);
    QFETCH(QStringList, list);
    QCOMPARE(parseCutText(text), list);
}

void TestListing::cut_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cutText");
    QTest::addColumn<QString>("part");
    QTest::newRow("avi cut") << "film.avi" << "avi;mp3" << "film";
    QTest::newRow("mp3 cut") << "song.mp3" << "avi;mp3" << "song";
    QTest::newRow("other extension kept") << "readme.txt" << "avi;mp3" << "readme.txt";
    QTest::newRow("case matters") << "movie.AVI" << "avi" << "movie.AVI";
    QTest::newRow("inside the name: no cut") << "david.txt" << "avi" << "david.txt";
    QTest::newRow("at the start: no cut") << "mp3player.exe" << "mp3" << "mp3player.exe";
    QTest::newRow("no dot before: no cut") << "mp3" << "mp3" << "mp3";
    QTest::newRow("glued to the name: no cut") << "lavi" << "avi" << "lavi";
    QTest::newRow("last extension, order avi;mp3") << "a.mp3.avi" << "avi;mp3" << "a.mp3";
    QTest::newRow("last extension, order mp3;avi") << "a.mp3.avi" << "mp3;avi" << "a.mp3";
    QTest::newRow("first match wins: tar.gz") << "x.tar.gz" << "tar.gz;gz" << "x";
    QTest::newRow("first match wins: gz") << "x.tar.gz" << "gz;tar.gz" << "x.tar";
    QTest::newRow("leading dot optional") << "film.avi" << ".avi" << "film";
    QTest::newRow("empty entry never matches") << "film.avi" << ";avi" << "film";
    QTest::newRow("lone empty entry") << "film.avi" << ";" << "film.avi";
    QTest::newRow("empty cut list keeps the name") << "film.avi" << "" << "film.avi";
    QTest::newRow("only a dot entry") << "film.avi" << "." << "film.avi";
    QTest::newRow("name is only the extension") << ".avi" << "avi" << "";
    QTest::newRow("cyrillic") << "фильм.ави" << "ави" << "фильм";
}

void TestListing::cut()
{
    QFETCH(QString, name);
    QFETCH(QString, cutText);
    QFETCH(QString, part);
    QCOMPARE(cutName(name, parseCutText(cutText)), part);
}

void TestListing::compose_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QString>("cutText");
    QTest::addColumn<bool>("addSize");
    QTest::addColumn<quint64>("size");
    QTest::addColumn<QString>("line");
    QTest::newRow("name") << "readme.txt" << false << "txt" << false << quint64(512) << "readme.txt";
    QTest::newRow("name and size") << "readme.txt" << false << "" << true << quint64(512)
                                   << "readme.txt  (512)";
    QTest::newRow("empty file") << "readme.txt" << false << "" << true << quint64(0) << "readme.txt  (0)";
    QTest::newRow("part and size") << "readme.txt" << true << "txt" << true << quint64(512)
                                   << "readme  (512)";
    QTest::newRow("cut off: text not used") << "readme.txt" << false << "txt" << true << quint64(1)
                                            << "readme.txt  (1)";
    QTest::newRow("5 GiB, whole 64 bits") << "big.iso" << false << "" << true
                                          << quint64(5) * 1024 * 1024 * 1024 << "big.iso  (5368709120)";
    QTest::newRow("largest size") << "x" << false << "" << true << ~quint64(0)
                                  << "x  (18446744073709551615)";
}

void TestListing::compose()
{
    QFETCH(QString, name);
    QFETCH(bool, cut);
    QFETCH(QString, cutText);
    QFETCH(bool, addSize);
    QFETCH(quint64, size);
    QFETCH(QString, line);
    Options options;
    options.cut = cut;
    options.cutList = parseCutText(cutText);
    options.addSize = addSize;
    const fs::FileEntry item{name.toUtf8(), name};
    QCOMPARE(composeLine(item, options, [size](const fs::FileEntry &) { return size; }), line);
}

void TestListing::composeLooksUpSizeOnlyWhenShown()
{
    int lookups = 0;
    const SizeLookup count = [&lookups](const fs::FileEntry &) { return quint64(++lookups); };
    const fs::FileEntry item{"film.avi", "film.avi"};
    Options options;
    options.cut = true;
    options.cutList = {"avi"};
    QCOMPARE(composeLine(item, options, count), "film");
    QCOMPARE(lookups, 0);
    options.addSize = true;
    QCOMPARE(composeLine(item, options, count), "film  (1)");
    QCOMPARE(lookups, 1);
}

void TestListing::composePassesLookupFailure()
{
    Options options;
    options.addSize = true;
    const fs::FileEntry item{"gone.txt", "gone.txt"};
    QVERIFY_THROWS_EXCEPTION(Error, composeLine(item, options, [](const fs::FileEntry &) -> quint64 {
        throw Error(QStringLiteral("Cannot open file /x/gone.txt"));
    }));
}

QTEST_GUILESS_MAIN(TestListing)
#include "tst_listing.moc"
