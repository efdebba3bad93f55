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

struct ARGS_WISH {
  const CWindow* pWindow;
  QVariantList Args;
};

// What is asked of one action.
struct ENTRY {
  bool HasDefault = false; // the main window gave a default
  bool Default = false;
  QVector<WISH> aWish;          // one per window, the last stated last
  QVector<ARGS_WISH> aArgsWish; // the same for the arguments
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

// The wish of the window with the focus, null none.
template <typename W> const W* _FocusWish(const QVector<W>& aWish) {
  const CWindow* pFocus = _State().pFocus.data();
  for (const W& w : aWish) {
    if (w.pWindow == pFocus) return &w;
  }
  return nullptr;
}

// Removes a window's wishes.
template <typename W> void _Drop(QVector<W>& aWish, const CWindow* pWindow) {
  for (int i = aWish.size() - 1; i >= 0; i--) {
    if (aWish[i].pWindow == pWindow) aWish.remove(i);
  }
}

// Puts a window's wish last, in place of one it stated before.
template <typename W> void _Restate(QVector<W>& aWish, const W& Wish) {
  _Drop(aWish, Wish.pWindow);
  aWish.append(Wish);
}

void _ApplyArgs(int Id, const ENTRY& e) {
  const ARGS_WISH* pChosen = _FocusWish(e.aArgsWish);
  if (pChosen == nullptr && !e.HasDefault && !e.aArgsWish.isEmpty()) pChosen = &e.aArgsWish.back();
  if (pChosen == nullptr) return;
  const QVariantList& a = pChosen->Args;
  if (a.isEmpty()) return ACTION_ClearArgsAndResult(Id);
  ACTION_SetArgVariants(Id, a.value(0), a.value(1), a.value(2), a.value(3), a.value(4), a.value(5),
                        a.value(6), a.value(7));
}

void _Apply(int Id, const ENTRY& e) {
  const WISH* pChosen = _FocusWish(e.aWish);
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
    _Drop(e.aWish, pWindow);
    _Drop(e.aArgsWish, pWindow);
  }
}

void _ApplyAll() {
  const STATE& s = _State();
  for (auto It = s.mEntry.cbegin(); It != s.mEntry.cend(); ++It) {
    _Apply(It.key(), It.value());
    _ApplyArgs(It.key(), It.value());
  }
}

// Starts dropping pWindow's wishes when it is destroyed.
void _Watch(CWindow* pWindow) {
  STATE& s = _State();
  if (s.Watched.contains(pWindow)) return;
  s.Watched.insert(pWindow);
  QObject::connect(pWindow, &QObject::destroyed, [pWindow] { _DropWishesOf(pWindow); });
}

} // namespace

void SHAREDACT_SetVisible(CWindow* pWindow, int Id, bool Visible) {
  if (pWindow == nullptr || Id < 0) return;
  _Watch(pWindow);
  ENTRY& e = _State().mEntry[Id];
  _Restate(e.aWish, WISH{pWindow, Visible});
  _Apply(Id, e);
}

void SHAREDACT_SetArgs(CWindow* pWindow, int Id, const QVariantList& Args) {
  if (pWindow == nullptr || Id < 0) return;
  _Watch(pWindow);
  ENTRY& e = _State().mEntry[Id];
  _Restate(e.aArgsWish, ARGS_WISH{pWindow, Args});
  _ApplyArgs(Id, e);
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
