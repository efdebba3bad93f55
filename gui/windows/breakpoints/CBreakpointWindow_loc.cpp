// The breakpoint window's location services: location texts, lookups, icons, and moving source
// breakpoints after an edit.
#include <QPixmap>

#include "core/msg.h"
#include "gui/widgets/icons.h"
#include "gui/windows/breakpoints/CBreakpointWindow.h"
#include "gui/windows/breakpoints/tprec.h"
#include "gui/windows/breakpoints/wprec.h"
#include "gui/windows/source/CSourceWindow.h"
#include "symbols/symdb.h"
#include "values/CExpression.h"
#include "values/CSymbol.h"

namespace {

// The catalogue message of each status of an unresolved location text, in status order.
const MSG_ID _aStatusMsg[] = {
    MSG_INVALID_SRC_LOC,     // SRCLOC_STATUS_NO_DESCRIPTOR
    MSG_INVALID_SOURCE_FILE, // SRCLOC_STATUS_BAD_FILE
    MSG_INVALID_LINE,        // SRCLOC_STATUS_BAD_LINE
    MSG_ADDR_NO_LINE_INFO,   // SRCLOC_STATUS_NO_ADDR_LINE
    MSG_SYMBOL_NO_LINE_INFO, // SRCLOC_STATUS_NO_SYM_LINE
};
// The table is indexed by status minus 1, since success has no row: status 1 uses row 0 and the
// last status, 5, uses row 4. A status added without its message stops the build here.
static_assert(sizeof(_aStatusMsg) / sizeof(_aStatusMsg[0]) == SRCLOC_STATUS_NO_SYM_LINE,
              "one message per status");

// Icon rows: whether the breakpoint is of the row's own granularity, by state.
struct BP_ICON_ROW {
  bool Large;       // a breakpoint of exactly the row's granularity
  const char* sOn;  // BP_STATE_ON
  const char* sOff; // BP_STATE_DISABLED
};
// The order matters: _IconName takes row 0 for the large icon and row 1 for the small one.
const BP_ICON_ROW _aIcons[] = {
    {true, "breakpoint-17.png", "breakpoint-disabled-17.png"},
    {false, "breakpoint-small.png", "breakpoint-small-disabled.png"},
};

// States other than on and disabled, such as off or mixed, give an empty name, which the callers
// treat as no icon.
QString _IconName(const CBreakpoint& b, bool Large) {
  const BP_ICON_ROW& r = _aIcons[Large ? 0 : 1];
  if (b.State == BP_STATE_ON) return QString::fromLatin1(r.sOn);
  if (b.State == BP_STATE_DISABLED) return QString::fromLatin1(r.sOff);
  return QString();
}

// Columns are ignored, so two locations on one line count as the same.
bool _SameLine(const CSrcLoc& a, const CSrcLoc& b) {
  return a.FileNo == b.FileNo && a.Line == b.Line;
}

} // namespace

// The text is first evaluated as an expression with an empty source location as its context, then
// resolved as a location in the symbol data. All ones means that neither found an address.
U64 CBreakpointWindow::GetAddrFromText(const QString& Text) {
  const U64 Addr = CExpression::EvaluateText(Text, CSrcLoc()).GetAddress();
  if (Addr != ~0ULL) return Addr;
  int Kind = ELF_LOC_NONE;
  const CAddrRange r = ELF_ResolveLocation(Text, &Kind);
  // Kind decides whether the lookup succeeded, not the start address. For a location that covers a
  // range, its first address is returned.
  return Kind == ELF_LOC_NONE ? ~0ULL : r.Start;
}

// Callers must test Error, not just the result: it is left empty on success, while a failed parse
// still returns the location with its failing status.
CSrcLoc CBreakpointWindow::GetSrcLocFromText(const QString& Text, QString& Error) {
  Error.clear();
  const CSrcLoc Loc = CSrcLoc::FromText(Text, 1);
  char ac[MSG_TEXT_SIZE];
  if (Loc.Status != SRCLOC_STATUS_OK) {
    // A status beyond the table gets the general message instead of reading past the end of the
    // array.
    const bool Known = Loc.Status <= (U32)SRCLOC_STATUS_NO_SYM_LINE;
    const MSG_ID Id = Known ? _aStatusMsg[Loc.Status - 1] : MSG_INVALID_SRC_LOC;
    Error = QString::fromUtf8(MSG_FormatPlain(Id, ac, sizeof(ac)));
    return Loc;
  }
  const CSrcLoc Moved = _MoveToLineWithCode(Loc);
  if (!Moved.IsValid())
    Error = QString::fromUtf8(MSG_Format(MSG_NO_EXECUTABLE_LINE, ac, sizeof(ac)));
  return Moved;
}

// A line with code, or a line of a document with unsaved edits, stays; else the next line with
// code within the search limit, as the line of its first address; else the empty location.
CSrcLoc CBreakpointWindow::_MoveToLineWithCode(const CSrcLoc& Loc) {
  CSourceWindow* pSource = CSourceWindow::GetIfCreated();
  // After unsaved edits the line numbers no longer match the debug information, so the symbol data
  // cannot tell whether this line has code.
  if (pSource != nullptr && pSource->IsDocumentModified(Loc.FileNo)) return Loc;
  if (ELF_SrcLocHasCode(Loc)) return Loc;
  const CSrcLoc Next = ELF_GetNextCodeSrcLoc(Loc);
  if (!Next.IsValid()) return CSrcLoc();
  const U64 Addr = ELF_GetSrcLocAddr(Next);
  // Going through the address returns the location the symbol data gives for it, which can differ
  // from Next.
  return Addr == ~0ULL ? CSrcLoc() : ELF_GetSrcLoc(Addr);
}

// One line can own several addresses, for instance when its code is inlined in more than one
// place. Just those where the line starts are kept, and each becomes one device breakpoint; a line
// without code gives an empty list.
QList<U64> CBreakpointWindow::GetSrcLocCodeAddrs(const CSrcLoc& Loc) {
  QList<U64> Addrs;
  for (U64 a : ELF_GetSrcLocAddrs(Loc)) {
    if (ELF_IsSrcLineStartAddr(Loc, a)) Addrs.append(a);
  }
  return Addrs;
}

// A source breakpoint on the named line wins. If there is none, or the text is no source location,
// the text is resolved to an address and looked up there; an unresolved text gives an empty
// record.
CBreakpoint CBreakpointWindow::GetBPByLocationText(const QString& Text) {
  QString Error;
  const CSrcLoc Loc = CSrcLoc::FromText(Text, 0);
  if (Loc.IsValid() && Loc.Status == SRCLOC_STATUS_OK) {
    const CBreakpoint b = GetBPBySrcLoc(Loc);
    if (b.HoldsSomething()) return b;
  }
  const U64 Addr = GetAddrFromText(Text);
  return Addr == ~0ULL ? CBreakpoint() : GetBPByAddr(Addr);
}

QList<CBreakpoint> CBreakpointWindow::GetBPs(bool SkipLineParts) const {
  return SkipLineParts ? BPModel.GetNonDerivedBPs() : BPModel.GetBPs();
}

CBreakpoint CBreakpointWindow::GetAddrBPOnSrcLine(const CSrcLoc& Loc) const {
  for (const CBreakpoint& b : BPModel.GetBPs()) {
    // Derived records are the address parts of a source breakpoint, which the line already shows
    // by its own icon. Records without an address cannot be mapped to a line.
    if (b.Addr == ~0ULL || b.IsDerived) continue;
    const QSrcLoc Locs = ELF_GetSrcLocs(b.Addr);
    // One address can belong to several locations, so a match with one of them is enough.
    for (int i = Locs.size() - 1; i >= 0; i--) {
      if (_SameLine(Locs[i], Loc)) return b;
    }
  }
  return CBreakpoint();
}

QString CBreakpointWindow::GetSrcLocBPIconName(const CSrcLoc& Loc) const {
  const CBreakpoint b = GetBPBySrcLoc(Loc);
  // A source breakpoint that is on or disabled takes the large icon. In other cases, including a
  // mixed one, the line shows the small icon of an address breakpoint on it, if there is one.
  if (b.State == BP_STATE_ON || b.State == BP_STATE_DISABLED) return _IconName(b, true);
  return _IconName(GetAddrBPOnSrcLine(Loc), false);
}

QString CBreakpointWindow::GetAddrBPIconName(U64 Addr) const {
  const CBreakpoint b = GetBPByAddr(Addr);
  // In an address view the sizes swap: a breakpoint set on the address itself is large, a part of
  // a source breakpoint is small.
  return _IconName(b, !b.IsDerived);
}

QVariant CBreakpointWindow::GetBPIcon(U64 Addr, bool BySrcLoc) const {
  QString Name;
  const CSrcLoc Loc = BySrcLoc ? ELF_GetSrcLoc(Addr) : CSrcLoc();
  // An address without line information falls back to the address icon even when the source icon
  // was asked for.
  Name = Loc.IsValid() ? GetSrcLocBPIconName(Loc) : GetAddrBPIconName(Addr);
  if (Name.isEmpty()) return QVariant();
  return QVariant(GetPixmap(Name));
}

bool CBreakpointWindow::IsBPOnSrcLoc(const CSrcLoc& Loc, I32 State, I32 Type) const {
  const CBreakpoint b = GetBPBySrcLoc(Loc);
  // The type is compared with the implementation in use, not the permitted one. BP_TYPE_ANY skips
  // that comparison, so just the state has to match.
  return b.State == State && (Type == BP_TYPE_ANY || b.ActualImpl == Type);
}

bool CBreakpointWindow::IsBPOnAddr(U64 Addr, I32 State, I32 Type) const {
  const CBreakpoint b = GetBPByAddr(Addr);
  return b.State == State && (Type == BP_TYPE_ANY || b.ActualImpl == Type);
}

QList<CWatchpoint> CBreakpointWindow::GetWPsByAddr(U64 Addr) const {
  QList<CWatchpoint> List;
  // All ones stands for no address, so records that lack one must not match it.
  if (Addr == ~0ULL) return List;
  for (const CWatchpoint& w : BPModel.GetWPs()) {
    if (w.Addr == Addr) List.append(w);
  }
  return List;
}

QList<CWatchpoint> CBreakpointWindow::GetWPsMatching(const QStringList& Args) const {
  return BPModel.FindWPs(Args);
}

// The operation passed to TP_FromText just completes the record and is not compared. A match by
// address anywhere in the list beats a match by line, hence two passes.
TP CBreakpointWindow::GetTPByLocationText(const QString& Text) const {
  const TP Named = TP_FromText(TP_OP_START_TRACE, Text);
  const QList<TP>& List = BPModel.GetTPs();
  for (const TP& t : List) {
    if (Named.Addr != ~0ULL && t.Addr == Named.Addr) return t;
  }
  const CSrcLoc Loc(Named.FileNo, Named.Line);
  for (const TP& t : List) {
    // If the text named no source line, Loc is invalid and this pass finds nothing.
    if (Loc.IsValid() && t.FileNo == Loc.FileNo && t.Line == Loc.Line) return t;
  }
  return TP_Empty();
}

CWatchpoint CBreakpointWindow::_FirstWPOrDefault(const QList<CWatchpoint>& List) {
  return List.isEmpty() ? WP_Default() : List.first();
}

// All breakpoints at or below the edit are cleared before any is set again, so a moved one
// never meets one that has not moved yet.
void CBreakpointWindow::ShiftSrcLocBPs(const CSrcLoc& EditLoc, int LineDelta) {
  // The records are copied first, because clearing and setting change the model's list.
  QList<CBreakpoint> Moved;
  for (const CBreakpoint& b : BPModel.GetBPs()) {
    if (b.Loc.IsValid() && b.Loc.FileNo == EditLoc.FileNo && b.Loc.Line >= EditLoc.Line) {
      Moved.append(b);
    }
  }
  for (const CBreakpoint& b : Moved) {
    ClearBPOnSrcLoc(b.Loc);
  }
  for (const CBreakpoint& b : Moved) {
    CSrcLoc Loc = b.Loc;
    // The unsigned line is widened to signed 64 bits so that a negative delta subtracts: 20 with
    // -2 gives 18.
    Loc.Line = (U32)((I64)Loc.Line + LineDelta);
    SetBPOnSrcLoc(Loc, b.State, b.PermittedImpl);
  }
}
