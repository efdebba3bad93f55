// The breakpoint window's part of the per-user project file (one line per breakpoint, data
// breakpoint and tracepoint, and the vector catch mask among the window's settings), and the
// re-resolution of every breakpoint when the program file is opened again after a rebuild.
#include "gui/windows/breakpoints/CBreakpointWindow.h"

#include <algorithm>
#include <iterator>

#include "core/const.h"
#include "core/log.h"
#include "core/strconv.h"
#include "device/CDevice.h"
#include "device/corequery.h"
#include "gui/framework/CUserFile.h"
#include "gui/widgets/winhelpers.h"
#include "gui/windows/breakpoints/tprec.h"
#include "gui/windows/breakpoints/wprec.h"
#include "symbols/code.h"
#include "symbols/symdb.h"

namespace {

// The line kinds, in the order written; a line belongs to the first whose prefix it has.
const char* const _asLinePrefixes[] = {"Breakpoint", "DataBreakpoint", "Tracepoint"};

bool _HasKey(const QString& Text, const char* sKey) {
  const QString Key = QString::fromLatin1(sKey);
  return Text.startsWith(Key) && Text.mid(Key.size()).trimmed().startsWith(QLatin1Char('='));
}

// Whether a stored line is one of the window's kinds, as ConfigureUser reads it.
bool _IsOwnLine(const QString& Line) {
  const QString Text = StrConv::RemoveQuotes(Line).trimmed();
  for (const char* sPrefix : _asLinePrefixes)
    if (_HasKey(Text, sPrefix)) return true;
  return false;
}

// The address of an instruction start at or after Addr: an address in data, or one without an
// analysed instruction, moves to the next instruction start when there is one.
U64 _CodeAddrAtOrAfter(U64 Addr) {
  if (!Core::IsDataAddr(Addr) && Core::IsInstAnalyzed(Addr)) return Addr;
  U64 Next = ~0ULL;
  return Core::FindNextInstAddr(Addr, &Next) >= 0 && Next != ~0ULL ? Next : Addr;
}

// Lines searched above and below a breakpoint's old line for its text after a rebuild.
const int _REFIND_LINE_LIMIT = 200;

// The line of Loc's file, at most the limit away and nearest first, whose text is Text; the
// distance from Loc's line in *pDelta.
bool _FindMovedLine(const CSrcLoc& Loc, const QString& Text, int* pDelta) {
  for (int k = 0; k <= _REFIND_LINE_LIMIT; k++) {
    for (int d : {k, -k}) {
      const I64 Line = (I64)Loc.Line + d;
      if (Line < 1 || (d < 0 && k == 0)) continue;
      if (CSrcLoc(Loc.FileNo, (U32)Line).GetTextLine().simplified() == Text) {
        *pDelta = d;
        return true;
      }
    }
  }
  return false;
}

} // namespace

//
// Window settings
//

QList<int> CBreakpointWindow::GetUserSettings() {
  return CModelViewWindow::GetUserSettings() << USER_SETTING_VECTOR_CATCH_INDEX_MASK;
}

int CBreakpointWindow::GetUserSetting(QString Name) {
  if (Name == USERFILE_GetSettingKey(USER_SETTING_VECTOR_CATCH_INDEX_MASK, false)) {
    return USER_SETTING_VECTOR_CATCH_INDEX_MASK;
  }
  return CModelViewWindow::GetUserSetting(Name);
}

QString CBreakpointWindow::GetUserSettingName(int Setting) {
  if (Setting == USER_SETTING_VECTOR_CATCH_INDEX_MASK)
    return USERFILE_GetSettingKey(Setting, false);
  return CModelViewWindow::GetUserSettingName(Setting);
}

QString CBreakpointWindow::GetUserSettingValueStr(int Setting) {
  if (Setting == USER_SETTING_VECTOR_CATCH_INDEX_MASK) return QString::number(VectorCatchMask);
  return CModelViewWindow::GetUserSettingValueStr(Setting);
}

bool CBreakpointWindow::SetUserSetting(QString Name, QString ValueStr) {
  if (GetUserSetting(Name) != USER_SETTING_VECTOR_CATCH_INDEX_MASK) {
    return CModelViewWindow::SetUserSetting(Name, ValueStr);
  }
  WriteVectorCatchAsync((U32)StrConv::RemoveQuotes(ValueStr.trimmed()).toInt());
  return true;
}

//
// Lines
//

QStringList CBreakpointWindow::_GetUserConfigLines() const {
  QStringList Lines;
  for (const CBreakpoint& b : BPModel.GetNonDerivedBPsInRowOrder())
    Lines << b.ToUserFileText();
  for (const CWatchpoint& w : BPModel.GetWPs())
    Lines << WP_GetUserFileLine(w);
  for (const TP& t : BPModel.GetTPs())
    Lines << TP_GetUserFileLine(t);
  return Lines;
}

QStringList CBreakpointWindow::GetUserLineKeys() {
  QStringList Keys;
  for (const char* sPrefix : _asLinePrefixes)
    Keys << QString::fromLatin1(sPrefix);
  return Keys;
}

// With breakpoint saving switched off the file's lines stay as they are.
QString CBreakpointWindow::GetUserConfigStr(CUserFile File) {
  QStringList Lines;
  if (IsSessionInfoSaveDisabled(DISABLE_SAVE_BREAKPOINTS)) {
    for (const QString& Line : File.GetLines(QString()))
      if (_IsOwnLine(Line)) Lines << Line;
  } else {
    Lines = _GetUserConfigLines();
    for (const QStringList& Kept : KeptUserLines)
      Lines << Kept;
  }
  const QString Settings = CModelViewWindow::GetUserConfigStr(File);
  if (!Settings.isEmpty()) Lines << Settings;
  return Lines.join(QLatin1Char('\n'));
}

// Every line is offered to the three readers; a file with more breakpoint lines than the
// device's list holds sets the first ones and says once what it left. A line that sets nothing
// is kept as it was, so that a project opened without its program loses none.
void CBreakpointWindow::ConfigureUser(CUserFile File) {
  int nBPs = 0, nDropped = 0;
  for (QStringList& Kept : KeptUserLines)
    Kept.clear();
  for (const QString& Line : File.GetLines(QString())) {
    const QString Text = StrConv::RemoveQuotes(Line).trimmed();
    if (_HasKey(Text, "Breakpoint")) {
      if (nBPs++ < DEVBP_LIST_SIZE) {
        if (!_ConfigureUserBP(Text)) KeptUserLines[0] << Line;
      } else {
        nDropped++;
        KeptUserLines[0] << Line;
      }
    } else if (_HasKey(Text, "DataBreakpoint")) {
      if (!_ConfigureUserWP(Text)) KeptUserLines[1] << Line;
    } else if (_HasKey(Text, "Tracepoint")) {
      if (!_ConfigureUserTP(Text)) KeptUserLines[2] << Line;
    }
  }
  if (nDropped > 0) {
    LOG_Warning(QStringLiteral("User file: %1 breakpoints beyond the first %2 were not set")
                    .arg(nDropped)
                    .arg(DEVBP_LIST_SIZE));
  }
  const int LineNo = GetUserConfigLineNo(File);
  if (LineNo != -1) ApplyUserSettingsStr(File.GetLine(LineNo));
}

// A line of a modified document keeps its line; a line without code moves to the next one
// with code.
CSrcLoc CBreakpointWindow::GetNextSrcLocWithCode(const CSrcLoc& Loc) {
  const CSrcLoc Moved = _MoveToLineWithCode(Loc);
  return Moved.IsValid() ? Moved : Loc;
}

// Waits for the newest breakpoint jobs, then rebuilds the store from the device.
void CBreakpointWindow::_WaitForSetJobs() {
  CDevice* pDevice = CDevice::GetIfCreated();
  if (pDevice != nullptr) {
    pDevice->WaitForJobCompletionOrTO(JT_SET_BP, false, -1);
    pDevice->WaitForJobCompletionOrTO(JT_SET_BPS, false, -1);
  }
  BPModel.Refresh(pDevice);
}

bool CBreakpointWindow::_ConfigureUserBP(const QString& Text) {
  CBreakpoint b = CBreakpoint::FromUserFileText(Text);
  if (!b.HoldsSomething()) return false;
  b.HitCount = 0;
  b.LastCondValue = ~0ULL;
  if (b.Loc.IsValid()) {
    b.Loc = GetNextSrcLocWithCode(b.Loc);
    SetBPOnSrcLoc(b.Loc, b.State, b.PermittedImpl);
  } else {
    SetBPOnAddrAsync(b.Addr, b.State, b.PermittedImpl);
  }
  _WaitForSetJobs();
  EditBP(_MergeWithExisting(b));
  return true;
}

CBreakpoint CBreakpointWindow::_MergeWithExisting(const CBreakpoint& BP) const {
  CBreakpoint Existing = BP.Loc.IsValid() ? GetBPBySrcLoc(BP.Loc) : GetBPByAddr(BP.Addr);
  if (!Existing.HoldsSomething() || Existing.State == BP_STATE_OFF) return BP;
  Existing.MergeDefaults(BP);
  return Existing;
}

bool CBreakpointWindow::_ConfigureUserWP(const QString& Text) {
  const CWatchpoint w = WP_FromUserFileLine(Text);
  if (!WP_IsValid(w)) return false;
  SetWatchpointsOnTarget({w});
  return true;
}

bool CBreakpointWindow::_ConfigureUserTP(const QString& Text) {
  const TP t = TP_FromUserFileLine(Text);
  if (!TP_HoldsSomething(t)) return false;
  SetTracepointsOnTarget({t});
  return true;
}

//
// Re-resolution
//

void CBreakpointWindow::OnProgramFileOpened(QString FilePath) {
  CModelViewWindow::OnProgramFileOpened(FilePath);
  if (!LastOpenedProgram.isEmpty()) {
    if (FilePath == LastOpenedProgram) {
      ReResolveAll();
    } else {
      Clear();
    }
  }
  LastOpenedProgram = FilePath;
}

// How far each source breakpoint's line moved in the rebuilt file: found by its text near its
// old line. Lines are read before anything is cleared.
QMap<BPSRC_KEY, int> CBreakpointWindow::_FindLineShifts(const QList<CBreakpoint>& BPs) {
  QMap<BPSRC_KEY, int> Shifts;
  for (const CBreakpoint& b : BPs) {
    if (!b.Loc.IsValid() || b.Source.isEmpty()) continue;
    b.Loc.GetDocument(true);
    int d = 0;
    if (_FindMovedLine(b.Loc, b.Source, &d)) Shifts.insert(BPSRC_KEY::Of(b.Loc), d);
  }
  return Shifts;
}

// A line whose text was not found again moves as the nearest found line above it in its file,
// else the nearest below it; lines of a file without any stay.
int CBreakpointWindow::_LineShift(const QMap<BPSRC_KEY, int>& Shifts, const CSrcLoc& Loc) {
  auto It = Shifts.upperBound(BPSRC_KEY::Of(Loc));
  if (It != Shifts.constBegin() && std::prev(It).key().FileNo == Loc.FileNo) {
    return std::prev(It).value();
  }
  return It != Shifts.constEnd() && It.key().FileNo == Loc.FileNo ? It.value() : 0;
}

CSrcLoc CBreakpointWindow::_ShiftedLoc(const QMap<BPSRC_KEY, int>& Shifts, CSrcLoc Loc) {
  const I64 Line = (I64)Loc.Line + _LineShift(Shifts, Loc);
  if (Line >= 1) Loc.Line = (U32)Line;
  return Loc;
}

void CBreakpointWindow::ReResolveAll() {
  BackupState();
  const QList<CBreakpoint> BPs = BPModel.GetNonDerivedBPs();
  const QList<CWatchpoint> WPs = BPModel.GetWPs();
  const QList<TP> TPs = BPModel.GetTPs();
  const QMap<BPSRC_KEY, int> Shifts = _FindLineShifts(BPs);
  QStringList Kept[3];
  std::copy(std::begin(KeptUserLines), std::end(KeptUserLines), std::begin(Kept));
  ClearAllBPs();
  ClearAllWatchpointsOnTarget();
  ClearAllTracepointsOnTarget();
  std::copy(std::begin(Kept), std::end(Kept), std::begin(KeptUserLines));
  for (const CBreakpoint& b : BPs) {
    if (b.Loc.IsValid()) {
      CBreakpoint Moved = b;
      Moved.Loc = _ShiftedLoc(Shifts, b.Loc);
      _ReResolveSrcBP(Moved);
    } else {
      _ReResolveAddrBP(b);
    }
  }
  for (const CWatchpoint& w : WPs)
    _ReResolveWP(w);
  for (const TP& t : TPs) {
    const CSrcLoc Loc(t.FileNo, t.Line, t.Column);
    if (Loc.IsValid()) {
      TP Moved = t;
      Moved.Line = _ShiftedLoc(Shifts, Loc).Line;
      _ReResolveSrcTP(Moved);
    } else {
      _ReResolveAddrTP(t);
    }
  }
  RestoreVectorCatchOnTarget();
  RestoreState(VSE_RESTORE_ALL);
}

// A line whose text changed comes back disabled.
void CBreakpointWindow::_ReResolveSrcBP(CBreakpoint BP) {
  const CSrcLoc Loc = GetNextSrcLocWithCode(BP.Loc);
  Loc.GetDocument(true);
  const QString Text = Loc.GetTextLine().simplified();
  const I32 State = Text == BP.Source ? BP.State : BP_STATE_DISABLED;
  BP.Loc = Loc;
  BP.State = State;
  SetBPOnSrcLoc(Loc, State, BP.PermittedImpl);
  _WaitForSetJobs();
  BPModel.UpdateBP(BP, CDevice::GetIfCreated());
  Refresh();
}

// An address now in data moves to the next instruction start; a changed instruction comes back
// disabled.
void CBreakpointWindow::_ReResolveAddrBP(CBreakpoint BP) {
  const U64 Addr = _CodeAddrAtOrAfter(BP.Addr);
  if (!CODE_HasInstText(BP.Addr)) _PrepareInstCache(BP.Addr);
  const QString Text = CODE_GetInstText(BP.Addr).simplified();
  BP.State = Text == BP.Source ? BP.State : BP_STATE_DISABLED;
  BP.Addr = Addr;
  SetBPOnAddrAsync(Addr, BP.State, BP.PermittedImpl);
  _WaitForSetJobs();
  BPModel.UpdateBP(BP, CDevice::GetIfCreated());
  Refresh();
}

// Only a data breakpoint on a symbol comes back, at the symbol's new address.
void CBreakpointWindow::_ReResolveWP(const CWatchpoint& WP) {
  const QString Symbol = WP_GetSymbol(WP);
  if (Symbol.isEmpty()) return;
  const CWatchpoint w = WP_FromSymbol(Symbol, (I32)WP.State, (I32)WP.AccessType, (I32)WP.AccessSize,
                                      (U32)WP.Value, WP.ValueMask);
  if (WP_IsValid(w)) SetWatchpointOnTarget(w);
}

void CBreakpointWindow::_ReResolveSrcTP(TP Tp) {
  const CSrcLoc Loc = GetNextSrcLocWithCode(CSrcLoc(Tp.FileNo, Tp.Line, Tp.Column));
  Tp.FileNo = Loc.FileNo;
  Tp.Line = Loc.Line;
  Tp.Column = Loc.Column;
  Tp.Addr = ELF_GetSrcLocAddr(Loc);
  SetTracepointOnTarget(Tp);
}

void CBreakpointWindow::_ReResolveAddrTP(TP Tp) {
  Tp.Addr = _CodeAddrAtOrAfter(Tp.Addr);
  SetTracepointOnTarget(Tp);
}
