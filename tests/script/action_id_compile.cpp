// Compiled by itself (the script_action_id_* tests), never linked: ACTION_ID of a name that a
// row has is a constant, and of a name that no row has stops the build.
#include "script/action_table.h"

#ifdef ACTION_ID_COMPILE_UNKNOWN
constexpr I32 _Id = ACTION_ID("Debug.LoadSnapshots");
#else
constexpr I32 _Id = ACTION_ID("Debug.LoadSnapshot");
static_assert(_Id >= 0, "a known name gives its row");
#endif

I32 ACTION_IdCompileResult() {
  return _Id;
}
