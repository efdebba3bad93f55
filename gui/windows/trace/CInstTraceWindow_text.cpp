// The trace window's lines as plain text: instruction lines with their source texts, header
// lines, the selected text and the word under the cursor.
#include <QRegularExpression>

#include "core/coreif.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "core/util.h"
#include "gui/framework/viewdata.h"
#include "gui/windows/disassembly/CDisassemblyWindow.h"
#include "gui/windows/trace/CInstTraceWindow.h"
#include "symbols/code.h"
#include "symbols/symdb.h"

namespace {

const U64 _FIRST_UNKNOWN_ADDR = 0xFFFFFFF0ULL; // from here on an address is no address

// "????????", split after four characters when hexadecimal blocks are separated.
QString _UnknownAddrText() {
  QString Text = QStringLiteral("????????");
  if (SYSVAR_GetInt(PREF_HEX_BLOCK_SEPARATOR) != 0) Text.insert(4, StrConv::HexBlockSeparator());
  return Text;
}

bool _ShowEncodings() {
  return SYSVAR_GetInt(PREF_SHOW_ENCODINGS_ITRACE) != 0;
}

// An enabled or disabled breakpoint or tracepoint stands at the address.
bool _HasPointAt(U64 Addr) {
  I32 TPState;
  const I32 BPState = CViewData::GetBPStates(Addr, &TPState);
  return BPState == BP_STATE_ON || BPState == BP_STATE_DISABLED || TPState != BP_STATE_OFF;
}

} // namespace

QString CInstTraceWindow::_GetDasmText(U64 Addr) {
  if (!CODE_HasInstText(Addr) && CODE_AnalyzeFunc(Addr) < 0) CODE_AnalyzeInst(Addr);
  return CODE_GetInstText(Addr);
}

QString CInstTraceWindow::GetInstLineText(U64 Addr) {
  if (Addr >= _FIRST_UNKNOWN_ADDR) return _UnknownAddrText();
  _GetDasmText(Addr);
  return CDisassemblyWindow::GetInstLineText(Addr, _ShowEncodings(), false, false);
}

QString CInstTraceWindow::GetSrcText(U64 Addr) {
  if (Addr >= _FIRST_UNKNOWN_ADDR || !ELF_IsLineStartAddr(Addr)) return QString();
  const CSrcLoc Loc = ELF_GetSrcLoc(Addr);
  QString Text;
  if (Loc.Line != 0 && Loc.FileNo != 0 && Loc.FileNo != 0xFFFFFFFF &&
      ELF_SrcFileExists(Loc.FileNo)) {
    Text = Loc.GetTextLine().trimmed();
    if (Text.isEmpty()) {
      Loc.GetDocument(true);
      Text = Loc.GetTextLine().trimmed();
    }
  }
  if (Text.isEmpty()) {
    if (const ELF_SYM_HANDLE Sym = ELF_GetElfSymAtAddr(Addr)) Text = ELF_GetSymDisplayName(Sym);
  }
  if (Text.isEmpty()) {
    if (const ELF_SYM_HANDLE Func = ELF_GetFuncAtAddr(Addr, false))
      Text = ELF_GetSymDisplayName(Func);
  }
  return Text;
}

// The source texts of one line's instructions start in one column, set by the longest
// disassembly among them.
int CInstTraceWindow::GetInstColumnWidth(U64 Addr) {
  if (Addr == ~0ULL) return 0;
  QList<U64> aAddrs;
  for (const CSrcLoc& Loc : ELF_GetSrcLocs(Addr))
    aAddrs += ELF_GetSrcLineFirstInstAddrs(Loc);
  if (aAddrs.isEmpty()) aAddrs.append(Addr);
  int MaxLen = 0;
  for (U64 a : aAddrs)
    MaxLen = std::max<int>(MaxLen, (int)_GetDasmText(a).size());
  const int A = Core::Info.CodeAddrSize != 0 ? (int)Core::Info.CodeAddrSize : 4;
  const int E = (int)CDisassemblyWindow::GetMaxInstLen();
  return 2 * A + (_ShowEncodings() ? 2 * E + 4 : 0) + (MaxLen / 10 + 1) * 10 + 4;
}

QString CInstTraceWindow::GetAddrLineText(U64 Addr) {
  QString Text = GetInstLineText(Addr);
  const QString Src = GetSrcText(Addr);
  if (Src.isEmpty()) return Text;
  const int Col = GetInstColumnWidth(Addr);
  if (Text.size() < Col) Text += QString(Col - (int)Text.size(), QLatin1Char(' '));
  return Text + Src;
}

QString CInstTraceWindow::GetItemText(TRIPLE Item) {
  if (Item.IsNull()) return QString();
  if (Item.Inst == -1) return QStringLiteral("  ") + GetRowHeaderText(Item.Row);
  const I64 Index = GetRowInstIdx(Item.Row) + (Item.Inst > 0 ? Item.Inst : 0);
  const U64 Addr = GetInstAddr(Index);
  QString Text;
  if (Addr < _FIRST_UNKNOWN_ADDR && _HasPointAt(Addr)) Text = QStringLiteral("  ");
  if (m_TimestampWidth != 0) {
    Text += GetInstTimestampText(Index - 1, true, nullptr);
    if (Text.size() < m_TimestampWidth)
      Text += QString(m_TimestampWidth - (int)Text.size(), QLatin1Char(' '));
  }
  return Text + GetAddrLineText(Addr);
}

//
// Selection texts
//

// a lies above b on screen: the greater row; in a row the header above its lines and a
// greater line above a smaller; on one line the smaller column first.
bool CInstTraceWindow::_IsAbove(TRIPLE a, TRIPLE b) {
  if (a.Row != b.Row) return a.Row > b.Row;
  if (a.Inst != b.Inst) {
    if (a.Inst == -1) return true;
    if (b.Inst == -1) return false;
    return a.Inst > b.Inst;
  }
  return a.Col < b.Col;
}

// The line the Down key moves to; the null position below row 0's newest line.
TRIPLE CInstTraceWindow::_NextLineDown(TRIPLE Item) {
  TRIPLE Next = Item;
  if (Item.Inst == -1 && _IsRowExpanded(Item.Row)) {
    Next.Inst = GetRowInstCount(Item.Row) - 1;
  } else if (Item.Inst > 0) {
    Next.Inst = Item.Inst - 1;
  } else if (Item.Row > 0) {
    Next.Row = Item.Row - 1;
    Next.Inst = -1;
  } else {
    return TRIPLE();
  }
  return Next;
}

QString CInstTraceWindow::GetSelectedText() {
  if (m_Cursor == m_Anchor || m_Cursor.IsNull() || m_Anchor.IsNull()) return QString();
  const bool AnchorFirst = _IsAbove(m_Anchor, m_Cursor);
  const TRIPLE Start = AnchorFirst ? m_Anchor : m_Cursor;
  const TRIPLE End = AnchorFirst ? m_Cursor : m_Anchor;
  QStringList Lines;
  const int Left = std::min(Start.Col, End.Col);
  const int Width = std::abs(End.Col - Start.Col);
  for (TRIPLE Line = Start; !Line.IsNull(); Line = _NextLineDown(Line)) {
    const bool First = Line.Row == Start.Row && Line.Inst == Start.Inst;
    const bool Last = Line.Row == End.Row && Line.Inst == End.Inst;
    const QString Text = GetItemText({Line.Row, Line.Inst, 0});
    if (m_BlockSelection) {
      Lines.append(Text.mid(Left, Width));
    } else if (First && Last) {
      Lines.append(Text.mid(Start.Col, End.Col - Start.Col));
    } else if (First) {
      Lines.append(Text.mid(Start.Col));
    } else if (Last) {
      Lines.append(Text.left(End.Col));
    } else {
      Lines.append(Text);
    }
    if (Last) break;
  }
  return Lines.join(QLatin1Char('\n'));
}

QString CInstTraceWindow::GetWordUnderCursor() {
  if (m_Cursor.IsNull()) return QString();
  return _WordAt(GetItemText(m_Cursor), m_Cursor.Col);
}

// The word of a line's text at a column, bounded by word boundaries and line ends.
QString CInstTraceWindow::_WordAt(const QString& Text, int Column) {
  static const QRegularExpression Pattern(QStringLiteral("(\\b)|(\\n)|(\\r)"));
  const int Col = std::clamp<int>(Column, 0, (int)Text.size());
  const QRegularExpressionMatch Right = Pattern.match(Text, Col);
  int Left = -1;
  for (int i = Col; i >= 0 && Left < 0; i--) {
    const QRegularExpressionMatch m = Pattern.match(Text, i);
    if (m.hasMatch() && m.capturedStart() == i) Left = i;
  }
  if (!Right.hasMatch() || Left < 0 || Left >= Right.capturedStart()) return QString();
  return Text.mid(Left, Right.capturedStart() - Left).trimmed();
}

void CInstTraceWindow::SetSelection(TRIPLE Anchor, TRIPLE Cursor, bool Block) {
  m_Anchor = Anchor;
  m_Cursor = Cursor;
  m_BlockSelection = Block ? 1 : 0;
  if (_NeedsRepaint()) _UpdateCanvas();
}

void CInstTraceWindow::UnselectAll() {
  m_Anchor = m_Cursor;
  m_BlockSelection = 0;
}
