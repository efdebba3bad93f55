// CSideBar: the narrow bar left of the source editor and of the disassembly. Row by row, in
// step with the text beside it, it paints a breakpoint or tracepoint icon and a PC or call-site
// arrow and, when switched on, an execution-profile column with the bar and the run count of the
// row's code; it reports mouse presses by row and shows the row's profile in a tool tip. Its
// owner decides the icons and code ranges of the visible rows; the bar only stores, paints and
// reports. While instruction trace is recorded it repaints when the profile changed. GUI thread
// only.
#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QWidget>

#include "core/types.h"
#include "device/CDeviceEventListener.h"

class CWindow;
class QPainter;
class QTimer;

// Icon ids; 0 is none. Ids 1 to 9 paint in the first column, 10 to 13 in the second.
enum SIDEBAR_ICON : I32 {
  SIDEBAR_ICON_NONE = 0,
  SIDEBAR_ICON_BP_SMALL = 1,
  SIDEBAR_ICON_BP_CLEAR_SMALL = 2,
  SIDEBAR_ICON_BP = 3,
  SIDEBAR_ICON_BP_DISABLED = 4,
  SIDEBAR_ICON_TP_SMALL = 5,
  SIDEBAR_ICON_TP_DISABLED_SMALL = 6,
  SIDEBAR_ICON_TP = 7,
  SIDEBAR_ICON_TP_DISABLED = 8,
  SIDEBAR_ICON_GREY_DOT = 9,
  SIDEBAR_ICON_CALL_SITE = 10,
  SIDEBAR_ICON_PC = 11,
  SIDEBAR_ICON_TRACE_START = 12,
  SIDEBAR_ICON_TRACE_STOP = 13,
  SIDEBAR_ICON_COUNT
};

// The code a row stands for.
struct SIDEBAR_ROW_ADDR {
  U64 Start; // first address
  U64 Size;  // bytes; 0 for an instruction row
  bool operator==(const SIDEBAR_ROW_ADDR& o) const { return Start == o.Start && Size == o.Size; }
};

class CSideBar : public QWidget, public CDeviceEventListener {
  Q_OBJECT
public:
  explicit CSideBar(QWidget* pParent = nullptr);
  ~CSideBar() override;

  void LoadIcons();
  void ScaleIcons(int Size);
  void SetIcons(const QList<int>& Rows, const QList<I32>& Icons1, const QList<I32>& Icons2);
  void SetRowAddrs(const QList<int>& Rows, const QList<U64>& Starts, const QList<U64>& Ends);
  void Clear();
  void DrawIcon(I32 Id, int x, int y, QPainter* pPainter);
  int GetVisibleRowCount() const;
  int GetIconColumnWidth() const;
  // Digits of the largest run count of the visible rows: 1 to 17.
  int GetExecCountDigits() const;
  // The font of the run counts; DigitWidth follows it.
  void SetFont(const QFont& Font);
  void UpdateWidth();
  QSize sizeHint() const override;
  // The file name of an icon id; empty outside 1 to 13.
  static QString GetIconFileName(I32 Id);
  // The scaled icon of an id (null when none).
  QPixmap GetScaledIcon(I32 Id) const { return Icons.value(Id); }

  CWindow* Owner = nullptr;    // the nearest CWindow above the bar
  int RowHeight = 0;           // pixels of one row; 0 until the owner sets it
  int DigitWidth = 0;          // pixels of "0" in the bar's font; 0 until SetFont
  int Width = 20;              // the bar's fixed width
  bool ShowExecCounts = false; // the execution-profile column is shown
  bool ShowIcons = true;       // the icon column is shown
  // The owner's own rows are instructions (the disassembly): a row without code there is a
  // source line among them. Otherwise a row of a single address (an instruction among the
  // source lines, which span their code) is the interleaved one.
  bool InstRowsOwn = false;
  bool IsActive = false;             // icons in the active look
  U64 CoverStart = 0, CoverSize = 0; // the range covering every row address
  QHash<int, SIDEBAR_ROW_ADDR> RowAddrs;
  QMap<I32, QPixmap> OrigIcons; // as loaded
  QMap<I32, QPixmap> Icons;     // scaled; only these are painted
  QMap<int, I32> RowIcons1;     // first-column icon of a row
  QMap<int, I32> RowIcons2;     // second-column icon of a row

  QTimer* GetUpdateTimer() const { return m_pUpdateTimer; }
  QTimer* GetToolTipDelayTimer() const { return m_pToolTipTimer; }

  // The trace recording's start and stop: the update timer runs between them.
  void OnDeviceStartInstTraceDone() override;
  void OnDeviceStopInstTraceDone() override;

signals:
  void MouseClicked(int Row, int Button);
  void StateChanged();

public slots:
  void OnUpdateTimerTimeout();
  void OnToolTipDelayTimerTimeout();

protected:
  void paintEvent(QPaintEvent* pEvent) override;
  void mousePressEvent(QMouseEvent* pEvent) override;
  void mouseMoveEvent(QMouseEvent* pEvent) override;
  void leaveEvent(QEvent* pEvent) override;

private:
  QRect _IconRowsRect(int Row) const;
  bool _IsInterleaved(int Row) const;
  void _PaintExecProfile(QPainter* pPainter);

  QTimer* m_pUpdateTimer = nullptr;  // 200 ms while trace is recorded
  QTimer* m_pToolTipTimer = nullptr; // 250 ms after the last mouse move
  U64 m_LastTotal = 0;               // this bar's total fetch count at the last tick
};
