// The per-user project file: the main window gathers the lines of the debug windows, the tool
// bars, the table headers and the snapshot choices and writes them ordered by key; when a
// project opens it re-creates the window instances the file names, lets every window read its
// lines and rebuilds the dock arrangement from the windows' placement settings.
#include <QApplication>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>

#include "app/CMainWindow.h"
#include "app/CMainWindow_layout_priv.h"
#include "app/CPaintHold.h"
#include "core/const.h"
#include "core/strconv.h"
#include "gui/framework/CModelViewWindow.h"
#include "gui/framework/CTableHeader.h"
#include "gui/framework/CToolTip.h"
#include "gui/widgets/CComboBox.h"
#include "gui/widgets/winhelpers.h"
#include "gui/windows/registers/CRegisterWindow.h"
#include "project/CProject.h"
#include "app/CSnapshotDialog.h"

namespace {

// The snapshot dialog's lines, written back as the old file had them.
const char* const _asSnapshotKeys[] = {"SnapshotMemoryRegion", "SnapshotRegister"};

// The nearest model-view window above a widget; null when none.
CModelViewWindow* _FindModelViewWindow(QObject* pObject) {
  for (QObject* p = pObject ? pObject->parent() : nullptr; p != nullptr; p = p->parent()) {
    if (CModelViewWindow* pWindow = qobject_cast<CModelViewWindow*>(p)) return pWindow;
  }
  return nullptr;
}

// The old file's lines whose key is one of the keys.
void _AppendOldLines(QStringList& Lines, const CUserFile& Old, const QString& Key) {
  for (const QString& Line : Old.GetLines(Key)) {
    if (USERFILE_GetKey(Line) == Key) Lines << Line;
  }
}

// A size from the file, limited to the primary screen's available area; 0 when not positive.
int _BoundedExtent(int Value, bool Width) {
  const QScreen* pScreen = QGuiApplication::primaryScreen();
  const QRect Area = pScreen ? pScreen->availableGeometry() : QRect(0, 0, 1920, 1080);
  const int Max = Width ? Area.width() : Area.height();
  return Value <= 0 ? 0 : std::min(Value, std::max(Max, 1));
}

// The configured placement of every dock, in the order of the list; a missing dock has area -1.
QList<LAYOUT_DOCK_PLACE> _DockPlaces(const QList<CDockWindow*>& Docks) {
  QList<LAYOUT_DOCK_PLACE> Places;
  for (CDockWindow* pDock : Docks) {
    Places << LAYOUT_DOCK_PLACE{pDock ? GetDockWindowSetting(pDock, USER_SETTING_DOCK_AREA) : -1,
                                pDock ? GetDockWindowSetting(pDock, USER_SETTING_X) : 0,
                                pDock ? GetDockWindowSetting(pDock, USER_SETTING_Y) : 0,
                                pDock ? GetDockWindowSetting(pDock, USER_SETTING_TAB_POS) : 0};
  }
  return Places;
}

// Gives the main window's own dock layout the stored sizes. Fixed widget sizes alone move the
// widgets, but the layout keeps sizes of its own (a row's docks then overlap the separator
// between them), and the next time it runs, from those, the split moves: by a separator's
// width across a row and the height of the centre's least size against the bottom docks, so
// that each start and quit changed the layout.
void _ResizeDocksToStoredSizes(QMainWindow* pMain, const QList<CDockWindow*>& Docks) {
  const QList<LAYOUT_DOCK_PLACE> Places = _DockPlaces(Docks);
  QList<QDockWidget*> aDocks[2]; // across (width), down (height)
  QList<int> aSizes[2];
  for (int i = 0; i < (int)Docks.size(); i++) {
    const int Area = Places[i].Area;
    const bool Column = Area == DOCK_AREA_LEFT || Area == DOCK_AREA_RIGHT;
    if (Docks[i] == nullptr || (!Column && Area != DOCK_AREA_BOTTOM)) continue;
    const bool Shared = LAYOUT_SharesLine(Places, i);
    const int w = _BoundedExtent(GetDockWindowSetting(Docks[i], USER_SETTING_W), true);
    const int h = _BoundedExtent(GetDockWindowSetting(Docks[i], USER_SETTING_H), false);
    if (w > 0 && (Column || Shared)) {
      aDocks[0] << Docks[i];
      aSizes[0] << w;
    }
    if (h > 0 && (!Column || Shared)) {
      aDocks[1] << Docks[i];
      aSizes[1] << h;
    }
  }
  pMain->resizeDocks(aDocks[0], aSizes[0], Qt::Horizontal);
  pMain->resizeDocks(aDocks[1], aSizes[1], Qt::Vertical);
  QCoreApplication::sendPostedEvents(pMain, QEvent::LayoutRequest);
}

} // namespace

//
// Pure rules
//

QList<int> LAYOUT_OrderDocksAt(const QList<LAYOUT_DOCK_PLACE>& Places, int Area, int X, int Y) {
  struct ITEM {
    I64 Order;
    int Index;
  };
  std::vector<ITEM> aItems;
  // Visited backwards, so that a stable sort leaves equal values in reverse list order.
  for (int i = (int)Places.size() - 1; i >= 0; i--) {
    const LAYOUT_DOCK_PLACE& P = Places[i];
    if (P.Area != Area || (X != -1 && P.X != X) || (Y != -1 && P.Y != Y)) continue;
    aItems.push_back({(I64)P.Y * 1000 + (I64)P.X * 100 + P.TabPos, i});
  }
  std::stable_sort(aItems.begin(), aItems.end(),
                   [](const ITEM& a, const ITEM& b) { return a.Order < b.Order; });
  QList<int> Indexes;
  for (const ITEM& Item : aItems)
    Indexes << Item.Index;
  return Indexes;
}

bool LAYOUT_SharesLine(const QList<LAYOUT_DOCK_PLACE>& Places, int Index) {
  const LAYOUT_DOCK_PLACE& P = Places[Index];
  const bool Row = P.Area == DOCK_AREA_BOTTOM;
  const bool Column = P.Area == DOCK_AREA_LEFT || P.Area == DOCK_AREA_RIGHT;
  for (const LAYOUT_DOCK_PLACE& Q : Places) {
    if (Q.Area != P.Area) continue;
    if (Row && Q.Y == P.Y && Q.X != P.X) return true;
    if (Column && Q.X == P.X && Q.Y != P.Y) return true;
  }
  return false;
}

QList<int> LAYOUT_OrderToolBarsInRow(const QList<LAYOUT_BAR_PLACE>& Places, int Row) {
  QList<int> Indexes;
  for (int i = (int)Places.size() - 1; i >= 0; i--) {
    if (Places[i].Area == DOCK_AREA_TOP && (Row == -1 || Places[i].Y == Row)) Indexes << i;
  }
  std::stable_sort(Indexes.begin(), Indexes.end(), [&Places](int a, int b) {
    const LAYOUT_BAR_PLACE& A = Places[a];
    const LAYOUT_BAR_PLACE& B = Places[b];
    return A.X != B.X ? A.X < B.X : A.Y < B.Y;
  });
  return Indexes;
}

int LAYOUT_CountInstanceLines(const QStringList& Lines, const QString& BaseName) {
  const QString Key = USERFILE_GetSettingKey(USER_SETTING_OPEN_WINDOW, true);
  const QRegularExpression Instance("^" + QRegularExpression::escape(BaseName) + " [1-9][0-9]*$");
  QStringList Names;
  for (const QString& Line : Lines) {
    const QString Item = Line.section(QLatin1Char(','), 0, 0);
    if (USERFILE_GetKey(Item).trimmed() != Key) continue;
    const QString Name = StrConv::RemoveQuotes(USERFILE_GetItemValue(Item).trimmed());
    if (Instance.match(Name).hasMatch() && !Names.contains(Name)) Names << Name;
    if (Names.size() >= LAYOUT_MAX_INSTANCES) break;
  }
  return (int)Names.size();
}

QList<int> LAYOUT_FocusRing(const QList<LAYOUT_FOCUS_PLACE>& Places, bool Forward) {
  enum { LEFT, RIGHT, BOTTOM, OTHER, NUM_GROUPS };
  QList<int> aGroup[NUM_GROUPS];
  for (int i = (int)Places.size() - 1; i >= 0; i--) {
    const int Area = Places[i].Area;
    const int g = Area == DOCK_AREA_LEFT     ? LEFT
                  : Area == DOCK_AREA_RIGHT  ? RIGHT
                  : Area == DOCK_AREA_BOTTOM ? BOTTOM
                                             : OTHER;
    aGroup[g] << i;
  }
  for (QList<int>& Group : aGroup) {
    std::stable_sort(Group.begin(), Group.end(),
                     [&Places](int a, int b) { return Places[a].Key < Places[b].Key; });
  }
  auto Reversed = [](QList<int> List) {
    std::reverse(List.begin(), List.end());
    return List;
  };
  if (Forward) return aGroup[LEFT] + aGroup[BOTTOM] + Reversed(aGroup[RIGHT]) + aGroup[OTHER];
  return aGroup[RIGHT] + Reversed(aGroup[BOTTOM]) + Reversed(aGroup[LEFT]) +
         Reversed(aGroup[OTHER]);
}

bool LAYOUT_IsDockArea(int Area) {
  return Area == DOCK_AREA_LEFT || Area == DOCK_AREA_RIGHT || Area == DOCK_AREA_TOP ||
         Area == DOCK_AREA_BOTTOM;
}

//
// Writing
//

int CMainWindow::SaveUserFile(QString FilePath) {
  const CUserFile Old(FilePath);
  QStringList Lines;
  _GetWindowConfigLines(Lines, Old);
  _GetToolBarLines(Lines, Old);
  _GetTableHeaderLines(Lines, Old);
  // The snapshot dialog's lines; copied through while the dialog does not exist.
  if (CSnapshotDialog* pSnapshot = CSnapshotDialog::GetIfCreated()) {
    const QString Text = pSnapshot->GetUserConfigStr(nullptr);
    if (!Text.isEmpty()) Lines << Text.split(QLatin1Char('\n'));
  } else {
    for (const char* sKey : _asSnapshotKeys)
      _AppendOldLines(Lines, Old, sKey);
  }
  // Lines of kinds this program does not read (those of other versions or tools) are kept;
  // the kinds a window writes are the window's alone, so a line it no longer has goes.
  QStringList WindowKeys;
  for (CWindow* pWindow : m_Windows)
    if (pWindow != nullptr && pWindow != this) WindowKeys << pWindow->GetUserLineKeys();
  for (const QString& Line : Old.GetLines(QString()))
    if (!Line.trimmed().isEmpty() && !USERFILE_IsKnownLine(Line, WindowKeys)) Lines << Line;
  return CUserFile::Write(FilePath, Lines) ? 0 : -1;
}

void CMainWindow::_GetWindowConfigLines(QStringList& Lines, const CUserFile& Old) {
  for (CWindow* pWindow : m_Windows) {
    if (pWindow == nullptr || pWindow == this) continue;
    const QString Text = pWindow->GetUserConfigStr(Old);
    if (!Text.isEmpty()) Lines << Text.split(QLatin1Char('\n'));
  }
  // With expressions not saved each watch window writes back its own stored lines; those of a
  // window that is gone stay too.
  if (!IsSessionInfoSaveDisabled(DISABLE_SAVE_EXPRESSIONS)) return;
  QStringList Written = Lines;
  for (const QString& Line : Old.GetLines("WatchedExpression"))
    if (!Written.removeOne(Line)) Lines << Line;
}

void CMainWindow::_GetTableHeaderLines(QStringList& Lines, const CUserFile& Old) {
  if (IsSessionInfoSaveDisabled(DISABLE_SAVE_TABLE_LAYOUT)) {
    Lines << Old.GetLines("TableHeader");
    return;
  }
  for (CTableHeader* pHeader : findChildren<CTableHeader*>()) {
    CModelViewWindow* pOwner = _FindModelViewWindow(pHeader);
    if (pOwner != nullptr && !pOwner->IsOpen()) continue;
    const QString Line = pHeader->GetUserFileLine();
    if (!Line.isEmpty()) Lines << Line;
  }
}

//
// Applying
//

void CMainWindow::OnProjectFileOpened(QString FilePath) {
  CWindow::OnProjectFileOpened(FilePath);
  AddRecentProject(QString(), FilePath);
  if (_ApplyOpenedProject(FilePath)) {
    if (CSnapshotDialog* pSnapshot = CSnapshotDialog::GetIfCreated()) pSnapshot->ResetSelection();
    _RestoreUserFile(CProject::GetUserFilePath(FilePath));
    _FinishOpenedProject(FilePath);
  }
  if (_pOpenPaintHold != nullptr) _pOpenPaintHold->End();
}

void CMainWindow::_RestoreUserFile(const QString& FilePath) {
  const CUserFile File(FilePath);
  if (File.GetLineCount() > 0) {
    m_RestoringState = m_IgnoreStateChange = true;
    _ApplyUserWindowConfig(File);
    // The tool bars first: re-adding them lays the main window out at once, which would move
    // the split between the docks and the centre after the docks were given their sizes.
    if (_ApplyToolBarLines(File)) _RelayoutToolBars();
    _RebuildDockLayout();
    _FloatWindows();
    OnTabBarUpdateTimerTimeout();
    _ApplyTableHeaderLines(File);
    _AdjustTableHeaders();
    m_RestoringState = m_IgnoreStateChange = false;
  }
  _AnnounceDockStates();
}

bool CMainWindow::_ApplyUserWindowConfig(const CUserFile& File) {
  HideAllWindows();
  _CreateWindowInstances(File);
  _CreateWindowsOfUserFile(File);
  for (CWindow* pWindow : m_Windows) {
    if (pWindow == nullptr) continue;
    pWindow->ClearStateBackup();
    pWindow->ResetUserConfig();
    pWindow->ConfigureUser(File);
  }
  bool HasSnapshotLines = false;
  for (const char* sKey : _asSnapshotKeys)
    HasSnapshotLines = HasSnapshotLines || !File.GetLines(QLatin1String(sKey)).isEmpty();
  if (HasSnapshotLines || CSnapshotDialog::GetIfCreated() != nullptr) {
    CUserFile Copy = File;
    CSnapshotDialog::GetInstance()->ConfigureUser(&Copy);
  }
  return true;
}

// Only instance names count (a blank and a number after the base name, so "Memory Usage" does
// not count for Memory), and only the instances missing are added: opening a project again
// adds nothing.
void CMainWindow::_CreateWindowInstances(const CUserFile& File) {
  const QStringList Lines = File.GetLines(USERFILE_GetSettingKey(USER_SETTING_OPEN_WINDOW, true));
  for (INSTANCE_KIND Kind : {KIND_MEMORY, KIND_REGISTERS, KIND_WATCH, KIND_SMART_VIEW}) {
    if (_GetInstances(Kind).isEmpty()) continue;
    QStringList KindLines = Lines;
    if (Kind == KIND_REGISTERS) {
      KindLines.removeIf(
          [](const QString& Line) { return !CRegisterWindow::IsRegisterWindowConfigLine(Line); });
    }
    const int Count = LAYOUT_CountInstanceLines(KindLines, _GetInstanceBaseName(Kind));
    while (_GetInstances(Kind).size() < Count)
      _AddInstance(Kind);
  }
}

//
// The dock arrangement
//

void CMainWindow::_RebuildDockLayout() {
  setFixedSize(size());
  _RedockWindows();
  _ArrangeDocks();
  _FixDockSizes(true);
  // The fixed sizes take effect when the main window's layout runs: only its pending request
  // is sent. Processing every pending event here would paint the window half restored and run
  // queued work (timers, queued signals) in the middle of the restore.
  QCoreApplication::sendPostedEvents(this, QEvent::LayoutRequest);
  _FixDockSizes(false);
  _ResizeDocksToStoredSizes(this, m_Docks);
  m_SharesWidth = 0; // the stored layout holds
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

// An area Qt does not place docks in leaves the dock where it is.
void CMainWindow::_RedockWindows() {
  for (CDockWindow* pDock : m_Docks) {
    if (pDock == nullptr) continue;
    pDock->setFloating(false);
    const int Area = GetDockWindowSetting(pDock, USER_SETTING_DOCK_AREA);
    if (Area == 0 || qobject_cast<CWindow*>(pDock->widget()) == nullptr) {
      pDock->hide();
    } else if (Area == DOCK_AREA_FLOATING) {
      removeDockWidget(pDock);
    } else if (LAYOUT_IsDockArea(Area)) {
      removeDockWidget(pDock);
      addDockWidget((Qt::DockWidgetArea)Area, pDock);
    } else {
      pDock->show();
    }
  }
}

QList<CDockWindow*> CMainWindow::_GetDocksAt(int Area, int x, int y) const {
  QList<CDockWindow*> Docks;
  for (int i : LAYOUT_OrderDocksAt(_DockPlaces(m_Docks), Area, x, y))
    Docks << m_Docks[i];
  return Docks;
}

void CMainWindow::_ArrangeDocks() {
  QList<QPair<CDockWindow*, CWindow*>> aLinks;
  for (CWindow* pWindow : m_Windows) {
    CDockWindow* pDock = pWindow && pWindow != this ? pWindow->GetDock() : nullptr;
    if (pDock == nullptr) continue;
    aLinks << qMakePair(pDock, pWindow);
    disconnect(pDock, &QDockWidget::visibilityChanged, pWindow, &CWindow::VisibilityChanged);
    disconnect(pDock, &QDockWidget::topLevelChanged, pWindow, &CWindow::FloatingStateChanged);
  }
  for (int a = 1; a <= 14; a++) {
    if (!LAYOUT_IsDockArea(a)) continue;
    const Qt::DockWidgetArea Area = (Qt::DockWidgetArea)a;
    for (CDockWindow* pDock : _GetDocksAt(a, -1, -1))
      pDock->show();
    const QList<CDockWindow*> Column = _GetDocksAt(a, 0, -1);
    if (!Column.isEmpty()) addDockWidget(Area, Column[0]);
    for (int k = 1; k < Column.size(); k++)
      splitDockWidget(Column[k - 1], Column[k], Qt::Vertical);
    int NumColumns = 0;
    for (int r = 0; r < Column.size(); r++) {
      const QList<CDockWindow*> Row = _GetDocksAt(a, -1, r);
      for (int k = 1; k < Row.size(); k++)
        splitDockWidget(Row[k - 1], Row[k], Qt::Horizontal);
      NumColumns = std::max(NumColumns, (int)Row.size());
    }
    for (int r = 0; r < Column.size(); r++) {
      for (int c = 0; c < NumColumns; c++) {
        const QList<CDockWindow*> Tabs = _GetDocksAt(a, c, r);
        for (int k = 1; k < Tabs.size(); k++)
          tabifyDockWidget(Tabs[k - 1], Tabs[k]);
        for (CDockWindow* pDock : Tabs) {
          if (GetDockWindowSetting(pDock, USER_SETTING_TOP_OF_STACK) == 0) continue;
          pDock->raise();
          break;
        }
      }
    }
  }
  for (const auto& Link : aLinks) {
    connect(Link.first, &QDockWidget::visibilityChanged, Link.second, &CWindow::VisibilityChanged,
            Qt::UniqueConnection);
    connect(Link.first, &QDockWidget::topLevelChanged, Link.second, &CWindow::FloatingStateChanged,
            Qt::UniqueConnection);
  }
}

void CMainWindow::_FixDockSizes(bool Fix) {
  for (CDockWindow* pDock : m_Docks) {
    if (pDock == nullptr) continue;
    if (!Fix) {
      pDock->setMinimumSize(0, 0);
      pDock->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      continue;
    }
    const int Area = GetDockWindowSetting(pDock, USER_SETTING_DOCK_AREA);
    if (Area == DOCK_AREA_LEFT || Area == DOCK_AREA_RIGHT) {
      const int w = _BoundedExtent(GetDockWindowSetting(pDock, USER_SETTING_W), true);
      if (w > 0) pDock->setFixedWidth(w);
    } else if (Area == DOCK_AREA_BOTTOM) {
      const int h = _BoundedExtent(GetDockWindowSetting(pDock, USER_SETTING_H), false);
      if (h > 0) pDock->setFixedHeight(h);
    }
  }
}

// Sizes are limited to the screen and the frame is brought onto a screen, so a wild value in
// the file neither allocates a huge backing store nor leaves the window out of reach.
void CMainWindow::_FloatWindows() {
  for (CDockWindow* pDock : m_Docks) {
    if (pDock == nullptr ||
        GetDockWindowSetting(pDock, USER_SETTING_DOCK_AREA) != DOCK_AREA_FLOATING)
      continue;
    pDock->setFloating(true);
    const int w = _BoundedExtent(GetDockWindowSetting(pDock, USER_SETTING_W), true);
    const int h = _BoundedExtent(GetDockWindowSetting(pDock, USER_SETTING_H), false);
    if (w > 0 && h > 0) pDock->resize(w, h);
    pDock->show();
    pDock->move(GetDockWindowSetting(pDock, USER_SETTING_X),
                GetDockWindowSetting(pDock, USER_SETTING_Y));
    KeepWidgetOnScreen(pDock);
  }
}

void CMainWindow::_AnnounceDockStates() {
  for (CDockWindow* pDock : m_Docks) {
    if (pDock == nullptr) continue;
    if (!pDock->visibleRegion().isEmpty()) emit pDock->visibilityChanged(true);
    if (pDock->isFloating()) emit pDock->topLevelChanged(true);
  }
}

//
// Table headers
//

bool CMainWindow::_ApplyTableHeaderLines(const CUserFile& File) {
  for (CTableHeader* pHeader : findChildren<CTableHeader*>()) {
    for (int N = 0; N < File.GetLineCount(); N++) {
      const QString Line = File.GetLine(N);
      if (!Line.isEmpty() && pHeader->ParseUserFileLine(Line)) break;
    }
  }
  return true;
}

void CMainWindow::_AdjustTableHeaders() {
  for (CTableHeader* pHeader : findChildren<CTableHeader*>()) {
    if (!pHeader->IsLayoutValid()) continue;
    pHeader->ApplyLayout();
    if (CModelViewWindow* pOwner = _FindModelViewWindow(pHeader)) pOwner->AdjustColumnWidths();
  }
}

//
// Focus cycling
//

void CMainWindow::FocusNextWindow(bool Forward) {
  QList<CWindow*> Candidates;
  QList<LAYOUT_FOCUS_PLACE> Places;
  for (CWindow* pWindow : m_Windows) {
    if (pWindow == nullptr || pWindow == this || pWindow == m_SourceWindow || !pWindow->IsOpen())
      continue;
    CDockWindow* pDock = pWindow->GetDock();
    const int Area = pDock != nullptr ? GetDockArea(pDock) : 0;
    const bool Column = Area == DOCK_AREA_LEFT || Area == DOCK_AREA_RIGHT;
    const int Key = pDock == nullptr ? 0
                    : Column         ? GetFloatingDockY(pDock)
                                     : GetFloatingDockX(pDock);
    Candidates << pWindow;
    Places << LAYOUT_FOCUS_PLACE{Area, Key};
  }
  const QList<int> Ring = LAYOUT_FocusRing(Places, Forward);
  if (Ring.isEmpty()) return;
  int Next = 0;
  for (int i = 0; i < Ring.size(); i++) {
    if (!Candidates[Ring[i]]->HasFocus()) continue;
    Next = (i + 1) % (int)Ring.size();
    break;
  }
  ShowDebugWindow(Candidates[Ring[Next]], true);
}

//
// Closing
//

// The close keeps the recent files, then the perspective, then the project's per-user file.
void CMainWindow::_SaveSessionOnClose() {
  _SaveAppData();
  _SavePerspective();
  const CProject* pProject = CProject::GetInstance();
  if (pProject->IsLoaded() && !pProject->GetFilePath().isEmpty())
    SaveUserFile(CProject::GetUserFilePath(pProject->GetFilePath()));
}
