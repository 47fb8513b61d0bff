// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/listing.h"
#include "core/error.h"
#include "core/names.h"

#include <QTest>

using namespace tabulo;
using namespace tabulo::listing;

namespace {

// One line on its own, and a listing into bytes with its sizes looked up
// one by one, as the composer's own interface gives them.
QByteArray composeLine(QByteArrayView nativeName, const Options &options, const SizeLookup &size)
{
    QByteArray line;
    // The line starts empty and composeLineInto appends to it, so what comes back is the line
    // alone, without a line break.
    composeLineInto(line, nativeName, options, size);
    return line;
}

// Gathers a listing's pieces in the caller's byte array. It holds a reference only, so the array
// has to outlive the sink, and whatever was added before an exception stays in it.
class BufferSink final : public LineSink
{
public:
    explicit BufferSink(QByteArray &out)
        : m_out(out)
    {
    }
    // QByteArray::reserve takes a total capacity while the listing announces only what it is about
    // to add, so the bytes already there are counted in: with "kept\r\n" in the array, 6 more than
    // announced.
    void reserve(qsizetype bytes) override { m_out.reserve(m_out.size() + bytes); }
    void add(QByteArrayView piece) override { m_out += piece; }

private:
    QByteArray &m_out;
};

// Feeds one lookup to the real composeListing twice, as the batch and as the lookup for a single
// name. A name that fails in the batch is therefore asked for again through the same function. The
// lines are appended to out, which is not cleared first.
void composeListing(const platform::NameList &names, const Options &options, const SizeLookup &lookup, QByteArray &out)
{
    // A failed lookup is left to the line's turn.
    const SizeBatch oneByOne = [&](std::size_t count, const std::function<const char *(std::size_t)> &name,
                                   const std::function<void(std::size_t, quint64)> &found) {
        // A name is reported as failed by not calling found for its index; the loop then goes on
        // to the next name. Only core::Error is taken this way, and another exception would leave
        // the batch.
        for (std::size_t i = 0; i < count; ++i) {
            try {
                found(i, lookup(QByteArrayView(name(i))));
            } catch (const core::Error &) {
            }
        }
    };
    BufferSink sink(out);
    composeListing(names, options, oneByOne, lookup, sink);
}

} // namespace

// Qt Test calls each slot whose name ends in _data before the slot of the same name without it,
// and runs that one once per row. Rows and QFETCH must agree on column names and types.
class TestListing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void cut_data();
    void cut();
    void listedName_data();
    void listedName();
    void listedNameAsciiAsDisplayName();
    void compose_data();
    void compose();
    void composeLooksUpSizeOnlyWhenShown();
    void composePassesLookupFailure();
    void listingLooksUpInReadOrder();
    void listingInPieces_data();
    void listingInPieces();
    void listingStops_data();
    void listingStops();
};

// A semicolon ends an entry rather than parting two. Hence "avi;" holds one entry, ";" one empty
// entry and ";;" two, while an empty text holds none.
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

// An entry cuts only a whole ending that follows a dot, compared with its case. One cut at most is
// made for a name, by the first entry in the list that fits.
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
    // Both orders give "a.mp3": only .avi stands at the end, and the .mp3 that the cut lays bare
    // is not cut in turn.
    QTest::newRow("last extension, order avi;mp3") << "a.mp3.avi" << "avi;mp3" << "a.mp3";
    QTest::newRow("last extension, order mp3;avi") << "a.mp3.avi" << "mp3;avi" << "a.mp3";
    // Here both entries fit the name, so their order decides: tar.gz first leaves "x", gz first
    // leaves "x.tar".
    QTest::newRow("first match wins: tar.gz") << "x.tar.gz" << "tar.gz;gz" << "x";
    QTest::newRow("first match wins: gz") << "x.tar.gz" << "gz;tar.gz" << "x.tar";
    QTest::newRow("leading dot optional") << "film.avi" << ".avi" << "film";
    QTest::newRow("empty entry never matches") << "film.avi" << ";avi" << "film";
    QTest::newRow("lone empty entry") << "film.avi" << ";" << "film.avi";
    QTest::newRow("empty cut list keeps the name") << "film.avi" << "" << "film.avi";
    // An entry of a dot alone cuts nothing, just as an empty entry does.
    QTest::newRow("only a dot entry") << "film.avi" << "." << "film.avi";
    QTest::newRow("name is only the extension") << ".avi" << "avi" << "";
    QTest::newRow("cyrillic") << "фильм.ави" << "ави" << "фильм";
    QTest::newRow("cyrillic entry on a latin name") << "film.avi" << "ави" << "film.avi";
}

void TestListing::cut()
{
    QFETCH(QString, name);
    QFETCH(QString, cutText);
    QFETCH(QString, part);
    // The cut works on UTF-8 bytes, so both the name and the parsed entries are converted first,
    // and the expected part is compared as bytes too.
    QCOMPARE(cutName(name.toUtf8(), cutListBytes(parseCutText(cutText))), part.toUtf8());
}

// A control, separator or direction character becomes a single ?, however many bytes encode it.
// Bytes that are not valid UTF-8 pass through unchanged, so the rows are byte arrays and not
// strings.
void TestListing::listedName_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("listed");
    QTest::newRow("plain name") << QByteArray("readme.txt") << QByteArray("readme.txt");
    QTest::newRow("cyrillic kept") << QByteArray("Файл.txt") << QByteArray("Файл.txt");
    QTest::newRow("invalid bytes kept") << QByteArray("bad\xff\xfe.txt") << QByteArray("bad\xff\xfe.txt");
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the b would be read as part of the escape.
    QTest::newRow("lone continuation byte") << QByteArray("a\x80" "b") << QByteArray("a\x80" "b");
    // C0 AF would give 2F, the slash, to a decoder that accepted two bytes for it. It is not valid
    // UTF-8 and stays as it is.
    QTest::newRow("overlong slash kept as bytes") << QByteArray("a\xc0\xaf" "b") << QByteArray("a\xc0\xaf" "b");
    QTest::newRow("encoded surrogate kept as bytes") << QByteArray("\xed\xa0\x80") << QByteArray("\xed\xa0\x80");
    // These bytes would be U+110000, one past the last code point; the next row is U+10FFFF
    // itself, the last valid one.
    QTest::newRow("above U+10FFFF kept as bytes") << QByteArray("\xf4\x90\x80\x80") << QByteArray("\xf4\x90\x80\x80");
    QTest::newRow("largest code point kept") << QByteArray("\xf4\x8f\xbf\xbf") << QByteArray("\xf4\x8f\xbf\xbf");
    QTest::newRow("LF") << QByteArray("line\nbreak") << QByteArray("line?break");
    QTest::newRow("CR LF: two characters, two ?") << QByteArray("a\r\nb") << QByteArray("a??b");
    QTest::newRow("first byte a control") << QByteArray("\x01x") << QByteArray("?x");
    QTest::newRow("last byte a control") << QByteArray("x\x1f") << QByteArray("x?");
    QTest::newRow("only a tab") << QByteArray("\t") << QByteArray("?");
    QTest::newRow("space kept") << QByteArray(" x ") << QByteArray(" x ");
    QTest::newRow("DEL") << QByteArray("a\x7f") << QByteArray("a?");
    QTest::newRow("tilde kept") << QByteArray("a~") << QByteArray("a~");
    // NEL is U+0085, two bytes that give one ?. The range ends at U+009F, bytes C2 9F, and the row
    // after that has its neighbour U+00A0, which is kept.
    QTest::newRow("C1 control NEL") << QByteArray("a\xc2\x85" "b") << QByteArray("a?b");
    QTest::newRow("last C1 control") << QByteArray("\xc2\x9f") << QByteArray("?");
    QTest::newRow("no-break space after the C1 range kept") << QByteArray("\xc2\xa0") << QByteArray("\xc2\xa0");
    QTest::newRow("line separator U+2028") << QByteArray("a\xe2\x80\xa8" "b") << QByteArray("a?b");
    QTest::newRow("paragraph separator U+2029") << QByteArray("a\xe2\x80\xa9") << QByteArray("a?");
    // With the rows around it this pins both edges of the range: E2 80 A8 to E2 80 AE are
    // replaced, A7 before and AF after are kept. The isolates are held the same way, E2 81 A6 to
    // A9 between A5 and AA.
    QTest::newRow("U+2027 before them kept") << QByteArray("\xe2\x80\xa7") << QByteArray("\xe2\x80\xa7");
    QTest::newRow("embedding U+202A") << QByteArray("\xe2\x80\xaax") << QByteArray("?x");
    QTest::newRow("override RLO U+202E") << QByteArray("evil\xe2\x80\xaetxt.exe") << QByteArray("evil?txt.exe");
    QTest::newRow("U+202F after the overrides kept") << QByteArray("\xe2\x80\xaf") << QByteArray("\xe2\x80\xaf");
    QTest::newRow("U+2065 before the isolates kept") << QByteArray("\xe2\x81\xa5") << QByteArray("\xe2\x81\xa5");
    QTest::newRow("isolate U+2066") << QByteArray("\xe2\x81\xa6") << QByteArray("?");
    QTest::newRow("isolate U+2069") << QByteArray("\xe2\x81\xa9") << QByteArray("?");
    QTest::newRow("U+206A after the isolates kept") << QByteArray("\xe2\x81\xaa") << QByteArray("\xe2\x81\xaa");
    QTest::newRow("RLO cut short at the end: bytes kept") << QByteArray("x\xe2\x80") << QByteArray("x\xe2\x80");
    // The line feed is no continuation byte, so the sequence ends before it: the two bytes begun
    // stay, and the line feed is judged by itself.
    QTest::newRow("RLO broken by a control: bytes, then ?") << QByteArray("\xe2\x80\n") << QByteArray("\xe2\x80?");
    QTest::newRow("emoji beyond the BMP kept") << QByteArray("\xf0\x9f\x98\x80") << QByteArray("\xf0\x9f\x98\x80");
    QTest::newRow("wildcards are characters") << QByteArray("*?.txt") << QByteArray("*?.txt");
}

// The comparison with core::displayName is made only for names that survive the way through
// QString and back. Invalid bytes turn into U+FFFD there and return as other bytes, so those rows
// are checked against their own column alone.
void TestListing::listedName()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, listed);
    // The full name is needed because inside this class a plain listedName finds the test slot,
    // not the function under test.
    QCOMPARE(tabulo::listing::listedName(name), listed);
    // Valid text gives what the file list shows.
    if (QString::fromUtf8(name).toUtf8() == name)
        QCOMPARE(QString::fromUtf8(listed), core::displayName(name));
}

void TestListing::listedNameAsciiAsDisplayName()
{
    // Every single byte below 0x80 takes the same turn as in the file list.
    for (int b = 0; b < 0x80; ++b) {
        // The constructor with a count makes a name of exactly one byte, for zero as well, where a
        // C string would be empty.
        const QByteArray name(1, char(b));
        QCOMPARE(tabulo::listing::listedName(name), core::displayName(name).toUtf8());
    }
}

// With addSize the size follows the name after two spaces, in parentheses. The line column has no
// line break, since a single line is composed without one.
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
    // 5 x 1024 x 1024 x 1024 is 5368709120, more than 32 bits hold, so a size narrowed on its way
    // would show as another number.
    QTest::newRow("5 GiB, whole 64 bits") << "big.iso" << false << "" << true
                                          << quint64(5) * 1024 * 1024 * 1024 << "big.iso  (5368709120)";
    // The largest size has 20 digits, which makes the longest suffix: two spaces, two parentheses
    // and the digits, 24 bytes. The test holds it against MaxSizeSuffixLength.
    QTest::newRow("largest size") << "x" << false << "" << true << ~quint64(0)
                                  << "x  (18446744073709551615)";
    QTest::newRow("last one-digit size") << "x" << false << "" << true << quint64(9) << "x  (9)";
    QTest::newRow("first two-digit size") << "x" << false << "" << true << quint64(10) << "x  (10)";
    QTest::newRow("control shown as ?, then cut") << "film\t.avi" << true << "avi" << false << quint64(0)
                                                  << "film?";
    // With nothing left of the name the line is still made, from the size suffix alone.
    QTest::newRow("cut to nothing") << ".avi" << true << "avi" << true << quint64(7) << "  (7)";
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
    // The list is filled even when cut is false, so that the row with the cut switched off shows
    // the flag, and not an empty list, keeping the name whole.
    options.cutList = cutListBytes(parseCutText(cutText));
    options.addSize = addSize;
    const SizeLookup lookup = [size](QByteArrayView) { return size; };
    QCOMPARE(composeLine(name.toUtf8(), options, lookup), line.toUtf8());
    // Into a batch: only the new line is cut, the lines before stay.
    QByteArray batch("before.avi\r\n");
    composeLineInto(batch, name.toUtf8(), options, lookup);
    QCOMPARE(batch, "before.avi\r\n" + line.toUtf8());
    if (addSize) {
        // What a listing reserves for the size is what the line takes.
        Options nameOnly = options;
        nameOnly.addSize = false;
        // The same options without the size give the same name part, cut or not, so the difference
        // in length is the suffix alone: "readme  (512)" has 13 bytes, "readme" 6, and the suffix
        // 7.
        QCOMPARE(sizeSuffixLength(size), line.toUtf8().size() - composeLine(name.toUtf8(), nameOnly, lookup).size());
        QVERIFY(sizeSuffixLength(size) <= MaxSizeSuffixLength);
    }
}

void TestListing::composeLooksUpSizeOnlyWhenShown()
{
    int lookups = 0;
    QByteArray lookedUp;
    // Returns the number of the call as the size, so the line itself tells which call its size
    // came from.
    const SizeLookup count = [&](QByteArrayView native) {
        // Copied, because the view need not stay valid once the call has returned.
        lookedUp = native.toByteArray();
        return quint64(++lookups);
    };
    const QByteArray item("film.avi");
    Options options;
    options.cut = true;
    options.cutList = {"avi"};
    // Without addSize the lookup must not run at all: on a slow disk each needless one would cost
    // time.
    QCOMPARE(composeLine(item, options, count), "film");
    QCOMPARE(lookups, 0);
    options.addSize = true;
    QCOMPARE(composeLine(item, options, count), "film  (1)");
    QCOMPARE(lookups, 1);
    QCOMPARE(lookedUp, item); // the whole name, not the cut one
}

void TestListing::composePassesLookupFailure()
{
    Options options;
    options.addSize = true;
    const QByteArray item("gone.txt");
    // The result type is written out because the body only throws, and would otherwise be deduced
    // as void, which does not convert to a size.
    const SizeLookup gone = [](QByteArrayView) -> quint64 {
        throw core::Error(QStringLiteral("Cannot open file /x/gone.txt"));
    };
    QVERIFY_THROWS_EXCEPTION(core::Error, composeLine(item, options, gone));
    // A batch keeps only whole lines.
    QByteArray batch("a.txt  (1)\r\n");
    // The exception must leave the batch as it was, without a name lacking its size at the end.
    QVERIFY_THROWS_EXCEPTION(core::Error, composeLineInto(batch, item, options, gone));
    QCOMPARE(batch, "a.txt  (1)\r\n");
}

// Sizes are asked in the folder's own order; a name whose lookup failed is
// asked again in its line's place, where its error ends the listing after
// the lines before it.
void TestListing::listingLooksUpInReadOrder()
{
    platform::NameList names;
    for (const char *name : {"c.txt", "gone.txt", "a.txt"})
        QVERIFY(names.append(name));
    // Sorting sets the order of the lines only; the lookups still come in the order of the appends
    // above, as the expected list of names asked for shows.
    names.sort();
    QStringList asked;
    const SizeLookup lookup = [&](QByteArrayView native) -> quint64 {
        // Noted before the throw, so failed calls are in the list as well.
        asked << QString::fromUtf8(native);
        if (native == "gone.txt")
            throw core::Error(QStringLiteral("Cannot open file gone.txt"));
        return quint64(native.size());
    };
    Options options;
    QByteArray out("kept\r\n");
    // Without sizes no lookup is made, so "gone.txt" gets its line like the others, and the lines
    // go after what the array already held.
    composeListing(names, options, lookup, out);
    QCOMPARE(out, "kept\r\na.txt\r\nc.txt\r\ngone.txt\r\n");
    QVERIFY(asked.isEmpty());

    options.addSize = true;
    out.clear();
    QVERIFY_THROWS_EXCEPTION(core::Error, composeListing(names, options, lookup, out));
    // The first three calls are the batch in append order. The fourth is "gone.txt" again, when
    // its turn comes as the third line in sorted order.
    QCOMPARE(asked, QStringList({"c.txt", "gone.txt", "a.txt", "gone.txt"}));
    QCOMPARE(out, "a.txt  (5)\r\nc.txt  (5)\r\n");
}

namespace {

// Keeps what a listing sends it, and checks each piece on arrival.
class RecordingSink final : public LineSink
{
public:
    void reserve(qsizetype bytes) override
    {
        // Starts at -1, which tells a listing that never asked for room from one that asked for
        // none.
        reserved = bytes;
        ++reserves;
    }
    void add(QByteArrayView piece) override
    {
        // A piece may pass PieceBytes by up to 4096 bytes, as it has to end with a whole line. The
        // check sets a flag for the test to read at the end, since the sink has no way to fail the
        // test itself.
        if (!piece.isEmpty() && (!piece.endsWith(lineBreak) || piece.size() > PieceBytes + 4096))
            badPieces = true;
        lines += piece;
    }
    QByteArray lines;
    qsizetype reserved = -1;
    int reserves = 0;
    bool badPieces = false;
};

} // namespace

void TestListing::listingInPieces_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("failing"); // display position, or -1
    QTest::addColumn<bool>("small"); // sizes below 65535 but the last one
    // Sizes are kept in blocks of 65536 names, freed as their lines are made,
    // in two bytes each while a block's sizes all fit.
    QTest::newRow("one block less one") << 65535 << -1 << false;
    // The counts around 65536 put the end of the list just before, on and just after the edge of a
    // block; with 65537 the second block holds a single name.
    QTest::newRow("one block") << 65536 << -1 << false;
    QTest::newRow("one block and one") << 65537 << -1 << false;
    // Position 65536 is the first of the second block, so all 65536 lines of the first must still
    // come out. In the next row the failure is one place earlier, at the first block's last name.
    QTest::newRow("failing in the second block") << 65537 << 65536 << false;
    QTest::newRow("failing last of the first block") << 70000 << 65535 << false;
    QTest::newRow("failing first") << 10 << 0 << false;
    QTest::newRow("small, the last one past two bytes") << 70000 << -1 << true;
    // The second block begins at 65536 and ends with the last name, 69999, whose size is the large
    // one. The failure at 65540 is noted before that size arrives and must survive the change of
    // the block's storage. In the next row the failing name is in the first block, where no size
    // is above 65534.
    QTest::newRow("small, failing in a block that grows after it") << 70000 << 65540 << true;
    QTest::newRow("small, failing in a block that stays small") << 70000 << 100 << true;
}

// Whole lines in pieces of about PieceBytes, within the room reserved, each
// with its own size, sizes past four bytes included; a failed lookup ends
// them after the lines before it.
void TestListing::listingInPieces()
{
    QFETCH(int, count);
    QFETCH(int, failing);
    QFETCH(bool, small);
    platform::NameList names;
    // Padded to six digits, the names sort as their numbers do, so a number is also the display
    // position that failing refers to.
    const auto name = [](int i) { return "n" + QByteArray::number(i).rightJustified(6, '0'); };
    for (int i = 0; i < count; ++i)
        QVERIFY(names.append(name(i)));
    names.sort();
    // Small sizes run from 0 to 65534 and start over, and only the last name gets 65535. The
    // others mix the values just below and at the four-byte maximum, one far past it and small
    // ones, so a size given to the wrong line shows: 5 gives 5, 6 gives 4294967294, 7 gives
    // 4294967295 and 8 gives 2 to the 40th.
    const auto sizeOf = [small, count](int i) -> quint64 {
        if (small)
            return i == count - 1 ? 65535 : quint64(i) % 65535;
        switch (i % 5) {
        case 1:
            return quint64(UINT32_MAX) - 1;
        case 2:
            return quint64(UINT32_MAX);
        case 3:
            return quint64(1) << 40;
        default:
            return quint64(i);
        }
    };
    // Gets the number back from a name: "n000042" without its first letter is 42.
    const auto indexOf = [](QByteArrayView native) { return native.sliced(1).toInt(); };
    const SizeBatch batch = [&](std::size_t n, const std::function<const char *(std::size_t)> &nameAt,
                                const std::function<void(std::size_t, quint64)> &found) {
        for (std::size_t k = 0; k < n; ++k) {
            const int i = indexOf(nameAt(k));
            // The failing name is left out in silence, as a batch does with a failed lookup; the
            // exception comes from the single lookup below when the line's turn is reached.
            if (i != failing)
                found(k, sizeOf(i));
        }
    };
    const SizeLookup one = [&](QByteArrayView native) -> quint64 {
        if (indexOf(native) == failing)
            throw core::Error(QStringLiteral("Cannot open file"));
        return sizeOf(indexOf(native));
    };
    Options options;
    options.addSize = true;
    RecordingSink sink;
    if (failing >= 0)
        QVERIFY_THROWS_EXCEPTION(core::Error, composeListing(names, options, batch, one, sink));
    else
        composeListing(names, options, batch, one, sink);
    QByteArray expected;
    // A failure at position 0 leaves nothing expected, not even a part of the first line.
    for (int i = 0; i < (failing >= 0 ? failing : count); ++i)
        expected += name(i) + "  (" + QByteArray::number(sizeOf(i)) + ")\r\n";
    QCOMPARE(sink.lines, expected);
    QVERIFY(!sink.badPieces);
    // Room is asked for once, before the first line, and this holds for the rows that fail as
    // well. It may be more than the lines take, but not less.
    QCOMPARE(sink.reserves, 1);
    QVERIFY(sink.reserved >= expected.size());
}

void TestListing::listingStops_data()
{
    QTest::addColumn<bool>("size");
    QTest::addColumn<int>("stopAt"); // the first step at which progress says stop, or -1
    // 20,000 lines of 9 bytes are three pieces; with sizes, the first
    // 20,000 steps are the lookups.
    QTest::newRow("never stopped") << false << -1;
    // Progress counts lines here, so 1 is met by the first report of a line made. For the next
    // row, 7282 lines of 9 bytes are 65538 bytes, and a count of 7283 is first reached with the
    // second piece.
    QTest::newRow("at the first piece") << false << 1;
    QTest::newRow("at the second piece") << false << 7283;
    QTest::newRow("never stopped, with sizes") << true << -1;
    QTest::newRow("in the first round of lookups") << true << 1;
    // Only the last round brings the count to 20000, so all lookups are done by then but no line
    // is made. One step more, in the next row, falls in the first piece.
    QTest::newRow("in the last round of lookups") << true << 20000;
    QTest::newRow("at the first piece after the lookups") << true << 20001;
}

// Told its progress in order up to the end, a listing stopped by it ends at
// once: nothing after the lookups stopped, the whole pieces made before a
// stop in the lines.
void TestListing::listingStops()
{
    QFETCH(bool, size);
    QFETCH(int, stopAt);
    constexpr int count = 20000;
    platform::NameList names;
    for (int i = 0; i < count; ++i)
        QVERIFY(names.append("n" + QByteArray::number(i).rightJustified(6, '0')));
    names.sort();
    struct Recorder final : Progress
    {
        int stopAt = -1;
        std::size_t last = 0, total = 0;
        bool ordered = true;
        bool reached(std::size_t done, std::size_t all) override
        {
            // The count may not go back or pass the total, and the total may not change between
            // reports; 0 means none has been told yet.
            ordered = ordered && done >= last && done <= all && (total == 0 || total == all);
            last = done;
            total = all;
            // True lets the listing go on. The count can advance by many steps at once, so the
            // stop is tested as reached or passed and not as met exactly.
            return stopAt < 0 || done < std::size_t(stopAt);
        }
    } progress;
    progress.stopAt = stopAt;
    std::size_t looked = 0;
    const SizeBatch batch = [&](std::size_t n, const std::function<const char *(std::size_t)> &,
                                const std::function<void(std::size_t, quint64)> &found) {
        for (std::size_t k = 0; k < n; ++k)
            found(k, 1);
        // Counts the names handed to the batch, independently of what progress reports, so that
        // lookups made after a stop would show.
        looked += n;
    };
    // The batch finds each name, so no name should be looked up alone; if one were, the exception
    // would fail the test.
    const SizeLookup none = [](QByteArrayView) -> quint64 { throw core::Error(QStringLiteral("no lookup")); };
    Options options;
    options.addSize = size;
    RecordingSink sink;
    // A stop is not an error: the listing returns false instead of throwing, and true when it ran
    // to its end.
    const bool whole = composeListing(names, options, batch, none, sink, &progress);
    QCOMPARE(whole, stopAt < 0);
    QVERIFY(progress.ordered);
    // With sizes each name counts twice, once for its lookup and once for its line: 40000 steps
    // for 20000 names.
    QCOMPARE(progress.total, std::size_t(size ? 2 * count : count));
    if (whole)
        QCOMPARE(progress.last, progress.total);
    QVERIFY(!sink.badPieces);
    // Stopped during the lookups. The comparison added at the end counts as 0 or 1: a stop at 1
    // must leave some of the 20000 names not looked up, while a stop at 20000 requires exactly
    // 20000. Either way no room is reserved and no line made.
    if (size && stopAt >= 0 && stopAt <= count) {
        QVERIFY(looked >= std::size_t(stopAt) && looked < std::size_t(count) + (stopAt == count));
        QCOMPARE(sink.reserves, 0);
        QVERIFY(sink.lines.isEmpty());
        return;
    }
    const int lines = int(sink.lines.count('\n'));
    // The piece whose report brought the stop is in the sink already, so the lines equal the last
    // count reported, less the 20000 lookup steps when there are sizes.
    QCOMPARE(lines, whole ? count : int(progress.last) - (size ? count : 0));
}

// Runs on a core application without a display, as nothing here needs a window.
QTEST_GUILESS_MAIN(TestListing)
#include "tst_listing.moc"
