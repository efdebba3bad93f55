// MEMMAP_: the memory-map segment model (see memmap.h).
#include "symbols/memmap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/log.h"
#include "core/msg.h"
#include "core/util.h"
#include "core/xml.h"
#include "elf/elfp.h"
#include "elf/elfp_handle.h"
#include "symbols/memmap_priv.h"

namespace {

using SEGMENT_LIST = std::vector<std::unique_ptr<MEMORY_SEGMENT>>;

enum : U32 {
  _MEMMAP_WARNING = MSG_WARNING | MSG_TO_STDOUT | MSG_TO_LOGFILE, // flags of every warning
  _MEMMAP_INITIAL_ROOM = 4,                                       // pointers a new list holds
};
enum : int {
  _MEMMAP_MAX_DEPTH_STEPS = 9999, // steps of a depth search
  _MEMMAP_MAX_BACK_MATCHES = 10,  // a backward depth search stops after more matches
};

// Text and value of the access attribute.
struct _ACCESS_NAME {
  const char* sText; // compared whole, without regard to case
  U32 Access;        // MEMMAP_ACCESS
};
const _ACCESS_NAME _aAccessNames[] = {
    {"ReadOnly", MEMMAP_ACCESS_READ_ONLY},
    {"WriteOnly", MEMMAP_ACCESS_WRITE_ONLY},
    {"Read/Write", MEMMAP_ACCESS_READ_WRITE},
};

// The required attributes of a region element, in the order they are checked; an import
// does without access.
enum _SEGMENT_ATTR : int { _ATTR_START, _ATTR_SIZE, _ATTR_ACCESS, _ATTR_NAME, _NUM_ATTRS };
const char* const _asAttrNames[_NUM_ATTRS] = {"start", "size", "access", "name"};
const _SEGMENT_ATTR _aLoadAttrs[] = {_ATTR_START, _ATTR_SIZE, _ATTR_ACCESS, _ATTR_NAME};
const _SEGMENT_ATTR _aImportAttrs[] = {_ATTR_START, _ATTR_SIZE, _ATTR_NAME};

struct _MEMMAP_STATE {
  SEGMENT_LIST aLists[MEMMAP_NUM_TYPES];       // regions, sections, symbols in start order
  std::vector<std::unique_ptr<char[]>> aNames; // region names by Index; null = none
  U32 aMaxDepth[MEMMAP_NUM_TYPES] = {};        // largest Depth per list
  MEMMAP_BOUNDS Bounds = {~(U64)0, 0, 0, 0};   // as of the last layout update
  ELF_FILE* pFile = nullptr;                   // program file of sections and symbols
  U64 FileStamp = 0;                           // its open stamp, to notice a reopen
  MEMMAP_MSG_FUNC* pfMsg = nullptr;            // warnings; none until MEMMAP_Init
};
_MEMMAP_STATE _State;

void _Warn(const char* sMsg) {
  if (_State.pfMsg) _State.pfMsg(sMsg, _MEMMAP_WARNING);
}

U64 _End(const MEMORY_SEGMENT& s) {
  return s.Addr + s.Size;
}

bool _IsListType(int Type) {
  return Type >= 0 && Type < MEMMAP_NUM_TYPES;
}

void _ResetList(SEGMENT_LIST* pList) {
  SEGMENT_LIST().swap(*pList);
  pList->reserve(_MEMMAP_INITIAL_ROOM);
}

// The first index of list Type in the combined index space (symbols, sections, regions).
U32 _CombinedBase(int Type) {
  U32 Base = 0;
  for (int t = MEMMAP_SYMBOL; t > Type; t--)
    Base += (U32)_State.aLists[t].size();
  return Base;
}

// List and list index of a combined index (type 4) or of a list index; false when none.
bool _Resolve(int Type, int Index, int* pList, int* pLocal) {
  if (Index < 0) return false;
  if (_IsListType(Type)) {
    *pList = Type;
    *pLocal = Index;
    return (size_t)Index < _State.aLists[Type].size();
  }
  if (Type != MEMMAP_ALL_TYPES) return false;
  size_t i = (size_t)Index;
  for (int t = MEMMAP_SYMBOL; t >= MEMMAP_REGION; t--) {
    if (i < _State.aLists[t].size()) {
      *pList = t;
      *pLocal = (int)i;
      return true;
    }
    i -= _State.aLists[t].size();
  }
  return false;
}

bool _IsFileOpen() {
  return _State.pFile && ELFP_GetFileSlot(_State.pFile) >= 0 &&
         _State.pFile->OpenStamp == _State.FileStamp;
}

bool _NameEqualsNoCase(const char* a, const char* b) {
  for (; *a && *b; a++, b++) {
    if (tolower((unsigned char)*a) != tolower((unsigned char)*b)) return false;
  }
  return *a == *b;
}

const XML_ATTR* _FindAttr(const XML_NODE* pNode, const char* sName) {
  for (const XML_ATTR* p = pNode->pAttrList; p; p = p->pNext) {
    if (_NameEqualsNoCase(p->sName, sName)) return p;
  }
  return nullptr;
}

// Finds the attributes of a memory segment element in the order given: true when all are
// there; false for another element (silently) or the first missing one (warning to pfMsg).
template <size_t N>
bool _FindSegmentAttrs(const XML_NODE* pNode, const _SEGMENT_ATTR (&aWanted)[N],
                       const XML_ATTR** apAttr, MEMMAP_MSG_FUNC* pfMsg) {
  if (!strstr(pNode->sName, "MemorySegment")) return false;
  for (_SEGMENT_ATTR a : aWanted) {
    apAttr[a] = _FindAttr(pNode, _asAttrNames[a]);
    if (!apAttr[a]) {
      char acMsg[128];
      snprintf(acMsg, sizeof(acMsg),
               "Cannot parse segment description. '%s' attribute expected but missing.",
               _asAttrNames[a]);
      if (pfMsg) pfMsg(acMsg, _MEMMAP_WARNING);
      return false;
    }
  }
  return true;
}

// Calls the function for every child of the root element of a memory-map file until it
// answers false. False, with a warning naming the file, when its text does not parse.
template <typename FUNC> bool _ForEachChild(const char* sPath, FUNC&& f) {
  XML_DOC* pDoc = XML_LoadFile(sPath);
  if (!pDoc) return true;
  const bool Parsed = pDoc->pRoot != nullptr;
  if (!Parsed) {
    char acMsg[2400];
    snprintf(acMsg, sizeof(acMsg),
             "memory map file %.2048s not loaded: its text is not XML of the memory-map format "
             "(near line %d)",
             sPath, pDoc->NumLines + 1);
    _Warn(acMsg);
  }
  if (Parsed) {
    for (const XML_NODE* p = pDoc->pRoot->pFirstChild; p && f(p); p = p->pNextSibling) {
    }
    XML_FreeNode(pDoc->pRoot);
  }
  OSUTIL_Free(pDoc);
  return Parsed;
}

// A hexadecimal value of an import: blanks and "0x" allowed; 0 when it does not read.
U64 _ParseImportHex(const char* sText) {
  U64 v = 0;
  return UTIL_ParseHexField(&sText, &v) == 0 ? v : 0;
}

U32 _ParseAccess(const char* sText) {
  for (const _ACCESS_NAME& a : _aAccessNames) {
    if (_NameEqualsNoCase(sText, a.sText)) return a.Access;
  }
  return MEMMAP_ACCESS_UNKNOWN;
}

int _DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// Stable sort of one list in start order.
void _SortList(SEGMENT_LIST* pList) {
  std::stable_sort(pList->begin(), pList->end(),
                   [](const auto& a, const auto& b) { return _MEMMAP_CompareStart(*a, *b) < 0; });
}

// Drops the earlier of two neighbours with equal range; the later one keeps its name as alias.
void _RemoveDuplicateSegments(SEGMENT_LIST* pList) {
  SEGMENT_LIST Out;
  Out.reserve(pList->size());
  for (auto& p : *pList) {
    if (!Out.empty() && Out.back()->Addr == p->Addr && Out.back()->Size == p->Size) {
      if (p->AliasIndex == 0) p->AliasIndex = Out.back()->Index;
      Out.back() = std::move(p);
    } else {
      Out.push_back(std::move(p));
    }
  }
  pList->swap(Out);
}

// Nesting of one list: Depth and Height from a walk over the starts and ends in order.
U32 _ComputeListNesting(const SEGMENT_LIST& List) {
  std::vector<MEMORY_SEGMENT*> ByStart, ByEnd, Open;
  for (const auto& p : List)
    ByStart.push_back(p.get());
  ByEnd = ByStart;
  std::stable_sort(ByStart.begin(), ByStart.end(),
                   [](auto* a, auto* b) { return _MEMMAP_CompareStart(*a, *b) < 0; });
  std::stable_sort(ByEnd.begin(), ByEnd.end(),
                   [](auto* a, auto* b) { return _MEMMAP_CompareEnd(*a, *b) < 0; });
  U32 MaxDepth = 0;
  size_t s = 0, e = 0, n = List.size();
  while (s < n) {
    MEMORY_SEGMENT* S = ByStart[s];
    MEMORY_SEGMENT* E = e < n ? ByEnd[e] : nullptr;
    if (!E || S->Addr < _End(*E)) {
      Open.push_back(S);
      size_t Num = Open.size();
      S->Depth = (U8)std::min<size_t>(Num - 1, 255);
      MaxDepth = std::max<U32>(MaxDepth, S->Depth);
      // Heights stop at 255: an entry deeper than that below the top reached it when it was
      // the 255th below the top, so only those entries can still grow.
      for (size_t m = Num > 256 ? Num - 256 : 0; m + 1 < Num; m++)
        Open[m]->Height = (U8)std::max<size_t>(Open[m]->Height, std::min<size_t>(Num - 1 - m, 255));
      s++;
    } else {
      // Nested entries end in the reverse order they began: searched from the top.
      auto It = std::find(Open.rbegin(), Open.rend(), E);
      if (It != Open.rend()) Open.erase(std::next(It).base());
      e++;
    }
  }
  return MaxDepth;
}

void _ComputeSegmentNesting() {
  for (int t = 0; t < MEMMAP_NUM_TYPES; t++) {
    for (auto& p : _State.aLists[t])
      p->Depth = p->Height = 0;
    _State.aMaxDepth[t] = _ComputeListNesting(_State.aLists[t]);
  }
}

// One removed gap: from Addr down by Size.
struct _GAP {
  U64 Addr;      // start of the top-level entry that follows the gap
  U64 Shift;     // sum of the sizes of this gap and every gap below it
  bool MarkNext; // the first entry of each list at or above Addr gets GapBefore
};

// The unused ranges between top-level entries of any list, lowest first.
std::vector<_GAP> _FindGaps() {
  std::vector<const MEMORY_SEGMENT*> All;
  for (const auto& List : _State.aLists) {
    for (const auto& p : List)
      All.push_back(p.get());
  }
  std::stable_sort(All.begin(), All.end(),
                   [](auto* a, auto* b) { return _MEMMAP_CompareStart(*a, *b) < 0; });
  std::vector<_GAP> Gaps;
  U64 R = 0, Shift = 0;
  for (size_t j = 0; j < All.size(); j++) {
    const MEMORY_SEGMENT* p = All[j];
    if (p->Depth > 0) continue;
    if (p->Addr > R) {
      Shift += p->Addr - R;
      Gaps.push_back({p->Addr, Shift, j != 0});
    }
    R = std::max(R, _End(*p));
  }
  return Gaps;
}

void _CompactSegmentGaps() {
  std::vector<_GAP> Gaps = _FindGaps();
  for (auto& List : _State.aLists) {
    for (auto& p : List) {
      auto It = std::upper_bound(Gaps.begin(), Gaps.end(), p->Addr,
                                 [](U64 a, const _GAP& g) { return a < g.Addr; });
      p->DisplayAddr = p->Addr - (It == Gaps.begin() ? 0 : (It - 1)->Shift);
      p->GapBefore = 0;
    }
    for (const _GAP& g : Gaps) {
      if (!g.MarkNext) continue;
      auto It = std::lower_bound(List.begin(), List.end(), g.Addr,
                                 [](const auto& p, U64 a) { return p->Addr < a; });
      if (It != List.end()) (*It)->GapBefore = 1;
    }
  }
}

void _UpdateBounds() {
  MEMMAP_BOUNDS b = {~(U64)0, 0, 0, 0};
  for (auto& List : _State.aLists) {
    for (size_t i = 0; i < List.size(); i++) {
      MEMORY_SEGMENT* p = List[i].get();
      p->ListIndex = (U32)i;
      b.LowAddr = std::min(b.LowAddr, p->Addr);
      b.HighAddr = std::max(b.HighAddr, p->Addr);
      b.DisplayEnd = std::max(b.DisplayEnd, p->DisplayAddr + p->Size);
    }
    b.NumSegments += (U32)List.size();
  }
  _State.Bounds = b;
}

int _CompareKey(int Key, const MEMORY_SEGMENT& a, const MEMORY_SEGMENT& b) {
  if (Key == MEMMAP_KEY_START) return _MEMMAP_CompareStart(a, b);
  if (Key == MEMMAP_KEY_END) return _MEMMAP_CompareEnd(a, b);
  return _MEMMAP_CompareDisplay(a, b);
}

// Binary search of one non-empty list: an equal entry, else the last below, else 0.
int _FindInList(const SEGMENT_LIST& List, int Key, U64 Value) {
  MEMORY_SEGMENT Probe = {};
  Probe.Addr = Probe.DisplayAddr = Value;
  int Lo = 0, Hi = (int)List.size() - 1, Below = -1;
  while (Lo <= Hi) {
    int Mid = Lo + (Hi - Lo) / 2;
    int c = _CompareKey(Key, *List[Mid], Probe);
    if (c == 0) return Mid;
    if (c < 0) {
      Below = Mid;
      Lo = Mid + 1;
    } else {
      Hi = Mid - 1;
    }
  }
  return std::min(std::max(Below, 0), (int)List.size() - 1);
}

// Sections with the allocate or execute flag and a size, in file order.
void _AddSections(ELF_FILE* pFile) {
  if (ELFP_GetFileSlot(pFile) < 0) return;
  U32 Num = ELFP_GetNumSections(pFile);
  for (U32 j = 0; j < Num; j++) {
    if (!(ELFP_GetSectionFlags(pFile, j) & (SHF_ALLOC | SHF_EXECINSTR))) continue;
    MEMORY_SEGMENT s = {};
    s.Addr = s.DisplayAddr = ELFP_GetSectionRelocAddr(pFile, j);
    s.Size = ELFP_GetSectionSize(pFile, j);
    s.Index = j;
    s.Type = MEMMAP_SECTION;
    MEMMAP_AddSegment(&s, nullptr);
  }
}

// Data objects, functions and the processor-specific function type (Thumb functions).
bool _IsMapSymbolKind(U32 Kind) {
  return Kind == STT_OBJECT || Kind == STT_FUNC || Kind == STT_LOPROC;
}

// Data objects and functions with a size and a name that is no mapping or local label.
void _AddSymbols(ELF_FILE* pFile) {
  U32 Num = ELFP_GetNumElfSyms(pFile);
  bool Reloc = ELFP_GetNumSymRelocs() != 0;
  for (U32 i = 0; i < Num; i++) {
    U64 h = ELFP_GetElfSymHandle(pFile, i);
    MEMORY_SEGMENT s = {};
    s.Addr = ELFP_GetElfSymValue(h);
    if (Reloc) s.Addr = ELFP_RelocateAddr(s.Addr, 1, 0);
    s.Size = ELFP_GetSymSize(h);
    if (s.Addr == ~(U64)0 || s.Size == 0 || !_IsMapSymbolKind(ELFP_GetSymKind(h))) continue;
    // A mapping or local label: the raw name decides, as such names are never mangled and no
    // demangled name begins with these characters (demangling each name costs more than nm).
    const char* sName = ELFP_GetElfSymName(pFile, i);
    if (sName && (sName[0] == '$' || sName[0] == '.' || sName[0] == '?')) continue;
    s.DisplayAddr = s.Addr;
    s.Index = i;
    s.Type = MEMMAP_SYMBOL;
    MEMMAP_AddSegment(&s, nullptr);
  }
}

} // namespace

int _MEMMAP_CompareStart(const MEMORY_SEGMENT& a, const MEMORY_SEGMENT& b) {
  if (a.Addr != b.Addr) return a.Addr < b.Addr ? -1 : 1;
  if (a.Size != b.Size) return a.Size > b.Size ? -1 : 1;
  return 0;
}

int _MEMMAP_CompareEnd(const MEMORY_SEGMENT& a, const MEMORY_SEGMENT& b) {
  if (_End(a) != _End(b)) return _End(a) < _End(b) ? -1 : 1;
  if (a.Size != b.Size) return a.Size > b.Size ? -1 : 1;
  return 0;
}

int _MEMMAP_CompareDisplay(const MEMORY_SEGMENT& a, const MEMORY_SEGMENT& b) {
  if (a.DisplayAddr != b.DisplayAddr) return a.DisplayAddr < b.DisplayAddr ? -1 : 1;
  if (a.Size != b.Size) return a.Size > b.Size ? -1 : 1;
  return 0;
}

MEMMAP_MSG_FUNC* _MEMMAP_SetMsgFunc(MEMMAP_MSG_FUNC* pfMsg) {
  MEMMAP_MSG_FUNC* pfPrev = _State.pfMsg;
  _State.pfMsg = pfMsg;
  return pfPrev;
}

U32 _MEMMAP_ParseNumber(const char* sText) {
  U32 Base = 10;
  const char* p = sText;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    Base = 16;
    p += 2;
  }
  U32 v = 0;
  for (; _DigitValue(*p) < (int)Base; p++)
    v = v * Base + (U32)_DigitValue(*p);
  return v;
}

I32 _MEMMAP_ParseSegmentElement(const XML_NODE* pNode) {
  const XML_ATTR* apAttr[_NUM_ATTRS] = {};
  if (!_FindSegmentAttrs(pNode, _aLoadAttrs, apAttr, _State.pfMsg)) return -1;
  MEMORY_SEGMENT s = {};
  s.Addr = s.DisplayAddr = _MEMMAP_ParseNumber(apAttr[_ATTR_START]->sValue);
  s.Size = _MEMMAP_ParseNumber(apAttr[_ATTR_SIZE]->sValue);
  s.Access = _ParseAccess(apAttr[_ATTR_ACCESS]->sValue);
  s.Type = MEMMAP_REGION;
  return MEMMAP_AddSegment(&s, apAttr[_ATTR_NAME]->sValue);
}

I32 MEMMAP_Init() {
  MEMMAP_Exit();
  for (auto& List : _State.aLists)
    _ResetList(&List);
  _State.aNames.reserve(_MEMMAP_INITIAL_ROOM);
  _State.pfMsg = &_LogCMessage;
  return 0;
}

void MEMMAP_Exit() {
  for (auto& List : _State.aLists)
    SEGMENT_LIST().swap(List);
  std::vector<std::unique_ptr<char[]>>().swap(_State.aNames);
  std::fill(std::begin(_State.aMaxDepth), std::end(_State.aMaxDepth), 0);
  _State.Bounds = {~(U64)0, 0, 0, 0};
  _State.pFile = nullptr;
  _State.FileStamp = 0;
  _State.pfMsg = nullptr;
}

I32 MEMMAP_Clear(int Type) {
  if (!_IsListType(Type)) return 0;
  _ResetList(&_State.aLists[Type]);
  if (Type == MEMMAP_REGION) {
    std::vector<std::unique_ptr<char[]>>().swap(_State.aNames);
    _State.aNames.reserve(_MEMMAP_INITIAL_ROOM);
  }
  return 0;
}

U32 MEMMAP_GetCount(int Type) {
  if (_IsListType(Type)) return (U32)_State.aLists[Type].size();
  if (Type != MEMMAP_ALL_TYPES) return 0;
  return MEMMAP_GetCount(MEMMAP_REGION) + MEMMAP_GetCount(MEMMAP_SECTION) +
         MEMMAP_GetCount(MEMMAP_SYMBOL);
}

I32 MEMMAP_GetSegment(int Type, int Index, MEMORY_SEGMENT** ppSeg) {
  int List, Local;
  if (!_Resolve(Type, Index, &List, &Local)) return -1;
  *ppSeg = _State.aLists[List][Local].get();
  return 0;
}

int MEMMAP_Find(int Type, int Key, U64 Value) {
  if (Key < MEMMAP_KEY_START || Key > MEMMAP_KEY_DISPLAY) return -1;
  if (_IsListType(Type)) {
    if (_State.aLists[Type].empty()) return -1;
    return _FindInList(_State.aLists[Type], Key, Value);
  }
  if (Type != MEMMAP_ALL_TYPES) return -1;
  for (int t = MEMMAP_SYMBOL; t >= MEMMAP_REGION; t--) {
    if (!_State.aLists[t].empty())
      return (int)_CombinedBase(t) + _FindInList(_State.aLists[t], Key, Value);
  }
  return -1;
}

int MEMMAP_FindAtDepth(int Type, int Index, int Depth, int MaxCount, U32* paIndex) {
  int ListType, Local;
  if (!_Resolve(Type, Index, &ListType, &Local)) return 0;
  const SEGMENT_LIST& List = _State.aLists[ListType];
  U32 Base = Type == MEMMAP_ALL_TYPES ? _CombinedBase(ListType) : 0;
  const MEMORY_SEGMENT& E = *List[Local];
  int Found = 0;
  auto Match = [&](int i) {
    if (Found < MaxCount && paIndex) paIndex[Found] = Base + (U32)i;
    Found++;
  };
  if (E.Depth == Depth) {
    Match(Local);
    return Found;
  }
  int Step = Depth > E.Depth ? 1 : -1;
  for (int n = 1; n <= _MEMMAP_MAX_DEPTH_STEPS; n++) {
    int i = Local + n * Step;
    if (i < 0 || (size_t)i >= List.size()) break; // every further index is missing too
    const MEMORY_SEGMENT& s = *List[i];
    if (Step > 0 && (s.Addr < E.Addr || s.Addr >= _End(E))) break;
    if (s.Depth == Depth) Match(i);
    if (Step < 0 && Found > _MEMMAP_MAX_BACK_MATCHES) break;
  }
  return Found;
}

I32 MEMMAP_AddSegment(const MEMORY_SEGMENT* pSeg, const char* sName) {
  if (!pSeg || pSeg->Size == 0 || _End(*pSeg) <= pSeg->Addr) return -1;
  if (!_IsListType(pSeg->Type)) {
    char acMsg[320];
    snprintf(acMsg, sizeof(acMsg),
             "cannot add region %.200s to the memory map: unknown region type",
             sName ? sName : "<?>");
    _Warn(acMsg);
    return -1;
  }
  std::unique_ptr<MEMORY_SEGMENT> pCopy(new (std::nothrow) MEMORY_SEGMENT(*pSeg));
  if (!pCopy) return -1;
  if (pSeg->Type == MEMMAP_REGION) {
    std::unique_ptr<char[]> pName;
    if (sName) {
      size_t Len = strlen(sName);
      pName.reset(new (std::nothrow) char[Len + 1]);
      if (!pName) return -1;
      memcpy(pName.get(), sName, Len + 1);
    }
    pCopy->Index = (U32)_State.aNames.size();
    _State.aNames.push_back(std::move(pName));
  }
  _State.aLists[pSeg->Type].push_back(std::move(pCopy));
  return 0;
}

I32 MEMMAP_GetSegmentName(const MEMORY_SEGMENT* pSeg, const char** psName) {
  const char* sName = nullptr;
  if (pSeg && pSeg->Type == MEMMAP_REGION) {
    bool Known = pSeg->Index < _State.aNames.size() && _State.aNames[pSeg->Index];
    sName = Known ? _State.aNames[pSeg->Index].get() : "";
  } else if (pSeg && pSeg->Type == MEMMAP_SECTION && _IsFileOpen()) {
    sName = ELFP_GetSectionName(_State.pFile, pSeg->Index);
  } else if (pSeg && pSeg->Type == MEMMAP_SYMBOL && _IsFileOpen()) {
    sName = ELFP_GetSymDemangledName(ELFP_GetElfSymHandle(_State.pFile, pSeg->Index));
  }
  if (!sName) return -1;
  *psName = sName;
  return 0;
}

I32 MEMMAP_LoadFile(const char* sPath) {
  if (!sPath) return -1;
  size_t Before = _State.aLists[MEMMAP_REGION].size();
  const bool Parsed = _ForEachChild(sPath, [](const XML_NODE* p) {
    _MEMMAP_ParseSegmentElement(p);
    return true;
  });
  _SortList(&_State.aLists[MEMMAP_REGION]);
  _RemoveDuplicateSegments(&_State.aLists[MEMMAP_REGION]);
  MEMMAP_UpdateLayout();
  return Parsed ? (I32)_State.aLists[MEMMAP_REGION].size() - (I32)Before : -2;
}

I32 MEMMAP_AddProgramSegments(ELF_FILE* pFile) {
  _State.pFile = pFile;
  _State.FileStamp = pFile ? pFile->OpenStamp : 0;
  if (pFile) {
    _AddSections(pFile);
    _AddSymbols(pFile);
  }
  for (int t : {MEMMAP_SECTION, MEMMAP_SYMBOL}) {
    _SortList(&_State.aLists[t]);
    _RemoveDuplicateSegments(&_State.aLists[t]);
  }
  MEMMAP_UpdateLayout();
  return 0;
}

void MEMMAP_SortSegments(int Type) {
  if (_IsListType(Type)) _SortList(&_State.aLists[Type]);
}

void MEMMAP_UpdateLayout() {
  _ComputeSegmentNesting();
  _CompactSegmentGaps();
  _UpdateBounds();
}

U32 MEMMAP_GetMaxDepth(int Type) {
  return _IsListType(Type) ? _State.aMaxDepth[Type] : 0;
}

void MEMMAP_GetBounds(MEMMAP_BOUNDS* pBounds) {
  *pBounds = _State.Bounds;
}

I32 MEMMAP_ImportFile(const char* sPath, MEMMAP_IMPORT_FUNC* pfAdd, void* pContext) {
  if (!sPath) return 0;
  I32 Num = 0;
  MEMMAP_MSG_FUNC* pfMsg = _State.pfMsg ? _State.pfMsg : &_LogCMessage; // works without the map
  _ForEachChild(sPath, [&](const XML_NODE* p) {
    const XML_ATTR* apAttr[_NUM_ATTRS] = {};
    if (!_FindSegmentAttrs(p, _aImportAttrs, apAttr, pfMsg)) return false;
    pfAdd(pContext, apAttr[_ATTR_NAME]->sValue, _ParseImportHex(apAttr[_ATTR_START]->sValue),
          _ParseImportHex(apAttr[_ATTR_SIZE]->sValue));
    Num++;
    return true;
  });
  return Num;
}
