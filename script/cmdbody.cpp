// The dispatch point of the command bodies that other modules provide.
#include "script/cmdbody.h"

#include <QString>

#include <array>

#include "script/action.h"

namespace {

std::array<CMDBODY_FUNC, ACTION_NUM_ACTIONS>& _Bodies() {
  static std::array<CMDBODY_FUNC, ACTION_NUM_ACTIONS> aBodies;
  return aBodies;
}

bool _IsValidId(I32 Id) {
  return Id >= 0 && Id < ACTION_NUM_ACTIONS;
}

} // namespace

bool CMDBODY_Register(I32 Id, CMDBODY_FUNC pfBody) {
  if (!_IsValidId(Id)) return false;
  _Bodies()[Id] = std::move(pfBody);
  return true;
}

bool CMDBODY_RegisterByName(const char* sCommand, CMDBODY_FUNC pfBody) {
  return CMDBODY_Register(ACTION_FindByCommandName(QString::fromUtf8(sCommand)), std::move(pfBody));
}

bool CMDBODY_IsRegistered(I32 Id) {
  return _IsValidId(Id) && (bool)_Bodies()[Id];
}

CMDBODY_FUNC CMDBODY_Get(I32 Id) {
  return _IsValidId(Id) ? _Bodies()[Id] : CMDBODY_FUNC();
}

bool CMDBODY_Run(I32 Id) {
  if (!CMDBODY_IsRegistered(Id)) {
    CMDBODY_SetNotAvailable(Id);
    return false;
  }
  // A copy, so that a body that replaces itself does not destroy what runs.
  const CMDBODY_FUNC pfBody = _Bodies()[Id];
  pfBody(Id);
  return true;
}

void CMDBODY_SetNotAvailable(I32 Id) {
  if (!_IsValidId(Id)) return;
  ACTION_SetResult(Id, QStringLiteral(CMDBODY_NOT_AVAILABLE));
  // The text needs a bound action; the value is kept either way.
  ACTION_SetResultValue(Id, -1);
}

void CMDBODY_Clear() {
  for (CMDBODY_FUNC& pfBody : _Bodies())
    pfBody = nullptr;
}
