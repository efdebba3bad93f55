// CSourceEditor: the self-painted text area of the source window. It shows one document at a
// time as a list of rows, keeps its own cursor and selection, paints line numbers and the
// PC and call-site highlights, and keeps the user's edits of each file in a hidden
// QPlainTextEdit with its undo history.
//
// CSourceEditor.cpp: construction, document, rows, edit buffers, highlights;
// CSourceEditor_view.cpp: the mapping between text positions and pixels, scrolling;
// CSourceEditor_paint.cpp: painting. GUI thread only.
#pragma once

#include <QFrame>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVector>
#include <memory>
#include <vector>

#include "core/srcloc.h"
#include "core/types.h"
#include "gui/widgets/textspan.h"

class CTimer;
class QFontMetricsF;
class QGridLayout;
class QKeyEvent;
class QMouseEvent;
class QPlainTextEdit;
class QScrollBar;
class QWheelEvent;
struct SRCEDIT_GLYPHS;

// One row of the editor: a source line, or one instruction below an expanded source line.
struct EDITOR_ROW {
  U8 Kind = 1;            // 1 source row, 0 instruction row
  U8 Expanded = 0;        // its instruction rows are shown
  U8 FixedWidth = 1;      // every character is below 128 (always for instruction rows)
  I32 Expandable = -1;    // -1 not yet known, 0 no, 1 yes
  I32 CommentState = 0;   // SYNTAX_STATE at the start of the line
  I32 TextStart = -1;     // offset in the document text; -1 for the shared empty row
  I32 TextLen = 0;        // characters without the line feed
  I32 Indent = -1;        // indentation in columns; -1 not yet known
  I32 ParentOffset = 0;   // rows up to its source row (instruction rows)
  I32 ChildCount = 0;     // number of its instruction rows
  I32 Line = 0;           // 1-based line number (of the source row for instruction rows)
  I32 Block = 0;          // contiguous address run of an instruction row
  U64 Addr = ~0ULL;       // first address of the line; all ones not yet known
  U64 EndAddr = ~0ULL;    // last instruction address of the line; all ones not yet known
  QList<U64> Addrs;       // the line's addresses, filled when expanded
  QStringView Text;       // into the document text (or the instruction text)
  QList<TEXT_SPAN> Spans; // coloured spans; valid while SpanGen is the editor's
  U32 SpanGen = 0;        // span generation the spans were computed in
};

// The selection: the start is the anchor, the end moves with the cursor.
struct EDITOR_SELECTION {
  bool Block = false; // rectangular selection
  I32 StartCol = -1, StartRow = -1, EndCol = -1, EndRow = -1;

  bool IsEmpty() const;
  // Block: right and bottom exclusive; stream: the earlier position first, both inclusive.
  QRect Normalized() const;
};

// Save state of a file's edit buffer.
struct EDIT_SAVE_STATE {
  I32 SavedUndoSteps = 0;       // undo steps available when last saved
  bool EditedSinceSave = false; // an edit left undo steps since
};

// What a text-modifying key did.
struct EDIT_EVENT {
  U32 Type = 0;      // 1 lines inserted, 2 lines removed, 0 line count unchanged
  I32 Line = 0;      // cursor row after the edit minus LineDelta; 0 for type 0
  I32 LineDelta = 0; // new line count minus old
  U32 Reserved[3] = {0, 0, 0};
};

// A text position: x a display column (tabs expanded), y a row; both from 0.
typedef QPoint TextPos;

// The editor's form "SourceEditor".
struct Ui_SourceEditor {
  QGridLayout* gridLayout = nullptr;
  QWidget* canvasWidget = nullptr;
  void setupUi(QFrame* pSourceEditor);
};

// The expansion indicator's square on a row (L the line-number column width, H the row height).
QRect SRCEDIT_IndicatorRect(int L, int H, int Row);

class CSourceEditor : public QFrame {
  Q_OBJECT
  friend class CSourceEditorAccess; // white-box tests

public:
  explicit CSourceEditor(QWidget* pParent = nullptr);
  ~CSourceEditor() override;
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

  // Setters of the owner.
  void SetScrollBars(QScrollBar* pHorizontal, QScrollBar* pVertical);
  void SetShowLineNumbers(bool Show);
  void SetShowExpansionIndicators(bool Show);
  void SetSyntaxColoring(bool On);
  void SetEditorFont(const QFont& Font); // setFont and OnFontChanged
  void SetTabSpacing(int Width);
  void ClearSpanCaches();
  void SetPcAddr(U64 Addr) { m_PcAddr = Addr; }
  void SetPcLoc(const CSrcLoc& Loc);
  void SetSavedScrollPos(I32 Horizontal, I32 Vertical);
  U64 GetPcAddr() const { return m_PcAddr; }
  CSrcLoc GetPcLoc() const { return m_PcLoc; }
  int GetTabSpacing() const { return m_TabWidth; }
  int GetRowHeight() const { return m_H; }
  QWidget* GetCanvas() const { return m_Ui.canvasWidget; }

  // Document.
  // The database's number of a program source file, else a number of the path's own that no
  // other path holds.
  static U32 GetFileNo(const QString& FilePathOrName);
  void SetDocument(const QString& Text, const QString& FilePath);
  void Clear();
  QPlainTextEdit* GetTextEdit();
  QString GetEditedText(const QString& FilePath) const;
  void DiscardEdits(U32 FileNo);
  void DiscardAllEdits();
  void MarkDocumentSaved(U32 FileNo);
  bool HasUnsavedChanges(U32 FileNo) const;
  U32 GetDocFileNo() const { return m_FileNo; }
  QString GetDocPath() const { return m_Path; }
  QString GetDocText() const { return m_Text; }
  int GetLineCount() const { return m_LineCount; }
  QPoint GetCursor() const { return m_Cursor; }
  void SetCursor(const QPoint& Pos) { m_Cursor = Pos; }

  // Rows.
  const EDITOR_ROW& GetRow(int Row) const;
  int GetRowCount() const { return m_Rows.size(); }
  QPoint GetRowOfSrcLoc(const CSrcLoc& Loc) const;
  U64 GetRowAddr(int Row);
  U64 GetRowEndAddr(int Row);
  int GetRowIndent(int Row);
  int GetRowWidth(int Row);
  int GetParentRow(int Row) const;
  QString GetRowDisplayText(int Row);

  // Highlights.
  void HighlightLine(const CSrcLoc& Loc, const QColor& Color);
  void HighlightAddr(U64 Addr, const QColor& Color);
  void ClearHighlights(const QColor& Color);
  // Repaints the rows whose look (background, cursor, caret) differs from their last paint, the
  // whole canvas when the view itself changed, nothing when nothing did.
  void UpdateChangedRows();
  // While held, the comparison waits for the last release: a highlight cleared and set again
  // meanwhile repaints nothing.
  void HoldRowUpdates(bool Hold);
  bool HasFocus() const;

  // View geometry and scrolling.
  int GetXOfCol(int Row, int Col) const;
  int GetColAtX(int Row, int X) const;
  int GetRowAtY(int Y) const;
  int GetViewRowOfRow(int Row) const { return Row - _FirstRow(); }
  int GetRowOfViewRow(int ViewRow) const { return ViewRow + _FirstRow(); }
  int GetVisibleRowCount() const;
  QRect GetVisibleRect() const;
  int GetLineNumberWidth() const;
  int GetTextStartX() const;
  QRect GetRowRect(int Row);
  int GetMaxRowWidth();
  void UpdateScrollBars();
  void EnsureTextColVisible(int Col, int Margin = -1);
  void EnsureRowVisible(int Row, int Margin);
  void EnsureCursorVisible();
  void ScrollToRow(int Row, bool Centre);
  void PageUp();
  void PageDown();

  // Painting.
  void Paint();

  // Text under a position and of the selection. Kind 0 word, 1 C expression, 2 include name.
  QString GetTextAt(QPoint Pos, int Kind, bool Round);
  // The (column, row) under a point of the canvas; (-1, -1) below the rows, column -1 left of
  // the text.
  QPoint GetTextPosAtPoint(QPoint Pos) const;
  QString GetTextAtCursor(int Kind);
  QString GetSelectedText();
  QRect GetSelectionRect();
  const EDITOR_SELECTION& GetSelection() const { return m_Selection; }

  // Keyboard, mouse and editing.
  void SendKey(int Key, int Modifiers);
  void SetCursorTextPos(QPoint TextPos, bool Clamp);
  void SetCursorToSrcLoc(const CSrcLoc& Loc);
  void SetCursorToPC();
  void SelectText(QPoint TextPos, int Length);
  void ClearSelection();
  int GetActionRow() const;
  // The caret's blink phase (the blink timer flips it); tests set it directly.
  void SetCaretPhase(bool On) { m_CaretPhase = On; }
  bool GetCaretPhase() const { return m_CaretPhase; }

  // Inline disassembly rows.
  bool IsRowExpandable(int Row);
  // A source row with code whose first address the instruction store knows nothing of yet
  // (code copied to RAM at run time, not read) and that lies in a function.
  bool IsRamCodeLine(int Row);
  void ToggleLineExpansion(int Row);
  void CollapseLine(int Row);
  void RequestLineExpansion(const CSrcLoc& Loc);
  void RequestLineExpansions(const QList<CSrcLoc>& Locs);
  QList<U64> GetPendingExpansionAddrs() const;
  void ExpandPendingLines();
  void ClearPendingExpansion();
  void CollapseAll(bool UpdateHistory);
  void RestoreExpansions();
  bool IsInExpansionHistory(const CSrcLoc& Loc) const;
  // Whether the history holds an expanded line of the file.
  bool HasExpansionHistory(U32 FileNo) const;
  bool IsAllExpanded() const;
  bool IsAllCollapsed() const;
  QPoint GetRowOfAddr(U64 Addr);
  QStringList GetLineInstTexts(const CSrcLoc& Loc);
  // Start and length of the word (letters, digits, '_') at Col of Text; (Col, 0) off a word.
  static QPoint GetWordBounds(const QString& Text, int Col);

signals:
  void CursorPositionChanged(QPoint TextPos);
  void TextSelectionChanged();
  void CustomContextMenuRequested(QPoint Pos);
  void LineExpansionStateToggled(int DocLine);
  void LineExpansionRequested();
  void DocumentStateChanged(U32 FileNo, bool HasUnsavedChanges);
  void DocumentEdited(EDIT_EVENT Event);

private slots:
  bool OnPaint(QWidget* pWidget);
  void OnFontChanged(QFont Font);
  void OnDocumentEdited(EDIT_EVENT Event);
  void OnActionSelectAllTriggered();
  void OnActionCopyTriggered();
  void OnActionCollapseAllTriggered();
  void OnActionExpandAllTriggered();
  void OnCursorBlinkTimerTimeout();
  void OnHScrollBarValueChanged(int Value);
  void OnVScrollBarValueChanged(int Value);
  void OnMouseButtonClicked(const QMouseEvent* pEvent);
  void OnMouseButtonDoubleClicked(const QMouseEvent* pEvent);
  void OnMouseButtonReleased(const QMouseEvent*) {}
  void OnMouseMoved(const QMouseEvent* pEvent);
  void OnMouseWheelScrolled(const QWheelEvent* pEvent);
  void OnPageKeyPressedViewMode(const QKeyEvent* pEvent);
  void OnArrowKeyPressedViewMode(const QKeyEvent* pEvent);
  void OnHomeEndKeyPressedViewMode(const QKeyEvent* pEvent);
  bool OnKeyPressedEditMode(const QKeyEvent* pEvent);
  bool OnKeyPressedViewMode(const QKeyEvent* pEvent);
  bool OnKeyPressed(QKeyEvent* pEvent);
  void OnKeyReleased(const QKeyEvent*) {}

private:
  // What a row's pixels show besides its text and the view's state.
  struct ROW_LOOK {
    bool Known = false;     // the row was painted whole in the view of m_PaintedView
    QRgb Back = 0;          // background colour
    bool CursorRow = false; // the cursor is on it (caret, line number)
    I32 CursorCol = -1;     // the cursor's column on it
    bool CaretOn = false;   // the caret's blink phase on it
    bool operator==(const ROW_LOOK& o) const;
  };
  // What every row's pixels depend on: a change repaints the whole canvas.
  struct VIEW_LOOK {
    I32 FirstRow = -1, HScroll = 0, RowCount = -1, H = 0; // scroll position, rows, row height
    QSize Size;                                           // of the canvas
    U32 FileNo = 0, SpanGen = 0;                          // document and its colouring
    const QChar* pText = nullptr;                         // the document text's data
    qsizetype TextSize = -1;                              // and its length
    bool Focus = false, Backtrace = false;                // caret shown; backtrace cursor colour
    bool Syntax = false, Numbers = false, Indicators = false; // settings
    bool SelBlock = false;                                    // the selection: its kind
    QRect Sel;                                                // and its normalized extent
    bool operator==(const VIEW_LOOK& o) const;
  };

  // A file's edit buffer with the path it was made for.
  struct EDIT_BUFFER {
    QPlainTextEdit* pEdit = nullptr;
    QString Path;
  };

  void _BuildRows(const QString& Text, const QString& FilePath);
  void _EnsureTextEdit();
  const EDIT_BUFFER* _FindBuffer(U32 FileNo, const QString& Path) const;
  int _FirstRow() const;
  int _HOr1() const { return m_H > 0 ? m_H : 1; }
  void _HideToolTip();
  void _SetScrollValue(QScrollBar* pBar, int Value);
  // Painting.
  QRgb _GetRowBackground(int Row);
  QRgb _GetCaretColor(int Row);
  QRgb _ExpandedLineColor(int Row, QRgb LineColor) const;
  void _PaintIndicators(QPainter& p);
  bool _IsPcRow(const EDITOR_ROW& r) const;
  bool _IsCallSiteRow(const EDITOR_ROW& r) const;
  void _TokenizeRow(int Row);
  void _PaintPlainRow(QPainter& p, int Row, const QColor& Color);
  void _PaintColoredRow(QPainter& p, int Row);
  void _PaintSelection(QPainter& p);
  void _PaintMargin(QPainter& p);
  void _PaintCaret(QPainter& p);
  ROW_LOOK _RowLook(int Row);
  VIEW_LOOK _ViewLook() const;
  QRect _RowStrip(int Row) const;
  bool _IsRowInPaint(int Row) const;
  void _RecordPaintedLooks(const QRegion& Painted);
  // Text positions (CSourceEditor_view.cpp).
  int _DocX(QPoint Pos, bool Round) const;
  int _ColAtPoint(int Row, QPoint Pos, bool Round, bool ExcludeIndent) const;
  // Keyboard (CSourceEditor_keys.cpp).
  bool _MayEditDocument();
  void _BeginViewMove(const QKeyEvent* pEvent);
  void _EndViewMove(const QKeyEvent* pEvent);
  bool _IsBlockMove(const QKeyEvent* pEvent) const;
  void _MoveCursor(int Col, int Row);
  int _SourceRowOfOffset(int Offset) const;
  void _MoveCursorToOffset(int Offset);
  void _WordRight();
  void _WordLeft();
  void _SyncCursorToTextEdit(QPlainTextEdit* pEdit);
  void _SyncCursorFromTextEdit(QPlainTextEdit* pEdit);
  QPoint _BufferPosToTextPos(int Block, int Index) const;
  int _BufferPos(QPlainTextEdit* pEdit, QPoint TextPos) const;
  void _EditBlock(QPlainTextEdit* pEdit, QKeyEvent* pEvent);
  // Mouse (CSourceEditor_mouse.cpp).
  void _MoveCursorToPoint(QPoint Pos);
  bool _IsOnIndicator(QPoint Pos) const;
  QPoint _SelectionPointAt(QPoint Pos, bool Block) const;
  void _StartSelection(QPoint Pos, bool Block);
  void _ExtendSelection(QPoint Pos);
  // Inline rows (CSourceEditor_inline.cpp).
  void _ExpandPendingLine(const CSrcLoc& Loc);
  int _CollapseLineOf(I32 Line, bool UpdateHistory);
  bool _HasMissingCodeWarning(int Row);

  // PC
  U64 m_PcAddr = ~0ULL; // PC address; all ones none
  CSrcLoc m_PcLoc;      // PC source location (column 0)
  // Widgets
  Ui_SourceEditor m_Ui;
  QScrollBar* m_pHScrollBar = nullptr; // value: pixels scrolled right
  QScrollBar* m_pVScrollBar = nullptr; // value: first visible row
  CTimer* m_pBlinkTimer = nullptr;     // 500 ms caret blink
  // Selection and cursor
  EDITOR_SELECTION m_Selection;
  I32 m_PreferredCol = 0;    // kept for vertical moves
  QPoint m_Cursor{-1, -1};   // cursor text position
  bool m_CaretPhase = false; // caret drawn in this blink phase
  // Font
  I32 m_H = 0;                          // line height
  I32 m_W = 0;                          // width of "0"
  I32 m_StrokeWidth = 1;                // pen width of the inline-code connectors
  std::unique_ptr<QFontMetricsF> m_pFm; // of the last OnFontChanged font
  I32 m_DigitWidth = 0;                 // width of "0" in the line-number font
  // Document
  U32 m_FileNo = SRCLOC_NO_FILE; // GetFileNo of the path
  I32 m_LineCount = 0;           // source rows
  I32 m_WidestRow = -1;          // in display columns; -1 to be recomputed
  QString m_Text;                // the whole document text
  QString m_Extension;           // of the path
  QString m_Path;                // the document's path
  QVector<EDITOR_ROW> m_Rows;    // in display order
  // Painting
  U32 m_SpanGen = 1;                       // rows' spans of another generation are stale
  std::vector<quint32> m_GlyphScratch;     // glyphs of the text being painted
  std::vector<QPointF> m_PosScratch;       // and their positions
  SRCEDIT_GLYPHS* m_pTextGlyphs = nullptr; // during Paint: the text font's, if usable
  bool m_GlyphsAdvanceSpans = false;       // during Paint: they give the spans' advances too
  I32 m_PaintTextX = 0;                    // during Paint: GetTextStartX
  QRegion m_PaintRegion;                   // the paint event's area; empty for all of it
  VIEW_LOOK m_PaintedView;                 // the view of the last paint
  QVector<ROW_LOOK> m_PaintedLooks;        // by visible row: the looks it painted
  I32 m_RowUpdateHolds = 0;                // HoldRowUpdates depth
  bool m_RowCheckPending = false;          // a comparison of the rows waits for the release
  // Inline code and highlights
  QMap<U64, QString> m_InstTexts;   // text of every instruction row by address
  QMap<U64, QRgb> m_AddrHighlights; // instruction-row colours by address
  QMap<I32, QRgb> m_LineHighlights; // source-row colours by line
  I32 m_SavedHScroll = -1, m_SavedVScroll = -1;
  QSet<I32> m_PendingLines; // lines of the current file
  QSet<U64> m_PendingAddrs;
  // Per file
  QHash<U32, QSet<I32>> m_ExpansionHistory;
  QHash<U32, bool> m_EditPermissions;
  QHash<U32, EDIT_BUFFER> m_EditBuffers; // owned editors
  QHash<U32, EDIT_SAVE_STATE> m_SaveStates;
  // Settings
  I32 m_Pad = 2;
  I32 m_TabWidth = 2;
  bool m_SyntaxColoring = true;
  bool m_ShowLineNumbers = true;
  bool m_ShowExpIndicators = true;
};
