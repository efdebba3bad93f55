// The context-switch symbol list.
#include "script/ctxswitch.h"

namespace {

// Keeps one program-wide list of symbol texts, created on first use and handed out by reference.
QStringList& _List() {
  static QStringList List;
  return List;
}

} // namespace

void CTXSWITCH_Add(const QString& Symbol) {
  _List().append(Symbol);
}

const QStringList& CTXSWITCH_GetSymbols() {
  return _List();
}

void CTXSWITCH_Clear() {
  _List().clear();
}
