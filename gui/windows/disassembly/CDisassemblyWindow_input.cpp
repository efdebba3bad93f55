// The disassembly window's input: mouse, wheel and keys on the canvas, presses on the side bar,
// the hover tool tips and the two context menus.
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cstring>

#include "core/strconv.h"
#include "core/coreif.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "gui/framework/CTimer.h"
#include "gui/framework/CToolTip.h"
#include "gui/widgets/CPopupMenu.h"
#include "gui/windows/disassembly/CDisassemblyWindow.h"
#include "gui/windows/source/CSideBar.h"
#include "gui/windows/source/CSourceWindow.h"
#include "script/action.h"
#include "script/action_table.h"
#include "symbols/code.h"

namespace {

// Command ids of the entries and commands other windows own.
enum : int {
  DASM_CMD_EDIT_COPY = ACTION_ID("Edit.Copy"),
  DASM_CMD_SHOW_DATA = ACTION_ID("Show.Data"),
  DASM_CMD_SHOW_SOURCE = ACTION_ID("Show.Source"),
  DASM_CMD_SHOW_DEFINITION = ACTION_ID("Show.Definition"),
  DASM_CMD_SHOW_DECLARATION = ACTION_ID("Show.Declaration"),
  DASM_CMD_WATCH_QUICK = ACTION_ID("Watch.Quick"),
  // A press on the side bar picks one of these four; the menus take their breakpoint entries from
  // s_aBPIds instead.
  DASM_CMD_BP_SET = ACTION_ID("actionBPSet"),
  DASM_CMD_BP_CLEAR = ACTION_ID("actionBPClear"),
  DASM_CMD_BP_ENABLE = ACTION_ID("actionBPEnable"),
  DASM_CMD_BP_DISABLE = ACTION_ID("actionBPDisable"),
};
// The breakpoint and tracepoint entries of both menus: clear, clear start, clear stop, set,
// edit, set start, set stop.
const int s_aBPIds[] = {ACTION_ID("actionBPClear"),       ACTION_ID("actionBPClearStartTP"),
                        ACTION_ID("actionBPClearStopTP"), ACTION_ID("actionBPSet"),
                        ACTION_ID("actionBPEditDialog"),  ACTION_ID("actionBPSetStartTP"),
                        ACTION_ID("actionBPSetStopTP")};

// The comment column of the instruction text (AlignComment's).
const int COMMENT_COLUMN = 45;
// Pixels around the selection in which the hover offers the selected text.
const int SELECTION_MARGIN = 8;
// The hover tool tip's delay.
const int HOVER_DELAY_MS = 450;

// An id for which ACTION_GetQAction returns null is left out, so a menu can lack that entry
// without an error.
void _AddId(QMenu* pMenu, int Id) {
  if (QAction* pAction = ACTION_GetQAction(Id)) pMenu->addAction(pAction);
}

void _Separator(QMenu* pMenu) {
  CWindow::AddMenuSeparator(pMenu, QString());
}

// "0x" and the fewest hexadecimal digits.
QString _ShortAddrText(U64 Addr) {
  // Only the digits are put in upper case, the prefix is added apart: 0x8001a4 becomes "0x8001A4".
  return QStringLiteral("0x") + QString::number(Addr, 16).toUpper();
}

// Shared by every disassembly window, and all null until SetBPHooks runs, so each pointer is
// tested before it is called.
SRCWIN_BP_HOOKS g_BPHooks = {}; // the breakpoint window's answers

} // namespace

// The structure is copied, so the caller's need not outlive the call. Null puts the empty hooks
// back, after which the two queries below give their defaults.
void CDisassemblyWindow::SetBPHooks(const SRCWIN_BP_HOOKS* pHooks) {
  g_BPHooks = pHooks != nullptr ? *pHooks : SRCWIN_BP_HOOKS{};
}

// pDerived must not be null. It is set to false first, so the caller has a defined value even when
// no hook is installed.
I32 CDisassemblyWindow::_GetAddrBPState(U64 Addr, bool* pDerived) {
  *pDerived = false;
  return g_BPHooks.pfGetAddrBPState ? g_BPHooks.pfGetAddrBPState(Addr, pDerived) : BP_STATE_OFF;
}

TP CDisassemblyWindow::_GetTPByAddr(U64 Addr) {
  // Without a hook the answer is a zeroed tracepoint whose address is ~0, the value this window
  // uses for "no address", so it can't be taken for one at address 0.
  if (g_BPHooks.pfGetTPByAddr) return g_BPHooks.pfGetTPByAddr(Addr);
  TP t;
  memset(&t, 0, sizeof(t));
  t.Addr = ~0ULL;
  return t;
}

// Returns 0 while there is no canvas. Callers that divide by this or by _CharWidth must test for 0
// first.
int CDisassemblyWindow::_LineHeight() const {
  return m_pCanvas ? std::max(QFontMetrics(m_pCanvas->font()).height(), 0) : 0;
}

// The width of '0' stands for every character: columns are turned into pixels by multiplying,
// which fits the text only with a fixed-pitch font.
int CDisassemblyWindow::_CharWidth() const {
  return m_pCanvas ? std::max(QFontMetrics(m_pCanvas->font()).horizontalAdvance('0'), 0) : 0;
}

//
// The event filter
//

bool CDisassemblyWindow::eventFilter(QObject* pWatched, QEvent* pEvent) {
  // Only the canvas's events are handled here. Mouse presses, moves and releases go on to the base
  // class afterwards, while keys, the wheel and the context menu end here.
  if (pWatched != m_pCanvas) return CWindow::eventFilter(pWatched, pEvent);
  switch (pEvent->type()) {
  case QEvent::MouseButtonPress: {
    auto* e = static_cast<QMouseEvent*>(pEvent);
    // Stored before the call below, because OnEditorClicked gets only the position and the button
    // and reads Shift and Alt from this field.
    m_InputMods = e->modifiers();
    m_pCanvas->setFocus();
    OnEditorClicked(e->position().toPoint(), (int)e->button());
    break;
  }
  case QEvent::MouseButtonDblClick: {
    auto* e = static_cast<QMouseEvent*>(pEvent);
    OnEditorDoubleClicked(e->position().toPoint(), (int)e->button());
    break;
  }
  case QEvent::MouseMove: {
    auto* e = static_cast<QMouseEvent*>(pEvent);
    OnEditorMouseMoved(e->position().toPoint(), e->buttons());
    break;
  }
  case QEvent::MouseButtonRelease:
    UpdateActions();
    break;
  case QEvent::KeyPress:
    // The result decides the key's fate: true stops it here, false lets Qt deliver it to the
    // canvas.
    return OnKeyPressed(static_cast<QKeyEvent*>(pEvent));
  case QEvent::ShortcutOverride: {
    // Plain A is the canvas's (taken without action), never a shortcut's.
    auto* e = static_cast<QKeyEvent*>(pEvent);
    // Accepting the override makes Qt send the key as an ordinary KeyPress, which OnKeyPressed
    // then swallows. Ctrl+A fails this test and stays open to shortcuts.
    if (e->key() == Qt::Key_A && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      e->accept();
      return true;
    }
    break;
  }
  case QEvent::Wheel:
    OnMouseWheelScrolled(static_cast<QWheelEvent*>(pEvent));
    return true;
  case QEvent::ContextMenu: {
    auto* e = static_cast<QContextMenuEvent*>(pEvent);
    // GetContextMenuPos answers in this window's coordinates, OnContextMenuRequested expects the
    // canvas's, hence the mapping.
    OnContextMenuRequested(m_pCanvas->mapFrom(this, GetContextMenuPos(e)));
    e->accept();
    return true;
  }
  default:
    break;
  }
  return CWindow::eventFilter(pWatched, pEvent);
}

//
// Mouse
//

void CDisassemblyWindow::OnEditorClicked(QPoint Pos, int Button) {
  // A right or middle press keeps an existing selection, so that the context menu can still act on
  // it. Without a selection it moves the cursor like a left press.
  if (Button != Qt::LeftButton && HasSelection()) return;
  if (_LineHeight() == 0 || _CharWidth() == 0) return;
  const bool Shift = (m_InputMods & Qt::ShiftModifier) != 0;
  SetCursor(GetPosAtPoint(Pos), Shift, false);
  // Alt at the press chooses column selection and a plain press ends it. A Shift press extends
  // what is there, so it keeps the mode.
  if (!Shift) m_ColumnSelection = (m_InputMods & Qt::AltModifier) != 0;
}

void CDisassemblyWindow::OnEditorDoubleClicked(QPoint Pos, int Button) {
  if (Button != Qt::LeftButton) return;
  // The press before it placed the cursor already, unless it was synthesised away.
  if (GetPosAtPoint(Pos).y() != m_Cursor.y()) SetCursor(GetPosAtPoint(Pos), false, false);
  const int Line = m_Cursor.y();
  // The cursor's line is -1 while there is no cursor, so the range is checked before the line is
  // indexed.
  if (Line < 0 || Line >= GetLineCount()) return;
  const DASM_LINE& l = m_Block.Lines[Line];
  if (IsTextLine(Line)) {
    if (l.Loc.IsValid() && l.Loc.Line != 0)
      ACTION_Execute(DASM_CMD_SHOW_SOURCE, l.Loc.ToNumString());
  } else if (l.Addr != ~0ULL) {
    ACTION_Execute(DASM_CMD_SHOW_SOURCE, _ShortAddrText(l.Addr));
  }
}

void CDisassemblyWindow::OnEditorMouseMoved(QPoint Pos, Qt::MouseButtons Buttons) {
  _ShowHoverToolTip(Pos, Buttons);
  // A drag passes true where a press passes the Shift state, so it extends the selection just as
  // Shift and a click do.
  if (Buttons & Qt::LeftButton) SetCursor(GetPosAtPoint(Pos), true, false);
}

// The value tool tip of what lies under the mouse: the selected text near the selection, else
// the word of the ';' comment or of the operands; nothing over the mnemonic.
void CDisassemblyWindow::_ShowHoverToolTip(QPoint Pos, Qt::MouseButtons Buttons) {
  CToolTip* pTip = CToolTip::GetInstance();
  const int h = _LineHeight(), w = _CharWidth();
  if (h == 0 || w == 0) return;
  const int Line = m_TopLine + std::max(Pos.y(), 0) / h;
  const U64 Addr = GetLineAddr(Line);
  bool Shown = false;
  // From here on x counts from the start of the text, not from the canvas's left edge; the
  // vertical position stays relative to the view.
  Pos.rx() += _HScroll();
  if (Addr != ~0ULL && !IsTextLine(Line)) {
    const bool Enc = SYSVAR_GetInt(PREF_SHOW_ENCODINGS_ASM) != 0;
    const int TextCol = GetInstTextColumn(Enc);
    // One blank column separates the text from what precedes it. With w = 8 and TextCol = 20, x =
    // 300 gives (300 - 160 - 8) / 8 = column 16.
    const int Col = (Pos.x() - TextCol * w - w) / w;
    const QString Text = AlignComment(CODE_GetInstText(Addr));
    // The pixel test is needed beside the column test because the division truncates towards zero:
    // 3 pixels left of the text also gives column 0.
    if (Pos.x() - TextCol * w - w >= 0 && Col >= (int)Core::Info.MaxMnemonicLen) {
      if (HasSelection()) {
        const int Top = std::min(m_Cursor.y(), m_Anchor.y()) - m_TopLine;
        const int Bottom = std::max(m_Cursor.y(), m_Anchor.y()) - m_TopLine;
        const int Left = std::min(m_Cursor.x(), m_Anchor.x());
        const int Right = std::max(m_Cursor.x(), m_Anchor.x());
        const QRect Sel =
            QRect(QPoint(Left * w, Top * h), QPoint(Right * w, (Bottom + 1) * h))
                .adjusted(-SELECTION_MARGIN, -SELECTION_MARGIN, SELECTION_MARGIN, SELECTION_MARGIN);
        // No tip is offered while a button is held, as during a drag. With a selection the word
        // under the mouse is not looked up at all, so outside the margin the tip is hidden.
        if (Buttons == Qt::NoButton && Sel.contains(Pos))
          Shown = ShowWordToolTip(QPoint(INT_MAX, 0), GetSelectedText(), Enc, HOVER_DELAY_MS);
      } else {
        const qsizetype Semi = Text.indexOf(QLatin1Char(';'));
        QString Part = Text;
        int At = Col;
        // Inside the comment the position is counted from the ';': with Semi = 45 and Col = 50,
        // CommentCol is 5 and At is 50. Left of the comment column the text is cut at the ';', so
        // the word search can't run into the comment.
        const int CommentCol = Col - COMMENT_COLUMN;
        if (Semi >= 0 && CommentCol >= 0) {
          At = (int)Semi + CommentCol;
        } else if (Semi >= 0) {
          Part = Text.left(Semi);
        }
        // Right of the text's end there is no word; Shown stays false and an earlier tip is
        // hidden.
        if (At < Part.size()) {
          int Start = 0, Len = 0;
          StrConv::FindWordBounds(Part, At, Start, Len);
          const QString Word = Part.mid(Start, Len).trimmed();
          Shown = ShowWordToolTip(QPoint(INT_MAX, 0), Word, Enc, HOVER_DELAY_MS);
        }
      }
    }
  }
  if (!Shown) pTip->Hide();
}

void CDisassemblyWindow::OnMouseWheelScrolled(QWheelEvent* pEvent) {
  const QPoint d = pEvent->angleDelta();
  if (d.x() != 0 && d.y() == 0) {
    if (m_pHScrollBar)
      m_pHScrollBar->setValue(m_pHScrollBar->value() - d.x() / 120 * m_pHScrollBar->singleStep());
    return;
  }
  // A usual wheel notch is 120, which gives three lines; turning it away from the user is positive
  // and so scrolls up by -3. Deltas under 40 give 0 steps.
  const int Steps = -d.y() / 40;
  if (Steps != 0) _ScrollLines(Steps);
}

// isVisibleTo asks for the bar's own state, so the answer holds even while the whole window is
// hidden. A hidden bar counts as not scrolled.
int CDisassemblyWindow::_HScroll() const {
  return m_pHScrollBar && m_pHScrollBar->isVisibleTo(m_pHScrollBar->parentWidget())
             ? m_pHScrollBar->value()
             : 0;
}

void CDisassemblyWindow::_RefreshHScrollBar() {
  if (m_pHScrollBar == nullptr || m_pCanvas == nullptr) return;
  // One character and 2 pixels are added to the widest line, so the cursor fits behind its end. A
  // text of 900 pixels, w = 8 and a canvas of 600 give a maximum of 310; at 0 the bar is hidden.
  const int Max = std::max(0, m_MaxTextWidth + _CharWidth() + 2 - m_pCanvas->width());
  m_pHScrollBar->setRange(0, Max);
  m_pHScrollBar->setSingleStep(std::max(_CharWidth(), 1));
  m_pHScrollBar->setPageStep(std::max(m_pCanvas->width(), 1));
  if ((Max > 0) != m_pHScrollBar->isVisibleTo(m_pHScrollBar->parentWidget()))
    m_pHScrollBar->setVisible(Max > 0);
}

void CDisassemblyWindow::_RefreshVScrollBar() {
  if (m_pVScrollBar == nullptr) return;
  const int Visible = GetVisibleLineCount();
  // The range and value set below only mirror m_TopLine, so the bar's signals are held back until
  // the function returns.
  const QSignalBlocker Block(m_pVScrollBar);
  // With 200 lines and 40 visible the range is 0 to 160. It never shrinks below 0 to 1, even when
  // the whole block fits.
  m_pVScrollBar->setRange(0, std::max(1, GetLineCount() - Visible));
  m_pVScrollBar->setPageStep(std::max(Visible - 1, 1));
  m_pVScrollBar->setSingleStep(1);
  m_pVScrollBar->setValue(m_TopLine);
}

// The scroll bar's actions move the top line, also past either end of the block: the work
// timer's next tick extends the block there.
void CDisassemblyWindow::_OnVScrollAction(int Action) {
  const int Page = m_pVScrollBar->pageStep();
  switch (Action) {
  case QAbstractSlider::SliderSingleStepAdd:
    m_TopLine += 1;
    break;
  case QAbstractSlider::SliderSingleStepSub:
    m_TopLine -= 1;
    break;
  case QAbstractSlider::SliderPageStepAdd:
    m_TopLine += Page;
    break;
  case QAbstractSlider::SliderPageStepSub:
    m_TopLine -= Page;
    break;
  case QAbstractSlider::SliderToMinimum:
    m_TopLine = m_pVScrollBar->minimum();
    break;
  case QAbstractSlider::SliderToMaximum:
    m_TopLine = m_pVScrollBar->maximum();
    break;
  case QAbstractSlider::SliderMove:
    // While the bar reports an action, sliderPosition() already has the new place and value()
    // still the old one.
    m_TopLine = m_pVScrollBar->sliderPosition();
    break;
  default:
    return;
  }
  m_pWorkTimer->start();
  if (m_pCanvas) m_pCanvas->update();
}

// Unlike _OnVScrollAction this extends the block at once, not at the timer's next tick, since key
// handlers place the cursor on the new lines right after. m_TopLine has to move before _Extend is
// called.
void CDisassemblyWindow::_ScrollLines(int Lines) {
  m_TopLine += Lines;
  _Extend(Lines);
  m_pWorkTimer->start();
  if (m_pCanvas) m_pCanvas->update();
}

//
// Keys
//

bool CDisassemblyWindow::OnKeyPressed(QKeyEvent* pEvent) {
  const Qt::KeyboardModifiers Mods = pEvent->modifiers();
  m_InputMods = Mods;
  if (Mods & Qt::AltModifier) m_ColumnSelection = true;
  // Without a cursor the first key starts from the line of the current PC. If the block doesn't
  // hold that line the cursor stays unset, and the key is still handled below.
  if (m_Cursor.y() < 0) {
    const int Pc = GetLineOfAddr(CDevice::GetInstance()->GetCurrentPC());
    if (Pc >= 0) {
      m_Cursor = m_Anchor = QPoint(0, Pc);
      m_CursorAddr = GetLineAddr(Pc);
    }
  }
  // A key shows the cursor at once, whatever phase of its blinking it was in; the blinking itself
  // is started only with the focus.
  m_CursorShown = true;
  if (m_pCanvas && m_pCanvas->hasFocus()) m_pBlinkTimer->start();
  bool Taken = false;
  switch (pEvent->key()) {
  case Qt::Key_Space:
    Taken = OnSpaceBarPressed(pEvent);
    break;
  case Qt::Key_A:
    // Plain A is taken too but does nothing, which matches the ShortcutOverride case in
    // eventFilter.
    if (Mods & Qt::ControlModifier) SelectAll();
    Taken = true;
    break;
  case Qt::Key_Backspace:
    GoBack();
    Taken = true;
    break;
  case Qt::Key_Return:
  case Qt::Key_Enter:
    Taken = OnReturnKeyPressed(pEvent);
    break;
  case Qt::Key_Home:
  case Qt::Key_End:
    Taken = OnHomeEndKeyPressed(pEvent);
    break;
  case Qt::Key_Left:
  case Qt::Key_Right:
  case Qt::Key_Up:
  case Qt::Key_Down:
    Taken = OnArrowKeyPressed(pEvent);
    break;
  case Qt::Key_PageUp:
  case Qt::Key_PageDown:
    Taken = OnPageKeyPressed(pEvent);
    break;
  default:
    break;
  }
  if (m_pCanvas) m_pCanvas->update();
  if (Taken) UpdateActions();
  return Taken;
}

bool CDisassemblyWindow::OnReturnKeyPressed(QKeyEvent* pEvent) {
  pEvent->accept(); // the follow-branch action's shortcut does the work
  return true;
}

bool CDisassemblyWindow::OnSpaceBarPressed(QKeyEvent*) {
  const U64 Addr = GetLineAddr(m_Cursor.y());
  // Passes the address just as a double click on an instruction does. A line without an address
  // runs no command, yet the key still counts as taken.
  if (Addr != ~0ULL) ACTION_Execute(DASM_CMD_SHOW_SOURCE, _ShortAddrText(Addr));
  return true;
}

bool CDisassemblyWindow::OnHomeEndKeyPressed(QKeyEvent* pEvent) {
  const bool Ctrl = pEvent->modifiers() & Qt::ControlModifier;
  const bool Shift = pEvent->modifiers() & Qt::ShiftModifier;
  QPoint Pos = m_Cursor;
  if (pEvent->key() == Qt::Key_Home) {
    // With Ctrl, Home and End go to the first and last line of the block held now, not of the
    // whole memory, and both go to column 0.
    Pos = Ctrl ? QPoint(0, 0) : QPoint(0, m_Cursor.y());
  } else {
    Pos = Ctrl ? QPoint(0, GetLineCount() - 1)
               : QPoint((int)GetLineText(m_Cursor.y()).size(), m_Cursor.y());
  }
  SetCursor(Pos, Shift, false);
  EnsureCursorVisible();
  return true;
}

bool CDisassemblyWindow::OnArrowKeyPressed(QKeyEvent* pEvent) {
  const bool Ctrl = pEvent->modifiers() & Qt::ControlModifier;
  const bool Shift = pEvent->modifiers() & Qt::ShiftModifier;
  const int Line = m_Cursor.y(), Col = m_Cursor.x();
  switch (pEvent->key()) {
  case Qt::Key_Left:
    if (Ctrl) {
      // The Ctrl variants scroll without moving the cursor. They return before
      // EnsureCursorVisible, which could scroll the view straight back to it.
      m_pHScrollBar->triggerAction(QAbstractSlider::SliderSingleStepSub);
      return true;
    }
    // In column selection the cursor stops at column 0 instead of wrapping to the line above, so
    // the selected rows don't change.
    if (Col > 0 || m_ColumnSelection) {
      SetCursor(QPoint(std::max(Col - 1, 0), Line), Shift, false);
    } else if (Line > 0) {
      SetCursor(QPoint((int)GetLineText(Line - 1).size(), Line - 1), Shift, false);
    }
    break;
  case Qt::Key_Right:
    if (Ctrl) {
      m_pHScrollBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
      return true;
    }
    // In column selection the cursor may go past the line's end, so that a rectangle can span
    // lines shorter than its right edge.
    if (Col < (int)GetLineText(Line).size() || m_ColumnSelection) {
      SetCursor(QPoint(Col + 1, Line), Shift, false);
    } else if (Line + 1 < GetLineCount()) {
      SetCursor(QPoint(0, Line + 1), Shift, false);
    }
    break;
  case Qt::Key_Up:
  case Qt::Key_Down: {
    const int d = pEvent->key() == Qt::Key_Up ? -1 : 1;
    if (Ctrl) {
      _ScrollLines(d);
      return true;
    }
    // On the last line the block is extended first, so that there can be a next line to move to.
    if (d > 0 && Line + 1 >= GetLineCount()) _Extend(1);
    if (d < 0 && Line == 0) {
      // Lines come above the block: the cursor and the view move down with them.
      const int Top = m_TopLine;
      m_TopLine = -1;
      _Extend(-1);
      m_TopLine = Top + (m_Cursor.y() - Line);
    }
    // The cursor's line is read again here, as _Extend may have renumbered it since Line was
    // taken.
    SetCursor(QPoint(0, m_Cursor.y() + d), Shift, true);
    break;
  }
  default:
    return false;
  }
  EnsureCursorVisible();
  return true;
}

bool CDisassemblyWindow::OnPageKeyPressed(QKeyEvent* pEvent) {
  const bool Ctrl = pEvent->modifiers() & Qt::ControlModifier;
  const bool Shift = pEvent->modifiers() & Qt::ShiftModifier;
  const int Visible = GetVisibleLineCount();
  const bool Up = pEvent->key() == Qt::Key_PageUp;
  if (Ctrl) {
    // With Ctrl the cursor moves within the view and nothing scrolls: to row 0, or with 30 visible
    // lines to row 28. The column is kept.
    const int Row = Up ? 0 : std::max(Visible - 2, 0);
    SetCursor(QPoint(m_Cursor.x(), m_TopLine + Row), Shift, false);
    return true;
  }
  const int d = Up ? -Visible : Visible;
  const int Row = m_Cursor.y() - m_TopLine;
  _ScrollLines(d);
  // The cursor keeps its row of the view; lines arranged above moved the view's lines.
  SetCursor(QPoint(0, m_TopLine + Row), Shift, true);
  EnsureCursorVisible();
  return true;
}

void CDisassemblyWindow::EnsureCursorVisible() {
  const int w = _CharWidth();
  if (_LineHeight() == 0 || w == 0 || m_Cursor.y() < 0) return;
  // Horizontally: two columns left of the cursor, one right of it stay in view.
  if (m_pHScrollBar) {
    // The range must fit the current text first, because setValue below clamps to it.
    _RefreshHScrollBar();
    const int H = _HScroll(), W = m_pCanvas->width();
    // With w = 8 and a scroll of 80, column 11 is too close to the edge (9 < 10), so the bar goes
    // to 72. Near column 0 the value turns negative and the bar clamps it to 0.
    if (m_Cursor.x() - 2 < H / w) {
      m_pHScrollBar->setValue((m_Cursor.x() - 2) * w);
    } else if ((m_Cursor.x() + 1) * w >= H + W) {
      m_pHScrollBar->setValue((m_Cursor.x() - W / w + 1) * w);
    }
  }
  const int Visible = GetVisibleLineCount();
  const int d = m_Cursor.y() - m_TopLine;
  if (d < 0) {
    m_TopLine = m_Cursor.y();
  } else if (d >= Visible - 2) {
    m_TopLine = std::max(m_Cursor.y() - Visible + 2, 0);
  } else {
    return;
  }
  _Extend(1);
  m_pWorkTimer->start();
  if (m_pCanvas) m_pCanvas->update();
}

//
// The side bar
//

void CDisassemblyWindow::OnSidebarClicked(int Row, int Button) {
  if (Row < 0) return;
  const U64 Addr = GetLineAddr(m_TopLine + Row);
  if (Addr == ~0ULL) return;
  // The selection is announced before anything else: the breakpoint command triggered below
  // carries no address, and a right press needs only the selection.
  emit InstSelected(Addr);
  if (Button == Qt::RightButton) return;
  bool Derived = false;
  const I32 State = _GetAddrBPState(Addr, &Derived);
  // A press toggles: no breakpoint is set, an existing one is cleared. A derived one is not
  // cleared but switched between disabled and enabled.
  int Id = State != BP_STATE_OFF ? DASM_CMD_BP_CLEAR : DASM_CMD_BP_SET;
  if (Derived && State != BP_STATE_OFF)
    Id = State == BP_STATE_ON ? DASM_CMD_BP_DISABLE : DASM_CMD_BP_ENABLE;
  if (ACTION_IsEnabled(Id)) ACTION_Trigger(Id);
}

void CDisassemblyWindow::OnSidebarStateChanged() {
  UpdateSideBar();
  m_pSideBar->update();
  _MarkAllRowsDirty();
}

//
// Context menus
//

void CDisassemblyWindow::_ExecMenu(QMenu* pMenu, QPoint GlobalPos) {
  // Takes over the menu and deletes it, shown or not, so callers must not touch it afterwards.
  // Actions added to it belong to others and survive.
  if (!pMenu->isEmpty()) ExecPopupMenu(pMenu, GlobalPos);
  delete pMenu;
}

void CDisassemblyWindow::ShowContextMenu(QPoint Pos) {
  const QPoint InBar = m_pSideBar->mapFrom(this, Pos);
  // A hidden side bar still has a rectangle, so its visibility is tested as well before the press
  // is given to it.
  if (m_pSideBar->isVisible() && m_pSideBar->rect().contains(InBar)) {
    _OnSideBarContextMenu(InBar);
    return;
  }
  OnContextMenuRequested(m_pCanvas->mapFrom(this, Pos));
}

// From the keyboard the menu opens 5 pixels right of the canvas's left edge and 5 below the
// cursor line; else at the mouse.
QPoint CDisassemblyWindow::GetContextMenuPos(QContextMenuEvent* pEvent) {
  if (pEvent->reason() != QContextMenuEvent::Keyboard || m_pCanvas == nullptr)
    return mapFromGlobal(pEvent->globalPos());
  const int Row = std::max(m_Cursor.y() - m_TopLine, 0);
  return m_pCanvas->mapTo(this, QPoint(5, (Row + 1) * _LineHeight() + 5));
}

void CDisassemblyWindow::_OnSideBarContextMenu(QPoint SideBarPos) {
  CToolTip::GetInstance()->Hide();
  // Brings the actions up to date before they are shown, so the entries' states fit the current
  // line.
  UpdateActions();
  auto* pMenu = new CPopupMenu(this);
  for (int Id : s_aBPIds)
    _AddId(pMenu, Id);
  _Separator(pMenu);
  pMenu->addAction(m_apAction[DASM_ACTION_SHOW_CODE_PROFILE]);
  pMenu->addAction(m_apAction[DASM_ACTION_RESET_CODE_PROFILE]);
  _ExecMenu(pMenu, m_pSideBar->mapToGlobal(SideBarPos));
}

void CDisassemblyWindow::OnContextMenuRequested(QPoint CanvasPos) {
  if (IsEmpty()) return;
  UpdateActions();
  CToolTip::GetInstance()->Hide();
  auto* pMenu = new CPopupMenu(this);
  const QString Selected = GetSelectedText();
  if (!Selected.isEmpty()) _AddId(pMenu, DASM_CMD_EDIT_COPY);
  // Copy needs a selection, while the quick watch is also offered for just a word under the
  // cursor.
  if (!Selected.isEmpty() || !GetWordUnderCursor().isEmpty()) _AddId(pMenu, DASM_CMD_WATCH_QUICK);
  SetCopyPasteActionIcons(pMenu);
  _Separator(pMenu);
  for (int Id : s_aBPIds)
    _AddId(pMenu, Id);
  _Separator(pMenu);
  // The window's own actions are added directly from m_apAction; only commands named by id go
  // through _AddId and its null test.
  pMenu->addAction(m_apAction[DASM_ACTION_SET_NEXT_PC]);
  pMenu->addAction(m_apAction[DASM_ACTION_RUN_TO_CURSOR]);
  _Separator(pMenu);
  for (int Id : {DASM_CMD_SHOW_DEFINITION, DASM_CMD_SHOW_DECLARATION, DASM_CMD_SHOW_SOURCE,
                 DASM_CMD_SHOW_DATA})
    _AddId(pMenu, Id);
  pMenu->addAction(m_apAction[DASM_ACTION_SHOW_TARGET_ADDR]);
  _Separator(pMenu);
  for (DASM_ACTIONS Id :
       {DASM_ACTION_SHOW_PC, DASM_ACTION_GO_BACK, DASM_ACTION_GO_FORWARD, DASM_ACTION_GO_TO})
    pMenu->addAction(m_apAction[Id]);
  _Separator(pMenu);
  for (DASM_ACTIONS Id :
       {DASM_ACTION_SET_PLUGIN, DASM_ACTION_EDIT_SCRIPT, DASM_ACTION_RELOAD_PLUGIN})
    pMenu->addAction(m_apAction[Id]);
  _Separator(pMenu);
  for (DASM_ACTIONS Id :
       {DASM_ACTION_SHOW_SOURCE, DASM_ACTION_SHOW_LABELS, DASM_ACTION_SHOW_CODE_PROFILE,
        DASM_ACTION_SHOW_INST_ENCODINGS, DASM_ACTION_SHOW_PSEUDO_INSTS})
    pMenu->addAction(m_apAction[Id]);
  _Separator(pMenu);
  if (_Form.pExport) pMenu->addAction(_Form.pExport);
  _ExecMenu(pMenu, m_pCanvas->mapToGlobal(CanvasPos));
}
