#include "app/look.h"

#include <QFontDatabase>
#include <QStringList>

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

} // namespace tabulo
