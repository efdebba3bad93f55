// The source window's mouse over the text: presses and double clicks that record observation
// points, the drag of the selected word, and the delayed tool tips (a value, the
// selection's value, an instruction's word, a register, the warning on code in RAM not read).
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include "core/msg.h"
#include "core/sysvar.h"
#include "gui/framework/CToolTip.h"
#include "gui/widgets/colors.h"
#include "gui/windows/disassembly/CDisassemblyWindow.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/CSourceWindow.h"
#include "values/CExpression.h"

namespace {

enum : int {
  TIP_DELAY_SHOWN_MS = 50,   // the next tool tip while one is shown
  TIP_DELAY_HIDDEN_MS = 200, // the first tool tip
  TIP_STILL_PIXELS = 6,      // moves this close to the last press show none
  TIP_SELECTION_MARGIN = 8,  // the selection's tool tip within this of its rectangle
};

CSourceWindow::REGISTER_TOOLTIP_FUNC* g_pfRegisterToolTip = nullptr;

QString _RamCodeWarning() {
  char ac[MSG_TEXT_SIZE];
  return QString::fromUtf8(MSG_FormatPlain(MSG_RAM_CODE_NOT_READY, ac, sizeof(ac)));
}

} // namespace

void CSourceWindow::SetRegisterToolTipFunc(REGISTER_TOOLTIP_FUNC* pfShow) {
  g_pfRegisterToolTip = pfShow;
}

bool CSourceWindow::_IsEditorArea(QObject* pWatched) const {
  return pWatched == m_pTextEditor || pWatched == m_pTextEditor->GetCanvas();
}

//
// Positions
//

// The text position under a point of the editor's canvas: (column, display row).
QPoint CSourceWindow::GetTextPosAt(QPoint EditorPos) {
  return m_pTextEditor->GetTextPosAtPoint(EditorPos);
}

// The window's point of a text position's top left corner.
QPoint CSourceWindow::GetWindowPos(QPoint TextPos) {
  const int Row = TextPos.y();
  if (Row < 0 || Row >= m_pTextEditor->GetRowCount()) return QPoint(-1, -1);
  const int HScroll = m_pHorizontalScrollBar != nullptr ? m_pHorizontalScrollBar->value() : 0;
  const QPoint InCanvas(m_pTextEditor->GetXOfCol(Row, std::max(TextPos.x(), 0)) +
                            m_pTextEditor->GetTextStartX() - HScroll,
                        m_pTextEditor->GetViewRowOfRow(Row) * m_pTextEditor->GetRowHeight());
  return m_pTextEditor->GetCanvas()->mapTo(this, InCanvas);
}

// The scope of a text under a point: the document, the source line of the display row (an
// instruction row gives its source line's) and the column; empty at (0, 0).
CSrcLoc CSourceWindow::_ScopeAt(QPoint P) {
  if (P == QPoint(0, 0)) return CSrcLoc();
  const QPoint T = GetTextPosAt(P);
  if (T.y() < 0 || T.y() >= m_pTextEditor->GetRowCount()) return CSrcLoc();
  const int Line = m_pTextEditor->GetRow(T.y()).Line;
  return CSrcLoc(m_ActiveFileNo, (U32)std::max(Line, 0), (U32)std::max(T.x(), 0), 0);
}

//
// Presses and clicks
//

void CSourceWindow::OnMouseButtonClicked(QObject* pSource, QMouseEvent* pEvent) {
  if (pEvent == nullptr) return;
  m_pTooltipDelayTimer->stop();
  CToolTip::GetInstance()->Hide();
  QPoint Pos = pEvent->position().toPoint();
  if (pSource == m_pTextEditor) Pos = m_pTextEditor->GetCanvas()->mapFrom(m_pTextEditor, Pos);
  m_LastMousePressPos = Pos;
  if (pSource == m_pTextEditor->GetCanvas()) OnEditorClicked(Pos, (int)pEvent->button());
}

// Records the place; a press on the selected word prepares its drag.
void CSourceWindow::OnEditorClicked(QPoint Pos, int Button) {
  OnEditorDoubleClicked(Pos, Button);
  m_LastMousePressPos = Pos;
  m_DragPending = false;
  const QString Sel = m_pTextEditor->GetSelectedText();
  if (Sel.isEmpty()) return;
  const QString Word = m_pTextEditor->GetTextAt(Pos, 0, false);
  if (Word == Sel) {
    m_DragPending = true;
    m_DragText = Word;
  }
}

// The line under the point becomes an observation point, by its source line.
void CSourceWindow::OnEditorDoubleClicked(QPoint Pos, int) {
  const CSrcLoc Loc = _ScopeAt(Pos == QPoint(0, 0) ? QPoint(0, 1) : Pos);
  if (Loc.Line == 0) return;
  _AddObsvPoint((I32)Loc.Line, (I32)Loc.Column);
}

// A press held for a drag that did not start reaches the editor now: the click places the
// cursor as any other.
void CSourceWindow::OnMouseButtonReleased(QObject*, QMouseEvent*) {
  m_DragPending = false;
  if (m_DragPressHeld) {
    m_DragPressHeld = false;
    const QPoint Global = m_pTextEditor->GetCanvas()->mapToGlobal(m_HeldPressPos);
    const QMouseEvent Press(QEvent::MouseButtonPress, QPointF(m_HeldPressPos), QPointF(Global),
                            Qt::LeftButton, Qt::LeftButton, m_HeldPressModifiers);
    QMetaObject::invokeMethod(m_pTextEditor, "OnMouseButtonClicked",
                              Q_ARG(const QMouseEvent*, &Press));
  }
  if (!m_pTextEditor->GetSelectedText().isEmpty()) m_pTooltipDelayTimer->start();
}

//
// Dragging the selected word
//

// A left press that prepared a drag is kept from the editor, which would drop the selection;
// the moves are kept from it while the press is held (they would select), until a drag starts.
bool CSourceWindow::_HoldPressForDrag(QObject* pWatched, QMouseEvent* pEvent) {
  if (pEvent->type() == QEvent::MouseButtonPress) {
    m_DragPressHeld = m_DragPending && pWatched == m_pTextEditor->GetCanvas() &&
                      pEvent->button() == Qt::LeftButton;
    m_HeldPressPos = pEvent->position().toPoint();
    m_HeldPressModifiers = pEvent->modifiers();
    return m_DragPressHeld;
  }
  if (pEvent->type() != QEvent::MouseMove) return false;
  const bool Held = m_DragPressHeld;
  if (!m_DragPending) m_DragPressHeld = false;
  return Held;
}

// P in the canvas. The drag runs to its drop before this returns.
bool CSourceWindow::_StartDrag(QPoint P, Qt::MouseButtons Buttons) {
  if (m_DragText.isEmpty() || m_pTextEditor->GetSelectedText().isEmpty() ||
      !(Buttons & Qt::LeftButton))
    return false;
  if ((P - m_LastMousePressPos).manhattanLength() < QApplication::startDragDistance()) return false;
  _CreateDrag(m_DragText)->exec(Qt::CopyAction);
  return true;
}

// The word in the scope of the cursor's line (qualified where the name is ambiguous), shown
// framed in the source code font under the mouse.
QDrag* CSourceWindow::_CreateDrag(const QString& Text) {
  const QString Payload = CExpression::GetScopedName(Text, _GetCursorLoc());
  const int Width = GetAppFontTextWidth(FONT_SRC_CODE, Text) + 8;
  const int Height = GetAppFontLineHeight(FONT_SRC_CODE) + 3;
  QPixmap Pixmap(Width, Height);
  const QPalette& Palette = m_pTextEditor->palette();
  Pixmap.fill(Palette.color(QPalette::Base));
  {
    QPainter Painter(&Pixmap);
    Painter.setPen(Palette.color(QPalette::Text));
    Painter.drawRect(0, 0, Width - 1, Height - 1);
    Painter.setFont(m_pTextEditor->font());
    Painter.drawText(QRect(4, 1, Width, Height - 2), Qt::AlignLeft | Qt::AlignVCenter, Text);
  }
  auto* pMime = new QMimeData();
  pMime->setText(Payload);
  auto* pDrag = new QDrag(m_pTextEditor);
  pDrag->setMimeData(pMime);
  pDrag->setPixmap(Pixmap);
  pDrag->setHotSpot(QPoint(Width / 2, Height / 2));
  return pDrag;
}

//
// Tool tips
//

// Restarts the delay unless the cursor rests where it was pressed. Pos is global.
void CSourceWindow::ShowTooltipDelayed(QPoint Pos) {
  m_pTooltipDelayTimer->setInterval(CToolTip::GetInstance()->isVisible() ? TIP_DELAY_SHOWN_MS
                                                                         : TIP_DELAY_HIDDEN_MS);
  const QPoint d = m_pTextEditor->GetCanvas()->mapFromGlobal(Pos) - m_LastMousePressPos;
  if (std::max(std::abs(d.x()), std::abs(d.y())) < TIP_STILL_PIXELS) {
    m_pTooltipDelayTimer->stop();
    return;
  }
  if (QApplication::activeWindow() != nullptr) m_pTooltipDelayTimer->start();
}

void CSourceWindow::HideTooltipWhenCursorOutsideEditor() {
  CToolTip* pTip = CToolTip::GetInstance();
  const QPoint At = pTip->GetRequestPos();
  if (At == QPoint(0, 0)) return;
  if (!m_pTextEditor->rect().contains(m_pTextEditor->mapFromGlobal(At))) pTip->Hide();
}

void CSourceWindow::OnTooltipDelayTimerTimeout() {
  if (m_ContextMenuOpen) return;
  QWidget* pCanvas = m_pTextEditor->GetCanvas();
  const QPoint P = pCanvas->mapFromGlobal(m_LastMouseGlobalPos);
  if (!pCanvas->rect().contains(P)) return;
  _ShowToolTipAt(m_pTextEditor->GetSelectedText(), P, m_pTextEditor->GetRowAtY(P.y()));
}

// By the column: the expansion indicators warn of code in RAM not read yet; elsewhere the
// selection's value, else the value of the expression under the point.
void CSourceWindow::_ShowToolTipAt(const QString& Sel, QPoint P, int Row) {
  const bool IsSrc =
      Row < 0 || Row >= m_pTextEditor->GetRowCount() || m_pTextEditor->GetRow(Row).Kind == 1;
  const int X0 = m_pTextEditor->GetLineNumberWidth();
  if (X0 <= P.x() && P.x() <= X0 + m_pTextEditor->GetRowHeight()) {
    _ShowRamCodeToolTip(Row);
  } else if (!Sel.isEmpty()) {
    _ShowSelectionToolTip(Sel, P, IsSrc);
  } else {
    _ShowValueToolTip(m_pTextEditor->GetTextAt(P, 1, false), P, IsSrc, true);
  }
}

void CSourceWindow::_ShowRamCodeToolTip(int Row) {
  CToolTip* pTip = CToolTip::GetInstance();
  if (!m_pTextEditor->IsRamCodeLine(Row)) {
    pTip->Hide();
    return;
  }
  pTip->Clear();
  pTip->SetText(_RamCodeWarning() + QLatin1Char('.'));
  pTip->ShowAt(m_LastMouseGlobalPos, 0);
}

void CSourceWindow::_ShowSelectionToolTip(const QString& Sel, QPoint P, bool IsSrc) {
  if (Sel.isEmpty()) return;
  CToolTip* pTip = CToolTip::GetInstance();
  const int m = TIP_SELECTION_MARGIN;
  if (QApplication::mouseButtons() != Qt::NoButton ||
      !m_pTextEditor->GetSelectionRect().adjusted(-m, -m, m, m).contains(P)) {
    pTip->Hide();
    return;
  }
  _ShowValueToolTip(Sel, P, IsSrc, false);
}

// The value of the text in the scope of the point's line; an instruction row's word through
// the disassembly window; a register's through the register window.
void CSourceWindow::_ShowValueToolTip(const QString& Text, QPoint P, bool IsSrc,
                                      bool CheckOutOfScope) {
  if (!IsSrc) return _ShowInstToolTip(P);
  CToolTip* pTip = CToolTip::GetInstance(); // installs the symbol tool tip's host
  CSymbol Sym = Text.trimmed().isEmpty() ? CSymbol() : CExpression::EvaluateText(Text, _ScopeAt(P));
  if (CheckOutOfScope && Sym.GetLocationText(false, false) == QLatin1String("<outofscope>"))
    Sym = CSymbol();
  if (!Sym.Name.isEmpty() || !Sym.GetTypeName().isEmpty()) {
    Sym.FillToolTip(false);
    pTip->ShowAt(m_LastMouseGlobalPos, 0);
    return;
  }
  const QString Word = Text.trimmed();
  if (Word.isEmpty() || g_pfRegisterToolTip == nullptr || !g_pfRegisterToolTip(Word, 0))
    pTip->Hide();
}

// The point in the instruction text's own coordinates, as the disassembly view measures it.
void CSourceWindow::_ShowInstToolTip(QPoint P) {
  CToolTip* pTip = CToolTip::GetInstance();
  const int Row = m_pTextEditor->GetRowAtY(P.y());
  const QString Word = m_pTextEditor->GetTextAt(P, 0, false);
  if (Row < 0 || Row >= m_pTextEditor->GetRowCount() || Word.isEmpty()) return pTip->Hide();
  const int HScroll = m_pHorizontalScrollBar != nullptr ? m_pHorizontalScrollBar->value() : 0;
  const int Indent = std::max(m_pTextEditor->GetRowIndent(Row), 0);
  const int CharW = std::max(m_pTextEditor->GetCanvas()->fontMetrics().horizontalAdvance('0'), 1);
  const QPoint InText(P.x() - m_pTextEditor->GetTextStartX() + HScroll - Indent * CharW, P.y());
  CDisassemblyWindow* pDasm = CDisassemblyWindow::GetInstance();
  const bool Encodings = SYSVAR_GetInt(PREF_SHOW_ENCODINGS_SRC) != 0;
  if (pDasm == nullptr || !pDasm->ShowWordToolTip(InText, Word, Encodings, 0)) pTip->Hide();
}
