// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/error.h"

namespace tabulo::core {

// Keeps a UTF-8 copy beside the text, so that what() returns bytes the error itself owns.
Error::Error(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{
}

QString withFullStop(const QString &message)
{
    // Compared by code: '!' (U+0021) is below '.', so "Done!" stays as it is.
    if (message.isEmpty() || message.back().unicode() <= u'.')
        return message;
    return message + u'.';
}

} // namespace tabulo::core
