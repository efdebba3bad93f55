/*
 * Holds file-scope registration slots: a handler per pane, one show-time function, one clock
 * function and a map of sample tables keyed by painter name. Setters replace whatever was
 * registered before and unset slots are tolerated, so the parts can register and clear themselves
 * in any order.
 */
#include "gui/windows/timeline/plotpane.h"

#include <chrono>

#include <QDateTime>
#include <QHash>

#include "gui/windows/timeline/CPlotInputHandler.h"

namespace {

CPlotInputHandler* s_apHandler[PLOTPANE_NUM] = {};
PLOTPANE_SHOW_TIME_FUNC* s_pfShowTime = nullptr;
QHash<QString, CPlotSampleTable*> s_Tables;
PLOTPANE_CLOCK_FUNC* s_pfClock = nullptr;

} // namespace

void PLOTPANE_SetClock(PLOTPANE_CLOCK_FUNC* pfClock) {
  s_pfClock = pfClock;
}

qint64 PLOTPANE_GetTimeMs() {
  return s_pfClock ? s_pfClock()
                   : std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
}

void PLOTPANE_SetHandler(int Pane, CPlotInputHandler* pHandler) {
  if (Pane >= 0 && Pane < PLOTPANE_NUM) s_apHandler[Pane] = pHandler;
}

CPlotInputHandler* PLOTPANE_GetHandler(int Pane) {
  return Pane >= 0 && Pane < PLOTPANE_NUM ? s_apHandler[Pane] : nullptr;
}

void PLOTPANE_SetShowTimeFunc(PLOTPANE_SHOW_TIME_FUNC* pfShowTime) {
  s_pfShowTime = pfShowTime;
}

void PLOTPANE_GoToTime(I64 Time) {
  // All cursors are moved before the show-time function is called; panes without a handler are
  // skipped.
  for (CPlotInputHandler* p : s_apHandler) {
    if (p) p->MoveCursorToAndRepaint(Time);
  }
  if (s_pfShowTime) s_pfShowTime(Time);
}

void PLOTPANE_SetSampleTable(const QString& PainterName, CPlotSampleTable* pTable) {
  if (pTable) {
    s_Tables.insert(PainterName, pTable);
  } else {
    s_Tables.remove(PainterName);
  }
}

CPlotSampleTable* PLOTPANE_GetSampleTable(const QString& PainterName) {
  return s_Tables.value(PainterName, nullptr);
}
