// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/savefile_p.h"

#include "core/error.h"
#include "texts/texts.h"

#include <QRandomGenerator>

namespace tabulo::platform::save {

// Ends a failed save by throwing core::Error with the fitting text, and draws the random part of
// temporary names.
void cannotCreate(const QString &target)
{
    throw core::Error(texts::cannotCreateFile(target));
}

void writeFailed()
{
    throw core::Error(texts::streamWriteError());
}

QByteArray randomLetters(qsizetype count)
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray out;
    // sizeof counts the closing null, so bounded(37 - 1) gives 0 to 35 and never picks it.
    for (qsizetype i = 0; i < count; ++i)
        out += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return out;
}

} // namespace tabulo::platform::save
