// CHexEditor: the self-painted hex and character view of target memory that forms the body of
// a memory window. It reads the shown range through its host, keeps it in a cache with a
// status byte per byte, marks bytes that changed, writes edits back and keeps its view
// settings between sessions.
//
// The editor knows nothing of the target, the log or the settings store: it reaches them only
// through HEX_EDITOR_CALLBACKS, a table of 14 function pointers its host supplies (memhost.h
// is the host until the memory window takes it over). GUI thread only.
//
// CHexEditor.cpp: state, construction, settings, formats; CHexEditor_cache.cpp: the data cache,
// reading and write-back; CHexEditor_commands.cpp: the action table, tool bar and commands;
// CHexEditor_paint.cpp: layout, line texts and painting; CHexEditor_cursor.cpp: cursor
// movement and selection; CHexEditor_input.cpp: keys and mouse on the text area and in-place
// editing through CEditOverlay.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <vector>

#include "core/types.h"

class CEditOverlay;
class CHexEditor;
class QAction;
class QComboBox;
class QContextMenuEvent;
class QDragMoveEvent;
class QDropEvent;
class QFile;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QMenu;
class QMouseEvent;
class QPainter;
class QPlainTextEdit;
class QRegion;
class QScrollBar;
class QToolBar;
class QWheelEvent;

enum : U32 {
  HEXEDIT_PAGE_SIZE = 2000,         // bytes of the shared page buffers; the most bytes shown
  HEXEDIT_LINE_TEXT_SIZE = 2000,    // characters of the shared line text
  HEXEDIT_MAX_MARKS = 256,          // entries of the shared mark table
  HEXEDIT_TITLE_SIZE = 256,         // characters of the shared title text
  HEXEDIT_ZONE_SIZE = 128,          // bytes of an editor's zone name, with the NUL
  HEXEDIT_REQ_ZONE_SIZE = 64,       // bytes of a request's zone name, with the NUL
  HEXEDIT_ZONE_NAMES_SIZE = 256,    // bytes of the buffer GetMemZoneNames fills
  HEXEDIT_NUM_INSTANCES = 100,      // instance numbers 0..99
  HEXEDIT_EDIT_DELAY_MS = 500,      // typed edits are written this long after the last one
  HEXEDIT_RESIZE_DELAY_MS = 500,    // a resized view is read again this long after the resize
  HEXEDIT_AUTOSCROLL_MS = 20,       // scroll period while a selection is dragged out of view
  HEXEDIT_MAX_BYTES_PER_LINE = 256, // a wider line would not fit the shared line text
  HEXEDIT_DRAG_DISTANCE = 5,        // pixels a press must move before a selection starts
  HEXEDIT_FILE_CHUNK = 0x10000,     // bytes per read or write of save, load and fill
  HEXEDIT_ADDR_BOX_ITEMS = 10,      // texts the address box remembers
  HEXEDIT_ADDR_BOX_CHARS = 24,      // the address box is at least this many digits wide
  HEXEDIT_MENU_REOPEN_MS = 500,     // the extension button opens no menu this soon after one
  HEXEDIT_WHEEL_RANGE = 1000,       // range of the wheel helper; each event starts in the middle
};

// Levels of LogMessage.
enum : int {
  HEXEDIT_LOG_INFO = 1,
  HEXEDIT_LOG_WARNING = 2,
  HEXEDIT_LOG_ERROR = 4,
};

// A block of memory as the editor keeps it.
struct HEX_EDITOR_BLOCK {
  U64 Address = 0;   // first address
  U64 Size = 0;      // number of bytes
  QByteArray Data;   // the bytes, Size of them
  QByteArray Status; // one MEMCACHE_STATE per byte: 0 valid, 1 failed, 2 pending, 3 not cached
};

// A read or write request; built zero-filled on the editor's stack for each call, read by the
// callee during the call only.
struct HEX_EDITOR_MEM_ACCESS {
  U64 Addr;                              // first address
  U64 NumBytes;                          // number of bytes
  U64 ChunkSize;                         // the current bytes per line
  U8 AccessWidth;                        // 0 automatic, 1, 2, 4 or 8
  U8 BypassCache;                        // read from the target, not from the data cache
  char acMemZone[HEXEDIT_REQ_ZONE_SIZE]; // the editor's zone, cut, NUL-terminated; "" default
};

// The host's services, in slot order. A null entry is not available.
struct HEX_EDITOR_CALLBACKS {
  // 0: synchronous read of NumBytes data bytes and as many status bytes.
  int (*pfReadMemory)(const HEX_EDITOR_MEM_ACCESS* pReq, U8* pData, U8* pStatus);
  // 1: write; negative is a failure.
  int (*pfWriteMemory)(const HEX_EDITOR_MEM_ACCESS* pReq, const U8* pData);
  // 2: the zone names separated by ",", bounded by Size; the number of zones.
  int (*pfGetMemZoneNames)(char* pBuffer, int Size);
  // 3: a log line: level 1 info, 2 warning, 4 error.
  void (*pfLogMessage)(const QString& Text, int Level);
  // 4, 5: open the disassembly or the source at the address.
  void (*pfShowDisassembly)(U64 Addr);
  void (*pfShowSource)(U64 Addr);
  // 6: whether the address has a source location.
  bool (*pfHasSourceInfo)(U64 Addr);
  // 7, 8: persist and restore values by key; LoadSettings appends one value per key, an
  // invalid one for a missing key.
  void (*pfSaveSettings)(const QString& Group, const QStringList& Keys, const QVariantList& Values);
  void (*pfLoadSettings)(const QString& Group, const QStringList& Keys, QVariantList* pValues);
  // 9: an address expression; 0 with the address and the size (0 = no range), -1 otherwise.
  int (*pfParseAddress)(const QString& Text, U64* pAddr, U32* pSize);
  // 10: asynchronous read; the result comes back through the editor's MergeData.
  int (*pfReadMemoryAsync)(CHexEditor* pEditor, const HEX_EDITOR_MEM_ACCESS* pReq);
  // 11: before a file is overwritten: 1 yes, -1 no, 0 cancel.
  int (*pfConfirmOverwrite)(const QString& Path);
  // 12: path macros expanded.
  QString (*pfResolveFilePath)(const QString& Path);
  // 13: the cursor, the selection or the view moved.
  void (*pfNotifyStatusChanged)();
};
static_assert(sizeof(HEX_EDITOR_CALLBACKS) == 14 * sizeof(void*), "14 callback slots");

// The selection of one editor.
struct HEXEDIT_SELECTION {
  U64 Anchor = 0;         // where the selection started
  U64 End = 0;            // its moving end
  U64 Length = 0;         // selected bytes; 0 = no selection
  U64 FirstLineStart = 0; // start address of the first selected line
  U64 LastLineEnd = 0;    // last address of the last selected line
  U8 Selecting = 0;       // a mouse selection is being dragged
  QPoint PressPos;        // viewport position of the last left press
};

// The cursor of one editor.
struct HEXEDIT_CURSOR {
  U64 Address = 0; // the byte under the cursor
  U8 Digit = 0;    // 0 the first hex digit of that byte, 1 the second
};

// The editor's actions, in the order of the action table (CHexEditor_commands.cpp).
// clang-format off
#define HEXEDIT_ACTION_IDS(X) \
  X(VIEW1) X(VIEW2) X(VIEW4) X(VIEW8) \
  X(ACCESS1) X(ACCESS2) X(ACCESS4) X(ACCESS8) X(ACCESS_AUTO) \
  X(FILL) X(LOAD) X(SAVE) X(GOTO) X(AUTO_REFRESH) X(SHOW_TOOLBAR) \
  X(COPY) X(PASTE) X(COPY_TEXT) X(COPY_HEX) X(COPY_BINARY) X(COPY_INT_LIST) \
  X(GO_BACK) X(SHOW_DATA) X(SHOW_DASM) X(SHOW_SRC)
// clang-format on
enum HEXEDIT_ACTION : int {
#define HEXEDIT_ACTION_ENUM(Name) HEXEDIT_ACT_##Name,
  HEXEDIT_ACTION_IDS(HEXEDIT_ACTION_ENUM)
#undef HEXEDIT_ACTION_ENUM
      HEXEDIT_NUM_ACTIONS
};

// The editor's widgets and actions.
struct HEXEDIT_FORM {
  QHBoxLayout* pHLayout = nullptr;             // text area and scroll bar side by side
  QPlainTextEdit* pTextEditor = nullptr;       // its viewport is painted; its document stays empty
  QScrollBar* pScrollBar = nullptr;            // 0..100; its enabled state is the editor's
  QToolBar* pToolBar = nullptr;                // object name "pToolBar"
  QComboBox* pAddrBox = nullptr;               // the Go To address box
  QLabel* pRefreshLabel = nullptr;             // " Periodic Refresh: "
  QComboBox* pRefreshBox = nullptr;            // periodic refresh intervals
  QAction* apAction[HEXEDIT_NUM_ACTIONS] = {}; // by HEXEDIT_ACTION
};

class CHexEditor : public QMainWindow {
  Q_OBJECT

public:
  CHexEditor(QWidget* pParent, Qt::WindowFlags Flags, const QString& Name,
             const HEX_EDITOR_CALLBACKS* pCallbacks);
  ~CHexEditor() override;

  // ---- Model (this file's Part) ----
  void SetAddressWidth(U8 Bytes);
  void SetBytesPerItem(int n);
  int GetCheckedBytesPerItem() const;
  void SetToolbarVisible(bool Visible);
  void SetEnabled(bool Enabled);
  bool IsEditorEnabled() const; // the scroll bar's enabled state
  void MoveView(U64 Addr, bool KeepHistory);
  void PushHistory(U64 Addr);
  void UpdateActionStates();
  U64 GetItemValue(U64 Addr, int Width, bool* pValid) const;
  void GetSelectionOrView(U64* pAddr, U64* pSize) const;
  void LogInfo(const QString& Text);
  void LogWarning(const QString& Text);
  bool _OpenFileForWrite(QFile& File);
  // A typed or dropped address: ParseAddress, or without it a hexadecimal number (with or
  // without "0x", at most 16 digits) and no range. 0 with the address and size, -1 otherwise.
  int _ParseAddress(const QString& Text, U64* pAddr, U32* pSize) const;
  void LoadViewSettings();
  void SaveViewSettings();

  // ---- Data cache and write-back ----
  void Relayout();
  void RequestReadAsync(U64 Addr, U64 Length, U8 Bypass);
  void ReadVisibleSync(U64 Addr, U64 Length);
  int ReadMem(U64 Addr, U64 Length, U8* pData, U8* pStatus);
  int WriteMem(U64 Addr, U64 Length, const U8* pData);
  void MergeData(U64 Addr, U64 Length, const U8* pData, const U8* pStatus);
  void ClearChangeMarks();
  void MarkEdited(U64 Start, U64 Length);
  void AgeChangeMarks();
  // Queues a typed edit: written HEXEDIT_EDIT_DELAY_MS after the last one.
  void QueueEdit(U64 Addr, const QByteArray& Bytes);
  static void _ResetBlock(HEX_EDITOR_BLOCK* pBlock);
  static void _ResizeBlock(HEX_EDITOR_BLOCK* pBlock, U64 Size);

  // ---- Commands ----
  void SetAccessWidth(U8 Width);
  void SetRefreshInterval(int Ms);
  void SetRefreshRateText(const QString& Text);
  void SetRefreshControlsVisible(bool Visible);

  // Scrolls by lines: positive towards lower addresses; the cursor moves with the view.
  void ScrollLines(int Lines);
  // Writes the clipboard's bytes of the MIME type at the cursor.
  void PasteData(const QString& MimeType);
  void _ShiftBlock(HEX_EDITOR_BLOCK* pBlock, I64 n) const;
  void _FillPage(U64 Addr, U64 Length) const;

  // ---- Layout and painting ----
  void SetFont(const QFont& Font);
  void UpdateTitle();
  void InvalidateAllLines();
  void RepaintAll();
  U32 GetBytesPerLine() const;
  U32 GetVisibleLines() const;
  U32 GetVisibleBytes() const;
  int GetHexAreaWidth() const;
  U64 AlignToItem(U64 Addr) const;
  bool IsLineVisible(int Line) const;
  // Paints the lines of the viewport the region meets; false for any other widget.
  bool OnPaint(QWidget* pWidget, const QRegion* pRegion = nullptr);
  // The text of line l as painting formats it (address, items, characters), without the
  // line feed; the line's marks are left in the shared mark table.
  QString GetLineText(int Line);
  // Formats the line of b bytes from a into the shared line text; its length. The items and
  // the characters follow column n; each returns the column after its text.
  int _FormatLine(U64 a, U64 b);
  int _FormatHexItems(U64 a, U64 b, bool NoBytes, int n);
  int _FormatChars(U64 a, U64 b, bool NoBytes, int n);
  // The text columns the selection covers on line l in the hex area and the character column;
  // -1 where it covers none.
  void _SelectionColumns(int Line, int* pHexFirst, int* pHexLast, int* pCharFirst,
                         int* pCharLast) const;

  // ---- Cursor movement and selection ----
  U64 GetLineStart(U64 Addr) const;
  int GetLineOfAddress(U64 Addr) const;
  int GetByteDisplayIndex(U64 Addr) const;
  int GetHexColumn(U64 Addr, U8 Digit) const;
  int GetAsciiColumn(U64 Addr) const;
  U8 GetDigitAtColumn(int Column) const;
  U64 GetAddressAtCell(int Line, int Column) const;
  void SetCursor(U64 Addr, U8 Digit);
  void SetCursorFromPoint(const QPoint& Pos);
  void SetSelectionCells(const QPoint* pAnchorCell, const QPoint* pEndCell);
  void SetSelectionEnd(const QPoint& Pos);
  void SelectRange(U64 Addr, U64 Count);
  void ClearSelection();
  void NormalizeSelection();
  void UpdateSelectionLines();
  void ExtendSelectionToCursor(U64 Addr);
  void OnKeyUpPressed();
  void OnKeyDownPressed();
  void OnKeyRightPressed();
  void MoveCursorLeft();
  void OnKeyPageUpPressed();
  void OnKeyPageDownPressed();
  void MoveCursorToLineStart();
  void MoveCursorToLineEnd();
  void GoToFirstAddress();
  void GoToLastAddress();
  void NotifyStatusChanged();

  // ---- Input and in-place editing ----
  void OpenEditOverlay(U64 Addr, U8 Digit, const QString& Typed);
  void HideEditOverlay();
  bool OnKeyPressed(QKeyEvent* pEvent);
  void OnKeyOtherPressed(QKeyEvent* pEvent);
  void OnMouseButtonPressed(QMouseEvent* pEvent);
  void OnMouseMoved(QMouseEvent* pEvent);
  void OnMouseButtonReleased();
  void OnMouseWheelScrolled(QWheelEvent* pEvent);
  // Accepts a drag entering or moving over a widget that takes drops.
  void OnDragEnter(QDragMoveEvent* pEvent);
  void OnDragDrop(QDropEvent* pEvent);
  // Builds the context menu and runs it; Reason 0 (mouse) places it at Pos, relative to the
  // editor window, any other reason below the cursor.
  void OnContextMenuRequested(int Reason, QPoint Pos);
  // The context menu's entries, in order, for the current state; the caller owns it.
  QMenu* _BuildContextMenu();
  // Reads the view again when the item format changed the bytes shown.
  void OnItemFormatChanged();
  void SetAddrBoxItems(const QStringList& Items);
  QStringList GetAddrBoxItems() const;
  // Puts the text first in the address box's history of at most 10 texts.
  void AddAddrBoxItem(const QString& Text);
  // Adds the memory zone submenu to a context menu when the host has zones.
  void _AddMemZoneMenu(QMenu* pMenu);

  // ---- Clipboard and files ----
  // The selection as Copy Hex and Copy Text put it on the clipboard; empty without one.
  QString _GetSelectionHexText();
  QString _GetSelectionAsciiText();
  // The selected bytes from the lower end; empty without a selection.
  QByteArray _ReadSelection();
  // Save, load and fill, bounded by the last address, in chunks, each logged as the script
  // command that repeats it. A save replaces the file only when every byte was read.
  void SaveToFile(U64 Addr, U64 Size, const QString& Path);
  void LoadFromFile(U64 Addr, U64 Size, const QString& Path);
  void FillMemory(U64 Addr, U64 Size, int Width, U64 Value);

  // ---- Fields, in the order of the data model ----
  HEX_EDITOR_CALLBACKS Callbacks;              // the host's table, copied
  int RefreshSupported = 0;                    // set by the host: offer periodic refresh
  QHash<U64, U8> ChangeMarks;                  // address to age 1 (newest) .. 5
  std::vector<U64> History;                    // previous top addresses, newest last
  QSet<int> DirtyLines;                        // lines still to paint; empty means all
  QString LastInputText = QStringLiteral("0"); // last Go To text; persisted
  QTimer AutoUpdateTimer;                      // periodic refresh; interval 0, repeating, stopped
  QTimer EditUpdateTimer;                      // writes queued edits; 500 ms, single shot
  QTimer AutoScrollTimer;                      // scrolls while a selection is dragged; 20 ms
  QTimer ResizeTimer;                          // reads again after a resize; 500 ms, single shot
  char acMemZone[HEXEDIT_ZONE_SIZE] = {};      // zone shown, NUL-terminated; empty the default
  int InstanceNo = 0;                          // 0..99, from InstanceCounter
  int BigEndian = 0;                           // byte order of 2-, 4- and 8-byte items
  int LastKey = Qt::Key_No;                    // the latest key press
  int LineHeight = 1;                          // pixels of one line
  int CharWidth = 1;                           // pixels of one character cell
  int Margin = 2;                              // pixel x offset of column 0
  U8 BytesPerItem = 1;                         // 1, 2, 4 or 8
  U8 AccessWidth = 0;                          // 0 automatic, 1, 2, 4 or 8
  U8 BypassCache = 0;                          // the next read goes to the target
  U64 ContextMenuClosedAt = 0;                 // ms since the epoch the context menu last closed
  int GroupSize = 8;                           // bytes per group: 16 with 8-byte items, else 8
  U8 AddrBoxReady = 0;                         // the address box accepts input
  U8 AsciiActive = 0;                          // the last left press was in the character column
  U8 TargetRunning = 0;                        // set by the host while the target runs

  // ---- Records of this editor ----
  HEX_EDITOR_BLOCK Cache;               // the shown range; Address is the top address
  U64 EmptyViewAddr = ~0ULL;            // top address last drawn with nothing to read, or ~0
  QList<HEX_EDITOR_BLOCK> PendingEdits; // typed edits not yet written, oldest first
  HEXEDIT_SELECTION Selection;
  HEXEDIT_CURSOR Cursor;
  HEXEDIT_FORM Form;
  CEditOverlay* pEditOverlay = nullptr; // the in-place edit box over the text area's viewport

  static int InstanceCounter; // next InstanceNo; advanced modulo 100 per construction

public slots:
  void OnActionCopyTriggered();
  void OnActionCopyHexTriggered();
  void OnActionCopyTextTriggered();
  void OnActionCopyBinaryTriggered();
  void OnActionCopyIntListTriggered();
  void OnActionPasteTriggered();
  void OnKeyPastePressed(QKeyEvent* pEvent);
  void OnActionLoadTriggered();
  void OnActionSaveTriggered();
  void OnActionFillTriggered();
  void OnActionGotoTriggered();
  void OnActionAutoRefreshTriggered();
  void OnAddrBoxEditingFinished();
  void OnMemZoneMenuActionTriggered(QAction* pAction);
  void OnScrollbarActionTriggered(int Action);
  void OnScrollbarReleased();
  void OnToolbarChevronClicked();

protected:
  bool eventFilter(QObject* pObject, QEvent* pEvent) override;
  void showEvent(QShowEvent* pEvent) override;

private slots:
  void OnActionDisplayFormatTriggered();
  void OnActionAccessWidthTriggered();
  void OnActionGoBackTriggered();
  void OnActionShowDataTriggered();
  void OnActionShowSrcTriggered();
  void OnActionShowDasmTriggered();
  void OnActionShowToolbarTriggered();
  void OnComboBoxRefreshRateIndexChanged();
  void OnAutoUpdateTimerTimeout();
  void OnEditUpdateTimerTimeout();
  void OnResizeTimerTimeout();
  void OnItemEditingFinished();
  void OnAutoScrollSelectionTimerTimeout();

private:
  void _BuildForm();
  void _CreateActions();
  void _CreateToolBar();
  void _CreateAddrBox();
  void _CreateRefreshControls();
  void _SetToolbarTabOrder();
  QAction* _Action(HEXEDIT_ACTION Id) const { return Form.apAction[Id]; }
  U64 _CursorItemAddress() const;
  void _FillRequest(HEX_EDITOR_MEM_ACCESS* pReq, U64 Addr, U64 Length) const;
  void _ApplyViewSettings(const QVariantList& Values, bool FromHost);
  U64 _ClampAddr(U64 Addr) const;
  void _MoveTop(U64 Top);
  void _MoveCursorWithScroll(U64 Target, U8 Digit, int Lines);
  void _MarkLineDirty(U64 Addr);
  void _UpdateDirtyLines();
  QRect _LineBand(int Line) const;
  void _PaintLine(QPainter& P, int Line, bool Enabled);
  QString _GetSelectionText(bool Hex);
  void _CopyText(const QString& Text, const char* sFormat);
  void _PasteHexText(const QString& Text);
  QString _ResolvePath(const QString& Path) const;
  void _LogCanceled(const char* sWhat, U64 Done, U64 Total);
  QString _AskGoToText();
  QString _AskRefreshInterval();
  // Moves the view to a typed address and selects its size; false when it is no address.
  bool _GoToAddressText(const QString& Text);
};
