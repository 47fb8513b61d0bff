#include "platform/settings.h"

#include <QSettings>

namespace tabulo::platform {

void keepNoSettings()
{
    // A path under which no one can make a folder, not even root.
    static const bool done = [] {
        for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            for (const auto scope : {QSettings::UserScope, QSettings::SystemScope})
                QSettings::setPath(format, scope, QStringLiteral("/dev/null"));
        }
        return true;
    }();
    Q_UNUSED(done);
}

} // namespace tabulo::platform
