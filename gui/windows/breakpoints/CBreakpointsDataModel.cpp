// The breakpoint window's store: maps refreshed from the device lists, their lookups, and the
// rows of the table built from them.
#include "gui/windows/breakpoints/CBreakpointsDataModel.h"

#include "core/log.h"
#include "core/msg.h"
#include "device/CDevice.h"
#include "gui/widgets/CItemDelegate.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/icons.h"
#include "gui/windows/breakpoints/bptext.h"
#include "gui/windows/breakpoints/tprec.h"
#include "gui/windows/breakpoints/wprec.h"
#include "gui/windows/source/CSourceWindow.h"
#include "script/action.h"
#include "symbols/code.h"

namespace {

// The texts and icon of each kind, by kind - 1.
struct KIND_ROW {
  const char* sType; // Type column
  const char* sIcon; // icon file
};
// The order must follow the kind values: kind 3 reads entry 2, "Data". The first two entries are
// equal because source and address breakpoints look alike in the Type column.
const KIND_ROW _aKinds[] = {
    {"Code", "breakpoint-small.png"},         {"Code", "breakpoint-small.png"},
    {"Data", "watchpoint-small.png"},         {"Trace Start", "tracepoint-12-start.png"},
    {"Trace Stop", "tracepoint-12-stop.png"},
};

// The commands a check box runs: checked, unchecked.
struct CHECK_COMMANDS {
  const char* sOn;  // command that enables
  const char* sOff; // command that disables
};
const CHECK_COMMANDS _CmdSrc = {"Break.EnableOnSrc", "Break.DisableOnSrc"};
const CHECK_COMMANDS _CmdAddr = {"Break.Enable", "Break.Disable"};
const CHECK_COMMANDS _CmdSymbol = {"Break.EnableOnSymbol", "Break.DisableOnSymbol"};
const CHECK_COMMANDS _CmdData = {"Break.EnableOnData", "Break.DisableOnData"};
const CHECK_COMMANDS _CmdTrace = {"Trace.EnablePoint", "Trace.DisablePoint"};

const char* const _asHeaders[] = {"", "Type", "Location", "Extras"};
// Only the width counts; data() pairs it with a height of 0.
const int _CHECK_COLUMN_WIDTH = 30; // size hint of column 0
const int _CHILD_DIM_AMOUNT = 115;  // how far child locations move from the dimmed colour

int _Command(const CHECK_COMMANDS& c, bool Checked) {
  return ACTION_FindByCommandName(QString::fromLatin1(Checked ? c.sOn : c.sOff));
}

// Runs of white space, such as tabs between mnemonic and operands, shrink to one space so that the
// text fits on one table line.
QString _SimplifiedInstText(U64 Addr) {
  return CODE_GetInstText(Addr).simplified();
}

// The line's text as the source window shows it (an open, edited document included).
QString _LineText(const CSrcLoc& Loc) {
  Loc.GetDocument(true);
  CSourceWindow* pSource = CSourceWindow::GetIfCreated();
  // Without a source window the location itself supplies the line. Leading indentation is dropped
  // in both cases.
  return (pSource != nullptr ? pSource->GetFileTextLine(Loc) : Loc.GetTextLine()).simplified();
}

void _UpdateSourceText(CBreakpoint& b) {
  const QString Text = _LineText(b.Loc);
  // An empty result leaves the former text in place, so a record keeps the last line that could be
  // read.
  if (!Text.isEmpty()) b.Source = Text;
}

bool _SameIdentity(const BP_ITEM& a, const BP_ITEM& b) {
  // Relies on the trace kinds being numbered after the others. Two trace rows are the same when
  // operation and address agree, so a start and a stop point at one address stay separate rows.
  const bool aTrace = a.Kind >= BP_ITEM_TP_START, bTrace = b.Kind >= BP_ITEM_TP_START;
  if (aTrace || bTrace) return aTrace && bTrace && a.Op == b.Op && a.Addr == b.Addr;
  if (a.Kind != b.Kind) return false;
  if (a.Kind == BP_ITEM_SRC_BP) return a.SrcKey == b.SrcKey;
  if (a.Kind == BP_ITEM_ADDR_BP) return a.Addr == b.Addr;
  // Code rows have returned by now, so what is left are two data breakpoints, compared by their
  // own rule.
  return WP_IsSame(a.WP, b.WP);
}

// The group of a kind in the row order: code, data, trace; -1 drops the row.
int _Group(int Kind) {
  if (Kind == BP_ITEM_SRC_BP || Kind == BP_ITEM_ADDR_BP) return 0;
  if (Kind == BP_ITEM_WP) return 1;
  if (Kind == BP_ITEM_TP_START || Kind == BP_ITEM_TP_STOP) return 2;
  return -1;
}

void _SetKindTexts(BP_ITEM* p) {
  // A kind outside the table, 0 included, leaves type text and icon as they were.
  if (p->Kind < 1 || p->Kind > (int)(sizeof(_aKinds) / sizeof(_aKinds[0]))) return;
  p->TypeText = QString::fromLatin1(_aKinds[p->Kind - 1].sType);
  p->Icon = GetIcon(QString::fromLatin1(_aKinds[p->Kind - 1].sIcon));
}

// States other than on and mixed show as an empty box.
int _CheckState(U32 State) {
  if (State == BP_STATE_ON) return Qt::Checked;
  return State == BP_STATE_MIXED ? Qt::PartiallyChecked : Qt::Unchecked;
}

// The records of one of the device's lists, in list order; none without a device.
template <typename T> QList<T> _CopyDeviceList(CDevice* pDevice, I32 (CDevice::*pfGet)(T*)) {
  QList<T> List;
  if (pDevice == nullptr) return List;
  // The getter receives a bare pointer and no capacity, so DEVBP_LIST_SIZE has to cover the
  // longest list it can write.
  std::vector<T> a(DEVBP_LIST_SIZE);
  // A count of zero or below skips the loop and gives an empty list.
  const I32 n = (pDevice->*pfGet)(a.data());
  for (I32 i = 0; i < n; i++)
    List.append(a[i]);
  return List;
}

TP _NoTP() {
  return TP_Empty();
}

} // namespace

CBreakpointsDataModel::CBreakpointsDataModel(SRC_ADDRS_FUNC* pfSrcAddrs, QAbstractItemView* pView)
    : CTableModel(pView), m_pfSrcAddrs(pfSrcAddrs) {}

CBreakpointsDataModel::~CBreakpointsDataModel() = default;

//
// Refresh
//

void CBreakpointsDataModel::Refresh(CDevice* pDevice) {
  // The reset brackets the whole refresh because the model indexes hold raw pointers to rows that
  // _BuildItems replaces. The order inside matters: source lines are combined from the address
  // records, so those are loaded first, and the rows copy texts and states from the maps, so they
  // are built last.
  BeginResetModel();
  _LoadAddrBPs(pDevice);
  _CacheInstTexts(pDevice);
  _UpdateSrcBPs();
  _LoadWPs(pDevice);
  _LoadTPs(pDevice);
  _BuildItems();
  EndResetModel();
}

void CBreakpointsDataModel::Clear() {
  // m_NextId is not reset, so rows made after a clear get ids that no earlier row had.
  BeginResetModel();
  m_SrcMap.clear();
  m_SrcTypes.clear();
  m_AddrMap.clear();
  m_WPs.clear();
  m_TPs.clear();
  m_Items.clear();
  EndResetModel();
  // With no rows left, this only removes the old highlights from the delegate.
  _UpdateTextSpans();
}

void CBreakpointsDataModel::_LoadAddrBPs(CDevice* pDevice) {
  // The map is built anew from the device list, so an address the device no longer reports loses
  // its record, and without a device the map ends up empty.
  QMap<U64, CBreakpoint> New;
  if (pDevice != nullptr) {
    std::vector<BP> aBP(DEVBP_LIST_SIZE);
    const I32 n = pDevice->GetBreakpoints(aBP.data());
    for (I32 i = 0; i < n; i++) {
      const BP& e = aBP[i];
      if (e.State == BP_STATE_ON_HIDDEN) continue;
      // A known address starts from its old record, which keeps what the device list does not
      // carry, such as condition, skip count and script callback. The fields below are then
      // overwritten from the device.
      CBreakpoint r = m_AddrMap.value(e.Addr, CBreakpoint(e.Addr, (I32)e.State, (I32)e.Type));
      r.State = (I32)e.State;
      r.PermittedImpl = (I32)e.Type; // a set with another type changes it
      r.ActualImpl = (I32)e.ImplType;
      r.HitCount = e.HitCount;
      // _CombineSrcBP sets this again for addresses that belong to a source line. Were it not
      // cleared here, an address whose line was removed would never get a row of its own.
      r.IsDerived = false;
      New.insert(e.Addr, r);
    }
  }
  m_AddrMap = New;
}

// The instruction texts are analysed once, before the records read them.
void CBreakpointsDataModel::_CacheInstTexts(CDevice* pDevice) {
  if (pDevice == nullptr) return;
  for (auto It = m_AddrMap.begin(); It != m_AddrMap.end(); ++It) {
    // A whole function is analysed at once if possible, which can serve several breakpoints; a
    // negative result falls back to the single instruction.
    if (!CODE_HasInstText(It.key()) && CODE_AnalyzeFunc(It.key()) < 0) {
      CODE_AnalyzeInst(It.key());
    }
    It->Source = _SimplifiedInstText(It.key());
  }
}

QList<CBreakpoint> CBreakpointsDataModel::GetSrcBPChildren(const CBreakpoint& SrcBP) const {
  QList<CBreakpoint> Children;
  // Without a valid line or an address resolver there are no children, which callers treat like a
  // line that has no code.
  if (!SrcBP.Loc.IsValid() || m_pfSrcAddrs == nullptr) return Children;
  for (U64 a : m_pfSrcAddrs(SrcBP.Loc)) {
    const auto It = m_AddrMap.constFind(a);
    // Addresses of the line that have no breakpoint record are left out. The list holds copies, so
    // a change meant to last has to go to m_AddrMap.
    if (It != m_AddrMap.constEnd()) Children.append(*It);
  }
  return Children;
}

// The combination starts from the type the line was given, so a line whose addresses agree
// again no longer reads as mixed.
CBreakpoint CBreakpointsDataModel::_CombineSrcBP(const CBreakpoint& SrcBP) {
  CBreakpoint r = SrcBP;
  // r.PermittedImpl may still be BP_TYPE_MIXED from the last refresh; the type kept in m_SrcTypes
  // replaces it before the children are compared.
  r.PermittedImpl = m_SrcTypes.value(BPSRC_KEY::Of(SrcBP.Loc), r.PermittedImpl);
  const QList<CBreakpoint> Children = GetSrcBPChildren(SrcBP);
  // Goes false at the first difference, which alone is recorded. Children with states on, on, off
  // give: on taken from the first, the second agrees, the third turns the line to mixed.
  bool Compare = true;
  for (int i = 0; i < Children.size(); i++) {
    const CBreakpoint& c = Children[i];
    // Done for each child, also after a difference was found, which is why the loop does not end
    // early. _BuildItems relies on the mark to leave the address out of the top level.
    m_AddrMap[c.Addr].IsDerived = true;
    if (i == 0) {
      // The first child sets the values the others are compared with. A line without children
      // skips the loop and keeps its own state.
      r.State = c.State;
      r.ActualImpl = c.ActualImpl;
    } else if (Compare && c.State != r.State) {
      r.State = BP_STATE_MIXED;
      Compare = false;
    } else if (Compare && c.ActualImpl != r.ActualImpl) {
      r.PermittedImpl = BP_TYPE_MIXED;
      Compare = false;
    }
  }
  return r;
}

void CBreakpointsDataModel::_UpdateSrcBPs() {
  for (auto It = m_SrcMap.begin(); It != m_SrcMap.end(); ++It) {
    *It = _CombineSrcBP(*It);
  }
}

void CBreakpointsDataModel::_LoadWPs(CDevice* pDevice) {
  m_WPs = _CopyDeviceList(pDevice, &CDevice::GetWatchpoints);
}

void CBreakpointsDataModel::_LoadTPs(CDevice* pDevice) {
  m_TPs = _CopyDeviceList(pDevice, &CDevice::GetTracepoints);
}

//
// Rows
//

std::unique_ptr<BP_ITEM> CBreakpointsDataModel::_MakeBPItem(const CBreakpoint& BP) const {
  auto p = std::make_unique<BP_ITEM>();
  // A valid source location decides the kind. The identity field the other kind uses gets a
  // filler: key {0, 0} or address ~0.
  const bool OnSrc = BP.Loc.IsValid();
  p->Kind = OnSrc ? BP_ITEM_SRC_BP : BP_ITEM_ADDR_BP;
  p->SrcKey = OnSrc ? BPSRC_KEY::Of(BP.Loc) : BPSRC_KEY{0, 0};
  p->Addr = OnSrc ? ~0ULL : BP.Addr;
  p->State = (U32)BP.State;
  _SetKindTexts(p.get());
  p->Location = BP.GetLocationText();
  p->LongLocation = BP.GetFullLocationText();
  // The runs in Spans are offsets into exactly this text, so the two have to be replaced together.
  p->Extras = BP.GetDescription(p->Spans);
  return p;
}

std::unique_ptr<BP_ITEM> CBreakpointsDataModel::_MakeWPItem(const CWatchpoint& WP) const {
  auto p = std::make_unique<BP_ITEM>();
  p->Kind = BP_ITEM_WP;
  // The row keeps its own copy, by which GetWPOfIndex later finds the current record in m_WPs.
  p->WP = WP;
  p->State = WP.State;
  _SetKindTexts(p.get());
  p->Location = WP_GetLocationDisplayText(WP);
  p->LongLocation = WP_GetLocationText(WP);
  p->Extras = WP_GetDescription(WP);
  return p;
}

std::unique_ptr<BP_ITEM> CBreakpointsDataModel::_MakeTPItem(const TP& Tp) const {
  auto p = std::make_unique<BP_ITEM>();
  // Any operation other than start is shown as a stop point.
  p->Kind = Tp.Op == TP_OP_START_TRACE ? BP_ITEM_TP_START : BP_ITEM_TP_STOP;
  p->Addr = Tp.Addr;
  p->Op = Tp.Op;
  p->State = Tp.State;
  _SetKindTexts(p.get());
  p->Location = TP_GetLocationDisplayText(Tp);
  p->LongLocation = TP_GetLocationText(Tp);
  p->Extras = TP_GetExtrasText(Tp);
  return p;
}

void CBreakpointsDataModel::_BuildItems() {
  ITEMS New;
  // A line with two addresses that both have breakpoints becomes one row with two children. An
  // address that two lines share appears under both.
  for (const CBreakpoint& s : m_SrcMap) {
    std::unique_ptr<BP_ITEM> p = _MakeBPItem(s);
    for (const CBreakpoint& c : GetSrcBPChildren(s))
      p->Children.push_back(_MakeBPItem(c));
    New.push_back(std::move(p));
  }
  for (const CBreakpoint& a : m_AddrMap) {
    // Derived addresses already appear as children; here they would show a second time.
    if (!a.IsDerived) New.push_back(_MakeBPItem(a));
  }
  for (const CWatchpoint& w : m_WPs)
    New.push_back(_MakeWPItem(w));
  for (const TP& t : m_TPs)
    New.push_back(_MakeTPItem(t));
  // Merging settles the final order, numbering needs that order, and the highlights are attached
  // through indexes of the numbered rows.
  _MergeItems(New);
  _NumberItems();
  _UpdateTextSpans();
}

// A row keeps the id of the row that showed the same record; its children likewise.
void CBreakpointsDataModel::_AssignIds(BP_ITEM* pNew, const BP_ITEM* pOld) {
  // Only a record without an old row uses up a new id. If a line with id 4 and child 5 gains a
  // second address, 4 and 5 stay and the new child takes the next free id.
  pNew->Id = pOld != nullptr ? pOld->Id : m_NextId++;
  for (std::unique_ptr<BP_ITEM>& c : pNew->Children) {
    const BP_ITEM* pOldChild = nullptr;
    if (pOld != nullptr) {
      for (const std::unique_ptr<BP_ITEM>& o : pOld->Children) {
        if (_SameIdentity(*o, *c)) pOldChild = o.get();
      }
    }
    _AssignIds(c.get(), pOldChild);
  }
}

// Old rows keep their places with their new content; new rows follow; then code rows, data
// breakpoints and tracepoints are grouped in that order.
void CBreakpointsDataModel::_MergeItems(ITEMS& New) {
  // Marks entries of New that were moved out. Their pointers are null from then on, so Taken has
  // to be tested before New[i] is dereferenced.
  std::vector<bool> Taken(New.size(), false);
  ITEMS Merged;
  // With old rows A, B, C and new records C, D, A the result is A, C, D: B is gone, A and C keep
  // their relative order and D goes to the end.
  for (const std::unique_ptr<BP_ITEM>& o : m_Items) {
    for (size_t i = 0; i < New.size(); i++) {
      if (Taken[i] || !_SameIdentity(*o, *New[i])) continue;
      Taken[i] = true;
      _AssignIds(New[i].get(), o.get());
      Merged.push_back(std::move(New[i]));
      break;
    }
  }
  for (size_t i = 0; i < New.size(); i++) {
    if (Taken[i]) continue;
    _AssignIds(New[i].get(), nullptr);
    Merged.push_back(std::move(New[i]));
  }
  ITEMS Result;
  // One pass for each value _Group can return from 0 to 2; a further group would need a higher
  // limit. Within a group the merged order is kept.
  for (int g = 0; g < 3; g++) {
    for (std::unique_ptr<BP_ITEM>& p : Merged) {
      // Rows taken in an earlier pass have left a null pointer behind.
      if (p != nullptr && _Group(p->Kind) == g) Result.push_back(std::move(p));
    }
  }
  // This frees the former rows, and with them every pointer held by older model indexes.
  m_Items = std::move(Result);
}

// parent() builds its index from the Row and Parent set here, so this has to run after each change
// of the row order.
void CBreakpointsDataModel::_NumberItems() {
  for (size_t i = 0; i < m_Items.size(); i++) {
    BP_ITEM* p = m_Items[i].get();
    p->Row = (int)i;
    p->Parent = nullptr;
    for (size_t k = 0; k < p->Children.size(); k++) {
      p->Children[k]->Row = (int)k;
      p->Children[k]->Parent = p;
    }
  }
}

void CBreakpointsDataModel::_UpdateTextSpans() {
  QAbstractItemView* pView = GetView();
  CItemDelegate* pDelegate =
      pView != nullptr ? qobject_cast<CItemDelegate*>(pView->itemDelegate()) : nullptr;
  // A view with another kind of delegate, or no view at all, shows the extras without coloured
  // runs.
  if (pDelegate == nullptr) return;
  // Highlights are attached to positions in the table, which may now show other records, so all
  // are rebuilt.
  pDelegate->ClearHighlights();
  for (int r = 0; r < rowCount(); r++) {
    const QModelIndex Top = index(r, COL_EXTRAS);
    pDelegate->AddHighlights(Top, m_Items[r]->Spans);
    // Children hang below column 0; asking with the extras column would return 0 rows.
    for (int k = 0; k < rowCount(index(r, 0)); k++) {
      const QModelIndex Child = index(k, COL_EXTRAS, index(r, 0));
      pDelegate->AddHighlights(Child, m_Items[r]->Children[k]->Spans);
    }
  }
}

// An empty table counts as flat too.
bool CBreakpointsDataModel::IsFlat() const {
  for (const std::unique_ptr<BP_ITEM>& p : m_Items) {
    if (!p->Children.empty()) return false;
  }
  return true;
}

//
// Records
//

void CBreakpointsDataModel::SetSrcBP(const CSrcLoc& Loc, I32 State, I32 Type) {
  const BPSRC_KEY Key = BPSRC_KEY::Of(Loc);
  // An existing record for the line is reused, so condition, skip count and messages survive a new
  // state or type.
  CBreakpoint r = m_SrcMap.value(Key, CBreakpoint(Loc));
  r.Loc = Loc;
  // ~0 stands for "no address" throughout the model; a source record is identified by its line
  // alone.
  r.Addr = ~0ULL;
  r.State = State;
  r.PermittedImpl = Type;
  _UpdateSourceText(r);
  // Only the maps change here. The table shows it after the next Refresh.
  m_SrcMap.insert(Key, r);
  _KeepSrcType(Key, Type);
}

// A combined "mixed" is no type of the line's own: the one given before stays.
void CBreakpointsDataModel::_KeepSrcType(const BPSRC_KEY& Key, I32 Type) {
  if (Type != BP_TYPE_MIXED) m_SrcTypes.insert(Key, Type);
}

void CBreakpointsDataModel::RemoveSrcBP(const CSrcLoc& Loc) {
  // The address records stay. Those the device still reports get rows of their own at the next
  // Refresh, unless another line claims them.
  m_SrcMap.remove(BPSRC_KEY::Of(Loc));
  m_SrcTypes.remove(BPSRC_KEY::Of(Loc));
}

void CBreakpointsDataModel::RemoveAllSrcBPs() {
  m_SrcMap.clear();
  m_SrcTypes.clear();
}

bool CBreakpointsDataModel::_StoreAddrBP(const CBreakpoint& BP, CDevice* pDevice) {
  // Only replaces a record that exists; an unknown address is logged and refused rather than
  // added.
  if (!m_AddrMap.contains(BP.Addr)) {
    LOG_Warning(QString::fromUtf8(MSG_GetEntry(MSG_EDIT_BP_NOT_SET)->sText));
    return false;
  }
  m_AddrMap.insert(BP.Addr, BP);
  // The device is told whether a condition exists, but only for an address in its own list. The
  // record is stored either way.
  if (pDevice != nullptr && pDevice->BpListFind(BP.Addr) >= 0) {
    pDevice->SetBreakpointHasCondition(BP.Addr, BP.HasCondition() ? 1 : 0);
  }
  return true;
}

bool CBreakpointsDataModel::UpdateBP(const CBreakpoint& BP, CDevice* pDevice) {
  // A record with neither line nor address is refused without a log entry.
  if (!BP.Loc.IsValid()) return BP.Addr != ~0ULL && _StoreAddrBP(BP, pDevice);
  const BPSRC_KEY Key = BPSRC_KEY::Of(BP.Loc);
  if (!m_SrcMap.contains(Key)) {
    LOG_Warning(QString::fromUtf8(MSG_GetEntry(MSG_EDIT_BP_NOT_SET)->sText));
    return false;
  }
  CBreakpoint s = BP;
  // Done before the copies are made, so each address record starts out with the line's text.
  _UpdateSourceText(s);
  m_SrcMap.insert(Key, s);
  _KeepSrcType(Key, BP.PermittedImpl);
  bool Ok = true;
  const QList<U64> Addrs = m_pfSrcAddrs != nullptr ? m_pfSrcAddrs(BP.Loc) : QList<U64>();
  for (U64 a : Addrs) {
    CBreakpoint c = s;
    // The store call stands left of && so that it runs for the remaining addresses even after one
    // has failed. One address without a record makes the whole result false.
    Ok = _StoreAddrBP(c.MoveToAddr(a), pDevice) && Ok;
  }
  return Ok;
}

// Replaces a record that is already known and ignores others silently. Unlike UpdateBP it leaves
// the device, the source text and the line's address records alone.
void CBreakpointsDataModel::KeepBP(const CBreakpoint& BP) {
  if (BP.Loc.IsValid()) {
    const BPSRC_KEY Key = BPSRC_KEY::Of(BP.Loc);
    if (m_SrcMap.contains(Key)) {
      m_SrcMap.insert(Key, BP);
      _KeepSrcType(Key, BP.PermittedImpl);
    }
  } else if (m_AddrMap.contains(BP.Addr)) {
    m_AddrMap.insert(BP.Addr, BP);
  }
}

//
// Lookups
//

CBreakpoint CBreakpointsDataModel::GetBPBySrcLoc(const CSrcLoc& Loc) const {
  return m_SrcMap.value(BPSRC_KEY::Of(Loc), CBreakpoint());
}

CBreakpoint CBreakpointsDataModel::GetBPByAddr(U64 Addr) const {
  return m_AddrMap.value(Addr, CBreakpoint());
}

QList<CBreakpoint> CBreakpointsDataModel::GetBPs() const {
  // Source records come first, then address records, each in key order. Derived ones are included.
  QList<CBreakpoint> List = m_SrcMap.values();
  List.append(m_AddrMap.values());
  return List;
}

QList<CBreakpoint> CBreakpointsDataModel::GetNonDerivedBPs() const {
  QList<CBreakpoint> List;
  for (const CBreakpoint& b : GetBPs()) {
    if (!b.IsDerived) List.append(b);
  }
  return List;
}

QList<CBreakpoint> CBreakpointsDataModel::GetNonDerivedBPsInRowOrder() const {
  // Rest shrinks as rows claim their records. With records S1, S2, A1 and rows S2, A1 the result
  // is S2, A1, S1: records that have no row yet follow at the end.
  QList<CBreakpoint> Rest = GetNonDerivedBPs(), List;
  for (const std::unique_ptr<BP_ITEM>& p : m_Items) {
    for (int i = 0; i < Rest.size(); i++) {
      const CBreakpoint& b = Rest[i];
      const bool Same = p->Kind == BP_ITEM_SRC_BP
                            ? b.Loc.IsValid() && BPSRC_KEY::Of(b.Loc) == p->SrcKey
                            : p->Kind == BP_ITEM_ADDR_BP && !b.Loc.IsValid() && b.Addr == p->Addr;
      if (!Same) continue;
      // takeAt shifts the list and invalidates b, so the inner loop has to end right after it.
      List << Rest.takeAt(i);
      break;
    }
  }
  return List + Rest;
}

const BP_ITEM* CBreakpointsDataModel::_Item(const QModelIndex& Index) const {
  // An index from another model, such as a proxy on top of this one, is mapped back first; if it
  // still does not belong here, the caller gets null.
  const QModelIndex i = Index.model() == this ? Index : MapToSource(Index);
  if (!i.isValid() || i.model() != this) return nullptr;
  return static_cast<const BP_ITEM*>(i.internalPointer());
}

CBreakpoint CBreakpointsDataModel::GetBPOfIndex(const QModelIndex& Index) const {
  const BP_ITEM* p = _Item(Index);
  if (p == nullptr) return CBreakpoint();
  // The row supplies only the identity. The record comes from the map, so edits made since the
  // rows were built are seen, and a removed record gives an empty one.
  if (p->Kind == BP_ITEM_SRC_BP) return m_SrcMap.value(p->SrcKey, CBreakpoint());
  if (p->Kind == BP_ITEM_ADDR_BP) return GetBPByAddr(p->Addr);
  return CBreakpoint();
}

CWatchpoint CBreakpointsDataModel::GetWPOfIndex(const QModelIndex& Index) const {
  const BP_ITEM* p = _Item(Index);
  if (p != nullptr && p->Kind == BP_ITEM_WP) {
    for (const CWatchpoint& w : m_WPs) {
      // Returns the list's record, not the copy in the row, whose state may be older.
      if (WP_IsSame(w, p->WP)) return w;
    }
  }
  return WP_Default();
}

TP CBreakpointsDataModel::GetTPOfIndex(const QModelIndex& Index) const {
  const BP_ITEM* p = _Item(Index);
  if (p != nullptr && _Group(p->Kind) == 2) {
    for (const TP& t : m_TPs) {
      if (t.Op == p->Op && t.Addr == p->Addr) return t;
    }
  }
  return _NoTP();
}

QList<CWatchpoint> CBreakpointsDataModel::FindWPs(const QStringList& Args) const {
  QList<CWatchpoint> List;
  for (const CWatchpoint& w : m_WPs) {
    if (WP_MatchesCommandArgs(w, Args)) List.append(w);
  }
  return List;
}

QList<CWatchpoint> CBreakpointsDataModel::GetWPsByAddr(U64 Addr) const {
  if (Addr == ~0ULL) return {};
  // Padded to at least eight digits: 0x20 becomes "0x00000020". Longer addresses are not cut.
  return FindWPs({QStringLiteral("0x%1").arg(Addr, 8, 16, QLatin1Char('0'))});
}

TP CBreakpointsDataModel::GetTPBySrcLoc(const CSrcLoc& Loc) const {
  for (const TP& t : m_TPs) {
    // The first match in list order wins when a line has several tracepoints.
    if (t.FileNo == Loc.FileNo && t.Line == Loc.Line) return t;
  }
  return _NoTP();
}

CBreakpoint CBreakpointsDataModel::GetBPByLocationText(const QString& Text,
                                                       SRC_PARSE_FUNC* pfParse) const {
  U64 Addr = 0;
  // Hexadecimal is tried first, so text that reads as an address never reaches the source parser.
  if (BPTEXT_ParseHex(Text, 64, &Addr)) return GetBPByAddr(Addr);
  const CSrcLoc Loc = pfParse != nullptr ? pfParse(Text) : CSrcLoc();
  return Loc.IsValid() ? GetBPBySrcLoc(Loc) : CBreakpoint();
}

TP CBreakpointsDataModel::GetTPByLocationText(const QString& Text, SRC_PARSE_FUNC* pfParse) const {
  U64 Addr = 0;
  if (BPTEXT_ParseHex(Text, 64, &Addr)) {
    for (const TP& t : m_TPs) {
      // With a start and a stop point at one address, the one listed first is returned.
      if (t.Addr == Addr) return t;
    }
    return _NoTP();
  }
  const CSrcLoc Loc = pfParse != nullptr ? pfParse(Text) : CSrcLoc();
  return Loc.IsValid() ? GetTPBySrcLoc(Loc) : _NoTP();
}

//
// Qt model interface
//

QModelIndex CBreakpointsDataModel::index(int Row, int Column, const QModelIndex& Parent) const {
  if (Row < 0 || Column < 0 || Column >= NUM_COLUMNS) return QModelIndex();
  if (!Parent.isValid()) {
    if (Row >= (int)m_Items.size()) return QModelIndex();
    // The index carries the row's address, which the other methods read back through
    // internalPointer(). It is valid only until the rows are rebuilt.
    return createIndex(Row, Column, m_Items[Row].get());
  }
  const BP_ITEM* p = static_cast<const BP_ITEM*>(Parent.internalPointer());
  if (p == nullptr || Row >= (int)p->Children.size()) return QModelIndex();
  return createIndex(Row, Column, p->Children[Row].get());
}

QModelIndex CBreakpointsDataModel::parent(const QModelIndex& Index) const {
  const BP_ITEM* p =
      Index.isValid() ? static_cast<const BP_ITEM*>(Index.internalPointer()) : nullptr;
  if (p == nullptr || p->Parent == nullptr) return QModelIndex();
  // Qt expects parent indexes in column 0, which matches rowCount() giving children to that column
  // only.
  return createIndex(p->Parent->Row, 0, p->Parent);
}

int CBreakpointsDataModel::rowCount(const QModelIndex& Parent) const {
  if (!Parent.isValid()) return (int)m_Items.size();
  if (Parent.column() != 0) return 0;
  const BP_ITEM* p = static_cast<const BP_ITEM*>(Parent.internalPointer());
  return p != nullptr ? (int)p->Children.size() : 0;
}

int CBreakpointsDataModel::columnCount(const QModelIndex&) const {
  return NUM_COLUMNS;
}

bool CBreakpointsDataModel::hasChildren(const QModelIndex& Parent) const {
  // The invisible root always claims children, even when the table is empty.
  return !Parent.isValid() || rowCount(Parent) > 0;
}

QVariant CBreakpointsDataModel::data(const QModelIndex& Index, int Role) const {
  const BP_ITEM* p =
      Index.isValid() ? static_cast<const BP_ITEM*>(Index.internalPointer()) : nullptr;
  if (p == nullptr) return QVariant();
  const int c = Index.column();
  switch (Role) {
  case Qt::DisplayRole:
    return c == COL_TYPE       ? p->TypeText
           : c == COL_LOCATION ? p->Location
           : c == COL_EXTRAS   ? p->Extras
                               : QString();
  case Qt::DecorationRole:
    return c == COL_TYPE ? QVariant(p->Icon) : QVariant();
  case Qt::ForegroundRole:
    if (c == COL_LOCATION && p->Parent != nullptr) {
      // Moves the location of a child row away from the dimmed colour, so it stands out from that
      // of its source line.
      return AdjustColor(GetTextColor(false), _CHILD_DIM_AMOUNT);
    }
    return CTableModel::data(Index, Role);
  case Qt::CheckStateRole:
    return c == COL_CHECK ? QVariant(_CheckState(p->State)) : QVariant();
  case Qt::SizeHintRole:
    return c == COL_CHECK ? QVariant(QSize(_CHECK_COLUMN_WIDTH, 0))
                          : CTableModel::data(Index, Role);
  case ROLE_RAW_VALUE:
    return p->Row;
  case ROLE_ITEM_ID:
    return p->Id;
  case ROLE_EXPORT_TEXT:
    // Exported text uses the long location, and commas in the extras become blanks: "When x, call
    // f" turns into "When x  call f" with two blanks.
    return c == COL_TYPE       ? p->TypeText
           : c == COL_LOCATION ? p->LongLocation
           : c == COL_EXTRAS   ? QString(p->Extras).replace(QLatin1Char(','), QLatin1Char(' '))
                               : QString();
  case ROLE_TOOL_TIP_TITLE:
    return (int)COL_LOCATION;
  default:
    return CTableModel::data(Index, Role);
  }
}

bool CBreakpointsDataModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  if ((Role != Qt::EditRole && Role != Qt::CheckStateRole) || Index.column() != COL_CHECK) {
    return CTableModel::setData(Index, Value, Role);
  }
  const BP_ITEM* p =
      Index.isValid() ? static_cast<const BP_ITEM*>(Index.internalPointer()) : nullptr;
  if (p == nullptr || _Group(p->Kind) < 0) return false;
  // A partly checked value counts as checked and so runs the enabling command.
  const bool Checked = Value.toInt() != Qt::Unchecked;
  // Nothing is written to the row: the box follows the state found at the next Refresh. The return
  // value is true even if no command was run.
  _RunCheckCommand(p, Checked);
  return true;
}

// The record's command; nothing when the row's record is gone.
bool CBreakpointsDataModel::_RunCheckCommand(const BP_ITEM* p, bool Checked) {
  // The lookups take an index, so one is made for the row; they read only its pointer, which makes
  // this work for child rows too.
  const QModelIndex Index = createIndex(p->Row, 0, const_cast<BP_ITEM*>(p));
  if (p->Kind == BP_ITEM_SRC_BP || p->Kind == BP_ITEM_ADDR_BP) {
    // The record is copied before the command runs, and p is not touched afterwards, because a
    // Refresh reached through the command would free the row.
    const CBreakpoint b = GetBPOfIndex(Index);
    if (!b.HoldsSomething()) return false;
    const CHECK_COMMANDS& c = b.Loc.IsValid() ? _CmdSrc : _CmdAddr;
    ACTION_Execute(_Command(c, Checked), b.GetFullLocationText());
    return true;
  }
  if (p->Kind == BP_ITEM_WP) {
    const CWatchpoint w = GetWPOfIndex(Index);
    if (!WP_IsValid(w)) return false;
    // A data breakpoint that names a symbol is switched through the symbol, any other through its
    // data arguments.
    const CHECK_COMMANDS& c = w.Symbol[0] != 0 ? _CmdSymbol : _CmdData;
    ACTION_TriggerWithArgs(_Command(c, Checked), WP_GetCommandArgs(w));
    return true;
  }
  const TP t = GetTPOfIndex(Index);
  if (!TP_HoldsSomething(t)) return false;
  ACTION_Execute(_Command(_CmdTrace, Checked), TP_GetLocationText(t));
  return true;
}

QVariant CBreakpointsDataModel::headerData(int Section, Qt::Orientation Orientation,
                                           int Role) const {
  if (Role == ROLE_COLUMN_FLAGS) {
    return Section == COL_CHECK ? (int)(COL_NUMERIC | COL_BINARY) : (int)COL_TEXT;
  }
  if (Role == Qt::DisplayRole && Orientation == Qt::Horizontal && Section >= 0 &&
      Section < NUM_COLUMNS) {
    return QString::fromLatin1(_asHeaders[Section]);
  }
  return CTableModel::headerData(Section, Orientation, Role);
}

Qt::ItemFlags CBreakpointsDataModel::flags(const QModelIndex& Index) const {
  Qt::ItemFlags f = CTableModel::flags(Index);
  // Without this flag Qt's views draw the box but do not let the user toggle it.
  if (Index.isValid() && Index.column() == COL_CHECK) f |= Qt::ItemIsUserCheckable;
  return f;
}
