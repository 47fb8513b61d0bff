// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

namespace tabulo::platform {

// A buffer from this size on is worth giving back when it is dropped.
inline constexpr std::size_t BigBuffer = std::size_t(1) << 20;

// Hands the heap's free pages back to the system. glibc keeps what many
// small blocks held, and once a big block has been freed it serves the next
// big ones from the heap as well, so memory freed there stays with the
// process until asked for.
void giveBackFreedMemory();

} // namespace tabulo::platform
