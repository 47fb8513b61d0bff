#include "platform/process.h"

#include <windows.h>

namespace tabulo::platform {

// Windows raises no signal for a big file and sets no descriptor limit. What
// it has is the box asking to insert a disk, which a look at an empty card
// reader or DVD drive would raise: off for the whole process, as Microsoft
// advises every program to do at start. The calls of the disk backends turn
// it off for their thread as well, so that it holds in tests too.
void prepareProcess()
{
    ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS);
}

} // namespace tabulo::platform
