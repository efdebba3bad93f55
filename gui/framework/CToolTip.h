// CToolTip: the one tool-tip window of the program. Every window fills this shared object
// (title, body text, rows of key and value) and asks it to appear near a screen position. A
// request only records what is wanted and starts a single-shot show timer; the timer's slot
// shows, refreshes or hides the window at the next turn of the event loop. A watchdog hides
// the tip once the mouse has left all of the program's windows. Text is drawn as plain text.
//
// Usual order: GetInstance, Clear, SetTitle/SetText/SetItems, ShowAt(QCursor::pos(), 0);
// on leaving a widget, Hide. GUI thread only; the object lives until the end of the program.
#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "core/types.h"

// What the show timer will do.
enum TOOLTIP_REQUEST : I32 {
  TOOLTIP_REQUEST_NONE = 0, // nothing pending
  TOOLTIP_REQUEST_HIDE = 1, // hide and clear
  TOOLTIP_REQUEST_SHOW = 2, // show or refresh at the request position
};

class CToolTip : public QWidget {
  Q_OBJECT
public:
  // The instance; the first call creates it.
  static CToolTip* GetInstance();

  ~CToolTip() override;
  QSize sizeHint() const override;

  // Empties contents, sizes and positions; a hide is then pending (the timer is not started).
  void Clear();
  void SetTitle(const QString& Title) { sTitle = Title; }
  QString GetTitle() const { return sTitle; }
  // The body text, wrapped into lines of at most 46 characters.
  void SetText(const QString& Text);
  QString GetText() const { return sText; }
  // Row i is Keys[i] with Values[i]; a missing value is empty, surplus values are ignored.
  void SetItems(const QStringList& KeyList, const QStringList& ValueList);
  const QStringList& GetKeys() const { return Keys; }
  const QStringList& GetValues() const { return Values; }
  // Asks for the tip near the global position after DelayMs (200 ms when it is visible).
  // Ignored while tool tips are off, suppressed, a popup is open, or within 2 pixels of
  // where it was last shown.
  void ShowAt(const QPoint& Pos, int DelayMs);
  // Clears and hides at the next turn of the event loop, unless a hide is pending.
  void Hide();
  // Hide, then ShowAt is ignored for the next Ms milliseconds.
  void Suppress(int Ms);
  // Whether the text, in the tool tip's font, is narrower than the larger of the room right of
  // Pos.x() on the primary screen and Pos.x() itself, less 24 widths of "x".
  bool FitsOnScreen(const QPoint& Pos, const QString& Text) const;

  TOOLTIP_REQUEST GetRequest() const;
  QPoint GetRequestPos() const { return RequestPos; }

protected:
  void paintEvent(QPaintEvent* pEvent) override;

protected slots:
  void OnShowTimerTimeout();
  void OnWatchdogTimerTimeout();

private:
  CToolTip();
  void _UpdateMetrics();
  int _RowsWidth() const;

  QTimer ShowTimer;     // single shot: carries out the request
  QTimer WatchdogTimer; // every 500 ms: hides the tip once the mouse left the program
  bool RequestPending;  // a show or hide waits for the show timer
  bool RequestIsShow;   // the waiting request is a show
  QPoint RequestPos;    // global position of the waiting show
  QSize Size;           // size at the last show; invalid after Clear
  I64 SuppressedUntil;  // monotonic milliseconds before which ShowAt is ignored
  int KeyColumnWidth;   // widest key, pixels
  int ValueColumnWidth; // widest value, pixels
  int LineSpacing;      // line spacing of the font
  QPoint LastShownPos;  // request position of the tip on screen; (0, 0) none

public:
  QStringList Keys;   // left column of the rows
  QStringList Values; // right column (may be shorter than Keys)
  QString sTitle;     // first line; callers may assign it directly

private:
  QString sText; // body text, lines joined by "\n"
};
