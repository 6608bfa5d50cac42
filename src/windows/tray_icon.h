#pragma once

#include <vector>

namespace wrenfield::tray {

// The brand mark as a 32 x 32 RGBA PNG, compiled into the program.
std::vector<unsigned char> icon_png();

}  // namespace wrenfield::tray
