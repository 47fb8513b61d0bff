// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

namespace tabulo {

// Modal message boxes. Tests put a scripted implementation in place of the
// standard one.
class MessageBox
{
public:
    enum class Icon { Question, Error };
    enum class Buttons { Ok, YesNo };
    enum class Answer { Ok, Yes, No };

    virtual ~MessageBox() = default;

    // Shows a box modal to the whole program and gives the button pressed.
    // With YesNo, Yes is the default button.
    virtual Answer show(QWidget *parent, const QString &text, const QString &caption, Icon icon,
                        Buttons buttons) = 0;

    // The error box: the message after the full-stop rule, caption "Tabulo",
    // stop icon, OK.
    void showError(QWidget *parent, const QString &message);

    // The Qt-backed box.
    static MessageBox &standard();
};

} // namespace tabulo
