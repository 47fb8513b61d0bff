// SPDX-License-Identifier: GPL-3.0-or-later
// The error box's full-stop rule on any message. Input: the message as
// UTF-16 code units (unpaired surrogates included).

#include "fuzz.h"

#include "core/error.h"

using namespace tabulo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString message
        = fuzz::utf16(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QString shown = core::withFullStop(message);
    const auto detail
        = [&] { return fuzz::units(message) + QStringLiteral(" -> ") + fuzz::units(shown); };

    const bool wantsStop = !message.isEmpty() && message.back().unicode() > u'.';
    fuzz::check(shown == (wantsStop ? message + u'.' : message),
        "a full stop is added exactly after a last character above '.'", detail);
    fuzz::check(core::withFullStop(shown) == shown, "the rule adds nothing a second time", detail);
    if (message.endsWith(u'.'))
        fuzz::check(shown == message, "a message ending in '.' is shown as it is", detail);
    return 0;
}
