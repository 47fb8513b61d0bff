#include "app/look.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWidget>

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

Qt::WindowFlags fixedWindowFlags(Qt::WindowType type)
{
    return type | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowCloseButtonHint;
}

void centreOnScreen(QWidget *window, const QWidget *anchor)
{
    const QScreen *s = anchor ? anchor->screen() : window->screen();
    if (!s)
        s = QGuiApplication::primaryScreen();
    if (!s)
        return;
    QRect frame(QPoint(), window->frameGeometry().size());
    frame.moveCenter(s->availableGeometry().center());
    window->move(frame.topLeft());
}

} // namespace tabulo
