// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <algorithm>

// What the save's backends share.
namespace tabulo::platform::save {

[[noreturn]] void cannotCreate(const QString &target);
[[noreturn]] void writeFailed();

// Letters that make a name beside the target one of its own.
QByteArray randomLetters(qsizetype count);

// A hidden name beside a file that says what it is: ".NAME" + tag + six
// random letters, NAME cut so that the whole fits in limit units (bytes on
// Linux, UTF-16 units on Windows), at a place where cutsWell(name, at)
// allows, never inside a character.
template<typename Name, typename CutsWell>
Name hiddenNameBeside(const Name &name, const Name &tag, qsizetype limit, CutsWell cutsWell)
{
    constexpr qsizetype suffix = 6;
    qsizetype keep = std::min(qsizetype(name.size()), limit - 1 - qsizetype(tag.size()) - suffix);
    while (keep > 0 && keep < qsizetype(name.size()) && !cutsWell(name, keep))
        --keep;
    Name out;
    out.push_back('.');
    out.append(name.data(), keep);
    out.append(tag);
    for (const char c : randomLetters(suffix))
        out.push_back(c);
    return out;
}

} // namespace tabulo::platform::save
