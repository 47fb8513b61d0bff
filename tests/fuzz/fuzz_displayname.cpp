// SPDX-License-Identifier: GPL-3.0-or-later
// The shown form of a file name, from any bytes the file system may hold.
// Input: the native name. The same bytes, read as UTF-16 code units, also
// go through the form for names that are text already.

#include "fuzz.h"

#include "core/names.h"

#include <QStringDecoder>

using namespace tabulo;

namespace {

// The characters that break a line or reorder the display, written out from
// the Unicode character database rather than asked of Qt as the rule does:
// the controls (Cc: U+0000-U+001F, U+007F-U+009F), the line and paragraph
// separators (Zl, Zp: U+2028, U+2029), the bidirectional embeddings and
// overrides (U+202A-U+202E) and isolates (U+2066-U+2069).
bool breaksDisplay(char32_t c)
{
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E)
        || (c >= 0x2066 && c <= 0x2069);
}

// Every character of shown is the one of text at the same place, or '?' for
// one that would break the display; nothing that breaks it is left.
void checkShown(const QString &text, const QString &shown)
{
    const auto detail
        = [&] { return fuzz::units(text) + QStringLiteral(" -> ") + fuzz::units(shown); };
    for (char32_t c : shown.toUcs4())
        fuzz::check(!breaksDisplay(c),
            "no control, separator or bidirectional formatting character survives", detail);
    fuzz::check(shown.size() == text.size(), "the shown name has the length of the name", detail);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        fuzz::check(shown[i] == text[i] || shown[i] == u'?'
                || (text[i].isSurrogate() && shown[i] == QChar::ReplacementCharacter),
            "only breaking characters and lone surrogates are replaced", detail);
        fuzz::check(!shown[i].isSurrogate() || (i + 1 < shown.size() && shown[i].isHighSurrogate()
                        && shown[i + 1].isLowSurrogate()) || (i > 0 && shown[i].isLowSurrogate()
                        && shown[i - 1].isHighSurrogate()),
            "no lone surrogate is shown", detail);
    }
    fuzz::check(
        core::displayName(shown) == shown, "the shown form of a shown name is itself", detail);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray native(reinterpret_cast<const char *>(data), qsizetype(size));

    // Valid UTF-8 keeps its length in UTF-16 units; invalid bytes become
    // U+FFFD, which breaks nothing.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(native);
    fuzz::check(core::toNative(core::fromNative(native)) == native,
        "every byte survives the trip through text", [&] { return fuzz::units(core::fromNative(native)); });
    if (!decoder.hasError())
        fuzz::check(core::fromNative(native) == decoded, "valid UTF-8 is decoded as UTF-8",
            [&] { return fuzz::units(decoded); });
    const QString shown = core::displayName(native);
    if (!decoder.hasError())
        checkShown(decoded, shown);
    for (char32_t c : shown.toUcs4())
        fuzz::check(!breaksDisplay(c),
            "no control, separator or bidirectional formatting character survives",
            [&] { return fuzz::units(shown); });

    const QString text = fuzz::utf16(native);
    checkShown(text, core::displayName(text));
    return 0;
}
