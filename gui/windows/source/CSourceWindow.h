// CSourceWindow: the debug window that shows the program's source documents: the side bar,
// the source editor and the window's own scroll bars, which drive the editor. One instance,
// reached through GetInstance. This shell shows one document at a time and keeps a registry of
// the files it has loaded; it answers the source-location services' file texts from it.
// GUI thread only.
#pragma once

#include <QAction>
#include <QContextMenuEvent>
#include <QHash>
#include <QMouseEvent>
#include <QSet>
#include <QString>
#include <QWheelEvent>

#include "core/qutil.h"
#include "core/srcloc.h"
#include "core/types.h"
#include "device/devbp.h"
#include "gui/framework/CWindow.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/CSrcFile.h"

class CDocTabWidget;
class CFontSizeWidget;
class CSideBar;
class QDrag;
class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QMenu;
class QScrollBar;
class QTabBar;
class QTabWidget;
class QTimer;
class QToolButton;

// The window's actions, in the order of its form; each is linked by object name to its entry
// of the command table, which gives its shortcut and tips.
enum SRCWIN_ACTIONS : int {
  SRCWIN_ACTION_SHOW_PC,
  SRCWIN_ACTION_BREAK_ON_CHANGE,
  SRCWIN_ACTION_OPEN_INCLUDE_FILE,
  SRCWIN_ACTION_SHOW_LINE,
  SRCWIN_ACTION_FIND_NEXT,
  SRCWIN_ACTION_FIND_NEXT_UNDER_CURSOR,
  SRCWIN_ACTION_FIND_PREV,
  SRCWIN_ACTION_SHOW_NEXT_DOCUMENT,
  SRCWIN_ACTION_SHOW_PREV_DOCUMENT,
  SRCWIN_ACTION_SET_NEXT_STMNT,
  SRCWIN_ACTION_SET_NEXT_PC,
  SRCWIN_ACTION_RUN_TO_CURSOR,
  SRCWIN_ACTION_EXPAND_LINE,
  SRCWIN_ACTION_COLLAPSE_LINE,
  SRCWIN_ACTION_EXPAND_ALL_LINES,
  SRCWIN_ACTION_COLLAPSE_ALL_LINES,
  SRCWIN_ACTION_SHOW_PREV_OBSV_POINT,
  SRCWIN_ACTION_SHOW_NEXT_OBSV_POINT,
  SRCWIN_ACTION_SHOW_CODE_PROFILE,
  SRCWIN_ACTION_SHOW_INST_ENCODINGS,
  SRCWIN_ACTION_LOCK_HEADER_BAR,
  SRCWIN_ACTION_RESET_CODE_PROFILE,
  SRCWIN_ACTION_GOTO_HEADER_FILE,
  SRCWIN_ACTION_CUT,
  SRCWIN_ACTION_PASTE,
  SRCWIN_NUM_ACTIONS
};
static_assert(SRCWIN_NUM_ACTIONS == 25, "one entry per action of the form");

// How Open shows a document.
enum DOC_OPEN_MODES : int {
  DOC_OPEN_FIRST_TAB = 0, // a new first tab, made current
  DOC_OPEN_LAST_TAB = 1,  // a new tab appended at the end, not made current
  DOC_OPEN_NO_TAB = 2,    // registered (text loaded) without a tab
};

// What GetCursorInfoStr describes of the cursor.
enum CURSOR_INFO : int {
  CURSOR_INFO_POS = 0, // line and column
};

// What the side bar needs to know of breakpoints; installed by the breakpoint window. A null
// entry answers BP_STATE_OFF.
struct SRCWIN_BP_HOOKS {
  I32 (*pfGetSrcLocBPState)(const CSrcLoc& Loc);     // BP_STATES of the line's breakpoint
  I32 (*pfGetAddrBPInLineState)(const CSrcLoc& Loc); // of an address breakpoint in the line
  I32 (*pfGetAddrBPState)(U64 Addr, bool* pDerived); // at an address; derived from a line's
  TP (*pfGetTPByAddr)(U64 Addr);                     // the first tracepoint at an address
  TP (*pfGetTPBySrcLoc)(const CSrcLoc& Loc);         // the tracepoint of a line
};

// SRC_LINE_MARKS: the summary of one display line from which its side-bar icons and export
// indicators are derived; bits by the masks below, the two states in their fields.
typedef U32 SRC_LINE_MARKS;
enum : U32 {
  SRC_MARK_PC_HERE = 1u << 1,         // the PC is shown on the line
  SRC_MARK_HAS_CODE = 1u << 3,        // the line has code (always for instruction lines)
  SRC_MARK_FROM_SRC_BP = 1u << 4,     // instruction line: its breakpoint belongs to a line's
  SRC_MARK_FROM_SRC_TP = 1u << 5,     // tracepoint set on the line (see _GetLineMarks)
  SRC_MARK_FRAME_HERE = 1u << 6,      // the selected outer call frame is on the line
  SRC_MARK_ADDR_BP_IN_LINE = 1u << 7, // source line: an address breakpoint on its code
  SRC_MARK_TP_NO_LOC = 1u << 8,       // source line: its tracepoint has no source location
  SRC_MARK_TP_START = 1u << 9,        // the line's tracepoint starts trace
  SRC_MARK_BP_STATE_SHIFT = 10,       // BP_STATES of the line's breakpoint, 8 bits
  SRC_MARK_TP_STATE_SHIFT = 18,       // BP_STATES of the line's tracepoint, 8 bits
};
inline U32 SRC_MARK_BPState(SRC_LINE_MARKS m) {
  return (m >> SRC_MARK_BP_STATE_SHIFT) & 0xFF;
}
inline U32 SRC_MARK_TPState(SRC_LINE_MARKS m) {
  return (m >> SRC_MARK_TP_STATE_SHIFT) & 0xFF;
}

// One entry of the cursor navigation history.
struct OBSV_POINT {
  U32 FileNo = 0;  // the document shown then
  I32 Line = 0;    // source line, from 1
  I32 Column = 0;  // column; 0 for a negative one
  I32 Status = 0;  // always 0
  I32 HScroll = 0; // the horizontal scroll bar's value then
  I32 VScroll = 0; // the vertical scroll bar's value then
};

// The meta-object: the signals, then the public and the protected slots in a fixed order
// (callers invoke them by name and index).
class CSourceWindow : public CWindow {
  Q_OBJECT
public:
  // Shows the tool tip of a register a hovered word names (false when it names none); the
  // main window installs it, null (the start) knows no register.
  typedef bool REGISTER_TOOLTIP_FUNC(const QString& Name, int DelayMs);
  static void SetRegisterToolTipFunc(REGISTER_TOOLTIP_FUNC* pfShow);
  // Told when IsPcLineKnown, the documents with a tab or the active one change (the main window
  // installs it: its entries that follow these are set again, also after a stop the window
  // hears of after the main window); null tells nobody.
  typedef void STATE_FUNC();
  static void SetStateFunc(STATE_FUNC* pfTell);
  // Whether the PC's source line is known. The resume of a step whose stop already waits
  // leaves the last answer, as it leaves the actions.
  bool IsPcLineKnown() const { return m_PcLineKnown; }
  // The source window, made with the parent on the first call.
  static CSourceWindow* GetInstance(QWidget* pParent = nullptr);
  // The source window when it exists, else null.
  static CSourceWindow* GetIfCreated();
  // An existing file for the path: the path itself, else the file finder's answer (which then
  // stands for the path in the symbol database); empty when neither exists.
  QString LocateFile(const QString& Path);
  // Shows Found for the missing program file: an alias of the file finder, and a path
  // substitute of the folders the two paths do not share; the documents are reopened, and the
  // file-located hook hears of it.
  void UseFileFor(const QString& Missing, const QString& Found);
  // Told of a file the user located: the missing and the found path, and the path substitute
  // made of them (From and To empty when the two paths share no folder to substitute, then
  // only the alias Missing -> Found was added); installed by the main window, which keeps it
  // in the project. Null removes it.
  typedef void FILE_LOCATED_FUNC(const QString& Missing, const QString& Found, const QString& From,
                                 const QString& To);
  static void SetFileLocatedFunc(FILE_LOCATED_FUNC* pfLocated);
  // Moves the breakpoints of a file at or after the location's line by the delta; installed by
  // the main window (the breakpoint window's); null removes it.
  typedef void SHIFT_BPS_FUNC(const CSrcLoc& EditLoc, int LineDelta);
  static void SetShiftBPsFunc(SHIFT_BPS_FUNC* pfShift);
  // The code profile's store of a document's code ranges (under the window's key), which
  // recomputes its statistics ranges and repaints the code profile window; installed by the
  // application.
  typedef void CODE_PROFILE_RANGES_FUNC(U32 Key, const QAddrRanges& Ranges);
  static void SetCodeProfileRangesFunc(CODE_PROFILE_RANGES_FUNC* pfStore);
  // Installs the breakpoint hooks (copied); null removes them.
  static void SetBPHooks(const SRCWIN_BP_HOOKS* pHooks);
  // The observation points and the current one's index.
  const QList<OBSV_POINT>& GetObsvPoints() const { return m_ObsvPoints; }
  int GetObsvPointIndex() const { return m_ObsvPointIndex; }
  ~CSourceWindow() override;

  // Registers the file without a tab (its text loaded, the editor left as it is); a file
  // already registered stays as it is. Open with DOC_OPEN_NO_TAB.
  void Register(const QString& FilePath);
  // Reads again every document whose file's bytes changed on disk since it was read: one with
  // a tab through ReopenDocument (a modified one asks first), one without a tab in place. For a
  // rebuilt program, before anything reads its lines again.
  void ReopenChangedDocuments();
  // The PC and its location: the editor gets both, the location's line is highlighted.
  void SetPc(U64 Pc);
  void SetPcLoc(const CSrcLoc& Loc);
  void ShowPcLoc(const CSrcLoc& Loc);
  U64 GetPc() const { return m_Pc; }
  U32 GetActiveFileNo() const { return m_ActiveFileNo; }
  CSourceEditor* GetEditor() const { return m_pTextEditor; }
  // The document state the main window's actions follow.
  int GetDocumentCount() const; // documents with a tab
  bool IsActiveFileModified() const;
  // The path of a file number: the window's documents, the files searched, the program.
  QString GetFilePathOfNo(U32 FileNo) const;
  // Every record's TabIdx from the tabs; every tab's tool tip its document's path.
  void RecordTabIndexes();
  void UpdateTabToolTips();
  QTabWidget* GetTabWidget() const { return m_pTabWidget; }
  // The tab widget's bar.
  QTabBar* GetTabBar() const;
  QAction* GetAction(SRCWIN_ACTIONS Id) const { return m_apAction[Id]; }
  bool IsContextMenuShown() const { return m_ContextMenuOpen; }
  // The scopes (classes, structures, namespaces) of the functions, each once, in order of
  // first appearance.
  static QList<ELF_SYM_HANDLE> GetScopeSymbols(const QList<ELF_SYM_HANDLE>& Funcs);
  using CWindow::IsOpen;
  // The device events that change what the window shows (CSourceWindow_exec.cpp).
  void OnDeviceHaltDone(U64 NewPC, I32 HaltReason) override;
  void OnDeviceResumeDone(I32 ResumeMode) override;
  void OnDeviceDisconnectDone() override;
  // The base's slot, overridden outside the slot list so the window's own slots stay as listed.
  void UpdateActions() override;
  // A reset or a PC written on the way to the break-at symbol shows nothing: the stop at the
  // symbol does (no tab for the start-up file).
  void OnDeviceResetDone(U64 NewPC, I32 ResetMode) override;
  void OnDeviceSetExecStateDone(U64 PC, U8 StatusPC, U64 SP, U8 StatusSP) override;
  // The stack, frame and breakpoint notices update the side bar (call sites, marks).
  void OnViewChanged(U32 Mask) override;
  bool DrawsBreakpointMarks() override { return true; }
  // The document switcher (made with the first document tab) and the font-size popup (made on
  // the first Ctrl+wheel over the editor); null before (CSourceWindow_popups.cpp).
  static CDocTabWidget* GetDocTabWidget();
  static CFontSizeWidget* GetFontSizeWidget();
  // Wheel turns over the editor reach OnMouseWheelScrolled.
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
  // The per-user file: a line per document with a tab, which the framework writes and reads;
  // no window settings of the framework's.
  USER_LIST_PART GetUserListPart() override;
  QStringList GetUserListLines() override { return _GetOpenDocLines(this); }
  void ConfigureUserList(const QStringList& Lines) override;
  QList<int> GetUserSettings() override;
  bool KeepsViewWhenEmpty() const override;
  // Files above this size are refused.
  static const qint64 MAX_FILE_BYTES = 64 << 20;
  // What GetFileSizeLimitForReload gives.
  static const int FILE_SIZE_LIMIT_FOR_RELOAD = 5242880;

signals:
  void ResetExecCounters();
  // A document gets a tab (before the tab is inserted); one with a tab is closed.
  void DocumentOpened(QString FilePath);
  void DocumentClosed(QString FilePath);
  void DocumentSaved(QString FilePath);
  // The current tab changed to a document with a path.
  void ActiveDocumentChanged(QString FilePath);
  // The editor's signal passed on.
  void DocumentStateChanged(U32 FileNo, bool HasUnsavedChanges);

  // Documents (CSourceWindow_docs.cpp), execution display (CSourceWindow_exec.cpp), find
  // steps (CSourceWindow_find.cpp), the rest (CSourceWindow_slots.cpp).
  // clang-format off
public slots:
  void ReopenResolvedDocuments();
  void ReopenAllDocs();
  void ReopenDocument(QString FilePathOrName, bool ConfirmIfModified);
  void ResetFileSaveStates();
  void SetShowSrcDocModifiedNotifications(bool DoShow);
  int NotifyUserCloseAll();
  int NotifyUserCloseAllButThis();
  int NotifyUserClose(QString FilePathOrName);
  void CloseAll();
  void CloseAllButThis();
  void CloseAllUneditedDocuments();
  void Close(QString FilePathOrName);
  bool Export(QString FilePath, QString& OutErrorMsg) override;
  bool Export(QString SrcFilePath, QString CsvFilePath, QString& OutErrorMsg);
  void Open(QString FilePath, DOC_OPEN_MODES Mode, int SliderPos, QPoint CursorPos);
  void Open(QString FilePath, DOC_OPEN_MODES Mode, int SliderPos);
  void Open(QString FilePath, DOC_OPEN_MODES Mode);
  void Open(QString FilePath);
  int Save(QString FileNameOrPath);
  int Save(U32 FileNo);
  int SaveAs(QString FileNameOrPath, QString NewFilePath);
  int SaveAs(U32 FileNo, QString FilePathNew);
  int SaveCopyAs(QString FileNameOrPath, QString NewFilePath);
  int SaveCopyAs(U32 FileNo, QString FilePathNew);
  void SaveAll();
  int GetFileSizeLimitForReload();
  bool ResolveSrcLineColumn(CSrcLoc& Loc, QString SymbolName);
  bool IsEmpty() override;
  bool IsOpen(QString FilePathOrName);
  bool IsDocumentModified(U32 FileNo) const;
  bool HasDocumentWithUnsavedChanges(bool LimitToSrcDocs) const;
  bool HasDocumentWithUnsavedChanges() const;
  bool HasModifiedDocument(bool LimitToSrcDocs);
  bool HasModifiedDocument();
  QList<int> GetDocSrcLineNumbers(U32 FileNo, U32 TextLineCnt);
  QStringList GetDocTextLines(QString FilePath, bool IncludeInlineAsmCode);
  QStringList GetDocsWithUnsavedChangesFileNames();
  QStringList GetFilePaths() const; // of every registered document
  U32 GetFileCount() const; // registered documents
  QString GetDocText(QString FilePathOrName, bool RequireDocOpen);
  QString GetDocText(QString FilePathOrName);
  QString GetActiveDocTextLine(CSrcLoc Loc);
  QString GetFileTextLine(CSrcLoc Loc);
  QString GetHeaderFilePath();
  QString GetImplFilePath();
  U32 GetFileNo(QString FilePathOrName) const;
  U32 GetTabFileNo(int TabNo) const; // SRCLOC_NO_FILE for no such tab
  QString GetTabFilePath(int TabNo) const;
  #ifdef Q_MOC_RUN
  void GetActiveFile(); // by reference in code, no result through the meta-object
#else
  const CSrcFile* GetActiveFile() const; // null while no document is shown
#endif
  #ifdef Q_MOC_RUN
  void GetFile(QString FilePathOrName);
#else
  const CSrcFile& GetFile(QString FilePathOrName) const;
#endif
  #ifdef Q_MOC_RUN
  void GetFile(U32 FileNo);
#else
  const CSrcFile& GetFile(U32 FileNo) const;
#endif
  #ifdef Q_MOC_RUN
  void GetFile(int TabNo);
#else
  const CSrcFile& GetFile(int TabNo) const;
#endif
  QSrcFiles GetOpenDocs() const; // copies of the records with a tab, in tab order
  void ClearPC();
  void ShowProgramEntryPoint();
  void SetAutoExpandPcLine(bool Enabled) { m_AutoExpandPcLine = Enabled; }
  void ViewPC();
  void EnsurePcVisible(bool CenterInEditor);
  void ScrollToPc(bool CenterInEditor);
  void SelectPcLine();
  CSrcLoc GetPcLoc() const { return m_PcLoc; }
  QPoint GetPcTextPos() const; // its instruction row, else its source row; (0, 0) none
  void Update(U64 NewPC, U8 StatusPC) override;
  void UpdateCodeProfile();
  void StepIntoAsync();
  void StepOutAsync();
  void StepOverAsync();
  void HighlightPcLine();
  void HighlightCallSites();
  void ExpandPcLine();
  void ExpandAll() override;
  void CollapseAll(bool UpdateHistory);
  void CollapseAll() override;
  void SetCurrentTab(int Index);
  void SelectAll() override;
  void UnselectAll() override;
  void RemoveCursor();
  void EnsureTextColVisible(int Col);
  void EnsureTextLineVisible(int DocLine, bool CenterInEditor);
  void SetFocus();
  void SetCursorTextPos(QPoint TextPos);
  void ShowTooltipDelayed(QPoint Pos);
  void HideTooltipWhenCursorOutsideEditor();
  void SelectNextObsvPoint();
  void SelectPrevObsvPoint();
  void SelectSrcLoc(CSrcLoc Loc, int CharCnt, bool SetFocus, bool UpdateCursorHistory);
  void SelectSrcLoc(CSrcLoc Loc, int CharCnt, bool SetFocus);
  void SelectSrcLoc(CSrcLoc Loc, int CharCnt);
  void SelectSrcLoc(CSrcLoc Loc);
  void SelectText(QPoint TextPos, int Len, bool CenterInEditor);
  void SelectText(QPoint TextPos, int Len);
  void SelectTextIn(U32 FileNo, QPoint TextPos, int Len);
  QString GetSelectedText() override;
  QString GetWordUnderCursor() override;
  QString GetFileNameUnderCursor();
  QPoint GetCursorTextPos() const;
  QPoint GetTextPosAt(QPoint EditorPos);
  QPoint GetWindowPos(QPoint TextPos);
  QPoint GetContextMenuPos(QContextMenuEvent* pEvent) override;
  QString GetCursorInfoStr(CURSOR_INFO Info);
  void ClearHighlights(const QColor& Color);
  void ClearHighlights() { ClearHighlights(QColor()); }
  void Clear() override;
  void CancelOperation() override;
  void Repaint() override;
  bool IsVisible() override;
  bool IsEscapeKeyOpActive() override;
  void ShowContextMenu(QPoint Pos) override;
  void SetActive(bool Active) override;
  void SetFont(int FontID, QFont& Font) override;
  void SetColor(int ColorID, QColor& Color) override;
  void SetPreference(int VarID, I64 Value) override;
  QString GetName() override { return QStringLiteral("Source"); }
  QString GetStatusText() override;
  CSourceEditor* GetTextEditor() const { return m_pTextEditor; }
  CSideBar* GetSideBar() const { return m_pSideBar; }
  void AdjustHeaderBarLeftMargin();
  void SetHeaderBarVisible(bool Visible);
  void SetHeaderBarLocked(bool Locked);
  void UpdateDocTabBar();
  void UpdateDocTabBarHighlights();
  void UpdateDocTabBarTexts();
  void UpdateSidebar();
  void UpdateSidebarRowAddrs();
  void UpdateSidebarIcons();
  void InitHeaderBar(U32 FileNo);
  void SetHeaderBarSelection(ELF_SYM_HANDLE hSymbol);
  void ClearSidebar();

protected slots:
  void OnActionCutTriggered();
  void OnActionPasteTriggered();
  void OnActionLineNumberFreqTriggered(QAction* pAction);
  void OnActionLockHeaderBarTriggered();
  void OnActionGotoLineTriggered();
  void OnActionGotoHeaderFileTriggered();
  void OnActionShowPCTriggered();
  void OnActionFindPrevTriggered();
  void OnActionFindNextTriggered();
  void OnActionFindNextUnderCursorTriggered();
  void OnActionShowNextObsvPointTriggered();
  void OnActionShowPrevObsvPointTriggered();
  void OnActionSetNextStmntTriggered();
  void OnActionSetNextPCTriggered();
  void OnActionShowNextDocumentTriggered();
  void OnActionShowPrevDocumentTriggered();
  void OnActionShowInstEncodingsTriggered();
  void OnActionShowCodeProfileTriggered();
  void OnActionBreakOnChangeTriggered();
  void OnActionRunToCursorTriggered();
  void OnActionExpandLineTriggered();
  void OnActionExpandAllLinesTriggered();
  void OnActionOpenIncludeFileTriggered();
  void OnActionCollapseLineTriggered();
  void OnActionCollapseAllLinesTriggered();
  void OnSizeChanged(int w, int h) override;
  void OnFocusChanged(bool HasFocus) override;
  void OnTabBarClicked(QPoint Pos, int Button);
  void OnEditorClicked(QPoint Pos, int Button);
  void OnEditorDoubleClicked(QPoint Pos, int Button);
  void OnTooltipDelayTimerTimeout();
  void OnDocLineExpansionStateToggled(int DocLine);
  void OnTabBarArrowButtonPressed();
  void OnTabCloseRequested(int Index);
  void OnTabIndexChanged(int Index);
  void OnTabMoved();
  void OnSidebarClicked(int Row, int Button);
  void OnCursorPositionChanged();
  void OnHorizontalScrollbarActionTriggered(int Action);
  void OnVerticalScrollbarActionTriggered(int Action);
  void OnVerticalScrollbarValueChanged(int Value);
  void OnVerticalScrollbarRangeChanged();
  void OnHeaderBarUpdateTimerTimeout();
  void OnLineExpansionStateToggled(int Line);
  void OnLineExpansionRequested();
  void OnContextMenuRequested(QPoint EditorPos) override;
  void OnHeaderBarContextMenuRequested(QPoint Pos);
  void OnTabBarContextMenuRequested(QPoint Pos);
  void OnSideBarContextMenuRequested(QPoint Pos);
  void OnTextSelectionChanged();
  void OnComboBoxScopeIndexChanged();
  void OnComboBoxSymbolsIndexChanged();
  void OnFontChanged();
  void OnFontSizeChanged(int PointSize);
  void OnGuiInitComplete() override;
  void OnProjectFileSaved(QString FilePath);
  void OnDocumentStateChanged(U32 FileNo, bool HasUnsavedChanges);
  void OnDocumentEdited(EDIT_EVENT Event);
  bool OnMouseWheelScrolled(QObject* pSource, QWheelEvent* pEvent);
  void OnMouseMoved(QMouseEvent* pEvent);
  void OnMouseButtonClicked(QObject* pSource, QMouseEvent* pEvent);
  void OnMouseButtonDoubleClicked(QObject* pSource, QMouseEvent* pEvent);
  void OnMouseButtonReleased(QObject* pSource, QMouseEvent* pEvent);
  void OnCallFrameEvaluated(int StackPos, U32 Cnt, U64* paValues, U8* paStatus) override;
  void OnInstCacheUpdated() override;
  void OnBacktraceSelectionChanged(I64 InstIdx) override;
  void OnProgramFileOpened(QString FilePath) override;
  // clang-format on

private:
  // The user-file lines of the window's documents, in tab order; none without a window.
  static QStringList _GetOpenDocLines(CSourceWindow* pWindow);
  explicit CSourceWindow(QWidget* pParent);
  static QString _LoadDocumentText(const QString& FilePath, bool* pExists);
  // Saving (CSourceWindow_save.cpp): the text with the line endings of the style (mixed ones
  // ask), the document's text so prepared, the write that replaces a file only when complete
  // (0, or -1 with the failure logged), every modified document saved (false when one failed),
  // the close questions of Close All and Close All But This, and File.Close.
  QString _PrepareSaveText(const QString& Text, I32 Style);
  QString _SaveText(const CSrcFile& File);
  static I32 _WriteDocument(const CSrcFile& File, const QString& Text, const QString& Path);
  bool _SaveAllModified();
  int _NotifyUserCloseMany(bool KeepCurrent);
  void _RunFileClose();
  static void _RegisterCommandBodies();
  QHash<U32, bool> m_FileSaveStates; // documents written since the last ResetFileSaveStates
  // Reloading (CSourceWindow_save.cpp): the source-changed notice, once per file.
  void _NotifySourceChanged(U32 FileNo);
  QHash<U32, bool> m_ChangeNotifiedFiles; // files whose source-changed notice was shown
  // Locations (CSourceWindow_locations.cpp): the observation points and the header or
  // implementation file of the current document by the extensions of one kind.
  void _AddObsvPoint(I32 Line, I32 Column);
  void _ShowObsvPoint();
  // "Line Numbers": one checkable entry per line-number frequency, the current one checked.
  QMenu* _CreateLineNumberMenu(QWidget* pParent);
  // Tool tips and clicks in the text (CSourceWindow_mouse.cpp).
  void _ShowToolTipAt(const QString& Sel, QPoint P, int Row);
  void _ShowSelectionToolTip(const QString& Sel, QPoint P, bool IsSrc);
  void _ShowValueToolTip(const QString& Text, QPoint P, bool IsSrc, bool CheckOutOfScope);
  void _ShowInstToolTip(QPoint P);
  void _ShowRamCodeToolTip(int Row);
  CSrcLoc _ScopeAt(QPoint P);
  bool _IsEditorArea(QObject* pWatched) const;
  // Dragging the selected word: the press on it is held back from the editor (so the selection
  // stays) until a move far enough starts the drag, or the release hands it on; true when the
  // event was taken.
  bool _HoldPressForDrag(QObject* pWatched, QMouseEvent* pEvent);
  bool _StartDrag(QPoint P, Qt::MouseButtons Buttons);
  QDrag* _CreateDrag(const QString& Text);
  QString _FindCompanionFile(const char* const* asExtensions, int Count) const;
  QList<OBSV_POINT> m_ObsvPoints; // the cursor navigation history, never shortened
  int m_ObsvPointIndex = 0;       // the current entry
  // The record of the path, made and loaded when new.
  CSrcFile& _Record(const QString& FilePath);
  // Reads the record's text and counts its lines from Path: its own file or the one found for it.
  static void _LoadText(CSrcFile& File, const QString& Path);
  // Whether reloading the document would show the same: its file is as it was read (size and
  // time), and nothing of it is edited or expanded.
  bool _ReloadShowsTheSame(const CSrcFile& File) const;
  void _ShowDocument(const CSrcFile& File);
  void _StoreViewState();
  // The form (CSourceWindow_form.cpp): widgets, actions, the tab bar's arrow button.
  void _InitForm();
  void _InitTabWidget();
  void _InitHeaderBarWidgets();
  void _InitActions();
  void _InitTabArrowButton();
  // The tab bar and the header bar (CSourceWindow_tabs.cpp).
  void _SwitchDocument();
  void _EnsureCurrentTabVisible();
  void _SwapTabWithFirst(int Index);
  QRect _GetHeaderBarHoverRect() const;
  bool _IsHeaderBarWanted(bool Hover) const;
  void _FillSymbolCombo(QComboBox* pCombo, const QList<ELF_SYM_HANDLE>& Handles,
                        bool KeepDuplicates);
  // Context menus (CSourceWindow_menus.cpp): shows the menu and forgets it.
  void _ExecMenu(QMenu* pMenu, const QPoint& GlobalPos, bool Prepare);
  bool _OnEditorContextMenuEvent(QContextMenuEvent* pEvent);
  void _InitPopups();
  void _EnsureDocTabWidget();
  void _ApplySrcCodeFont(QFont Font);
  // The editor's position for a find step and the path of the active document.
  void _FindStep(QString Text, QPoint Pos, bool Backward);
  // The source-location services: a known file's text, registering it first when asked.
  static QString _GetDocument(U32 FileNo, bool Register);
  // The marks of a display line with the view's selected frame (GetSelectedFrameIndex, asked
  // once by a pass over the lines); 0 for a row out of range.
  SRC_LINE_MARKS _GetLineMarks(int DocLine, I32 SelectedFrame);

  QWidget* m_pCentralWidget = nullptr;
  QGridLayout* m_pGridLayout = nullptr;
  CSideBar* m_pSideBar = nullptr;
  CSourceEditor* m_pTextEditor = nullptr;
  QScrollBar* m_pVerticalScrollBar = nullptr;
  QScrollBar* m_pHorizontalScrollBar = nullptr;
  QFrame* m_pFrameTabBar = nullptr;   // the spacer, the tab widget and the arrow button
  QWidget* m_pSpacerWidget = nullptr; // left margin of the tab row
  QTabWidget* m_pTabWidget = nullptr; // empty pages named by path; the editor shows the text
  QToolButton* m_pTabBarDropDownButton = nullptr;  // lists every tab
  QFrame* m_pLineHeaderBarTop = nullptr;           // line between the tabs and the header bar
  QFrame* m_pHeaderBar = nullptr;                  // the scope and symbol boxes
  QComboBox* m_pComboBoxScope = nullptr;           // "File Scope" and the file's scopes
  QComboBox* m_pComboBoxSymbols = nullptr;         // the functions of the chosen scope
  QFrame* m_pHeaderBarLine = nullptr;              // line under the boxes
  QAction* m_apAction[SRCWIN_NUM_ACTIONS] = {};    // by SRCWIN_ACTIONS
  QTimer* m_pTooltipDelayTimer = nullptr;          // single shot, 50 ms
  QTimer* m_pHeaderBarUpdateTimer = nullptr;       // single shot; shows and hides the header bar
  QPoint m_LastMousePressPos;                      // of the last press in the editor
  bool m_ContextMenuOpen = false;                  // one of the window's menus is shown
  bool m_DragPending = false;                      // a press on the selected word may drag it
  QString m_DragText;                              // the word a drag would carry
  bool m_DragPressHeld = false;                    // the press on it is kept from the editor
  QPoint m_HeldPressPos;                           // that press, in the canvas
  Qt::KeyboardModifiers m_HeldPressModifiers;      // and its modifiers
  bool m_RearrangingTabs = false;                  // the tabs move without switching documents
  QPoint m_LastMouseGlobalPos{-1000000, -1000000}; // of the last move over the window
  QHash<U32, CSrcFile> m_Documents;                // by file number
  QHash<U32, QString> m_SearchedPaths;             // paths GetDocTextLines read, by file number
  CSrcLoc m_PcLoc;                                 // column 0
  bool m_PcLineKnown = false;                      // IsPcLineKnown
  U64 m_Pc = ~0ULL;                                // all ones: none
  U32 m_ActiveFileNo = SRCLOC_NO_FILE;

  // Execution display (CSourceWindow_exec.cpp).
  // The instruction row that shows Addr inside an expanded line, else -1 (also for the line's
  // first address, which its source row shows).
  int _GetInstRow(U64 Addr) const;
  // The row the PC shows on: its instruction row, else its source row; -1 none.
  int _GetPcRow() const;
  void _OnDocumentSwitched();
  bool _IsTargetRunning() const;
  void _TellPcLine(); // follows IsPcLineKnown to the PC location
  static void _TellState();
  QColor _ActiveOr(int ActiveColorId, int InactiveColorId);
  void _RefreshSidebar();
  void _EnsureSrcLineVisible(int Line, bool CenterInEditor);
  void _FollowBacktraceCursor();
  // Disassembles the code of the editor's pending expansion requests into the text cache.
  void _PrepareExpansionCode();
  int _GetActionSrcRow() const;
  // Commands on the cursor line and the action states (CSourceWindow_cmds.cpp): the cursor's
  // row (-1 none) and location (line 0 none), an action's visibility, enabled state (also the
  // registry's command mark) and table shortcut, the Show.Line body.
  int _GetCursorRow() const;
  CSrcLoc _GetCursorLoc() const;
  void _SetActionState(SRCWIN_ACTIONS Id, bool Visible, bool Enabled);
  void _SetActionShortcut(SRCWIN_ACTIONS Id, int CmdId, bool Bound);
  void _UpdateExecActions();
  void _UpdateExpansionActions();
  void _UpdateCodeProfileActions();
  void _UpdateSymbolActions();
  void _UpdateFileActions();
  void _RunShowLine(I32 Id);
  static void _RegisterCmdBodies();
  // The view toggle that edits the preference, else null; the preference set to its check state.
  QAction* _GetPrefAction(int Pref) const;
  void _SetPrefOfAction(int Pref);
  void _ReloadActiveText();
  void _SetPcHighlight();        // the PC's highlights, without repainting
  void _SetCallSiteHighlights(); // the call sites' highlights, without repainting
  // Missing files (CSourceWindow_locate.cpp): the bar that offers to locate the file (an
  // empty path hides it), and the question it asks.
  void _ShowMissingFileBar(const QString& Path);
  void _AskForFile(const QString& Path);
  QFrame* m_pMissingBar = nullptr;   // above the editor while a program file is missing
  QLabel* m_pMissingLabel = nullptr; // its text
  QString m_MissingPath;             // the file it names
  QSet<QString> m_MissingLogged;     // the missing files logged since the documents were closed
  bool m_AutoExpandPcLine = false;
  bool m_PendingScrollToPc = false;
  bool m_PendingPcTextPos = false;
  bool m_ShowSrcDocModifiedNotifications = false; // the notice about a changed PC document
  QPoint m_LastDoubleClickPos;                    // of OnMouseButtonDoubleClicked
  QString m_LastProgramPath;                      // of the last OnProgramFileOpened
  QHash<int, QAction*> m_PrefActions;             // the view toggles by the preference each edits
  bool m_GuiInitComplete = false;                 // the main window's start-up wiring is done
  QSet<int> m_SymbolActionsShown;                 // command ids the last symbol pass showed
};
