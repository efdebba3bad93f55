// The instruction cache: updates from the program file or the target, reads asked for by
// Debug.ReadIntoInstCache, their completions and the clear. GUI thread.
#include <algorithm>
#include <cstring>
#include <vector>

#include <elf.h>

#include "core/codeimg.h"
#include "core/coreif.h"
#include "core/log.h"
#include "core/memcache.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/coreanalyze.h"
#include "device/instcache_priv.h"
#include "elf/elfp.h"

namespace {

const U32 _PENDING_CHUNK_SIZE = 1000; // bytes per chunk of the pending reads
const U64 _TRACE_CACHE_GAP = 8;       // code ranges this close share a trace-cache read
const char* const _sPrefix = "Debug.ReadIntoInstCache: ";

Core::INSTCACHE_READ_FUNC* _pfRead = nullptr;       // null: a read job of the device layer
Core::INSTCACHE_UPDATED_FUNC* _pfUpdated = nullptr; // the main window's signal

// A mapping symbol of the program: where a code or data stretch starts.
struct MAP_SYM {
  U64 Addr; // address
  U8 Kind;  // 0 code, else data
};

// Orders pending records by address, then by size.
int _ComparePending(const void* pKey, const void* pRecord) {
  const auto* k = (const INSTCACHE_PENDING*)pKey;
  const auto* r = (const INSTCACHE_PENDING*)pRecord;
  if (k->Addr != r->Addr) return k->Addr < r->Addr ? -1 : 1;
  if (k->Size != r->Size) return k->Size < r->Size ? -1 : 1;
  return 0;
}

CHUNKBUF* _Pending() {
  CHUNKBUF* p = &Core::GetInstCacheState().Pending;
  if (p->ItemSize == 0) {
    CHUNKBUF_Init(p, _PENDING_CHUNK_SIZE, sizeof(INSTCACHE_PENDING), _ComparePending);
  }
  return p;
}

// Index of the pending read of exactly that range, -1 when none.
I64 _FindPending(U64 Addr, U64 Size) {
  CHUNKBUF* p = _Pending();
  for (I64 i = 0; i < p->NumItems; i++) {
    const auto* r = (const INSTCACHE_PENDING*)CHUNKBUF_At(p, i);
    if (r->Addr == Addr && r->Size == Size) return i;
    if (r->Addr > Addr) break;
  }
  return -1;
}

// Hex digits of a code address: twice the code address size.
QString _Hex(U64 v) {
  const int Digits = Core::Info.CodeAddrSize == 0 ? 8 : (int)(2 * Core::Info.CodeAddrSize);
  return QStringLiteral("0x") + QString::number(v, 16).toUpper().rightJustified(Digits, '0');
}

bool _IsConnected() {
  CDevice* p = CDevice::GetIfCreated();
  return p != nullptr && p->IsConnected();
}

// The default reader: a read job of the device layer with the access width of the settings,
// as the data manager schedules it.
I32 _ScheduleReadJob(U64 Addr, U64 Size) {
  CDevice* p = CDevice::GetIfCreated();
  if (p == nullptr || Size == 0 || Size > 0xFFFFFFFFu) return -1;
  return p->ReadMemAsync(Addr, (U32)Size, 0, -1, 0, nullptr, CDeviceQueue::PRIO_DEFAULT);
}

// Asks a target read of the range unless the same read is in flight.
void _RequestCodeRead(U64 Addr, U64 Size, I32 Analyze) {
  if (_FindPending(Addr, Size) >= 0) return;
  const INSTCACHE_PENDING Rec = {Addr, Size, Analyze, 0};
  CHUNKBUF* p = _Pending();
  const I64 Below = CHUNKBUF_Search(p, &Rec, _ComparePending);
  CHUNKBUF_Insert(p, Below + 1, 1, &Rec);
  (_pfRead ? _pfRead : _ScheduleReadJob)(Addr, Size);
}

bool _Contains(const QAddrRanges& a, const CAddrRange& r) {
  return std::find(a.begin(), a.end(), r) != a.end();
}

void _RebuildMerged() {
  Core::INSTCACHE_STATE& s = Core::GetInstCacheState();
  s.aMerged = s.aAnalyzed;
  Util::MergeRanges(s.aMerged, 0);
}

// The program's mapping symbols by address, as the plug-in names them; empty without a
// plug-in that knows them.
std::vector<MAP_SYM> _MappingSymbols(const ELF_FILE* pFile) {
  std::vector<MAP_SYM> a;
  const CORE_PLUGIN_API* pAPI = Core::GetPluginAPI();
  char acPrefix[16] = "";
  if (pFile == nullptr || pAPI == nullptr || pAPI->pfMapSymPrefix == nullptr ||
      pAPI->pfMapSymCheck == nullptr || pAPI->pfMapSymPrefix(acPrefix, sizeof(acPrefix)) <= 0) {
    return a;
  }
  const size_t PrefixLen = strnlen(acPrefix, sizeof(acPrefix));
  for (U32 i = 0; i < ELFP_GetNumElfSyms(pFile); i++) {
    const char* sName = ELFP_GetElfSymName(pFile, i);
    if (ELFP_GetElfSymType(pFile, i) != STT_NOTYPE || ELFP_GetElfSymBind(pFile, i) != STB_LOCAL ||
        sName == nullptr || strncmp(sName, acPrefix, PrefixLen) != 0) {
      continue;
    }
    U8 Kind = 0;
    char acText[64];
    const U64 Addr = ELFP_GetElfSymAddrByIndex(pFile, i);
    if (Addr == ~0ULL || pAPI->pfMapSymCheck(sName, &Kind, acText, sizeof(acText)) < 0) continue;
    a.push_back({Addr, Kind});
  }
  std::sort(a.begin(), a.end(), [](const MAP_SYM& x, const MAP_SYM& y) { return x.Addr < y.Addr; });
  return a;
}

// Analyses the code stretches of [Start, End) between mapping symbols; data stretches are
// skipped.
void _AnalyzeByMappingSymbols(U64 Start, U64 End, const std::vector<MAP_SYM>& aSym) {
  const U64 Align = std::max<U64>(Core::InstAlignment.load(), 1);
  U64 Addr = Start;
  while (Addr < End) {
    auto Next = std::upper_bound(aSym.begin(), aSym.end(), Addr,
                                 [](U64 a, const MAP_SYM& s) { return a < s.Addr; });
    const bool IsCode = Next == aSym.begin() || std::prev(Next)->Kind == 0;
    const U64 StretchEnd = Next == aSym.end() ? End : std::min(End, Next->Addr);
    if (IsCode && StretchEnd > Addr) Core::AnalyzeAdd(Addr, StretchEnd);
    Addr = StretchEnd > Addr ? StretchEnd : Addr + Align;
  }
}

// "updated instruction information within N code ranges (start-end)"
void _LogUpdated(I32 Count, U64 Start, U64 End) {
  LOG_Info(QString::fromLatin1(_sPrefix) +
           QStringLiteral("updated instruction information within %1 code ranges (%2-%3)")
               .arg(Count)
               .arg(_Hex(Start), _Hex(End)));
}

// Whether the default zone of the memory cache holds every byte of the range.
bool _IsCachedInMemCache(const CAddrRange& r) {
  return MEMCACHE_API.GetState != nullptr && MEMCACHE_API.Read != nullptr &&
         r.Size <= 0xFFFFFFFFu &&
         MEMCACHE_API.GetState(nullptr, r.Start, (U32)r.Size) == MEMCACHE_VALID;
}

bool _IsStartupRestricted() {
  return SYSVAR_GetInt(VAR_CONNECTED) != 0 && SYSVAR_GetInt(VAR_STARTUP_COMPLETE) == 0;
}

} // namespace

namespace Core {

INSTCACHE_STATE& GetInstCacheState() {
  static INSTCACHE_STATE State = {};
  return State;
}

void SetInstCacheReadFunc(INSTCACHE_READ_FUNC* pfRead) {
  _pfRead = pfRead;
}

void SetInstCacheUpdatedFunc(INSTCACHE_UPDATED_FUNC* pfUpdated) {
  _pfUpdated = pfUpdated;
}

QAddrRanges GetInstCacheRanges() {
  return GetInstCacheState().aMerged;
}

bool InstCacheHasCode() {
  return !GetInstCacheState().aMerged.isEmpty() || !GetProgramCodeRanges().empty();
}

std::vector<INSTCACHE_CODE_RANGE> GetProgramCodeRanges() {
  std::vector<INSTCACHE_CODE_RANGE> a;
  const ELF_FILE* pFile = ELFP_GetProgramFile();
  if (pFile == nullptr) return a;
  for (U32 i = 0; i < ELFP_GetNumSections(pFile); i++) {
    const U64 Size = ELFP_GetSectionSize(pFile, i);
    if ((ELFP_GetSectionFlags(pFile, i) & SHF_EXECINSTR) == 0 || Size == 0) continue;
    CAddrRange r;
    r.Start = ELFP_GetSectionAddr(pFile, i);
    r.Size = Size;
    a.push_back({r, ELFP_GetSectionData(pFile, i) != nullptr});
  }
  return a;
}

void ClearInstCache() {
  INSTCACHE_STATE& s = GetInstCacheState();
  CHUNKBUF_Free(_Pending());
  s.aAnalyzed.clear();
  s.aMerged.clear();
  s.aRequested.clear();
  if (PluginLoaded.load()) ResetInstInfo();
}

void UpdateInstCache(bool ReadTarget) {
  INSTCACHE_STATE& s = GetInstCacheState();
  const CODEIMG_IMAGE* pImage = CODEIMG_GetImage();
  const long long Stamp = pImage ? (long long)pImage->Stamp : 0;
  if (s.HasStamp && s.Stamp != Stamp) ClearInstCache();
  s.Stamp = Stamp;
  s.HasStamp = true;
  I32 n;
  if (ELFP_GetProgramFile() != nullptr) {
    if (ReadTarget) ReadTargetCodeRanges(SYSVAR_GetInt(VAR_CONNECT_MODE) == 0);
    if (FillImageFromCodeRanges() != 0) return; // continues when the reads are done
    n = AnalyzeProgramCode();
  } else {
    n = AnalyzeRegionCode();
  }
  if (n > 0 && _pfUpdated != nullptr) _pfUpdated();
}

I32 FillImageFromCodeRanges() {
  const bool Connected = SYSVAR_GetInt(VAR_CONNECTED) != 0;
  if (_IsStartupRestricted()) return 0;
  QAddrRanges aMissing;
  for (const INSTCACHE_CODE_RANGE& r : GetProgramCodeRanges()) {
    if (!r.InFile) aMissing.append(r.Range);
  }
  Util::MergeRanges(aMissing, 0);
  I32 Count = 0;
  for (const CAddrRange& r : aMissing) {
    if (Connected) {
      if (_Contains(GetInstCacheState().aRequested, r)) continue;
      _RequestCodeRead(r.Start, r.Size, 0);
      Count++;
    } else if (_IsCachedInMemCache(r)) {
      std::vector<U8> aData(r.Size);
      MEMCACHE_API.Read(nullptr, r.Start, (U32)r.Size, aData.data(), nullptr);
      CODEIMG_WriteData(r.Start, r.Size, aData.data());
    }
  }
  return Connected ? Count : 0;
}

I32 ReadTargetCodeRanges(bool OnlyMissing) {
  if (SYSVAR_GetInt(VAR_CONNECTED) == 0 || SYSVAR_GetInt(VAR_STARTUP_COMPLETE) == 0) return 0;
  QAddrRanges a;
  for (const INSTCACHE_CODE_RANGE& r : GetProgramCodeRanges()) {
    if (!OnlyMissing || !r.InFile) a.append(r.Range);
  }
  Util::MergeRanges(a, _TRACE_CACHE_GAP);
  CDevice* pDevice = CDevice::GetIfCreated();
  for (const CAddrRange& r : a) {
    if (_IsConnected()) pDevice->ReadIntoTraceCacheAsync(r.Start, (U32)std::min<U64>(r.Size, ~0u));
  }
  return (I32)a.size();
}

I32 AnalyzeProgramCode() {
  INSTCACHE_STATE& s = GetInstCacheState();
  const std::vector<MAP_SYM> aSym = _MappingSymbols(ELFP_GetProgramFile());
  I32 Count = 0;
  U64 First = 0, Last = 0;
  for (const INSTCACHE_CODE_RANGE& c : GetProgramCodeRanges()) {
    const CAddrRange& r = c.Range;
    if (_Contains(s.aAnalyzed, r) || CODEIMG_GetHostPtr(r.Start, r.Size) == nullptr) continue;
    s.aAnalyzed.append(r);
    _AnalyzeByMappingSymbols(r.Start, r.End(), aSym);
    if (Count++ == 0) First = r.Start;
    Last = r.End();
  }
  if (Count > 0) _LogUpdated(Count, First, Last);
  _RebuildMerged();
  return Count;
}

I32 AnalyzeRegionCode() {
  INSTCACHE_STATE& s = GetInstCacheState();
  const CODEIMG_IMAGE* pImage = CODEIMG_GetImage();
  const U64 Align = std::max<U64>(InstAlignment.load(), 1);
  I32 Count = 0;
  U64 Low = ~0ULL, High = 0;
  for (U32 i = 0; pImage != nullptr && i < pImage->NumSegments; i++) {
    const CODEIMG_SEGMENT& Seg = pImage->paSegments[i];
    if ((ELFP_GetSegmentFlags(i) & PF_X) == 0) continue;
    CAddrRange r;
    r.Start = (Seg.Addr + Align - 1) / Align * Align;
    const U64 End = Seg.Addr + Seg.Size;
    if (r.Start >= End) continue;
    r.Size = End - r.Start;
    if (_Contains(s.aAnalyzed, r) || CODEIMG_GetHostPtr(r.Start, r.Size) == nullptr) continue;
    AnalyzeAdd(r.Start, End);
    s.aAnalyzed.append(r);
    Count++;
    Low = std::min(Low, r.Start);
    High = std::max(High, End);
  }
  if (Count > 0) _LogUpdated(Count, Low, High);
  _RebuildMerged();
  return Count;
}

I32 ReadIntoInstCache(U64 Addr, U64 Size) {
  CAddrRange r;
  r.Start = Addr;
  r.Size = Size;
  if (Size == 0 || _Contains(GetInstCacheState().aAnalyzed, r)) return 0;
  if (_IsConnected()) {
    CDevice::GetIfCreated()->ReadIntoTraceCacheAsync(Addr, (U32)std::min<U64>(Size, ~0u));
  }
  _RequestCodeRead(Addr, Size, 1);
  return 0;
}

// A failed read leaves its pending record, so the same read is not asked again.
void OnInstCacheReadDone(U64 Addr, U64 Size, const U8* pData) {
  if (pData == nullptr) {
    LOG_Error(QString::fromLatin1(_sPrefix) +
              QStringLiteral("failed to read target memory block ") + _Hex(Addr) + "-" +
              _Hex(Addr + Size));
    return;
  }
  const I64 Index = _FindPending(Addr, Size);
  if (Index < 0) return;
  INSTCACHE_STATE& s = GetInstCacheState();
  const I32 Analyze = ((const INSTCACHE_PENDING*)CHUNKBUF_At(_Pending(), Index))->Analyze;
  CAddrRange r;
  r.Start = Addr;
  r.Size = Size;
  s.aRequested.append(r);
  CHUNKBUF_Remove(_Pending(), (U64)Index, 1);
  CODEIMG_WriteData(Addr, Size, pData);
  if (Analyze == 1) {
    AnalyzeAdd(Addr, r.End());
    s.aAnalyzed.append(r);
    _RebuildMerged();
  } else if (_Pending()->NumItems == 0) {
    UpdateInstCache(false);
  }
}

} // namespace Core
