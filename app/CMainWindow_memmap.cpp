// The memory-map commands: Target.LoadMemoryMap and Target.AddMemorySegment fill the region
// list of the memory map (symbols/memmap.h) and bring the memory usage window up to date; the
// region dialog's services.

#include <QMetaMethod>
#include <QMetaObject>

#include "app/CMainWindow.h"
#include "app/cmdframe.h"
#include "core/strconv.h"
#include "gui/windows/memory/CMemMapConfigDialog.h"
#include "project/CProject.h"
#include "script/action.h"
#include "script/cmdbody.h"
#include "symbols/memmap.h"

namespace {

enum : int {
  ID_TARGET_LOAD_MEMORY_MAP = 234,    // the action table's Target.LoadMemoryMap
  ID_TARGET_ADD_MEMORY_SEGMENT = 235, // Target.AddMemorySegment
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
  Seg.DisplayAddr = Seg.Addr;
  const QByteArray Name = StrConv::RemoveQuotes(Args[0].trimmed()).toUtf8();
  _RunWindowSlot(pWindow, "UnselectAll()");
  if (MEMMAP_AddSegment(&Seg, Name.isEmpty() ? nullptr : Name.constData()) == 0) {
    MEMMAP_SortSegments(MEMMAP_REGION);
    MEMMAP_UpdateLayout();
  }
  _RunWindowSlot(pWindow, "Update()");
}

} // namespace

// The main window is looked up at each run: a body outlives the window it was made by. The
// region dialog writes its regions through the project.
void CMainWindow::_RegisterMemMapCommandBodies() {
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
  };
  for (const auto& Body : aBodies) {
    BODY_FUNC pfBody = Body.second;
    CMDBODY_Register(Body.first, [pfBody](I32 Id) {
      CMainWindow* pMain = CMainWindow::GetIfCreated();
      if (pMain == nullptr) return CMDBODY_SetNotAvailable(Id);
      pfBody(Id, pMain->m_MemoryUsageWindow);
    });
  }
}
