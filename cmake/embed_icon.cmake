# Turns the three menu-bar icons into a C++ source defining wrenfield::tray::icon_png(state).
set(cases "")
foreach(state idle running held)
  string(TOUPPER ${state} key)
  file(READ ${${key}} bytes HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
  string(APPEND cases "    case IconState::${state}: return {${bytes}};\n")
endforeach()
file(WRITE ${OUTPUT} "#include \"windows/tray_icon.h\"\nnamespace wrenfield::tray {\nstd::vector<unsigned char> icon_png(IconState state) {\n  switch (state) {\n${cases}  }\n  return {};\n}\n}  // namespace wrenfield::tray\n")
