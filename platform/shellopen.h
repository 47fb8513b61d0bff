#pragma once

class QUrl;

namespace tabulo::platform {

// Hands an address (a web page, a "mailto:" address) to the system, which
// opens it in the user's program for it. Gives whether the system took it.
bool shellOpen(const QUrl &url);

} // namespace tabulo::platform
