// CSideBar: the narrow bar left of the source editor. Row by row, in step with the text beside
// it, it paints a breakpoint or tracepoint icon and a PC or call-site arrow, and reports mouse
// presses by row. Its owner decides the icons and code ranges of the visible rows; the bar
// only stores, paints and reports. GUI thread only.
#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QWidget>

#include "core/types.h"

class CWindow;
class QPainter;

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
  U64 Size;  // bytes; 0 for a source row
};

class CSideBar : public QWidget {
  Q_OBJECT
public:
  explicit CSideBar(QWidget* pParent = nullptr);

  void LoadIcons();
  void ScaleIcons(int Size);
  void SetIcons(const QList<int>& Rows, const QList<I32>& Icons1, const QList<I32>& Icons2);
  void SetRowAddrs(const QList<int>& Rows, const QList<U64>& Starts, const QList<U64>& Ends);
  void Clear();
  void DrawIcon(I32 Id, int x, int y, QPainter* pPainter);
  int GetVisibleRowCount() const;
  int GetIconColumnWidth() const;
  void UpdateWidth();
  QSize sizeHint() const override;
  // The file name of an icon id; empty outside 1 to 13.
  static QString GetIconFileName(I32 Id);
  // The scaled icon of an id (null when none).
  QPixmap GetScaledIcon(I32 Id) const { return Icons.value(Id); }

  CWindow* Owner = nullptr;          // the nearest CWindow above the bar
  int RowHeight = 0;                 // pixels of one row; 0 until the owner sets it
  int Width = 20;                    // the bar's fixed width
  bool ShowIcons = true;             // the icon column is shown
  bool IsActive = false;             // icons in the active look
  U64 CoverStart = 0, CoverSize = 0; // the range covering every row address
  QHash<int, SIDEBAR_ROW_ADDR> RowAddrs;
  QMap<I32, QPixmap> OrigIcons; // as loaded
  QMap<I32, QPixmap> Icons;     // scaled; only these are painted
  QMap<int, I32> RowIcons1;     // first-column icon of a row
  QMap<int, I32> RowIcons2;     // second-column icon of a row

signals:
  void MouseClicked(int Row, int Button);
  void StateChanged();

protected:
  void paintEvent(QPaintEvent* pEvent) override;
  void mousePressEvent(QMouseEvent* pEvent) override;
  void leaveEvent(QEvent* pEvent) override;

private:
  QRect _IconRowsRect(int Row) const;
};
