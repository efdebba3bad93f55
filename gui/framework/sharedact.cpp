#include "gui/framework/sharedact.h"

#include <QAction>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QVector>

#include "gui/framework/CWindow.h"
#include "script/action.h"

namespace {

struct WISH {
  const CWindow* pWindow;
  bool Visible;
};

// What is asked of one action.
struct ENTRY {
  bool HasDefault = false; // the main window gave a default
  bool Default = false;
  QVector<WISH> aWish; // one per window, the last stated last
};

struct STATE {
  QHash<int, ENTRY> mEntry;     // by command id
  QSet<const CWindow*> Watched; // windows whose destruction drops their wishes
  QPointer<CWindow> pFocus;     // the window with the focus, if any
};

// Never freed: windows destroyed during the program's exit still drop their wishes here.
STATE& _State() {
  static STATE* s_pState = new STATE;
  return *s_pState;
}

void _Apply(int Id, const ENTRY& e) {
  const CWindow* pFocus = _State().pFocus.data();
  const WISH* pChosen = nullptr;
  for (const WISH& w : e.aWish) {
    if (w.pWindow == pFocus) pChosen = &w;
  }
  bool Visible;
  if (pChosen != nullptr)
    Visible = pChosen->Visible;
  else if (e.HasDefault)
    Visible = e.Default;
  else if (!e.aWish.isEmpty())
    Visible = e.aWish.back().Visible;
  else
    return;
  QAction* pAction = ACTION_GetQAction(Id);
  if (pAction != nullptr && pAction->isVisible() != Visible) pAction->setVisible(Visible);
}

void _DropWishesOf(const CWindow* pWindow) {
  STATE& s = _State();
  s.Watched.remove(pWindow);
  for (ENTRY& e : s.mEntry) {
    for (int i = e.aWish.size() - 1; i >= 0; i--) {
      if (e.aWish[i].pWindow == pWindow) e.aWish.remove(i);
    }
  }
}

void _ApplyAll() {
  const STATE& s = _State();
  for (auto It = s.mEntry.cbegin(); It != s.mEntry.cend(); ++It)
    _Apply(It.key(), It.value());
}

} // namespace

void SHAREDACT_SetVisible(CWindow* pWindow, int Id, bool Visible) {
  if (pWindow == nullptr || Id < 0) return;
  STATE& s = _State();
  if (!s.Watched.contains(pWindow)) {
    s.Watched.insert(pWindow);
    QObject::connect(pWindow, &QObject::destroyed, [pWindow] { _DropWishesOf(pWindow); });
  }
  ENTRY& e = s.mEntry[Id];
  for (int i = 0; i < e.aWish.size(); i++) {
    if (e.aWish[i].pWindow == pWindow) {
      e.aWish.remove(i);
      break;
    }
  }
  e.aWish.append({pWindow, Visible});
  _Apply(Id, e);
}

void SHAREDACT_SetDefaultVisible(int Id, bool Visible) {
  if (Id < 0) return;
  ENTRY& e = _State().mEntry[Id];
  e.HasDefault = true;
  e.Default = Visible;
  _Apply(Id, e);
}

void SHAREDACT_OnFocusChanged(CWindow* pWindow, bool Gained, bool LostToWindow) {
  STATE& s = _State();
  if (Gained) {
    s.pFocus = pWindow;
  } else if (s.pFocus == pWindow) {
    s.pFocus = nullptr;
    // The window that gains it decides then, with no state in between.
    if (LostToWindow) return;
  } else {
    return;
  }
  _ApplyAll();
}
