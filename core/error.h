// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <exception>

namespace tabulo::core {

// An error raised by a platform operation. It ends the handler that raised
// it and is shown in the error box by the handler dispatch.
class Error : public std::exception
{
public:
    explicit Error(QString message);

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The error box's rule: a full stop is added to a message whose last
// character is above '.' (so after a letter, a digit, '?' or ':').
QString withFullStop(const QString &message);

} // namespace tabulo::core
