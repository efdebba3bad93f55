// Function code analysis: instruction walks, counts and texts with their caches.
#include "symbols/code_priv.h"

#include <QHash>
#include <QMutexLocker>
#include <QVector>
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/codeimg.h"
#include "core/coreif.h"
#include "core/log.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "elf/elfp.h"
#include "symbols/symdb_priv.h"

namespace {

enum : U32 { TEXT_SIZE = 512 };           // text buffer handed to the plug-in
enum : U64 { MAX_SYNC_DISTANCE = 10000 }; // bytes a disassembly may start before its address

// A count cache key: one range, or a list of ranges, kept whole so that ranges whose hash
// values coincide keep apart.
struct COUNT_KEY {
  bool IsList;         // a list of ranges, else one range
  QVector<U64> Bounds; // start and end of each range
  U32 Hash;            // _CODE_RangeHash or _CODE_RangesHash
  bool operator==(const COUNT_KEY& o) const { return IsList == o.IsList && Bounds == o.Bounds; }
};
size_t qHash(const COUNT_KEY& Key, size_t Seed = 0) noexcept {
  return Key.Hash ^ Seed;
}

// The formatted instruction texts by address, in pages of TEXT_PAGE_SPAN addresses, each page
// its texts in address order: the texts of neighbouring instructions (a walk, an export in
// address order) lie together, and the page of the last lookup is tried first.
class CInstTexts {
public:
  void Insert(U64 Addr, QString Text) {
    PAGE& Page = m_Pages[Addr / TEXT_PAGE_SPAN];
    const U16 Offset = (U16)(Addr % TEXT_PAGE_SPAN);
    auto It = std::lower_bound(Page.begin(), Page.end(), Offset,
                               [](const ENTRY& e, U16 o) { return e.first < o; });
    if (It != Page.end() && It->first == Offset) {
      It->second = std::move(Text);
    } else {
      Page.insert(It, {Offset, std::move(Text)});
      m_Num++;
    }
  }
  // The text at the address; null when none.
  const QString* Find(U64 Addr) {
    const U64 Key = Addr / TEXT_PAGE_SPAN;
    if (m_pLast == nullptr || m_LastKey != Key) {
      auto It = m_Pages.find(Key);
      if (It == m_Pages.end()) return nullptr;
      m_pLast = &It->second;
      m_LastKey = Key;
    }
    const U16 Offset = (U16)(Addr % TEXT_PAGE_SPAN);
    auto It = std::lower_bound(m_pLast->begin(), m_pLast->end(), Offset,
                               [](const ENTRY& e, U16 o) { return e.first < o; });
    return It != m_pLast->end() && It->first == Offset ? &It->second : nullptr;
  }
  U64 Size() const { return m_Num; }
  void Clear() {
    m_Pages.clear();
    m_Num = 0;
    m_pLast = nullptr;
  }

private:
  enum : U64 { TEXT_PAGE_SPAN = 1024 };
  typedef std::pair<U16, QString> ENTRY; // offset in the page, text
  typedef std::vector<ENTRY> PAGE;
  std::unordered_map<U64, PAGE> m_Pages; // address / TEXT_PAGE_SPAN -> page (pages stay put)
  U64 m_Num = 0;                         // texts
  PAGE* m_pLast = nullptr;               // the page of the last lookup
  U64 m_LastKey = 0;                     // its key
};

CInstTexts g_InstTexts;             // instruction address -> formatted text
QHash<COUNT_KEY, U64> g_InstCounts; // range or list of ranges -> instruction count

bool _CheckSize(U64 Start, U64 End, const char* sWhat) {
  if (End - Start < CODE_MAX_RANGE_SIZE) return true;
  LOG_Warning("Size of function @ " + StrConv::HexToStr(Start, 0, true, false, false) +
              " exceeds limit for " + sWhat);
  return false;
}

// The plug-in's text of a data chunk, where its bytes can be read: while not connected, past
// the startup point, or from the code image. -1 otherwise.
I32 _DataText(U64 Addr, U32 NumBytes, char* sText) {
  const bool Readable = SYSVAR_GetInt(VAR_CONNECTED) == 0 ||
                        SYSVAR_GetInt(VAR_STARTUP_COMPLETE) != 0 ||
                        CODEIMG_GetHostPtr(Addr, NumBytes) != nullptr;
  return Readable ? Core::DataText(Addr, NumBytes, sText, TEXT_SIZE) : -1;
}

// Size and text of the item at the address; the size is not positive when none is known.
I32 _Disassemble(U64 Addr, char* sText) {
  if (Core::IsDataAddr(Addr)) {
    return _DataText(Addr, Core::GetDataChunkSize(Addr, Core::GetDataItemSize(Addr)), sText);
  }
  const I32 Size = Core::DisassembleInst(Addr, sText, TEXT_SIZE);
  if (Size <= 0) return Size;
  const U32 Chunk = Core::GetDataChunkSize(Addr, (U32)Size);
  if (Chunk > 0 && Chunk < (U32)Size) { // the instruction would run into data
    sText[0] = 0;
    return _DataText(Addr, Chunk, sText);
  }
  return Size;
}

// Walks [Start, End) from Start rounded down to the alignment, writing up to Capacity
// instruction starts; the number written.
U32 _Walk(U64 Start, U64 End, U32 Capacity, U64* paAddrs) {
  U32 Num = 0;
  for (U64 a = _CODE_AlignDown(Start); a < End;) {
    if (Num < Capacity) paAddrs[Num++] = a;
    const U64 Next = a + CODE_AnalyzeInst(a);
    if (Next <= a) break; // the top of the address space
    a = Next;
  }
  return Num;
}

U64 _CachedCount(const COUNT_KEY& Key, U64 (*pfCount)(const QVector<U64>& Bounds)) {
  return _ELF_Cached(g_InstCounts, Key, [&] { return pfCount(Key.Bounds); });
}

U64 _CountRange(const QVector<U64>& Bounds) {
  U64 Count = 0;
  _CODE_ForEachAlignedAddr(Bounds[0], Bounds[1], [&](U64 a) {
    if (!Core::IsDataAddr(a) && Core::IsInstAnalyzed(a)) Count++;
  });
  return Count;
}

U64 _CountRanges(const QVector<U64>& Bounds) {
  U64 Count = 0;
  for (int i = 0; i + 1 < Bounds.size(); i += 2)
    Count += CODE_GetInstCount(Bounds[i], Bounds[i + 1]);
  return Count;
}

// The start of the mapping-symbol region of the address, rounded down to the alignment (the
// address itself when unknown or not below it): true, or false when no region covers it.
bool _MappingRegionStart(U64 Addr, U64* pStart) {
  const I64 Index = Core::FindMappingSymbol(Addr);
  U8 Kind = 0;
  U64 Start = ~0ull;
  if (Index < 0 || Core::GetMappingSymbol(Index, &Kind, &Start) != 0) return false;
  *pStart = (Start == ~0ull || Start >= Addr) ? Addr : _CODE_AlignDown(Start);
  return true;
}

// The value of the ELF function symbol at or below the address (the address itself when not
// below it): true, or false when there is none.
bool _FuncSymStart(U64 Addr, U64* pStart) {
  QMutexLocker Lock(&ELF_Mutex());
  const ELF_FILE* pFile = g_SymDb.pFile;
  if (pFile == nullptr) return false;
  const I64 Index = ELFP_FindElfSymByAddr(pFile, ELFP_UnrelocateAddr(Addr, 0), false);
  if (Index < 0) return false;
  const U64 Value = ELFP_RelocateAddr(ELFP_GetElfSymAddrByIndex(pFile, (U32)Index), 1, 0);
  *pStart = Value >= Addr ? Addr : Value;
  return true;
}

} // namespace

QString _CODE_FormatInstText(const char* sText, U32 MaxMnemonicLen) {
  QString Text = QString::fromUtf8(sText);
  const int Tab = Text.indexOf('\t');
  if (Tab < 0) return Text;
  const int NumSpaces = std::max<I64>(1, (I64)MaxMnemonicLen - Tab + 1);
  Text.replace(Tab, 1, QString(NumSpaces, ' '));
  const int Next = Text.indexOf('\t', Tab + NumSpaces);
  if (Next >= 0) Text[Next] = ' ';
  return Text;
}

U64 _CODE_Align() {
  const U32 A = Core::InstAlignment.load();
  return A ? A : 1;
}

U64 _CODE_AlignDown(U64 Addr) {
  return Addr == ~0ull ? Addr : Addr - Addr % _CODE_Align();
}

U32 _CODE_RangeHash(U64 Start, U64 End) {
  return (U32)Start * 31u + (U32)End + 22103u;
}

U32 _CODE_RangesHash(const QAddrRanges& Ranges) {
  U32 k = 23;
  for (const CAddrRange& r : Ranges)
    k = k * 961u + (U32)r.Start * 31u + (U32)r.End();
  return k;
}

U32 _CODE_NumCachedTexts() {
  return (U32)g_InstTexts.Size();
}

U32 _CODE_NumCachedCounts() {
  return (U32)g_InstCounts.size();
}

U32 CODE_AnalyzeInst(U64 Addr) {
  char acText[TEXT_SIZE] = {};
  I32 Size = _Disassemble(Addr, acText);
  if (Size <= 0) {
    acText[0] = 0;
    INST_INFO Info;
    if (Core::GetInstInfo(Addr, &Info) == 0) Size = (I32)Info.Size;
  }
  acText[TEXT_SIZE - 1] = 0;
  if (Size > 0 && acText[0] != 0 && Addr != ~0ull) {
    g_InstTexts.Insert(Addr, _CODE_FormatInstText(acText, Core::Info.MaxMnemonicLen));
  }
  const U32 Min = std::max<U32>(Core::Info.MinInstLen, 1); // every walk advances
  return std::max<U32>(Size > 0 ? (U32)Size : 0, Min);
}

QString CODE_GetInstText(U64 Addr) {
  const QString* pText = Addr == ~0ull ? nullptr : g_InstTexts.Find(Addr);
  return pText ? *pText : QString();
}

bool CODE_HasInstText(U64 Addr) {
  return g_InstTexts.Find(Addr) != nullptr;
}

U64 CODE_GetInstCount(U64 Start, U64 End) {
  if (End < Start || !_CheckSize(Start, End, "instruction count analysis")) return 0;
  return _CachedCount({false, {Start, End}, _CODE_RangeHash(Start, End)}, _CountRange);
}

U64 CODE_GetInstCountOfRanges(const QAddrRanges& Ranges) {
  COUNT_KEY Key = {true, {}, _CODE_RangesHash(Ranges)};
  Key.Bounds.reserve(2 * Ranges.size());
  for (const CAddrRange& r : Ranges)
    Key.Bounds << r.Start << r.End();
  return _CachedCount(Key, _CountRanges);
}

I32 CODE_GetInstAddrs(U64 Start, U64 End, U32 Capacity, U64* paAddrs, U32* pNumAddrs) {
  if (pNumAddrs) *pNumAddrs = 0;
  if (Start >= End || !_CheckSize(Start, End, "disassembly analysis")) return -1;
  const U32 Num = _Walk(Start, End, paAddrs ? Capacity : 0, paAddrs);
  if (pNumAddrs) *pNumAddrs = Num;
  return 0;
}

I32 CODE_AnalyzeRanges(U32 NumRanges, const CODE_RANGE* paRanges) {
  if (paRanges == nullptr) return -1;
  I32 NumWalked = 0;
  for (U32 i = 0; i < NumRanges; i++) {
    const CODE_RANGE& r = paRanges[i];
    if (r.Start >= r.End || !_CheckSize(r.Start, r.End, "disassembly analysis")) continue;
    _Walk(r.Start, r.End, 0, nullptr);
    NumWalked++;
  }
  return NumWalked;
}

I32 CODE_AnalyzeFunc(U64 Addr) {
  const ELF_SYM_HANDLE Func = ELF_GetFuncAtAddr(Addr, false);
  if (Func == 0) return -1;
  // The database's ranges are target addresses already (relocated when it was built).
  const CAddrRange Range = ELF_GetFuncAddrRange(Func);
  const CODEIMG_IMAGE* pImage = CODEIMG_GetImage();
  const U64 Lowest = pImage ? pImage->MinAddr : 0;
  if (Range.Start < Lowest || Range.Size == 0 || Range.Start == ~0ull) return -1;
  return CODE_GetInstAddrs(Range.Start, Range.End(), 0, nullptr);
}

U64 CODE_FindDasmSyncAddr(U64 Addr) {
  const CODEIMG_IMAGE* pImage = CODEIMG_GetImage();
  const CODEIMG_SEGMENT* pSeg = nullptr;
  for (U32 i = 0; pImage && i < pImage->NumSegments && pSeg == nullptr; i++) {
    const CODEIMG_SEGMENT& s = pImage->paSegments[i];
    if (Addr >= s.Addr && Addr - s.Addr < s.Size) pSeg = &s;
  }
  if (pSeg == nullptr) return Addr;
  U64 Region = 0, Func = 0;
  const bool HasRegion = _MappingRegionStart(Addr, &Region);
  const bool HasFunc = _FuncSymStart(Addr, &Func);
  U64 Sync = pSeg->Addr;
  if (HasRegion && HasFunc) {
    Sync = std::max(Region, Func);
  } else if (HasRegion || HasFunc) {
    Sync = HasRegion ? Region : Func;
  }
  return Addr - Sync > MAX_SYNC_DISTANCE ? Addr : Sync;
}

void CODE_ResetCaches() {
  g_InstTexts.Clear();
  g_InstCounts.clear();
}
