// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QUrl;

// File names as text: the native bytes and back, their decoding, how they
// are shown, and the rules this system's names follow. Comparing two names
// as the file system does is platform/samename.h.
namespace tabulo::core {

// Whether this system's file names differ by letter case (Linux) or not
// (Windows, macOS).
bool caseSensitiveFileNames();
Qt::CaseSensitivity fileNameCase();

// A native name or path as text that keeps its every byte: valid UTF-8 is
// decoded, and each byte of an invalid sequence becomes the lone surrogate
// U+DC80 + (byte - 0x80), so toNative(fromNative(b)) == b for any bytes.
// On Windows, where a name is UTF-16 that may hold a surrogate without its
// pair, its bytes are WTF-8: UTF-8, and such a surrogate as the three bytes
// of its code point, so fromNative(toNative(t)) == t for any name.
// Paths held this way must reach the system through toNative, never through
// QFile::encodeName, QDir or QFileInfo, which would lose such bytes.
QString fromNative(QByteArrayView native);
QByteArray toNative(const QString &text);

// The code point of the UTF-8 sequence that starts at p (p < end), with its
// length in len; len is 0 when p starts no valid sequence (a stray or
// missing continuation byte, an overlong form, a surrogate, a value above
// U+10FFFF), which is where fromNative escapes a byte.
char32_t decodeUtf8(const uchar *p, const uchar *end, int &len);

// Shown form of a name: an escaped invalid byte or any other lone surrogate
// becomes U+FFFD, and every character that would break a line or reorder the
// display (controls, line and paragraph separators, bidirectional embeddings,
// overrides and isolates) becomes '?'.
QString displayName(QByteArrayView nativeName);
QString displayName(const QByteArray &nativeName);
QString displayName(const QString &name);
// Whether c is one of the characters displayName turns into '?'.
bool breaksDisplay(char32_t c);

// Whether the system would take this file name for another entry, or
// refuses it: on Windows a device's name with any extension (NUL.txt), a
// stream of a file (a:b), a name ending in a dot or a space, which Windows
// cuts off, and a character no name may hold. Nothing on Linux.
bool isRefusedFileName(QStringView name);

// Whether c separates the parts of a path on this system ('/', and on
// Windows '\\' too).
bool isPathSeparator(QChar c);
// Whether paths start with a drive letter or a share (Windows).
bool usesDriveLetters();

// The path a local file: URL names, as fromNative text; on Posix every byte
// of its percent-encoded path is kept as it was.
QString localPath(const QUrl &url);

} // namespace tabulo::core
