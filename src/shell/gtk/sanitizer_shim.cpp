// Linked first into the sanitized programs. JavaScriptCore releases its own shared_ptr
// control blocks through the program's exported copy of this libstdc++ code; a vptr-checked
// copy rejects them, because their type information lives in JavaScriptCore's library.
#include <memory>

template class std::_Sp_counted_base<__gnu_cxx::_S_atomic>;
