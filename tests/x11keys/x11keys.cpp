// SPDX-License-Identifier: GPL-3.0-or-later
#include <qpa/qplatformtheme.h>
#include <qpa/qplatformthemeplugin.h>

// The X11 desktops' keyboard scheme on the offscreen platform, whose own
// theme has the Windows one: Ctrl+K, for one, is a key only there.
class X11KeysTheme : public QPlatformTheme
{
public:
    QVariant themeHint(ThemeHint hint) const override
    {
        if (hint == KeyboardScheme)
            return int(X11KeyboardScheme);
        return QPlatformTheme::themeHint(hint);
    }
};

class X11KeysPlugin : public QPlatformThemePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QPlatformThemeFactoryInterface_iid FILE "x11keys.json")

public:
    QPlatformTheme *create(const QString &key, const QStringList &) override
    {
        return key.compare(QLatin1String("tabulo-x11keys"), Qt::CaseInsensitive) == 0 ? new X11KeysTheme : nullptr;
    }
};

#include "x11keys.moc"
