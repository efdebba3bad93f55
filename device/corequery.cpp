// Code and data queries of the core support module: instruction information and texts,
// code or data, instruction boundaries, symbols, control flow and stack use.
#include "device/corequery.h"

#include <algorithm>
#include <cstring>

#include <QByteArray>
#include <elf.h>

#include "core/codeimg.h"
#include "core/instinfo.h"
#include "core/sysvar.h"
#include "device/coreanalyze.h"
#include "device/coremod.h"
#include "device/coremod_priv.h"
#include "device/corequery_priv.h"
#include "elf/elfp.h"

namespace Core {

// A run-time address at which a data chunk must end, so that the next item starts there; all ones
// means no anchor is set. _GetDataChunkSize reads it.
std::atomic<U64> DasmAnchorAddr{~0ULL};

namespace {

const CORE_PLUGIN_API* _API() {
  return GetPluginAPI();
}

// The lower bound of 1 keeps the divisions and remainders by this value defined.
U64 _Align() {
  return std::max<U32>(InstAlignment.load(), 1);
}

// Under the start-up restriction: whether the code image holds the bytes.
bool _BytesAllowed(U64 Addr, U32 NumBytes) {
  // A size of 0, as _InstSizeOf gives on failure, still tests the one byte at the address.
  return !_IsHostBytesOnly() || CODEIMG_GetHostPtr(Addr, std::max<U32>(NumBytes, 1)) != nullptr;
}

// The index of the segment whose host copy holds the address, or -1.
I64 _HostCopySegmentIndex(U64 Addr) {
  const CODEIMG_IMAGE* pImage = CODEIMG_GetImage();
  const U32 Count = pImage ? pImage->NumSegments : 0;
  for (U32 i = 0; i < Count; i++) {
    const CODEIMG_SEGMENT& s = pImage->paSegments[i];
    if (s.pData != nullptr && Addr >= s.Addr && Addr - s.Addr <= s.DataLen) return i;
  }
  return -1;
}

// Under the start-up restriction: the index of the segment whose host copy holds the address,
// -1 when none does; otherwise the index of the segment holding it (the count when none does).
I64 _SegmentIndexFor(U64 Addr) {
  if (_IsHostBytesOnly()) return _HostCopySegmentIndex(Addr);
  const CODEIMG_IMAGE* pImage = CODEIMG_GetImage();
  U32 Index = pImage ? pImage->NumSegments : 0;
  FindCodeSegment(Addr, &Index);
  return Index;
}

// Capacity must be at least 1, since the last byte is always written once the plug-in has been
// called; the callers check this. A refusal returns -1 with the buffer untouched.
int _CallDataText(U64 Addr, U32 NumBytes, char* sText, U32 Capacity) {
  const CORE_PLUGIN_API* p = _API();
  if (p == nullptr || p->pfDataText == nullptr || !_BytesAllowed(Addr, NumBytes)) return -1;
  const int r = p->pfDataText(Addr, NumBytes, sText, Capacity);
  sText[Capacity - 1] = 0;
  return r;
}

// The instruction's size from GetInstInfo, 0 when that fails.
// The decoder hook's instruction text (terminated within the buffer), or -1 without a hook.
I32 _HookInstText(U64 Addr, U32 Size, U32 Mode, U32 Flag, char* sText, U32 Capacity) {
  const CORE_DECODER_HOOKS* pHooks = _State().pHooks;
  // Without hooks the buffer keeps what the caller had in it.
  if (pHooks == nullptr) return -1;
  const I32 r = pHooks->pfInstText(Addr, Size, Mode, Flag, sText, Capacity);
  sText[Capacity - 1] = 0;
  return r;
}

// A size of 0 tells the callers that no instruction could be decoded at the address.
U32 _InstSizeOf(U64 Addr) {
  INST_INFO i;
  return GetInstInfo(Addr, &i) == 0 ? i.Size : 0;
}

// Asks the instruction store first and the plug-in only when that has no entry with a size. The
// record is cleared before each attempt, so nothing from a failed one leaks into the result.
I32 _GetInstInfo(U64 Addr, INST_INFO* pInfo) {
  *pInfo = INST_INFO{};
  if (IsInitialized() && INSTINFO_API.Get(pInfo, Addr) > 0 && pInfo->Size != 0) return 0;
  *pInfo = INST_INFO{};
  const int r = _CallInstInfo(GetRegionMode(Addr), Addr, pInfo);
  // Both 0 and 1 count as success and differ only in the complete flag set below. Any other result
  // becomes a negative code: -3 stays -3, while 5 turns into -1.
  if (r != 0 && r != 1) {
    *pInfo = INST_INFO{};
    return r < 0 ? r : -1;
  }
  if (r == 0)
    pInfo->Flags |= CORE_INST_COMPLETE;
  else
    pInfo->Flags &= ~CORE_INST_COMPLETE;
  return 0;
}

U32 _ClassOf(U64 Addr) {
  const CODEIMG_SEGMENT* p = FindCodeSegment(Addr);
  return p ? p->Class : 0;
}

// The ELF class of the segment holding the address decides; the core's default applies only where
// no segment or another class is found.
U32 _GetAddrSize(U64 Addr) {
  switch (_ClassOf(Addr)) {
  case ELFCLASS32:
    return 4;
  case ELFCLASS64:
    return 8;
  default:
    return Info.DefaultAddrSize;
  }
}

// The item ends at the nearest boundary, up to 4 bytes in a 32-bit segment and 8 elsewhere. With a
// mapping symbol 16 bytes on and the section end 6 bytes on, the distance is 6, giving 4 or 6. An
// address that is not data gives 0.
U32 _GetDataItemSize(U64 Addr) {
  if (!IsDataAddr(Addr)) return 0;
  const U64 a = ELFP_UnrelocateAddr(Addr, 0);
  U64 Next = NextMapSymOrImageEnd(a);
  const U64 SectEnd = CodeSectionEnd(a); // an item never reaches past its code section
  if (SectEnd != 0) Next = std::min(Next, SectEnd);
  U64 Dist = Next > a ? Next - a : 0;
  // A distance of 4 GiB or more is treated like no boundary at all, so the full limit is returned.
  if (Dist >= (1ULL << 32)) Dist = 0;
  const U32 Limit = _ClassOf(Addr) == ELFCLASS32 ? 4 : 8;
  return Dist == 0 ? Limit : (U32)std::min<U64>(Dist, Limit);
}

// Distance from a program-file address to the next symbol of the program above it; 0: none.
U64 _NextSymDist(const ELF_FILE* pFile, U64 a) {
  if (pFile == nullptr || pFile->papSymsByAddr == nullptr) return 0;
  Elf64_Sym* const* pBegin = pFile->papSymsByAddr;
  Elf64_Sym* const* pEnd = pBegin + pFile->NumElfSyms;
  auto AddrOf = [&](const Elf64_Sym* p) {
    // The entries sorted by address point into paSyms, so the pointer difference is the symbol's
    // index.
    return ELFP_GetElfSymAddrByIndex(pFile, (U32)(p - pFile->paSyms));
  };
  // The binary search relies on papSymsByAddr being in address order. From there the loop steps
  // over symbols that mark no place in the program: with a section symbol at a + 4 and a function
  // at a + 8, the result is 8.
  for (auto It = std::upper_bound(pBegin, pEnd, a,
                                  [&](U64 v, const Elf64_Sym*p) { return v < AddrOf(p); });
       It != pEnd; ++It) {
    const U8 Type = ELF64_ST_TYPE((*It)->st_info);
    if ((*It)->st_shndx == SHN_UNDEF || (*It)->st_shndx >= SHN_LORESERVE || Type == STT_FILE ||
        Type == STT_SECTION) {
      continue;
    }
    const U64 v = AddrOf(*It);
    if (v != ~0ULL && v > a) return v - a;
  }
  return 0;
}

// Shortens Max to the nearest of three boundaries: mapping symbol or image end, program symbol,
// and anchor. With Max 8, a symbol 6 bytes on and the anchor 4 bytes on, the chunk is 4.
U32 _GetDataChunkSize(U64 Addr, U32 Max) {
  const CORE_MAP_STATE& m = _MapState();
  const U64 a = ELFP_UnrelocateAddr(Addr, 0);
  U64 n = Max;
  if (!m.aSym.empty()) {
    const U64 Next = NextMapSymOrImageEnd(a);
    if (Next > a) n = std::min(n, Next - a);
  }
  const U64 SymDist = _NextSymDist(m.pFile, a);
  if (SymDist != 0) n = std::min(n, SymDist);
  const U64 Anchor = DasmAnchorAddr.load();
  // The anchor is compared with Addr itself, whereas the symbol distances above use the
  // unrelocated address.
  if (Anchor != ~0ULL && Anchor > Addr && Anchor - Addr < n) n = Anchor - Addr;
  return (U32)n;
}

I32 _DisassembleInst(U64 Addr, char* sText, U32 Capacity) {
  return GetInstTextEx(Addr, sText, Capacity);
}

// The symbol lookup of one kind at the program-file address: an index or -1.
I64 _FindSym(const ELF_FILE* pFile, U64 a, bool Exact, U32 Kind) {
  switch (Kind) {
  case CORE_SYM_ANY:
    return ELFP_FindElfSymsAtAddr(pFile, a, Exact, 16);
  case CORE_SYM_OBJECT:
    return ELFP_FindElfSymsAtAddr(pFile, a, Exact, STT_OBJECT);
  case CORE_SYM_FUNC:
  case CORE_SYM_GNU_IFUNC:
    // Function lookups round down to the instruction alignment: with alignment 2, 0x103 is looked
    // up as 0x102. _Holds and GetSymbolAtAddr round the same way and must stay in step.
    return ELFP_FindElfSymByAddr(pFile, a - a % _Align(), Exact);
  default:
    return -1;
  }
}

// The symbol holds the program-file address: at its start, or inside its size (a function
// of unknown size holds every address up to the next one).
bool _Holds(const ELF_FILE* pFile, I64 Sym, U64 a, bool Exact) {
  const U8 Type = ELFP_GetElfSymType(pFile, (U32)Sym);
  const bool IsFunc = Type == STT_FUNC || Type == STT_GNU_IFUNC;
  const U64 Start = ELFP_GetElfSymAddrByIndex(pFile, (U32)Sym);
  const U64 At = IsFunc ? a - a % _Align() : a;
  if (Start == ~0ULL || At < Start) return false;
  if (At == Start || Exact) return At == Start;
  const U64 Size = ELFP_GetElfSymRecord(pFile, (U32)Sym)->st_size;
  // A function at 0x100 of size 0x20 holds 0x11F but not 0x120. With size 0 it holds both, while a
  // data symbol of size 0 holds only its start.
  return At - Start < Size || (IsFunc && Size == 0);
}

// The lookup of one kind that holds the address: an index or -1.
I64 _FindHolding(const ELF_FILE* pFile, U64 a, bool Exact, U32 Kind) {
  const I64 Sym = _FindSym(pFile, a, Exact, Kind);
  return Sym >= 0 && _Holds(pFile, Sym, a, Exact) ? Sym : -1;
}

} // namespace

bool _IsHostBytesOnly() {
  return SYSVAR_GetInt(VAR_CONNECTED) != 0 && SYSVAR_GetInt(VAR_STARTUP_COMPLETE) == 0;
}

int _CallInstInfo(U32 Mode, U64 Addr, INST_INFO* pInfo) {
  const CORE_PLUGIN_API* p = _API();
  // Only the start-up restriction refuses an address; the segment's index is not needed.
  if (p == nullptr || p->pfInstInfo == nullptr) return -1;
  if (_IsHostBytesOnly() && _HostCopySegmentIndex(Addr) < 0) return -1;
  return p->pfInstInfo(Mode, Addr, pInfo);
}

// Inverts the plug-in's description: for each slot, which kind fills it, with one table for signed
// types and one for the rest. Kinds run upwards, so where two share a slot and signedness the
// higher one stays. An unfilled slot is 0.
void _BuildBaseTypeTables() {
  CORE_MAP_STATE& m = _MapState();
  std::fill(std::begin(m.aSignedSlotKind), std::end(m.aSignedSlotKind), 0);
  std::fill(std::begin(m.aOtherSlotKind), std::end(m.aOtherSlotKind), 0);
  const CORE_PLUGIN_API& API = _State().API;
  for (I32 Kind = CORE_BT_CHAR; Kind <= CORE_BT_ULONGLONG; Kind++) {
    CORE_BASE_TYPE_DESC d = {};
    // The slot indexes the tables below, so a kind with a slot of 16 or more is left out, as is
    // one the plug-in cannot describe.
    if (API.pfDescribeBaseType == nullptr || API.pfDescribeBaseType(0, Kind, &d) != 0 ||
        d.Slot >= 16) {
      continue;
    }
    (d.IsSigned ? m.aSignedSlotKind : m.aOtherSlotKind)[d.Slot] = Kind;
  }
}

void _InstallServices(bool Install) {
  // Filled on the first call and kept for the life of the process, so the pointer given to
  // SetServices stays valid however often the services are removed and installed again.
  static SERVICES s_Services = [] {
    SERVICES s = {};
    s.pfDisassembleInst = _DisassembleInst;
    s.pfGetDataChunkSize = _GetDataChunkSize;
    s.pfGetDataItemSize = _GetDataItemSize;
    s.pfGetAddrSize = _GetAddrSize;
    s.pfGetInstInfo = _GetInstInfo;
    s.pfInstInfoFromCache = IsInitialized; // as _GetInstInfo reads the cache
    _InstallMapSymServices(&s);
    return s;
  }();
  SetServices(Install ? &s_Services : nullptr);
}

bool HasInstInfo(U64 Addr) {
  INST_INFO i = {};
  // A result of 0 is enough here, whereas _GetInstInfo and GetInstSize need a positive one before
  // they use the record.
  return INSTINFO_API.Get(&i, Addr) >= 0;
}

// The buffer must hold CORE_INST_TEXT_SIZE bytes, as no capacity is passed. It is emptied first,
// so a refusal leaves an empty string.
I32 GetInstText(U64 Addr, char* sText) {
  sText[0] = 0;
  const CORE_PLUGIN_API* p = _API();
  const U32 Size = _InstSizeOf(Addr);
  if (p == nullptr || p->pfDisassemble == nullptr || !_BytesAllowed(Addr, Size)) return -1;
  const int r = p->pfDisassemble(GetRegionMode(Addr), Addr, Size, sText, CORE_INST_TEXT_SIZE);
  sText[CORE_INST_TEXT_SIZE - 1] = 0;
  return r;
}

// Tries four sources in turn: the decoder hook with flag 1, the plug-in, the hook with flag 0, and
// at last a plain "?". A result of 0 from the hook is replaced by the instruction's size; the
// plug-in's result is returned as it is.
I32 GetInstTextEx(U64 Addr, char* sText, U32 Capacity) {
  if (sText == nullptr || Capacity == 0) return -1;
  sText[0] = 0;
  const U32 Size = _InstSizeOf(Addr);
  if (Size == 0) return -1;
  const U32 Mode = GetRegionMode(Addr);
  const I32 Improved = _HookInstText(Addr, Size, Mode, 1, sText, Capacity);
  if (Improved >= 0) return Improved == 0 ? (I32)Size : Improved;
  const CORE_PLUGIN_API* p = _API();
  if (p != nullptr && p->pfInstText != nullptr && _BytesAllowed(Addr, Size)) {
    const int r = p->pfInstText(Mode, Addr, Size, sText, Capacity);
    sText[Capacity - 1] = 0;
    if (r >= 0) return r;
  }
  const I32 Substitute = _HookInstText(Addr, Size, Mode, 0, sText, Capacity);
  if (Substitute >= 0) return Substitute == 0 ? (I32)Size : Substitute;
  snprintf(sText, Capacity, "?");
  return (I32)Size;
}

I32 GetInstOrDataText(U64 Addr, char* sText, U32 Capacity) {
  if (sText == nullptr || Capacity == 0) return -1;
  sText[0] = 0;
  if (IsDataAddr(Addr)) {
    return _CallDataText(Addr, GetDataChunkSize(Addr, GetDataItemSize(Addr)), sText, Capacity);
  }
  const I32 Size = GetInstTextEx(Addr, sText, Capacity);
  if (Size <= 0) return Size;
  const U32 Chunk = GetDataChunkSize(Addr, (U32)Size);
  // An instruction that runs across a boundary is shown as data up to it. If a symbol starts 2
  // bytes into a 4-byte instruction, the chunk is 2 and those 2 bytes are printed as data.
  if (Chunk > 0 && Chunk < (U32)Size) return _CallDataText(Addr, Chunk, sText, Capacity);
  return Size;
}

I32 GetItemAsmText(U64 Addr, char* sText, I32 Size) {
  // The sign is tested before the cast, since a negative size would become a huge capacity.
  if (sText == nullptr || Size <= 0) return -1;
  return GetInstOrDataText(Addr, sText, (U32)Size);
}

// Code means analysed code: an address the analysis has not reached is neither data nor code here.
bool IsCodeAddr(U64 Addr) {
  return !IsDataAddr(Addr) && IsInstAnalyzed(Addr);
}

// Takes the stored size if there is one, else the distance to the next known instruction when that
// is no more than MaxInstLen, else MinInstLen. The all-ones address gives 0.
U32 GetInstSize(U64 Addr) {
  if (Addr == ~0ULL) return 0;
  INST_INFO i = {};
  if (!IsDataAddr(Addr) && INSTINFO_API.Get(&i, Addr) > 0 && i.Size != 0) return i.Size;
  U64 Next = 0;
  if (FindNextInstAddr(Addr, &Next) == 0 && Next > Addr && Next - Addr <= Info.MaxInstLen) {
    return (U32)(Next - Addr);
  }
  return Info.MinInstLen;
}

I32 FindNextInstAddr(U64 Addr, U64* pNext) {
  const U64 A = _Align();
  // Starts at the first aligned address above Addr. With alignment 2 and MaxInstLen 4, 0x101 tries
  // 0x102 and 0x104; 0x106 is 5 bytes away and ends the search. The test a > Addr stops it when
  // the address wraps.
  for (U64 a = (Addr / A + 1) * A; a > Addr && a - Addr <= Info.MaxInstLen; a += A) {
    if (IsCodeAddr(a)) {
      *pNext = a;
      return 0;
    }
  }
  return -1;
}

I32 FindPrevInstAddr(U64 Addr, U64* pPrev) {
  const U64 A = _Align();
  if (Info.MaxInstLen < A) return -1;
  const U64 Aligned = Addr - Addr % A;
  // Distances count from the rounded address, which is not tried itself. With alignment 2 and
  // MaxInstLen 4, 0x105 rounds to 0x104 and tries 0x102, then 0x100. A step below zero wraps to a
  // large value and fails a < Aligned.
  for (U64 a = Aligned - A; a < Aligned && Aligned - a <= Info.MaxInstLen; a -= A) {
    if (IsCodeAddr(a)) {
      *pPrev = a;
      return 0;
    }
  }
  return -1;
}

I64 GetSymbolAtAddr(U64 Addr, bool Exact, U32 Kind, const char** psName, U64* pOffset) {
  const ELF_FILE* pFile = ELFP_GetProgramFile();
  if (pFile == nullptr) return -1;
  const U64 a = ELFP_UnrelocateAddr(Addr, 0);
  I64 Sym = -1;
  if (Kind == CORE_SYM_PREFERRED) {
    // Functions win over data objects, and these over any other symbol. The name test below comes
    // after the choice, so a rejected name ends the lookup without trying the next kind.
    for (U32 k : {CORE_SYM_FUNC, CORE_SYM_OBJECT, CORE_SYM_ANY}) {
      if ((Sym = _FindHolding(pFile, a, Exact, k)) >= 0) break;
    }
  } else {
    Sym = _FindHolding(pFile, a, Exact, Kind);
  }
  if (Sym < 0) return -1;
  const char* sName = ELFP_GetElfSymName(pFile, (U32)Sym);
  if (sName == nullptr || sName[0] == 0 || sName[0] == '$' || sName[0] == '.' || sName[0] == '?') {
    return -1; // no name, or a mapping, section or local label
  }
  const U8 Type = ELFP_GetElfSymType(pFile, (U32)Sym);
  const U64 At = (Type == STT_FUNC || Type == STT_GNU_IFUNC) ? a - a % _Align() : a;
  if (psName) *psName = sName;
  // Counted from the rounded address for functions: with alignment 2, 0x205 in a function at 0x200
  // gives 4. Both outputs are written only on success.
  if (pOffset) *pOffset = At - ELFP_GetElfSymAddrByIndex(pFile, (U32)Sym);
  return Sym;
}

// Addresses that are not known code or cannot be decoded are skipped, so a range without any
// analysed code counts as straight. Calls are allowed unless they carry the flag that breaks a
// run.
bool IsStraightLineCode(U64 Start, U64 End) {
  const U64 A = _Align();
  for (U64 a = Start - Start % A; a < End && a >= Start - Start % A; a += A) {
    if (!IsCodeAddr(a)) continue;
    INST_INFO i;
    if (GetInstInfo(a, &i) != 0) continue;
    if ((i.Flags & CORE_INST_BREAKS_RUN) != 0) return false;
    if ((i.Flags & CORE_INST_TRANSFER) != 0 && (i.Flags & CORE_INST_CALL) == 0) return false;
  }
  return true;
}

// Looks for the lowest section that is executable or named like a vector table, ignoring those
// below the image's lowest address. That lowest address is also the answer when no section
// qualifies or no program file is loaded.
I32 GetLowestCodeAddr(U64* pAddr) {
  const CODEIMG_IMAGE* pImage = CODEIMG_GetImage();
  const ELF_FILE* pFile = ELFP_GetProgramFile();
  if (pImage == nullptr || pImage->NumSegments == 0) return -1;
  const U64 Floor = pImage->MinAddr;
  U64 Lowest = ~0ULL;
  for (U32 i = 0; pFile != nullptr && i < ELFP_GetNumSections(pFile); i++) {
    const char* sName = ELFP_GetSectionName(pFile, i);
    const QByteArray Name = QByteArray(sName ? sName : "").toLower();
    if ((ELFP_GetSectionFlags(pFile, i) & SHF_EXECINSTR) == 0 && !Name.contains("vector") &&
        !Name.contains(".interrupts")) {
      continue;
    }
    const U64 Start = ELFP_GetSectionRelocAddr(pFile, i);
    if (Start != ~0ULL && Start >= Floor) Lowest = std::min(Lowest, Start);
  }
  *pAddr = Lowest != ~0ULL ? Lowest : Floor;
  return 0;
}

// Fails only for a null pointer. Without a usable image the answer is its lowest address, or 0
// when there is no image.
I32 GetVectorTableAddr(U64* pAddr) {
  if (pAddr == nullptr) return -1;
  if (GetLowestCodeAddr(pAddr) == 0) return 0;
  const CODEIMG_IMAGE* pImage = CODEIMG_GetImage();
  *pAddr = pImage != nullptr ? pImage->MinAddr : 0;
  return 0;
}

I32 GetBPTypeBits(U64 Addr) {
  const CORE_PLUGIN_API* p = _API();
  if (p == nullptr || p->pfBPTypeBits == nullptr) return 0;
  const I64 Index = _SegmentIndexFor(Addr);
  // Only the start-up restriction can give a negative index; otherwise an address outside all
  // segments goes to the plug-in with the segment count as its index.
  if (Index < 0) return -1;
  return p->pfBPTypeBits(GetRegionMode(Addr), Addr, (U32)Index, Addr);
}

U32 GetBaseTypeSize(U64 Addr, I32 Kind) {
  CORE_BASE_TYPE_DESC d;
  return DescribeBaseType((U32)Addr, Kind, &d) == 0 ? d.Size : 0;
}

// Adds up the stack adjustments in address order and keeps the highest total; branches are not
// followed and the use of called functions is not added. Adjustments of -8, -16 and +24 give
// totals of 8, 24 and 0, so the result is 24.
U32 GetFuncMaxStackUsage(U32 SymIndex) {
  const ELF_FILE* pFile = ELFP_GetProgramFile();
  const Elf64_Sym* pSym = pFile ? ELFP_GetElfSymRecord(pFile, SymIndex) : nullptr;
  if (pSym == nullptr) return 0;
  const U64 A = _Align();
  // The symbol's address is relocated because the code and instruction queries below take run-time
  // addresses.
  const U64 Start = ELFP_RelocateAddr(ELFP_GetElfSymAddrByIndex(pFile, SymIndex), 1, 0);
  if (Start == ~0ULL) return 0;
  const U64 Begin = Start - Start % A;
  const U64 End = Start + pSym->st_size;
  I64 Sum = 0, Max = 0;
  for (U64 a = Begin; a < End && a >= Begin; a += A) {
    if (!IsCodeAddr(a)) continue;
    INST_INFO i;
    if (GetInstInfo(a, &i) != 0) continue;
    Sum -= i.StackAdjust;
    Max = std::max(Max, Sum);
  }
  return (U32)std::min<I64>(Max, 0xFFFFFFFF);
}

I32 GetProgramByteOrders(const U8* pHeader, U32* pData, U32* pInst) {
  const CORE_PLUGIN_API& API = _State().API;
  if (API.pfProgInfo == nullptr || pHeader == nullptr) return -1;
  // The plug-in takes the instruction order before the data order, the reverse of this function's
  // own parameters.
  return API.pfProgInfo(CORE_PROG_INFO_BYTE_ORDER, pHeader, pInst, pData) == 0 ? 0 : -1;
}

I32 CheckProgram(const U8* pHeader) {
  const CORE_PLUGIN_API& API = _State().API;
  if (API.pfProgCheck == nullptr || pHeader == nullptr) return -1;
  const int r = API.pfProgCheck(CORE_PROG_INFO_BYTE_ORDER, pHeader);
  // Reduces the plug-in's result to three values: a negative one becomes -1, 0 stays 0 and any
  // positive one, such as 7, becomes 1.
  return r < 0 ? -1 : (r != 0 ? 1 : 0);
}

} // namespace Core
