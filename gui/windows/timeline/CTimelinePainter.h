// CTimelinePainter: the code pane of the timeline. Between the plot's own layers it draws the
// call-level records of the timeline module as boxes, one row per level (deeper calls higher),
// named after their function and marked with the breakpoint icon of its address; handlers are
// rounded and coloured; where the trace was split at context switches, alternating bands and
// "Task Switch" marks; and, zoomed in far enough, a tick per instruction. While the target
// runs only the grid is drawn. GUI thread only; one code pane exists.
#pragma once

#include <QFont>
#include <QList>
#include <QMap>
#include <QPair>

#include "gui/windows/timeline/CPlotPainter.h"
#include "gui/windows/timeline/timeline.h"

// The module counters a paint pass or a search works on.
struct TIMELINE_SNAPSHOT {
  U64 TotalSteps; // processed positions
  U64 TotalAddrs; // addresses handed in
  U8 LowestLevel; // lowest level holding records
  U8 HighestLevel;
  bool HasMarks; // a segment boundary was recorded
};
TIMELINE_SNAPSHOT TIMELINE_TakeSnapshot();

// Colours of the code pane's boxes and bands.
extern const QColor TLPAINT_HANDLER_COLOR;
extern const QColor TLPAINT_OUTLINE_COLOR;
extern const QColor TLPAINT_BAND_EVEN_COLOR;
extern const QColor TLPAINT_BAND_ODD_COLOR;
extern const QColor TLPAINT_SWITCH_COLOR;

class CTimelinePainter : public CPlotPainter {
  Q_OBJECT
public:
  explicit CTimelinePainter(QWidget* pParent = nullptr);
  ~CTimelinePainter() override;

  void SetPlotFont(const QFont& Font) override;
  void SetPlotInfo(PLOT_INFO* pInfo) override;

  // The published state the code pane's input handler reads.
  static PLOT_INFO* GetPublishedPlotInfo();
  static int GetPublishedLineHeight();
  // The handler's selected record and the record under the cursor, drawn on top.
  static void PublishRecords(const TIMELINE_REC* pSelected, const TIMELINE_REC* pCursor);

  // The range of relative levels (0, count) holding records between the two times.
  void GetCodeRowRange(QPair<double, double>* pRange, I64 t1, I64 t2);
  // The box of a record copy (relative level, absolute positions); all zero for none.
  QRectF RecRect(const TIMELINE_REC& Rec);
  // The time of a position (fractional); newest data is held back for a second after growth.
  double PosToTime(double Pos);
  // The function's name (display name or plain) and start; "<unknown>" and -1 for index -1.
  QString GetFuncName(I32 FuncIdx, bool Display);
  U64 GetFuncAddr(I32 FuncIdx);

  // What the last pass drew: the collected (relative level, record index) pairs and the
  // task-switch columns.
  const QList<QPair<U32, I64>>& GetVisible() const { return m_Visible; }
  const QList<int>& GetSwitchColumns() const { return m_SwitchColumns; }
  // Collects the visible records from the column down to 0 (a paint pass does it itself).
  void CollectVisible(int StartX);

protected:
  void paintEvent(QPaintEvent* pEvent) override;

private:
  // A record a pass draws, with what its fill, tick and label steps share.
  struct DRAWN_REC {
    TIMELINE_REC Rec;
    QRectF Box;
    QColor Fill;
    QColor Text;
    bool Handler;
  };

  double _Pos(I64 Time) const;
  double _Time(double Pos) const;
  QFont _GetRowFont();
  bool _IsHandler(I32 FuncIdx) const;
  bool _IsSpecial(const TIMELINE_REC& Rec) const;
  void _Colors(const TIMELINE_REC& Rec, QColor* pFill, QColor* pText) const;
  void _GatherDrawn();
  void _FillRecords(QPainter* p);
  void _DrawTicks(QPainter* p);
  void _DrawLabels(QPainter* p);
  void _DrawSegments(QPainter* p);
  void _DrawSwitchLine(QPainter* p, int x, int y);
  void _DrawSwitchLabels(QPainter* p);

  TIMELINE_SNAPSHOT m_Snap = {};    // the counters of the current pass
  U64 m_LastTotalSteps = 0;         // TotalSteps last seen by PosToTime
  qint64 m_LastGrowthMs = -1000000; // clock time when it changed
  bool m_InPass = false;            // a paint pass runs: PosToTime uses its clock reading
  qint64 m_PassNowMs = 0;           // the clock read once at the start of the pass
  U32 m_LoadStamp = 0xFFFFFFFF;     // program-file stamp of the name cache
  QMap<int, U64> m_SymCache;        // function index to symbol handle
  QFont m_RowFont;                  // font of the level rows
  int m_RowFontSize = -1;           // its pixel size; -1 the default font
  int m_RowDigitWidth = 5;          // width of "0" in it
  QList<int> m_SwitchColumns;       // task-switch columns of the pass
  int m_LastLabelWidth = 0;         // width of the last "Task Switch" label
  QList<QPair<U32, I64>> m_Visible; // collected records of the pass
  QList<DRAWN_REC> m_Drawn;         // the records the pass draws, in drawing order
};
