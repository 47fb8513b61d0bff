#include "platform/process.h"

namespace tabulo::platform {

// Windows raises no signal for a big file and sets no descriptor limit.
void prepareProcess() {}

} // namespace tabulo::platform
