// The source window's slots whose whole behaviour is a few statements on its members, the
// shorter overloads.
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QTabBar>
#include <QTabWidget>

#include "core/styleids.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "gui/widgets/colors.h"
#include "gui/windows/disassembly/CDisassemblyWindow.h"
#include "gui/windows/source/CSideBar.h"
#include "gui/windows/source/CSourceWindow.h"
#include "script/action.h"
#include "script/action_sysvar.h"
#include "script/action_table.h"
#include "symbols/symdb.h"

namespace {

// The action that shows the PC line.
enum : int { ACTION_SHOW_PC_LINE = ACTION_ID("Show.PCLine") };
const int SIDEBAR_ICON_MARGIN = 5; // icons are this much smaller than a row

// The extensions of source documents, for the LimitToSrcDocs queries.
bool _IsSrcDoc(const QString& Path) {
  static const QStringList s_Extensions = {"h", "c", "hpp", "cpp", "hh", "cc", "hxx", "cxx", "s"};
  return s_Extensions.contains(YFile::GetExtension(Path).toLower());
}

} // namespace

QAction* CSourceWindow::_GetPrefAction(int Pref) const {
  return m_PrefActions.value(Pref, nullptr);
}

void CSourceWindow::_SetPrefOfAction(int Pref) {
  const QAction* pAction = _GetPrefAction(Pref);
  if (pAction != nullptr)
    ACTION_ExecEditPreference(Pref, pAction->isChecked() ? 1 : 0, false, false);
}

//
// Documents
//

void CSourceWindow::SetShowSrcDocModifiedNotifications(bool DoShow) {
  m_ShowSrcDocModifiedNotifications = DoShow;
}

void CSourceWindow::CloseAllButThis() {
  const CSrcFile* pActive = GetActiveFile();
  const QString Keep = pActive != nullptr ? pActive->FileName : QString();
  for (const CSrcFile& File : GetOpenDocs()) {
    if (File.FileName != Keep) Close(File.FilePath);
  }
}

void CSourceWindow::CloseAllUneditedDocuments() {
  for (const CSrcFile& File : GetOpenDocs()) {
    if (!File.Modified) Close(File.FilePath);
  }
}

int CSourceWindow::Save(QString FileNameOrPath) {
  const CSrcFile& File = GetFile(FileNameOrPath);
  return File.FilePath.isEmpty() ? -1 : Save(File.FileNo);
}

int CSourceWindow::SaveAs(QString FileNameOrPath, QString NewFilePath) {
  const CSrcFile& File = GetFile(FileNameOrPath);
  return File.FilePath.isEmpty() ? -1 : SaveAs(File.FileNo, NewFilePath);
}

int CSourceWindow::SaveCopyAs(QString FileNameOrPath, QString NewFilePath) {
  const CSrcFile& File = GetFile(FileNameOrPath);
  return File.FilePath.isEmpty() ? -1 : SaveCopyAs(File.FileNo, NewFilePath);
}

int CSourceWindow::GetFileSizeLimitForReload() {
  return FILE_SIZE_LIMIT_FOR_RELOAD;
}

bool CSourceWindow::HasDocumentWithUnsavedChanges(bool LimitToSrcDocs) const {
  for (const CSrcFile& File : m_Documents) {
    if (LimitToSrcDocs && !_IsSrcDoc(File.FilePath)) continue;
    if (File.Modified) return true;
  }
  return false;
}

bool CSourceWindow::HasModifiedDocument() {
  return HasModifiedDocument(false);
}

QStringList CSourceWindow::GetDocsWithUnsavedChangesFileNames() {
  QStringList Names;
  for (const CSrcFile& File : m_Documents) {
    if (File.Modified) Names.append(File.FileName);
  }
  return Names;
}

// The editor's edit copy, else the loaded text, else (when allowed) the file.
QString CSourceWindow::GetDocText(QString FilePathOrName, bool RequireDocOpen) {
  const CSrcFile& File = GetFile(FilePathOrName);
  QString Text = m_pTextEditor->GetEditedText(File.FilePath);
  if (Text.isEmpty()) Text = File.Text;
  if (Text.isEmpty() && !RequireDocOpen) {
    bool Exists = false;
    Text = _LoadDocumentText(FilePathOrName, &Exists);
  }
  return Text;
}

QString CSourceWindow::GetDocText(QString FilePathOrName) {
  return GetDocText(FilePathOrName, true);
}

// A line ends at its line feed: the last line of a text without a final one is empty.
// The text between the line feeds before and after the line, which the record's LineStarts
// hold (the first entry -1); a line without a line feed after it gives an empty text.
QString CSourceWindow::GetFileTextLine(CSrcLoc Loc) {
  const CSrcFile& File = GetFile(Loc.FileNo);
  const QList<I32>& Starts = File.LineStarts;
  if (Loc.Line == 0 || (qsizetype)Loc.Line >= Starts.size()) return QString();
  const I32 s = Starts[Loc.Line - 1], e = Starts[Loc.Line];
  return (U32)(s + 1) < (U32)e ? File.Text.mid(s + 1, e - s - 1) : QString();
}

// The text of the editor's row of the line, when the location is in the shown document.
QString CSourceWindow::GetActiveDocTextLine(CSrcLoc Loc) {
  if (Loc.Line == 0 || Loc.FileNo != m_pTextEditor->GetDocFileNo()) return QString();
  const int Row = m_pTextEditor->GetRowOfSrcLoc(CSrcLoc(Loc.FileNo, Loc.Line)).y();
  if (Row >= m_pTextEditor->GetRowCount() || m_pTextEditor->GetRow(Row).Line != (I32)Loc.Line)
    return QString();
  return m_pTextEditor->GetRowDisplayText(Row);
}

//
// Cursor, selection, expansion
//

// The source window becomes the active code window and the editor takes the keyboard focus.
void CSourceWindow::SetFocus() {
  if (CDisassemblyWindow* pDasm = CDisassemblyWindow::GetIfCreated()) pDasm->SetActive(false);
  SetActive(true);
  m_pTextEditor->setFocus();
}

void CSourceWindow::CollapseAll(bool UpdateHistory) {
  m_pTextEditor->CollapseAll(UpdateHistory);
}

void CSourceWindow::CollapseAll() {
  CollapseAll(true);
}

void CSourceWindow::EnsureTextColVisible(int Col) {
  m_pTextEditor->EnsureTextColVisible(Col, 10);
}

void CSourceWindow::SetCursorTextPos(QPoint TextPos) {
  m_pTextEditor->SetCursorTextPos(TextPos, true);
}

// Opens the location's document, brings its line near the middle of the view and selects
// CharCnt characters from the location (clipped to the line). The cursor history
// (UpdateCursorHistory) is not kept yet.
void CSourceWindow::SelectSrcLoc(CSrcLoc Loc, int CharCnt, bool DoFocus, bool UpdateCursorHistory) {
  if (!Loc.IsValid()) return;
  if (DoFocus) SetFocus();
  const QString Path = GetFilePathOfNo(Loc.FileNo);
  if (Path.isEmpty()) return;
  Open(Path);
  const QPoint Pos = m_pTextEditor->GetRowOfSrcLoc(Loc);
  if (Pos.y() >= m_pTextEditor->GetRowCount()) return;
  EnsureTextLineVisible(Pos.y(), true);
  if (UpdateCursorHistory) _AddObsvPoint((I32)Loc.Line, (I32)Loc.Column);
  m_pTextEditor->SelectText(Pos, std::max(CharCnt, 0));
  m_pTextEditor->GetCanvas()->update();
  // The selection moved the cursor: the status bar's line and column follow it.
  emit StatusTextChanged();
}

void CSourceWindow::SelectSrcLoc(CSrcLoc Loc, int CharCnt, bool SetFocus) {
  SelectSrcLoc(Loc, CharCnt, SetFocus, false);
}

void CSourceWindow::SelectSrcLoc(CSrcLoc Loc, int CharCnt) {
  SelectSrcLoc(Loc, CharCnt, true, false);
}

void CSourceWindow::SelectSrcLoc(CSrcLoc Loc) {
  SelectSrcLoc(Loc, 0, true, false);
}

QString CSourceWindow::GetFileNameUnderCursor() {
  return m_pTextEditor->GetTextAtCursor(2);
}

//
// Framework
//

void CSourceWindow::Clear() {
  CloseAll();
  CWindow::Clear();
}

//
// Side bar
//

void CSourceWindow::UpdateSidebar() {
  UpdateSidebarRowAddrs();
  UpdateSidebarIcons();
}

void CSourceWindow::ClearSidebar() {
  m_pSideBar->Clear();
}

//
// Actions and other handlers
//

void CSourceWindow::OnActionCutTriggered() {
  m_pTextEditor->SendKey(Qt::Key_X, Qt::ControlModifier);
}

void CSourceWindow::OnActionPasteTriggered() {
  m_pTextEditor->SendKey(Qt::Key_V, Qt::ControlModifier);
}

// The action's data holds the frequency; a value that is no non-negative 32-bit number is
// ignored, data without a number sets 0.
void CSourceWindow::OnActionLineNumberFreqTriggered(QAction* pAction) {
  if (pAction == nullptr) return;
  bool Ok = false;
  const qulonglong Value = pAction->data().toULongLong(&Ok);
  if (Ok && Value > 0x7FFFFFFFull) return;
  ACTION_ExecEditPreference(PREF_LINE_NUMBER_FREQ, Ok ? (I64)Value : 0, false, false);
}

// The view toggles set their preference to their check state.
void CSourceWindow::OnActionLockHeaderBarTriggered() {
  _SetPrefOfAction(PREF_LOCK_HEADER_BAR);
}

void CSourceWindow::OnActionShowInstEncodingsTriggered() {
  _SetPrefOfAction(PREF_SHOW_ENCODINGS_SRC);
}

void CSourceWindow::OnActionShowCodeProfileTriggered() {
  _SetPrefOfAction(PREF_SHOW_EXEC_COUNTERS_SRC);
}

void CSourceWindow::OnActionShowPCTriggered() {
  ACTION_Trigger(ACTION_SHOW_PC_LINE);
}

// The source row of the action's line (the cursor's when visible, else the PC's), -1 none.
int CSourceWindow::_GetActionSrcRow() const {
  const int Row = m_pTextEditor->GetActionRow();
  if (Row < 0 || Row >= m_pTextEditor->GetRowCount()) return -1;
  return m_pTextEditor->GetParentRow(Row);
}

void CSourceWindow::OnActionExpandLineTriggered() {
  const int Row = _GetActionSrcRow();
  if (m_pTextEditor->IsRowExpandable(Row) && !m_pTextEditor->GetRow(Row).Expanded)
    m_pTextEditor->ToggleLineExpansion(Row);
}

// Also forgets the line in the editor's remembered expansions.
void CSourceWindow::OnActionCollapseLineTriggered() {
  m_pTextEditor->CollapseLine(_GetActionSrcRow());
}

void CSourceWindow::OnActionExpandAllLinesTriggered() {
  QMetaObject::invokeMethod(m_pTextEditor, "OnActionExpandAllTriggered");
}

void CSourceWindow::OnActionCollapseAllLinesTriggered() {
  CollapseAll(true);
}

void CSourceWindow::OnDocLineExpansionStateToggled(int DocLine) {
  (void)DocLine;
  UpdateSidebar();
  UpdateActions();
}

void CSourceWindow::OnHorizontalScrollbarActionTriggered(int Action) {
  (void)Action;
}

void CSourceWindow::OnVerticalScrollbarActionTriggered(int Action) {
  (void)Action;
}

void CSourceWindow::OnVerticalScrollbarValueChanged(int Value) {
  (void)Value;
  UpdateSidebar();
}

void CSourceWindow::OnVerticalScrollbarRangeChanged() {
  UpdateSidebar();
}

void CSourceWindow::OnTextSelectionChanged() {
  UpdateActions();
}

void CSourceWindow::OnDocumentStateChanged(U32 FileNo, bool HasUnsavedChanges) {
  auto It = m_Documents.find(FileNo);
  if (It == m_Documents.end()) return;
  It->Modified = HasUnsavedChanges;
  UpdateDocTabBarTexts();
  UpdateSidebar();
  UpdateActions();
  emit StatusTextChanged();
}

void CSourceWindow::OnMouseButtonDoubleClicked(QObject* pSource, QMouseEvent* pEvent) {
  if (pEvent == nullptr) return;
  m_LastDoubleClickPos = pEvent->position().toPoint();
  if (pSource == m_pTextEditor || pSource == m_pTextEditor->GetCanvas())
    OnEditorDoubleClicked(m_LastDoubleClickPos, pEvent->button());
}

//
// The framework's slots
//

bool CSourceWindow::IsEmpty() {
  return m_Documents.isEmpty();
}

// Without documents the window still shows its empty tab bar, header bar and editor.
bool CSourceWindow::KeepsViewWhenEmpty() const {
  return true;
}

// Every line with code.
void CSourceWindow::ExpandAll() {
  OnActionExpandAllLinesTriggered();
}

void CSourceWindow::SelectAll() {
  QMetaObject::invokeMethod(m_pTextEditor, "OnActionSelectAllTriggered");
}

// Also on a resume: a selection does not outlive the halt it was made in.
void CSourceWindow::UnselectAll() {
  CWindow::UnselectAll();
  m_pTextEditor->ClearSelection();
}

// From the keyboard: one line below the cursor, so the menu does not hide its line.
QPoint CSourceWindow::GetContextMenuPos(QContextMenuEvent* pEvent) {
  const QPoint Cursor = m_pTextEditor->GetCursor();
  if (pEvent->reason() == QContextMenuEvent::Keyboard && Cursor != QPoint(0, 0)) {
    const QPoint At = GetWindowPos(Cursor);
    if (At != QPoint(-1, -1)) return At + QPoint(0, m_pTextEditor->GetRowHeight());
  }
  return CWindow::GetContextMenuPos(pEvent);
}

// Escape clears the selection.
void CSourceWindow::CancelOperation() {
  if (IsEscapeKeyOpActive()) m_pTextEditor->ClearSelection();
}

bool CSourceWindow::IsEscapeKeyOpActive() {
  return !m_pTextEditor->GetSelection().IsEmpty();
}

// The highlights are drawn again from the stop and the frames; the side bar follows the rows.
void CSourceWindow::Repaint() {
  m_pTextEditor->HoldRowUpdates(true);
  ClearHighlights();
  UpdateSidebarRowAddrs();
  UpdateSidebarIcons();
  HighlightCallSites();
  HighlightPcLine();
  m_pTextEditor->HoldRowUpdates(false);
}

bool CSourceWindow::IsVisible() {
  return true;
}

// Pos in the window: the menu of the area it lies in.
void CSourceWindow::ShowContextMenu(QPoint Pos) {
  const auto Inside = [&](QWidget* p) {
    return p != nullptr && p->isVisible() &&
           QRect(p->mapTo(this, QPoint(0, 0)), p->size()).contains(Pos);
  };
  QWidget* pCanvas = m_pTextEditor->GetCanvas();
  if (Inside(GetTabBar())) {
    OnTabBarContextMenuRequested(GetTabBar()->mapFrom(this, Pos));
  } else if (Inside(m_pSideBar)) {
    OnSideBarContextMenuRequested(m_pSideBar->mapFrom(this, Pos));
  } else if (Inside(m_pHeaderBar)) {
    OnHeaderBarContextMenuRequested(m_pHeaderBar->mapFrom(this, Pos));
  } else if (Inside(pCanvas)) {
    OnContextMenuRequested(pCanvas->mapFrom(this, Pos));
  }
}

void CSourceWindow::SetFont(int FontID, QFont& Font) {
  if (FontID == FONT_SRC_CODE) _ApplySrcCodeFont(Font);
  if (FontID == FONT_LINE_NUMBERS) update();
  if (FontID == FONT_EXEC_CNT_SRC) {
    m_pSideBar->SetFont(Font);
    m_pSideBar->UpdateWidth();
  }
  CWindow::SetFont(FontID, Font);
  OnFontChanged();
}

// The side bar's icons and the editor's colour spans are made again from the colour table.
void CSourceWindow::SetColor(int ColorID, QColor& Color) {
  CWindow::SetColor(ColorID, Color);
  m_pSideBar->LoadIcons();
  m_pSideBar->ScaleIcons(m_pSideBar->RowHeight - SIDEBAR_ICON_MARGIN);
  m_pSideBar->update();
  m_pTextEditor->ClearSpanCaches();
  m_pTextEditor->GetCanvas()->update();
}

void CSourceWindow::SetPreference(int VarID, I64 Value) {
  CWindow::SetPreference(VarID, Value);
  if (QAction* pAction = _GetPrefAction(VarID)) pAction->setChecked(Value != 0);
  switch (VarID) {
  case PREF_SHOW_ENCODINGS_SRC:
  case PREF_HEX_BLOCK_SEPARATOR:
    // The instruction rows' texts follow these: the expanded lines are built again.
    m_pTextEditor->CollapseAll(false);
    m_pTextEditor->RestoreExpansions();
    break;
  case PREF_INDENT_INLINE_ASSEMBLY:
    _ReloadActiveText();
    break;
  case PREF_LINE_NUMBER_FREQ:
    m_pTextEditor->SetShowLineNumbers(Value != 0);
    break;
  case PREF_LOCK_HEADER_BAR:
    SetHeaderBarLocked(Value != 0);
    break;
  case PREF_SHOW_EXP_INDICATORS:
    // Hidden indicators leave no line expanded, nor any to expand again.
    if (Value == 0) m_pTextEditor->CollapseAll(true);
    m_pTextEditor->SetShowExpansionIndicators(Value != 0);
    break;
  case PREF_SHOW_BP_BAR_SRC:
  case PREF_SHOW_EXEC_COUNTERS_SRC:
    // The side bar's columns.
    (VarID == PREF_SHOW_BP_BAR_SRC ? m_pSideBar->ShowIcons : m_pSideBar->ShowExecCounts) =
        Value != 0;
    m_pSideBar->UpdateWidth();
    emit m_pSideBar->StateChanged();
    if (VarID == PREF_SHOW_EXEC_COUNTERS_SRC) UpdateCodeProfile();
    break;
  case PREF_TAB_SPACING:
    m_pTextEditor->SetTabSpacing((int)Value);
    break;
  default:
    break;
  }
  m_pTextEditor->GetCanvas()->update();
}

// The active document's rows made again from its text (its edit copy when it has one), in view
// where they were.
void CSourceWindow::_ReloadActiveText() {
  const CSrcFile* pActive = GetActiveFile();
  if (pActive == nullptr) return;
  const bool HasRows = m_pTextEditor->GetRowCount() > 0;
  const int HScroll = m_pHorizontalScrollBar->value();
  const int VScroll = m_pVerticalScrollBar->value();
  m_pTextEditor->SetDocument(pActive->Text, pActive->FilePath);
  if (!HasRows) return;
  m_pHorizontalScrollBar->setValue(HScroll);
  m_pVerticalScrollBar->setValue(VScroll);
}

// The cursor's place while the editor has one.
QString CSourceWindow::GetStatusText() {
  return GetCursorInfoStr(CURSOR_INFO_POS);
}

// Expanded lines show the instructions of the new cache: the documents are reloaded as
// ReopenAllDocs does. A document whose reload would show the same text and rows (just opened
// from the per-user file, say) keeps them and only takes the code figures of the new cache.
void CSourceWindow::OnInstCacheUpdated() {
  CWindow::OnInstCacheUpdated();
  const int Current = m_pTabWidget->currentIndex();
  QStringList Paths;
  for (int i = 0; i < m_pTabWidget->count(); i++)
    Paths << GetTabFilePath(i);
  bool Reopened = false;
  for (const QString& Path : Paths) {
    const auto It = m_Documents.find(GetFileNo(Path));
    if (It != m_Documents.end() && _ReloadShowsTheSame(*It)) {
      It->FillCode(); // the code figures as a reload makes them
      continue;
    }
    ReopenDocument(Path, true);
    Reopened = true;
  }
  if (Reopened && Current >= 0 && Current < m_pTabWidget->count())
    m_pTabWidget->setCurrentIndex(Current);
}

bool CSourceWindow::_ReloadShowsTheSame(const CSrcFile& File) const {
  if (!File.Exists || File.Modified || File.LoadedSize < 0) return false;
  if (m_pTextEditor->HasExpansionHistory(File.FileNo)) return false;
  const QFileInfo Info(File.FilePath);
  return Info.isFile() && Info.size() == File.LoadedSize &&
         Info.lastModified().toMSecsSinceEpoch() == File.LoadedTimeMs;
}

bool CSourceWindow::HasModifiedDocument(bool LimitToSrcDocs) {
  if (!LimitToSrcDocs) return !m_FileSaveStates.isEmpty();
  for (const CSrcFile& File : m_Documents) {
    if (_IsSrcDoc(File.FilePath) && m_FileSaveStates.contains(File.FileNo)) return true;
  }
  return false;
}

namespace {
CSourceWindow::CODE_PROFILE_RANGES_FUNC* _pfStoreProfileRanges = nullptr;
} // namespace

void CSourceWindow::SetCodeProfileRangesFunc(CODE_PROFILE_RANGES_FUNC* pfStore) {
  _pfStoreProfileRanges = pfStore;
}

// The code profile keeps the counters of the current document's code too.
void CSourceWindow::UpdateCodeProfile() {
  if (_pfStoreProfileRanges == nullptr) return;
  const QAddrRanges Ranges =
      m_ActiveFileNo != SRCLOC_NO_FILE ? ELF_GetSrcFileAddrRanges(m_ActiveFileNo) : QAddrRanges();
  _pfStoreProfileRanges((U32)qHash((quintptr)this), Ranges);
}

// No cursor in the editor nor in the document's record.
void CSourceWindow::RemoveCursor() {
  m_DragPending = false;
  m_DragPressHeld = false;
  m_pTextEditor->SetCursor(QPoint(-1, -1));
  auto It = m_Documents.find(m_ActiveFileNo);
  if (It != m_Documents.end()) It->CursorPos = QPoint(-1, -1);
  m_pTextEditor->GetCanvas()->update();
}

// "Ln 12  Ch 5": the source line of the cursor's row (an instruction row gives its source
// line's) and the column from 1; empty without a cursor.
QString CSourceWindow::GetCursorInfoStr(CURSOR_INFO) {
  const CSrcLoc Loc = _GetCursorLoc();
  if (Loc.Line == 0) return QString();
  return QStringLiteral("Ln %1  Ch %2").arg(Loc.Line).arg(Loc.Column + 1);
}

// The side bar's rows, the tab row's height and the header bar's margin follow the fonts.
void CSourceWindow::OnFontChanged() {
  const int LineHeight = m_pTextEditor->GetRowHeight();
  m_pSideBar->RowHeight = std::max(LineHeight, 1);
  m_pSideBar->ScaleIcons(LineHeight != 0 ? LineHeight - SIDEBAR_ICON_MARGIN : -4);
  m_pSideBar->update();
  if (m_pTabWidget->count() > 0)
    m_pTabWidget->setFixedHeight(m_pTabWidget->tabBar()->tabRect(0).height());
  AdjustHeaderBarLeftMargin();
}
