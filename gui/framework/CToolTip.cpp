// The rich tool tip window.
#include "gui/framework/CToolTip.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QPainter>
#include <QScreen>
#include <chrono>

#include "core/strconv.h"
#include "core/sysvar.h"
#include "gui/framework/CToolTip_priv.h"
#include "values/symtip.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/winhelpers.h"

namespace {

enum {
  _MARGIN_CHARS = 24,      // widths of "x" kept free by FitsOnScreen
  _WATCHDOG_MS = 500,      // watchdog period
  _REFRESH_MS = 200,       // delay of a show while visible
  _SAME_PLACE = 2,         // pixels within which a new request is the same place
  _SHORT_HEADER = 50,      // header texts shorter than this take the first sentence
  _OFFSET_X = 12,          // tip's corner right of the position
  _OFFSET_Y = 17,          // and below it
  _FLIP_X = 24,            // extra pixels left of the position when flipped
  _TEXT_LEFT = 6,          // left margin of every text
  _HEADER_EXTRA = 7,       // header band height beyond its text
  _BODY_EXTRA = 6,         // body band height beyond its text
  _ROWS_EXTRA = 3,         // rows band height beyond its rows
  _WIDTH_EXTRA = 12,       // width beyond the widest part
  _SEPARATOR_ADJUST = 170, // AdjustColor amount of the separator line
};
const double _MIN_LIGHTNESS_GAP = 0.2; // text closer to the background in lightness is replaced

I64 _SteadyNow() {
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
      .count();
}

// Never null: TOOLTIP_SetClock puts the steady clock back for a null pointer. That clock does not
// jump when the system time is set, so a suppression keeps its length.
TOOLTIP_CLOCK_FUNC* g_pfClock = &_SteadyNow; // the clock of suppression

// Width and height of a text block (lines split at "\n", empty parts kept).
QSize _BlockSize(const QFontMetrics& Metrics, int LineSpacing, const QString& Text) {
  if (Text.isEmpty()) return QSize(0, 0);
  const QStringList Lines = Text.split(QLatin1Char('\n'));
  // The line rectangles are united without being moved down, so only the width of the union is
  // used. The height is the line count times the spacing: "a\n\nb" at spacing 15 is 45 high.
  QRect Union;
  for (const QString& Line : Lines)
    Union = Union.united(Metrics.boundingRect(Line));
  return QSize(Union.width(), (int)Lines.size() * LineSpacing);
}

int _WidestText(const QFontMetrics& Metrics, const QStringList& Texts) {
  int Widest = 0;
  for (const QString& Text : Texts)
    Widest = qMax(Widest, Metrics.horizontalAdvance(Text));
  return Widest;
}

bool _IsUnderMouse(const QWidget* pWidget) {
  if (pWidget == nullptr || !pWidget->isVisible()) return false;
  return pWidget->rect().contains(pWidget->mapFromGlobal(QCursor::pos()));
}

QRect _PrimaryScreenRect(bool Available) {
  const QScreen* pScreen = QGuiApplication::primaryScreen();
  if (pScreen == nullptr) return QRect();
  return Available ? pScreen->availableGeometry() : pScreen->geometry();
}

} // namespace

void TOOLTIP_SetClock(TOOLTIP_CLOCK_FUNC* pfClock) {
  g_pfClock = pfClock ? pfClock : &_SteadyNow;
}

I64 TOOLTIP_Now() {
  return g_pfClock();
}

void TOOLTIP_SplitText(const QString& Title, const QString& Text, QString* pHeader,
                       QString* pBody) {
  // The first dot ends the sentence. For title "Run" and text "Starts the program. Needs a
  // target." the short form is "Run - Starts the program", 24 characters, so it becomes the header
  // and the body stays empty. From 50 characters on, the title stands alone above the whole text.
  const int Dot = Text.indexOf(QLatin1Char('.'));
  const QString FirstSentence = Dot < 0 ? Text : Text.left(Dot);
  const QString Short = Title + QStringLiteral(" - ") + FirstSentence;
  if (!Text.isEmpty() && Short.size() < _SHORT_HEADER) {
    *pHeader = Short;
    pBody->clear();
  } else {
    *pHeader = Title;
    *pBody = Text;
  }
}

QPoint TOOLTIP_Place(const QPoint& Pos, const QSize& Size, const QRect& Screen) {
  QPoint Corner = Pos + QPoint(_OFFSET_X, _OFFSET_Y);
  const QRect Tip(Corner, Size);
  if (Screen.contains(Tip)) return Corner;
  // At Pos.x() 1800 on a screen 1920 wide, a tip 200 wide would end at 2011, so it moves to 1800 +
  // 12 - 200 - 24 = 1588 and ends 12 pixels left of the position. Vertically the offsets cancel
  // out, and the flipped tip ends directly above the position.
  if (Tip.right() > Screen.right()) Corner.setX(Pos.x() + _OFFSET_X - Size.width() - _FLIP_X);
  if (Tip.bottom() > Screen.bottom()) {
    Corner.setY(Pos.y() + _OFFSET_Y - Size.height() - _OFFSET_Y);
  }
  return Corner;
}

// OnShowTimerTimeout sizes the window with this and paintEvent draws its bands with it, so both
// must pass the same values. At spacing 15, a one-line header, a two-line body and three rows take
// 22 + 36 + 48, plus 1: a height of 107.
TOOLTIP_LAYOUT TOOLTIP_Layout(const QFontMetrics& Metrics, int LineSpacing, const QString& Title,
                              const QString& Text, int NumRows, int KeyWidth, int ValueWidth) {
  TOOLTIP_LAYOUT Layout = {};
  TOOLTIP_SplitText(Title, Text, &Layout.Header, &Layout.Body);
  const QSize Header = _BlockSize(Metrics, LineSpacing, Layout.Header);
  const QSize Body = _BlockSize(Metrics, LineSpacing, Layout.Body);
  // One "W" is the gap between the columns; paintEvent repeats it when it places the values.
  const int RowsWidth = Metrics.horizontalAdvance(QLatin1Char('W')) + KeyWidth + ValueWidth;
  Layout.HeaderHeight = Layout.Header.isEmpty() ? 0 : Header.height() + _HEADER_EXTRA;
  Layout.BodyHeight = Layout.Body.isEmpty() ? 0 : Body.height() + _BODY_EXTRA;
  Layout.RowsHeight = (NumRows > 0 && RowsWidth > 0) ? NumRows * LineSpacing + _ROWS_EXTRA : 0;
  Layout.Width = qMax(qMax(Header.width(), Body.width()), RowsWidth) + _WIDTH_EXTRA;
  Layout.Height = Layout.HeaderHeight + Layout.BodyHeight + Layout.RowsHeight + 1;
  return Layout;
}

namespace {

// The values layer's symbol tool tips land in the shared tool tip.
void _ShowSymTip(const SYMTIP& Tip) {
  CToolTip* p = CToolTip::GetInstance();
  p->Clear();
  p->SetTitle(Tip.Title);
  p->SetItems(Tip.Keys, Tip.Values);
}

bool _SymTipFitsWidth(const QString& Text) {
  return CToolTip::GetInstance()->FitsOnScreen(QCursor::pos(), Text);
}

} // namespace

CToolTip* CToolTip::GetInstance() {
  // Never destroyed: it outlives every window that may still ask for it at exit.
  static CToolTip* pInstance = [] {
    CToolTip* p = new CToolTip();
    const SYMTIP_HOST Host = {_ShowSymTip, _SymTipFitsWidth};
    SYMTIP_SetHost(&Host);
    return p;
  }();
  return pInstance;
}

CToolTip::CToolTip()
    : QWidget(nullptr, Qt::ToolTip), RequestPending(false), RequestIsShow(false), Size(-1, -1),
      SuppressedUntil(0), KeyColumnWidth(0), ValueColumnWidth(0), LineSpacing(0) {
  setObjectName(QStringLiteral("ToolTip"));
  // Children by name, so tests find them; as members they are gone before the widget.
  ShowTimer.setParent(this);
  WatchdogTimer.setParent(this);
  ShowTimer.setObjectName(QStringLiteral("ShowTimer"));
  ShowTimer.setSingleShot(true);
  ShowTimer.setInterval(0);
  connect(&ShowTimer, &QTimer::timeout, this, &CToolTip::OnShowTimerTimeout);
  WatchdogTimer.setObjectName(QStringLiteral("WatchdogTimer"));
  WatchdogTimer.setInterval(_WATCHDOG_MS);
  connect(&WatchdogTimer, &QTimer::timeout, this, &CToolTip::OnWatchdogTimerTimeout);
  _UpdateMetrics();
}

CToolTip::~CToolTip() = default;

QSize CToolTip::sizeHint() const {
  return Size;
}

void CToolTip::Clear() {
  sTitle.clear();
  sText.clear();
  Keys.clear();
  Values.clear();
  Size = QSize(-1, -1);
  KeyColumnWidth = ValueColumnWidth = LineSpacing = 0;
  // A zero LastShownPos lets ShowAt accept the same spot again for new contents. The pending hide
  // replaces a waiting show, so a show timer already running hides the tip unless ShowAt follows.
  RequestPos = LastShownPos = QPoint(0, 0);
  RequestPending = true;
  RequestIsShow = false;
}

void CToolTip::SetText(const QString& Text) {
  sText = StrConv::WrapWords(Text).join(QLatin1Char('\n'));
}

void CToolTip::SetItems(const QStringList& KeyList, const QStringList& ValueList) {
  Keys = KeyList;
  Values = ValueList.mid(0, KeyList.size());
  while (Values.size() < Keys.size())
    Values.append(QString());
}

TOOLTIP_REQUEST CToolTip::GetRequest() const {
  if (!RequestPending) return TOOLTIP_REQUEST_NONE;
  return RequestIsShow ? TOOLTIP_REQUEST_SHOW : TOOLTIP_REQUEST_HIDE;
}

void CToolTip::ShowAt(const QPoint& Pos, int DelayMs) {
  const bool ShowPending = RequestPending && RequestIsShow;
  if (SYSVAR_GetInt(PREF_SHOW_TOOLTIPS) == 0) return;
  if (TOOLTIP_Now() < SuppressedUntil) return;
  if (QApplication::activePopupWidget() != nullptr) return;
  // The place is the same when neither axis moved more than 2 pixels: after (100, 100), a request
  // at (102, 99) is ignored and one at (103, 100) accepted.
  if (!LastShownPos.isNull()) {
    const QPoint d = Pos - LastShownPos;
    if (qMax(qAbs(d.x()), qAbs(d.y())) <= _SAME_PLACE) return;
  }
  RequestPending = true;
  RequestIsShow = true;
  RequestPos = Pos;
  // Not restarting the timer keeps a moving mouse from putting the tip off again and again. A
  // pending hide does not return here: the timer is restarted and the show takes its place.
  if (ShowPending) return; // the running timer takes the new position
  ShowTimer.setInterval(isVisible() ? _REFRESH_MS : DelayMs);
  ShowTimer.start();
  WatchdogTimer.start();
}

// Clear records the hide and the timer's slot carries it out. A ShowAt accepted before the event
// loop turns replaces it, so a visible tip stays up until its refresh when the mouse goes from one
// widget to the next.
void CToolTip::Hide() {
  if (RequestPending && !RequestIsShow) return;
  Clear();
  ShowTimer.setInterval(0);
  ShowTimer.start();
}

void CToolTip::Suppress(int Ms) {
  Hide();
  // With the clock at 10000 and Ms 500, ShowAt is refused up to 10499 and works again at 10500. A
  // later call replaces the deadline, even with an earlier one.
  SuppressedUntil = TOOLTIP_Now() + Ms;
}

bool CToolTip::FitsOnScreen(const QPoint& Pos, const QString& Text) const {
  const QFontMetrics Metrics(font());
  const int Available = _PrimaryScreenRect(true).width();
  // The text is measured as one line. With 1920 pixels available, Pos.x() 500 and an "x" 6 wide,
  // the room is 1420 - 144 = 1276 pixels, and a text of exactly 1276 does not fit.
  const int Room = qMax(Available - Pos.x(), Pos.x()) -
                   _MARGIN_CHARS * Metrics.horizontalAdvance(QLatin1Char('x'));
  return Metrics.horizontalAdvance(Text) < Room;
}

void CToolTip::_UpdateMetrics() {
  // Runs again before each show's layout, since the application font or the rows may have changed
  // and Clear has zeroed the spacing and widths that the layout reads.
  setFont(GetAppFont(FONT_APP));
  const QFontMetrics Metrics(font());
  LineSpacing = Metrics.lineSpacing();
  KeyColumnWidth = _WidestText(Metrics, Keys);
  ValueColumnWidth = _WidestText(Metrics, Values);
}

void CToolTip::OnShowTimerTimeout() {
  if (!RequestPending) return;
  if (RequestIsShow) {
    LastShownPos = RequestPos;
    _UpdateMetrics();
    const TOOLTIP_LAYOUT Layout =
        TOOLTIP_Layout(QFontMetrics(font()), LineSpacing, sTitle, sText, (int)Keys.size(),
                       KeyColumnWidth, ValueColumnWidth);
    Size = QSize(Layout.Width, Layout.Height);
    setFixedSize(Size);
    move(TOOLTIP_Place(RequestPos, Size, _PrimaryScreenRect(false)));
    if (isVisible()) {
      // A window already on screen needs update(), since new contents of the same size would not
      // cause a repaint by themselves.
      update();
    } else {
      show();
    }
  } else {
    hide();
    // Clear marks a hide as pending, so the resets below have to come after it; otherwise the next
    // Hide would return early without starting the timer.
    Clear();
    WatchdogTimer.stop();
  }
  RequestPending = false;
  RequestIsShow = false;
  RequestPos = QPoint(0, 0);
}

void CToolTip::OnWatchdogTimerTimeout() {
  // Null widgets count as not under the mouse, so having no active window or focus is fine. The
  // last condition leaves a hide already requested to its own timer.
  if (_IsUnderMouse(QApplication::activeWindow()) || _IsUnderMouse(QApplication::focusWidget()) ||
      _IsUnderMouse(GetMainWindowWidget()) || (RequestPending && !RequestIsShow)) {
    return;
  }
  Clear();
  ShowTimer.setInterval(0);
  ShowTimer.start();
}

void CToolTip::paintEvent(QPaintEvent*) {
  const QPalette Palette = QApplication::palette();
  const QColor Background = Palette.color(QPalette::ToolTipBase);
  QColor Text = Palette.color(QPalette::ToolTipText);
  // Lightness runs from 0 to 1: text at 0.45 on a background at 0.6 differs by only 0.15 and is
  // replaced.
  if (qAbs(Text.lightnessF() - Background.lightnessF()) < _MIN_LIGHTNESS_GAP) {
    Text = GetTextColor(true);
  }
  const QFontMetrics Metrics(font());
  const TOOLTIP_LAYOUT Layout = TOOLTIP_Layout(Metrics, LineSpacing, sTitle, sText,
                                               (int)Keys.size(), KeyColumnWidth, ValueColumnWidth);
  const int Flags = Qt::AlignLeft | Qt::AlignVCenter;
  QPainter Painter(this);
  Painter.fillRect(rect(), Background);
  Painter.setPen(Text);
  if (Layout.BodyHeight > 0) {
    const QRect Band(0, Layout.HeaderHeight, width(), Layout.BodyHeight);
    Painter.fillRect(Band, Background);
    Painter.drawText(Band.adjusted(_TEXT_LEFT, 0, 0, 0), Flags, Layout.Body);
  }
  if (Layout.HeaderHeight > 0) {
    const QRect Band(0, 0, width(), Layout.HeaderHeight);
    Painter.fillRect(Band, Background);
    if (!Keys.isEmpty()) {
      // The separator appears only when there are rows, in the last pixel row of the header band.
      // The pen is then set back, as the header text and the rows are drawn with it.
      Painter.setPen(AdjustColor(Text, _SEPARATOR_ADJUST));
      Painter.drawLine(0, Band.bottom(), width() - 1, Band.bottom());
      Painter.setPen(Text);
    }
    Painter.drawText(Band.adjusted(_TEXT_LEFT, 0, 0, 0), Flags, Layout.Header);
  }
  const int RowsTop = Layout.HeaderHeight + Layout.BodyHeight;
  const int ValueLeft = _TEXT_LEFT + KeyColumnWidth + Metrics.horizontalAdvance(QLatin1Char('W'));
  for (int i = 0; i < (int)Keys.size() && Layout.RowsHeight > 0; ++i) {
    const int Top = RowsTop + i * LineSpacing;
    Painter.drawText(QRect(_TEXT_LEFT, Top, width() - _TEXT_LEFT, LineSpacing), Flags, Keys[i]);
    // Keys and Values are public and can be assigned without the padding of SetItems, so the index
    // is checked.
    Painter.drawText(QRect(ValueLeft, Top, qMax(0, width() - ValueLeft), LineSpacing), Flags,
                     i < Values.size() ? Values[i] : QString());
  }
}
