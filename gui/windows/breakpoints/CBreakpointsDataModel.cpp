// The breakpoint window's store: maps refreshed from the device lists, and their lookups.
#include "gui/windows/breakpoints/CBreakpointsDataModel.h"

#include <vector>

#include "device/CDevice.h"

void CBreakpointsDataModel::Refresh(CDevice* pDevice) {
  _LoadAddrBPs(pDevice);
  _UpdateSrcBPs();
  m_WPs.clear();
  m_TPs.clear();
  if (pDevice == nullptr) return;
  std::vector<CWatchpoint> aWP(DEVBP_LIST_SIZE);
  const I32 nWP = pDevice->GetWatchpoints(aWP.data());
  for (I32 i = 0; i < nWP; i++)
    m_WPs.append(aWP[i]);
  std::vector<TP> aTP(DEVBP_LIST_SIZE);
  const I32 nTP = pDevice->GetTracepoints(aTP.data());
  for (I32 i = 0; i < nTP; i++)
    m_TPs.append(aTP[i]);
}

void CBreakpointsDataModel::_LoadAddrBPs(CDevice* pDevice) {
  QMap<U64, CBreakpoint> New;
  if (pDevice != nullptr) {
    std::vector<BP> aBP(DEVBP_LIST_SIZE);
    const I32 n = pDevice->GetBreakpoints(aBP.data());
    for (I32 i = 0; i < n; i++) {
      const BP& e = aBP[i];
      CBreakpoint r = m_AddrMap.value(e.Addr, CBreakpoint(e.Addr, (I32)e.State, (I32)e.Type));
      r.State = (I32)e.State;
      r.PermittedImpl = (I32)e.Type; // a set with another type changes it
      r.ActualImpl = (I32)e.ImplType;
      r.HitCount = e.HitCount;
      r.IsDerived = false;
      if (r.State != BP_STATE_ON_HIDDEN) New.insert(e.Addr, r);
    }
  }
  m_AddrMap = New;
}

QList<CBreakpoint> CBreakpointsDataModel::GetSrcBPChildren(const CBreakpoint& SrcBP) const {
  QList<CBreakpoint> Children;
  if (!SrcBP.Loc.IsValid() || m_pfSrcAddrs == nullptr) return Children;
  for (U64 a : m_pfSrcAddrs(SrcBP.Loc)) {
    const auto It = m_AddrMap.constFind(a);
    if (It != m_AddrMap.constEnd()) Children.append(*It);
  }
  return Children;
}

CBreakpoint CBreakpointsDataModel::_CombineSrcBP(const CBreakpoint& SrcBP) {
  CBreakpoint r = SrcBP;
  const QList<CBreakpoint> Children = GetSrcBPChildren(SrcBP);
  bool Compare = true;
  for (int i = 0; i < Children.size(); i++) {
    const CBreakpoint& c = Children[i];
    m_AddrMap[c.Addr].IsDerived = true;
    if (i == 0) {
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

void CBreakpointsDataModel::SetSrcBP(const CSrcLoc& Loc, I32 State, I32 Type) {
  const BPSRC_KEY Key = BPSRC_KEY::Of(Loc);
  CBreakpoint r = m_SrcMap.value(Key, CBreakpoint(Loc));
  r.Loc = Loc;
  r.Addr = ~0ULL;
  r.State = State;
  r.PermittedImpl = Type;
  m_SrcMap.insert(Key, r);
}

void CBreakpointsDataModel::RemoveSrcBP(const CSrcLoc& Loc) {
  m_SrcMap.remove(BPSRC_KEY::Of(Loc));
}

void CBreakpointsDataModel::RemoveAllSrcBPs() {
  m_SrcMap.clear();
}

void CBreakpointsDataModel::UpdateBP(const CBreakpoint& BP) {
  if (BP.Loc.IsValid()) {
    m_SrcMap.insert(BPSRC_KEY::Of(BP.Loc), BP);
  } else if (BP.Addr != ~0ULL && m_AddrMap.contains(BP.Addr)) {
    m_AddrMap.insert(BP.Addr, BP);
  }
}

CBreakpoint CBreakpointsDataModel::GetBPBySrcLoc(const CSrcLoc& Loc) const {
  return m_SrcMap.value(BPSRC_KEY::Of(Loc), CBreakpoint());
}

CBreakpoint CBreakpointsDataModel::GetBPByAddr(U64 Addr) const {
  return m_AddrMap.value(Addr, CBreakpoint());
}

QList<CBreakpoint> CBreakpointsDataModel::GetBPs() const {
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
