#include "platform/settings.h"

namespace tabulo::platform {

void keepNoSettings()
{
    // Not yet: the native dialog's state goes to the registry.
}

} // namespace tabulo::platform
