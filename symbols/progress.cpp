// PROGRESS_: forwards to the installed display callbacks.
#include "symbols/progress.h"

namespace {

// Passes progress steps from file operations to display callbacks held in one shared table, which
// starts out silent and may be replaced as a whole at run time.
PROGRESS_FUNCS _Funcs = {nullptr, nullptr, nullptr};

} // namespace

void PROGRESS_SetFuncs(const PROGRESS_FUNCS* pFuncs) {
  _Funcs = pFuncs ? *pFuncs : PROGRESS_FUNCS{nullptr, nullptr, nullptr};
}

void PROGRESS_Start(int Minimum, int Maximum, const QString& Text) {
  if (_Funcs.pfStart) _Funcs.pfStart(Minimum, Maximum, Text);
}

void PROGRESS_SetValue(int Value) {
  if (_Funcs.pfSetValue) _Funcs.pfSetValue(Value);
}

void PROGRESS_End() {
  if (_Funcs.pfEnd) _Funcs.pfEnd();
}
