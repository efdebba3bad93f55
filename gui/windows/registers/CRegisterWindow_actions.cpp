// The register window's actions for the current row (the Show commands' arguments and the
// field's display format), the drop-down of a field's enumerated values, the expansion of a
// register and the window's display format.

#include <QAction>

#include "core/const.h"
#include "core/coreif.h"
#include "core/strconv.h"
#include "gui/framework/sharedact.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/registers/CRegisterProxyModel.h"
#include "gui/windows/registers/CRegisterWindow.h"
#include "gui/windows/registers/CRegistersDataModel.h"
#include "script/action.h"
#include "symbols/symdb.h"

namespace {

const int _CHANGE_AGE_UNCHANGED = 4; // change marker of a value seen without a change

// The commands whose arguments follow the current row.
struct SHOW_ACTION {
  const char* sObjectName; // the command's action
  bool Rounded;            // the value rounded down to the instruction alignment
};
const SHOW_ACTION _aShow[] = {
    {"actionShowData", false},
    {"actionShowSource", true},
    {"actionShowDisassembly", true},
};

// The display format each of the window's format actions selects, by the action's name.
struct FORMAT_ACTION {
  const char* sObjectName; // the window's action
  int Format;              // DISPLAY_FORMATS
};
const FORMAT_ACTION _aFormatAction[] = {
    {"actionWinSetDisplayFormatAuto", DISPLAY_FORMAT_DEFAULT},
    {"actionWinSetDisplayFormatBinary", DISPLAY_FORMAT_BINARY},
    {"actionWinSetDisplayFormatDec", DISPLAY_FORMAT_DEC},
    {"actionWinSetDisplayFormatHex", DISPLAY_FORMAT_HEX},
    {"actionWinSetDisplayFormatChar", DISPLAY_FORMAT_CHAR},
};

int _ActionFormat(const QAction* pAction) {
  for (const FORMAT_ACTION& f : _aFormatAction) {
    if (pAction->objectName() == QLatin1String(f.sObjectName)) return f.Format;
  }
  return -1;
}

QAction* _TableAction(const char* sName, int* pId) {
  *pId = ACTION_FindByObjectName(QLatin1String(sName));
  return *pId >= 0 ? ACTION_GetQAction(*pId) : nullptr;
}

QString _HexArg(U64 Value, U32 Digits) {
  return StrConv::HexToStr(Value, Digits, true, false, false);
}

} // namespace

// A peripheral's register: its address; another register: its value in the selected context;
// a field: those bits of its register's value. Not valid for other rows.
U64 CRegisterWindow::GetCurrentItemValue(const REG_ITEM* pItem, bool* pOk) const {
  *pOk = false;
  if (pItem == nullptr || _pModel == nullptr) return 0;
  if (pItem->Kind == REG_ITEM_FIELD) {
    const REG_ITEM* pReg = pItem->pParent;
    if (pReg == nullptr || pReg->Kind != REG_ITEM_REGISTER) return 0;
    const U64 Value = GetCurrentItemValue(pReg, pOk);
    return pItem->BitOffset < 64 ? (Value & pItem->Mask) >> pItem->BitOffset : 0;
  }
  if (pItem->Kind != REG_ITEM_REGISTER) return 0;
  if (pItem->pParent != nullptr && pItem->pParent->Kind == REG_ITEM_PERIPHERAL) {
    return CRegistersDataModel::GetItemAddress(pItem, pOk);
  }
  return _pModel->GetFrameValue(pItem, pOk);
}

void CRegisterWindow::UpdateActions() {
  CModelViewWindow::UpdateActions();
  if (_pModel == nullptr) return;
  const REG_ITEM* pItem = _pModel->GetItem(MapToModel(GetCurrentIndex(0)));
  bool Valid = false;
  const U64 Value = GetCurrentItemValue(pItem, &Valid);
  const bool IsField = pItem != nullptr && pItem->Kind == REG_ITEM_FIELD;
  if (IsField) {
    for (QAction* pAction : _Form.apDispFormat)
      pAction->setChecked(_ActionFormat(pAction) == (int)_pModel->FieldDisplayFormat);
  }
  const bool Shown = Valid && !IsField;
  const U32 AddrSize = Core::Info.CodeAddrSize != 0 ? Core::Info.CodeAddrSize : 4;
  const U32 Align = Core::Info.InstAlignment != 0 ? Core::Info.InstAlignment : 1;
  const U64 Rounded = Value - Value % Align;
  for (const SHOW_ACTION& a : _aShow) {
    int Id = -1;
    QAction* pAction = _TableAction(a.sObjectName, &Id);
    if (pAction == nullptr) continue;
    // The arguments become the action's while this window has the focus.
    if (Shown && a.Rounded) SHAREDACT_SetArgs(this, Id, {_HexArg(Rounded, AddrSize * 2)});
    if (Shown && !a.Rounded)
      SHAREDACT_SetArgs(this, Id, {_HexArg(Value, AddrSize * 2), _HexArg(AddrSize, 0)});
    const bool Visible = a.Rounded && QLatin1String(a.sObjectName) == "actionShowSource"
                             ? Shown && Rounded != 0 && ELF_HasSrcLoc(Rounded)
                             : Shown;
    SHAREDACT_SetVisible(this, Id, Visible);
  }
}

void CRegisterWindow::OnVisibilityChanged(bool Visible) {
  UpdateTitle();
  CModelViewWindow::OnVisibilityChanged(Visible);
}

void CRegisterWindow::OnDisplayFormatChanged(int Base) {
  const REG_ITEM* pItem = _pModel->GetItem(MapToModel(GetCurrentIndex(0)));
  if (pItem != nullptr && pItem->Kind == REG_ITEM_FIELD) {
    _pModel->FieldDisplayFormat = (U8)Base;
  } else {
    // Per-row formats stay: only the registers' shared format changes.
    CWindow::OnDisplayFormatChanged(Base);
    _pModel->InvalidateCache(ROLE_REGISTER + 1);
    _pModel->DefaultDisplayFormat = Base;
    Repaint();
  }
  UpdateViewport();
}

void CRegisterWindow::OnItemExpanded(const QModelIndex& Index) {
  CModelViewWindow::OnItemExpanded(Index);
  const QModelIndex Row = MapToModel(Index);
  const REG_ITEM* pItem = _pModel->GetItem(Row);
  if (pItem == nullptr || pItem->Kind != REG_ITEM_REGISTER) return;
  for (int i = 0; i < _pModel->rowCount(Row); i++) {
    const QModelIndex Child = _pModel->index(i, 0, Row);
    Child.data(ROLE_RAW_VALUE);
    _pModel->setData(Child, _CHANGE_AGE_UNCHANGED, ROLE_CHANGE_AGE);
  }
}

void CRegisterWindow::OnDropDownItemSelected(const QModelIndex& ViewIdx, int ItemIdx,
                                             QString ItemText) {
  Q_UNUSED(ItemText);
  const QModelIndex Index = MapToModel(ViewIdx);
  const REG_ITEM* pItem = _pModel->GetItem(Index);
  if (pItem == nullptr || pItem->Kind != REG_ITEM_FIELD || ItemIdx < 0 ||
      ItemIdx >= pItem->EnumTexts.size() || ItemIdx >= pItem->WriteEnums.size()) {
    return;
  }
  const U32 Value = (U32)std::next(pItem->WriteEnums.constBegin(), ItemIdx).key();
  // The format the model reads the edited text in.
  U8 abValue[8] = {};
  memcpy(abValue, &Value, sizeof(Value));
  const QString Text = StrConv::ValueToStr(abValue, 0, CORE_BT_UINT,
                                           _pModel->GetDisplayFormat(Index), 0, true, false);
  _pModel->setData(Index.siblingAtColumn(2), Text, Qt::EditRole);
}
