# Turns a binary file into a C++ source defining wrenfield::tray::icon_png().
file(READ ${INPUT} bytes HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
file(WRITE ${OUTPUT} "#include \"windows/tray_icon.h\"\nnamespace wrenfield::tray {\nstd::vector<unsigned char> icon_png() {\n  return {${bytes}};\n}\n}  // namespace wrenfield::tray\n")
