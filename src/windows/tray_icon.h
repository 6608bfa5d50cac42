#pragma once

#include <vector>

namespace wrenfield::tray {

// What the icon shows: nothing on, a session running, a session paused or on a break.
enum class IconState { idle, running, held };

// The icon of a state as a 32 x 32 RGBA PNG, compiled into the program: a clock face, the face
// filled, or the ring with pause bars, drawn in one colour (only the alpha counts).
std::vector<unsigned char> icon_png(IconState state);

}  // namespace wrenfield::tray
