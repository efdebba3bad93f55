// Internals of the model-view window that white-box tests reach: its timers and the question
// whether a step job is queued.
#pragma once

#include "gui/framework/CModelViewWindow.h"
#include "gui/framework/CTimer.h"

// A CSV field of the export: a number bare, any other text in double quotes with inner quotes
// doubled.
QString MODELVIEW_CsvField(const QString& Text);

// Whether a step job of any kind is queued; tests answer it instead of the device's queue.
typedef bool MODELVIEW_STEP_QUEUED_FUNC();
// Null restores the device's queue.
void MODELVIEW_SetStepQueuedFunc(MODELVIEW_STEP_QUEUED_FUNC* pfFunc);

// The millisecond clock that spaces the update passes; null restores the system's.
typedef I64 MODELVIEW_CLOCK_FUNC();
void MODELVIEW_SetClock(MODELVIEW_CLOCK_FUNC* pfClock);

struct MODELVIEW_PEEK {
  static CTimer* UpdateTimer(CModelViewWindow* p) { return p->_pUpdateTimer; }
  static CTimer* WatchdogTimer(CModelViewWindow* p) { return p->_pWatchdogTimer; }
  static int LastInputKind(CModelViewWindow* p) { return p->_LastInputKind; }
  static int Indentation(CModelViewWindow* p) { return p->_Indentation; }
  static QPoint PressPos(CModelViewWindow* p) { return p->_PressPos; }
  static void SetPressPos(CModelViewWindow* p, QPoint Pos) { p->_PressPos = Pos; }
  static int HeaderTextWidth(CModelViewWindow* p, int Col);
};
