// The memory usage window's context menu, go-to dialog and editing of the regions.
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "gui/framework/CToolTip.h"
#include "gui/widgets/CInputDialog.h"
#include "gui/widgets/CPopupMenu.h"
#include "gui/widgets/winhelpers.h"
#include "gui/windows/memory/CMemMapConfigDialog.h"
#include "gui/windows/memory/CMemoryUsageWindow.h"
#include "gui/windows/memory/CMemoryUsageWindow_priv.h"
#include "script/action.h"

namespace {

const char _acGotoHelp[] = "Address:        \t\t e.g.  0x20000000\n"
                           "Address Range:  \t e.g.  0x20000000,1024\n"
                           "Symbol:         \t\t e.g.  main\n"
                           "Expression:     \t\t e.g.  (MyStruct*)0x20000000";

} // namespace

void CMemoryUsageWindow::ShowContextMenu(QPoint Pos) {
  if (_p->pCanvas->contentsRect().contains(_p->pCanvas->mapFrom(this, Pos)))
    OnContextMenuRequested(Pos);
}

// A menu asked for by the keyboard opens on the middle of the visible part of the selection.
QPoint CMemoryUsageWindow::GetContextMenuPos(QContextMenuEvent* pEvent) {
  if (pEvent->reason() != QContextMenuEvent::Mouse && _p->pSelFirst) {
    const QRectF Map(_p->X0, _p->Y0, _p->X1 - _p->X0 + 1, _p->Y1 - _p->Y0 + 1);
    const QRectF R = _p->ToPixel.mapRect(_SpanRect(_p->pSelFirst, _p->pSelLast)).intersected(Map);
    if (!R.isEmpty()) return _p->pCanvas->mapTo(this, R.center().toPoint());
  }
  return mapFromGlobal(pEvent->globalPos());
}

void CMemoryUsageWindow::OnContextMenuRequested(QPoint WindowPos) {
  if (IsEmpty()) return;
  CToolTip::GetInstance()->Hide();
  CPopupMenu Menu(this);
  auto AddCommands = [&Menu](std::initializer_list<int> Ids) {
    for (int Id : Ids)
      if (QAction* pAction = ACTION_GetQAction(Id)) Menu.addAction(pAction);
  };
  AddCommands({MEMUSAGE_CMD_BP_SET, MEMUSAGE_CMD_BP_CLEAR});
  Menu.addSeparator();
  AddCommands({MEMUSAGE_CMD_SHOW_SOURCE, MEMUSAGE_CMD_SHOW_DISASSEMBLY, MEMUSAGE_CMD_SHOW_DATA,
               MEMUSAGE_CMD_SHOW_VALUE_SOURCE, MEMUSAGE_CMD_SHOW_VALUE_DISASSEMBLY,
               MEMUSAGE_CMD_SHOW_VALUE_DATA});
  Menu.addSeparator();
  Menu.addActions({_p->pZoomIn, _p->pZoomOut, _p->pShowAll});
  Menu.addSeparator();
  Menu.addActions({_p->pGoto, _p->pEditSegments});
  Menu.addSeparator();
  if (_Form.pShowToolbar) Menu.addAction(_Form.pShowToolbar);
  // The flag it sets keeps the tool tips away while the menu is open.
  ExecPopupMenu(&Menu, mapToGlobal(WindowPos));
}

// The go-to dialog; an accepted text runs Show.MemoryMap, which positions and selects.
void CMemoryUsageWindow::OnActionGotoDialogTriggered() {
  CInputDialog Dialog(this);
  Dialog.SetTitleFromActionText(_p->pGoto->text());
  Dialog.setWindowIcon(_p->pGoto->icon());
  if (Dialog.pGroupBox) Dialog.pGroupBox->setTitle(QStringLiteral("Memory Map Location:"));
  if (Dialog.pLineEdit) Dialog.pLineEdit->setText(_p->LastDialogInput);
  if (Dialog.pLabel) Dialog.pLabel->setText(QString::fromLatin1(_acGotoHelp));
  const QString Text = Dialog.GetText();
  _p->LastDialogInput = Text.isNull() ? QString(QLatin1String("")) : Text;
  if (!Text.isEmpty()) ACTION_Execute(MEMUSAGE_CMD_SHOW_MEMORY_MAP, Text);
}

// The configuration dialog over the main window, filled from the regions; accepted, its rows
// replace the regions (and Save to Project writes them into the project as well).
void CMemoryUsageWindow::OnActionEditSegmentsTriggered() {
  QWidget* pParent = CMemMapConfigDialog::GetMainWindow();
  CMemMapConfigDialog Dialog(pParent ? pParent : this);
  Dialog.LoadDefaultRegions();
  CenterOnParent(&Dialog);
  if (Dialog.exec() != QDialog::Accepted) return;
  const QAddrRanges Regions = Dialog.GetRegions();
  const QStringList Names = Dialog.GetRegionNames();
  UnselectAll(); // the selection goes with the entries
  MEMMAP_Clear(MEMMAP_REGION);
  for (int i = 0; i < Regions.size(); i++) {
    MEMORY_SEGMENT Seg = {};
    Seg.Addr = Seg.DisplayAddr = Regions[i].Start;
    Seg.Size = Regions[i].Size;
    Seg.Type = MEMMAP_REGION;
    const QByteArray Name = Names.value(i).toUtf8();
    if (MEMMAP_AddSegment(&Seg, Name.constData()) == 0) {
      MEMMAP_SortSegments(MEMMAP_REGION);
      MEMMAP_UpdateLayout();
    }
  }
  if (Dialog.GetResult() == CMemMapConfigDialog::RESULT_SAVE) Dialog.SaveToProject();
  Init();
}
