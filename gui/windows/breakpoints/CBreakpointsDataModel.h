// CBreakpointsDataModel: the breakpoint window's store of the target's breakpoints. The
// address map mirrors the device's breakpoint list (hidden breakpoints left out); the source
// map holds one record per source-location breakpoint, whose state is recombined from the
// address breakpoints of its line at every refresh; the data-breakpoint and tracepoint lists
// are copies of the device's. GUI thread only.
#pragma once

#include <QList>
#include <QMap>

#include "device/devbp.h"
#include "gui/windows/breakpoints/CBreakpoint.h"

class CDevice;

class CBreakpointsDataModel {
public:
  // The code addresses of a source location; installed by the window (the symbol database's
  // addresses of the line), replaceable by tests.
  typedef QList<U64> SRC_ADDRS_FUNC(const CSrcLoc& Loc);
  explicit CBreakpointsDataModel(SRC_ADDRS_FUNC* pfSrcAddrs) : m_pfSrcAddrs(pfSrcAddrs) {}

  // Rebuilds both maps and the lists from the device (null: empty device lists).
  void Refresh(CDevice* pDevice);
  // Creates or updates the source-location breakpoint of Loc.
  void SetSrcBP(const CSrcLoc& Loc, I32 State, I32 Type);
  // Removes the source-location breakpoint of Loc's file and line.
  void RemoveSrcBP(const CSrcLoc& Loc);
  void RemoveAllSrcBPs();
  // Replaces the record with the same location (source map) or address (address map).
  void UpdateBP(const CBreakpoint& BP);

  // The record of the file and line of Loc, else the default record.
  CBreakpoint GetBPBySrcLoc(const CSrcLoc& Loc) const;
  // The record at an address, else the default record.
  CBreakpoint GetBPByAddr(U64 Addr) const;
  // Source-map records by file and line, then address-map records by address.
  QList<CBreakpoint> GetBPs() const;
  // The same without the derived records.
  QList<CBreakpoint> GetNonDerivedBPs() const;
  // The address-map records of the addresses of a source-location breakpoint.
  QList<CBreakpoint> GetSrcBPChildren(const CBreakpoint& SrcBP) const;
  const QList<CWatchpoint>& GetWPs() const { return m_WPs; }
  const QList<TP>& GetTPs() const { return m_TPs; }

private:
  void _LoadAddrBPs(CDevice* pDevice);
  void _UpdateSrcBPs();
  CBreakpoint _CombineSrcBP(const CBreakpoint& SrcBP);

  SRC_ADDRS_FUNC* m_pfSrcAddrs;          // code addresses of a line
  QMap<BPSRC_KEY, CBreakpoint> m_SrcMap; // by file number and line
  QMap<U64, CBreakpoint> m_AddrMap;      // by address
  QList<CWatchpoint> m_WPs;              // the device's data breakpoints, in list order
  QList<TP> m_TPs;                       // the device's tracepoints, in list order
};
