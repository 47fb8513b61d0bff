#pragma once

#include <QFont>

namespace tabulo {

// The windows' font: "MS Sans Serif" 8 pt where it exists, else a sans face
// with Cyrillic and close metrics at the same pixel height.
QFont dialogFont();

} // namespace tabulo
