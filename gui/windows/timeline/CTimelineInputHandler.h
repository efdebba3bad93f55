// CTimelineInputHandler: the input handler of the timeline's code pane. On top of the plot's
// zoom, scroll, cursor and selection it knows the call-level records: a click selects the
// record under the pointer and shows its function's source, a resting pointer shows the
// record's instruction count and duration, Up and Down step the cursor by one instruction, and
// six commands go to a function's start or end, the next or previous function on the level
// and the next or previous execution of the function. Level r spans the values r to r + 1.
#pragma once

#include <QPair>

#include "core/srcloc.h"
#include "gui/windows/timeline/CPlotInputHandler.h"
#include "gui/windows/timeline/CTimelinePainter.h"
#include "gui/windows/timeline/timeline.h"

class QTimer;

class CTimelineInputHandler : public CPlotInputHandler {
  Q_OBJECT
public:
  // The parent is the timeline window; the handler filters its events.
  explicit CTimelineInputHandler(QObject* pParent);
  ~CTimelineInputHandler() override;

  double GetYResolution() override;
  void SetPlotWidget(CPlotPainter* pPainter) override;
  // The record must be a PLOT_CODE_CONTROLS.
  void SetControls(PLOT_CONTROLS* pControls) override;

  const TIMELINE_REC& GetSelectedRec() const { return m_SelectedRec; }
  const TIMELINE_REC& GetCursorRec() const { return m_CursorRec; }
  // The window zeroes both records when it has added instructions.
  void ClearRecords();
  // "<n> Insts" of a record; empty for none.
  static QString InstCountText(const TIMELINE_REC* pRec);
  // The tool tip's lines for a record.
  QStringList ToolTipLines(const TIMELINE_REC& Rec) const;
  // The record of the relative level covering the time: 0, or -1.
  int FindRecordAt(int Level, I64 Time, TIMELINE_REC* pRec) const;
  int FindCursorRec(I64 Time, TIMELINE_REC* pRec);
  int FindNextExecution(I64 Time, I32 FuncIdx, TIMELINE_REC* pRec);
  int FindPrevExecution(I64 Time, I32 FuncIdx, TIMELINE_REC* pRec);

signals:
  void InstSelected(U64 Addr);
  void SrcLocSelected(CSrcLoc Loc, int Type);
  void SrcLocSelected(CSrcLoc Loc);

public slots:
  QPair<double, double> GetVerticalZoomRange(QWheelEvent* pEvent) override;
  bool eventFilter(QObject* pSource, QEvent* pEvent) override;
  void OnTooltipDelayTimeout();
  void OnInputViaMenu();
  void OnCursorPosChanged();
  void OnContextMenuRequested();
  void OnMouseButtonPress(QMouseEvent* pEvent);
  void OnKeyPress(QKeyEvent* pEvent);

private:
  PLOT_CODE_CONTROLS* _Controls() const { return static_cast<PLOT_CODE_CONTROLS*>(m_pControls); }
  const TIMELINE_REC& _Current() const;
  double _Pos(I64 Time) const;
  I64 _Time(double Pos) const;
  void _GoTo(double Pos);
  void _SelectRec(const TIMELINE_REC* pRec);
  void _OnHover();
  int _FindExecution(I64 Time, I32 FuncIdx, bool Next, TIMELINE_REC* pRec);

  QTimer* m_pTooltipTimer = nullptr; // the tool tip's delay
  TIMELINE_REC m_SelectedRec = {};   // the clicked record; End 0: none
  TIMELINE_REC m_CursorRec = {};     // the deepest record under the cursor
  TIMELINE_SNAPSHOT m_Snap = {};     // counters of the last cursor update or search
  QPoint m_LastPressPos;             // screen position of the last press
};
