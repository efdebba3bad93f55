// CDisassemblyWindow: the debug window of the program's machine instructions. It arranges the
// lines of one address block (label and source lines above each instruction line, painted
// plainly), keeps the cursor address, the navigation history and the instruction-level
// execution commands: step one instruction, step over a call, run to the cursor, set the PC to
// it. One instance, reached through GetInstance. GUI thread only.
#pragma once

#include <QList>
#include <QPoint>
#include <QSet>
#include <QString>

#include "core/srcloc.h"
#include "core/types.h"
#include "device/devbp.h"
#include "gui/framework/CWindow.h"
#include "gui/widgets/CLineTextCache.h"

class CSideBar;
struct SRCWIN_BP_HOOKS;
class CTimer;
struct DASM_EXPORT_SETTINGS;
class QAction;
class QKeyEvent;
class QMenu;
class QPainter;
class QScrollBar;
class QRect;
class QWheelEvent;

// One place of the navigation history.
struct DASM_WAYPOINT {
  U64 Addr = ~0ULL; // cursor address
  bool operator==(const DASM_WAYPOINT& o) const { return Addr == o.Addr; }
};

// One line of the view. Lines of one address form a run: label lines, source lines, then the
// instruction line, which carries the text " " and is drawn from the instruction text.
struct DASM_LINE {
  QString Text;
  U32 TextColor = 0; // up to DASM_MAX_COLOR_ID a colour id, else an ARGB value
  U32 BackColor = 0; // the same; 0 none
  U64 Addr = ~0ULL;
  CSrcLoc Loc; // of a source line; all zero otherwise
};
enum : U32 { DASM_MAX_COLOR_ID = 40 };

// The arranged block: the lines of [Start, Start + Size), ordered by address.
struct DASM_BLOCK {
  U64 Start = 0;
  U64 Size = 0;
  QList<DASM_LINE> Lines;
};

// The window's actions; all but the two instruction steps are linked by their object names to
// commands of the command table.
enum DASM_ACTIONS : int {
  DASM_ACTION_GO_BACK,
  DASM_ACTION_GO_FORWARD,
  DASM_ACTION_GO_TO,
  DASM_ACTION_SHOW_PC,
  DASM_ACTION_RUN_TO_CURSOR,
  DASM_ACTION_SET_NEXT_PC,
  DASM_ACTION_STEP_INST,
  DASM_ACTION_STEP_OVER_INST,
  DASM_ACTION_SHOW_TARGET_ADDR, // follow the branch of the cursor line
  DASM_ACTION_SHOW_SOURCE,
  DASM_ACTION_SHOW_LABELS,
  DASM_ACTION_SHOW_INST_ENCODINGS,
  DASM_ACTION_SHOW_CODE_PROFILE,
  DASM_ACTION_SHOW_PSEUDO_INSTS,
  DASM_ACTION_RESET_CODE_PROFILE,
  DASM_ACTION_SET_PLUGIN,
  DASM_ACTION_EDIT_SCRIPT,
  DASM_ACTION_RELOAD_PLUGIN,
  DASM_NUM_ACTIONS
};

class CDisassemblyWindow : public CWindow {
  Q_OBJECT
public:
  // The window, made with the parent on the first call.
  static CDisassemblyWindow* GetInstance(QWidget* pParent = nullptr);
  static CDisassemblyWindow* GetIfCreated();
  ~CDisassemblyWindow() override;

  // The breakpoint answers of the side bar's marks and clicks, installed by the breakpoint
  // window; null: none.
  static void SetBPHooks(const SRCWIN_BP_HOOKS* pHooks);

  QString GetName() override { return QStringLiteral("Disassembly"); }
  QAction* GetAction(DASM_ACTIONS Id) const { return m_apAction[Id]; }

  // Cursor and navigation.
  U64 GetCursorAddr() const { return m_CursorAddr; }
  void SetCursorAddr(U64 Addr); // all ones: no cursor line
  void PushWaypoint();
  bool CanGoBack() const { return m_HistoryPos > 0; }
  bool CanGoForward() const { return m_HistoryPos + 1 < m_History.size(); }
  void GoBack();
  void GoForward();
  // Puts the address of Text at the cursor: a hexadecimal address, a function's name, a
  // source location or another symbol, else the value of an expression (an address sum);
  // false with the cursor unchanged when Text names no address. Remembered when taken.
  bool GoTo(const QString& Text);
  void ShowPC();
  // Shows the known target of the cursor line's branch, call or access: false (nothing shown)
  // when the window is empty, without a cursor line or without a known target.
  bool FollowBranch();
  // Rebuilds the block from the top line's address (the PC's without lines).
  void Rearrange();
  const QList<DASM_WAYPOINT>& GetHistory() const { return m_History; }
  int GetHistoryPos() const { return m_HistoryPos; }
  // The remembered go-to text of the settings store, cut to MAX_GOTO_TEXT characters.
  static QString GetLastGotoText();
  static constexpr int MAX_GOTO_TEXT = 256;

  // Arrangement. ShowAddr makes the address the focus of a fresh block (from its sync address
  // with Sync); GotoAddr shows it, keeping the block when it already holds the address.
  // ArrangeRange replaces the block with the lines of [Start, End): false (block unchanged)
  // when the code walk refuses the range.
  void ShowAddr(U64 Addr, bool Sync, bool AddToHistory);
  void GotoAddr(U64 Addr, bool Rearrange, bool AddToHistory);
  bool ArrangeRange(U64 Start, U64 End);
  // A refused extension step of [Start, End): the block stays; after a step downwards the
  // view's last row shows the block's last line, else the view starts at the block's top.
  void OnDisassArangeFailed(U64 Start, U64 End);
  const DASM_BLOCK& GetBlock() const { return m_Block; }
  int GetLineCount() const { return (int)m_Block.Lines.size(); }
  int GetTopLine() const { return m_TopLine; }
  int GetVisibleLineCount() const;
  U64 GetLastTargetAddr() const { return m_LastTargetAddr; }
  // The instruction line of the address; -1 when it is not arranged.
  int GetLineOfAddr(U64 Addr) const;
  int GetFirstLineOfRun(int Line) const;
  int GetLastLineOfRun(int Line) const;
  int FindTextLineAbove(int Line) const; // the nearest text line above the line's run; -1
  bool IsTextLine(int Line) const;
  U64 GetLineAddr(int Line) const; // -1 outside the lines
  // A text line's text, or the instruction line's text (encodings as the preference says,
  // comment aligned, indented); empty for a line outside.
  QString GetLineText(int Line) const;
  void ScrollToLine(int Line);
  // The text of one instruction line: address, the encoding when asked, the instruction text.
  // Reads at most the instruction's (or data item's) bytes; a text nothing decodes is shown as
  // data. Indent indents it by one blank when the window's lines carry labels or source. Needs
  // no window: the source editor's instruction rows take the same layout.
  static QString GetInstLineText(U64 Addr, bool ShowEncoding, bool AlignComment, bool Indent);
  // The line layout: the widest instruction encoding in bytes (at least 1), and the column of
  // an unindented line at which the instruction text (its mnemonic) starts.
  static U32 GetMaxInstLen();
  static int GetInstTextColumn(bool ShowEncoding);
  // The same line painted into the rectangle (no indent): the address and encoding in the
  // painter's pen, the instruction text in its tokens' syntax colours (with Alpha when not
  // 255), or in the pen when Plain. Returns the line's length in characters.
  int PaintInstLine(QPainter& p, const QRect& Rect, U64 Addr, bool Plain, bool ShowEncoding,
                    bool AlignComment, int Alpha) const;
  // The selection: from the anchor to the cursor, each a (column, line) position; empty when
  // they are equal, no cursor at (-1, -1). SetCursor clamps the position (the column to the
  // line's text, or for a column selection to the widest line of the block), moves the
  // cursor address to the line's address, and without KeepAnchor empties the selection and
  // takes the column mode from Alt; KeepColumn keeps the preferred column.
  void SetCursor(QPoint Pos, bool KeepAnchor, bool KeepColumn);
  QPoint GetCursorPos() const { return m_Cursor; }
  QPoint GetAnchorPos() const { return m_Anchor; }
  bool HasSelection() const { return m_Cursor != m_Anchor; }
  void SetColumnSelection(bool On) { m_ColumnSelection = On; }
  // The (column, line) position of a canvas point.
  QPoint GetPosAtPoint(QPoint Pt) const;
  // The selected parts of the rows joined by line ends, ASCII only; empty without a selection.
  QString GetSelectedText() override;
  // The word of the cursor line around the cursor column, blanks trimmed.
  QString GetWordUnderCursor() override;
  void SelectAll() override;
  void UnselectAll() override;
  bool IsEscapeKeyOpActive() override { return HasSelection(); }
  // Makes this the active code window: the source window goes inactive, the canvas takes the
  // focus, the cursor's address (the PC without a cursor) is announced, and its source location
  // when the cursor sits on a source line (without a cursor: the PC's).
  void Activate();
  // The user works in the window: it became the active code window through Activate (a click,
  // the focus), not because the program showed an address; until it goes inactive.
  bool IsChosenByUser() { return m_ChosenByUser && IsActive(); }
  // The PC's instruction line lies among the visible rows.
  bool ShowsPC() const;
  // The instruction trace's selected position: its address gets the cursor, arranged first
  // when it has no line.
  void OnBacktraceSelectionChanged(I64 InstIdx) override;
  // The shared actions whose shortcuts work inside the window: copy, show source, definition
  // and declaration, and the breakpoint actions.
  void OnGuiInitComplete() override;
  void CancelOperation() override { UnselectAll(); }
  // The cursor bar's blink phase; toggled every 500 ms while the canvas has the focus.
  bool IsCursorShown() const { return m_CursorShown; }
  void OnCursorBlinkTimeout();
  // The value tool tip of a word of an instruction line at the canvas position Pos: nothing
  // (false) for an empty word, a word left of the operand columns or one that names no
  // symbol or type; else the word's symbol fills the shared tool tip, shown at the mouse
  // after DelayMs (true).
  bool ShowWordToolTip(QPoint Pos, const QString& Word, bool ShowEncoding, int DelayMs);
  // The side bar's icons of the visible instruction rows, while the target is halted or not
  // connected: the PC arrow on the PC's row when frame 0 is selected, else the frame arrow on
  // the row of the selected frame's PC; and the address of every visible instruction row.
  void UpdateSideBar();
  // The view row of the line is painted anew at the next paint (rows of DirtyRows); a line
  // outside the view is ignored. Repaint marks every visible row.
  void MarkRowDirty(int Line);
  const QSet<int>& GetDirtyRows() const { return m_DirtyRows; }
  void Repaint() override;
  // The code font rescales the lines and the side bar's rows; the count font goes to the
  // side bar. The colours and the activity reload the side bar's icons.
  void SetColor(int ColorID, QColor& Color) override;
  void SetActive(bool Active) override;
  void OnSizeChanged(int w, int h) override;
  CSideBar* GetSideBar() const { return m_pSideBar; }
  QWidget* GetCanvas() const { return m_pCanvas; }
  QScrollBar* GetVScrollBar() const { return m_pVScrollBar; }
  QScrollBar* GetHScrollBar() const { return m_pHScrollBar; }
  // The widest line painted since the block was arranged, in pixels.
  int GetMaxTextWidth() const { return m_MaxTextWidth; }
  // The comment ("//" else ";") moved to column 45, at least one blank before it.
  static QString AlignComment(const QString& Text);
  // Empty without a core plug-in; while not connected, without a code image; while connected,
  // without lines.
  bool IsEmpty() override;
  // "No program data" with a core plug-in loaded, else the catalogue's missing-plug-in text.
  QString GetEmptyWindowText(DEBUG_STATES State) override;
  // The code analysis changed: the lines are arranged anew from the top line.
  void OnInstCacheUpdated() override;
  void OnDeviceWriteAccess(bool IsRegAccess) override;

  // Execution at instruction level.
  void StepInst();
  void StepOverInst();
  // An instruction step over a call has not ended yet.
  bool IsSteppingOver() const { return m_StepOverRetAddr != ~0ULL; }
  // The commands of the cursor line's address; refused (false) without a cursor line.
  bool RunToCursor();
  bool SetNextPC();
  // "0x" and eight hexadecimal digits.
  static QString AddrText(U64 Addr);

  // The one entrance of halts, steps and the window being shown: the instructions around the
  // address (the PC) while the target is halted.
  void Update(U64 Addr, U8 StatusAddr) override;
  // No lines, no cursor or selection, no side-bar rows; then ContentChanged.
  void Clear() override;
  // A changed value of the core plug-in's disassembly configuration clears the disassembly
  // caches and the window, except at the first reading after start or after a program file
  // was closed.
  void CheckCorePluginConfig();
  void UpdateActions() override;
  void SetPreference(int SysVarID, I64 Value) override;
  void SetFont(int FontID, QFont& Font) override;
  // A new program: the lines, the cursor, the history and the anchor of the old one go.
  void OnProgramFileOpened(QString FilePath) override;

  // Export: the export dialog preset with the cursor's function and the visible range; on OK
  // it runs Export.Disassembly with the dialog's settings.
  void OnActionExportTriggered() override;
  // The export of Export.Disassembly: a dialog made without showing it takes the settings and
  // writes the file; true when it was written.
  bool RunExport(const DASM_EXPORT_SETTINGS& Settings);

  // Scrolls so that the cursor line lies among the visible rows, above the last two.
  void EnsureCursorVisible();
  // The context menus: over the side bar (window position inside it) the breakpoint and
  // counter entries, else the canvas's menu.
  void ShowContextMenu(QPoint Pos) override;
  QPoint GetContextMenuPos(QContextMenuEvent* pEvent) override;
  void OnContextMenuRequested(QPoint CanvasPos) override;
  // The canvas's mouse, wheel, key and context-menu events go through here.
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

public slots:
  // Canvas input, positions in canvas pixels.
  void OnEditorClicked(QPoint Pos, int Button);
  void OnEditorDoubleClicked(QPoint Pos, int Button);
  void OnEditorMouseMoved(QPoint Pos, Qt::MouseButtons Buttons);
  // Each returns whether it took the key; a key not taken goes on.
  bool OnKeyPressed(QKeyEvent* pEvent);
  bool OnReturnKeyPressed(QKeyEvent* pEvent);
  bool OnSpaceBarPressed(QKeyEvent* pEvent);
  bool OnArrowKeyPressed(QKeyEvent* pEvent);
  bool OnPageKeyPressed(QKeyEvent* pEvent);
  bool OnHomeEndKeyPressed(QKeyEvent* pEvent);
  void OnMouseWheelScrolled(QWheelEvent* pEvent);
  // A press on the side bar's row: the row's address is selected; a left press sets, clears,
  // enables or disables the breakpoint there.
  void OnSidebarClicked(int Row, int Button);
  // The side bar's columns changed: its rows are painted anew.
  void OnSidebarStateChanged();

signals:
  void ResetExecCounters();

public:
  void OnDeviceHaltDone(U64 NewPC, I32 HaltReason) override;
  void OnDeviceResumeDone(I32 ResumeMode) override;
  void OnDeviceDisconnectDone() override;
  // The connection and the core plug-in decide whether the window is empty: the framework
  // shows or hides the view on ContentChanged.
  void OnDeviceConnectDone(I32 ConnectMode) override;
  void OnPluginLoaded(QString FilePath, PLUGIN_TYPES Type) override;
  void OnPluginUnloaded(QString FilePath, PLUGIN_TYPES Type) override;
  // The target's byte order changed: the encodings are painted anew.
  void OnDeviceConfigParamChanged(I32 ParamId, I32 Value) override;
  // Another frame was selected: its arrow moves.
  void OnCallFrameEvaluated(int StackPos, U32 Cnt, U64* paValues, U8* paStatus) override;
  // The stack and breakpoint notices update the side bar (call sites, marks); a profile
  // change repaints the execution counts.
  void OnViewChanged(U32 Mask) override;
  bool DrawsBreakpointMarks() override { return true; }

private:
  friend class CDasmCanvas;
  explicit CDisassemblyWindow(QWidget* pParent);
  bool _IsHalted() const;
  U64 _CursorTarget();
  void _OnGoToTriggered();
  // The bodies of Show.Disassembly and Show.PC.
  static void _RunShowDisassembly(I32 Id);
  static void _RunShowPC(I32 Id);
  // The body of Export.Disassembly.
  static void _RunExportCommand(I32 Id);
  void _Raise(); // the window's dock shown and raised
  void _OnViewToggled(int Action, bool Checked);
  void _OnSetPluginTriggered();
  static QWidget* _MakeCanvas(CDisassemblyWindow* pWin);
  void _SetLastTargetAddr(U64 Addr);
  void _AppendLines(U64 Addr, bool WithText, QList<DASM_LINE>* pLines) const;
  DASM_BLOCK _BuildBlock(U64 Start, U64 End, bool WithText) const;
  void _Extend(int Direction);
  void _ShowPCLine(U64 PC);
  static bool _ShowsText();
  static int _AddrColumnWidth();
  static int _AddrDigits(U64 Addr);
  static QString _AddrText(U64 Addr);
  static U64 _AddrSpaceEnd(); // one past the core's highest code address (0 for all 64 bits)
  static U64 _InitialAddr();  // where a newly opened program is shown first
  // An instruction line's address and encoding up to the instruction text's column, and the
  // instruction text (data text when nothing decodes it).
  static QString _InstLinePrefix(U64 Addr, bool ShowEncoding, bool Indented);
  static QString _InstText(U64 Addr, bool AlignComment);

  void _InitSideBar();
  void _ReloadSideBarIcons(); // by activity and row height
  void _MarkAllRowsDirty();
  // The breakpoint window's answers: the state of the breakpoint at an address (derived from a
  // source line's or not), the first tracepoint there (all-ones address: none).
  static I32 _GetAddrBPState(U64 Addr, bool* pDerived);
  static TP _GetTPByAddr(U64 Addr);
  struct SIDEBAR_ICON_PAIR {
    I32 First = 0, Second = 0; // SIDEBAR_ICON ids of the two columns
  };
  static SIDEBAR_ICON_PAIR _SideBarIcons(U64 A, U64 Pc, U64 FramePc, U64 Align);
  void _OnSideBarContextMenu(QPoint SideBarPos);
  void _ExecMenu(QMenu* pMenu, QPoint GlobalPos);
  void _ShowHoverToolTip(QPoint Pos, Qt::MouseButtons Buttons);
  void _ScrollLines(int Lines); // moves the top line, extending the block
  int _LineHeight() const;
  int _CharWidth() const;
  void _OnWorkTimerTimeout();
  void _OnVScrollAction(int Action);
  void _RefreshVScrollBar();  // range, page and value from the block and the view
  void _RefreshHScrollBar();  // range from MaxTextWidth; shown while it has one
  int _HScroll() const;       // the horizontal offset in pixels
  void _UpdateChangedLines(); // the canvas's rows whose look changed
  void _OnCanvasFocusChanged(bool Focused);
  // The columns [*pBegin, *pEnd) of a line inside the selection; false when none are.
  bool _ClipLineToSelection(int Line, int* pBegin, int* pEnd) const;
  int _MaxColumns() const; // the widest line of the block in characters

  QWidget* m_pCanvas = nullptr;
  CSideBar* m_pSideBar = nullptr;
  QScrollBar* m_pVScrollBar = nullptr;
  QScrollBar* m_pHScrollBar = nullptr;
  int m_MaxTextWidth = 0;          // pixels: the widest line painted since the last arrangement
  QSet<int> m_DirtyRows;           // view rows to paint at the next paint; emptied by it
  CTimer* m_pWorkTimer = nullptr;  // 10 ms: the side bar and the canvas after a change
  CTimer* m_pBlinkTimer = nullptr; // 500 ms: the cursor bar's blink
  bool m_CursorShown = false;
  QPoint m_Cursor{-1, -1};
  QPoint m_Anchor{-1, -1};
  bool m_ColumnSelection = false;
  Qt::KeyboardModifiers m_InputMods; // of the last canvas press or key
  int m_PreferredColumn = 0;
  DASM_BLOCK m_Block;
  int m_TopLine = 0;
  U64 m_LastTargetAddr = ~0ULL;
  QList<U64> m_InstAddrs; // scratch of the arrangement
  QAction* m_apAction[DASM_NUM_ACTIONS] = {};
  U64 m_CursorAddr = ~0ULL;
  QList<DASM_WAYPOINT> m_History;
  int m_HistoryPos = -1;
  // An instruction step over a call: the return address the device runs to (in the frame
  // the step started in) until the step's halt; all ones when none runs.
  U64 m_StepOverRetAddr = ~0ULL;
  I64 m_CorePluginConfig = -1;        // the last configuration value read; -1 none yet
  bool m_ChosenByUser = false;        // see IsChosenByUser
  bool m_ExportFromDialog = false;    // Export.Disassembly runs for the window's dialog
  mutable CLineTextCache m_LineTexts; // PaintInstLine's prefixes and tokens
};
