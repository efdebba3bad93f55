// The rich tool tip's contents.
#include "gui/framework/CToolTip.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

namespace {
enum { MARGIN_CHARS = 24 }; // widths of "x" kept free
}

CToolTip* CToolTip::GetInstance() {
  static CToolTip Instance;
  return &Instance;
}

void CToolTip::Clear() {
  sTitle.clear();
  sText.clear();
  Keys.clear();
  Values.clear();
}

void CToolTip::SetItems(const QStringList& KeyList, const QStringList& ValueList) {
  Keys = KeyList;
  Values = ValueList;
}

bool CToolTip::FitsWidth(const QPoint& Pos, const QString& Text) const {
  const QFontMetrics Metrics(Font);
  QScreen* pScreen = QGuiApplication::screenAt(Pos);
  if (pScreen == nullptr) pScreen = QGuiApplication::primaryScreen();
  const int Right = pScreen ? pScreen->geometry().right() - Pos.x() : 0;
  const int Room =
      qMax(Right, Pos.x()) - MARGIN_CHARS * Metrics.horizontalAdvance(QLatin1Char('x'));
  return Metrics.horizontalAdvance(Text) < Room;
}
