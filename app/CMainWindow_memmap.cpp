// The memory-map commands: Target.LoadMemoryMap and Target.AddMemorySegment fill the region
// list of the memory map (symbols/memmap.h) and bring the memory usage window up to date;
// Show.MemoryMap positions the window on an address; the region dialog's services.

#include <QMetaMethod>
#include <QMetaObject>

#include "app/CMainWindow.h"
#include "app/cmdframe.h"
#include "core/strconv.h"
#include "gui/windows/memory/CMemMapConfigDialog.h"
#include "gui/windows/memory/CMemoryUsageWindow.h"
#include "project/CProject.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdbody.h"
#include "symbols/memmap.h"
#include "values/CExpression.h"

namespace {

enum : int {
  ID_TARGET_LOAD_MEMORY_MAP = ACTION_ID("Target.LoadMemoryMap"),
  ID_TARGET_ADD_MEMORY_SEGMENT = ACTION_ID("Target.AddMemorySegment"),
  ID_SHOW_MEMORY_MAP = ACTION_ID("Show.MemoryMap"),
};

// Runs a slot of the memory usage window when the window has it.
void _RunWindowSlot(CWindow* pWindow, const char* sSignature) {
  if (pWindow == nullptr) return;
  const QByteArray Signature = QMetaObject::normalizedSignature(sSignature);
  const int Index = pWindow->metaObject()->indexOfMethod(Signature.constData());
  if (Index >= 0) pWindow->metaObject()->method(Index).invoke(pWindow, Qt::DirectConnection);
}

// Target.LoadMemoryMap (path): the regions replaced by those of an existing or virtual file.
void _RunLoadMemoryMap(int Id, CWindow* pWindow) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  QString Path;
  if (!CMDFRAME_GetFileArg(Id, &Path)) return;
  _RunWindowSlot(pWindow, "UnselectAll()"); // the selection goes with the regions
  MEMMAP_Clear(MEMMAP_REGION);
  MEMMAP_LoadFile(Path.toUtf8().constData());
  _RunWindowSlot(pWindow, "Update()");
}

// Target.AddMemorySegment (name, address, size): one more region; numbers in C notation, an
// address without "0x" being decimal.
void _RunAddMemorySegment(int Id, CWindow* pWindow) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  const QStringList Args = ACTION_GetArgs(Id);
  if (Args.size() != 3) return CMDFRAME_SetError(Id, MSG_WRONG_PARAM_COUNT);
  MEMORY_SEGMENT Seg = {};
  Seg.Type = MEMMAP_REGION;
  for (int i : {1, 2}) {
    if (!CMDFRAME_ParseAuto(Args[i].trimmed(), i == 1 ? &Seg.Addr : &Seg.Size))
      return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Args[i]);
  }
  // Regions are of the 32-bit address space, as the memory-map files give them.
  if (Seg.Addr > 0xFFFFFFFFull) return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Args[1]);
  if (Seg.Size == 0 || Seg.Size > 0x100000000ull - Seg.Addr)
    return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Args[2]);
  Seg.DisplayAddr = Seg.Addr;
  const QByteArray Name = StrConv::RemoveQuotes(Args[0].trimmed()).toUtf8();
  _RunWindowSlot(pWindow, "UnselectAll()");
  if (MEMMAP_AddSegment(&Seg, Name.isEmpty() ? nullptr : Name.constData()) == 0) {
    MEMMAP_SortSegments(MEMMAP_REGION);
    MEMMAP_UpdateLayout();
  } else {
    CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Args[0]);
  }
  _RunWindowSlot(pWindow, "Update()");
}

// Show.MemoryMap (location, size): the window shown and zoomed to the location, the nearest
// entry at or below it selected (symbols, else sections, else regions).
void _RunShowMemoryMap(int Id, CWindow* pWindow) {
  const QStringList Args = ACTION_GetArgs(Id);
  const QString Text = Args.value(0).trimmed();
  U64 Addr = 0;
  U32 Size = 0;
  if (!CExpression::EvaluateAddress(Text, &Addr, &Size))
    return CMDFRAME_SetError(Id, MSG_SYMBOL_LOCATION_UNKNOWN, Text);
  if (Size == 0) {
    bool Ok = false;
    const I64 Given = StrConv::StrToInt(Args.value(1).trimmed(), 16, &Ok);
    if (Ok && Given > 0) Size = (U32)std::min<I64>(Given, 0xFFFFFFFFll);
  }
  CMemoryUsageWindow* pMap = qobject_cast<CMemoryUsageWindow*>(pWindow);
  if (pMap == nullptr) return CMDBODY_SetNotAvailable(Id);
  CMainWindow::GetIfCreated()->ShowDebugWindow(pMap, false);
  pMap->Update();
  if (pMap->ShowRegion(Addr, Size) < 0) {
    CMDFRAME_SetError(Id, MSG_NOT_IN_MEMORY_MAP);
  } else {
    int Type = MEMMAP_SYMBOL;
    while (Type > MEMMAP_REGION && MEMMAP_GetCount(Type) == 0)
      Type--;
    MEMORY_SEGMENT* pSeg = nullptr;
    const int i = MEMMAP_Find(Type, MEMMAP_KEY_START, Addr);
    if (i >= 0 && MEMMAP_GetSegment(Type, i, &pSeg) == 0 && pSeg && Addr >= pSeg->Addr)
      pMap->SelectSegment(pSeg);
  }
  ACTION_SetArgVariants(Id, Text);
}

} // namespace

// The memory map belongs to the project: empty at start-up and again when a project closes,
// whether or not the memory usage window was made. The window's selection goes with it.
void CMainWindow::_ResetMemoryMap() {
  _RunWindowSlot(m_MemoryUsageWindow, "UnselectAll()");
  MEMMAP_Init();
}

// The main window is looked up at each run: a body outlives the window it was made by. The
// region dialog writes its regions through the project.
void CMainWindow::_RegisterMemMapCommandBodies() {
  _ResetMemoryMap();
  MEMMAPDLG_HOST Host;
  Host.pfSaveToProject = [](const QStringList& Calls) {
    return CProject::GetInstance()->SaveMemoryMapSettings(Calls);
  };
  Host.pfMainWindow = []() -> QWidget* { return CMainWindow::GetIfCreated(); };
  CMemMapConfigDialog::SetHost(Host);
  using BODY_FUNC = void (*)(int, CWindow*);
  const std::pair<int, BODY_FUNC> aBodies[] = {
      {ID_TARGET_LOAD_MEMORY_MAP, &_RunLoadMemoryMap},
      {ID_TARGET_ADD_MEMORY_SEGMENT, &_RunAddMemorySegment},
      {ID_SHOW_MEMORY_MAP, &_RunShowMemoryMap},
  };
  for (const auto& Body : aBodies) {
    BODY_FUNC pfBody = Body.second;
    CMDBODY_Register(Body.first, [pfBody](I32 Id) {
      CMainWindow* pMain = CMainWindow::GetIfCreated();
      if (pMain == nullptr) return CMDBODY_SetNotAvailable(Id);
      // Show.MemoryMap shows the window: it is made for it if need be.
      pfBody(Id, Id == ID_SHOW_MEMORY_MAP ? pMain->GetDebugWindow(&CMainWindow::m_MemoryUsageWindow)
                                          : pMain->m_MemoryUsageWindow);
    });
  }
}
