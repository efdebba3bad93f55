// Internals of the model-view window that white-box tests reach: its timers and the question
// whether a step job is queued.
#pragma once

#include "gui/framework/CModelViewWindow.h"
#include "gui/framework/CTimer.h"

// Whether a step job of any kind is queued; tests answer it instead of the device's queue.
typedef bool MODELVIEW_STEP_QUEUED_FUNC();
// Null restores the device's queue.
void MODELVIEW_SetStepQueuedFunc(MODELVIEW_STEP_QUEUED_FUNC* pfFunc);

struct MODELVIEW_PEEK {
  static CTimer* UpdateTimer(CModelViewWindow* p) { return p->_pUpdateTimer; }
  static CTimer* WatchdogTimer(CModelViewWindow* p) { return p->_pWatchdogTimer; }
  static int LastInputKind(CModelViewWindow* p) { return p->_LastInputKind; }
  static int Indentation(CModelViewWindow* p) { return p->_Indentation; }
};
