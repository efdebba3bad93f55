// CTextViewer: a read-only, custom-painted line canvas for long line-oriented outputs (console,
// terminal, find results). It holds no text: its owner answers three callbacks (line count,
// line text, coloured runs of a line), so the owner may keep millions of lines in its own store
// and the viewer asks only for the lines it paints.
//
// Positions are QPoint(column, line); columns count characters of the line text, lines count
// from 0. The vertical scroll value is in pixels but the first painted line always starts at the
// top of the canvas (whole-line scrolling); the horizontal one moves by pixels. The cursor and
// the selection are driven by mouse and keys; key and mouse events are never consumed, so the
// owner window still sees keys such as Escape.
//
// GUI thread only. Owners that receive text on other threads append it to their own store and
// call UpdateScrollBars and update() on the GUI thread.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>

#include "gui/widgets/CLineTextCache.h"

class QGridLayout;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QScrollBar;

class CTextViewer : public QWidget {
  Q_OBJECT
public:
  // Text of a line; an empty text for any number outside the lines (also -1).
  typedef std::function<QString(int Line)> GET_LINE_FUNC;
  // Number of lines.
  typedef std::function<int()> GET_LINE_COUNT_FUNC;
  // Appends one entry per coloured run (start column, length, colour; an invalid colour draws
  // nothing visible); the lists arrive empty, and only for lines whose text is not empty.
  typedef std::function<void(int Line, const QString& Text, QList<int>& Starts, QList<int>& Lengths,
                             QList<QColor>& Colors)>
      GET_LINE_COLORS_FUNC;

  explicit CTextViewer(QWidget* pParent = nullptr);
  ~CTextViewer() override;

  // Any callback may be null (no lines, no runs).
  void SetCallbacks(GET_LINE_FUNC pfGetLine, GET_LINE_COUNT_FUNC pfGetLineCount,
                    GET_LINE_COLORS_FUNC pfGetLineColors);
  void SetFont(const QFont& Font);
  // Widest line and content height forgotten, cursor and anchor to (0, 0); the goal column stays.
  void Clear();
  void SelectAll();
  // The selection, or the cursor's whole line when nothing is selected.
  QString GetSelectedText() const;
  bool HasSelection() const { return _Anchor != _Cursor; }
  void ClearSelection();
  QPoint GetCursorPosition() const { return _Cursor; }
  QPoint GetAnchorPosition() const { return _Anchor; }
  // Line into 0..count-1 (-1 when empty), column into 0..length of that line.
  QPoint ClampPosition(QPoint Pos) const;
  void SetCursorPosition(QPoint Pos, bool KeepAnchor);
  // Moves to the position's line at the goal column (clamped); the goal column stays.
  void MoveCursorKeepColumn(QPoint Pos, bool KeepAnchor);
  void EnsureCursorVisible();
  // The cursor bar in text coordinates (without margin and horizontal scroll).
  QRect GetCursorRect() const;
  void UpdateScrollBars();
  // UpdateScrollBars, then the view to the last line and the first column.
  void ScrollToBottomLeft();
  // Lines from Line to the end changed or were added: only their part of the canvas is drawn
  // again (all of it when Line is not below the top line).
  void UpdateLinesFrom(int Line);
  // The unclamped position under a point of the canvas.
  QPoint HitTest(QPoint CanvasPos) const;
  // The smallest column whose character's midpoint lies at or right of x; the text's length
  // when there is none. A click on a character's left half lands before it, on its right half
  // after it.
  static int CharIndexAtX(const QFontMetrics& Metrics, const QString& Text, int x);
  // The text as measured and drawn: tabs, carriage returns and other control characters show
  // as one blank each, so that columns and pixels stay in step.
  static QString GetDrawnText(const QString& Text);

  QWidget* GetCanvas() const { return _pCanvas; }
  QRect GetCanvasRect() const; // in the viewer's coordinates
  QScrollBar* GetVerticalScrollBar() const { return _pScrollBarY; }
  QScrollBar* GetHorizontalScrollBar() const { return _pScrollBarX; }
  void SetLeftMargin(int Pixels);
  int GetLeftMargin() const { return _LeftMargin; }
  int GetLineHeight() const { return _LineHeight; }
  int GetFirstVisibleLine() const;
  int GetPageLineCount() const;
  // The cursor is drawn (blink phase).
  bool IsCursorShown() const { return _CursorShown; }

protected:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
  void timerEvent(QTimerEvent* pEvent) override;

private:
  void _BuildForm();
  int _GetLineCount() const;
  QString _GetLine(int Line) const;
  int _TextWidth(const QString& Text, int Count) const;
  int _Advance(const QString& Drawn);
  int _ColumnWidth() const;
  int _FirstPaintedLine() const;
  void _OnVerticalValueChanged();
  void _Paint(const QRect& Exposed);
  void _PaintLine(QPainter& Painter, int Line, int y);
  void _PaintSelection(QPainter& Painter, int First);
  void _PaintRow(QPainter& Painter, const QRect& Rect, const QString& Text, const QColor& Back,
                 const QColor& Fore);
  void _OnKey(QKeyEvent* pEvent);
  void _OnMouse(QMouseEvent* pEvent);
  void _SetClamped(QPoint Pos, bool KeepAnchor);
  void _FocusChanged(bool In);

  QGridLayout* _pGridLayout = nullptr; // "pGridLayout"
  QScrollBar* _pScrollBarY = nullptr;  // "pScrollBarY", row 0, column 2
  QScrollBar* _pScrollBarX = nullptr;  // "pScrollBarX", row 1, columns 0-1
  QWidget* _pCanvas = nullptr;         // "pCanvas", row 0, columns 0-1

  GET_LINE_FUNC _pfGetLine;              // owner's line text
  GET_LINE_COUNT_FUNC _pfGetLineCount;   // owner's line count
  GET_LINE_COLORS_FUNC _pfGetLineColors; // owner's coloured runs

  int _LeftMargin = 0;           // pixels between the canvas edge and the text
  int _LineHeight = 0;           // pixels per line; follows the font unless set otherwise
  int _FontHeight = 0;           // height() of the font metrics
  QFontMetrics _Metrics;         // of the current font
  CLineTextCache _Texts;         // the line texts drawn, laid out once each
  QHash<QString, int> _Advances; // drawn text -> its advance in the font, as painting measured it
  int _BlinkTimer = 0;           // id of the 500 ms cursor blink timer, 0 when stopped
  bool _CursorShown = false;     // blink phase
  int _GoalColumn = 0;           // column kept by vertical moves
  int _MaxLineWidth = 0;         // widest line painted since Clear
  int _ContentHeight = 0;        // lines x line height at the last scroll-bar update
  int _ShownFirst = -1;          // top line of the canvas's pixels, -1 until a whole paint
  QPoint _Anchor;                // fixed end of the selection
  QPoint _Cursor;                // moving end of the selection, the text cursor
};
