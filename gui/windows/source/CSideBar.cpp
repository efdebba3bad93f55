// The source side bar: icons per row and mouse presses by row.
#include "gui/windows/source/CSideBar.h"

#include <QMouseEvent>
#include <QRegion>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "gui/framework/CToolTip.h"
#include "gui/framework/CWindow.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/icons.h"

namespace {

// File names by icon id, from 1.
const char* const ICON_FILES[] = {
    "breakpoint-11.png", "breakpoint-clear-11.png",
    "breakpoint-17.png", "breakpoint-disabled-17.png",
    "tracepoint-12.png", "tracepoint-disabled-12.png",
    "tracepoint-17.png", "tracepoint-disabled-16.png",
    "grey-dot-17.png",   "arrow-pc-yellow-12.png",
    "arrow-pc-12.png",   "play-12.png",
    "stop-12.png",
};
static_assert(sizeof(ICON_FILES) / sizeof(ICON_FILES[0]) == SIDEBAR_ICON_COUNT - 1,
              "one file per icon id");

// Edge length of an icon for an icon size.
int _TargetSize(I32 Id, int Size) {
  if (Id >= SIDEBAR_ICON_TP_SMALL && Id <= SIDEBAR_ICON_TP_DISABLED)
    return Size == 9 || Size == 10 ? 11 : Size;
  if (Id >= SIDEBAR_ICON_TRACE_START) return Size >= 9 && Size <= 11 ? 12 : Size;
  return Size >= 12 && Size <= 16 ? 12 : Size;
}

U64 _SaturatedEnd(U64 Start, U64 Size) {
  return Start + Size < Start ? ~0ULL : Start + Size;
}

} // namespace

CSideBar::CSideBar(QWidget* pParent) : QWidget(pParent) {
  Owner = pParent ? CWindow::FindWindow(pParent) : nullptr;
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFont(GetAppFont(FONT_APP_MONO));
  LoadIcons();
  setMouseTracking(true);
}

QString CSideBar::GetIconFileName(I32 Id) {
  if (Id < 1 || Id >= SIDEBAR_ICON_COUNT) return QString();
  return QLatin1String(ICON_FILES[Id - 1]);
}

void CSideBar::LoadIcons() {
  OrigIcons.clear();
  for (I32 Id = 1; Id < SIDEBAR_ICON_COUNT; Id++) {
    OrigIcons.insert(Id, GetPixmap(GetIconFileName(Id), IsActive));
  }
}

void CSideBar::ScaleIcons(int Size) {
  Icons.clear();
  for (auto It = OrigIcons.constBegin(); It != OrigIcons.constEnd(); ++It) {
    const int Target = _TargetSize(It.key(), Size);
    QPixmap p;
    if (Size > 0 && !It->isNull()) {
      p = It->width() == Target
              ? *It
              : It->scaled(Target, Target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    Icons.insert(It.key(), p);
  }
}

void CSideBar::SetIcons(const QList<int>& Rows, const QList<I32>& Icons1,
                        const QList<I32>& Icons2) {
  QMap<int, I32> New1, New2;
  if (Rows.size() == Icons1.size() && Rows.size() == Icons2.size()) {
    for (int i = 0; i < Rows.size(); i++) {
      New1[Rows[i]] = Icons1[i];
      New2[Rows[i]] = Icons2[i];
    }
  }
  // Only the rows whose icons changed are repainted.
  QRegion Changed;
  const auto Mark = [&](const QMap<int, I32>& Old, const QMap<int, I32>& New) {
    for (auto It = Old.constBegin(); It != Old.constEnd(); ++It) {
      if (New.value(It.key(), 0) != *It) Changed += _IconRowsRect(It.key());
    }
  };
  Mark(RowIcons1, New1);
  Mark(New1, RowIcons1);
  Mark(RowIcons2, New2);
  Mark(New2, RowIcons2);
  RowIcons1.swap(New1);
  RowIcons2.swap(New2);
  if (!Changed.isEmpty()) update(Changed);
}

// The area a row's icons can cover: an icon may be taller than its row and is centred on it,
// or on more than a row (the trace icons).
QRect CSideBar::_IconRowsRect(int Row) const {
  return QRect(0, (Row - 1) * RowHeight, width(), 3 * RowHeight);
}

void CSideBar::SetRowAddrs(const QList<int>& Rows, const QList<U64>& Starts,
                           const QList<U64>& Ends) {
  if (Rows.size() != Starts.size() || Rows.size() != Ends.size()) return;
  CoverStart = CoverSize = 0;
  RowAddrs.clear();
  RowAddrs.reserve(std::max<int>(Rows.size() * 4 / 3, 1));
  for (int i = 0; i < Rows.size(); i++) {
    if (Starts[i] == ~0ULL) continue;
    const U64 Size = Ends[i] > Starts[i] ? Ends[i] - Starts[i] : 0;
    if (Starts[i] == 0 && Size == 0) continue;
    RowAddrs[Rows[i]] = {Starts[i], Size};
    if (CoverStart == 0 && CoverSize == 0) {
      CoverStart = Starts[i];
      CoverSize = Size;
    } else {
      const U64 End =
          std::max(_SaturatedEnd(CoverStart, CoverSize), _SaturatedEnd(Starts[i], Size));
      CoverStart = std::min(CoverStart, Starts[i]);
      CoverSize = End - CoverStart;
    }
  }
}

void CSideBar::Clear() {
  RowIcons1.clear();
  RowIcons2.clear();
  RowAddrs.clear();
  CoverStart = CoverSize = 0;
  update();
}

void CSideBar::DrawIcon(I32 Id, int x, int y, QPainter* pPainter) {
  const QPixmap p = Icons.value(Id);
  if (!p.isNull()) pPainter->drawPixmap(x, y, p);
}

int CSideBar::GetVisibleRowCount() const {
  return RowHeight > 0 ? height() / RowHeight + 1 : 0;
}

int CSideBar::GetIconColumnWidth() const {
  return ShowIcons ? RowHeight + 1 : 0;
}

void CSideBar::UpdateWidth() {
  Width = GetIconColumnWidth(); // the execution-profile column comes with the code profile
  setFixedWidth(Width);
}

QSize CSideBar::sizeHint() const {
  return QSize(Width, 1000000);
}

void CSideBar::paintEvent(QPaintEvent*) {
  UpdateWidth();
  QPainter p(this);
  p.setPen(Qt::NoPen);
  p.fillRect(rect(), GetBaseColor());
  if (!ShowIcons) return;
  p.fillRect(QRect(0, 0, GetIconColumnWidth(), height()), GetSideBarColor());
  const int E = RowHeight * 8 / 5;
  for (int r = 0; r < GetVisibleRowCount(); r++) {
    const int y0 = r * RowHeight;
    const I32 a = RowIcons1.value(r, 0), b = RowIcons2.value(r, 0);
    if (a >= 1 && a <= SIDEBAR_ICON_GREY_DOT) {
      const QPixmap i = Icons.value(a);
      DrawIcon(a, (int)std::lround((RowHeight - i.width()) / 2.0),
               y0 + (int)std::lround((RowHeight - i.height()) / 2.0), &p);
    }
    if (b >= SIDEBAR_ICON_CALL_SITE && b < SIDEBAR_ICON_COUNT) {
      const QPixmap i = Icons.value(b);
      const int Edge = b >= SIDEBAR_ICON_TRACE_START ? E : RowHeight;
      DrawIcon(b, (int)std::lround((Edge - i.width()) / 2.0),
               y0 + (int)std::lround((Edge - i.height()) / 2.0), &p);
    }
  }
}

void CSideBar::mousePressEvent(QMouseEvent* pEvent) {
  // Without a row height there are no rows: row -1, which the owners ignore.
  const int Row = RowHeight > 0 ? (int)pEvent->position().y() / RowHeight : -1;
  emit MouseClicked(Row, (int)pEvent->button());
}

void CSideBar::leaveEvent(QEvent*) {
  CToolTip::GetInstance()->Hide();
}
