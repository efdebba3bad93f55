// The source window shell: form, registry of loaded files, PC line.
#include "gui/windows/source/CSourceWindow.h"

#include <algorithm>
#include <cstring>

#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QScrollBar>
#include <QTimer>

#include "core/const.h"
#include "core/log.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "device/CCallStack.h" // CCallFrame
#include "gui/framework/viewdata.h"
#include "device/CDevice.h"
#include "gui/widgets/colors.h"
#include "gui/windows/source/CFileFinder.h"
#include "gui/windows/source/CFileSelectionDialog.h"
#include "gui/windows/source/CSideBar.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/srcdoc.h"
#include "script/action.h"
#include "script/action_table.h"
#include "symbols/symdb.h"
#include "values/CExpression.h"

namespace {

// Null before the first GetInstance and again after the destructor, so static code such as
// _GetDocument has to test it.
CSourceWindow* g_pInstance = nullptr;
// All entries start null. Each one is tested before its call, so until hooks are installed every
// row reads as having no breakpoint and no tracepoint.
SRCWIN_BP_HOOKS g_BPHooks = {}; // the breakpoint window's answers

const int ICON_MARGIN = 5; // icons are this much smaller than a row

// The breakpoint actions a side-bar click triggers.
enum : int {
  SRCWIN_ACTION_BP_SET = ACTION_ID("actionBPSet"),
  SRCWIN_ACTION_BP_CLEAR = ACTION_ID("actionBPClear"),
  SRCWIN_ACTION_BP_ENABLE = ACTION_ID("actionBPEnable"),
  SRCWIN_ACTION_BP_DISABLE = ACTION_ID("actionBPDisable"),
};

} // namespace

// The parent counts only on the call that creates the window and is ignored afterwards. The
// pointer is stored once the constructor has returned, so GetIfCreated still answers null to code
// that the constructor runs.
CSourceWindow* CSourceWindow::GetInstance(QWidget* pParent) {
  if (!g_pInstance) g_pInstance = new CSourceWindow(pParent);
  return g_pInstance;
}

CSourceWindow* CSourceWindow::GetIfCreated() {
  return g_pInstance;
}

// The struct is copied, so the caller's may go away afterwards. Nothing is redrawn here; the new
// answers show at the next UpdateSidebarIcons.
void CSourceWindow::SetBPHooks(const SRCWIN_BP_HOOKS* pHooks) {
  g_BPHooks = pHooks != nullptr ? *pHooks : SRCWIN_BP_HOOKS{};
}

CSourceWindow::CSourceWindow(QWidget* pParent) : CWindow(pParent, QStringLiteral("Source")) {
  setObjectName(QStringLiteral("SourceWindow"));
  // The core plug-in host asks for a library through the source viewer's dialog.
  CFileSelectionDialog::InstallAsHostDialog();
  // The widget pointers start as null and are dereferenced from here on, so the form has to be
  // built before the rest of the setup.
  _InitForm();
  _RegisterCommandBodies();
  setContextMenuPolicy(Qt::CustomContextMenu);
  // Focus.
  m_pSideBar->setFocusProxy(this);
  m_pSideBar->setFocusPolicy(Qt::NoFocus);
  // Together with the side bar's proxy this forms a chain: focus meant for the side bar goes to
  // the window, and from there to the editor.
  setFocusProxy(m_pTextEditor);
  // The editor and the scroll bars.
  m_pTextEditor->SetScrollBars(m_pHorizontalScrollBar, m_pVerticalScrollBar);
  // These two connections name their signal and slot as strings, which Qt resolves at run time.
  // Renaming a slot or changing its parameters still compiles, but the connection then fails with
  // only a warning and the scroll bar stops driving the editor.
  connect(m_pHorizontalScrollBar, SIGNAL(valueChanged(int)), m_pTextEditor,
          SLOT(OnHScrollBarValueChanged(int)));
  connect(m_pVerticalScrollBar, SIGNAL(valueChanged(int)), m_pTextEditor,
          SLOT(OnVScrollBarValueChanged(int)));
  m_pTextEditor->SetShowLineNumbers(SYSVAR_GetInt(PREF_LINE_NUMBER_FREQ) != 0);
  m_pTextEditor->SetShowExpansionIndicators(SYSVAR_GetInt(PREF_SHOW_EXP_INDICATORS) != 0);
  m_pTextEditor->SetEditorFont(GetAppFont(FONT_SRC_CODE));
  _InitTabArrowButton();
  // The side bar rows follow the editor's rows.
  m_pSideBar->RowHeight = std::max(m_pTextEditor->GetRowHeight(), 1);
  // The row height must be set before this call. A row 18 pixels high gives 13-pixel icons.
  m_pSideBar->ScaleIcons(m_pSideBar->RowHeight - ICON_MARGIN);
  m_pSideBar->Clear();
  m_pSideBar->show();
  m_pSideBar->Owner = this;
  m_pSideBar->ShowIcons = SYSVAR_GetInt(PREF_SHOW_BP_BAR_SRC) != 0;
  m_pSideBar->ShowExecCounts = SYSVAR_GetInt(PREF_SHOW_EXEC_COUNTERS_SRC) != 0;
  m_pSideBar->SetFont(GetAppFont(FONT_EXEC_CNT_SRC));
  m_pSideBar->UpdateWidth();
  m_pTooltipDelayTimer = new QTimer(this);
  m_pTooltipDelayTimer->setInterval(50);
  m_pTooltipDelayTimer->setSingleShot(true);
  // No interval is set here, so it stays at Qt's default of 0 unless the code that starts the
  // timer gives one.
  m_pHeaderBarUpdateTimer = new QTimer(this);
  m_pHeaderBarUpdateTimer->setSingleShot(true);
  connect(m_pTooltipDelayTimer, &QTimer::timeout, this, &CSourceWindow::OnTooltipDelayTimerTimeout);
  connect(m_pHeaderBarUpdateTimer, &QTimer::timeout, this,
          &CSourceWindow::OnHeaderBarUpdateTimerTimeout);
  connect(m_pSideBar, &CSideBar::MouseClicked, this, &CSourceWindow::OnSidebarClicked);
  m_pSideBar->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_pSideBar, &QWidget::customContextMenuRequested, this,
          &CSourceWindow::OnSideBarContextMenuRequested);
  // The execution display follows the cursor and the expansions.
  connect(m_pTextEditor, &CSourceEditor::CursorPositionChanged, this,
          &CSourceWindow::OnCursorPositionChanged);
  connect(m_pTextEditor, &CSourceEditor::TextSelectionChanged, this,
          &CSourceWindow::OnTextSelectionChanged);
  connect(m_pTextEditor, &CSourceEditor::LineExpansionStateToggled, this,
          &CSourceWindow::OnLineExpansionStateToggled);
  connect(m_pTextEditor, &CSourceEditor::LineExpansionRequested, this,
          &CSourceWindow::OnLineExpansionRequested);
  connect(m_pTextEditor, &CSourceEditor::DocumentStateChanged, this,
          &CSourceWindow::DocumentStateChanged);
  // The editor's signal is connected twice: above it is passed on as the window's own signal, here
  // it reaches the window's handler. Qt calls directly connected receivers in connection order, so
  // outside listeners hear of the change before this handler runs.
  connect(m_pTextEditor, &CSourceEditor::DocumentStateChanged, this,
          &CSourceWindow::OnDocumentStateChanged);
  connect(m_pTextEditor, &CSourceEditor::DocumentEdited, this, &CSourceWindow::OnDocumentEdited);
  connect(m_pTextEditor, &CSourceEditor::CustomContextMenuRequested, this,
          &CSourceWindow::OnContextMenuRequested);
  _InitPopups();
  SetActive(true); // also the highlights and the side bar's icons
  SetHeaderBarLocked(SYSVAR_GetInt(PREF_LOCK_HEADER_BAR) != 0);
  // The window keeps its documents when hidden and when the target disconnects.
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  // The source-location services read file texts from here.
  SRCIF_SERVICES Services = {};
  // The filler receives the whole struct, so the window's two entries are set after it; the other
  // way round it could overwrite them.
  CExpression::FillSrcLocServices(&Services);
  Services.pfGetDocument = _GetDocument;
  Services.pfExpandPath = CFileFinder::ExpandPath;
  SRCIF_SetServices(&Services);
}

// Installs the services again without the window's two entries, so file texts are no longer asked
// of an object that is going away.
CSourceWindow::~CSourceWindow() {
  SRCIF_SERVICES Services = {};
  CExpression::FillSrcLocServices(&Services);
  SRCIF_SetServices(&Services);
  if (g_pInstance == this) g_pInstance = nullptr;
}

// Reads a text without making a record. An absent file, a file that is too large and an empty file
// all give an empty string; only pExists tells the empty file, for which it is true, from the
// other two.
QString CSourceWindow::_LoadDocumentText(const QString& FilePath, bool* pExists) {
  *pExists = false;
  const QFileInfo Info(FilePath);
  if (!Info.isFile()) {
    LOG_Warning(QStringLiteral("Source file not found: %1").arg(FilePath));
    return QString();
  }
  // The limit itself is still accepted: 67108864 bytes load, one byte more is refused.
  if (Info.size() > MAX_FILE_BYTES) {
    LOG_Warning(QStringLiteral("Source file too large to show (over 64 MiB): %1").arg(FilePath));
    return QString();
  }
  const QByteArray Bytes = YFile::ReadData(FilePath, 0);
  *pExists = true;
  return SRCDOC_DecodeText(Bytes);
}

// A failed load is recorded too, with Exists false, so later calls return that record and do not
// try the disk again. The reference points into m_Documents; use it only until the hash next
// changes.
CSrcFile& CSourceWindow::_Record(const QString& FilePath) {
  const U32 FileNo = CSourceEditor::GetFileNo(FilePath);
  auto It = m_Documents.find(FileNo);
  if (It == m_Documents.end()) {
    CSrcFile File(FilePath);
    File.FileNo = FileNo; // also for a file the program does not name
    _LoadText(File, FilePath);
    It = m_Documents.insert(FileNo, File);
  }
  return *It;
}

// The text with LF endings, and what saving needs to write the bytes back as they were: the
// codec, the line-ending style and the hash of the bytes.
void CSourceWindow::_LoadText(CSrcFile& File, const QString& Path) {
  // The record may already hold an earlier text, so these fields are reset before the file is
  // looked at. A load that fails then leaves an empty document and not the old one, and a
  // LoadedSize of -1, which no real file has, marks that nothing was read.
  File.Exists = false;
  File.Text.clear();
  File.ContentHash = 0;
  File.HasBom = false;
  File.LineEndingStyle = StrConv::LINE_ENDING_LF;
  File.LoadedSize = -1;
  const QFileInfo Info(Path);
  // A path that QFileInfo does not see as a file may still be readable through YFile. QFileInfo
  // reports size 0 for a file it cannot find, so such a path also passes the size test below.
  if (!Info.isFile() && !YFile::FileExists(Path)) {
    LOG_Warning(QStringLiteral("Source file not found: %1").arg(Path));
  } else if (Info.size() > MAX_FILE_BYTES) {
    LOG_Warning(QStringLiteral("Source file too large to show (over 64 MiB): %1").arg(Path));
  } else {
    File.LoadedSize = Info.size(); // stated before the read: a later change reads as one
    File.LoadedTimeMs = Info.lastModified().toMSecsSinceEpoch();
    const QByteArray Bytes = YFile::ReadData(Path, 0);
    File.Exists = true;
    // Taken over the raw bytes before decoding, so a change of only the encoding, the byte order
    // mark or the line endings alters the hash as well.
    File.ContentHash = (U32)qHash(Bytes);
    File.HasBom = Bytes.startsWith("\xEF\xBB\xBF");
    const QString Decoded = StrConv::DecodeText(Bytes, &File.CodecName);
    // The style has to be detected before the conversion, which leaves only LF. For a file holding
    // "a\r\nb" the CRLF style is remembered here while Text becomes "a\nb".
    File.LineEndingStyle = StrConv::DetectLineEnding(Decoded);
    File.Text = StrConv::ConvertLineEndings(Decoded, StrConv::LINE_ENDING_LF);
  }
  // Runs after failed loads as well, so the line table and count match the emptied text. The
  // starts refer to the converted Text and not to positions in the file on disk.
  File.LineStarts = StrConv::FindLineStarts(File.Text);
  File.NumLines = (I32)SRCDOC_GetLines(File.Text).size();
}

// Static because it is installed as a plain function pointer, so it reaches the window through
// g_pInstance and answers an empty text when there is none.
QString CSourceWindow::_GetDocument(U32 FileNo, bool Register) {
  if (g_pInstance == nullptr) return QString();
  // An empty FilePath in GetFile's answer means that the number has no record yet. Only a file the
  // program names is registered, and only on request; the record is then looked up again below,
  // since registering may have added it.
  if (Register && ELF_SrcFileExists(FileNo) && g_pInstance->GetFile(FileNo).FilePath.isEmpty())
    g_pInstance->Register(CFileFinder::GetInstance()->FindFile(ELF_GetSrcFilePath(FileNo), false));
  return g_pInstance->GetFile(FileNo).Text;
}

// Stores the address only. The known-line state and the line highlight follow the location and are
// updated by SetPcLoc.
void CSourceWindow::SetPc(U64 Pc) {
  m_Pc = Pc;
  m_pTextEditor->SetPcAddr(Pc);
}

// The PC marks a whole line, so the column is dropped. The location must be stored before the last
// two calls, because they work from it.
void CSourceWindow::SetPcLoc(const CSrcLoc& Loc) {
  m_PcLoc = Loc;
  m_PcLoc.Column = 0;
  m_pTextEditor->SetPcLoc(m_PcLoc);
  _TellPcLine();
  HighlightPcLine();
}

// The active file is tested first so that the editor is not asked about a file number that stands
// for no document.
bool CSourceWindow::IsActiveFileModified() const {
  return GetActiveFile() != nullptr && m_pTextEditor->HasUnsavedChanges(m_ActiveFileNo);
}

// Covers every registered document, including those without a tab, and stops at the first one with
// changes.
bool CSourceWindow::HasDocumentWithUnsavedChanges() const {
  for (auto It = m_Documents.constBegin(); It != m_Documents.constEnd(); ++It) {
    if (m_pTextEditor->HasUnsavedChanges(It.key())) return true;
  }
  return false;
}

// Builds three parallel lists with one entry for each visible row that has an address. Rows holds
// view rows, counted from the top of the visible part, and not document rows. With view row 1
// lacking an address among rows 0 to 3, Rows becomes 0, 2, 3, so a list index must not be taken
// for a row.
void CSourceWindow::UpdateSidebarRowAddrs() {
  QList<int> Rows;
  QList<U64> Starts, Ends;
  const int n = m_pTextEditor->GetVisibleRowCount();
  for (int r = 0; r < n; r++) {
    const int Row = m_pTextEditor->GetRowOfViewRow(r);
    if (Row < 0 || Row >= m_pTextEditor->GetRowCount()) break;
    const U64 Start = m_pTextEditor->GetRowAddr(Row);
    if (Start == ~0ULL) continue;
    const bool IsSrc = m_pTextEditor->GetRow(Row).Kind == 1;
    Rows.append(r);
    Starts.append(Start);
    // A source row spans the code of its line, while an instruction row passes its own address as
    // both start and end.
    Ends.append(IsSrc ? m_pTextEditor->GetRowEndAddr(Row) : Start);
  }
  m_pSideBar->SetRowAddrs(Rows, Starts, Ends);
}

namespace {

// Lines count from 1, so 0 means no line. A zeroed tracepoint therefore has no valid location.
bool _IsValidSrcLoc(U32 FileNo, U32 Line) {
  return Line != 0 && FileNo != 0 && FileNo != SRCLOC_NO_FILE;
}

// A state as a source line shows it: mixed counts as on.
U32 _LineState(U32 State) {
  return State == BP_STATE_MIXED ? (U32)BP_STATE_ON : State;
}

// The first-column icon of a line's marks: breakpoint, address breakpoint in the line,
// tracepoint, else the grey dot of a line with code (none in a modified document).
I32 _FirstIcon(SRC_LINE_MARKS m, bool Modified) {
  // In a modified document a row without code goes on to the tests below, so its breakpoint can
  // still be shown; if none matches, the last line returns no icon.
  if (!(m & SRC_MARK_HAS_CODE) && !Modified) return SIDEBAR_ICON_NONE;
  const bool FromBP = m & SRC_MARK_FROM_SRC_BP, FromTP = m & SRC_MARK_FROM_SRC_TP;
  const U32 b = SRC_MARK_BPState(m), t = SRC_MARK_TPState(m);
  if (b == BP_STATE_ON) return FromBP ? SIDEBAR_ICON_BP : SIDEBAR_ICON_BP_SMALL;
  if (b == BP_STATE_DISABLED)
    return FromBP ? SIDEBAR_ICON_BP_DISABLED : SIDEBAR_ICON_BP_CLEAR_SMALL;
  // Reached only when the row's own breakpoint is neither on nor disabled. A line with both an
  // address breakpoint in its code and an active tracepoint shows the breakpoint icon, since the
  // tracepoint tests come later.
  if (m & SRC_MARK_ADDR_BP_IN_LINE) return SIDEBAR_ICON_BP;
  if (t == BP_STATE_ON) return FromTP ? SIDEBAR_ICON_TP : SIDEBAR_ICON_TP_SMALL;
  if (t == BP_STATE_DISABLED)
    return FromTP ? SIDEBAR_ICON_TP_DISABLED : SIDEBAR_ICON_TP_DISABLED_SMALL;
  if (m & SRC_MARK_TP_NO_LOC) return SIDEBAR_ICON_TP;
  return Modified ? SIDEBAR_ICON_NONE : SIDEBAR_ICON_GREY_DOT;
}

// The second-column icon: the PC arrow with the innermost frame selected (or none yet), else
// the selected frame's arrow, while halted; else the trace start or stop marker of a line's own
// tracepoint.
I32 _SecondIcon(SRC_LINE_MARKS m, bool NotRunning, I32 SelectedFrame) {
  if (NotRunning && (m & SRC_MARK_PC_HERE) && SelectedFrame <= 0) return SIDEBAR_ICON_PC;
  if (NotRunning && (m & SRC_MARK_FRAME_HERE)) return SIDEBAR_ICON_CALL_SITE;
  // SRC_MARK_TP_START is set only for TP_OP_START_TRACE, so a tracepoint with any other operation
  // shows the stop marker.
  if (SRC_MARK_TPState(m) != 0 && !(m & SRC_MARK_FROM_SRC_TP))
    return (m & SRC_MARK_TP_START) ? SIDEBAR_ICON_TRACE_START : SIDEBAR_ICON_TRACE_STOP;
  return SIDEBAR_ICON_NONE;
}

} // namespace

// Gathers everything the icon functions need into one word. Rows whose Kind is not 1 are
// instructions and are matched by address; source rows are matched by file and line.
SRC_LINE_MARKS CSourceWindow::_GetLineMarks(int DocLine, I32 Frame) {
  const EDITOR_ROW& Rec = m_pTextEditor->GetRow(DocLine);
  if (Rec.TextStart < 0 && Rec.Kind == 1) return 0;
  const U64 Addr = m_pTextEditor->GetRowAddr(DocLine);
  const U32 FileNo = m_pTextEditor->GetDocFileNo();
  CViewData* pView = CViewData::GetInstance();
  SRC_LINE_MARKS m = 0;
  bool Derived = false;
  U32 BPState = BP_STATE_OFF;
  TP Tp;
  // Without a hook the tracepoint stays zeroed, and State 0 reads as none in the tests below. The
  // address is set to all ones because 0 can be a real address.
  memset(&Tp, 0, sizeof(Tp));
  Tp.Addr = ~0ULL;
  if (Rec.Kind != 1) {
    if (Addr == ~0ULL) return 0;
    m |= SRC_MARK_HAS_CODE;
    if (g_BPHooks.pfGetAddrBPState) BPState = (U32)g_BPHooks.pfGetAddrBPState(Addr, &Derived);
    if (g_BPHooks.pfGetTPByAddr) Tp = g_BPHooks.pfGetTPByAddr(Addr);
    // Index 0 is the innermost frame, which the PC arrow already shows, so only outer frames are
    // marked. A frame with a nonzero StatusPC is not matched.
    if (Frame >= 1) {
      const CCallFrame& f = pView->GetSelectedFrame();
      if (f.StatusPC == 0 && f.PC == Addr) m |= SRC_MARK_FRAME_HERE;
    }
    if (Derived) m |= SRC_MARK_FROM_SRC_BP;
    if (Tp.State != 0 && _IsValidSrcLoc(Tp.FileNo, Tp.Line)) m |= SRC_MARK_FROM_SRC_TP;
    // An instruction row with a smaller ParentOffset gets no PC mark; at the first address of an
    // expanded line the source row carries it instead.
    if (Rec.ParentOffset >= 2 && Addr == m_Pc) m |= SRC_MARK_PC_HERE;
  } else {
    const bool HasCode = m_pTextEditor->IsRowExpandable(DocLine);
    if (HasCode) m |= SRC_MARK_HAS_CODE;
    // No mark has been set at this point, so this returns 0. A modified document goes on, so that
    // breakpoints on its lines still appear.
    if (!HasCode && !IsDocumentModified(FileNo)) return m;
    const CSrcLoc Loc(FileNo, (U32)Rec.Line);
    if (g_BPHooks.pfGetSrcLocBPState) BPState = _LineState((U32)g_BPHooks.pfGetSrcLocBPState(Loc));
    if (g_BPHooks.pfGetTPBySrcLoc) Tp = g_BPHooks.pfGetTPBySrcLoc(Loc);
    Tp.State = (U8)_LineState(Tp.State);
    if (Frame >= 1) {
      const CSrcLoc f = pView->GetSelectedFrame().GetSrcLoc();
      if (f.FileNo == Loc.FileNo && f.Line == Loc.Line) m |= SRC_MARK_FRAME_HERE;
    }
    // A collapsed line takes the PC mark for any address in its code. An expanded one takes it
    // only when the PC is at its first address: with code from 0x100 and the PC at 0x104, the
    // instruction row inside is marked and the source row is not.
    if ((!Rec.Expanded || Addr == m_Pc) && _IsValidSrcLoc(m_PcLoc.FileNo, m_PcLoc.Line) &&
        _IsValidSrcLoc(Loc.FileNo, Loc.Line) && m_PcLoc.FileNo == Loc.FileNo &&
        m_PcLoc.Line == Loc.Line)
      m |= SRC_MARK_PC_HERE;
    if (g_BPHooks.pfGetAddrBPInLineState && g_BPHooks.pfGetAddrBPInLineState(Loc) != BP_STATE_OFF)
      m |= SRC_MARK_ADDR_BP_IN_LINE;
    const bool TpHasLoc = _IsValidSrcLoc(Tp.FileNo, Tp.Line);
    if (Tp.State != 0 && !TpHasLoc) m |= SRC_MARK_TP_NO_LOC;
    // Also set when the line has no tracepoint at all, so this bit may be read only together with
    // a nonzero tracepoint state.
    if (!TpHasLoc) m |= SRC_MARK_FROM_SRC_TP;
  }
  if (Tp.State != 0 && Tp.Op == TP_OP_START_TRACE) m |= SRC_MARK_TP_START;
  // Each state has an 8-bit field, bits 10 to 17 here and 18 to 25 below, and the mask keeps a
  // larger value from spilling into its neighbour. A state of 2 is stored as 0x800, and
  // SRC_MARK_BPState shifts it back to 2.
  m |= (BPState & 0xFF) << SRC_MARK_BP_STATE_SHIFT;
  m |= ((U32)Tp.State & 0xFF) << SRC_MARK_TP_STATE_SHIFT;
  return m;
}

// Target state, modification and selected frame are asked once before the loop, so that all rows
// of a pass are judged by the same values.
void CSourceWindow::UpdateSidebarIcons() {
  QList<int> Rows;
  QList<I32> Icons1, Icons2;
  const int n = m_pTextEditor->GetVisibleRowCount();
  const bool NotRunning = !_IsTargetRunning();
  const bool Modified = IsDocumentModified(m_pTextEditor->GetDocFileNo());
  const I32 Frame = CViewData::GetInstance()->GetSelectedFrameIndex();
  for (int r = 0; r < n; r++) {
    const int Row = m_pTextEditor->GetRowOfViewRow(r);
    if (Row < 0 || Row >= m_pTextEditor->GetRowCount()) break;
    const SRC_LINE_MARKS m = _GetLineMarks(Row, Frame);
    const I32 Icon = _FirstIcon(m, Modified);
    const I32 Icon2 = _SecondIcon(m, NotRunning, Frame);
    // A row is listed as soon as one column has an icon; the other column then holds
    // SIDEBAR_ICON_NONE, which keeps the three lists equally long.
    if (Icon == SIDEBAR_ICON_NONE && Icon2 == SIDEBAR_ICON_NONE) continue;
    Rows.append(r);
    Icons1.append(Icon);
    Icons2.append(Icon2);
  }
  m_pSideBar->SetIcons(Rows, Icons1, Icons2); // repaints the rows that changed
}

// A press announces the row's line or instruction; the left button then sets or clears its
// breakpoint (on an instruction of a line's breakpoint: enables or disables it) through the
// breakpoint actions, when they are enabled.
void CSourceWindow::OnSidebarClicked(int Row, int Button) {
  const int r = m_pTextEditor->GetRowOfViewRow(Row);
  if (r < 0 || r >= m_pTextEditor->GetRowCount()) return;
  const EDITOR_ROW& Rec = m_pTextEditor->GetRow(r);
  const U64 Addr = m_pTextEditor->GetRowAddr(r);
  // A row without an address is neither announced nor given a breakpoint.
  if (Addr == ~0ULL) return;
  const bool IsSrc = Rec.Kind == 1;
  const CSrcLoc Loc(m_pTextEditor->GetDocFileNo(), (U32)Rec.Line);
  bool Derived = false;
  I32 State = BP_STATE_OFF;
  if (IsSrc) {
    // ACTION_Trigger below passes nothing but the action's id, so listeners learn the clicked row
    // from this signal, which has to come first.
    emit SrcLocSelected(Loc, 0);
    if (g_BPHooks.pfGetSrcLocBPState) State = g_BPHooks.pfGetSrcLocBPState(Loc);
  } else {
    emit InstSelected(Addr);
    if (g_BPHooks.pfGetAddrBPState) State = g_BPHooks.pfGetAddrBPState(Addr, &Derived);
  }
  // Only the right button stops here, after the row was announced; its menu comes through the side
  // bar's context menu signal. Every other button goes on to the action.
  if (Button == Qt::RightButton) return;
  int Id = State != BP_STATE_OFF ? SRCWIN_ACTION_BP_CLEAR : SRCWIN_ACTION_BP_SET;
  // An instruction whose breakpoint comes from a source line is switched, not cleared: on gives
  // disable, any other state except off gives enable. A breakpoint of the instruction's own is
  // cleared, and a row without one gets a new one.
  if (!IsSrc && Derived && State != BP_STATE_OFF) {
    Id = State == BP_STATE_ON ? SRCWIN_ACTION_BP_DISABLE : SRCWIN_ACTION_BP_ENABLE;
  }
  if (ACTION_IsEnabled(Id)) ACTION_Trigger(Id);
}
