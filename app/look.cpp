// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/look.h"

#include "platform/systemfonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <optional>

namespace tabulo {

QFont dialogFont()
{
    static const QFont font = [] {
        QString family = QStringLiteral("Liberation Sans");
        const QStringList families = QFontDatabase::families();
        for (const QString &preferred : {QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                                         QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")}) {
            if (families.contains(preferred)) {
                family = preferred;
                break;
            }
        }
        QFont f(family);
        f.setPixelSize(11); // height -11 at 96 dpi; Qt scales it with the screen
        return f;
    }();
    return font;
}

void useSystemTipFont()
{
    if (const std::optional<QFont> status = platform::systemFonts().status)
        QApplication::setFont(*status, "QTipLabel");
}

Qt::WindowFlags fixedWindowFlags(Qt::WindowType type)
{
    return type | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowCloseButtonHint;
}

QPoint placeOnScreen(QSize frame, const QRect &available)
{
    QRect placed(QPoint(), frame);
    placed.moveCenter(available.center());
    return {std::max(placed.left(), available.left()), std::max(placed.top(), available.top())};
}

namespace {

const QScreen *screenOf(const QWidget *window, const QWidget *anchor)
{
    const QScreen *s = anchor ? anchor->screen() : window->screen();
    return s ? s : QGuiApplication::primaryScreen();
}

} // namespace

void centreOnScreen(QWidget *window, const QWidget *anchor)
{
    if (const QScreen *s = screenOf(window, anchor))
        window->move(placeOnScreen(window->frameGeometry().size(), s->availableGeometry()));
}

void keepTitleBarOnScreen(QWidget *window)
{
    const QScreen *s = screenOf(window, nullptr);
    if (!s)
        return;
    const QRect frame = window->frameGeometry();
    const QRect available = s->availableGeometry();
    const QPoint onScreen(std::max(frame.left(), available.left()), std::max(frame.top(), available.top()));
    if (onScreen != frame.topLeft())
        window->move(onScreen);
}

} // namespace tabulo
