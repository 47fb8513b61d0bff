#include "platform/settings.h"

namespace tabulo::platform {

// Not yet: the native dialog's state goes to the registry.
NoSettings::NoSettings() = default;
NoSettings::~NoSettings() = default;

} // namespace tabulo::platform
