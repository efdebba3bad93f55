// CInstTraceWindow: the debug window "Instruction Trace". It shows the instructions the target
// executed, as the instruction-trace store (core/itrace.h) keeps them, through a display model
// beside the store: trace blocks (the stretches between halts, block 0 the newest) made of
// rows (runs of consecutive instructions in one function, row 0 the newest), each row a header
// line and, when expanded, one line per instruction. The content is laid out from the bottom
// up: the current PC is the bottom line.
//
// Display instruction index: 0 is the device's current PC, i >= 1 is store record i - 1.
//
// The window reads no trace itself: the view's stream reads (gui/framework/viewstreams.h) fill
// the store; the window's rows follow each read (TraceRead) and it repaints on VIEW_TICK.
//
// One instance, made on first use. What the trace keeps without the window (the store's
// messages, the time references, the find results' trace pages, Export.Trace, the report of a
// failed trace start) is served before it: by the main window, whose dock holds the window's
// place until it is made, or by the window itself when nothing served it. GUI thread only.
#pragma once

#include <QMetaType>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVector>

#include "core/chunkbuf.h"
#include "core/qutil.h"
#include "core/types.h"
#include "elf/elfp_handle.h"
#include "gui/framework/CWindow.h"
#include "gui/widgets/triple.h"
#include "gui/widgets/CLineTextCache.h"

class CSideBar;
struct VIEW_TRACE_READ;
class CTimer;
class QAction;
class QKeyEvent;
class QMenu;
class QMouseEvent;
class QWheelEvent;
class QPainter;
class QScrollBar;

// Block types: the halt reason of the read that opened the block, or a continuation.
enum TRACE_BLOCK_TYPES : I32 {
  TRACE_BLOCK_RESET = 1,
  TRACE_BLOCK_BP = 2,
  TRACE_BLOCK_BP2 = 3,
  TRACE_BLOCK_RUN_TO = 4,
  TRACE_BLOCK_SEMIHOSTING = 5,
  TRACE_BLOCK_STEP = 6,
  TRACE_BLOCK_STEP_INTO = 7,
  TRACE_BLOCK_STEP_OVER = 8,
  TRACE_BLOCK_STEP_OUT = 9,
  TRACE_BLOCK_CONTINUATION = 11, // continues the next older block; no separator line
};

// One row: a run of instructions in one function.
struct TRACE_ROW {
  U8 Expanded;         // the instruction lines are shown
  U8 abPad[3];         // zero
  I32 FirstInst;       // newest instruction, relative to the block's FirstInst
  I32 YOffset;         // pixels from the block's bottom edge to the row's bottom edge
  I32 Pad2;            // zero
  ELF_SYM_HANDLE Func; // innermost function holding the instructions; 0 none
};

// One block: the stretch of the trace that began with the first read after a halt.
struct TRACE_BLOCK {
  I32 Type;      // TRACE_BLOCK_TYPES, else a plain halt
  I32 FirstInst; // display index of the newest instruction: NumInsts of the newer blocks
  I32 FirstRow;  // global index of row 0: row counts of the newer blocks
  I32 YPos;      // pixels from the content's bottom to the block's bottom: Heights of newer ones
  I32 Height;    // pixels of its rows and (unless a continuation) its separator
  I32 NumInsts;  // display instructions in the block
  CHUNKBUF Rows; // TRACE_ROW records, row 0 the newest
};

enum : U32 {
  TRACE_STAGING_SIZE = 200001,  // one slot for the current PC and one store chunk
  TRACE_STORE_CHUNK = 200000,   // store records fed to the model at once
  TRACE_MAX_BLOCK_ROWS = 10000, // rows of a block before it splits
};

class CInstTraceWindow;

// How the session makes the window where it belongs and hears of a reset made without it.
struct INSTTRACE_SERVICE {
  CInstTraceWindow* (*pfMake)() = nullptr; // the window, made in its place; null: no parent
  void (*pfTimeRefsChanged)() = nullptr;   // a reset without the window cleared the references
};

class CInstTraceWindow : public CWindow {
  Q_OBJECT
public:
  // Serves what the trace keeps without the window, its owner holding it; a second call only
  // takes the new service.
  static void Serve(QObject* pOwner, const INSTTRACE_SERVICE& Service);
  static bool IsServed();
  // The window, made through the service when it is not made yet.
  static CInstTraceWindow* GetMade();
  // Resets the trace: the window's ResetTrace, or without the window the same for the store,
  // the time references and the find results. False when nothing served the trace.
  static bool ResetMadeOrNot();
  // The instruction cache was updated or a snapshot loaded before the window was made: the
  // window a hidden one would be, holding the newest block, is made when the store has one.
  static void OnStoreRebuiltUnmade();
  // A stop for the view's trace reads, as the window's Update tells it.
  static void NoteStop();

  // Its rows show breakpoint marks: a breakpoint change repaints it.
  bool DrawsBreakpointMarks() override { return true; }
  static CInstTraceWindow* GetInstance(QWidget* pParent = nullptr);
  static CInstTraceWindow* GetIfCreated();
  ~CInstTraceWindow() override;

  QString GetName() override { return QStringLiteral("Instruction Trace"); }

  // Model queries; out-of-range arguments give the neutral value.
  I64 GetRowInstIdx(I32 Row);
  I32 GetRowInstCount(I32 Row);
  I64 GetItemInstIdx(TRIPLE Item);
  U64 GetInstAddr(I64 Index);
  I64 GetTotalInstCount();
  I32 GetRowCount();
  I64 GetTotalLineCount();
  I32 GetBlockCount() const { return (I32)m_Blocks.NumItems; }
  const TRACE_BLOCK* GetBlock(I32 Index) const;
  // The separator text of a block: its halt text, ", " and the resume text of the next newer
  // block ("Resuming" for the newest).
  QString GetBlockEventText(I32 Index) const;

  // Rebuilds the model from the whole store.
  void ProcessTraceBuffer();
  // Whether the timestamp column is shown; its width in characters (0: none).
  int GetTimestampColumnWidth() const { return m_TimestampWidth; }
  // The header text of a row: its function's name, " " and its count and duration.
  QString GetRowHeaderText(I32 Row);
  // The timestamp column text of display index StoreIdx + 1: "PC" for the current PC,
  // "** REF **" at a time reference, else the value in the format of PREF_TIMESTAMP_FORMAT
  // from the nearest reference; *pMarked set when the value is not a recorded timestamp.
  QString GetInstTimestampText(I64 StoreIdx, bool Grouping, U8* pMarked);

  // Writes the newest NumInsts instructions (0: all) as CSV; an empty path writes the virtual
  // file. False for an invalid path or a failed write. The script command Export.Trace.
  bool ExportTrace(QString FilePath, U64 NumInsts);

  // Line texts.
  static QString GetInstLineText(U64 Addr);
  static QString GetSrcText(U64 Addr);
  static int GetInstColumnWidth(U64 Addr);
  static QString GetAddrLineText(U64 Addr);
  QString GetItemText(TRIPLE Item);
  QString GetSelectedText() override;
  QString GetWordUnderCursor() override;
  // The line below (Up false) or above a line in display order; null past the ends.
  TRIPLE GetNextLine(TRIPLE Item, bool Up) { return Up ? _NextLineUp(Item) : _NextLineDown(Item); }
  bool IsRowExpanded(I32 Row) const { return _IsRowExpanded(Row); }

  // Cursor and anchor (the selection runs from the anchor to the cursor).
  TRIPLE GetCursor() const { return m_Cursor; }
  TRIPLE GetAnchor() const { return m_Anchor; }
  void SetSelection(TRIPLE Anchor, TRIPLE Cursor, bool Block);
  // Moves the cursor (and without KeepAnchor the anchor) and tells the other windows where the
  // line is: an instruction line its address and display index, a header its function.
  void SelectItem(TRIPLE Item, bool KeepAnchor = false);
  // Selects Len characters of a line from Item's column, which counts an instruction line's
  // text without the timestamp column (as the find results give it).
  void SelectItemText(TRIPLE Item, int Len);
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

  // Geometry.
  int GetHeaderHeight() const { return m_HeaderHeight; }
  int GetLineHeight() const { return m_LineHeight; }
  int GetCharWidth() const { return m_CharWidth; }
  int GetSeparatorHeight() const { return (int)((m_HeaderHeight + 3) * 1.1); }
  QWidget* GetCanvas() const { return m_pCanvas; }
  QScrollBar* GetVScrollBar() const { return m_pVScroll; }
  // The row whose header is pinned at the top of the view; -1 none.
  I32 GetPinnedRow() const { return m_PinnedRow; }
  // The pixel rectangle (canvas coordinates) of a line; empty when it does not exist.
  QRect GetLineRect(TRIPLE Item);
  QRect GetViewRect() const;
  QAction* GetAction(const char* sObjectName) const;
  bool IsCursorBlinkOn() const { return m_BlinkOn; }

public slots:
  // Discards the trace: store, time references, model.
  void ResetTrace();
  void Clear() override;
  void CollapseAll() override;
  void ExpandAll() override;
  void Repaint() override;
  void SetFont(int FontID, QFont& Font) override;
  void ShowContextMenu(QPoint Pos) override;
  void UnselectAll() override;
  void SelectAll() override;
  void CancelOperation() override;
  bool IsEscapeKeyOpActive() override;
  void ScrollBy(int dx, int dy) override;
  void OnBacktraceSelectionChanged(I64 InstIdx) override;
  void Update(U64 NewPC, U8 StatusPC) override;
  QString GetEmptyWindowText(DEBUG_STATES State) override;
  QString GetEmptyWindowButtonText(DEBUG_STATES State) override;
  QPoint GetContextMenuPos(QContextMenuEvent* pEvent) override;
  QString GetStatusText() override;
  bool IsEmpty() override;
  bool IsUpdating() override;
  void OnDebugSnapshotLoaded() override;
  void OnInstCacheUpdated() override;
  bool OnPaint(QWidget* pWidget) override;
  void OnFocusChanged(bool HasFocus) override;
  void OnSizeChanged(int w, int h) override;
  void OnVisibilityChanged(bool Visible) override;
  void OnContextMenuRequested(QPoint Pos) override;
  void OnEmptyWindowButtonClicked() override;
  void UpdateActions() override;
  void OnActionExportTriggered() override;

public:
  void OnDeviceInstTraceStartFailed(I32 a, I32 b) override;

private slots:
  void OnCursorBlinkTimeout();
  void OnActionGotoFuncTopTriggered();
  void OnActionGotoFuncBottomTriggered();
  void OnActionGotoBlockTopTriggered();
  void OnActionGotoBlockBottomTriggered();
  void OnActionExpandAllTriggered();
  void OnActionCollapseAllTriggered();
  void OnActionShowInstEncodingsTriggered();
  void OnActionToggleTimeRefTriggered();
  void OnActionClearAllTimeRefs();
  void OnActionSetSyncWithCodeTriggered();
  void OnActionGotoTimeRefTriggered();
  void OnActionTimestampFormatTriggered(QAction* pAction);
  void OnActionFindNextTriggered();
  void OnActionFindPreviousTriggered();
  void OnActionFindNextUnderCursorTriggered();
  void OnScrollBarActionTriggered(int Action);
  void OnScrollBarValueChanged();

private:
  friend struct TRACEWIN_PEEK;
  friend struct TRACEWIN_NAV_PEEK;
  explicit CInstTraceWindow(QWidget* pParent);
  void _BuildForm();
  void OnViewChanged(U32 Mask) override;
  void _OnTraceRead(const VIEW_TRACE_READ& Read);
  static void _RunExportCommand(I32 Id);
  static void _InstallFindSource(bool Install);
  static void _RemoveFindResults();
  static void _ClearStore();
  static void _LogRebuild(bool Leaving); // the file log's lines around a rebuild of the model
  friend class CInstTraceSession;

  // Model (block and row records).
  TRACE_BLOCK* _BlockAt(I64 Index) const;
  TRACE_ROW* _RowAt(const TRACE_BLOCK* pBlock, I64 Row) const;
  I64 _FindBlockOfRow(I32 Row) const;
  I64 _FindBlockOfInst(I64 Index) const;
  static I32 _RowInstCount(const TRACE_BLOCK* pBlock, I64 Row);
  const TRACE_ROW* _GetRow(I32 Row) const;
  bool _IsRowExpanded(I32 Row) const;
  QString _GetRowFuncName(I32 Row) const;
  I32 _GetRowYPos(I32 Row) const;
  I32 _GetRowHeight(I32 Row) const;
  I32 _FindRow(I64 Value, bool ByInstIdx);
  I32 _GetRowStart(I32 Row, bool ByInstIdx);
  U64* _Staging();
  void _AddTraceData(U32 Count, const U64* paAddrs, bool NewRun, bool ShortRead, I32 Type,
                     U64 Dropped);
  void _InsertInsts(U32 n, const U64* paValues, bool NewBlock, bool ShortRead, I32 Type,
                    bool ReplacePC);
  void _BuildRows(U32 n, const U64* paValues, bool NewBlock, bool ShortRead, I32 Type,
                  bool ReplacePC);
  bool _InsertBlock(I64 Index, I32 Type);
  void _RemoveBlock(I64 Index);
  void _RemovePCEntry();
  void _RemoveFirstRow(I64 Block);
  void _DropOldest(U64 n);
  void _ClearBlocks();
  void _UpdateBlockLayout(TRACE_BLOCK* pBlock);
  void _UpdateAllLayouts();
  void _UpdateBlockPositions();
  void _SetAllExpanded(bool Expanded);

  // Timestamps.
  int _GetTimestampColumnWidth(I64 FirstIdx, I64 LastIdx);
  QString _GetRowInfoText(I32 Row);
  void _CreateTimestampMenu(QMenu* pMenu);

  // Texts.
  static QString _GetDasmText(U64 Addr);
  TRIPLE _NextLineDown(TRIPLE Item);
  TRIPLE _NextLineUp(TRIPLE Item);

  // Cursor and navigation.
  I64 _CursorInstIdx(TRIPLE Item);
  TRIPLE _CursorOrBottom() const;
  TRIPLE _RowBottomLine(I32 Row);
  TRIPLE _RowTopLine(I32 Row);
  void _EnsureVisible(TRIPLE Item, int Margin, int Length);
  int _HalfViewLines() const;
  void _GotoInst(I64 Index);
  void _Relayout(I32 Row);
  void _ExpandRow(I32 Row, bool Keep);
  void _CollapseRow(I32 Row);
  void _VScrollAction(int Action);
  bool _OnKey(QKeyEvent* pEvent);
  bool _OnMouse(QMouseEvent* pEvent);
  TRIPLE _HitTest(QPoint Pos, bool Clamp);
  bool _IsOnExpandBox(QPoint Pos, TRIPLE Hit);
  void _OnMouseHover(QPoint Pos, TRIPLE Hit);
  bool _GetInstTip(QPoint Pos, TRIPLE Hit, QString* pWord, QPoint* pTipPos);
  bool _OnWheel(QWheelEvent* pEvent, QObject* pFrom);
  static QString _WordAt(const QString& Text, int Col);
  TRIPLE _PageTarget(bool Up, bool Ctrl, I64* pAim);
  bool _IsAbove(TRIPLE a, TRIPLE b);

  // Painting.
  struct VIEW_STATE {
    I32 Rows = -1;
    I64 Insts = -1;
    int NumRefs = -1;
    int Height = -1;      // content height: expansion and layout
    bool Running = false; // the PC line's colour
    bool Focus = false;   // the highlight's look
    int ContentWidth = -1;
    int VScroll = -1, HScroll = -1;
    TRIPLE Cursor, Anchor;
    QRect Canvas;
    bool Backtrace = false;
    bool Blink = false;
    bool operator==(const VIEW_STATE& o) const;
  };
  VIEW_STATE _CurrentViewState() const;
  bool _NeedsRepaint();
  void _UpdateCanvas(); // the canvas, or the window while the canvas is hidden
  void _UpdateContentSize();
  int _GetContentHeight();
  I32 _FindPinnedRow();
  void _PaintCanvas(QPainter& p);
  void _PaintRow(QPainter& p, I32 Row, bool TextPass, bool Selected);
  void _PaintHeader(QPainter& p, I32 Row, const QRect& r, bool TextPass, bool Selected);
  void _PaintSeparator(QPainter& p, I32 Block, bool TextPass, bool Selected);
  void _PaintInstLine(QPainter& p, I32 Row, I32 Inst, const QRect& r, bool TextPass, bool Selected);
  void _PaintSourceTexts(QPainter& p, I32 Row, I32 FirstLine, I32 LastLine, bool Selected);
  QRegion _SelectionRegion();
  int _YToCanvas(I64 y) const; // content y (upward from the bottom) to a canvas row top edge
  QRect _RowRect(I32 Row);
  QRect _HeaderRect(I32 Row);

  // Form.
  QWidget* m_pCanvas = nullptr;
  QScrollBar* m_pVScroll = nullptr;
  QScrollBar* m_pHScroll = nullptr;
  QVector<QAction*> m_apActions;
  CSideBar* m_pSideBar = nullptr;
  CTimer* m_pBlinkTimer = nullptr; // 500 ms while the model holds instructions

  // Cursor and selection.
  TRIPLE m_Cursor, m_Anchor;
  U8 m_BlockSelection = 0;
  U8 m_BlinkOn = 0;
  // Page moves: the content y (upward from the bottom) they aim at, kept across consecutive
  // PageUp and PageDown presses so that rounding to lines does not drift; -1 none.
  I64 m_PageY = -1;

  // Model.
  CHUNKBUF m_Blocks = {}; // TRACE_BLOCK records, block 0 the newest
  I64 m_CurBlock = 0;
  U8 m_CollapseNewRows = 0;
  QVector<U64> m_aStaging;         // sized when trace data first arrives (_Staging)
  bool m_Rebuilding = false;       // ProcessTraceBuffer runs: no canvas updates between its chunks
  bool m_ExportFromDialog = false; // Export.Trace runs for the window's own Export entry

  // Geometry and view.
  int m_HeaderHeight = 0;
  int m_LineHeight = 0;
  int m_CharWidth = 0;
  int m_IconSize = 0;
  int m_SmallIconSize = 0;
  int m_ContentWidth = 0;
  int m_TimestampWidth = 0;
  I32 m_PinnedRow = -1;
  int m_WheelRest = 0; // wheel motion short of a whole pixel, in 120ths of a pixel
  VIEW_STATE m_LastPainted;
  CLineTextCache m_Texts; // the painted header names, source texts and unknown-address lines
};
