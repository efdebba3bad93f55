// The main window's tool bars and their lines in the per-user file.
#include "gui/framework/CToolBar.h"

#include <QCloseEvent>
#include <QMainWindow>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>
#include <QToolButton>
#include <algorithm>
#include <iterator>

#include "core/qutil.h"
#include "core/strconv.h"
#include "gui/framework/CIconCacheStyle.h"
#include "gui/framework/CUserFile.h"
#include "gui/framework/sharedstyle.h"
#include "gui/widgets/winhelpers.h"
#include "script/action.h"
#include "script/action_table.h"

namespace {

// The look of one kind, over a private instance of the application's style.
template <TOOLBAR_LOOK LOOK> class CToolBarLook : public CIconCacheStyle {
public:
  // QProxyStyle takes ownership of the base style it is given, so each look wraps a fresh instance
  // and leaves the one QApplication owns alone.
  CToolBarLook() : CIconCacheStyle(NewApplicationStyle()) {}

  int pixelMetric(PixelMetric Metric, const QStyleOption* pOption,
                  const QWidget* pWidget) const override {
    if (qobject_cast<const QToolBar*>(pWidget) != nullptr) {
      if (Metric == PM_ToolBarFrameWidth) return 0;
      if (LOOK == TOOLBAR_LOOK_SPACED && Metric == PM_ToolBarItemSpacing) return 5;
      if (LOOK == TOOLBAR_LOOK_SPACED && Metric == PM_ToolBarItemMargin) return 0;
    }
    return QProxyStyle::pixelMetric(Metric, pOption, pWidget);
  }

  void drawPrimitive(PrimitiveElement Element, const QStyleOption* pOption, QPainter* pPainter,
                     const QWidget* pWidget) const override {
    if (Element == PE_FrameStatusBarItem) return;
    QProxyStyle::drawPrimitive(Element, pOption, pPainter, pWidget);
  }

  void drawControl(ControlElement Element, const QStyleOption* pOption, QPainter* pPainter,
                   const QWidget* pWidget) const override {
    if (Element != CE_ToolBar || qobject_cast<const QToolBar*>(pWidget) == nullptr) {
      QProxyStyle::drawControl(Element, pOption, pPainter, pWidget);
      return;
    }
    const QRect& r = pOption->rect;
    // The fill comes first because the one-pixel lines are painted over it. bottom() is top +
    // height - 1, so a bar 30 pixels high at top 0 gets its dark line in row 29.
    pPainter->fillRect(r, pOption->palette.window());
    if (LOOK == TOOLBAR_LOOK_PLAIN) return;
    pPainter->fillRect(QRect(r.left(), r.top(), r.width(), 1), pOption->palette.light());
    pPainter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), pOption->palette.dark());
  }

  // A menu button's arrow is left out: its icon draws one.
  void drawComplexControl(ComplexControl Control, const QStyleOptionComplex* pOption,
                          QPainter* pPainter, const QWidget* pWidget) const override {
    const auto* pButton = qstyleoption_cast<const QStyleOptionToolButton*>(pOption);
    if (Control == CC_ToolButton && pButton != nullptr &&
        (pButton->features & QStyleOptionToolButton::MenuButtonPopup) == 0) {
      // The option is const and belongs to the caller, so HasMenu is cleared in a copy. Buttons
      // with a separate menu part (MenuButtonPopup) skip this branch and keep their arrow.
      QStyleOptionToolButton Option(*pButton);
      Option.features &= ~QStyleOptionToolButton::HasMenu;
      QProxyStyle::drawComplexControl(Control, &Option, pPainter, pWidget);
      return;
    }
    QProxyStyle::drawComplexControl(Control, pOption, pPainter, pWidget);
  }
};

// The property that marks a widget given a look.
const char _sHasLook[] = "_tavio_toolBarLook";

// The command the close button runs.
enum : int { ACTION_ID_TOOLBAR_CLOSE = ACTION_ID("Toolbar.Close") };

const char* const _apSettingName[TOOLBAR_NUM_SETTINGS] = {"OpenToolbar", "Floating", "x", "y"};

QMainWindow* _Main(QMainWindow* pMain) {
  return pMain != nullptr ? pMain : qobject_cast<QMainWindow*>(GetMainWindowWidget());
}

// The visible docked main tool bars (a floating bar's position is on the screen, not in the
// rows).
QList<CToolBar*> _VisibleBars(QMainWindow* pMain) {
  // isVisible is also false while the main window itself is hidden; the list is then empty and the
  // row and column lookups built on it return -1.
  QList<CToolBar*> Bars;
  for (CToolBar* pBar : GetMainToolBars(pMain))
    if (pBar->isVisible() && !pBar->isFloating()) Bars << pBar;
  return Bars;
}

QList<int> _Sorted(QList<int> Edges) {
  std::sort(Edges.begin(), Edges.end());
  return Edges;
}

// Configured values are ints, so a title is stored and compared as its hash. Quotes are removed
// first, so that the quoted title of a line and the bare window title give the same number.
I32 _HashTitle(const QString& Title) {
  return (I32)Util::HashStr(StrConv::RemoveQuotes(Title));
}

} // namespace

CToolBar::CToolBar(QWidget* pParent) : QToolBar(pParent) {}

void CToolBar::closeEvent(QCloseEvent* pEvent) {
  // An accepted close event would make Qt hide the bar itself; ignoring it leaves that to the
  // command, which is told the bar by its title.
  pEvent->ignore();
  ACTION_Execute(ACTION_ID_TOOLBAR_CLOSE, windowTitle());
}

int CToolBar::GetConfiguredValue(int Id) const {
  return Id >= 0 && Id < TOOLBAR_NUM_SETTINGS ? _aValue[Id] : 0;
}

void CToolBar::ResetUserConfig() {
  // Floating becomes 0, which is neither code that ParseToolBarSetting stores for it (4 or 22), so
  // a line without that item stays distinguishable from Floating=0.
  std::fill(std::begin(_aValue), std::end(_aValue), 0);
}

bool CToolBar::ParseUserConfigLine(QString Line) {
  StripLineComment(Line);
  QStringList Items = Line.split(QLatin1Char(','));
  for (QString& Item : Items)
    Item = Item.trimmed();
  // The first item decides whose line this is before anything is reset, so another bar's line
  // leaves the values untouched. split gives one item even for an empty line, which keeps Items[0]
  // valid.
  int Id = -1, Value = 0;
  if (!ParseToolBarSetting(Items[0], Id, Value) || Id != TOOLBAR_SETTING_OPEN_TOOLBAR ||
      Value != _HashTitle(windowTitle()))
    return false;
  ResetUserConfig();
  // The first item is read again here to store the title hash. Items with no known key are
  // skipped, and of two items with the same key the later one wins.
  for (const QString& Item : Items)
    if (ParseToolBarSetting(Item, Id, Value)) _aValue[Id] = Value;
  return true;
}

//
// Lines
//

void GetToolBarConfigStr(QToolBar* pBar, QString& Line) {
  QMainWindow* pMain = qobject_cast<QMainWindow*>(pBar->parentWidget());
  const bool Floating = pBar->isFloating();
  // The title's slot is an unused 0, as its text comes from the bar. With bars docked at x 0, 120
  // and 300 in one row, the bar at 120 gets column 1. A docked bar that is not visible gets -1,
  // which reads back as 0.
  const int aValue[TOOLBAR_NUM_SETTINGS] = {
      0,
      Floating ? DOCK_AREA_FLOATING : DOCK_AREA_TOP,
      Floating ? pBar->x() : GetToolBarColumnIndex(pBar->x(), pBar->y(), pMain),
      Floating ? pBar->y() : GetToolBarRowIndex(pBar->y(), pMain),
  };
  Line.clear();
  for (int Id = 0; Id < TOOLBAR_NUM_SETTINGS; ++Id) {
    if (Id > 0) Line += ", ";
    Line += GetToolBarSettingName(Id) + "=" + GetToolBarSettingValueStr(pBar, Id, aValue[Id]);
  }
}

void SetToolBarLook(QWidget* pWidget, TOOLBAR_LOOK Look) {
  // The mark is set first because setStyle sends a StyleChange event at once, and a handler asking
  // HasToolBarLook then already sees it. setStyle takes no ownership, so the shared style has to
  // outlive the widget.
  pWidget->setProperty(_sHasLook, true);
  switch (Look) {
  case TOOLBAR_LOOK_LINED:
    pWidget->setStyle(GetSharedStyle<CToolBarLook<TOOLBAR_LOOK_LINED>>());
    break;
  case TOOLBAR_LOOK_PLAIN:
    pWidget->setStyle(GetSharedStyle<CToolBarLook<TOOLBAR_LOOK_PLAIN>>());
    break;
  case TOOLBAR_LOOK_SPACED:
    pWidget->setStyle(GetSharedStyle<CToolBarLook<TOOLBAR_LOOK_SPACED>>());
    break;
  }
}

bool HasToolBarLook(const QWidget* pWidget) {
  return pWidget->property(_sHasLook).toBool();
}

QString GetToolBarTitle(QWidget* pBar) {
  return pBar->windowTitle();
}

QList<CToolBar*> GetMainToolBars(QMainWindow* pMain) {
  pMain = _Main(pMain);
  return pMain != nullptr ? pMain->findChildren<CToolBar*>() : QList<CToolBar*>();
}

QList<int> GetToolBarRowPositions(QMainWindow* pMain) {
  // Bars in one row share a top edge, which is listed once: tops 0, 0 and 28 give {0, 28}, and a
  // bar at 28 is in row 1.
  QList<int> Rows;
  for (CToolBar* pBar : _VisibleBars(pMain))
    if (!Rows.contains(pBar->y())) Rows << pBar->y();
  return _Sorted(Rows);
}

int GetToolBarRowIndex(int y, QMainWindow* pMain) {
  return (int)GetToolBarRowPositions(pMain).indexOf(y);
}

QList<int> GetToolBarColumnPositions(int y, QMainWindow* pMain) {
  QList<int> Columns;
  for (CToolBar* pBar : _VisibleBars(pMain))
    if (pBar->y() == y && !Columns.contains(pBar->x())) Columns << pBar->x();
  return _Sorted(Columns);
}

int GetToolBarColumnIndex(int x, int y, QMainWindow* pMain) {
  return (int)GetToolBarColumnPositions(y, pMain).indexOf(x);
}

QString GetToolBarSettingName(int Id) {
  return Id >= 0 && Id < TOOLBAR_NUM_SETTINGS ? QString(_apSettingName[Id]) : QString();
}

QString GetToolBarSettingValueStr(QToolBar* pBar, int Id, int Value) {
  switch (Id) {
  case TOOLBAR_SETTING_OPEN_TOOLBAR:
    return StrConv::AddQuotes(GetToolBarTitle(pBar));
  case TOOLBAR_SETTING_FLOATING:
    return Value == DOCK_AREA_FLOATING ? "1" : "0";
  case TOOLBAR_SETTING_X:
  case TOOLBAR_SETTING_Y:
    return QString::number(Value);
  default:
    return QString();
  }
}

bool ParseToolBarSetting(const QString& Item, int& Id, int& Value) {
  // Id stays -1 after a failed match, while Value is left as it was. The loop ends at the first
  // name that matches.
  Id = -1;
  for (int i = 0; i < TOOLBAR_NUM_SETTINGS && Id < 0; ++i)
    if (Item.startsWith(QLatin1String(_apSettingName[i]))) Id = i;
  if (Id < 0) return false;
  const int Eq = (int)Item.indexOf(QLatin1Char('='));
  // An item without "=" counts as empty text, which fails the number conversion and so gives top
  // for Floating and 0 for x or y.
  const QString Text = StrConv::RemoveQuotes(Eq < 0 ? QString() : Item.mid(Eq + 1).trimmed());
  bool Ok = false;
  const int Number = Text.toInt(&Ok);
  switch (Id) {
  case TOOLBAR_SETTING_OPEN_TOOLBAR:
    Value = _HashTitle(Text);
    break;
  case TOOLBAR_SETTING_FLOATING:
    Value = Ok && Number != 0 ? DOCK_AREA_FLOATING : DOCK_AREA_TOP;
    break;
  default:
    Value = Ok && Number > 0 ? Number : 0;
    break;
  }
  return true;
}
