// The symbol tool tip and the entries of its host.
#include "values/symtip.h"

namespace {
SYMTIP_HOST _Host = {};
SYMTIP _Last;
} // namespace

void SYMTIP_SetHost(const SYMTIP_HOST* pHost) {
  _Host = pHost != nullptr ? *pHost : SYMTIP_HOST{};
}

bool SYMTIP_FitsWidth(const QString& Text) {
  if (_Host.pfFitsWidth != nullptr) return _Host.pfFitsWidth(Text);
  return Text.size() <= SYMTIP_DEFAULT_WIDTH;
}

void SYMTIP_Show(const SYMTIP& Tip) {
  _Last = Tip;
  if (_Host.pfShow != nullptr) _Host.pfShow(Tip);
}

const SYMTIP& SYMTIP_GetLast() {
  return _Last;
}
