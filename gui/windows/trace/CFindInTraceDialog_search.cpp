// The find-in-trace searches: the pattern, the look-in ranges of a line, the line walks, Find
// Next / Find Previous and Find All.
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <functional>

#include "core/coreif.h"
#include "core/log.h"
#include "core/msg.h"
#include "core/qutil.h"
#include "core/sysvar.h"
#include "device/devsession.h"
#include "gui/widgets/CStatusBar.h"
#include "gui/windows/disassembly/CDisassemblyWindow.h"
#include "gui/windows/source/CFindResultsWindow.h"
#include "gui/windows/trace/CFindInTraceDialog.h"
#include "gui/windows/trace/CInstTraceWindow.h"
#include "script/action.h"
#include "script/action_table.h"

namespace {

// Searches the trace line by line for the dialog's text. Find and FindAll build the pattern once
// and then step with GetNextLine; each line goes through _FindInLine, which picks the column
// ranges to look in, and _FindInRange, which runs the pattern over one of them. Find stops at the
// first hit and emits MatchFound, while FindAll puts its hits into a results page. Both empty the
// per-address caches before they start. FindAll processes events on its way, so two file-level
// flags keep out a second run and carry the news that the trace has changed.
enum : int { CMD_WINDOW_SHOW = ACTION_ID("Window.Show") };

// A Find All's walk: running, and whether the trace changed under it.
bool g_FindAllRunning = false;
bool g_TraceChanged = false;

bool _IsClosing() {
  return DEVSESSION_IsAppExiting();
}

QString _Msg(MSG_ID Id, const char* s1 = nullptr, const char* s2 = nullptr) {
  char ac[512];
  return QString::fromUtf8(MSG_Format(Id, ac, sizeof(ac), s1, s2));
}

} // namespace

bool CFindInTraceDialog::IsFindAllRunning() {
  return g_FindAllRunning;
}

void CFindInTraceDialog::OnTraceChanged() {
  if (g_FindAllRunning) {
    // This can be reached from the processEvents call inside FindAll, which is still adding
    // results to its page. Only the flag is set here; FindAll removes the pages once its loop has
    // ended.
    g_TraceChanged = true;
    return;
  }
  if (CFindResultsWindow* pResults = CFindResultsWindow::GetIfCreated())
    pResults->RemoveTraceResults();
}

//
// Pattern, caches, ranges
//

QRegularExpression CFindInTraceDialog::BuildRegExp() const {
  return MatchPattern();
}

// A loop in the traced program brings the same address back many times, so its line text is built
// once per search. The key is the address alone: whoever starts a search has to clear the cache,
// or text from an earlier state would be searched.
QString CFindInTraceDialog::_GetAddrLineTextCached(U64 Addr) {
  auto it = m_LineTexts.constFind(Addr);
  if (it != m_LineTexts.constEnd()) return it.value();
  const QString Text = CInstTraceWindow::GetAddrLineText(Addr);
  m_LineTexts.insert(Addr, Text);
  return Text;
}

int CFindInTraceDialog::_GetInstColumnWidthCached(U64 Addr) {
  auto it = m_InstColumnWidths.constFind(Addr);
  if (it != m_InstColumnWidths.constEnd()) return it.value();
  const int w = CInstTraceWindow::GetInstColumnWidth(Addr);
  m_InstColumnWidths.insert(Addr, w);
  return w;
}

// Cuts the line into columns by arithmetic, not by parsing. With A = 4, E = 4, encodings shown and
// an instruction column ending at C = 60, the address is {0, 11}, the encoding {11, 12}, the code
// {23, 37} and the source line starts at 60. With encodings hidden the address is {0, 8} and the
// code starts at 11. These widths have to follow the layout of the text that GetAddrLineText
// returns.
QList<QPair<int, int>> CFindInTraceDialog::GetLookInRanges(U64 Addr, const QString& Text,
                                                           int LookIn) {
  const int Len = (int)Text.size();
  const int AllLine = LOOK_IN_ADDR | LOOK_IN_ENCODING | LOOK_IN_ASM_CODE | LOOK_IN_SRC_LINE;
  if ((LookIn & AllLine) == AllLine) return {{0, Len}};
  const int A = Core::Info.CodeAddrSize != 0 ? (int)Core::Info.CodeAddrSize : 4;
  const int E = (int)CDisassemblyWindow::GetMaxInstLen();
  const bool Enc = SYSVAR_GetInt(PREF_SHOW_ENCODINGS_ITRACE) != 0;
  QAddrRanges Ranges;
  auto Add = [&](int Start, int Length) {
    // The clamp comes before the cast to unsigned: an instruction column narrower than the code's
    // start makes C - S negative, which would otherwise turn into a huge length.
    Ranges.append({(U64)std::max(Start, 0), (U64)std::max(Length, 0)});
  };
  if (LookIn & LOOK_IN_ADDR) Add(0, Enc ? 2 * A + 3 : 2 * A);
  if (LookIn & LOOK_IN_ENCODING) {
    if (Enc)
      Add(2 * A + 3, 2 * E + 4);
    else
      Add(2 * A, 3);
  }
  // The column width is looked up only when the code or the source line needs it.
  const bool NeedsC = (LookIn & (LOOK_IN_ASM_CODE | LOOK_IN_SRC_LINE)) != 0;
  const int C = NeedsC ? _GetInstColumnWidthCached(Addr) : 0;
  if (LookIn & LOOK_IN_ASM_CODE) {
    const int S = 2 * A + 3 + (Enc ? 2 * E + 4 : 0);
    Add(S, C - S);
  }
  if (LookIn & LOOK_IN_SRC_LINE) Add(C, Len - C);
  if (Ranges.size() > 1) Util::MergeRanges(Ranges, 0);
  QList<QPair<int, int>> Out;
  for (const CAddrRange& r : Ranges)
    Out.append({(int)r.Start, (int)r.Size});
  return Out;
}

//
// One range, one line
//

// Overlapping matches are all found: after a match the next search starts one character on.
void CFindInTraceDialog::_FindInRange(TRIPLE Line, const QString& Text,
                                      const QRegularExpression& Re, QPair<int, int> Range,
                                      int StartCol, bool Backward, bool FirstOnly,
                                      QList<MATCH>& Out) {
  const int S = Range.first, L = std::max(Range.second, 0);
  // A range can start behind the text, for example the source line range of a line that ends
  // before column C.
  if (S > Text.size()) return;
  const int End = std::min<int>(S + L, (int)Text.size());
  // -1 means no start column. Others are pulled into the range, so one StartCol works for all
  // ranges of a line: with range {23, 37}, column 10 becomes 23 and searches the whole range,
  // while 70 becomes 60 and leaves nothing to search forward.
  if (StartCol != -1) StartCol = std::clamp(StartCol, S, S + L);
  if (!Backward) {
    const int From = StartCol == -1 ? S : std::max(S, StartCol);
    if (From > End) return;
    const QString Window = Text.mid(From, End - From);
    for (int c = 0; c <= Window.size();) {
      const QRegularExpressionMatch m = Re.match(Window, c);
      if (!m.hasMatch()) break;
      const int At = (int)m.capturedStart();
      // Patterns such as "x*" also match the empty string; such matches are not reported.
      if (m.capturedLength() > 0) {
        Out.append({{Line.Row, Line.Inst, From + At}, (int)m.capturedLength()});
        if (FirstOnly) return;
      }
      // Stepping on from the match start, not its end, finds overlaps: "aa" in "aaa" is found at 0
      // and 1. It also moves past an empty match, so the loop ends.
      c = At + 1;
    }
    return;
  }
  // Backward: the whole range, matches starting before StartCol, nearest first.
  const QString Window = Text.mid(S, End - S);
  const int Before = (StartCol == -1 ? End : std::min(StartCol, End)) - S;
  // Each start column is tried on its own with an anchored match, from right to left. With S = 23
  // and StartCol = 30, Before is 7 and columns 29 down to 23 are tried. A match may run on past
  // StartCol; only its start has to lie before it.
  for (int c = Before - 1; c >= 0; c--) {
    const QRegularExpressionMatch m = Re.match(Window, c, QRegularExpression::NormalMatch,
                                               QRegularExpression::AnchorAtOffsetMatchOption);
    if (m.hasMatch() && m.capturedLength() > 0) {
      Out.append({{Line.Row, Line.Inst, S + c}, (int)m.capturedLength()});
      if (FirstOnly) return;
    }
  }
}

void CFindInTraceDialog::_FindInLine(TRIPLE Line, const QString& Text, const QRegularExpression& Re,
                                     int StartCol, bool Backward, bool FirstOnly,
                                     QList<MATCH>& Out) {
  QList<QPair<int, int>> Ranges;
  if (Line.Inst == -1) {
    // Inst -1 is a function header line. Without the header bit it has no ranges, so the walk
    // passes over it.
    if (m_LookIn & LOOK_IN_FUNC_HEADER) Ranges.append({0, (int)Text.size()});
  } else {
    CInstTraceWindow* pWin = CInstTraceWindow::GetMade();
    const U64 Addr = pWin->GetInstAddr(pWin->GetRowInstIdx(Line.Row) + Line.Inst);
    Ranges = GetLookInRanges(Addr, Text, m_LookIn);
  }
  // The ranges come in ascending order; going backward the rightmost has to be searched first, or
  // FirstOnly would return a match that is not the nearest.
  if (Backward) std::reverse(Ranges.begin(), Ranges.end());
  for (const QPair<int, int>& r : Ranges) {
    _FindInRange(Line, Text, Re, r, StartCol, Backward, FirstOnly, Out);
    if (FirstOnly && !Out.isEmpty()) return;
  }
}

// The searched text of a line: an instruction's address line, a header's item text.
static QString _LineText(CInstTraceWindow* pWin, TRIPLE Line,
                         const std::function<QString(U64)>& AddrText) {
  if (Line.Inst == -1) return pWin->GetItemText({Line.Row, -1, 0});
  return AddrText(pWin->GetInstAddr(pWin->GetRowInstIdx(Line.Row) + Line.Inst));
}

//
// Find Next / Find Previous
//

void CFindInTraceDialog::_AddSearched(bool Guarded) {
  if (m_SearchedTexts.contains(m_FindText)) return;
  if (Guarded) m_Updating = true;
  m_SearchedTexts.append(m_FindText);
  Ui.comboBoxFindWhat->insertItem(0, m_FindText);
  while (Ui.comboBoxFindWhat->count() > MAX_HISTORY)
    Ui.comboBoxFindWhat->removeItem(Ui.comboBoxFindWhat->count() - 1);
  Ui.comboBoxFindWhat->setEditText(m_FindText);
  if (Guarded) m_Updating = false;
}

// Walks from From until a line has a match or GetNextLine returns a null position; it does not
// wrap around. An empty Text keeps the last m_FindText. No text, a null From, an invalid pattern
// and a walk without a match all end at the "no more" message.
void CFindInTraceDialog::Find(QString Text, TRIPLE From) {
  if (!Text.isEmpty()) m_FindText = Text;
  CInstTraceWindow* pWin = CInstTraceWindow::GetMade();
  CStatusBar* pStatus = CStatusBar::GetIfCreated();
  if (!m_FindText.isEmpty() && !From.IsNull()) {
    const QRegularExpression Re = BuildRegExp();
    m_LineTexts.clear();
    m_InstColumnWidths.clear();
    auto AddrText = [this](U64 Addr) { return _GetAddrLineTextCached(Addr); };
    TRIPLE Line = From;
    int StartCol = From.Col;
    while (Re.isValid() && !Line.IsNull()) {
      QList<MATCH> Found;
      _FindInLine(Line, _LineText(pWin, Line, AddrText), Re, StartCol, m_Backward, true, Found);
      if (!Found.isEmpty()) {
        emit MatchFound(Found.first().Pos, Found.first().Len);
        // The bar keeps temporary messages itself; its slot takes the empty text.
        if (pStatus != nullptr)
          QMetaObject::invokeMethod(pStatus, "OnTempStatusMsgChanged", Q_ARG(QString, QString()));
        _AddSearched(true);
        return;
      }
      Line = pWin->GetNextLine(Line, m_Backward);
      // Only the first line is searched from the given column. Later lines are searched whole:
      // from 0 going down, or from the largest int going up, which _FindInRange clamps to the
      // range's end.
      StartCol = m_Backward ? 2147483647 : 0;
      if (_IsClosing()) break;
    }
  }
  const QString Msg = _Msg(MSG_SEARCH_NO_MORE, pWin->GetName().toUtf8().constData(),
                           m_FindText.toUtf8().constData());
  LOG_Info(Msg);
  if (pStatus != nullptr) pStatus->showMessage(Msg);
}

void CFindInTraceDialog::FindBackward(QString Text, TRIPLE From) {
  const bool Old = m_Backward;
  m_Backward = true;
  Find(Text, From);
  // The direction is put back because Find Next calls Find without setting it.
  m_Backward = Old;
}

// The trace window, shown through Window.Show when it is not open.
CInstTraceWindow* CFindInTraceDialog::_ShownTraceWindow() {
  CInstTraceWindow* pWin = CInstTraceWindow::GetMade();
  if (!pWin->IsOpen()) ACTION_Execute(CMD_WINDOW_SHOW, pWin->GetName());
  return pWin;
}

// The view's anchor in searched-text columns (an instruction line's text has no timestamp
// column); Find Next starts one character on.
TRIPLE CFindInTraceDialog::_FromAnchor(bool Next) {
  CInstTraceWindow* pWin = CInstTraceWindow::GetMade();
  TRIPLE From = pWin->GetAnchor();
  if (From.IsNull()) {
    // No selection yet: from the top line (down) or the bottom line (up).
    if (pWin->GetRowCount() == 0) return TRIPLE();
    // The view's top line is the header of the highest row and its bottom line is in row 0, so
    // going down means falling row numbers. Column 0 is returned without the step of one, so a
    // match right at the start is not skipped.
    if (Next) return {pWin->GetRowCount() - 1, -1, 0};
    const bool Lines = pWin->IsRowExpanded(0) && pWin->GetRowInstCount(0) > 0;
    return {0, Lines ? 0 : -1, 2147483647};
  }
  // With a timestamp column 12 wide, anchor column 35 is text column 23, and Find Next starts at
  // 24. An anchor inside the timestamp column becomes 0.
  if (From.Inst >= 0) From.Col = std::max(From.Col - pWin->GetTimestampColumnWidth(), 0);
  if (Next) From.Col++;
  return From;
}

void CFindInTraceDialog::OnButtonFindNextClicked() {
  _ShownTraceWindow();
  Find(QString(), _FromAnchor(true));
}

void CFindInTraceDialog::OnButtonFindPrevClicked() {
  _ShownTraceWindow();
  FindBackward(QString(), _FromAnchor(false));
}

void CFindInTraceDialog::FindNextUnderCursor() {
  CInstTraceWindow* pWin = CInstTraceWindow::GetMade();
  QString Text = pWin->GetSelectedText();
  if (Text.isEmpty()) Text = pWin->GetWordUnderCursor();
  // Looks everywhere whatever was ticked before, and the setting stays that way afterwards.
  m_LookIn = -1;
  _UpdateControls();
  Find(Text, _FromAnchor(true));
}

//
// Find All
//

QString CFindInTraceDialog::GetLookInText() const {
  // The names stand in the bit order of LOOK_IN: 0x05 gives "Look in: Address, Assembly Code".
  static const char* const s_aNames[] = {"Address", "Encoding", "Assembly Code", "Source Line",
                                         "Function Header"};
  QStringList Names;
  for (int k = 0; k < 5; k++)
    if (m_LookIn & (1 << k)) Names.append(QLatin1String(s_aNames[k]));
  return Names.isEmpty() ? QString() : QStringLiteral("Look in: ") + Names.join(", ");
}

QString CFindInTraceDialog::GetFindAllTitle() const {
  QString Title = QStringLiteral("Find all '") + m_FindText + QLatin1Char('\'');
  if (m_MatchCase) Title += QStringLiteral(", Match Case");
  if (m_MatchWholeWord) Title += QStringLiteral(", Whole Word");
  if (m_UseRegexp) Title += QStringLiteral(", Use Regexp");
  return Title + QStringLiteral(", ") + GetLookInText();
}

void CFindInTraceDialog::OnButtonFindAllClicked() {
  _ShownTraceWindow();
  accept();
  FindAll();
}

void CFindInTraceDialog::FindAll() {
  if (m_FindText.isEmpty() || g_FindAllRunning) return;
  CInstTraceWindow* pWin = CInstTraceWindow::GetMade();
  CFindResultsWindow* pResults = CFindResultsWindow::GetInstance();
  const QRegularExpression Re = BuildRegExp();
  // Returning here is harmless to later searches, since neither the running flag nor the cursor
  // has been set yet.
  if (!pResults->AddPage(m_FindText, GetFindAllTitle(), false, 0, 0)) return;
  pResults->ShowAndFocus();
  CStatusBar* pStatus = CStatusBar::GetIfCreated();
  if (pStatus != nullptr) {
    pStatus->SetProgressMessage(_Msg(MSG_SEARCHING));
    pStatus->StartProgress(0, 100, false);
    pStatus->SetProgressValue(0);
  }
  QGuiApplication::setOverrideCursor(Qt::BusyCursor);
  m_LineTexts.clear();
  m_InstColumnWidths.clear();
  g_FindAllRunning = true;
  g_TraceChanged = false;
  // One hundredth of the lines: 25,000 lines give a step of 250. Below 100 lines it is 0, and the
  // test of Step further down then avoids a division by zero; such a short walk shows no progress
  // and processes no events.
  const I64 Step = pWin->GetTotalLineCount() / 100;
  auto AddrText = [this](U64 Addr) { return _GetAddrLineTextCached(Addr); };
  TRIPLE Line = pWin->GetRowCount() > 0 ? TRIPLE{pWin->GetRowCount() - 1, -1, 0} : TRIPLE();
  I64 Walked = 0;
  int Progress = 0;
  while (Re.isValid() && !Line.IsNull()) {
    QList<MATCH> Found;
    _FindInLine(Line, _LineText(pWin, Line, AddrText), Re, -1, false, false, Found);
    for (const MATCH& m : Found)
      pResults->AddTraceResult(m.Pos, m.Len);
    Line = pWin->GetNextLine(Line, false);
    if (Step > 0 && ++Walked % Step == 0) {
      if (pStatus != nullptr) pStatus->SetProgressValue(++Progress);
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      // New trace data moved every position: the walk ends here.
      if (g_TraceChanged || _IsClosing()) break;
    }
  }
  // Cleared once the walk is over: from here on OnTraceChanged removes the pages itself.
  g_FindAllRunning = false;
  pResults->UpdateSummary();
  if (pStatus != nullptr) pStatus->EndProgress();
  QGuiApplication::restoreOverrideCursor();
  if (g_TraceChanged) {
    g_TraceChanged = false;
    pResults->RemoveTraceResults();
  }
  _AddSearched(false);
}
